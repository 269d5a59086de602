#pragma once

#include <QString>

namespace tavro {

// One capability row of the computer-use readiness report.
struct ComputerUseCapability {
    enum class State { ready, needsPermission, confirmationRequired, planned };

    QString id;
    QString title;
    QString detail;
    QString systemImage;
    State state = State::planned;

    bool operator==(const ComputerUseCapability &) const = default;
};

} // namespace tavro
