#pragma once

#include "core/QCoroCompat.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <expected>
#include <optional>

namespace tavro {

// The desktop's workspace: installed applications, files, and opening things with the
// user's default programs.
class Workspace {
public:
    // Identifiers that stand for a well-known browser rather than one installed program;
    // the second is the user's default web browser, as xdg-settings names it.
    static inline const QString chromeIdentifier = QStringLiteral("com.google.Chrome");
    static inline const QString safariIdentifier = QStringLiteral("default-web-browser");

    virtual ~Workspace() = default;

    // Where the application with this identifier is installed; none when it is not.
    // Awaited: finding the default browser asks another program.
    virtual QCoro::Task<std::optional<QString>> applicationLocation(QString identifier) const = 0;
    virtual bool fileExists(const QString &path) const = 0;

    // Launches the application at a location that applicationLocation gave or that
    // fileExists confirmed, or brings it forward. True when the launch was started.
    virtual bool openApplication(const QString &location) = 0;
    // Opens a web address in the default browser. Awaited: the desktop says whether a
    // program took it, and otherwise why not (its own words, for the user).
    virtual QCoro::Task<std::expected<void, QString>> openUrl(QUrl url) = 0;
    // Opens a file or folder with its default program, likewise.
    virtual QCoro::Task<std::expected<void, QString>> openFile(QString path) = 0;
    // Shows the file selected in the file manager, or, where none answers, opens its folder.
    // Awaited, likewise: why the folder could not be shown, for the user.
    virtual QCoro::Task<std::expected<void, QString>> revealFile(QString path) = 0;
};

} // namespace tavro
