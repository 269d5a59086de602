#pragma once

#include "core/Clock.h"
#include "platform/Workspace.h"
#include "platform/linux/DesktopEntries.h"

#include <chrono>
#include <functional>

namespace tavro {

// Applications are desktop entries; things open with the user's default programs.
//
// An identifier or a name resolves to an entry by file id, StartupWMClass or Name. The
// other desktop's built-in browser identifier stands for the default web browser, and
// Google Chrome's for google-chrome, else chromium. Entries launch through gio (or
// gtk-launch) with an argument list: never through a shell, never from a path made of
// the name. Addresses and files open through gio, whose answer says whether a program
// took them. Nothing here waits for another program on the calling thread.
class LinuxWorkspace final : public Workspace {
public:
    // The default browser's desktop file id ("firefox.desktop"); empty when unknown.
    using DefaultBrowserQuery = std::function<QCoro::Task<QString>()>;

    // How long the default-browser query and the file manager may take to answer.
    static constexpr std::chrono::milliseconds queryTimeout{3000};

    // Asks xdg-settings for the default browser, waiting on the clock.
    explicit LinuxWorkspace(Clock &clock);
    explicit LinuxWorkspace(DefaultBrowserQuery defaultBrowser);

    QCoro::Task<std::optional<QString>> applicationLocation(QString identifier) const override;
    bool fileExists(const QString &path) const override;
    bool openApplication(const QString &location) override;
    QCoro::Task<std::expected<void, QString>> openUrl(QUrl url) override;
    QCoro::Task<std::expected<void, QString>> openFile(QString path) override;
    QCoro::Task<std::expected<void, QString>> revealFile(QString path) override;

    // Asks the xdg-settings found on the search path for the default web browser; a
    // query that has not answered within queryTimeout on the clock is stopped and
    // counts as unknown. The clock must outlive the query.
    static QCoro::Task<QString> queryDefaultBrowser(Clock &clock);

    // How long gio may take to say whether it opened something; still running after that,
    // it counts as having opened it.
    static constexpr std::chrono::milliseconds openTimeout{5000};

private:
    static QCoro::Task<std::expected<void, QString>> open(QUrl url);

    DefaultBrowserQuery m_defaultBrowser;
};

} // namespace tavro
