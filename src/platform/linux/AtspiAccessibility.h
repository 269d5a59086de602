#pragma once

#include "platform/Accessibility.h"

#include <chrono>

namespace tavro {

// The desktop's accessibility bus (AT-SPI 2). Trusted when the bus answers and says it
// is enabled; asking turns it on, with the desktop's toolkit-accessibility setting where
// there is one. Every call on an application waits at most `callTimeout`, and an
// application that let one call time out, or whose reads took `readBudget` in all, is not
// asked again during that inspection, so neither a hung application nor one with a huge
// tree (a list exposing every one of its rows) freezes the assistant.
class AtspiAccessibility final : public Accessibility {
public:
    static constexpr std::chrono::milliseconds callTimeout{400};
    static constexpr std::chrono::milliseconds readBudget{2000};

    AtspiAccessibility();
    ~AtspiAccessibility() override;

    bool isProcessTrusted(bool prompt) override;
    // Our own process is never read this way: it would wait on itself.
    AccessibilityElementRef applicationElement(qint64 processId) override;

private:
    bool busEnabled() const;
    bool ensureConnected();
    bool m_connected = false;
};

} // namespace tavro
