#include "desktop/computercontrol/DesktopInputLock.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/X11WindowList.h"
#include "services/ComputerControlService.h"
#include "support/AccessibleProbe.h"
#include "support/Coro.h"
#include "support/Desktop.h"
#include "support/FakeInputEvents.h"
#include "support/FakeRunningApplications.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr auto probeVariable = "TAVRO_ACCESSIBILITY_PROBE";
// When set, the probe also shows a list with this many rows.
constexpr auto probeRowsVariable = "TAVRO_ACCESSIBILITY_PROBE_ROWS";

// The application under inspection: this test binary started again with the probe
// variable set runs only this, until its standard input closes.
TEST(AccessibilityProbe, DISABLED_Window)
{
    if (!qEnvironmentVariableIsSet(probeVariable))
        GTEST_SKIP() << "runs only as the probe of the accessibility tests";
    QWidget window;
    window.setWindowTitle(u"Tavro accessibility probe"_s);
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(u"Press me"_s, &window);
    auto *edit = new QLineEdit(u"editable text"_s, &window);
    // Opens a modal dialog from inside the press, so the press is answered only once the
    // dialog closes.
    auto *dialogButton = new QPushButton(u"Open dialog"_s, &window);
    auto *check = new QCheckBox(u"Enable thing"_s, &window);
    check->setChecked(true);
    layout->addWidget(button);
    layout->addWidget(dialogButton);
    layout->addWidget(edit);
    layout->addWidget(check);
    auto *count = new QSpinBox(&window);
    count->setRange(0, 2000000000);
    count->setValue(1234567);
    layout->addWidget(count);
    if (const int rows = qEnvironmentVariableIntValue(probeRowsVariable); rows > 0) {
        auto *list = new QListWidget(&window);
        QStringList items;
        for (int i = 0; i < rows; ++i)
            items.append(u"row %1"_s.arg(i));
        list->addItems(items);
        layout->addWidget(list);
    }
    QObject::connect(button, &QPushButton::clicked, [] {
        std::printf("\npressed\n");
        std::fflush(stdout);
    });
    QObject::connect(dialogButton, &QPushButton::clicked, [&window] {
        QDialog dialog(&window);
        dialog.setWindowTitle(u"Probe dialog"_s);
        QTimer::singleShot(0, [] {
            std::printf("\ndialog\n");
            std::fflush(stdout);
        });
        dialog.exec();
    });
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Any line closes an open dialog; the end of the input also ends the probe.
    AccessibleProbe::serve([] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
}

class AtspiDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVRO_REQUIRE_X_SERVER();
        TAVRO_REQUIRE_DESKTOP_SERVICES();
        lock = std::make_unique<DesktopInputLock>(); // the probe's window may take the focus
        QList<std::pair<QString, QString>> variables{{QString::fromLatin1(probeVariable), u"1"_s}};
        if (probeRows > 0)
            variables.append({QString::fromLatin1(probeRowsVariable), QString::number(probeRows)});
        ASSERT_TRUE(probe.start(u"AccessibilityProbe.DISABLED_Window"_s, variables)) << probe.text();

        ASSERT_TRUE(test::await(accessibility.isProcessTrusted(true)));
        EXPECT_TRUE(test::await(accessibility.isProcessTrusted(false)));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::await(accessibility.applicationElement(probe.processId())) != nullptr; }, 20000));
        applications.front = RunningApplication{probe.processId(), u"probe"_s, 0};
    }

    void TearDown() override { probe.finish(); }

    int probeRows = 0;
    std::unique_ptr<DesktopInputLock> lock;
    AccessibleProbe probe;
    AtspiAccessibility accessibility;
    FakeRunningApplications applications;
    // Clicks are checked against the probe's real window.
    std::shared_ptr<X11Display> display = X11Display::open();
    X11WindowList windows{display, std::make_shared<X11RunningApplications>(display)};
    FakeInputEvents input;
    SystemClock clock;
    ComputerControlService service{accessibility, applications, windows, input, clock};

    std::optional<AccessibilityElementSnapshot> named(const QList<AccessibilityElementSnapshot> &found,
                                                      const QString &name) const
    {
        for (const auto &s : found)
            if (s.displayName() == name)
                return s;
        return std::nullopt;
    }
};

TEST_F(AtspiDesktop, FindsTheButtonByNumberAndPressesIt)
{
    const auto found = test::await(service.inspectVisibleElements(18));
    ASSERT_TRUE(found.has_value());
    const auto button = named(*found, u"Press me"_s);
    ASSERT_TRUE(button.has_value());
    EXPECT_EQ(button->role, u"Button"_s);
    EXPECT_TRUE(button->canPress);
    EXPECT_NE(button->frameDescription, u"unknown frame"_s);
    const auto edit = named(*found, u"editable text"_s);
    ASSERT_TRUE(edit.has_value());
    EXPECT_EQ(edit->role, u"TextField"_s);
    const auto check = named(*found, u"Enable thing"_s);
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->role, u"CheckBox"_s);
    EXPECT_EQ(check->value, u"1"_s);
    // A number reads as written, not rounded to six digits with an exponent.
    EXPECT_TRUE(std::any_of(found->begin(), found->end(),
                            [](const AccessibilityElementSnapshot &s) { return s.value == u"1234567"_s; }));

    ASSERT_TRUE(test::await(service.clickElement(button->id)).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.said("pressed"); }, 10000));
    EXPECT_TRUE(input.events.isEmpty()); // pressed through the interface, not the mouse
}

// The application runs the pressed action before it answers; a press that opens a modal
// dialog is answered only when the dialog closes. It was sent, so it is no failure, and no
// mouse click may follow it: that would press a second time.
TEST_F(AtspiDesktop, APressAnsweredLateIsSentAndNotClickedAgain)
{
    const auto found = test::await(service.inspectVisibleElements(18));
    ASSERT_TRUE(found.has_value());
    const auto opener = named(*found, u"Open dialog"_s);
    ASSERT_TRUE(opener.has_value());
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(test::await(service.clickElement(opener->id)).has_value());
    EXPECT_LT(timer.elapsed(), 4 * ComputerControlService::callTimeout.count());
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.said("dialog"); }, 10000));
    EXPECT_TRUE(input.events.isEmpty());
    probe.write("close\n");
}

TEST_F(AtspiDesktop, AHungApplicationDoesNotFreezeTheInspection)
{
    ASSERT_TRUE(test::await(service.inspectVisibleElements(18)).has_value());
    ASSERT_EQ(::kill(pid_t(probe.processId()), SIGSTOP), 0);
    QElapsedTimer timer;
    timer.start();
    const auto found = test::await(service.inspectVisibleElements(18));
    const qint64 elapsed = timer.elapsed();
    ::kill(pid_t(probe.processId()), SIGCONT);
    ASSERT_TRUE(found.has_value());
    EXPECT_LT(elapsed, 5 * ComputerControlService::callTimeout.count()) << elapsed << " ms";
}

class AtspiDesktopLongList : public AtspiDesktop {
protected:
    AtspiDesktopLongList() { probeRows = 50000; }
};

// A list exposes every row, useful or not; reading them all would take minutes. The walk
// gives up once its reads took the budget, keeping what it found, and the GUI thread keeps
// serving events all the while.
TEST_F(AtspiDesktopLongList, AHugeTreeDoesNotFreezeTheInspection)
{
    QElapsedTimer timer;
    timer.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, timer.elapsed() - lastTick);
        lastTick = timer.elapsed();
    });
    ticker.start(10);
    const auto found = test::await(service.inspectVisibleElements(18));
    const qint64 elapsed = timer.elapsed();
    ticker.stop();
    ASSERT_TRUE(found.has_value());
    EXPECT_LT(elapsed, ComputerControlService::readBudget.count() + 4 * ComputerControlService::callTimeout.count())
        << elapsed << " ms";
    EXPECT_LT(longestGap, 250) << "the GUI thread stood still for " << longestGap << " ms";
    const auto button = named(*found, u"Press me"_s);
    ASSERT_TRUE(button.has_value());
    // The element found before the budget ran out can still be pressed.
    ASSERT_TRUE(test::await(service.clickElement(button->id)).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.said("pressed"); }, 10000));
    EXPECT_TRUE(input.events.isEmpty());
}

} // namespace
} // namespace tavro::test
