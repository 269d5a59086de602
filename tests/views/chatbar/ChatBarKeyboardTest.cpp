/*
 * Walks the chat bar by keyboard and checks the order of focus, what Tab, Return, Space and Escape
 * do, and that the model follows. SetUp() builds the window controller on a harness model and a
 * fake shell, shows the bar and waits until the field has the focus, so each test starts there.
 * From then on keys go mostly to whichever widget holds the focus, and round() records the names
 * met on the way back to the field.
 */
#include "support/Coro.h"
#include "support/QStringPrinter.h"
#include "support/FakeShellWindows.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "views/chatbar/AssistantPreviewView.h"
#include "views/chatbar/ChatBarIconButton.h"
#include "views/components/ChatBarInputField.h"
#include "windows/AssistantPreviewWindowController.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;
using F = AppModel::Field;

namespace {

// The chat bar shown with the keyboard in its field, as each show leaves it.
class ChatBarKeyboard : public testing::Test {
protected:
    void SetUp() override
    {
        bar = std::make_unique<AssistantPreviewWindowController>(model, h.screens, shell, h.workspace, h.clock,
                                                                 [] {});
        show();
    }

    void show()
    {
        bar->refreshLayout();
        bar->show();
        // Focus arrives through the event loop after the window is shown, so it has to be waited
        // for; a key pressed earlier could reach no widget.
        ASSERT_TRUE(QTest::qWaitFor([this] { return field()->hasFocus(); }));
    }

    ChatBarInputField *field() const { return bar->view()->inputField(); }
    // Asks for the focused widget at each press, so a sequence of calls follows the focus as it
    // moves. Some widget must have the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // The names of the controls Tab (or Shift+Tab) reaches from the field, until it is back.
    static QStringList round(bool forward)
    {
        QStringList reached;
        // The limit ends a walk that never returns to the field. The list is then wrong and the
        // caller's comparison fails, instead of the test hanging.
        for (int i = 0; i < 20; ++i) {
            press(forward ? Qt::Key_Tab : Qt::Key_Backtab);
            QWidget *focused = QApplication::focusWidget();
            if (!focused)
                break;
            const auto *button = qobject_cast<const QAbstractButton *>(focused);
            // A button without an accessible name is listed by its text; any other widget without
            // one gives an empty entry.
            reached.append(focused->accessibleName().isEmpty() && button ? button->text() : focused->accessibleName());
            // Checked after the append, so a complete round ends with the field's own name,
            // "Message".
            if (qobject_cast<ChatBarInputField *>(focused))
                break;
        }
        return reached;
    }
    static QStringList reversed(QStringList names)
    {
        // The field closes the round in both directions, so the last entry stays in place: A, B,
        // Message becomes B, A, Message. The list must not be empty.
        std::reverse(names.begin(), names.end() - 1);
        return names;
    }

    test::ModelHarness h;
    // Initialised from h, so h must stay declared above it. The controller in bar comes last and
    // is destroyed first, before the things it was built on.
    AppModel &model = h.start({.onboardingCompleted = true});
    test::FakeShellWindows shell;
    std::unique_ptr<AssistantPreviewWindowController> bar;
};

TEST_F(ChatBarKeyboard, TabGoesRoundTheFieldAndTheBarsButtonsWithoutTypingATab)
{
    // A full round ends in the field, so the backward round below can start without showing the
    // bar again.
    const QStringList forward = round(true);
    EXPECT_EQ(forward, (QStringList{u"Speak into the text field"_s, u"Start live conversation"_s,
                                    u"Open full Tavro Agent"_s, u"Emergency stop"_s, u"Stop"_s,
                                    u"Attach photos, videos, or files"_s, u"Message"_s}));
    EXPECT_EQ(round(false), reversed(forward));
    EXPECT_EQ(field()->text(), QString());
    EXPECT_EQ(model.typedMessage(), QString());
}

TEST_F(ChatBarKeyboard, TypedTextThenTabAndReturnSendsIt)
{
    QTest::keyClicks(field(), u"hello there"_s);
    press(Qt::Key_Tab);
    // With text typed, the first stop after the field is the send button. In the empty bar of the
    // test above, the same stop was named for dictation.
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget *>(bar->view()->primaryButton()));
    EXPECT_EQ(bar->view()->primaryButton()->accessibleName(), u"Send"_s);
    press(Qt::Key_Return);
    const QList<ChatMessage> messages = model.messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const ChatMessage &m) {
        return m.role == ChatMessage::Role::user && m.content == u"hello there"_s;
    }));
    EXPECT_EQ(model.typedMessage(), QString());
}

TEST_F(ChatBarKeyboard, TheBubblesButtonsAndTheChipsComeBeforeTheCommandBar)
{
    // Removes its files when destroyed, so it lives as long as the test.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(u"notes.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("notes");
    file.close();
    test::await(model.addAttachments({QUrl::fromLocalFile(file.fileName())}));
    const AgentTask task = AgentTask::make(u"open the browser"_s, u"I will open the browser."_s, {u"Open the browser"_s},
                                             action::OpenApp{u"Firefox"_s}, true);
    // Sets the waiting task directly, so no request has to be planned first.
    test::ModelProbe::set<F::pendingConfirmation>(model, std::optional<AgentTask>(task));
    // Lets the bubble and the attachment chip catch up with the model before the focus order is
    // read.
    QCoreApplication::processEvents();

    // Read backwards from the field, the chip's button comes first and then the bubble's. The
    // attachment counts as input, so the primary button is named "Send" although nothing was
    // typed.
    const QStringList back = round(false);
    EXPECT_EQ(back, (QStringList{u"Attach photos, videos, or files"_s, u"Remove attachment"_s, u"Stop"_s, u"Confirm"_s,
                                 u"Cancel"_s, u"Emergency stop"_s, u"Open full Tavro Agent"_s,
                                 u"Start live conversation"_s, u"Send"_s, u"Message"_s}));

    // Space on Confirm confirms the task, as its click does.
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Backtab);
    // Four steps back from the field are Attach, Remove attachment, Stop and Confirm, so the count
    // above depends on the order just checked.
    ASSERT_EQ(qobject_cast<QAbstractButton *>(QApplication::focusWidget())->text(), u"Confirm"_s);
    press(Qt::Key_Space);
    EXPECT_FALSE(model.pendingConfirmation().has_value());
}

TEST_F(ChatBarKeyboard, EscapeHidesTheBarWithTheFocusOnAButton)
{
    // Moves to the dictation button, which is why the last check looks at isListening(): pressing
    // that button would start listening.
    press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), field());
    press(Qt::Key_Escape);
    EXPECT_FALSE(bar->panel()->isVisible());
    EXPECT_FALSE(model.isListening()) << "Escape pressed the focused button";
}

} // namespace
