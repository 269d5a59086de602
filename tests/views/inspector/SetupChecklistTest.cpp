/*
 * Tests the setup checklist on two levels, and the shortcut panel beside it. The rules that turn a
 * plain input struct into six items are tried without a model or widgets: each case starts from an
 * input where everything is ready and changes what it is about. The panel tests then change a live
 * model and check that the rows follow it and that the same row widgets are kept. The shortcut
 * panel has fixed rows and a status line that comes from the model.
 */
#include "views/components/ElidingLabel.h"
#include "views/inspector/SetupChecklist.h"
#include "views/inspector/SetupChecklistPanel.h"
#include "views/inspector/ShortcutPanel.h"
#include "views/components/SymbolView.h"

#include "InspectorTestSupport.h"

#include <functional>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using State = ReadinessItem::State;
using test::ModelProbe;

// Everything set up: each case changes what it is about.
SetupChecklistInput allReady()
{
    // All six items are ready with this input, even though no voice key is saved: the system voice
    // does not need one.
    return {
        .providerTestStatus = u"Connected to the provider."_s,
        .providerName = u"Cloud Chat"_s,
        .modelName = u"chat-large"_s,
        .microphonePermissionDetail = u"Microphone allowed"_s,
        .microphonePermissionState = State::ready,
        .speechPermissionDetail = u"Speech allowed"_s,
        .speechPermissionState = State::ready,
        .computerControlStatus = u"Ready to control this computer."_s,
        .voiceProviderID = u"macos"_s,
        .voiceProviderName = u"System voice"_s,
        .voiceAPIKeyStatus = u"No voice API key saved"_s,
    };
}

TEST(SetupChecklist, ItemsFollowTheirInputs)
{
    // The last member is the number of ready items among all six. 5 means that the changed item
    // alone dropped out, 6 that it is still ready, so a change that spills over into another item
    // is caught too.
    struct Case {
        const char *name;
        std::function<void(SetupChecklistInput &)> change;
        QString id;
        QString detail;
        State state;
        int ready;
    };
    // The neighbouring cases mark out each rule. "CONNECTED, 12 models" is accepted but "Not
    // connected" is not, so the provider text must begin with the word, in any case. "Ready" needs
    // its capital, and the voice id "macos" must match exactly.
    const Case cases[] = {
        {"connected in any case", [](auto &in) { in.providerTestStatus = u"CONNECTED, 12 models"_s; }, u"ai"_s,
         u"Cloud Chat"_s, State::ready, 6},
        {"connected later in the text", [](auto &in) { in.providerTestStatus = u"Not connected"_s; }, u"ai"_s,
         u"Test your provider in Settings"_s, State::warning, 5},
        {"no test yet", [](auto &in) { in.providerTestStatus = {}; }, u"ai"_s, u"Test your provider in Settings"_s,
         State::warning, 5},
        {"empty model name", [](auto &in) { in.modelName = {}; }, u"model"_s, u"Choose a model"_s,
         State::actionNeeded, 5},
        {"a blank model name counts as set", [](auto &in) { in.modelName = u"  "_s; }, u"model"_s, u"  "_s,
         State::ready, 6},
        {"microphone takes the model's state", [](auto &in) {
             // State and detail both come straight from the input, so they are changed together;
             // the item must repeat the two as they are.
             in.microphonePermissionState = State::actionNeeded;
             in.microphonePermissionDetail = u"Microphone denied"_s;
         }, u"mic"_s, u"Microphone denied"_s, State::actionNeeded, 5},
        {"speech takes the model's state", [](auto &in) {
             in.speechPermissionState = State::warning;
             in.speechPermissionDetail = u"Not asked yet"_s;
         }, u"speech"_s, u"Not asked yet"_s, State::warning, 5},
        {"Ready is case-sensitive", [](auto &in) { in.computerControlStatus = u"ready to control"_s; },
         u"accessibility"_s, u"Needed for typing and clicks"_s, State::warning, 5},
        {"accessibility ready", [](auto &in) { in.computerControlStatus = u"Ready"_s; }, u"accessibility"_s,
         u"Desktop control ready"_s, State::ready, 6},
        {"system voice whatever the key", [](auto &in) { in.voiceAPIKeyStatus = {}; }, u"voice"_s,
         u"System voice"_s, State::ready, 6},
        {"system voice id is exact", [](auto &in) { in.voiceProviderID = u"macOS"_s; }, u"voice"_s,
         u"System voice"_s, State::warning, 5},
        {"cloud voice with its key", [](auto &in) {
             // Another provider is ready only with a saved key. This status and the one in the
             // next case both contain "API key saved", so looking for those words alone could not
             // tell them apart.
             in.voiceProviderID = u"cloud-speech"_s;
             in.voiceProviderName = u"Cloud Speech"_s;
             in.voiceAPIKeyStatus = u"Voice API key saved in keyring"_s;
         }, u"voice"_s, u"Cloud Speech"_s, State::ready, 6},
        {"cloud voice without a key", [](auto &in) {
             // Only the key status differs from the case before, so it alone turns ready into a
             // warning.
             in.voiceProviderID = u"cloud-speech"_s;
             in.voiceProviderName = u"Cloud Speech"_s;
             in.voiceAPIKeyStatus = u"No voice API key saved"_s;
         }, u"voice"_s, u"Cloud Speech"_s, State::warning, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new input for each case, so that no change carries over to the next.
        SetupChecklistInput in = allReady();
        c.change(in);
        const QList<ReadinessItem> items = setupChecklistItems(in);
        // The list keeps its six items whatever their states; an item that is not ready stays in
        // it.
        ASSERT_EQ(items.size(), 6);
        const auto it = std::ranges::find(items, c.id, &ReadinessItem::id);
        // Guards the uses of the iterator below, which would be invalid at the end of the list.
        ASSERT_NE(it, items.end());
        EXPECT_EQ(it->detail, c.detail);
        EXPECT_EQ(it->state, c.state);
        EXPECT_EQ(readyCount(items), c.ready);
    }
}

TEST(SetupChecklist, SixItemsInOrderWithTheirTitles)
{
    // Starts from the struct's defaults. The two permission states are set because they pass
    // straight through to their items, and neither is ready, so the count below must be 0.
    SetupChecklistInput in;
    in.modelName = {};
    in.microphonePermissionState = State::warning;
    in.speechPermissionState = State::actionNeeded;
    const QList<ReadinessItem> items = setupChecklistItems(in);
    QStringList ids, titles;
    for (const ReadinessItem &item : items) {
        ids << item.id;
        titles << item.title;
    }
    EXPECT_EQ(ids, (QStringList{u"ai"_s, u"model"_s, u"mic"_s, u"speech"_s, u"accessibility"_s, u"voice"_s}));
    EXPECT_EQ(titles, (QStringList{u"AI provider connected"_s, u"Model selected"_s, u"Microphone"_s,
                                   u"Speech recognizer"_s, u"Accessibility bus"_s, u"Voice ready"_s}));
    EXPECT_EQ(readyCount(items), 0);
    // Confirms the starting point that the counts in ItemsFollowTheirInputs rely on.
    EXPECT_EQ(readyCount(setupChecklistItems(allReady())), 6);
}

class ChecklistPanel : public test::InspectorTest {};

TEST_F(ChecklistPanel, ShowsTheModelsChecksAndUpdatesOnlyTheRowThatChanged)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    ProviderConfiguration config = m.providerConfig();
    // Clearing the model name leaves at least this item unfinished, whatever else the started
    // model has set up.
    config.modelName = {};
    ModelProbe::set<AppModel::Field::providerConfig>(m, config);
    SetupChecklistPanel panel(m);
    show(panel, 300);

    EXPECT_EQ(panel.rowIDs(), (QList<QString>{u"ai"_s, u"model"_s, u"mic"_s, u"speech"_s, u"accessibility"_s, u"voice"_s}));
    // Made by the same function from the same model, so the loop checks that the panel passes the
    // items on faithfully. The literal values for the model row follow after it.
    const QList<ReadinessItem> expected = setupChecklistItems(SetupChecklistInput::of(m));
    for (const ReadinessItem &item : expected) {
        SCOPED_TRACE(item.id.toStdString());
        ChecklistRow *row = panel.row(item.id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->titleLabel()->text(), item.title);
        EXPECT_EQ(row->detailLabel()->text(), item.detail);
        EXPECT_EQ(row->symbol()->symbol(), ChecklistRow::look(item.state).symbol);
        EXPECT_EQ(row->symbol()->color(), ChecklistRow::look(item.state).color);
    }
    EXPECT_EQ(panel.row(u"model"_s)->detailLabel()->text(), u"Choose a model"_s);
    EXPECT_EQ(panel.row(u"model"_s)->symbol()->symbol(), u"circle"_s);
    EXPECT_EQ(panel.row(u"model"_s)->symbol()->color(), ViewColor(ColorRole::secondary));
    const int before = readyCount(expected);
    // The model item is not ready, so five is the most there can be.
    EXPECT_LE(before, 5);
    EXPECT_EQ(panel.countLabel()->text(), QString::number(before) + u"/6"_s);

    // The row pointers in display order, to be compared after the update; a rebuilt or a moved row
    // would both show.
    QList<ChecklistRow *> rows;
    for (const QString &id : panel.rowIDs())
        rows << panel.row(id);
    // This makes the provider item ready and no other, so the count goes up by exactly one: from
    // 2/6 it would become 3/6. The row's detail changes from the advice to the provider's name.
    ModelProbe::setProviderTestStatus(m, u"connected"_s);
    EXPECT_EQ(panel.row(u"ai"_s)->detailLabel()->text(), m.providerConfig().providerName);
    EXPECT_EQ(panel.row(u"ai"_s)->symbol()->symbol(), u"checkmark.circle.fill"_s);
    EXPECT_EQ(panel.row(u"ai"_s)->symbol()->color(), ViewColor(NamedColor::green));
    EXPECT_EQ(panel.countLabel()->text(), QString::number(before + 1) + u"/6"_s);
    QList<ChecklistRow *> after;
    for (const QString &id : panel.rowIDs())
        after << panel.row(id);
    EXPECT_EQ(after, rows) << "rows are kept, not rebuilt";

    // The status needs only to begin with "Ready"; the words after it do not appear in the row,
    // which has a fixed text for this state.
    ModelProbe::set<AppModel::Field::computerControlStatus>(m, u"Ready for clicks"_s);
    EXPECT_EQ(panel.row(u"accessibility"_s)->detailLabel()->text(), u"Desktop control ready"_s);
    EXPECT_EQ(panel.row(u"accessibility"_s)->symbol()->color(), ViewColor(NamedColor::green));
}

TEST_F(ChecklistPanel, ShortcutPanelShowsTheFixedRowsAndTheModelsStatus)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    ShortcutPanel panel(m);
    show(panel, 300);
    QStringList keys, texts;
    // Keys and texts are gathered from the same rows in one pass, so the lists below also fix
    // which text belongs to which keys.
    for (const ShortcutRow *row : panel.rows()) {
        keys << row->keysLabel()->text();
        texts << row->textLabel()->text();
    }
    EXPECT_EQ(keys, (QStringList{u"Ctrl Alt Space"_s, u"Ctrl Alt M"_s, u"Ctrl Alt L"_s}));
    EXPECT_EQ(texts, (QStringList{u"Talk or stop"_s, u"Open minibar"_s, u"Look at screen"_s}));
    // The panel must show the status the model already has when it is built, not only later
    // changes.
    EXPECT_EQ(panel.statusLabel()->text(), m.shortcutStatus());

    m.setShortcutStatus(u"Shortcuts installed."_s);
    EXPECT_EQ(panel.statusLabel()->text(), u"Shortcuts installed."_s);
    // Twelve copies of 22 characters make 264, too long for two lines at this width. The label
    // must stop at two and elide the rest, which can be read only after settle() has let the
    // layout run.
    m.setShortcutStatus(u"Talk or stop pressed. "_s.repeated(12));
    settle();
    EXPECT_EQ(panel.statusLabel()->visibleLines().size(), 2);
    EXPECT_TRUE(panel.statusLabel()->isElided());
}

} // namespace
