#pragma once

#include "core/EnumText.h"

#include <QString>

namespace tavro {

// A failure of reading or writing a file or folder, as the file system reported it.
struct FileSystemError {
    enum class Kind { fileReadNoSuchFile, fileReadUnknown, fileReadInapplicableStringEncoding, fileWriteUnknown };

    Kind kind = Kind::fileWriteUnknown;
    QString path;   // empty when the failure names no file
    QString reason; // the system's own words; empty when there is no further information

    QString message() const;
    bool operator==(const FileSystemError &) const = default;

    // A failure with no further information.
    static FileSystemError of(Kind kind) { return FileSystemError{kind, {}, {}}; }
};

} // namespace tavro

#include <expected>

// Folder and file steps shared by the services that keep the user's files.
namespace tavro::files {

// The user's Documents folder, else "Documents" in the home folder.
QString documentsFolder();

// Creates the folder with any missing parents; an existing folder is fine.
std::expected<void, FileSystemError> makeFolder(const QString &path);

} // namespace tavro::files
