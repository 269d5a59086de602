#pragma once

#include "platform/Workspace.h"
#include "platform/linux/DesktopEntries.h"

#include <functional>

namespace tavro {

// Applications are desktop entries; things open with the user's default programs.
//
// An identifier or a name resolves to an entry by file id, StartupWMClass or Name. The
// other desktop's built-in browser identifier stands for the default web browser, and
// Google Chrome's for google-chrome, else chromium. Entries launch through gio (or
// gtk-launch) with an argument list: never through a shell, never from a path made of
// the name.
class LinuxWorkspace final : public Workspace {
public:
    // The default browser's desktop file id ("firefox.desktop"); empty when unknown.
    using DefaultBrowserQuery = std::function<QString()>;

    LinuxWorkspace();
    explicit LinuxWorkspace(DefaultBrowserQuery defaultBrowser);

    std::optional<QString> applicationLocation(const QString &identifier) const override;
    bool fileExists(const QString &path) const override;
    bool openApplication(const QString &location) override;
    bool openUrl(const QUrl &url) override;
    bool openFile(const QString &path) override;
    void revealFile(const QString &path) override;

    // Asks xdg-settings for the default web browser.
    static QString queryDefaultBrowser();

private:
    DefaultBrowserQuery m_defaultBrowser;
};

} // namespace tavro
