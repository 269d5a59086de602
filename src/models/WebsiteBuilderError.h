#pragma once

#include "models/FileSystemError.h"

#include <QString>

#include <optional>

namespace tavro {

// A failed website build: the folder could not be made, or a file system error that
// passes through with its own message.
struct WebsiteBuilderError {
    enum class Case { cannotCreateDirectory, fileSystem };
    Case kind = Case::cannotCreateDirectory;
    std::optional<FileSystemError> file;

    static WebsiteBuilderError cannotCreateDirectory() { return {Case::cannotCreateDirectory, std::nullopt}; }
    static WebsiteBuilderError fileSystem(FileSystemError error) { return {Case::fileSystem, std::move(error)}; }

    QString message() const
    {
        if (kind == Case::fileSystem && file)
            return file->message();
        return QStringLiteral("Could not create the website folder.");
    }
    bool operator==(const WebsiteBuilderError &) const = default;
};

} // namespace tavro
