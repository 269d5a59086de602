#pragma once

#include "platform/Accessibility.h"
#include "platform/linux/X11Display.h"

#include <QDBusConnection>
#include <QPointF>
#include <QSizeF>

#include <chrono>
#include <memory>
#include <optional>

namespace tavro {

// The desktop's accessibility bus (AT-SPI 2), spoken to with asynchronous D-Bus calls on
// a connection of our own, so the GUI thread never waits for an application. Trusted
// when the bus answers and says it is enabled; asking turns it on, with the desktop's
// toolkit-accessibility setting where there is one.
//
// A toolkit that gives positions relative to their window (GTK 4) is placed by its windows
// on the X server: `display`, or a connection of its own opened when first needed.
struct WindowPlacement {
    QPointF origin;    // the window's top left on the screen
    bool shown = true; // mapped and not minimized
};

class AtspiAccessibility final : public Accessibility {
public:
    // A call fails after this long at most; callers give up sooner on their own clock.
    static constexpr std::chrono::milliseconds busCallTimeout{3000};

    explicit AtspiAccessibility(std::shared_ptr<X11Display> display = {});
    ~AtspiAccessibility() override;

    QCoro::Task<bool> isProcessTrusted(bool prompt) override;
    QCoro::Task<AccessibilityElementRef> applicationElement(qint64 processId) override;

private:
    QCoro::Task<bool> busEnabled() const;
    QCoro::Task<std::optional<QDBusConnection>> bus();
    std::optional<WindowPlacement> windowOf(qint64 processId, const QString &title, QSizeF content);
    std::optional<QDBusConnection> m_bus;
    std::shared_ptr<X11Display> m_display;
};

} // namespace tavro
