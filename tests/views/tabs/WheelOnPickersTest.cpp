/*
 * Sends wheel notches at the pickers of the safety, settings and memory screens and checks who
 * takes them: the page or the picker. One table supplies, for each case, how to build the screen
 * and how to find its picker, and one loop runs the same steps on each row with a fresh model.
 * Every picker is wheeled twice, first without keyboard focus, when the page must move and the
 * choice stay, then with focus, when it must be the other way round.
 */
#include "views/tabs/ScreenFrame.h"
#include "views/tabs/memory/MemoryCategoryPicker.h"
#include "views/tabs/memory/MemoryTabView.h"
#include "views/tabs/safety/SafetyTabView.h"
#include "views/tabs/settings/SettingsTabView.h"

#include "support/ModelHarness.h"
#include "views/WheelNotch.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using tavro::test::wheelNotch;

namespace {

// One row of the table. The screen is built from a model it takes by reference, so that model has
// to outlive the widget.
struct Screen {
    const char *name;
    std::function<std::unique_ptr<QWidget>(AppModel &)> make;
    std::function<QComboBox *(QWidget &)> picker;
};

QComboBox *named(QWidget &screen, const QString &name) { return screen.findChild<QComboBox *>(name); }

// Scrolling a management screen with the wheel moves the page, whatever passes under the
// pointer: a picker changes only once a click or Tab has given it the keyboard.
TEST(WheelOnPickers, TheWheelScrollsThePageUnlessThePickerHasTheKeyboard)
{
    const Screen screens[] = {
        {"safety mode", [](AppModel &m) { return std::make_unique<SafetyTabView>(m); },
         [](QWidget &s) { return named(s, u"safetyModePicker"_s); }},
        {"voice provider", [](AppModel &m) { return std::make_unique<SettingsTabView>(m); },
         [](QWidget &s) { return named(s, u"voiceProviderPicker"_s); }},
        {"chat provider", [](AppModel &m) { return std::make_unique<SettingsTabView>(m); },
         [](QWidget &s) { return named(s, u"providerPicker"_s); }},
        {"memory category", [](AppModel &m) { return std::make_unique<MemoryTabView>(m); },
         [](QWidget &s) -> QComboBox * { return s.findChild<MemoryCategoryPicker *>(); }},
    };
    for (const Screen &s : screens) {
        SCOPED_TRACE(s.name);
        // Declared before the screen, so it is destroyed after it, and no row inherits a setting
        // or log line from the row before.
        test::ModelHarness h;
        AppModel &model = h.start({.safetyMode = u"Autopilot for safe actions"_s, .onboardingCompleted = true});
        const std::unique_ptr<QWidget> screen = s.make(model);
        screen->resize(760, 420);
        screen->show();
        screen->activateWindow();
        // A widget reports keyboard focus only in the active window, so the focus checks below
        // depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        auto *page = screen->findChild<ScreenFrame *>();
        QComboBox *picker = s.picker(*screen);
        ASSERT_TRUE(page && picker);
        // With a single choice the wheel could not change the picker, and its staying put would
        // prove nothing.
        ASSERT_GT(picker->count(), 1);
        page->ensureWidgetVisible(picker, 0, 120);
        QApplication::processEvents();
        QScrollBar *bar = page->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the page is taller than the window";

        const int choice = picker->currentIndex();
        const QString safetyLog = model.logs().isEmpty() ? QString() : model.logs().first().message;
        const int pageAt = bar->value();
        // Towards the end the page has room to move.
        const int towards = pageAt < bar->maximum() ? -1 : 1;
        // A page already at its maximum cannot go further down, so there the notch goes up
        // instead; otherwise the page would stand still for the wrong reason.
        wheelNotch(picker, towards);
        EXPECT_NE(bar->value(), pageAt) << "the page did not scroll";
        EXPECT_EQ(picker->currentIndex(), choice) << "the wheel changed the picker";
        EXPECT_FALSE(picker->hasFocus()) << "the wheel gave the picker the keyboard";
        EXPECT_EQ(model.logs().isEmpty() ? QString() : model.logs().first().message, safetyLog);
        EXPECT_EQ(model.safetyMode(), SafetyMode::autopilotSafe);
        EXPECT_EQ(picker->focusPolicy(), Qt::StrongFocus) << "a click or Tab gives it the keyboard";

        // With the keyboard, the wheel is the picker's own.
        picker->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(picker->hasFocus());
        const int pageThen = bar->value();
        // The notch goes to a neighbour that exists: from index 2 up to 1, from index 0 down to 1.
        wheelNotch(picker, picker->currentIndex() > 0 ? 1 : -1);
        EXPECT_NE(picker->currentIndex(), choice);
        EXPECT_EQ(bar->value(), pageThen);
    }
}

} // namespace
