/*
 * Runs the Linux workspace against real .desktop files and a real child process, inside a
 * temporary home. Ordinary names are looked up among the installed entries, while the two browser
 * identifiers have their own rules: one follows the default browser, the other a fixed choice of
 * entries. The default browser comes either from a function given to the constructor or from
 * running xdg-settings, whose deadline is measured on a clock the test moves by hand. Environment
 * variables steer what is found, so they have to be set before a lookup and restored afterwards.
 */
#include "platform/linux/LinuxWorkspace.h"
#include "services/AutomationService.h"

#include "support/Coro.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {
namespace {

// Only the entries this test writes are installed.
class LinuxWorkspaceTest : public ::testing::Test {
protected:
    // The system folder is moved into the temporary home too, so programs installed on the machine
    // are not found. PATH is saved here although only standInForXdgSettings changes it, so that
    // TearDown can restore it in every case.
    void SetUp() override
    {
        m_savedDirs = qgetenv("XDG_DATA_DIRS");
        m_savedPath = qgetenv("PATH");
        qputenv("XDG_DATA_DIRS", home.filePath(u"system-share"_s).toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_DIRS", m_savedDirs);
        qputenv("PATH", m_savedPath);
    }

    // Writes one entry and returns its path, which is what a lookup should answer. The common
    // lines come first, so callers pass only the fields that matter, each ended by a newline. The
    // file is closed when the function returns, before a lookup can read it.
    QString install(const QString &fileId, const QByteArray &fields, const QString &folder = u".local/share"_s)
    {
        const QString path = home.filePath(folder + u"/applications/"_s + fileId);
        // Opening a file for writing does not create its folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nExec=true\n" + fields);
        return path;
    }

    // Only the programs this test writes are on the search path; none at all when the
    // script is empty.
    void standInForXdgSettings(const QByteArray &script)
    {
        const QString bin = home.filePath(u"bin"_s);
        QDir().mkpath(bin);
        qputenv("PATH", bin.toLocal8Bit());
        if (script.isEmpty())
            return;
        QFile file(bin + u"/xdg-settings"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script + "\n");
        // Closing writes the text out, and Linux refuses to run a file that is still open for
        // writing.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    test::TempHome home;
    QByteArray m_savedDirs;
    QByteArray m_savedPath;
};

TEST_F(LinuxWorkspaceTest, ResolvesNamesAndIdentifiersToEntries)
{
    const QString calc = install(u"org.example.Calculator.desktop"_s, "Name=Calculator\nStartupWMClass=calc\n");
    const QString system = install(u"editor.desktop"_s, "Name=Text Editor\n", u"system-share"_s);
    // This function takes the place of the xdg-settings query. Its empty answer means that no
    // default browser is known, so the Safari identifier below finds nothing.
    LinuxWorkspace workspace([]() -> QCoro::Task<QString> { co_return QString(); });
    EXPECT_EQ(test::await(workspace.applicationLocation(u"calculator"_s)), calc);
    EXPECT_EQ(test::await(workspace.applicationLocation(u"org.example.Calculator"_s)), calc);
    EXPECT_EQ(test::await(workspace.applicationLocation(u"CALC"_s)), calc);
    EXPECT_EQ(test::await(workspace.applicationLocation(u"text editor"_s)), system);
    // The workspace does not strip an .app ending. That form of a name is handled by
    // AutomationService.
    EXPECT_FALSE(test::await(workspace.applicationLocation(u"Calculator.app"_s)).has_value());
    EXPECT_FALSE(test::await(workspace.applicationLocation(AutomationService::safariIdentifier)).has_value());
    EXPECT_TRUE(workspace.fileExists(calc));
    EXPECT_FALSE(workspace.fileExists(calc + u".missing"_s));
}

TEST_F(LinuxWorkspaceTest, BrowsersFollowTheFixedMapping)
{
    const QString chromium = install(u"chromium.desktop"_s, "Name=Chromium\n");
    const QString browser = install(u"web-browser.desktop"_s, "Name=Web\n");
    LinuxWorkspace workspace([]() -> QCoro::Task<QString> { co_return u"web-browser.desktop"_s; });
    EXPECT_EQ(test::await(workspace.applicationLocation(AutomationService::safariIdentifier)), browser);
    EXPECT_EQ(test::await(workspace.applicationLocation(AutomationService::chromeIdentifier)), chromium);

    // Installed after the workspace was built and after a lookup that answered Chromium. The next
    // lookup must see the new entry and prefer it.
    const QString chrome = install(u"google-chrome.desktop"_s, "Name=Google Chrome\n");
    EXPECT_EQ(test::await(workspace.applicationLocation(AutomationService::chromeIdentifier)), chrome);

    AutomationService automation(workspace);
    EXPECT_FALSE(test::await(automation.openApplication(u"No Such Program Here"_s)).has_value());
}

TEST_F(LinuxWorkspaceTest, TheDefaultBrowserIsWhatXdgSettingsAnswers)
{
    const QString browser = install(u"web-browser.desktop"_s, "Name=Web\n");
    // The first script answers only when called with exactly "get default-web-browser". The second
    // names an entry that is not installed, and the third gives the right name but exits with 3,
    // so its output must not be used.
    struct Case {
        QByteArray script;
        std::optional<QString> location;
    } cases[] = {
        {R"([ "$*" = "get default-web-browser" ] && echo web-browser.desktop)", browser},
        {"echo other.desktop", std::nullopt},
        {"echo web-browser.desktop; exit 3", std::nullopt},
        {"", std::nullopt}, // no xdg-settings at all
    };
    // This clock is not moved during the test, so a slow machine cannot run into the query's
    // deadline.
    ManualClock clock;
    LinuxWorkspace workspace(clock);
    for (const Case &c : cases) {
        standInForXdgSettings(c.script);
        EXPECT_EQ(test::await(workspace.applicationLocation(AutomationService::safariIdentifier)), c.location)
            << c.script.constData();
    }
}

// A query that never answers: the thread keeps serving events, and once the deadline
// passes on the clock the query is stopped and the browser counts as unknown.
TEST_F(LinuxWorkspaceTest, AHangingXdgSettingsHoldsUpNeitherTheThreadNorTheLookupForLong)
{
    install(u"web-browser.desktop"_s, "Name=Web\n");
    standInForXdgSettings("exec sleep 60");
    ManualClock clock;
    LinuxWorkspace workspace(clock);

    // The outer optional says whether the lookup has answered, the inner one whether it found a
    // browser. A finished lookup without a browser is therefore a value that holds nothing.
    std::optional<std::optional<QString>> location;
    // Awaiting here would hold the test until the answer came, and the clock could not be moved in
    // between.
    workspace.applicationLocation(AutomationService::safariIdentifier).then([&](std::optional<QString> found) {
        location = found;
    });
    // A zero timer fires only once the event loop gets its turn, so it shows that starting the
    // query did not block the thread.
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }));
    EXPECT_FALSE(location);
    // The deadline must already be waiting on the clock, or the advance below would have nothing
    // to wake.
    EXPECT_EQ(clock.pendingSleeps(), 1);

    clock.advance(LinuxWorkspace::queryTimeout);
    // The answer may need further turns of the event loop after the deadline. ASSERT is needed
    // because the next line reads through the outer optional.
    ASSERT_TRUE(QTest::qWaitFor([&] { return location.has_value(); }));
    EXPECT_FALSE(location->has_value());
}

} // namespace
} // namespace tavro
