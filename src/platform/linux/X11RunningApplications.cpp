#include "platform/linux/X11RunningApplications.h"

#include <QHash>

namespace tavro {

X11RunningApplications::X11RunningApplications(std::shared_ptr<X11Display> display, NameForClass nameForClass)
    : m_display(std::move(display))
    , m_nameForClass(std::move(nameForClass))
{
}

X11RunningApplications::NameForClass X11RunningApplications::namesFromDesktopEntries(DesktopEntries entries)
{
    return [entries = std::move(entries)](const QString &instance, const QString &wmClass) -> std::optional<QString> {
        const QStringList keys{wmClass, instance};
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
    return c.processId > 0 ? QString::number(c.processId) : QStringLiteral("w") + QString::number(c.window);
}

} // namespace

std::optional<RunningApplication> X11RunningApplications::frontmostApplication()
{
    if (!m_display)
        return std::nullopt;
    const auto active = m_display->activeWindow();
    if (!active)
        return std::nullopt;
    const auto client = m_display->client(*active);
    if (!client)
        return std::nullopt;
    return applicationOf(*client);
}

QList<RunningApplication> X11RunningApplications::runningApplications()
{
    if (!m_display)
        return {};
    QList<RunningApplication> apps;
    QHash<QString, qsizetype> seen;
    for (const X11Display::Client &c : m_display->clients(false)) {
        if (!isApplicationWindow(c))
            continue;
        const QString key = applicationKey(c);
        if (const auto it = seen.constFind(key); it != seen.constEnd()) {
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
    if (windows.isEmpty() && application.handle != 0)
        windows.append(application.handle);
    bool ok = !windows.isEmpty();
    for (unsigned long w : windows)
        ok = m_display->activate(w) && ok;
    return ok;
}

} // namespace tavro
