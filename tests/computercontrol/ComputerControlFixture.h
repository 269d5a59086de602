#pragma once

#include "core/Clock.h"
#include "services/ComputerControlService.h"
#include "support/Coro.h"
#include "support/FakeAccessibility.h"
#include "support/FakeInputEvents.h"
#include "support/FakeRunningApplications.h"
#include "support/FakeWindowList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tavro::test {

using namespace Qt::Literals::StringLiterals;

// Tavro's own windows as the X server treats them while they pass input: a click at one of
// them reaches what lies below, so the scripted list leaves them out meanwhile.
class PassingOwnWindows final : public OwnWindows {
public:
    explicit PassingOwnWindows(FakeWindowList &list) : m_list(list) {}

    void setPassingInput(bool passing) override
    {
        changes.append(passing);
        if (passing) {
            m_kept = m_list.windows;
            if (m_list.windows)
                m_list.windows->removeIf(
                    [](const WindowInfo &w) { return w.processId == QCoreApplication::applicationPid(); });
        } else {
            m_list.windows = std::exchange(m_kept, std::nullopt);
        }
    }

    QList<bool> changes; // each call, in order

private:
    FakeWindowList &m_list;
    std::optional<QList<WindowInfo>> m_kept;
};

// The service over doubles, with a front application whose tree the test builds under `app`.
class ComputerControlFixture : public ::testing::Test {
protected:
    ComputerControlFixture()
    {
        RunningApplication &front = applications.add(QStringLiteral("Browser"));
        applications.front = front;
        app = FakeElement::make(QStringLiteral("AXApplication"), QStringLiteral("Browser"));
        accessibility.applications[front.processId] = app;
        windows.windows = QList<WindowInfo>{frontWindow()};
        // The synchronous operations go by the latest trust check.
        test::await(service.isAccessibilityTrusted(false));
        accessibility.trustPrompts.clear();
    }

    // The front application's window, covering the screen.
    WindowInfo frontWindow() const
    {
        return WindowInfo{u"Browser"_s, u"Start"_s, 0, applications.front->processId, QRectF(0, 0, 1280, 800)};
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
