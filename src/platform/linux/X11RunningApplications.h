#pragma once

#include "platform/RunningApplications.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/X11Display.h"

#include <functional>
#include <memory>

namespace tavro {

// Applications are the processes behind the window manager's client windows (EWMH).
// Each is named by `nameForClass` (the desktop entry that matches its window class) and
// otherwise by its window class.
//
// The front application is the one whose window was active last, leaving out this
// process: the active window is followed as it changes (_NET_ACTIVE_WINDOW on the root,
// seen through Qt's event loop), and read again whenever the front application is asked.
// The applications active before it are remembered too, most recent first, so when the
// last one quits, the one the user was in before it that still has a window is in front.
class X11RunningApplications final : public RunningApplications {
public:
    // Takes the two parts of WM_CLASS (instance, class); no value when nothing matches.
    using NameForClass = std::function<std::optional<QString>(const QString &instance, const QString &wmClass)>;

    explicit X11RunningApplications(std::shared_ptr<X11Display> display, NameForClass nameForClass = {});
    ~X11RunningApplications() override;

    // Names from the installed application entries: the entry whose StartupWMClass is the
    // window's class (or instance), else the one whose file id is.
    static NameForClass namesFromDesktopEntries(DesktopEntries entries);

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> focusedApplication() override;
    QList<RunningApplication> runningApplications() override;
    bool activate(const RunningApplication &application) override;
    std::optional<quint32> desktopTime() override;
    std::optional<quint32> lastUserInput(const RunningApplication &application) override;

    // The name an application with this client window is shown by.
    std::optional<QString> nameOf(const X11Display::Client &client) const;

private:
    class ActiveWindowWatcher;

    RunningApplication applicationOf(const X11Display::Client &client) const;
    // Remembers the active window when it belongs to another process.
    void noteActiveWindow();

    // A window that was active, and its process (0 when it names none).
    struct Recent {
        unsigned long window = 0;
        qint64 processId = 0;
    };
    // How many applications are remembered; older ones are forgotten.
    static constexpr qsizetype recentLimit = 8;

    std::shared_ptr<X11Display> m_display;
    NameForClass m_nameForClass;
    qint64 m_ownProcess = 0;
    QList<Recent> m_recent; // one per application of another process, most recent first
    std::unique_ptr<ActiveWindowWatcher> m_watcher;
};

} // namespace tavro
