// Renders the chat bar window in the states of a task's life to PNG files, for a look at
// them. Usage: tavro_chatbar_window_screenshots <output folder>

#include "views/chatbar/AssistantPreviewView.h"
#include "windows/AssistantPreviewWindowController.h"

#include "support/FakeShellWindows.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;
using tavro::test::ModelProbe;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // QApplication has already taken its own options out of argc, so what is counted here are the
    // tool's own arguments.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    test::ModelHarness h;
    AppModel &model = h.start({.providerKey = u"sk-test"_s, .onboardingCompleted = true});
    test::FakeShellWindows shell;
    shell.compositor = true;
    // Declared after the harness and the fake shell, so it is destroyed before the objects it was
    // given.
    AssistantPreviewWindowController bar(model, h.screens, shell, h.workspace, h.clock, [] {});
    // The bar is anchored and laid out before it is shown, so it has its place and size when it
    // first appears.
    bar.anchorAtCursor();
    bar.refreshLayout();
    bar.show();

    // The first round of events delivers what the state change queued, the layout then fits the
    // panel to the new content, and the second round handles the resize. Grabbing earlier could
    // catch the previous size.
    const auto shoot = [&](const QString &name) {
        QCoreApplication::processEvents();
        bar.refreshLayout();
        QCoreApplication::processEvents();
        bar.panel()->grab().save(out + u'/' + name + u".png"_s);
        std::printf("%s\n", qPrintable(out + u'/' + name + u".png"_s));
    };

    shoot(u"1-idle"_s);
    model.setTypedMessage(u"Open the release notes and summarize what changed"_s);
    shoot(u"2-typed"_s);
    // The model carries over from one picture to the next, so each step first clears what the last
    // one added.
    model.setTypedMessage(QString());
    ModelProbe::setStatus(model, AppStatus::thinking);
    shoot(u"3-thinking"_s);
    const AgentTask task = AgentTask::make(u"open Files"_s, u"I will open Files so you can pick the folder."_s,
                                           {u"Open Files"_s}, action::OpenApp{u"Files"_s}, true);
    // The task and the status are both set before the picture, so it shows them together.
    ModelProbe::setPendingConfirmation(model, task);
    ModelProbe::setStatus(model, AppStatus::waitingForConfirmation);
    shoot(u"4-confirm"_s);
    // Without this the confirmation would still be pending in the attachments picture.
    ModelProbe::setPendingConfirmation(model, std::nullopt);
    ModelProbe::setPendingAttachments(
        model, {ChatAttachment{QUuid::createUuid(), QUrl::fromLocalFile(u"/tmp/report.pdf"_s), u"report.pdf"_s,
                               ChatAttachment::Kind::document, 48213, std::nullopt},
                ChatAttachment{QUuid::createUuid(), QUrl::fromLocalFile(u"/tmp/screen.png"_s), u"screen.png"_s,
                               ChatAttachment::Kind::photo, 1843000, std::nullopt}});
    ModelProbe::setStatus(model, AppStatus::working);
    shoot(u"5-working-attachments"_s);
    ModelProbe::setPendingAttachments(model, {});
    ModelProbe::setStatus(model, AppStatus::failed);
    shoot(u"6-failed"_s);
    return 0;
}
