#include "core/RecordStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace {
Q_LOGGING_CATEGORY(lcRecords, "tavro.records")
}

namespace tavro::records {

QString unreadablePath(const QString &path)
{
    return path + QStringLiteral(".unreadable");
}

void keepUnreadableFile(const QString &path)
{
    const QString target = unreadablePath(path);
    QFile::remove(target);
    QFile file(path);
    if (!file.rename(target))
        qCWarning(lcRecords) << "could not move the unreadable file" << path << "aside to" << target << ":"
                             << file.errorString();
}

RawArray rawArray(const QByteArray &data)
{
    auto array = json::parseArray(data);
    if (!array)
        return {LoadStatus::unreadable, {}};
    return {LoadStatus::loaded, *array};
}

RawArray loadArrayFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {LoadStatus::unreadable, {}};
    RawArray result = rawArray(file.readAll());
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
