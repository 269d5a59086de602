/*
 * Checks how a binder ties widgets to the fields of a model: a binding runs once when it is made
 * and again after a change to a field it lists, until its view is destroyed. The first tests use
 * plain callbacks, labels and widget states. The TextField fixture then covers editable fields
 * bound one way or both ways, driven by key clicks and input method events while the model changes
 * too. The model's count of writes shows whether filling a field is sent back to it.
 */
#include "FakeModel.h"
#include "views/components/ModelBinder.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;
using tavro::test::FakeModel;
using Field = FakeModel::Field;

namespace {

// Counts the times its text is set.
class CountingLabel : public QLabel {
public:
    // QLabel::setText is not virtual, so this only hides it: a call is counted when it is made
    // through CountingLabel. The counts in the test therefore need a binder that keeps the label's
    // own type.
    void setText(const QString &text)
    {
        ++sets;
        QLabel::setText(text);
    }
    int sets = 0;
};

// Views bind their own subclasses of the text fields (a composer that sends on Return).
class Composer : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
};

// Puts the field in the middle of a composition: the preedit text is displayed but is not yet part
// of the field's text.
void compose(QWidget *field, const QString &preedit)
{
    QInputMethodEvent event(preedit, {});
    QApplication::sendEvent(field, &event);
}

// The event carries no preedit text, so it also ends the composition. With an empty text nothing
// is inserted, which amounts to cancelling.
void commit(QWidget *field, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

TEST(ModelBinder, RunsAtOnceAndOnlyAfterItsOwnFields)
{
    FakeModel model;
    QWidget view;
    ModelBinder<FakeModel> bind(&model, &view);
    int statusRuns = 0, eitherRuns = 0;
    bind.on({Field::status}, [&] { ++statusRuns; });
    bind.on({Field::status, Field::count}, [&] { ++eitherRuns; });
    EXPECT_EQ(statusRuns, 1);
    EXPECT_EQ(eitherRuns, 1);

    // Only the second binding lists count, neither lists the typed message and both list status,
    // so the totals go from 1 and 1 to 1 and 2, stay there, then reach 2 and 3.
    model.setCount(3);
    EXPECT_EQ(statusRuns, 1);
    EXPECT_EQ(eitherRuns, 2);
    model.setTypedMessage(u"x"_s);
    EXPECT_EQ(statusRuns, 1);
    EXPECT_EQ(eitherRuns, 2);
    model.setStatus(u"Ready"_s);
    EXPECT_EQ(statusRuns, 2);
    EXPECT_EQ(eitherRuns, 3);
}

TEST(ModelBinder, SetsATextOnlyWhenItDiffers)
{
    FakeModel model;
    QWidget view;
    auto *label = new CountingLabel;
    label->setParent(&view);
    ModelBinder<FakeModel> bind(&model, &view);
    bind.text(label, Field::status, [&] { return u"Status: "_s + model.status(); });
    EXPECT_EQ(label->text(), u"Status: "_s);
    EXPECT_EQ(label->sets, 1);
    model.setStatus(u"Ready"_s);
    // Repeats the same status, so the label must not be set again: once when bound and once for
    // the real change makes 2.
    model.setStatus(u"Ready"_s);
    EXPECT_EQ(label->text(), u"Status: Ready"_s);
    EXPECT_EQ(label->sets, 2);
}

TEST(ModelBinder, VisibleAndEnabledFollowTheModel)
{
    FakeModel model;
    QWidget view;
    auto *w = new QWidget(&view);
    ModelBinder<FakeModel> bind(&model, &view);
    bind.visible(w, {Field::count}, [&] { return model.count() > 0; });
    bind.enabled(w, {Field::count}, [&] { return model.count() > 1; });
    // Asks isHidden() because the view is never shown; isVisible() would be false throughout,
    // whatever the binding did.
    EXPECT_TRUE(w->isHidden());
    model.setCount(1);
    EXPECT_FALSE(w->isHidden());
    EXPECT_FALSE(w->isEnabled());
    model.setCount(2);
    EXPECT_TRUE(w->isEnabled());
}

TEST(ModelBinder, BindingsEndWithTheirView)
{
    FakeModel model;
    int runs = 0;
    {
        auto view = std::make_unique<QWidget>();
        auto *label = new QLabel(view.get());
        ModelBinder<FakeModel> bind(&model, view.get());
        bind.text(label, Field::status, [&] {
            ++runs;
            return model.status();
        });
    }
    // The view and its label are gone by now, so running the binding would write to a deleted
    // label. The one run counted is the one made when binding.
    model.setStatus(u"after"_s);
    EXPECT_EQ(runs, 1);
}

TEST(ModelBinder, BindingMayAddBindingsWhileRunning)
{
    FakeModel model;
    QWidget view;
    ModelBinder<FakeModel> bind(&model, &view);
    int inner = 0;
    bind.on({Field::count}, [&] {
        for (int i = 0; i < 50; ++i)
            bind.on({Field::count}, [&] { ++inner; });
    });
    // 50 made at once, 50 more made by the change, and the first 50 run again by it.
    model.setCount(1);
    // The bindings added during the change must not run a second time for that same change, or the
    // total would be 200.
    EXPECT_EQ(inner, 150);
}

class TextField : public ::testing::Test {
protected:
    // A field bound both ways to the typed message.
    template <class Field_>
    Field_ *twoWay(std::function<QString(const QString &)> modelRule = nullptr)
    {
        // modelRule alters an edit before it is stored, so the model can end up holding another
        // text than the field. Without a rule the edit is stored as typed.
        auto *field = new Field_(&view);
        bind.textField(field, Field::typedMessage, [this] { return model.typedMessage(); },
                       [this, modelRule](const QString &t) { model.setTypedMessage(modelRule ? modelRule(t) : t); });
        return field;
    }
    // A field filled from the status, never written back.
    template <class Field_>
    Field_ *oneWay()
    {
        auto *field = new Field_(&view);
        bind.textField(field, Field::status, [this] { return model.status(); });
        return field;
    }

    // The binder is given pointers to the model and the view, so it is declared after them and
    // destroyed before them.
    FakeModel model;
    QWidget view;
    ModelBinder<FakeModel> bind{&model, &view};
};

TEST_F(TextField, TwoWayFieldWritesEditsAndIgnoresTheirEcho)
{
    auto *edit = twoWay<QLineEdit>([](const QString &t) { return t.trimmed(); });
    // The keys arrive one by one, and the final space trims to a text the model already holds.
    // Copying that back would swallow the space before the next word could be typed.
    QTest::keyClicks(edit, u"hi "_s);
    EXPECT_EQ(model.typedMessage(), u"hi"_s);
    // The model trims, but the field the user is typing in keeps its space and cursor.
    EXPECT_EQ(edit->text(), u"hi "_s);
    EXPECT_EQ(edit->cursorPosition(), 3);
}

TEST_F(TextField, ModelChangesReachTheFieldWithTheCursorKept)
{
    auto *edit = twoWay<QLineEdit>();
    QTest::keyClicks(edit, u"open"_s);
    // The call to setTypedMessage below counts as a write itself, so a rise of exactly one means
    // the field added none.
    const int writes = model.typedWrites;
    model.setTypedMessage(u"open the browser"_s); // dictation appends
    EXPECT_EQ(edit->text(), u"open the browser"_s);
    EXPECT_EQ(edit->cursorPosition(), 16) << "a cursor at the end stays at the end";
    EXPECT_EQ(model.typedWrites, writes + 1) << "filling the field writes nothing back";

    // A cursor inside the text keeps its place, unlike the one at the end, which moved from 4 to
    // 16 with the longer text.
    edit->setCursorPosition(2);
    model.setTypedMessage(u"open the mail"_s);
    EXPECT_EQ(edit->cursorPosition(), 2);
    model.setTypedMessage(QString());
    EXPECT_EQ(edit->text(), QString());
}

TEST_F(TextField, NothingReplacesATextWhileAnInputMethodComposes)
{
    auto *edit = oneWay<QLineEdit>();
    compose(edit, u"ni"_s);
    model.setStatus(u"from the model"_s);
    EXPECT_EQ(edit->text(), QString()) << "held back during the composition";
    commit(edit, QString()); // the composition is cancelled
    // Lets posted events run first, so the check also holds if the held text arrives only after
    // the commit has been handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->text(), u"from the model"_s);
}

TEST_F(TextField, ACommitAfterAModelChangeKeepsTheUsersText)
{
    auto *edit = twoWay<QLineEdit>();
    compose(edit, u"ni"_s);
    model.setTypedMessage(u"from the model"_s);
    // A commit with text is an edit and wins over the model's change made during the composition.
    // In the test above the commit was empty, so there the model's text went in.
    commit(edit, u"\u4f60"_s);
    QCoreApplication::processEvents();
    // The user's commit came last: it is what the field and the model hold.
    EXPECT_EQ(edit->text(), u"\u4f60"_s);
    EXPECT_EQ(model.typedMessage(), u"\u4f60"_s);
}

TEST_F(TextField, OneWayFieldKeepsWhatTheUserTyped)
{
    auto *edit = oneWay<QLineEdit>();
    auto *plain = oneWay<QPlainTextEdit>();
    model.setStatus(u"https://api.example.com"_s);
    EXPECT_EQ(edit->text(), u"https://api.example.com"_s);
    EXPECT_EQ(plain->toPlainText(), u"https://api.example.com"_s);

    // The typed part is expected at the end, so filling the fields must have left their cursors
    // there. From here on the fields hold the user's own text, and the next status must not
    // replace it.
    QTest::keyClicks(edit, u"/v1"_s);
    QTest::keyClicks(plain, u"/v1"_s);
    model.setStatus(u"https://other.example.com"_s);
    EXPECT_EQ(edit->text(), u"https://api.example.com/v1"_s);
    EXPECT_EQ(plain->toPlainText(), u"https://api.example.com/v1"_s);
}

TEST_F(TextField, PlainTextFieldWritesEditsOnly)
{
    // Bound as the subclass, so the binder has to accept a type derived from QPlainTextEdit and
    // not just the class itself.
    auto *plain = twoWay<Composer>();
    const int writes = model.typedWrites;
    model.setTypedMessage(u"line one"_s);
    EXPECT_EQ(plain->toPlainText(), u"line one"_s);
    EXPECT_EQ(model.typedWrites, writes + 1);
    // The text has 8 characters, so the cursor has followed it from 0 to its end.
    EXPECT_EQ(plain->textCursor().position(), 8);

    plain->moveCursor(QTextCursor::End);
    QTest::keyClicks(plain, u"!"_s);
    EXPECT_EQ(model.typedMessage(), u"line one!"_s);
}

} // namespace
