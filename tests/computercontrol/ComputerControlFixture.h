#pragma once

#include "core/Clock.h"
#include "services/ComputerControlService.h"
#include "support/Coro.h"
#include "support/FakeAccessibility.h"
#include "support/FakeInputEvents.h"
#include "support/FakeRunningApplications.h"
#include "support/FakeWindowList.h"

#include <gtest/gtest.h>

namespace tavro::test {

// The service over doubles, with a front application whose tree the test builds under `app`.
class ComputerControlFixture : public ::testing::Test {
protected:
    ComputerControlFixture()
    {
        RunningApplication &front = applications.add(QStringLiteral("Browser"));
        applications.front = front;
        app = FakeElement::make(QStringLiteral("AXApplication"), QStringLiteral("Browser"));
        accessibility.applications[front.processId] = app;
        // The synchronous operations go by the latest trust check.
        test::await(service.isAccessibilityTrusted(false));
        accessibility.trustPrompts.clear();
    }

    FakeAccessibility accessibility;
    FakeRunningApplications applications;
    FakeWindowList windows;
    FakeInputEvents input;
    ManualClock clock;
    QList<QUrl> opened;
    ComputerControlService service{accessibility, applications, windows, input, clock,
                                   [this](const QUrl &u) { opened.append(u); }};
    std::shared_ptr<FakeElement> app;
};

} // namespace tavro::test
