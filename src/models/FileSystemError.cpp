/*
 * Words file failures for the user and provides the folder steps that can produce them. A failing
 * makeFolder() returns its error with the path and the system's reason, which message() then fits
 * into one sentence.
 */
#include "models/FileSystemError.h"

namespace tavro {

using namespace Qt::Literals::StringLiterals;

QString FileSystemError::message() const
{
    // The leading space belongs to the quoted path, so without a path the sentence closes up to
    // "The file couldn’t be saved."
    const QString named = path.isEmpty() ? QString() : u" \u201C"_s + path + u"\u201D"_s;
    QString base;
    switch (kind) {
    case Kind::fileReadNoSuchFile:
        base = u"The file"_s + named + u" couldn\u2019t be opened because there is no such file."_s;
        break;
    case Kind::fileReadUnknown:
        base = u"The file"_s + named + u" couldn\u2019t be opened."_s;
        break;
    case Kind::fileReadInapplicableStringEncoding:
        base = u"The file"_s + named + u" couldn\u2019t be opened because the text encoding of its contents can\u2019t be determined."_s;
        break;
    case Kind::fileWriteUnknown:
        base = u"The file"_s + named + u" couldn\u2019t be saved."_s;
        break;
    }
    if (!reason.isEmpty())
        base += u" ("_s + reason + u")"_s;
    return base;
}

} // namespace tavro

#include <QDir>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace tavro::files {

QString documentsFolder()
{
    // The first location counts as the preferred one; an empty list or an empty first entry leads
    // to the fallback below.
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    if (!folders.isEmpty() && !folders.first().isEmpty())
        return folders.first();
    return QDir::homePath() + u"/Documents"_s;
}

std::expected<void, FileSystemError> makeFolder(const QString &path)
{
    // Passing an error code makes the file system calls report failures through it, not by
    // throwing.
    std::error_code ec;
    const std::filesystem::path target(path.toStdString());
    std::filesystem::create_directories(target, ec);
    // Catches a path that exists but is no folder. The second call overwrites ec, so it is tested
    // again: a failure of the check itself keeps its own reason, and only a clean "no" becomes
    // not_a_directory.
    if (!ec && !std::filesystem::is_directory(target, ec) && !ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        return std::unexpected(
            FileSystemError{FileSystemError::Kind::fileWriteUnknown, path, QString::fromStdString(ec.message())});
    return {};
}

} // namespace tavro::files
