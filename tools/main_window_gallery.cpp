// Shows the main window in its main states and saves each as a PNG, for a look at them.
// Usage: tavro_main_window_gallery <output folder>

#include "AppModel.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "views/mainwindow/ChatPanelView.h"
#include "views/chat/ChatView.h"
#include "windows/ChatWindowController.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>


#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;
using tavro::test::ModelProbe;

namespace {

// Stamps each message with the UTC time of the call, so two runs do not build quite the same
// messages.
ChatMessage message(ChatMessage::Role role, const QString &text, QList<ChatAttachment> attachments = {})
{
    return ChatMessage::make(role, text, QDateTime::currentDateTimeUtc(), std::move(attachments));
}

ChatAttachment attachment(const QString &name, ChatAttachment::Kind kind, qint64 bytes)
{
    // The path is only put together and the size is taken from the caller. Nothing is read from
    // disk here, so the named file need not exist. Each call makes a new id.
    return {QUuid::createUuid(), QUrl::fromLocalFile(u"/home/user/Pictures/"_s + name), name, kind, bytes, {}};
}

const QString longReply = u"Here is a summary of the three files you attached.\n\n"
                          "The first is the quarterly report: revenue grew eleven percent, mostly from the new "
                          "subscription plans, while hardware sales stayed flat. The second is a photo of the "
                          "whiteboard from Tuesday's planning session, which lists the launch checklist and the "
                          "owners of each item. The third is a short screen recording that shows the sign-up "
                          "flow failing on the last step.\n\n"
                          "Next steps I would suggest:\n"
                          "1. Reply to the finance team with the growth figure.\n"
                          "2. Turn the whiteboard list into tasks.\n"
                          "3. File a bug for the sign-up failure with the recording attached."_s;

void save(QWidget *window, const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name + u".png"_s);
    // grab() renders the window's own widgets, not the screen. A failed write is reported and the
    // run goes on, so the later states are still saved and the exit code stays 0.
    if (!window->grab().save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

void run(const QString &folder)
{
    // Built first and so destroyed last: the controller is given the harness's model and
    // workspace, and goes away before them.
    test::ModelHarness harness;
    AppModel &model = harness.start({.onboardingCompleted = true});
    ChatWindowController controller(model, harness.workspace);
    QWidget *window = controller.panel();
    window->resize(1100, 760);
    window->show();
    // Handling one batch of events can post more, such as layout and repaint requests, so several
    // rounds run before a picture is taken. It does not wait for time to pass.
    auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    settle();
    save(window, folder, u"01-empty"_s);

    const ChatAttachment photo = attachment(u"whiteboard.jpg"_s, ChatAttachment::Kind::photo, 2'400'000);
    const ChatAttachment report = attachment(u"Quarterly report with a very long file name.pdf"_s,
                                             ChatAttachment::Kind::document, 845'000);
    const ChatAttachment video = attachment(u"signup-failure.mov"_s, ChatAttachment::Kind::video, 18'300'000);
    ModelProbe::setMessages(model, {message(ChatMessage::Role::user, u"Summarize these for me"_s, {report, photo, video}),
                                    message(ChatMessage::Role::assistant, longReply)});
    ModelProbe::setStatus(model, AppStatus::completed);
    settle();
    // The scroll bar's maximum is right only once the transcript has been laid out, hence the
    // settle before this. If the screen is not a ChatView, the cast gives null and the picture is
    // taken unscrolled.
    if (auto *chat = qobject_cast<ChatView *>(controller.view()->screen()))
        chat->transcript()->verticalScrollBar()->setValue(chat->transcript()->verticalScrollBar()->maximum());
    settle();
    save(window, folder, u"02-conversation"_s);

    // The pictures share one model, so what the conversation set is cleared by hand before the
    // next state is built. The photo and report used again below keep the ids they had there.
    ModelProbe::setMessages(model, {});
    ModelProbe::setStatus(model, AppStatus::idle);
    ModelProbe::setPendingAttachments(
        model, {photo, report, attachment(u"notes.txt"_s, ChatAttachment::Kind::file, 1'200),
                attachment(u"big-photo.png"_s, ChatAttachment::Kind::photo, 6'000'000)});
    model.setTypedMessage(u"What do these have in common?"_s);
    ModelProbe::setListening(model, true);
    ModelProbe::setVoiceTurnState(model, VoiceTurnState::listening);
    settle();
    save(window, folder, u"03-attachments"_s);

    ModelProbe::setPendingAttachments(model, {});
    model.setTypedMessage({});
    ModelProbe::setListening(model, false);
    ModelProbe::setConversationMode(model, true);
    ModelProbe::setVoiceTurnState(model, VoiceTurnState::failed);
    ModelProbe::setStatus(model, AppStatus::failed);
    ModelProbe::setMessages(
        model, {message(ChatMessage::Role::user, u"What's the weather in Lisbon?"_s),
                message(ChatMessage::Role::system, u"The AI provider could not be reached: the connection timed out."_s),
                message(ChatMessage::Role::assistant,
                        u"I could not get an answer. Check the provider in Settings, then try again."_s)});
    settle();
    save(window, folder, u"04-failed"_s);

    // Only the tab changes here; the failed status, the messages and conversation mode carry over
    // from the picture before.
    controller.view()->setSelectedTab(PanelTab::settings);
    settle();
    save(window, folder, u"05-settings-tab"_s);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // QApplication has already taken Qt's own options, such as -platform, out of argc and argv, so
    // what is left at index 1 is the folder.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // Runs once the event loop has started, because the quit() at the end of run() has no effect
    // before exec(). The folder is captured by value.
    QTimer::singleShot(0, &app, [folder] { run(folder); });
    return app.exec();
}
