#include "platform/linux/SettingsDefaults.h"

#include <QLoggingCategory>

#include <array>

namespace {
Q_LOGGING_CATEGORY(lcDefaults, "tavro.defaults")
}

namespace tavro {

namespace {

const std::array<QString, 4> &groups()
{
    static const std::array<QString, 4> names{QStringLiteral("text"), QStringLiteral("data"),
                                              QStringLiteral("number"), QStringLiteral("boolean")};
    return names;
}

QString slot(size_t kind, const QString &key)
{
    return groups()[kind] + u'/' + key;
}

// The file is read when the settings are made; a failure then is a file that is there
// but cannot be read (a missing file is no failure).
bool warnOnFailure(const QSettings &settings)
{
    if (settings.status() == QSettings::AccessError)
        qCWarning(lcDefaults) << "could not read or save the settings file" << settings.fileName();
    else if (settings.status() == QSettings::FormatError)
        qCWarning(lcDefaults) << "the settings file could not be read as settings:" << settings.fileName();
    return settings.status() == QSettings::NoError;
}

} // namespace

SettingsDefaults::SettingsDefaults()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tavro"),
                                             QStringLiteral("TavroAgent")))
    , m_readable(warnOnFailure(*m_settings))
{
}

SettingsDefaults::SettingsDefaults(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
    , m_readable(warnOnFailure(*m_settings))
{
}

SettingsDefaults::~SettingsDefaults()
{
    sync();
}

std::optional<DefaultsValue> SettingsDefaults::value(const QString &key) const
{
    if (m_settings->contains(slot(0, key)))
        return DefaultsValue(m_settings->value(slot(0, key)).toString());
    if (m_settings->contains(slot(1, key)))
        return DefaultsValue(m_settings->value(slot(1, key)).toByteArray());
    if (m_settings->contains(slot(2, key))) {
        bool ok = false;
        const double d = m_settings->value(slot(2, key)).toString().toDouble(&ok);
        if (ok)
            return DefaultsValue(d);
        return DefaultsValue(m_settings->value(slot(2, key)).toString());
    }
    if (m_settings->contains(slot(3, key)))
        return DefaultsValue(m_settings->value(slot(3, key)).toString() == QLatin1String("true"));
    return std::nullopt;
}

void SettingsDefaults::setValue(const QString &key, const DefaultsValue &value)
{
    remove(key);
    std::visit(
        [&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                m_settings->setValue(slot(0, key), v);
            else if constexpr (std::is_same_v<T, QByteArray>)
                m_settings->setValue(slot(1, key), v);
            else if constexpr (std::is_same_v<T, double>)
                m_settings->setValue(slot(2, key), QString::number(v, 'g', 17));
            else
                m_settings->setValue(slot(3, key), v ? QStringLiteral("true") : QStringLiteral("false"));
        },
        value);
}

void SettingsDefaults::remove(const QString &key)
{
    for (size_t i = 0; i < groups().size(); ++i)
        m_settings->remove(slot(i, key));
}

void SettingsDefaults::sync()
{
    m_settings->sync();
    (void)warnOnFailure(*m_settings);
}

} // namespace tavro
