/*
 * Presents the windows of the X server as applications, where windows with the same process id are
 * one application. A list of recent applications, newest first, is fed by noteActiveWindow(), both
 * when the active window changes and when frontmostApplication() asks. Windows of this program do
 * not enter the list, so while one of them is active, the application used before it still counts
 * as frontmost. The other queries keep no state and read the server each time. Without a display
 * they all answer with nothing.
 */
#include "platform/linux/X11RunningApplications.h"

#include "platform/linux/QtX11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tavro {

// Sees the root window's property changes that arrive on Qt's connection, where Qt
// already listens for them, and passes on those of the active window.
class X11RunningApplications::ActiveWindowWatcher final : public QAbstractNativeEventFilter {
public:
    // Atoms belong to the server and not to a connection, so an id interned over the other
    // connection is valid on Qt's too.
    ActiveWindowWatcher(QtX11Connection qt, std::uint32_t activeAtom, std::function<void()> changed)
        : m_root(qt.root)
        , m_atom(activeAtom)
        , m_changed(std::move(changed))
    {
        // Qt selects property changes on the root itself; make sure of it without taking
        // away any event Qt asked for.
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            qt.connection, xcb_get_window_attributes(qt.connection, qt.root), nullptr);
        if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
            // A new mask replaces the one this connection had, so the old bits are carried over.
            // Other connections keep their own masks.
            const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(qt.connection, qt.root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(qt.connection);
        }
        std::free(attributes);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        // The callback runs at once, inside Qt's event handling; its reads go over the separate
        // connection and leave Qt's queue alone.
        if (property->window == m_root && property->atom == m_atom)
            m_changed();
        return false; // Qt reads it too
    }

private:
    std::uint32_t m_root;
    std::uint32_t m_atom;
    std::function<void()> m_changed;
};

X11RunningApplications::X11RunningApplications(std::shared_ptr<X11Display> display, NameForClass nameForClass)
    : m_display(std::move(display))
    , m_nameForClass(std::move(nameForClass))
    , m_ownProcess(QCoreApplication::applicationPid())
{
    if (!m_display)
        return;
    // Records the application in use at the start, before any change is reported.
    noteActiveWindow();
    // Only where Qt runs on this X server; elsewhere the active window is read when asked.
    if (const auto qt = qtX11Connection(); qt && qt->root == m_display->root())
        m_watcher = std::make_unique<ActiveWindowWatcher>(*qt, std::uint32_t(m_display->atom("_NET_ACTIVE_WINDOW")),
                                                          [this] { noteActiveWindow(); });
}

// Defined here because destroying the watcher needs its complete class, which the header does not
// have.
X11RunningApplications::~X11RunningApplications() = default;

// The returned function owns the entries, so it can outlive the caller's copy.
X11RunningApplications::NameForClass X11RunningApplications::namesFromDesktopEntries(DesktopEntries entries)
{
    return [entries = std::move(entries)](const QString &instance, const QString &wmClass) -> std::optional<QString> {
        const QStringList keys{wmClass, instance};
        // Both keys are tried as a declared window class before either is tried as a file name, so
        // a declared match on the instance beats a file named after the class.
        for (const QString &key : keys) {
            if (key.isEmpty())
                continue;
            if (const auto entry = entries.byStartupWMClass(key); entry && !entry->name.isEmpty())
                return entry->name;
        }
        for (const QString &key : keys) {
            if (key.isEmpty())
                continue;
            if (const auto entry = entries.byFileId(key); entry && !entry->name.isEmpty())
                return entry->name;
        }
        return std::nullopt;
    };
}

// The lookup comes first, then the raw class, then the instance; a window that states none of them
// has no name.
std::optional<QString> X11RunningApplications::nameOf(const X11Display::Client &client) const
{
    if (m_nameForClass && (!client.instanceName.isEmpty() || !client.className.isEmpty())) {
        if (auto name = m_nameForClass(client.instanceName, client.className))
            return name;
    }
    if (!client.className.isEmpty())
        return client.className;
    if (!client.instanceName.isEmpty())
        return client.instanceName;
    return std::nullopt;
}

RunningApplication X11RunningApplications::applicationOf(const X11Display::Client &client) const
{
    // The window serves as the handle, which is what remains to find the application by when the
    // process id is 0.
    return RunningApplication{client.processId, nameOf(client), client.window};
}

namespace {

bool isApplicationWindow(const X11Display::Client &c)
{
    return c.kind == X11Display::Client::Kind::normal;
}

// Windows of one process are one application; a window without a process id stands alone.
QString applicationKey(const X11Display::Client &c)
{
    // The prefix keeps window 4242 apart from process 4242.
    return c.processId > 0 ? QString::number(c.processId) : QStringLiteral("w") + QString::number(c.window);
}

} // namespace

void X11RunningApplications::noteActiveWindow()
{
    const auto active = m_display->activeWindow();
    if (!active)
        return;
    // The common case: the window is already in front, and no further reads are needed.
    if (!m_recent.isEmpty() && m_recent.first().window == *active)
        return;
    const auto client = m_display->client(*active);
    // Docks, desktops and pop-ups take the active state only in passing, so they leave the list as
    // it is, just like this program's own windows.
    if (!client || !isApplicationWindow(*client) || client->processId == m_ownProcess)
        return;
    const Recent now{*active, client->processId};
    // Removing the old entry first keeps one for each process: with processes 100, 200 in the
    // list, a second window of 200 becoming active gives 200, 100.
    m_recent.removeIf([&](const Recent &r) {
        return now.processId > 0 ? r.processId == now.processId : r.window == now.window;
    });
    m_recent.prepend(now);
    // Drops the oldest entries beyond the limit.
    if (m_recent.size() > recentLimit)
        m_recent.resize(recentLimit);
}

std::optional<RunningApplication> X11RunningApplications::frontmostApplication()
{
    if (!m_display)
        return std::nullopt;
    noteActiveWindow();
    // A window the window manager no longer lists was closed or withdrawn; without a
    // window manager, one that is gone.
    const auto managed = m_display->listProperty(m_display->root(), "_NET_CLIENT_LIST", m_display->atom("WINDOW"));
    std::optional<QList<X11Display::Client>> stacked; // read once, only when a window has gone
    // Each turn either returns or removes the first entry, so the loop ends.
    while (!m_recent.isEmpty()) {
        // A reference, so that the replacement window found below is written into the list itself.
        Recent &recent = m_recent.first();
        if (!managed || managed->contains(recent.window)) {
            if (const auto client = m_display->client(recent.window))
                return applicationOf(*client);
        }
        // That window closed: the application stays in front with another window, if it has one.
        if (recent.processId > 0) {
            if (!stacked)
                stacked = m_display->clients(true);
            // The list runs from bottom to top, so going backwards finds the application's topmost
            // window.
            for (auto it = stacked->crbegin(); it != stacked->crend(); ++it) {
                if (it->processId == recent.processId && isApplicationWindow(*it)) {
                    // Remembered, so the next call finds this window directly.
                    recent.window = it->window;
                    return applicationOf(*it);
                }
            }
        }
        // Quit: the one the user was in before it.
        m_recent.removeFirst();
    }
    return std::nullopt;
}

// Unlike frontmostApplication(), this takes any kind of window, this program's own included, and
// does not touch the recent list.
std::optional<RunningApplication> X11RunningApplications::focusedApplication()
{
    if (!m_display)
        return std::nullopt;
    const auto focused = m_display->focusedWindow();
    const auto client = focused ? m_display->client(*focused) : std::nullopt;
    if (!client)
        return std::nullopt;
    return applicationOf(*client);
}

QList<RunningApplication> X11RunningApplications::runningApplications()
{
    if (!m_display)
        return {};
    QList<RunningApplication> apps;
    // Maps each application's key to its place in apps, which keeps the order of each one's first
    // window.
    QHash<QString, qsizetype> seen;
    for (const X11Display::Client &c : m_display->clients(false)) {
        if (!isApplicationWindow(c))
            continue;
        const QString key = applicationKey(c);
        if (const auto it = seen.constFind(key); it != seen.constEnd()) {
            // The first window provides the handle, but a later one may supply the name it lacked.
            if (!apps[*it].localizedName)
                apps[*it].localizedName = nameOf(c);
            continue;
        }
        seen.insert(key, apps.size());
        apps.append(applicationOf(c));
    }
    return apps;
}

bool X11RunningApplications::activate(const RunningApplication &application)
{
    if (!m_display)
        return false;
    // Every window of the process comes forward, in stacking order, so the one on top
    // ends up on top and focused.
    QList<unsigned long> windows;
    if (application.processId > 0) {
        for (const X11Display::Client &c : m_display->clients(true)) {
            if (c.processId == application.processId && isApplicationWindow(c))
                windows.append(c.window);
        }
    }
    // The handle serves when the process id is unknown or none of its windows was found.
    if (windows.isEmpty() && application.handle != 0)
        windows.append(application.handle);
    bool ok = !windows.isEmpty();
    // The activation stands before the && so that every window is still tried after one has
    // failed.
    for (unsigned long w : windows)
        ok = m_display->activate(w) && ok;
    return ok;
}

std::optional<quint32> X11RunningApplications::desktopTime()
{
    return m_display ? m_display->serverTime() : std::nullopt;
}

// The latest time over all the application's windows; those that state none are passed over, and
// if none does there is no value.
std::optional<quint32> X11RunningApplications::lastUserInput(const RunningApplication &application)
{
    if (!m_display)
        return std::nullopt;
    std::optional<quint32> latest;
    const auto consider = [&](unsigned long window) {
        // The comparison goes through isAfter because server times wrap around.
        if (const auto time = m_display->userTime(window); time && (!latest || isAfter(*time, *latest)))
            latest = time;
    };
    if (application.processId > 0) {
        // The order does not matter for a maximum, so the cheaper list without stacking is enough.
        // Windows of every kind count here, not only normal ones.
        for (const X11Display::Client &c : m_display->clients(false)) {
            if (c.processId == application.processId)
                consider(c.window);
        }
    } else if (application.handle != 0) {
        consider(application.handle);
    }
    return latest;
}

} // namespace tavro
