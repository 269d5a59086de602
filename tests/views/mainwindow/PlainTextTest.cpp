#include "views/chatbar/AssistantPreviewView.h"
#include "views/chatbar/ChatBarMessageBubble.h"
#include "views/components/ElidingLabel.h"
#include "views/mainwindow/ChatPanelView.h"

#include "support/Coro.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using tavro::test::ModelProbe;

namespace {

using F = AppModel::Field;

// Markup that a view reading it as rich text draws as a magenta block; shown as written it
// is only text. No slash in it, so a file may carry it as its name.
const QString kMarkup = u"<table bgcolor=#ff00ff width=80><tr><td height=40>MARKUP-SHOWN"_s;

int magentaPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 200 && c.green() < 60 && c.blue() > 200 && c.alpha() > 200;
        }
    }
    return count;
}

// What the widgets under `root` say, as text.
QStringList shownTexts(QWidget &root)
{
    QStringList texts;
    for (auto *w : root.findChildren<QLabel *>())
        texts << w->text();
    for (auto *w : root.findChildren<ElidingLabel *>())
        texts << w->text();
    for (auto *w : root.findChildren<QTextEdit *>())
        texts << w->toPlainText();
    for (auto *w : root.findChildren<QPlainTextEdit *>())
        texts << w->toPlainText();
    for (auto *w : root.findChildren<QAbstractButton *>())
        texts << w->text();
    for (auto *w : root.findChildren<TavroMessageBubble *>())
        texts << w->text();
    return texts;
}

// The window and every scrolled column in it whole, as far below as they reach.
int magentaIn(QWidget &window)
{
    int count = magentaPixels(window.grab().toImage());
    for (QScrollArea *scroll : window.findChildren<QScrollArea *>()) {
        if (scroll->widget() && scroll->isVisibleTo(&window))
            count += magentaPixels(scroll->widget()->grab().toImage());
    }
    return count;
}

// Text from the user, a model, a file and the log, each holding markup, in every place a
// window shows it: all of it is shown as written.
class PlainTextEverywhere : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        AppModel &m = h.start({.onboardingCompleted = true});
        // A file whose name is markup.
        const QString file = folder.filePath(kMarkup + u".txt"_s);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(kMarkup.toUtf8());
        out.close();
        test::await(m.addAttachments({QUrl::fromLocalFile(file)}));
        ASSERT_EQ(m.pendingAttachments().size(), 1);

        ModelProbe::appendMessage(m, ChatMessage::make(ChatMessage::Role::user, kMarkup, h.clock.now(),
                                                       {m.pendingAttachments().first()}));
        m.appendAssistant(kMarkup, false);
        m.appendLog(kMarkup);
        m.remember(kMarkup, UserMemoryEntry::Category::preferences);
        ModelProbe::createRoutine(m, kMarkup, kMarkup, AgentRoutine::Schedule::manual);
        ModelProbe::set<F::queuedPrompts>(m, QList{PromptQueueEntry::make(kMarkup, {}, h.clock.now())});
        ModelProbe::setTaskHistory(
            m, {TaskHistoryEntry::planned(AgentTask::make(kMarkup, kMarkup, {kMarkup}, action::OpenApp{kMarkup}),
                                          h.clock.now())});
        ModelProbe::set<F::currentActivity>(m, std::optional<QString>(kMarkup));
        ModelProbe::setProviderTestStatus(m, kMarkup);
        m.setSessionSearchQuery(u"MARKUP-SHOWN"_s);
        m.searchSessions();
    }

    QTemporaryDir folder;
    test::ModelHarness h;
};

TEST_F(PlainTextEverywhere, EveryTabShowsMarkupAsWritten)
{
    for (const PanelTab tab : allCases<PanelTab>()) {
        SCOPED_TRACE(QString(toText(tab)).toStdString());
        ChatPanelView window(h.model(), h.workspace, tab);
        window.resize(1280, 900);
        window.show();
        QApplication::processEvents();
        const QStringList texts = shownTexts(window);
        EXPECT_TRUE(std::ranges::any_of(texts, [](const QString &t) { return t.contains(u"MARKUP-SHOWN"_s); }))
            << "the markup never reached this tab";
        EXPECT_EQ(magentaIn(window), 0) << "markup was drawn as rich text";
    }
}

TEST_F(PlainTextEverywhere, TheChatBarShowsMarkupAsWritten)
{
    // Past the set-up sentence, the bubble says what the assistant is doing.
    ModelProbe::setStatus(h.model(), AppStatus::completed);
    AssistantPreviewView bar(h.model(), h.workspace, h.clock, [] {});
    bar.resize(490, 280);
    bar.show();
    QApplication::processEvents();
    EXPECT_TRUE(std::ranges::any_of(shownTexts(bar), [](const QString &t) { return t.contains(u"MARKUP-SHOWN"_s); }));
    EXPECT_EQ(magentaIn(bar), 0);
}

} // namespace
