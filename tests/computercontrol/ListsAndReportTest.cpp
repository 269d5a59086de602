/*
 * Covers the parts of the service that read and report: running application names, window
 * summaries and the capability report, together with focusing an application, opening the settings
 * address and the error texts. The tests script the fixture's doubles and then compare what the
 * service returns or what the doubles recorded. The fixture has already run one trust check, and
 * advancedReport() runs its own, so a test can change accessibility.trusted just before asking for
 * a report. The summary and error text tests build their values directly.
 */
#include "ComputerControlFixture.h"

#include "support/Coro.h"

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;
using State = ComputerUseCapability::State;

class ListsAndReport : public ComputerControlFixture {
protected:
    void setRunning(const QList<std::optional<QString>> &names)
    {
        // Drops the application that the fixture added as well. applications.front is not touched
        // here, so a test that cares about the active application sets it separately.
        applications.running.clear();
        for (const auto &n : names)
            applications.add(n);
    }
};

TEST_F(ListsAndReport, RunningNamesAreDeduplicatedIgnoringCaseThenSorted)
{
    setRunning({u"Safari"_s, u"safari"_s, u"Mail"_s, std::nullopt, u"  "_s, u" Notes"_s, u"mail"_s, u"emile"_s});
    // Safari and safari fold into the spelling that came first, as do Mail and mail, and the
    // missing and blank names are dropped. " Notes" keeps its leading space, which sorts it before
    // the letters, and emile before Mail shows that the order ignores case.
    EXPECT_EQ(service.runningApplicationNames(20), (QStringList{u" Notes"_s, u"emile"_s, u"Mail"_s, u"Safari"_s}));
    EXPECT_EQ(service.runningApplicationNames(2).size(), 2);
    // A negative limit gives an empty list, not an unlimited one.
    EXPECT_TRUE(service.runningApplicationNames(-1).isEmpty());
}

TEST_F(ListsAndReport, WindowSummaries)
{
    const auto window = [](std::optional<QString> owner, std::optional<QString> name, std::optional<qint64> layer) {
        WindowInfo w;
        w.ownerName = owner;
        w.name = name;
        w.layer = layer;
        return w;
    };
    windows.windows = QList<WindowInfo>{
        window(u"Editor"_s, u"notes.txt"_s, 0),
        window(u"Panel"_s, u"clock"_s, 25),        // not an ordinary window
        window(std::nullopt, u"orphan"_s, 0),       // no owner
        window(u"Terminal"_s, std::nullopt, std::nullopt),
        window(u"editor"_s, u"NOTES.TXT"_s, 0),    // same line in other letter case
        window(u"Files"_s, u""_s, 0),
    };
    // Six windows give three lines: layer 25 removes the clock, the missing owner removes the
    // orphan, and NOTES.TXT repeats the first line. A missing layer counts as an ordinary window,
    // and a missing or empty title leaves just the owner's name.
    EXPECT_EQ(service.visibleWindowSummaries(12), (QStringList{u"Editor: notes.txt"_s, u"Terminal"_s, u"Files"_s}));
    EXPECT_EQ(service.visibleWindowSummaries(1), QStringList{u"Editor: notes.txt"_s});
    windows.windows.reset();
    EXPECT_TRUE(service.visibleWindowSummaries(12).isEmpty());
}

TEST_F(ListsAndReport, ReportWhenTrusted)
{
    setRunning({u"Files"_s});
    applications.front = applications.running.first();
    WindowInfo home;
    home.ownerName = u"Files"_s;
    home.name = u"Home"_s;
    home.layer = 0;
    windows.windows = QList<WindowInfo>{home};
    const AdvancedComputerUseReport report = test::await(service.advancedReport());
    // The manual clock stands still during the test, so the time can be compared exactly.
    EXPECT_EQ(report.generatedAt, clock.now());
    EXPECT_EQ(report.activeApp, u"Files"_s);
    EXPECT_TRUE(report.accessibilityTrusted);
    ASSERT_EQ(report.capabilities.size(), 5);
    // The order is part of the expectation: the untrusted test below addresses entries 0 to 3 as
    // those that need the permission and entry 4 as the planned one.
    const QList<ComputerUseCapability> expected{
        {u"inspect"_s, u"Inspect visible UI"_s, u"Can read Accessibility elements in the active app."_s,
         u"list.bullet.rectangle"_s, State::ready},
        {u"click"_s, u"Confirmed click"_s, u"Clicks only numbered elements after confirmation."_s,
         u"cursorarrow.click"_s, State::confirmationRequired},
        {u"type"_s, u"Confirmed typing"_s,
         u"Types into the focused field after confirmation and blocks dangerous shell text."_s, u"keyboard"_s,
         State::confirmationRequired},
        {u"scroll"_s, u"Confirmed scroll"_s, u"Can scroll the active app after confirmation."_s,
         u"arrow.up.and.down"_s, State::confirmationRequired},
        {u"ocr"_s, u"Screen OCR"_s, u"Planned. Requires a privacy-first screen capture flow."_s,
         u"text.viewfinder"_s, State::planned},
    };
    EXPECT_EQ(report.capabilities, expected);
    EXPECT_EQ(report.summary(),
              u"Accessibility is enabled.\nActive app: Files\nRunning apps: Files\n\nVisible windows:\nFiles: Home"_s);
}

TEST_F(ListsAndReport, ReportWhenUntrustedWithNothingRunning)
{
    accessibility.trusted = false;
    applications.running.clear();
    applications.front.reset();
    windows.windows.reset();
    const AdvancedComputerUseReport report = test::await(service.advancedReport());
    EXPECT_EQ(report.activeApp, u"Unknown app"_s);
    EXPECT_EQ(report.capabilities[0].detail, u"Needs the accessibility bus on."_s);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(report.capabilities[i].state, State::needsPermission) << i;
    EXPECT_EQ(report.capabilities[4].state, State::planned);
    EXPECT_EQ(report.summary(), u"The accessibility bus is off.\nActive app: Unknown app\nRunning apps: "
                                u"No app list available\n\nVisible windows:\nNo visible window list available"_s);
    // The fixture cleared the entry of its own trust check, so the single false here was recorded
    // by advancedReport().
    EXPECT_EQ(accessibility.trustPrompts, QList<bool>{false});
}

TEST_F(ListsAndReport, SummaryShowsTheFirstSixAppsAndFourWindows)
{
    AdvancedComputerUseReport report;
    report.activeApp = u"A"_s;
    // Ten entries exceed both limits, so App6 and W4 are the first ones left out. Trust is left at
    // its default, which the expected first line shows to be false.
    for (int i = 0; i < 10; ++i) {
        report.runningApps.append(u"App%1"_s.arg(i));
        report.visibleWindows.append(u"W%1"_s.arg(i));
    }
    EXPECT_EQ(report.summary(), u"The accessibility bus is off.\nActive app: A\nRunning apps: App0, App1, "
                                u"App2, App3, App4, App5\n\nVisible windows:\nW0\nW1\nW2\nW3"_s);
}

TEST_F(ListsAndReport, ActiveAppWithoutANameIsUnknown)
{
    // The application exists but has no name, which has to read the same as having no front
    // application.
    applications.front = RunningApplication{7, std::nullopt, 1};
    EXPECT_EQ(test::await(service.advancedReport()).activeApp, u"Unknown app"_s);
}

TEST_F(ListsAndReport, FocusActivatesTheFirstNameThatContainsTheWords)
{
    setRunning({std::nullopt, u"Mail"_s, u"Safari"_s, u"SAFARI Preview"_s});
    accessibility.trusted = false; // activation needs no accessibility permission
    // The words are trimmed and compared without regard to case: " saf\n" becomes "saf", which
    // both Safari and SAFARI Preview contain, and the earlier one in the running list wins. The
    // unnamed application at the head of the list is passed over.
    ASSERT_TRUE(service.focusApplication(u" saf\n"_s).has_value());
    ASSERT_EQ(applications.activated.size(), 1);
    EXPECT_EQ(applications.activated[0].localizedName, u"Safari"_s);

    // Blank words trim to an empty string, which any name contains, so they need a refusal of
    // their own. The unchanged count below shows that neither attempt activated anything.
    EXPECT_EQ(service.focusApplication(u"  "_s).error(), ComputerControlError::noFrontmostApplication());
    EXPECT_EQ(service.focusApplication(u"Calendar"_s).error().message(), u"Could not find the active app."_s);
    EXPECT_EQ(applications.activated.size(), 1);
}

TEST_F(ListsAndReport, OpensTheAccessibilitySettingsAddress)
{
    service.openAccessibilitySettings();
    // The fixture gives the service a callback that appends to opened, so the address is recorded
    // here and no settings program starts.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(),
              u"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"_s);
}

TEST(ComputerControlErrorText, Messages)
{
    EXPECT_EQ(ComputerControlError::blockedAction(u"why"_s).message(),
              u"Tavro blocked this computer-control action: why"_s);
    EXPECT_EQ(ComputerControlError::unsupportedShortcut(u"⌘L"_s).message(),
              u"The shortcut '⌘L' is not supported yet."_s);
    EXPECT_EQ(ComputerControlError::elementNotFound(12).message(),
              u"Could not find UI element #12. Refresh visible elements and try again."_s);
    EXPECT_EQ(ComputerControlError::elementCannotPress(3).message(),
              u"UI element #3 does not support press/click through Accessibility."_s);
    const QString permission = ComputerControlError::accessibilityPermissionMissing().message();
    EXPECT_EQ(permission, u"The accessibility bus must be on before Tavro can inspect the browser, click, type, "
                          u"or press keys."_s);
    EXPECT_TRUE(permission.contains(u"accessibility bus"_s, Qt::CaseInsensitive));
    EXPECT_EQ(ComputerControlError::cannotCreateKeyboardEvent().message(),
              u"The X server did not accept a synthetic keyboard event (XTest)."_s);
}

} // namespace
} // namespace tavro::test
