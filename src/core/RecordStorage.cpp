/*
 * Reads a file that holds a JSON list and, when it cannot be used, tries to rename it to a
 * timestamped name in the same folder, so its content is kept and the original name is free.
 * loadArrayFile() checks the path, reads the bytes and hands them to rawArray(); each failure on
 * the way goes through keepUnreadableFile(). unreadableFiles() finds the kept copies again by
 * their name pattern.
 */
#include "core/RecordStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {
Q_LOGGING_CATEGORY(lcStorage, "tavro.storage")
}

namespace tavro::records {

QString unreadableTime(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
}

QString freeName(const QString &base, const std::function<bool(const QString &)> &taken)
{
    // Tries the base itself, then "-2", "-3" and so on; the loop ends only once `taken` returns
    // false.
    QString name = base;
    for (int n = 2; taken(name); ++n)
        name = base + QStringLiteral("-") + QString::number(n);
    return name;
}

QString unreadablePath(const QString &path, const QDateTime &when)
{
    return path + QStringLiteral(".unreadable-") + unreadableTime(when);
}

QStringList unreadableFiles(const QString &path)
{
    const QFileInfo info(path);
    // Folders, hidden entries and dangling links are listed too, since whatever stood at the path
    // may have been renamed, not just a regular file.
    QStringList names = info.dir().entryList({info.fileName() + QStringLiteral(".unreadable-*")},
                                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The time sorts as text; a second copy within one second carries "-2", "-3", ...
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths.append(info.dir().filePath(name));
    return paths;
}

std::optional<QString> keepUnreadableFile(const QString &path)
{
    const QString target = freeName(unreadablePath(path, QDateTime::currentDateTime()), [](const QString &name) {
        // exists() follows links, so without the second test a dangling link would count as free
        // and the rename could replace it.
        return QFileInfo::exists(name) || QFileInfo(name).isSymLink();
    });
    std::error_code ec;
    std::filesystem::rename(path.toStdString(), target.toStdString(), ec);
    if (ec) {
        qCWarning(lcStorage) << "could not keep aside the unreadable" << path << ":" << ec.message().c_str();
        return std::nullopt;
    }
    qCWarning(lcStorage) << "kept the unreadable" << path << "as" << target;
    return target;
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
    const QFileInfo info(path);
    // A missing file is no failure: nothing is logged or renamed, and the default result goes
    // back.
    if (!info.exists())
        return {};
    const auto unreadable = [&path](const QString &why) {
        qCWarning(lcStorage) << path << why;
        keepUnreadableFile(path);
        return RawArray{LoadStatus::unreadable, {}};
    };
    if (info.isDir())
        return unreadable(QStringLiteral("is a folder"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(QStringLiteral("cannot be opened: ") + file.errorString());
    const QByteArray data = file.readAll();
    // readAll() returns whatever it got before an error, so only error() tells a partial read from
    // a whole file.
    if (file.error() != QFileDevice::NoError)
        return unreadable(QStringLiteral("cannot be read: ") + file.errorString());
    file.close();
    RawArray result = rawArray(data);
    if (result.status == LoadStatus::unreadable)
        return unreadable(QStringLiteral("does not hold a readable list"));
    return result;
}

} // namespace tavro::records
