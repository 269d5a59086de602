#include "views/components/AttachmentChip.h"
#include "views/components/StyledButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;

namespace {

// A text field and two buttons of each kind the views draw themselves, in an active window.
class KeyboardButtons : public testing::Test {
protected:
    void SetUp() override
    {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(field);
        for (KeyboardButton *button : buttons()) {
            column->addWidget(button);
            clicks.emplace_back(std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
        }
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::MouseFocusReason);
    }

    QList<KeyboardButton *> buttons() const { return {pause, stop, remove}; }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // What the button looks like now, painted afresh.
    static QImage look(QWidget *widget) { return widget->grab().toImage(); }

    QWidget window;
    QLineEdit *field = new QLineEdit;
    StyledButton *pause = new StyledButton(u"Pause"_s, u"pause.fill"_s, ButtonStyle::borderless);
    StyledButton *stop = new StyledButton(u"Emergency stop"_s, u"stop.fill"_s, ButtonStyle::borderedProminent);
    AttachmentRemoveButton *remove = new AttachmentRemoveButton;
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
};

TEST_F(KeyboardButtons, TabReachesEachAndSpaceReturnAndEnterPressIt)
{
    for (qsizetype i = 0; i < buttons().size(); ++i) {
        press(Qt::Key_Tab);
        KeyboardButton *button = buttons()[i];
        ASSERT_TRUE(button->hasFocus()) << i;
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int presses;
        } keys[] = {{Qt::Key_Space, Qt::NoModifier, 1},
                    {Qt::Key_Return, Qt::NoModifier, 1},
                    {Qt::Key_Enter, Qt::KeypadModifier, 1},
                    {Qt::Key_Return, Qt::ShiftModifier, 0},
                    {Qt::Key_Return, Qt::ControlModifier, 0}};
        for (const auto &k : keys) {
            const qsizetype before = clicks[size_t(i)]->size();
            press(k.key, k.modifiers);
            EXPECT_EQ(clicks[size_t(i)]->size() - before, k.presses) << i << " key " << k.key;
        }
    }
    press(Qt::Key_Tab);
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(KeyboardButtons, TheRingShowsOnlyWhereTheKeyboardPutTheFocus)
{
    const QImage plain = look(pause);
    press(Qt::Key_Tab);
    ASSERT_TRUE(pause->hasFocus());
    EXPECT_TRUE(pause->showsFocusRing());
    EXPECT_NE(look(pause), plain);

    press(Qt::Key_Tab);
    EXPECT_FALSE(pause->showsFocusRing());
    EXPECT_EQ(look(pause), plain);
    EXPECT_TRUE(stop->showsFocusRing());

    // A click on another button takes the keyboard along, and no ring is left behind.
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_EQ(clicks[0]->size(), 1);
    EXPECT_TRUE(pause->hasFocus());
    for (KeyboardButton *button : buttons())
        EXPECT_FALSE(button->showsFocusRing());
    EXPECT_EQ(look(pause), plain);

    // Tab goes on from the button clicked, and the ring comes back with it.
    press(Qt::Key_Tab);
    EXPECT_TRUE(stop->hasFocus());
    EXPECT_TRUE(stop->showsFocusRing());

    // A click while a button shows the ring keeps the focus there without it.
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_TRUE(stop->hasFocus());
    EXPECT_FALSE(stop->showsFocusRing());

    // From a text field a click leaves the keyboard where the typing is.
    field->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(clicks[2]->size(), 1);
    EXPECT_TRUE(field->hasFocus());
}

} // namespace
