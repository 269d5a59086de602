#include "views/MainWindowFixture.h"
#include "views/OnScreen.h"

#include "views/chat/MessageBubble.h"

#include <QPalette>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

// A window with the transcript's background holding one bubble across its width, placed
// as the transcript places it: its height asked at that width.
struct BubbleWindow {
    BubbleWindow(const ChatMessage &message, const QPalette &palette)
    {
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(640, 420);
        bubble = new MessageBubble(message, &window);
        fit();
        // The keyboard elsewhere: a text with the focus shows its blinking cursor.
        window.setFocusPolicy(Qt::StrongFocus);
        window.show();
        window.setFocus();
        paintPending();
    }
    void fit() { bubble->setGeometry(0, 10, 640, bubble->heightForWidth(640)); }
    QWidget window;
    MessageBubble *bubble;
};

// A reply that grows as a stream brings it: wider first, then taller, line by line.
QStringList growingReply()
{
    QStringList steps{u"Here"_s};
    const QStringList words = u"is what the notes say about the garden this week and what to do next: the roses "
                              "want pruning, the beds by the fence get compost, and the apple tree needs a new "
                              "stake before the storms"_s.split(u' ');
    // A few words a frame, as a stream's tokens come together within one.
    for (qsizetype i = 0; i < words.size(); i += 3)
        steps.append(steps.last() + u' ' + words.mid(i, 3).join(u' '));
    steps.append(steps.last() + u"\n\nShall I add these to your tasks?"_s);
    return steps;
}

// Every frame of a bubble that changes size shows it whole: what the screen shows is what a
// bubble built afresh with the same text shows, in the light and the dark palette, for the
// assistant's bubble (growing from the left) and the user's (from the right).
TEST(MessageBubblePainting, AGrowingBubbleShowsAsAFreshlyBuiltOne)
{
    struct Case {
        const char *name;
        QPalette palette;
        ChatMessage::Role role;
    } const cases[] = {
        {"light, assistant", QApplication::palette(), ChatMessage::Role::assistant},
        {"dark, assistant", darkPalette(), ChatMessage::Role::assistant},
        {"light, user", QApplication::palette(), ChatMessage::Role::user},
        {"dark, system", darkPalette(), ChatMessage::Role::system},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList steps = growingReply();
        ChatMessage message = ChatMessage::make(c.role, steps.first(), QDateTime::currentDateTimeUtc());
        BubbleWindow growing(message, c.palette);
        int shapes = 0;
        QRect last = growing.bubble->bubbleRect();
        for (const QString &text : steps) {
            message.content = text;
            growing.bubble->setMessage(message);
            growing.fit();
            paintPending();
            shapes += growing.bubble->bubbleRect() != last;
            last = growing.bubble->bubbleRect();
            BubbleWindow fresh(message, c.palette);
            ASSERT_EQ(fresh.bubble->geometry(), growing.bubble->geometry());
            ASSERT_EQ(pictureDifference(onScreen(growing.window), onScreen(fresh.window)), "")
                << "at " << growing.bubble->bubbleRect().width() << " x " << growing.bubble->bubbleRect().height()
                << ": " << text.toStdString();
        }
        ASSERT_GT(growing.bubble->bubbleRect().height(), 100) << "it grew taller";
        ASSERT_GT(shapes, 6) << "it widened and grew step by step";

        // And narrower again, as when a reply is replaced by a shorter text.
        message.content = steps.first();
        growing.bubble->setMessage(message);
        growing.fit();
        paintPending();
        BubbleWindow shortOne(message, c.palette);
        EXPECT_EQ(pictureDifference(onScreen(growing.window), onScreen(shortOne.window)), "") << "after it shrank";
    }
}

} // namespace
} // namespace tavro::test
