#pragma once

#include "platform/WindowList.h"
#include "platform/linux/X11RunningApplications.h"

namespace tavro {

// The on-screen client windows and pop-ups, front to back as the X server stacks them;
// each owned by the application it belongs to, named as the running applications are.
class X11WindowList final : public WindowList {
public:
    X11WindowList(std::shared_ptr<X11Display> display, std::shared_ptr<X11RunningApplications> applications);

    std::optional<QList<WindowInfo>> onScreenWindows() override;
    std::optional<WindowInfo> windowAt(QPointF point) override;
    std::optional<QRectF> screenFrame() override;

private:
    WindowInfo infoOf(const X11Display::Client &client) const;

    std::shared_ptr<X11Display> m_display;
    std::shared_ptr<X11RunningApplications> m_applications;
};

} // namespace tavro
