#include "core/RecordStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tavro::records {

QString unreadableKey(const QString &key)
{
    return key + QStringLiteral("-unreadable");
}

QString unreadablePath(const QString &path)
{
    return path + QStringLiteral(".unreadable");
}

void keepUnreadable(Defaults &defaults, const QString &key)
{
    if (const auto raw = defaults.value(key))
        defaults.setValue(unreadableKey(key), *raw);
}

void keepUnreadableFile(const QString &path)
{
    const QString target = unreadablePath(path);
    QFile::remove(target);
    QFile::rename(path, target);
}

namespace {

RawArray fromBytes(const QByteArray &data)
{
    auto array = json::parseArray(data);
    if (!array)
        return {LoadStatus::unreadable, {}};
    return {LoadStatus::loaded, *array};
}

} // namespace

RawArray loadArray(Defaults &defaults, const QString &key)
{
    const DefaultsRead<QByteArray> stored = defaults.data(key);
    if (stored.isAbsent())
        return {};
    RawArray result = stored.isPresent() ? fromBytes(stored.value) : RawArray{LoadStatus::unreadable, {}};
    if (result.status == LoadStatus::unreadable)
        keepUnreadable(defaults, key);
    return result;
}

RawArray loadArrayFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {LoadStatus::unreadable, {}};
    RawArray result = fromBytes(file.readAll());
    file.close();
    if (result.status == LoadStatus::unreadable)
        keepUnreadableFile(path);
    return result;
}

std::expected<void, QString> writeFileAtomically(const QString &path, const QByteArray &data)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return std::unexpected(QStringLiteral("The folder %1 could not be created.").arg(info.absolutePath()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    if (file.write(data) != data.size()) {
        const QString message = file.errorString();
        file.cancelWriting();
        return std::unexpected(message);
    }
    if (!file.commit())
        return std::unexpected(file.errorString());
    return {};
}

} // namespace tavro::records
