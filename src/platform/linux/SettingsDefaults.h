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
    bool isReadable() const override;

    // Writes what changed to the file now; a failure is logged.
    void sync();

private:
    // The file, read on first use rather than when the defaults are made: the program
    // shows its first window before it reads what it stored.
    class LazySettings {
    public:
        explicit LazySettings(QString filePath = {});
        QSettings &operator*() const;
        QSettings *operator->() const { return &**this; }
        bool isRead() const { return m_settings != nullptr; }
        // Whether the file, read now if it was not yet, could be read.
        bool readable() const;

    private:
        QString m_filePath;
        mutable std::unique_ptr<QSettings> m_settings;
        mutable bool m_readable = true;
    };

    LazySettings m_settings;
};

} // namespace tavro
