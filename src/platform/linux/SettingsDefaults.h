#pragma once

#include "platform/Defaults.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace tavro {

// The user's defaults in one settings file in QSettings' INI form. Each kind lives in its
// own group, so a value reads back with the kind it was written with. The file is read
// once; changes are kept in memory and the whole file is rewritten through the write
// queue (off the GUI thread, once per turn of the event loop, atomically).
class SettingsDefaults final : public Defaults {
public:
    // The file under the XDG config dir (~/.config/Tavro/TavroAgent.ini); its folder is
    // made the user's alone.
    SettingsDefaults();
    // A file of the caller's choosing (tests, a second profile).
    explicit SettingsDefaults(const QString &filePath);
    // Writes what changed.
    ~SettingsDefaults() override;
    SettingsDefaults(const SettingsDefaults &) = delete;
    SettingsDefaults &operator=(const SettingsDefaults &) = delete;

    std::optional<DefaultsValue> value(const QString &key) const override;
    void setValue(const QString &key, const DefaultsValue &value) override;
    void remove(const QString &key) override;
    // Made on the write queue's worker when the file is written (or here, when read first).
    void setDataMadeLater(const QString &key, std::function<QByteArray()> make) override;
    bool isReadable() const override { return m_readable; }

    const QString &fileName() const { return m_path; }
    // Returns once what changed is in the file; a failure is logged.
    void sync();

    // The file's bytes for these values, as QSettings reads them.
    static QByteArray iniContent(const QMap<QString, DefaultsValue> &values);

private:
    // Data made once, by whichever thread needs it first.
    class LaterData {
    public:
        explicit LaterData(std::function<QByteArray()> make)
            : m_make(std::move(make))
        {
        }
        const QByteArray &bytes();

    private:
        std::function<QByteArray()> m_make;
        std::once_flag m_once;
        QByteArray m_bytes;
    };

    void read();
    void changed();

    const QString m_path;
    QMap<QString, DefaultsValue> m_values;
    // Keys whose data is made later; never also in m_values.
    QMap<QString, std::shared_ptr<LaterData>> m_later;
    // False when the file was there but could not be read whole.
    bool m_readable = true;
};

} // namespace tavro
