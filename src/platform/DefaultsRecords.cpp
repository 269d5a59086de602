#include "platform/DefaultsRecords.h"

namespace tavro::records {

QString unreadableKey(const QString &key)
{
    return key + QStringLiteral("-unreadable");
}

void keepUnreadable(Defaults &defaults, const QString &key)
{
    if (const auto raw = defaults.value(key))
        defaults.setValue(unreadableKey(key), *raw);
}

RawArray loadArray(Defaults &defaults, const QString &key)
{
    const DefaultsRead<QByteArray> stored = defaults.data(key);
    if (stored.isAbsent())
        return {};
    RawArray result = stored.isPresent() ? rawArray(stored.value) : RawArray{LoadStatus::unreadable, {}};
    if (result.status == LoadStatus::unreadable)
        keepUnreadable(defaults, key);
    return result;
}

} // namespace tavro::records
