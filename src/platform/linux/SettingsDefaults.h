#pragma once

#include "platform/Defaults.h"

#include <QSettings>

#include <memory>

namespace tavro {

// The user's defaults in one QSettings file. Each kind lives in its own group, so a
// value reads back with the kind it was written with.
class SettingsDefaults final : public Defaults {
public:
    // The file under the XDG config dir (~/.config/Tavro/TavroAgent.conf).
    SettingsDefaults();
    // A file of the caller's choosing (tests, a second profile).
    explicit SettingsDefaults(const QString &filePath);
    ~SettingsDefaults() override;

    std::optional<DefaultsValue> value(const QString &key) const override;
    void setValue(const QString &key, const DefaultsValue &value) override;
    void remove(const QString &key) override;
    bool isReadable() const override { return m_readable; }

    // Writes what changed to the file now; a failure is logged.
    void sync();

private:
    std::unique_ptr<QSettings> m_settings;
    bool m_readable = true;
};

} // namespace tavro
