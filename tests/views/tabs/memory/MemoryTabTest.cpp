/*
 * Checks the Memory screen: the card for adding a memory, the session search, and the category
 * cards with an editor row for each memory. Most tests start a ModelHarness, plant entries with
 * ModelProbe, show a MemoryTabView, act by typing and clicking, and then compare both the model
 * and the widgets. The add card and the search field write each change through to the model, while
 * an editor row holds its edits in its own buffers until Save. Where a click runs a model action,
 * a LogCapture is set up before the click, and the checks on the outcome run only if calledUnbuilt
 * returns false for that action's name.
 */
#include "core/DateFormats.h"
#include "views/components/ElidingLabel.h"
#include "views/components/EmptyStateCard.h"
#include "views/tabs/memory/MemoryCategoryCard.h"
#include "views/tabs/memory/MemoryCategoryPicker.h"
#include "views/tabs/memory/MemoryEditorField.h"
#include "views/tabs/memory/MemoryEditorRow.h"
#include "views/tabs/memory/MemorySearchResultRow.h"
#include "views/tabs/memory/MemoryTabView.h"
#include "views/tabs/ScreenFrame.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"

#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "views/TabsTestSupport.h"

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using Category = UserMemoryEntry::Category;
using test::ModelProbe;

// Adds nothing to TabTest; it gives these tests their suite name.
class MemoryTab : public test::TabTest {};

// Makes an entry that was saved the given number of minutes ago by the real clock, not the
// harness's: 5 gives a time 300 seconds back. Tests list their entries with rising minutes to get
// the newest-first order.
UserMemoryEntry memory(const QString &text, Category category, int minutesAgo)
{
    return UserMemoryEntry::make(text, category, QDateTime::currentDateTime().addSecs(-60 * minutesAgo));
}

// Makes a search hit with an id of its own. The archived text and the snippet are passed
// separately, so a test can give them different wording and tell which of the two a widget or a
// prompt uses.
SessionSearchResult result(ChatMessage::Role role, const QString &text, const QString &snippet)
{
    return {QUuid::createUuid(), SessionArchiveEntry::make(role, text, {}, test::localTime(10, 30, 0, 2)), snippet};
}

// Types at the field's cursor as a user would, so text already there stays. Callers that want to
// replace it select or clear it first.
void typeInto(QWidget *field, const QString &text)
{
    field->setFocus();
    QTest::keyClicks(field, text);
}

TEST_F(MemoryTab, WithoutMemoriesShowsTheCardsAndTheEmptyState)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    MemoryTabView tab(m);
    show(tab);

    const QList<QWidget *> sections = test::shownSections(*tab.frame());
    // An ASSERT, because last() on the next line needs a section to return.
    ASSERT_EQ(sections.size(), 4) << "header, add card, Session Search, and the empty card";
    EXPECT_EQ(sections.last(), tab.noMemoriesCard());
    EXPECT_EQ(tab.noMemoriesCard()->titleLabel()->text(), u"No memories saved"_s);
    EXPECT_EQ(tab.noMemoriesCard()->detailLabel()->text(),
              u"Say 'Remember that I prefer concise answers' or save a memory manually above."_s);
    EXPECT_EQ(tab.noMemoriesCard()->symbolView()->symbol(), u"brain.head.profile"_s);
    EXPECT_EQ(tab.draftField()->placeholderText(), u"Example: I prefer short, direct answers"_s);
    EXPECT_EQ(tab.draftPicker()->width(), 150);
    EXPECT_EQ(tab.rememberButton()->text(), u"Remember"_s);
    EXPECT_EQ(tab.rememberButton()->buttonStyle(), ButtonStyle::borderedProminent);
    // There is no draft yet, so there is nothing to remember. Search, checked below, is enabled
    // even though its query is empty too.
    EXPECT_FALSE(tab.rememberButton()->isEnabled());
    EXPECT_EQ(tab.searchField()->placeholderText(), u"Search previous chats"_s);
    EXPECT_EQ(tab.searchButton()->text(), u"Search"_s);
    EXPECT_EQ(tab.searchButton()->symbol(), u"magnifyingglass"_s);
    EXPECT_TRUE(tab.searchButton()->isEnabled());
    // The order matters beyond this test: others step through a picker with the Down key and count
    // on Writing style being one step, and Work context two steps, below Preferences.
    QStringList labels;
    for (int i = 0; i < tab.draftPicker()->count(); ++i)
        labels.append(tab.draftPicker()->itemText(i));
    EXPECT_EQ(labels, (QStringList{u"Preferences"_s, u"Writing style"_s, u"Work context"_s, u"Project details"_s,
                                   u"App behavior"_s}));

    // The warning is searched for among the labels of the whole tab. One label has to match in
    // both text and colour; the right words in another colour do not count.
    bool warned = false;
    for (const ElidingLabel *label : tab.findChildren<ElidingLabel *>())
        warned |= label->text() == u"Never save passwords, API keys, private financial data, or secrets here."_s
                  && label->textColor() == ViewColor(NamedColor::orange);
    EXPECT_TRUE(warned);
}

TEST_F(MemoryTab, MemoriesStandInTheirCategoryCardsInTableOrderNewestFirst)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    // Newest first, with the categories mixed on purpose: the newest entry belongs to the card
    // that has to stand last, and the two Work context entries are not next to each other.
    const QList<UserMemoryEntry> memories{
        memory(u"Ask before opening Mail"_s, Category::appBehavior, 1),
        memory(u"I work on the billing team"_s, Category::workContext, 2),
        memory(u"I prefer short answers"_s, Category::preferences, 3),
        memory(u"Quarterly reports are due Fridays"_s, Category::workContext, 4),
    };
    ModelProbe::set<AppModel::Field::memories>(m, memories);
    MemoryTabView tab(m);
    show(tab);

    EXPECT_TRUE(tab.noMemoriesCard()->isHidden());
    const QList<QWidget *> sections = test::shownSections(*tab.frame());
    // The first three sections are the header, the add card and Session Search, so mid(3) leaves
    // the category cards.
    EXPECT_EQ(sections.mid(3), (QList<QWidget *>{tab.categoryCard(Category::preferences),
                                                 tab.categoryCard(Category::workContext),
                                                 tab.categoryCard(Category::appBehavior)}))
        << "a Work context card stands above App behavior whichever was saved last";
    // Within a card the model's order is kept: the entry from 2 minutes ago stands above the one
    // from 4 minutes ago.
    EXPECT_EQ(tab.categoryCard(Category::workContext)->shownIDs(), (QList<QUuid>{memories[1].id, memories[3].id}));
    // A category without memories keeps its card but hides it.
    EXPECT_TRUE(tab.categoryCard(Category::writingStyle)->isHidden());
    EXPECT_TRUE(tab.categoryCard(Category::projectDetails)->isHidden());

    const MemoryEditorRow *row = tab.editorRow(memories[3].id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->field()->text(), u"Quarterly reports are due Fridays"_s);
    EXPECT_EQ(row->field()->placeholderText(), u"Memory"_s);
    EXPECT_EQ(row->picker()->category(), Category::workContext);
    EXPECT_EQ(row->dateLabel()->text(), format::abbreviatedDateTime(memories[3].createdAt));
    EXPECT_EQ(row->saveButton()->text(), u"Save"_s);
    EXPECT_EQ(row->deleteButton()->symbol(), u"trash"_s);
    EXPECT_EQ(row->deleteButton()->role(), ButtonRole::destructive);

    // A memory saved elsewhere shows at the top of its card; the other rows stay as they
    // are, each in its place in the layout (a moved row is put back in a new layout item).
    QHash<QUuid, QLayoutItem *> items;
    for (const UserMemoryEntry &entry : memories) {
        QLayout *list = tab.categoryCard(entry.category)->body();
        items.insert(entry.id, list->itemAt(list->indexOf(tab.editorRow(entry.id))));
    }
    const MemoryEditorRow *kept = tab.editorRow(memories[1].id);
    const UserMemoryEntry newer = memory(u"I lead the invoicing project"_s, Category::workContext, 0);
    // The new entry goes in front of the old list, just where a newest-first model would put it.
    ModelProbe::set<AppModel::Field::memories>(m, QList<UserMemoryEntry>{newer} + memories);
    settle();
    EXPECT_EQ(tab.categoryCard(Category::workContext)->shownIDs().first(), newer.id);
    EXPECT_EQ(tab.editorRow(memories[1].id), kept);
    // The index is looked up again because it may have changed: in the Work context card the row
    // of memories[1] goes from 0 to 1. Its layout item must still be the same one.
    for (const UserMemoryEntry &entry : memories) {
        QLayout *list = tab.categoryCard(entry.category)->body();
        EXPECT_EQ(list->itemAt(list->indexOf(tab.editorRow(entry.id))), items[entry.id])
            << entry.text.toStdString() << " did not move";
    }
}

// The add card has no state of its own to save: typing and picking write to the model at once, and
// a change in the model shows in the field and the picker.
TEST_F(MemoryTab, AddFieldAndPickerAreTheModelsDraft)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    MemoryTabView tab(m);
    show(tab);

    typeInto(tab.draftField(), u"I prefer tea"_s);
    EXPECT_EQ(m.memoryDraft(), u"I prefer tea"_s);
    EXPECT_TRUE(tab.rememberButton()->isEnabled());

    // Text typed on the Safety tab's card shows here; an equal text leaves the cursor alone.
    m.setMemoryDraft(u"I prefer green tea"_s);
    EXPECT_EQ(tab.draftField()->text(), u"I prefer green tea"_s);
    // QLineEdit::setText() moves the cursor to the end, so writing the same text again would put
    // it at 18, the length of the text. Finding it still at 3 shows that the field was left alone.
    tab.draftField()->setCursorPosition(3);
    m.setMemoryDraft(u"I prefer green tea"_s);
    EXPECT_EQ(tab.draftField()->cursorPosition(), 3);

    // Spaces, tabs and line breaks alone count as blank, just like an empty draft.
    for (const QString &blank : {u""_s, u"   "_s, u" \n\t "_s}) {
        m.setMemoryDraft(blank);
        EXPECT_FALSE(tab.rememberButton()->isEnabled()) << "blank draft " << blank.toStdString();
    }

    tab.draftPicker()->setFocus();
    // One Down goes from Preferences, the first item, to Writing style, the second.
    QTest::keyClick(tab.draftPicker(), Qt::Key_Down);
    EXPECT_EQ(m.memoryCategoryDraft(), Category::writingStyle) << "a pick writes the model";
    m.setMemoryCategoryDraft(Category::projectDetails);
    EXPECT_EQ(tab.draftPicker()->category(), Category::projectDetails);
}

TEST_F(MemoryTab, RememberSavesTheDraftOrRefusesASensitiveOne)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    MemoryTabView tab(m);
    show(tab);
    // Picks a category other than the first one, so that the checks below can tell a saved pick
    // from a default.
    m.setMemoryCategoryDraft(Category::workContext);

    {
        // Each save has its own block and its own LogCapture, so the second check cannot be
        // answered by what the first save logged.
        test::LogCapture log;
        // The spaces at both ends are typed on purpose: the stored text has to come out trimmed.
        typeInto(tab.draftField(), u"  I work on the billing team "_s);
        tab.rememberButton()->click();
        settle();
        if (!test::calledUnbuilt(log, u"rememberDraft"_s)) {
            ASSERT_EQ(m.memories().size(), 1);
            EXPECT_EQ(m.memories()[0].text, u"I work on the billing team"_s);
            EXPECT_EQ(tab.categoryCard(Category::workContext)->shownIDs(), QList<QUuid>{m.memories()[0].id});
            EXPECT_TRUE(tab.draftField()->text().isEmpty());
            // Saving empties the draft, and an empty draft disables the button again.
            EXPECT_FALSE(tab.rememberButton()->isEnabled());
            EXPECT_EQ(tab.draftPicker()->category(), Category::workContext) << "the picked category stays";
        }
    }
    {
        test::LogCapture log;
        // A copy of whatever is stored by now, which includes the memory from the first block if
        // that one was saved.
        const auto before = m.memories();
        // typeInto() adds to what is in the field, so any leftover text would become part of the
        // new draft.
        tab.draftField()->clear();
        typeInto(tab.draftField(), u"the api key is in the drawer"_s);
        tab.rememberButton()->click();
        settle();
        if (!test::calledUnbuilt(log, u"rememberDraft"_s)) {
            EXPECT_EQ(m.memories(), before) << "nothing stored";
            EXPECT_TRUE(tab.draftField()->text().isEmpty()) << "emptied anyway";
            ASSERT_FALSE(m.messages().isEmpty());
            // Only the opening sentence is compared, so the message may go on after it.
            EXPECT_TRUE(m.messages().last().content.startsWith(
                u"I did not save that memory because it looks sensitive."_s));
        }
    }
}

TEST_F(MemoryTab, EditorRowKeepsItsOwnBuffersAndSavesThem)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const UserMemoryEntry original = memory(u"I prefer short answers"_s, Category::preferences, 5);
    ModelProbe::set<AppModel::Field::memories>(m, QList<UserMemoryEntry>{original});
    MemoryTabView tab(m);
    show(tab);
    MemoryEditorRow *row = tab.editorRow(original.id);
    ASSERT_TRUE(row);

    // A change made elsewhere does not reach a row already on screen.
    UserMemoryEntry elsewhere = original;
    // Same id, new text: the tab sees a changed entry and not a new one, so it keeps the row.
    elsewhere.text = u"Changed on another screen"_s;
    ModelProbe::set<AppModel::Field::memories>(m, QList<UserMemoryEntry>{elsewhere});
    settle();
    ASSERT_EQ(tab.editorRow(original.id), row);
    // The field still holds the text it was seeded with, so a change from outside cannot overwrite
    // what the user is typing. The row's memory(), checked next, does follow the model.
    EXPECT_EQ(row->field()->text(), u"I prefer short answers"_s);
    EXPECT_EQ(row->memory(), elsewhere) << "the row still names the model's entry";

    // Selecting everything first makes the typed text replace the old one. Three spaces alone then
    // leave nothing worth saving, and Save is disabled.
    row->field()->selectAll();
    typeInto(row->field(), u"   "_s);
    EXPECT_FALSE(row->saveButton()->isEnabled());
    row->field()->selectAll();
    typeInto(row->field(), u" Answers in two lines "_s);
    EXPECT_TRUE(row->saveButton()->isEnabled());
    row->picker()->setFocus();
    // Two steps down from Preferences: past Writing style to Work context.
    QTest::keyClick(row->picker(), Qt::Key_Down);
    QTest::keyClick(row->picker(), Qt::Key_Down);
    ASSERT_EQ(row->picker()->category(), Category::workContext);
    EXPECT_EQ(m.memories()[0].category, Category::preferences) << "the row's picker is its own";

    test::LogCapture log;
    row->saveButton()->click();
    settle();
    if (!test::calledUnbuilt(log, u"updateMemory"_s)) {
        ASSERT_EQ(m.memories().size(), 1);
        EXPECT_EQ(m.memories()[0].text, u"Answers in two lines"_s);
        EXPECT_EQ(m.memories()[0].category, Category::workContext);
        // An edit keeps the time of creation, and with it the date the row shows.
        EXPECT_EQ(m.memories()[0].createdAt, original.createdAt);
        // This was the only memory under Preferences, so its card has nothing left to show.
        EXPECT_TRUE(tab.categoryCard(Category::preferences)->isHidden());
        // The row is asked of the Work context card and not of the whole tab, which proves where
        // it stands. From here on the test reads this row and no longer the one it typed into.
        const MemoryEditorRow *moved = tab.categoryCard(Category::workContext)->row(original.id);
        ASSERT_TRUE(moved) << "the memory moved to its new category's card";
        EXPECT_EQ(moved->field()->text(), u"Answers in two lines"_s) << "seeded from the saved, trimmed entry";
        // The newest log line comes first. value(0) gives an empty string if there is none, so a
        // missing line fails the comparison instead of reading past the end.
        EXPECT_EQ(test::logMessages(m).value(0), u"Updated memory."_s);
    }
}

// Uses the field alone, without a tab or a model. At a width of 240 these short words do not wrap,
// so the line breaks in the text decide the number of lines.
TEST_F(MemoryTab, EditorFieldGrowsToThreeLinesThenScrolls)
{
    MemoryEditorField field;
    field.resize(240, field.height());
    field.show();
    settle();
    const int oneLine = field.height();
    // A scroll bar maximum of 0 means that the whole text fits and there is nothing to scroll.
    EXPECT_EQ(field.verticalScrollBar()->maximum(), 0);

    field.setPlainText(u"one\ntwo\nthree"_s);
    settle();
    const int threeLines = field.height();
    // Three lines are not three times as high as one, because any margin is counted once. With
    // lines of 16 and a margin of 8, one line would take 24 and three would take 56, which is more
    // than 2 * 24 = 48.
    EXPECT_GT(threeLines, 2 * oneLine);
    EXPECT_EQ(field.verticalScrollBar()->maximum(), 0) << "three lines show without scrolling";

    field.setPlainText(u"one\ntwo\nthree\nfour\nfive"_s);
    settle();
    EXPECT_EQ(field.height(), threeLines) << "longer text scrolls inside the field";
    EXPECT_GT(field.verticalScrollBar()->maximum(), 0);
}

// The counterpart of the refused draft: there the field is emptied, here the typed text stays so
// that the user can change it.
TEST_F(MemoryTab, SensitiveEditIsRefusedAndTheRowKeepsWhatWasTyped)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const UserMemoryEntry original = memory(u"I prefer short answers"_s, Category::preferences, 5);
    ModelProbe::set<AppModel::Field::memories>(m, QList<UserMemoryEntry>{original});
    MemoryTabView tab(m);
    show(tab);
    MemoryEditorRow *row = tab.editorRow(original.id);
    ASSERT_TRUE(row);

    row->field()->selectAll();
    typeInto(row->field(), u"my bank account is at the corner branch"_s);
    test::LogCapture log;
    row->saveButton()->click();
    settle();
    if (!test::calledUnbuilt(log, u"updateMemory"_s)) {
        EXPECT_EQ(m.memories(), QList<UserMemoryEntry>{original});
        ASSERT_FALSE(m.messages().isEmpty());
        EXPECT_EQ(m.messages().last().content, u"I did not update that memory because it looks sensitive."_s);
        // The same widget is still on screen; a row built anew would be seeded from the model and
        // lose the typed text.
        EXPECT_EQ(tab.editorRow(original.id), row);
    }
    // Stands outside the condition because it has to hold whatever the click did.
    EXPECT_EQ(row->field()->text(), u"my bank account is at the corner branch"_s);
}

// One click on the trash button is enough, with no question in between. Both memories share a
// category, so the card stays on screen and has to drop just the one row.
TEST_F(MemoryTab, TrashDeletesAtOnce)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const UserMemoryEntry keep = memory(u"Keep me"_s, Category::preferences, 1);
    const UserMemoryEntry gone = memory(u"Delete me"_s, Category::preferences, 2);
    ModelProbe::set<AppModel::Field::memories>(m, QList<UserMemoryEntry>{keep, gone});
    MemoryTabView tab(m);
    show(tab);

    test::LogCapture log;
    tab.editorRow(gone.id)->deleteButton()->click();
    settle();
    if (!test::calledUnbuilt(log, u"deleteMemory"_s)) {
        EXPECT_EQ(m.memories(), QList<UserMemoryEntry>{keep});
        EXPECT_EQ(tab.categoryCard(Category::preferences)->shownIDs(), QList<QUuid>{keep.id});
        EXPECT_EQ(test::logMessages(m).value(0), u"Deleted one memory."_s);
    }
}

TEST_F(MemoryTab, SearchEmptyCardIsTitledByTheQuery)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    MemoryTabView tab(m);
    show(tab);
    const EmptyStateCard *empty = tab.searchEmptyCard();
    EXPECT_EQ(empty->symbolView()->symbol(), u"clock.arrow.circlepath"_s);
    EXPECT_EQ(empty->detailLabel()->text(), u"Tavro archives local chat text so you can find past decisions without "
                                            u"saving everything as memory."_s);

    // Only an empty query gives the inviting title. A single space already counts as a query, as
    // the text is not trimmed here, and reads "No matches" like any other.
    const struct {
        QString query;
        QString title;
    } cases[] = {{{}, u"Search your history"_s}, {u" "_s, u"No matches"_s}, {u"invoice"_s, u"No matches"_s}};
    for (const auto &c : cases) {
        // Only the query is set and no search is run, so the title has to follow the query by
        // itself. The card stays visible because there are no results.
        m.setSessionSearchQuery(c.query);
        EXPECT_EQ(empty->titleLabel()->text(), c.title) << '"' << c.query.toStdString() << '"';
        EXPECT_FALSE(empty->isHidden());
    }
}

TEST_F(MemoryTab, SearchResultsShowWhoSpokeTheSnippetAndWhen)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    MemoryTabView tab(m);
    show(tab);
    // One hit for each role. The assistant's snippet is a shortened form of its text, so the check
    // on the label shows that it uses the snippet and not the archived text.
    const QList<SessionSearchResult> results{
        result(ChatMessage::Role::user, u"What was the invoice total?"_s, u"What was the invoice total?"_s),
        result(ChatMessage::Role::assistant, u"The invoice total was 42 EUR."_s, u"…invoice total was 42 EUR."_s),
        result(ChatMessage::Role::system, u"Invoice reminder set."_s, u"Invoice reminder set."_s),
    };
    m.setSessionSearchQuery(u"invoice"_s);
    // The hits are planted directly, so this test covers how results are shown and not how they
    // are found.
    ModelProbe::set<AppModel::Field::sessionSearchResults>(m, results);
    settle();

    EXPECT_TRUE(tab.searchEmptyCard()->isHidden());
    EXPECT_EQ(tab.shownResultIDs(), (QList<QUuid>{results[0].id, results[1].id, results[2].id}));
    // Only the user's own messages read "You"; system messages go under Tavro, with the same icon
    // as the assistant's.
    const struct {
        QString speaker;
        QString symbol;
    } expected[] = {{u"You"_s, u"person.fill"_s}, {u"Tavro"_s, u"globe.americas.fill"_s},
                    {u"Tavro"_s, u"globe.americas.fill"_s}};
    for (qsizetype i = 0; i < results.size(); ++i) {
        const MemorySearchResultRow *row = tab.resultRow(results[i].id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->speakerLabel()->text(), expected[i].speaker);
        EXPECT_EQ(row->iconView()->symbol(), expected[i].symbol);
        EXPECT_EQ(row->iconView()->color(), ViewColor(ColorRole::accent));
        EXPECT_EQ(row->snippetLabel()->text(), results[i].snippet);
        EXPECT_EQ(row->snippetLabel()->maximumLines(), 3);
        EXPECT_EQ(row->dateLabel()->text(), format::abbreviatedDateTime(results[i].entry.createdAt));
        EXPECT_EQ(row->continueButton()->symbol(), u"arrowshape.turn.up.forward.fill"_s);
        EXPECT_EQ(row->continueButton()->toolTip(), u"Continue from this result"_s);
    }

    // Editing or emptying the query leaves the results until the next search.
    m.setSessionSearchQuery(u"invo"_s);
    m.setSessionSearchQuery({});
    settle();
    EXPECT_EQ(tab.shownResultIDs().size(), 3);
    EXPECT_TRUE(tab.searchEmptyCard()->isHidden());
}

TEST_F(MemoryTab, SearchRunsOnReturnAndOnTheButtonNeverWhileTyping)
{
    test::ModelHarness h;
    // The archive is written to its store before start(), so that it is there when the model
    // starts. The searches below have this one entry to find.
    h.sessionArchiveStore.save({SessionArchiveEntry::make(ChatMessage::Role::assistant,
                                                          u"The invoice from Acme is due on Friday."_s, {},
                                                          h.clock.now())});
    AppModel &m = h.start();
    MemoryTabView tab(m);
    show(tab);

    {
        test::LogCapture log;
        typeInto(tab.searchField(), u"invoice"_s);
        EXPECT_EQ(m.sessionSearchQuery(), u"invoice"_s);
        EXPECT_FALSE(test::calledUnbuilt(log, u"searchSessions"_s));
        EXPECT_TRUE(m.sessionSearchResults().isEmpty()) << "typing alone never searches";
        // The title already says "No matches" although no search has run, because it depends on
        // the query and not on a finished search.
        EXPECT_EQ(tab.searchEmptyCard()->titleLabel()->text(), u"No matches"_s);
    }
    // Return first, then the button, with the same query. The second search has to end with one
    // hit again, so results are replaced and not added to the earlier ones. Each round has its own
    // LogCapture.
    for (const bool byButton : {false, true}) {
        test::LogCapture log;
        if (byButton)
            tab.searchButton()->click();
        else
            QTest::keyClick(tab.searchField(), Qt::Key_Return);
        settle();
        if (!test::calledUnbuilt(log, u"searchSessions"_s)) {
            ASSERT_EQ(m.sessionSearchResults().size(), 1) << (byButton ? "button" : "Return");
            EXPECT_EQ(tab.shownResultIDs(), QList<QUuid>{m.sessionSearchResults()[0].id});
        }
    }
}

TEST_F(MemoryTab, ContinueFromAResultSendsTheArchivedText)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    MemoryTabView tab(m);
    show(tab);
    // The snippet leaves out the leading "The", so the prompt compared below shows whether the
    // whole archived text was sent or only the snippet.
    const SessionSearchResult hit =
        result(ChatMessage::Role::assistant, u"The invoice total was 42 EUR."_s, u"invoice total was 42 EUR."_s);
    ModelProbe::set<AppModel::Field::sessionSearchResults>(m, QList<SessionSearchResult>{hit});
    // While the status is working, a prompt is queued instead of being sent, and in the queue the
    // test can read its exact wording.
    ModelProbe::set<AppModel::Field::status>(m, AppStatus::working);

    test::LogCapture log;
    tab.resultRow(hit.id)->continueButton()->click();
    settle();
    // The outcome depends on two actions, continuing from the hit and submitting the text, so the
    // checks are left out if either name is reported.
    if (!test::calledUnbuilt(log, u"continueFromSearchResult"_s) && !test::calledUnbuilt(log, u"submitUserText"_s)) {
        ASSERT_EQ(m.queuedPrompts().size(), 1) << "while working, the continuation waits in the queue";
        // The prompt names the role of the archived message, here "assistant", and sets the text
        // off with an empty line.
        EXPECT_EQ(m.queuedPrompts()[0].text,
                  u"Continue from this previous assistant message:\n\nThe invoice total was 42 EUR."_s);
    }
    EXPECT_EQ(tab.shownResultIDs(), QList<QUuid>{hit.id}) << "the results stay";
}

} // namespace
