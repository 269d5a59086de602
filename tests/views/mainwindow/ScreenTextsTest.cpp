/*
 * Builds each panel tab and the chat bar, before and after onboarding, and collects the texts
 * their widgets hold. Each text goes through namesAnotherDesktop, and those it flags are gathered
 * under the name of their screen. One assertion at the very end compares the gathered list with an
 * empty one, so a single run reports the offending texts of all screens together.
 */
#include "views/chatbar/AssistantPreviewView.h"
#include "views/components/ElidingLabel.h"
#include "views/mainwindow/ChatPanelView.h"

#include "support/ModelHarness.h"
#include "support/OtherDesktopWords.h"
#include "support/QStringPrinter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

// The texts a person can read on the window: labels, buttons, fields and their
// placeholders, pickers' rows and tooltips.
QStringList shownTexts(QWidget *root)
{
    QStringList texts;
    // findChildren returns descendants only, so the root is put in front by hand; otherwise its
    // own tooltip and accessible name would be missed.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        texts << w->toolTip() << w->accessibleName();
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        else if (auto *eliding = qobject_cast<ElidingLabel *>(w))
            texts << eliding->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts << button->text();
        else if (auto *line = qobject_cast<QLineEdit *>(w))
            texts << line->text() << line->placeholderText();
        else if (auto *edit = qobject_cast<QTextEdit *>(w))
            texts << edit->toPlainText() << edit->placeholderText();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            texts << plain->toPlainText() << plain->placeholderText();
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
    }
    // In Qt a null string equals an empty one, so this drops the blanks left by widgets without a
    // tooltip, name or placeholder.
    texts.removeAll(QString());
    return texts;
}

TEST(ScreenTexts, EveryScreenNamesOnlyThisDesktopsThings)
{
    QStringList found;
    const auto look = [&found](const QString &where, QWidget *root) {
        for (const QString &text : shownTexts(root))
            if (namesAnotherDesktop(text) && !found.contains(where + u": "_s + text))
                found << where + u": "_s + text;
    };
    // A first launch shows the onboarding card in the chat.
    for (const bool onboarded : {false, true}) {
        // A new harness for each pass keeps the onboarding state of one launch out of the next.
        ModelHarness harness;
        AppModel &model = harness.start({.onboardingCompleted = onboarded});
        for (PanelTab tab : allCases<PanelTab>()) {
            ChatPanelView panel(model, harness.workspace, tab);
            panel.resize(ChatPanelView::minimumContentSize);
            panel.show();
            QApplication::processEvents();
            // The panel lives for one turn of the loop, so its texts must be copied out here.
            look(toText(tab), &panel);
        }
        AssistantPreviewView bar(model, harness.workspace, harness.clock, [] {});
        bar.show();
        QApplication::processEvents();
        look(u"chat bar"_s, &bar);
    }
    EXPECT_EQ(found, QStringList{});
}

} // namespace
} // namespace tavro::test
