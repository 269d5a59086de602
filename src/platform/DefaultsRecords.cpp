/*
 * Reads stored record lists and copies values that cannot be read to keys of their own. The
 * original value stays under its key, so repeated loads meet it again; the "-unreadable-latest"
 * entry lets them recognise the copy already made.
 */
#include "platform/DefaultsRecords.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDefaultsRecords, "tavro.storage")
}

namespace tavro::records {

QString unreadableKey(const QString &key, const QDateTime &when)
{
    return key + QStringLiteral("-unreadable-") + unreadableTime(when);
}

std::optional<QString> keepUnreadable(Defaults &defaults, const QString &key)
{
    const auto raw = defaults.value(key);
    if (!raw)
        return std::nullopt;
    // The same value found again (by a later load, at a later start) is kept once.
    const QString latestKey = key + QStringLiteral("-unreadable-latest");
    // The prefix test matters: an entry naming the key itself would compare equal to the raw value
    // and pass for a copy.
    if (const auto latest = defaults.text(latestKey).optional();
        latest && latest->startsWith(key + QStringLiteral("-unreadable-")) && defaults.value(*latest) == raw)
        return *latest;
    const QString kept = freeName(unreadableKey(key, QDateTime::currentDateTime()),
                                  [&defaults](const QString &name) { return defaults.value(name).has_value(); });
    // The copy is written before the entry that names it.
    defaults.setValue(kept, *raw);
    defaults.setText(latestKey, kept);
    qCWarning(lcDefaultsRecords) << "kept the unreadable value of" << key << "as" << kept;
    return kept;
}

RawArray loadArray(Defaults &defaults, const QString &key)
{
    const DefaultsRead<QByteArray> stored = defaults.data(key);
    if (stored.isAbsent())
        return {};
    // A value of another kind, such as a number, counts as unreadable rather than absent.
    RawArray result = stored.isPresent() ? rawArray(stored.value) : RawArray{LoadStatus::unreadable, {}};
    if (result.status == LoadStatus::unreadable)
        keepUnreadable(defaults, key);
    return result;
}

} // namespace tavro::records
