/*
 * Describes windows as WindowInfo records built from the display's clients, with owner names from
 * the running applications. The list and the lookup by point share infoOf, so both describe a
 * window alike, and without a display the queries return no value.
 */
#include "platform/linux/X11WindowList.h"

#include <algorithm>

namespace tavro {

X11WindowList::X11WindowList(std::shared_ptr<X11Display> display,
                             std::shared_ptr<X11RunningApplications> applications)
    : m_display(std::move(display))
    , m_applications(std::move(applications))
{
}

WindowInfo X11WindowList::infoOf(const X11Display::Client &c) const
{
    WindowInfo info;
    info.ownerName = m_applications ? m_applications->nameOf(c) : std::nullopt;
    info.name = c.title;
    // A client without a positive process id leaves the field as WindowInfo initialises it.
    if (c.processId > 0)
        info.processId = c.processId;
    info.frame = QRectF(c.frame);
    switch (c.kind) {
    case X11Display::Client::Kind::normal:
        info.layer = 0;
        break;
    case X11Display::Client::Kind::dock:
        info.layer = 20;
        break;
    default:
        info.layer = 25;
        break;
    }
    return info;
}

std::optional<QList<WindowInfo>> X11WindowList::onScreenWindows()
{
    if (!m_display)
        return std::nullopt;
    QList<X11Display::Client> clients = m_display->clients(true);
    std::reverse(clients.begin(), clients.end()); // front first
    QList<WindowInfo> windows;
    for (const X11Display::Client &c : clients) {
        // This runs after the reversal and only drops entries, so the front-to-back order holds.
        if (!c.onScreen || c.kind == X11Display::Client::Kind::desktop)
            continue;
        windows.append(infoOf(c));
    }
    return windows;
}

std::optional<WindowInfo> X11WindowList::windowAt(QPointF point)
{
    if (!m_display)
        return std::nullopt;
    // toPoint() rounds to the nearest whole pixel, so 10.6 is looked up as 11.
    const auto c = m_display->topLevelAt(point.toPoint());
    return c ? std::optional<WindowInfo>(infoOf(*c)) : std::nullopt;
}

std::optional<QRectF> X11WindowList::screenFrame()
{
    if (!m_display)
        return std::nullopt;
    const auto root = m_display->rootFrame();
    return root ? std::optional<QRectF>(QRectF(*root)) : std::nullopt;
}

} // namespace tavro
