#pragma once

#include "platform/Accessibility.h"

namespace tavro {

// Stands in until the desktop's accessibility bus is read: never trusted, so every
// operation that needs it fails with the permission error.
class UnavailableAccessibility final : public Accessibility {
public:
    bool isProcessTrusted(bool) override { return false; }
    AccessibilityElementRef applicationElement(qint64) override { return nullptr; }
};

} // namespace tavro
