/*
 * Puts typed requests through the application model on a real X display and checks their effect on
 * the desktop: a started program, an untouched text field, an opened address, an image of the
 * screen. SetUp joins the harness to the desktop's parts and starts the model on them. Requests go
 * through submit, which turns the Qt event loop and the manual clock together until the new
 * history entry reaches an end state. The tests then read that entry, the last assistant message
 * and what appeared on disk or in a window.
 */
#include "../computercontrol/DesktopInputLock.h"
#include "platform/linux/XdgLoginItem.h"
#include "support/Coro.h"
#include "support/Desktop.h"
#include "support/Files.h"
#include "support/ModelHarness.h"
#include "support/QStringPrinter.h"
#include "support/RealDesktop.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// The model on the harness's stores and a manual clock, with the desktop's own workspace,
// input, window and application lists and screen capture.
class DesktopDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVRO_REQUIRE_X_SERVER();
        lock = std::make_unique<DesktopInputLock>();
        desktop = std::make_unique<RealDesktop>();
        ASSERT_TRUE(desktop->display);
        // Has to be set before start. A test that wants another desktop destroys the model,
        // changes this pointer and starts again.
        h.desktopInUse = &desktop->parts;
        model = &h.start({.onboardingCompleted = true});
    }

    // Googletest calls this even when SetUp skipped or failed, so it can run with no model
    // started. The model goes here, before the fixture's members are destroyed.
    void TearDown() override { h.destroyModel(); }

    // Submits a request as typed, confirms it when asked, and runs it to its end.
    void submit(const QString &request)
    {
        // Counted before submitting, so that an older entry that has already ended cannot finish
        // the wait below.
        const qsizetype entries = model->taskHistory().size();
        model->submitUserText(request, {});
        // Looked at once, straight after submitting. A request that asks later stays in
        // waitingForConfirmation, which does not count as an end, so the wait runs out.
        if (model->pendingConfirmation())
            model->confirmPendingTask();
        using State = TaskHistoryEntry::State;
        ASSERT_TRUE(runUntil([&] {
            if (model->taskHistory().size() == entries)
                return false;
            const State state = model->taskHistory().first().state;
            return state != State::planned && state != State::running && state != State::waitingForConfirmation;
        })) << "the request did not end";
    }

    // Works with two times: the limit is 10 seconds of real time, while the model's clock moves 20
    // ms a pass, so 50 passes give it one second however fast they run.
    bool runUntil(const std::function<bool()> &done)
    {
        QElapsedTimer real;
        real.start();
        while (!done()) {
            if (real.elapsed() > 10'000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            h.clock.advance(20ms);
        }
        return true;
    }

    // Searches from the newest message back, so messages of other roles after the answer do not
    // hide it. Without an assistant message the result is empty.
    QString answer() const
    {
        for (auto it = model->messages().crbegin(); it != model->messages().crend(); ++it)
            if (it->role == ChatMessage::Role::assistant)
                return it->content;
        return {};
    }

    // Members are destroyed in reverse order: the harness before the desktop whose parts it points
    // to, and the lock last.
    std::unique_ptr<DesktopInputLock> lock;
    std::unique_ptr<RealDesktop> desktop;
    ModelHarness h;
    AppModel *model = nullptr;
};

// "open chrome" as typed: the browser's desktop entry is the one the user's own folder
// holds, and starting it runs that entry's command.
TEST_F(DesktopDispatch, OpensAnApplicationFromATestDesktopEntry)
{
    if (QStandardPaths::findExecutable(u"gio"_s).isEmpty() && QStandardPaths::findExecutable(u"gtk-launch"_s).isEmpty())
        GTEST_SKIP() << "needs gio or gtk-launch";
    TempHome home;
    // The space makes the entry depend on execArgument keeping the path one argument; split in
    // two, touch would create other files and the marker would not appear.
    const QString marker = home.filePath(u"dispatch marker"_s);
    writeFile(home.filePath(u".local/share/applications/google-chrome.desktop"_s),
              "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=touch "
                  + XdgLoginItem::execArgument(marker).toUtf8() + "\n");

    submit(u"open chrome"_s);
    EXPECT_EQ(model->taskHistory().first().state, TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_EQ(answer(), u"Opened Google Chrome."_s);
    // The command runs in a process of its own and may finish after the task is completed, hence
    // the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); })) << "the entry's command did not run";
}

// With only the assistant's own window in front there is no application to type into:
// its own field stays empty.
TEST_F(DesktopDispatch, NeverTypesIntoItsOwnWindow)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    ASSERT_TRUE(await(desktop->accessibility.isProcessTrusted(true)));
    QWidget window;
    window.setWindowTitle(u"Tavro Agent %1"_s.arg(getpid()));
    auto *edit = new QLineEdit(&window);
    window.resize(320, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The field must hold the focus, otherwise typed keys would miss it anyway and its being empty
    // would prove nothing.
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    RealDesktop fresh; // started with its own window in front
    h.destroyModel();
    h.desktopInUse = &fresh.parts;
    model = &h.start({.onboardingCompleted = true});

    submit(u"type Hello Tavro"_s);
    EXPECT_EQ(model->taskHistory().first().state, TaskHistoryEntry::State::failed);
    EXPECT_TRUE(answer().startsWith(ComputerControlError::noFrontmostApplication().message())) << answer().toStdString();
    // Keys sent to the X server reach the widget through the event loop, so late ones get time to
    // arrive before the field is checked.
    QTest::qWait(200);
    EXPECT_TRUE(edit->text().isEmpty()) << edit->text().toStdString();
    // The model uses parts of fresh, a local that is gone before TearDown runs, so it must be
    // destroyed here.
    h.destroyModel();
}

// "open youtube" on a desktop where nothing opens web addresses fails with the desktop's
// reason; with a program for them, the address goes to it.
TEST_F(DesktopDispatch, AnAddressOpensOnlyWhereAProgramTakesIt)
{
    if (QStandardPaths::findExecutable(u"gio"_s).isEmpty())
        GTEST_SKIP() << "needs gio";
    TempHome home;
    QTemporaryDir system;
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    // An empty folder in place of the system's data folders hides the installed browsers' entries,
    // leaving those in the temporary home.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_DIRS", dataDirs); });

    submit(u"open youtube"_s);
    EXPECT_EQ(model->taskHistory().first().state, TaskHistoryEntry::State::failed);
    EXPECT_TRUE(answer().startsWith(u"I could not open https://www.youtube.com: No program on this desktop could "
                                    u"open it ("_s))
        << answer().toStdString();

    const QString marker = home.filePath(u"browser marker"_s);
    writeFile(home.filePath(u".local/share/applications/tavro-test-browser.desktop"_s),
              "[Desktop Entry]\nType=Application\nName=Test Browser\nMimeType=x-scheme-handler/https;\nExec=touch "
                  + XdgLoginItem::execArgument(marker).toUtf8() + "\n");
    // The entry only offers to take https addresses; this list makes it the default for them.
    writeFile(home.filePath(u".config/mimeapps.list"_s),
              "[Default Applications]\nx-scheme-handler/https=tavro-test-browser.desktop\n");

    // The same model is asked again, so it must find the new handler and not repeat its earlier
    // failure.
    submit(u"open youtube"_s);
    EXPECT_EQ(answer(), u"Opened https://www.youtube.com."_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); })) << "the browser did not start";
}

TEST_F(DesktopDispatch, CapturesTheScreenAsAPng)
{
    await(model->captureScreenAttachment());
    ASSERT_EQ(model->pendingAttachments().size(), 1);
    const ChatAttachment shot = model->pendingAttachments().first();
    EXPECT_EQ(shot.kind, ChatAttachment::Kind::photo);
    QImage decoded;
    ASSERT_TRUE(decoded.load(shot.url.toLocalFile(), "PNG"));
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // QScreen gives its size in device-independent pixels and the image has physical ones:
    // 1280x720 at ratio 2 must give 2560x1440.
    EXPECT_EQ(decoded.size(), screen->size() * screen->devicePixelRatio());
}

} // namespace
} // namespace tavro::test
