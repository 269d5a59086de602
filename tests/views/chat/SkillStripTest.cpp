#include "views/chat/ChatView.h"
#include "views/chat/SkillStripView.h"
#include "views/mainwindow/ChatPanelView.h"

#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "views/WheelNotch.h"
#include "views/chat/Composer.h"
#include "views/components/AttachmentChip.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// Which cards the row shows cut at one of its ends, by title.
QStringList cutCards(SkillStripView &strip, const QList<SkillCard> &cards)
{
    QWidget *viewport = strip.row()->viewport();
    QStringList cut;
    for (const SkillCard &card : cards) {
        SkillButton *button = strip.button(card.id);
        const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
        const QRect visible = shown.intersected(viewport->rect());
        if (!visible.isEmpty() && visible != shown)
            cut.append(card.title);
    }
    return cut;
}

// The main window at the widths a person gives it, a long chat making the transcript's
// scroll bar show: the quick skills show whole cards only, and the rest are reached by
// scrolling a card at a time.
TEST(SkillStrip, NoCardIsCutAtAnyWindowWidth)
{
    test::ModelHarness h;
    AppModel &model = h.start({.onboardingCompleted = true});
    QList<ChatMessage> messages;
    for (int i = 0; i < 30; ++i)
        messages.append(ChatMessage::make(ChatMessage::Role::assistant, u"Line "_s + QString::number(i), h.clock.now()));
    test::ModelProbe::setMessages(model, messages);
    const QList<SkillCard> cards = model.skillCards();
    ASSERT_GT(cards.size(), 4);

    ChatPanelView window(model, h.workspace, PanelTab::chat);
    window.show();
    for (const int width : {ChatPanelView::minimumContentSize.width(), 1100, 1280, 1500}) {
        SCOPED_TRACE(width);
        window.resize(width, 760);
        QApplication::processEvents();
        auto *chat = qobject_cast<ChatView *>(window.screen());
        ASSERT_TRUE(chat);
        ASSERT_TRUE(chat->transcript()->verticalScrollBar()->isVisible()) << "the transcript scrolls";
        SkillStripView *strip = chat->skillStrip();
        ASSERT_TRUE(strip->isVisible());
        EXPECT_EQ(cutCards(*strip, cards), QStringList());
        EXPECT_LE(strip->row()->width(), strip->width());

        QScrollBar *bar = strip->row()->horizontalScrollBar();
        EXPECT_TRUE(bar->isVisible()) << "more cards wait beyond the end, and the row says so";
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_GT(bar->value(), 0);
        EXPECT_EQ(cutCards(*strip, cards), QStringList()) << "a step moves a whole card";
        // A drag that stops part-way settles on a whole card.
        bar->setSliderDown(true);
        bar->setValue(bar->value() + SkillButton::kWidth / 3);
        bar->setSliderDown(false);
        EXPECT_EQ(cutCards(*strip, cards), QStringList());
        bar->setValue(bar->maximum());
        EXPECT_EQ(cutCards(*strip, cards), QStringList()) << "the last card ends the row";
        bar->setValue(0);
    }
}

// The composer's strip of files waiting to be sent scrolls sideways, and an ordinary wheel
// moves it there: the last file is reached without a touchpad.
TEST(AttachmentStrip, TheWheelBringsTheLastFileIntoView)
{
    test::ModelHarness h;
    AppModel &model = h.start({.onboardingCompleted = true});
    QList<ChatAttachment> files;
    for (int i = 0; i < 6; ++i)
        files.append({QUuid::createUuid(), QUrl::fromLocalFile(u"/home/user/report-"_s + QString::number(i) + u".pdf"_s),
                      u"Quarterly report "_s + QString::number(i) + u".pdf"_s, ChatAttachment::Kind::document, 845'000,
                      {}});
    test::ModelProbe::setPendingAttachments(model, files);
    ChatPanelView window(model, h.workspace, PanelTab::chat);
    window.resize(ChatPanelView::minimumContentSize.width(), 760);
    window.show();
    QApplication::processEvents();
    PendingAttachmentTray *tray = window.findChild<ChatComposer *>()->tray();
    AttachmentChip *last = tray->chip(files.last().id);
    ASSERT_TRUE(last);
    const auto lastShown = [&] {
        const QRect shown(last->mapTo(tray->viewport(), QPoint(0, 0)), last->size());
        return tray->viewport()->rect().contains(shown);
    };
    ASSERT_FALSE(lastShown()) << "the strip is wider than the window";
    for (int notch = 0; notch < 40 && !lastShown(); ++notch)
        test::wheelNotch(tray->viewport(), -1);
    EXPECT_TRUE(lastShown());
}

} // namespace
