#pragma once

#include "platform/Accessibility.h"

#include <QDBusConnection>

#include <chrono>
#include <optional>

namespace tavro {

// The desktop's accessibility bus (AT-SPI 2), spoken to with asynchronous D-Bus calls on
// a connection of our own, so the GUI thread never waits for an application. Trusted
// when the bus answers and says it is enabled; asking turns it on, with the desktop's
// toolkit-accessibility setting where there is one.
class AtspiAccessibility final : public Accessibility {
public:
    // A call fails after this long at most; callers give up sooner on their own clock.
    static constexpr std::chrono::milliseconds busCallTimeout{3000};

    AtspiAccessibility();
    ~AtspiAccessibility() override;

    QCoro::Task<bool> isProcessTrusted(bool prompt) override;
    QCoro::Task<AccessibilityElementRef> applicationElement(qint64 processId) override;

private:
    QCoro::Task<bool> busEnabled() const;
    QCoro::Task<std::optional<QDBusConnection>> bus();
    std::optional<QDBusConnection> m_bus;
};

} // namespace tavro
