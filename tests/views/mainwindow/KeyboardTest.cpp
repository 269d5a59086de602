#include "views/MainWindowFixture.h"
#include "support/QStringPrinter.h"

#include "views/chat/ChatView.h"
#include "views/chat/Composer.h"
#include "views/chat/ManualAnimations.h"
#include "views/chat/MessageBubble.h"
#include "views/chat/TranscriptList.h"
#include "views/components/ChatBarInputField.h"
#include "views/components/KeyboardButton.h"
#include "views/components/StyledButton.h"
#include "views/mainwindow/ChatPanelView.h"
#include "views/mainwindow/Sidebar.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

using F = AppModel::Field;

// The main window's content, shown and active, as a keyboard user meets it.
class MainWindowKeyboard : public MainWindowTest {
protected:
    void SetUp() override
    {
        panel.resize(1200, 820);
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    StyledButton *tabButton(PanelTab tab) const { return panel.sidebar()->tabButton(tab)->button(); }

    // Every control a keyboard can stop at, found without Tab: shown, enabled, taking the
    // focus by Tab.
    QSet<QWidget *> controls() const
    {
        QSet<QWidget *> found;
        for (QWidget *w : panel.findChildren<QWidget *>())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                found.insert(w);
        return found;
    }

    // Where Tab goes from the first tab button until it comes back there.
    QList<QWidget *> round()
    {
        QWidget *first = tabButton(PanelTab::chat);
        first->setFocus(Qt::TabFocusReason);
        QList<QWidget *> reached{first};
        for (int i = 0; i < 400; ++i) {
            press(Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            if (!focused || focused == first)
                break;
            reached.append(focused);
        }
        return reached;
    }

    // 0 for the sidebar, 1 for the tab's screen, 2 for the inspector.
    int columnOf(const QWidget *widget) const
    {
        if (panel.sidebar()->isAncestorOf(widget))
            return 0;
        if (panel.screen()->isAncestorOf(widget))
            return 1;
        return panel.inspector()->isAncestorOf(widget) ? 2 : -1;
    }

    static QString nameOf(const QWidget *widget)
    {
        if (!widget->accessibleName().isEmpty())
            return widget->accessibleName();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            return button->text();
        return widget->objectName();
    }

    ChatPanelView panel{model, harness.workspace, PanelTab::chat, &actions};
};

TEST_F(MainWindowKeyboard, TabReachesEveryControlOfEveryTabOnceColumnByColumn)
{
    for (const PanelTab tab : allCases<PanelTab>()) {
        panel.setSelectedTab(tab);
        QCoreApplication::processEvents();
        const QList<QWidget *> reached = round();
        const QSet<QWidget *> once(reached.begin(), reached.end());
        EXPECT_EQ(once.size(), reached.size()) << toText(tab).toStdString() << ": a control reached twice";
        QStringList missed;
        for (QWidget *control : controls())
            if (!once.contains(control))
                missed.append(nameOf(control));
        EXPECT_TRUE(missed.isEmpty()) << toText(tab).toStdString() << " never reached: "
                                      << missed.join(u", "_s).toStdString();
        QList<int> columns;
        for (QWidget *widget : reached)
            columns.append(columnOf(widget));
        EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end()) && !columns.contains(-1))
            << toText(tab).toStdString();
    }
}

// A confirmation that comes after the window was built takes its place between the
// transcript and the composer, and the composer's controls go as they are laid out.
TEST_F(MainWindowKeyboard, ControlsMadeLaterComeWhereTheyAreShown)
{
    const AgentTask task = AgentTask::make(u"open the browser"_s, u"I will open the browser."_s, {u"Open the browser"_s},
                                             action::OpenApp{u"Firefox"_s}, true);
    ModelProbe::set<F::pendingConfirmation>(model, std::optional<AgentTask>(task));
    QCoreApplication::processEvents();
    QStringList chat;
    for (QWidget *widget : round())
        if (columnOf(widget) == 1)
            chat.append(nameOf(widget));
    const QStringList ending{u"Cancel"_s,  u"Confirm"_s,   u"Attach photos, videos, or files"_s,
                             u"Capture the current screen"_s, u"Message"_s, u"Dictate"_s,
                             u"Send"_s,    u"Live Talk"_s, u"Pause"_s};
    ASSERT_GE(chat.size(), ending.size()) << chat.join(u", "_s).toStdString();
    EXPECT_EQ(chat.mid(chat.size() - ending.size()), ending) << chat.join(u", "_s).toStdString();
}

// The ring marks the control the keys act on, and nothing else, as the tab changes.
TEST_F(MainWindowKeyboard, TheRingStaysOnlyWhereTheFocusIs)
{
    const auto ringsShown = [this] {
        QStringList shown;
        for (KeyboardButton *button : panel.findChildren<KeyboardButton *>())
            if (button->showsFocusRing())
                shown.append(nameOf(button));
        return shown;
    };
    tabButton(PanelTab::chat)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), tabButton(PanelTab::tasks));
    press(Qt::Key_Space);
    EXPECT_EQ(panel.selectedTab(), PanelTab::tasks);
    EXPECT_EQ(ringsShown(), QStringList{u"Tasks"_s});

    // The mouse on another tab takes the focus along, without a ring.
    QTest::mouseClick(tabButton(PanelTab::settings), Qt::LeftButton);
    EXPECT_EQ(panel.selectedTab(), PanelTab::settings);
    EXPECT_EQ(QApplication::focusWidget(), tabButton(PanelTab::settings));
    EXPECT_EQ(ringsShown(), QStringList());

    // Typing in a field of the screen, then a tab chosen with the mouse: the field goes
    // with its screen and the keyboard waits on the new tab's button.
    QLineEdit *field = panel.screen()->findChild<QLineEdit *>(u"baseURLField"_s);
    ASSERT_TRUE(field);
    field->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(tabButton(PanelTab::logs), Qt::LeftButton);
    EXPECT_EQ(panel.selectedTab(), PanelTab::logs);
    EXPECT_EQ(QApplication::focusWidget(), tabButton(PanelTab::logs));
    EXPECT_EQ(ringsShown(), QStringList());

    // A control of the screen pressed from the keyboard to change the tab: the ring goes to
    // the new tab's button.
    panel.setSelectedTab(PanelTab::chat);
    ModelProbe::set<F::hasCompletedOnboarding>(model, false);
    QCoreApplication::processEvents();
    StyledButton *toSettings = nullptr;
    for (StyledButton *button : panel.screen()->findChildren<StyledButton *>())
        if (button->text() == u"Settings"_s && button->isVisible())
            toSettings = button;
    ASSERT_TRUE(toSettings);
    for (int i = 0; i < 300 && QApplication::focusWidget() != toSettings; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), toSettings);
    press(Qt::Key_Return);
    EXPECT_EQ(panel.selectedTab(), PanelTab::settings);
    EXPECT_EQ(QApplication::focusWidget(), tabButton(PanelTab::settings));
    EXPECT_EQ(ringsShown(), QStringList{u"Settings"_s});
}

// In the transcript that Tab reached, Home and Ctrl+Home go to its top and End and Ctrl+End
// to its bottom, the newest message's end at the bottom edge, from wherever Page Up and Page
// Down left it (the bubbles there built only then); in the composer's field they stay the
// field's own and the transcript stays where it is.
TEST_F(MainWindowKeyboard, HomeAndEndTakeTheTranscriptToItsEndsAndStayTheComposersInItsField)
{
    ManualAnimations animations;
    QList<ChatMessage> messages;
    for (int i = 0; i < 400; ++i)
        messages.append(message(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                u"Message %1. "_s.arg(i) + u"The notes were summarised again. "_s.repeated(3 + i % 17)));
    ModelProbe::setMessages(model, messages);
    const auto settle = [&] {
        animations.step(TranscriptList::scrollDuration);
        QCoreApplication::processEvents();
    };
    settle();
    auto *chat = panel.findChild<ChatView *>();
    ASSERT_TRUE(chat);
    QScrollArea *transcript = chat->transcript();
    QScrollBar *bar = transcript->verticalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum()) << "the transcript opens at its newest message";
    tabButton(PanelTab::chat)->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 100 && QApplication::focusWidget() != transcript; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), transcript);

    // Where the newest message's bottom edge is, in the visible part, with the padding below it.
    const auto newestEnd = [&] {
        MessageBubble *last = chat->bubble(messages.last().id);
        return last ? last->mapTo(transcript->viewport(), QPoint(0, last->height())).y() + 16 : -1;
    };
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Qt::Key awayWith;
        bool toEnd;
    } keys[] = {
        {Qt::Key_Home, Qt::NoModifier, Qt::Key_PageUp, false},
        {Qt::Key_End, Qt::NoModifier, Qt::Key_PageDown, true},
        {Qt::Key_Home, Qt::ControlModifier, Qt::Key_PageUp, false},
        {Qt::Key_End, Qt::ControlModifier, Qt::Key_PageDown, true},
        {Qt::Key_Home, Qt::KeypadModifier, Qt::Key_Up, false},
        {Qt::Key_End, Qt::KeypadModifier, Qt::Key_Down, true},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(QKeySequence(int(k.modifiers & ~Qt::KeypadModifier) | k.key).toString().toStdString() +
                     (k.modifiers & Qt::KeypadModifier ? " on the keypad" : ""));
        const int before = bar->value();
        for (int i = 0; i < 3; ++i)
            press(k.awayWith);
        ASSERT_NE(bar->value(), before) << "the keys that worked before still move it";
        press(k.key, k.modifiers);
        settle();
        EXPECT_EQ(QApplication::focusWidget(), transcript);
        if (k.toEnd) {
            EXPECT_EQ(bar->value(), bar->maximum());
            EXPECT_EQ(newestEnd(), transcript->viewport()->height()) << "the newest message ends at the bottom edge";
        } else {
            EXPECT_EQ(bar->value(), bar->minimum());
            ASSERT_NE(chat->bubble(messages.first().id), nullptr);
            EXPECT_GE(chat->bubble(messages.first().id)->mapTo(transcript->viewport(), QPoint(0, 0)).y(), 0);
        }
    }

    // The composer's own Home and End move in its text.
    ChatBarInputField *field = chat->composer()->textField();
    QTest::mouseClick(field->viewport(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, u"open the notes"_s);
    const int position = bar->value();
    press(Qt::Key_Home);
    EXPECT_EQ(field->textCursor().position(), 0);
    press(Qt::Key_End);
    EXPECT_EQ(field->textCursor().position(), int(u"open the notes"_s.size()));
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(field->textCursor().position(), 0);
    settle();
    EXPECT_EQ(bar->value(), position);
}

// Tab from the API key field reaches Save, Test and Models in turn, and each shows the one
// ring: in the accent along its edge, standing out from what it surrounds, where the button
// without the keyboard shows none. (Save is filled in the accent itself.)
TEST_F(MainWindowKeyboard, SaveTestAndModelsInSettingsEachShowTheRingWhenTabReachesThem)
{
    panel.setSelectedTab(PanelTab::settings);
    QCoreApplication::processEvents();
    QWidget *tab = panel.screen();
    QLineEdit *key = tab->findChild<QLineEdit *>(u"apiKeyField"_s);
    ASSERT_TRUE(key);
    const QStringList names{u"saveButton"_s, u"testButton"_s, u"modelsButton"_s};
    QList<StyledButton *> buttons;
    QList<QImage> plain;
    for (const QString &name : names) {
        buttons.append(tab->findChild<StyledButton *>(name));
        ASSERT_TRUE(buttons.last()) << name.toStdString();
        plain.append(buttons.last()->grab().toImage());
    }
    const auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };

    QTest::mouseClick(key, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), key);
    QList<QRgb> rings;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), buttons[i]);
        ASSERT_TRUE(buttons[i]->showsFocusRing());
        const QImage look = buttons[i]->grab().toImage();
        ASSERT_EQ(look.size(), plain[i].size());
        const int y = look.height() / 2;
        // The ring's pen covers the outermost two pixels; the third is clear of it.
        const QRgb ring = look.pixel(1, y), inside = look.pixel(4, y), right = look.pixel(look.width() - 2, y);
        EXPECT_GT(distance(ring, plain[i].pixel(1, y)), 60) << "the ring shows where there was none";
        EXPECT_GT(distance(ring, inside), 60) << "the ring stands out from what it surrounds";
        EXPECT_LT(distance(ring, right), 12) << "the ring goes all round";
        EXPECT_GT(qBlue(ring), qRed(ring) + 40) << "in the accent";
        rings.append(ring);
    }
    for (const QRgb ring : rings)
        EXPECT_LT(distance(ring, rings.first()), 60) << "one ring for the three";
}

} // namespace
} // namespace tavro::test
