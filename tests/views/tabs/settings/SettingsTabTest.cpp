/*
 * Tests the settings tab from both sides: what it fills from a stored configuration, and what its
 * fields, pickers, steppers and buttons hand back to the AppModel and its stores. Each test starts
 * a ModelHarness, builds the tab and works the widgets by object name. The tab has its own draft
 * of provider, address, model and keys, so checks tell apart the draft, the model's configuration
 * in memory and the stored one, which Save writes. Network and keyring results come later and are
 * waited for with eventually; a LogCapture tells whether an action is built and whether a key
 * leaked into the log. The last test runs inside a real, active ChatPanelView because it depends
 * on layout and keyboard input.
 */
#include "views/components/ElidingLabel.h"
#include "views/components/HealthRow.h"
#include "views/components/SettingsControls.h"
#include "views/tabs/settings/SettingsTabView.h"
#include "views/components/StatusDot.h"
#include "views/components/StyledButton.h"
#include "views/mainwindow/ChatPanelView.h"

#include "views/MainWindowFixture.h"
#include "views/OnScreen.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include "views/tabs/TabTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;
using namespace tavro::test;
using State = ReadinessItem::State;

namespace {

// Name, model and address all differ from what the "Custom OpenAI-compatible" row fills in, so a
// tab that applied that row on opening would be noticed.
const ProviderConfiguration kStoredCustom{u"custom"_s, u"Team Gateway"_s, u"team-model-7"_s,
                                          u"https://gateway.example.org/v1"_s};

// Returns the entries in the picker's order, so comparisons catch a wrong order and duplicates as
// well as absent entries.
QStringList pickerTexts(QComboBox *picker)
{
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts.append(picker->itemText(i));
    return texts;
}

// A stored custom provider with its own name, address and model survives the tab being
// opened and a Save without edits: filling runs no handler, so nothing of the catalog
// row replaces what was stored.
TEST(SettingsTab, FillingKeepsAStoredCustomProviderAndSaveWritesBackWhatWasRead)
{
    ModelHarness h;
    AppModel &model = h.start({.providerConfig = kStoredCustom});
    // The seed has to be in the model before the tab exists; otherwise later differences could not
    // be blamed on the tab.
    ASSERT_EQ(model.providerConfig(), kStoredCustom);
    // Opened before the tab is built, so that a handler run during filling leaves its trace here.
    LogCapture log;

    SettingsTabView tab(model);
    EXPECT_EQ(model.providerConfig(), kStoredCustom);
    // The store is checked apart from the model: filling could leave the one right and still write
    // to the other.
    EXPECT_EQ(h.providerSettings.loadConfiguration(), kStoredCustom);
    EXPECT_EQ(tab.selectedProviderID(), u"custom"_s);
    EXPECT_EQ(tab.customProviderName(), u"Team Gateway"_s);
    EXPECT_EQ(tab.baseURL(), u"https://gateway.example.org/v1"_s);
    EXPECT_EQ(tab.selectedModel(), u"team-model-7"_s);
    EXPECT_EQ(child<QLineEdit>(tab, u"providerNameField"_s)->text(), u"Team Gateway"_s);
    // With a name in it the field keeps its title: a label beside it, not the placeholder.
    auto *nameField = child<QLineEdit>(tab, u"providerNameField"_s);
    // isVisibleTo asks whether the field would show if the tab did. The tab is never shown here,
    // so isVisible() would be false in any case.
    EXPECT_TRUE(nameField->isVisibleTo(&tab));
    const QList<QLabel *> titles = child<QWidget>(tab, u"providerNameRow"_s)->findChildren<QLabel *>();
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0]->text(), u"Provider name"_s);
    // The buddy link ties the title to its field, for its shortcut and for assistive tools, and
    // not merely by position.
    EXPECT_EQ(titles[0]->buddy(), nameField);
    EXPECT_TRUE(titles[0]->isVisibleTo(&tab));
    EXPECT_EQ(child<QLineEdit>(tab, u"baseURLField"_s)->text(), u"https://gateway.example.org/v1"_s);
    EXPECT_EQ(child<QComboBox>(tab, u"modelPicker"_s)->currentText(), u"team-model-7"_s);
    EXPECT_EQ(child<QComboBox>(tab, u"providerPicker"_s)->currentText(), u"Custom OpenAI-compatible"_s);
    // A line about applyProviderSelection would mean that setting the picker while filling had run
    // the handler meant for a user's choice.
    EXPECT_FALSE(notBuiltYet(log, "applyProviderSelection"));

    click(child<StyledButton>(tab, u"saveButton"_s));
    // The store already equals the expected value before the click, so this wait can end at once.
    // What matters is that the comparisons after it still hold.
    EXPECT_TRUE(eventually([&] {
        return notBuiltYet(log, "saveProviderSettings") || h.providerSettings.loadConfiguration() == kStoredCustom;
    }));
    EXPECT_EQ(model.providerConfig(), kStoredCustom);
    EXPECT_EQ(h.providerSettings.loadConfiguration(), kStoredCustom);
}

TEST(SettingsTab, ProviderWithoutIdentityIsFoundByNameIgnoringCase)
{
    // None of these configurations has a provider id. "groq" and "MISTRAL AI" match a catalog name
    // once case is ignored, and a name that matches none falls to the custom row.
    const struct {
        QString storedName;
        QString selected;
    } cases[] = {
        {u"groq"_s, u"groq"_s},
        {u"MISTRAL AI"_s, u"mistral"_s},
        {u"Someone's own server"_s, u"custom"_s},
    };
    for (const auto &c : cases) {
        ModelHarness h;
        AppModel &model = h.start();
        model.setProviderConfig({std::nullopt, c.storedName, u"m"_s, u"https://h.example.org/v1"_s});
        SettingsTabView tab(model);
        EXPECT_EQ(tab.selectedProviderID(), c.selected) << c.storedName.toStdString();
        // Finding the row must not replace the stored spelling: "MISTRAL AI" stays as it is and
        // does not take the catalog's form.
        EXPECT_EQ(tab.customProviderName(), c.storedName);
    }
}

TEST(SettingsTab, StoredModelMissingFromTheListIsAddedAndSortedOnce)
{
    // Each case gives the model's list, the stored model and the list expected afterwards. For b
    // and A with c stored, c is added and the whole is sorted into A, b, c.
    const struct {
        QStringList list;
        QString stored;
        QStringList shown;
    } cases[] = {
        {{u"b"_s, u"A"_s}, u"c"_s, {u"A"_s, u"b"_s, u"c"_s}},
        // Already there: neither changed nor sorted.
        {{u"b"_s, u"A"_s}, u"b"_s, {u"b"_s, u"A"_s}},
        {{}, u"only"_s, {u"only"_s}},
        // No model name is no model: it is never offered as a blank choice.
        {{u"b"_s, u"A"_s}, u""_s, {u"b"_s, u"A"_s}},
        {{}, u""_s, {}},
    };
    for (const auto &c : cases) {
        ModelHarness h;
        AppModel &model = h.start();
        model.setProviderConfig({u"openai"_s, u"OpenAI"_s, c.stored, u"https://api.openai.com/v1"_s});
        // Set before the tab is built, because the stored model is added while the tab is being
        // filled.
        model.setAvailableModels(c.list);
        SettingsTabView tab(model);
        // The addition goes into the model's own list and not just into the picker, so other
        // readers of that list get it too.
        EXPECT_EQ(model.availableModels(), c.shown) << c.stored.toStdString();
        EXPECT_EQ(pickerTexts(child<QComboBox>(tab, u"modelPicker"_s)), c.shown);
        // Completing the list leaves the configuration alone, also when its model name is empty
        // and the list offers others.
        EXPECT_EQ(model.providerConfig().modelName, c.stored);
    }
}

TEST(SettingsTab, ChoosingAProviderFillsItsRowAndSaveStoresTheRowName)
{
    ModelHarness h;
    AppModel &model = h.start();
    SettingsTabView tab(model);
    auto *nameField = child<QLineEdit>(tab, u"providerNameField"_s);
    LogCapture log;

    // An edit made before the provider is changed. Choosing a row has to replace it with the row's
    // address, so no typed address is carried over to a different provider.
    type(child<QLineEdit>(tab, u"baseURLField"_s), u"https://typed.example.org/v1"_s);
    choose(child<QComboBox>(tab, u"providerPicker"_s), u"Custom OpenAI-compatible"_s);
    EXPECT_TRUE(nameField->isVisibleTo(&tab));
    EXPECT_EQ(nameField->text(), u"Custom OpenAI-compatible"_s);
    EXPECT_EQ(tab.baseURL(), u"http://localhost:1234/v1"_s);
    // Draft and field are checked separately, since the draft could change while the line edit
    // kept the old text.
    EXPECT_EQ(child<QLineEdit>(tab, u"baseURLField"_s)->text(), u"http://localhost:1234/v1"_s);
    EXPECT_EQ(tab.selectedModel(), u"local-model"_s);
    EXPECT_TRUE(notBuiltYet(log, "applyProviderSelection") || model.providerConfig().providerID == u"custom"_s);

    choose(child<QComboBox>(tab, u"providerPicker"_s), u"Groq"_s);
    EXPECT_FALSE(nameField->isVisibleTo(&tab)) << "the field and its title go";
    // The name follows the row even though its field is now hidden, and this is the name Save has
    // to store.
    EXPECT_EQ(tab.customProviderName(), u"Groq"_s);
    EXPECT_EQ(tab.baseURL(), u"https://api.groq.com/openai/v1"_s);
    EXPECT_EQ(tab.selectedModel(), u"llama-3.1-8b-instant"_s);

    click(child<StyledButton>(tab, u"saveButton"_s));
    // Built from the Groq row alone: neither the typed address nor anything from the custom row
    // chosen before may remain.
    const ProviderConfiguration expected{u"groq"_s, u"Groq"_s, u"llama-3.1-8b-instant"_s,
                                         u"https://api.groq.com/openai/v1"_s};
    EXPECT_TRUE(eventually([&] {
        return notBuiltYet(log, "saveProviderSettings") || h.providerSettings.loadConfiguration() == expected;
    }));
}

TEST(SettingsTab, SaveWithAKeyEmptiesTheFieldAndNeverLogsTheKey)
{
    ModelHarness h;
    AppModel &model = h.start();
    SettingsTabView tab(model);
    auto *keyField = child<QLineEdit>(tab, u"apiKeyField"_s);
    EXPECT_EQ(keyField->echoMode(), QLineEdit::Password);
    // Long and unmistakable, so finding it in a log line cannot be a coincidence.
    const QString key = u"sk-settings-tab-key-1234567890"_s;
    LogCapture log;

    type(keyField, key);
    // Shows that the draft held the key before Save, without which the emptiness checks after the
    // click would mean nothing.
    EXPECT_EQ(tab.apiKey(), key);
    click(child<StyledButton>(tab, u"saveButton"_s));
    // Checked right after the click, ahead of the wait for the keyring: the key leaves the field
    // at once and does not stay until the save has finished.
    EXPECT_TRUE(keyField->text().isEmpty());
    EXPECT_TRUE(tab.apiKey().isEmpty());
    EXPECT_TRUE(eventually([&] {
        return notBuiltYet(log, "saveProviderSettings") || model.apiKeyStatus() == u"API key saved in keyring"_s;
    }));
    // Two separate places are searched: the messages captured by LogCapture, and the log list in
    // the model that the user can see.
    EXPECT_FALSE(log.anyMessageHolds(key));
    for (const LocalLogEntry &line : model.logs())
        EXPECT_FALSE(line.message.contains(key));
}

TEST(SettingsTab, TestAndModelsUseTheTypedAddressAndKeepTheKeyField)
{
    ModelHarness h;
    AppModel &model = h.start();
    SettingsTabView tab(model);
    const QString address = h.server.baseAddress(u"/v1"_s);
    const QByteArray models = R"({"data":[{"id":"alpha"},{"id":"beta"}]})";
    // Two equal replies are queued because both buttons send a request of their own: the first
    // answers Test, the second Models.
    h.server.enqueue(LocalHttpServer::body(200, models, {{"Content-Type", "application/json"}}));
    h.server.enqueue(LocalHttpServer::body(200, models, {{"Content-Type", "application/json"}}));
    LogCapture log;

    // The blanks around the address have to be dropped before it is used, or the comparison with
    // the bare address below fails.
    type(child<QLineEdit>(tab, u"baseURLField"_s), u"  "_s + address + u"  "_s);
    type(child<QLineEdit>(tab, u"apiKeyField"_s), u"sk-test-key"_s);
    click(child<StyledButton>(tab, u"testButton"_s));
    // Only the in-memory address changes, trimmed; the field keeps what was typed.
    EXPECT_EQ(model.providerConfig().baseURL, address);
    EXPECT_EQ(child<QLineEdit>(tab, u"apiKeyField"_s)->text(), u"sk-test-key"_s);
    // Waits for the busy flag as well as the text, so the second request starts only after the
    // first has ended. The reply lists alpha and beta, hence "Found 2 models".
    EXPECT_TRUE(eventually([&] {
        return notBuiltYet(log, "testProviderConnection")
               || (!model.isTestingProvider() && model.providerTestStatus() == u"Connected. Found 2 models."_s);
    }));

    // Unlike Save, neither of these buttons may empty the key field, so that a key can be tried
    // out before it is stored.
    click(child<StyledButton>(tab, u"modelsButton"_s));
    EXPECT_EQ(child<QLineEdit>(tab, u"apiKeyField"_s)->text(), u"sk-test-key"_s);
    EXPECT_TRUE(eventually([&] {
        return notBuiltYet(log, "refreshModels")
               || (!model.isRefreshingModels() && model.availableModels() == QStringList{u"alpha"_s, u"beta"_s});
    }));
}

// The key never travels in the clear to another machine: the test is refused before
// anything is sent and the refusal shows in the Connection row.
TEST(SettingsTab, PlainHttpToAnotherHostIsRefusedBeforeSending)
{
    ModelHarness h;
    AppModel &model = h.start();
    SettingsTabView tab(model);
    LogCapture log;

    // The scheme is plain http and the host is not this machine; together these bring about the
    // refusal.
    type(child<QLineEdit>(tab, u"baseURLField"_s), u"http://models.example.org/v1"_s);
    type(child<QLineEdit>(tab, u"apiKeyField"_s), u"sk-plain-http-key"_s);
    click(child<StyledButton>(tab, u"testButton"_s));
    EXPECT_TRUE(eventually([&] {
        return notBuiltYet(log, "testProviderConnection")
               || (!model.isTestingProvider() && model.providerTestStatus().startsWith(u"Connection failed: "_s));
    }));
    // Stated on its own because the wait above also ends when the action is not built; a success
    // text would be wrong in that case too.
    EXPECT_FALSE(model.providerTestStatus().startsWith(u"Connected"_s));
    // A refusal counts as a warning, like every connection text in StatusRowsFollowTheirTexts that
    // does not report success.
    EXPECT_EQ(child<HealthRow>(tab, u"connectionRow"_s)->state(), State::warning);
    EXPECT_FALSE(log.anyMessageHolds(u"sk-plain-http-key"_s));
}

TEST(SettingsTab, BusyFlagsRetitleAndDisableOnlyTheirOwnButton)
{
    ModelHarness h;
    AppModel &model = h.start();
    SettingsTabView tab(model);
    auto *test = child<StyledButton>(tab, u"testButton"_s);
    auto *models = child<StyledButton>(tab, u"modelsButton"_s);

    // The flag is set directly with no request running, so the title and enabled state stay put
    // while they are read.
    ModelProbe::setTestingProvider(model, true);
    EXPECT_EQ(test->text(), u"Testing"_s);
    EXPECT_FALSE(test->isEnabled());
    EXPECT_EQ(models->text(), u"Models"_s);
    EXPECT_TRUE(models->isEnabled());

    // Cleared before the other flag is set, so each half has one busy button and also shows that
    // Test gets its title back.
    ModelProbe::setTestingProvider(model, false);
    ModelProbe::setRefreshingModels(model, true);
    EXPECT_EQ(test->text(), u"Test"_s);
    EXPECT_TRUE(test->isEnabled());
    EXPECT_EQ(models->text(), u"Refreshing"_s);
    EXPECT_FALSE(models->isEnabled());
    // Saving stays possible while the model list is being fetched.
    EXPECT_TRUE(child<StyledButton>(tab, u"saveButton"_s)->isEnabled());
}

TEST(SettingsTab, StatusRowsFollowTheirTexts)
{
    ModelHarness h;
    AppModel &model = h.start();
    SettingsTabView tab(model);
    auto *keychain = child<HealthRow>(tab, u"keychainRow"_s);
    auto *connection = child<HealthRow>(tab, u"connectionRow"_s);
    auto *models = child<HealthRow>(tab, u"modelsRow"_s);

    // The row repeats the status word for word and derives its state from that text, so rewording
    // the status in the model can change the state shown.
    const std::pair<QString, State> keys[] = {
        {u"API key saved in keyring"_s, State::ready},
        {u"No API key saved"_s, State::actionNeeded},
        {u"Could not save API key"_s, State::actionNeeded},
    };
    for (const auto &[text, state] : keys) {
        ModelProbe::setApiKeyStatus(model, text);
        EXPECT_EQ(keychain->state(), state) << text.toStdString();
        EXPECT_EQ(keychain->detailLabel()->text(), text);
    }
    // Case is ignored, and a connection with no models is still ready. "Connection failed" shares
    // its first letters with "Connected" but has to be a warning, so matching on a shorter prefix
    // would be wrong.
    const std::pair<QString, State> tests[] = {
        {u"Connected. Found 0 models."_s, State::ready},
        {u"CONNECTED somewhere"_s, State::ready},
        {u"Provider not tested yet."_s, State::warning},
        {u"Testing OpenAI..."_s, State::warning},
        {u"Connection failed: timed out"_s, State::warning},
    };
    for (const auto &[text, state] : tests) {
        ModelProbe::setProviderTestStatus(model, text);
        EXPECT_EQ(connection->state(), state) << text.toStdString();
    }
    // The state depends on whether the list holds an entry; a single one is enough for ready.
    model.setAvailableModels({});
    EXPECT_EQ(models->state(), State::warning);
    model.setAvailableModels({u"x"_s});
    EXPECT_EQ(models->state(), State::ready);
}

TEST(SettingsTab, ARefreshedListWithoutTheSelectionMovesToItsFirstEntry)
{
    ModelHarness h;
    AppModel &model = h.start();
    model.setProviderConfig({u"openai"_s, u"OpenAI"_s, u"gpt-old"_s, u"https://api.openai.com/v1"_s});
    SettingsTabView tab(model);
    // Taken after the tab was built, so it includes whatever opening it did to the configuration.
    const ProviderConfiguration before = model.providerConfig();

    // An empty list, as after a refresh that found nothing, must not take the selection away or
    // touch the configuration.
    model.setAvailableModels({});
    EXPECT_EQ(tab.selectedModel(), u"gpt-old"_s);
    EXPECT_EQ(model.providerConfig(), before);

    // On opening, a stored model absent from the list is added to it; a list that arrives later
    // wins instead. "gpt-old" is not in it, so the selection moves to its first entry, "gpt-new".
    model.setAvailableModels({u"gpt-new"_s, u"gpt-other"_s});
    EXPECT_EQ(tab.selectedModel(), u"gpt-new"_s);
    EXPECT_EQ(model.providerConfig().modelName, u"gpt-new"_s);
    EXPECT_EQ(child<QComboBox>(tab, u"modelPicker"_s)->currentText(), u"gpt-new"_s);
    // In memory only.
    EXPECT_NE(h.providerSettings.loadConfiguration().modelName, u"gpt-new"_s);

    choose(child<QComboBox>(tab, u"modelPicker"_s), u"gpt-other"_s);
    EXPECT_EQ(model.providerConfig().modelName, u"gpt-other"_s);
}

TEST(SettingsTab, SaveTrimsTheModelAndKeepsTheCurrentOneWhenEmpty)
{
    // The first case is trimmed at both ends, line break included. In the second nothing is
    // selected, so Save has to fall back on the model name the configuration holds at that moment.
    const struct {
        QString selected;
        QString saved;
    } cases[] = {
        {u"  spaced-model \n"_s, u"spaced-model"_s},
        {u""_s, u"current-model"_s},
    };
    for (const auto &c : cases) {
        ModelHarness h;
        AppModel &model = h.start();
        model.setProviderConfig({u"openai"_s, u"OpenAI"_s, c.selected, u"https://api.openai.com/v1"_s});
        SettingsTabView tab(model);
        // Changed after the tab was filled, so the configuration's model and the tab's selection
        // can differ. In the empty case "current-model" can only come from here.
        ProviderConfiguration current = model.providerConfig();
        current.modelName = u"current-model"_s;
        model.setProviderConfig(current);
        // Chosen again because the configuration has just changed under the tab. An empty name is
        // never offered in the picker, so that case has nothing to choose.
        if (!c.selected.isEmpty())
            choose(child<QComboBox>(tab, u"modelPicker"_s), c.selected);
        LogCapture log;
        click(child<StyledButton>(tab, u"saveButton"_s));
        EXPECT_TRUE(eventually([&] {
            return notBuiltYet(log, "saveProviderSettings")
                   || h.providerSettings.loadConfiguration().modelName == c.saved;
        })) << c.selected.toStdString();
    }
}

TEST(SettingsTab, SystemVoiceDisablesItsFieldsAndCloudVoiceNeedsAStoredKey)
{
    ModelHarness h;
    AppModel &model = h.start();
    SettingsTabView tab(model);
    auto *voiceID = child<QLineEdit>(tab, u"voiceIDField"_s);
    auto *keyRow = child<HealthRow>(tab, u"voiceKeyRow"_s);
    auto *testRow = child<HealthRow>(tab, u"voiceTestRow"_s);
    // The checks below describe the system voice, so the test stops if another provider is
    // selected at the start.
    ASSERT_EQ(tab.selectedVoiceProviderID(), u"macos"_s);

    EXPECT_FALSE(child<QLineEdit>(tab, u"voiceBaseURLField"_s)->isEnabled());
    EXPECT_FALSE(voiceID->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(tab, u"voiceKeyField"_s)->isEnabled());
    EXPECT_EQ(voiceID->placeholderText(), u"Selected system voice ID"_s);
    // The same text is set again after a cloud provider is chosen. With the system voice it counts
    // as ready, with a cloud voice it is a warning, so the state depends on the provider as well
    // as the text.
    ModelProbe::setVoiceTestStatus(model, u"Voice not tested yet."_s);
    EXPECT_EQ(keyRow->state(), State::ready);
    EXPECT_EQ(testRow->state(), State::ready);

    LogCapture log;
    choose(child<QComboBox>(tab, u"voiceProviderPicker"_s), u"ElevenLabs"_s);
    EXPECT_EQ(tab.selectedVoiceProviderID(), u"elevenlabs"_s);
    EXPECT_TRUE(voiceID->isEnabled());
    // The field means something different for each provider, and its placeholder has to say so: a
    // system voice's id before, a pasted custom id now.
    EXPECT_EQ(voiceID->placeholderText(), u"Paste custom voice ID here if needed"_s);
    EXPECT_EQ(tab.voiceBaseURL(), u"https://api.elevenlabs.io/v1"_s);
    EXPECT_EQ(tab.selectedVoiceModel(), u"eleven_multilingual_v2"_s);
    EXPECT_TRUE(notBuiltYet(log, "applyVoiceProviderSelection") || model.voiceConfig().providerID == u"elevenlabs"_s);

    // For a cloud voice only a stored key is ready. "Using system voice" is in the table because
    // that status may still stand when the provider changes, and it must not pass for a key.
    const std::pair<QString, State> keys[] = {
        {u"Using system voice"_s, State::warning},
        {u"No voice API key saved"_s, State::warning},
        {u"Could not save voice API key"_s, State::warning},
        {u"Voice API key saved in keyring"_s, State::ready},
    };
    for (const auto &[text, state] : keys) {
        ModelProbe::setVoiceAPIKeyStatus(model, text);
        EXPECT_EQ(keyRow->state(), state) << text.toStdString();
    }
    ModelProbe::setVoiceTestStatus(model, u"Voice not tested yet."_s);
    EXPECT_EQ(testRow->state(), State::warning);
    ModelProbe::setVoiceTestStatus(model, u"Voice test played."_s);
    EXPECT_EQ(testRow->state(), State::ready);
    EXPECT_TRUE(child<StyledButton>(tab, u"testVoiceButton"_s)->isEnabled());

    // A custom voice id reaches the configuration on every edit, untrimmed.
    type(voiceID, u"voice-42 "_s);
    EXPECT_EQ(model.voiceConfig().voiceID, u"voice-42 "_s);

    // This provider can be configured and saved but not tested, so only the test button goes grey.
    choose(child<QComboBox>(tab, u"voiceProviderPicker"_s), u"PlayHT"_s);
    EXPECT_FALSE(child<StyledButton>(tab, u"testVoiceButton"_s)->isEnabled());
    EXPECT_TRUE(child<StyledButton>(tab, u"saveVoiceButton"_s)->isEnabled());
}

TEST(SettingsTab, TestVoiceSavesEmptiesTheKeyAndTestsWithTheTypedKey)
{
    ModelHarness h;
    AppModel &model = h.start();
    SettingsTabView tab(model);
    // Chosen before the log is captured, so only typing the key and pressing the button fall under
    // the search for the key.
    choose(child<QComboBox>(tab, u"voiceProviderPicker"_s), u"OpenAI TTS"_s);
    auto *keyField = child<QLineEdit>(tab, u"voiceKeyField"_s);
    LogCapture log;

    type(keyField, u"sk-voice-key-98765"_s);
    click(child<StyledButton>(tab, u"testVoiceButton"_s));
    // Read before the wait that follows: Test Voice saves first, and the key has to be out of the
    // field and the draft when the click returns.
    EXPECT_TRUE(keyField->text().isEmpty());
    EXPECT_TRUE(tab.voiceAPIKey().isEmpty());
    EXPECT_TRUE(eventually([&] {
        return notBuiltYet(log, "saveVoiceSettings") || model.voiceConfig().providerID == u"openai"_s;
    }));
    EXPECT_FALSE(log.anyMessageHolds(u"sk-voice-key-98765"_s));
}

TEST(SettingsTab, SteppersShowTheirValuesAndStopAtTheirEnds)
{
    ModelHarness h;
    AppModel &model = h.start();
    VoiceTurnSettings settings = model.voiceTurnSettings();
    // A value with a fraction, to show how it is displayed: 22.5 reads "22 sec", not 23.
    settings.maximumListeningDuration = 22.5;
    // The lowest word count allowed, so the decrement button has to be disabled from the start.
    settings.minimumWordCount = 1;
    model.setVoiceTurnSettings(settings);
    SettingsTabView tab(model);
    auto *silence = child<SettingsStepper>(tab, u"silenceDelayStepper"_s);
    auto *words = child<SettingsStepper>(tab, u"minimumSpeechStepper"_s);
    auto *timeout = child<SettingsStepper>(tab, u"listeningTimeoutStepper"_s);
    auto *speed = child<SettingsStepper>(tab, u"voiceSpeedStepper"_s);

    EXPECT_EQ(silence->valueText(), u"1.1 sec"_s);
    EXPECT_EQ(words->valueText(), u"1 words"_s);
    EXPECT_FALSE(words->decrementButton()->isEnabled());
    EXPECT_EQ(timeout->valueText(), u"22 sec"_s);
    EXPECT_EQ(speed->valueText(), u"188"_s);

    click(speed->incrementButton());
    // One press adds 5, from 188 to 193, and the label follows the model's new value.
    EXPECT_EQ(model.voiceTurnSettings().macSpeechRate, 193);
    EXPECT_EQ(speed->valueText(), u"193"_s);
    click(words->incrementButton());
    EXPECT_EQ(model.voiceTurnSettings().minimumWordCount, 2);

    // Ends when the button disables itself at the limit. The count of 30 only keeps a stepper that
    // never stops from hanging the test; it must cover the 2.0 seconds from 2.6 down to 0.6, so
    // steps under about 0.07 would be too small.
    for (int i = 0; i < 30 && silence->incrementButton()->isEnabled(); ++i)
        click(silence->incrementButton());
    // The value is reached by repeated adding of fractions, so it is compared with a small
    // tolerance and not bit by bit.
    EXPECT_DOUBLE_EQ(model.voiceTurnSettings().silenceDelay, 2.6);
    EXPECT_EQ(silence->valueText(), u"2.6 sec"_s);
    EXPECT_FALSE(silence->incrementButton()->isEnabled());
    for (int i = 0; i < 30 && silence->decrementButton()->isEnabled(); ++i)
        click(silence->decrementButton());
    EXPECT_DOUBLE_EQ(model.voiceTurnSettings().silenceDelay, 0.6);
    EXPECT_EQ(silence->valueText(), u"0.6 sec"_s);
    // The two delays without a stepper keep their values.
    EXPECT_EQ(model.voiceTurnSettings().finalTranscriptDelay, settings.finalTranscriptDelay);
    EXPECT_EQ(model.voiceTurnSettings().restartListeningDelay, settings.restartListeningDelay);
}

TEST(SettingsTab, LaunchToggleShowsWhatTheModelReadsBack)
{
    ModelHarness h;
    AppModel &model = h.start();
    SettingsTabView tab(model);
    auto *toggle = child<QCheckBox>(tab, u"launchAtLoginToggle"_s);
    auto *startup = child<HealthRow>(tab, u"startupRow"_s);
    auto *shortcuts = child<HealthRow>(tab, u"shortcutsRow"_s);
    ASSERT_FALSE(toggle->isChecked());
    // Makes the fake refuse the change, so the box would be wrong if it simply kept the click.
    h.loginItem.failure = LoginItemError{u"no autostart folder"_s};
    LogCapture log;

    // A QCheckBox switches itself on when clicked. The tab has to set it back to what the model
    // reports, which is still off.
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(notBuiltYet(log, "setLaunchAtLogin")
                || startup->detailLabel()->text() == u"Could not update login startup: no autostart folder"_s);

    // Comes from the model and not from a click, and has to move the box and the row in the same
    // way.
    ModelProbe::setLaunchAtLogin(model, true, u"Tavro Agent will open automatically when you log in."_s);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(startup->state(), State::ready);
    // The text reports a problem, yet the row stays ready: it passes the message on without
    // judging it.
    model.setShortcutStatus(u"Shortcut Ctrl+Alt+Space is taken."_s);
    EXPECT_EQ(shortcuts->state(), State::ready);
    EXPECT_EQ(shortcuts->detailLabel()->text(), u"Shortcut Ctrl+Alt+Space is taken."_s);
}

TEST(SettingsTab, DiagnosticsRefreshRereadsPermissionsFirst)
{
    ModelHarness h;
    AppModel &model = h.start();
    SettingsTabView tab(model);
    // Changed after the tab was built, so the old answer is still in the model and only the
    // refresh can bring in the new one.
    h.recognizer.microphone = SpeechRecognizer::Authorization::denied;

    click(child<StyledButton>(tab, u"diagnosticsRefresh"_s));
    // Checked in the model before the row, which separates permissions that were not read again
    // from a row that was not redrawn.
    EXPECT_EQ(model.microphonePermissionState(), State::actionNeeded);
    auto *microphone = child<HealthRow>(tab, u"diagnostic-microphone"_s);
    EXPECT_EQ(microphone->titleLabel()->text(), u"Microphone"_s);
    EXPECT_EQ(microphone->state(), State::actionNeeded);
    // The rows are found by the prefix of their object names, so a seventh diagnostic has to be
    // counted here and any other row must avoid that prefix.
    EXPECT_EQ(tab.findChildren<HealthRow *>(QRegularExpression(u"^diagnostic-"_s)).size(), 6);
}

// A key pasted with a line break or a NUL inside is refused at Save. In the main window at
// its smallest, the key's own status row tells why, all of it and as a failure; the row
// beside it keeps its own status; the saved key stays; and what was pasted stays in the
// field, so that the user mends it there and saves it.
TEST(SettingsTab, AKeyRefusedAtSaveIsToldWholeInItsOwnRowAndStaysInItsField)
{
    // Compared as a whole with the row's text below. The length matters too: it has to need more
    // than two lines in the smallest window.
    const QString providerRefusal =
        u"Could not save API key: The API key field holds a line break or a NUL character, which no key has, so "
        "nothing was saved or sent. Copy it again, paste only the key, then press Save."_s;
    const QString voiceRefusal =
        u"Could not save voice API key: The Voice API key field holds a line break or a NUL character, which no key "
        "has, so nothing was saved or sent. Copy it again, paste only the key, then press Save."_s;
    // One entry per button that can take a key. The two voice buttons share a field and a row, and
    // a refused provider key is action needed while a refused voice key is only a warning.
    const struct {
        const char *name;
        QString field, button, row, status;
        State failure;
        QString otherRow, savedStatus;
    } places[] = {
        {"Save", u"apiKeyField"_s, u"saveButton"_s, u"keychainRow"_s, providerRefusal, State::actionNeeded,
         u"modelsRow"_s, u"API key saved in keyring"_s},
        {"Save Voice", u"voiceKeyField"_s, u"saveVoiceButton"_s, u"voiceKeyRow"_s, voiceRefusal, State::warning,
         u"voiceTestRow"_s, u"Voice API key saved in keyring"_s},
        {"Test Voice", u"voiceKeyField"_s, u"testVoiceButton"_s, u"voiceKeyRow"_s, voiceRefusal, State::warning,
         u"voiceTestRow"_s, u"Voice API key saved in keyring"_s},
    };
    // A line break in one and a NUL in the other, each directly after the same twelve characters,
    // so a single mending sequence at the end serves both.
    const QString pasted[] = {u"sk-live-4f9a\nsk-live-4f9a"_s, u"sk-live-4f9a"_s + QChar(u'\0') + u"c1"_s};
    for (const auto &place : places) {
        for (const QString &text : pasted) {
            SCOPED_TRACE(place.name);
            // Percent-encoding makes the two characters readable in a failure message, as %0A and
            // %00.
            SCOPED_TRACE(text.toUtf8().toPercentEncoding().toStdString());
            ModelHarness h;
            // Both keys start out stored, so an overwritten or deleted one is noticed, and both
            // addresses lead to the harness's own server, where a request sent by mistake would be
            // counted.
            AppModel &model = h.start(
                {.providerKey = u"sk-kept"_s,
                 .voiceKey = u"vk-kept"_s,
                 .providerConfig = ProviderConfiguration{u"custom"_s, u"Team Gateway"_s, u"team-model-7"_s,
                                                         h.server.baseAddress(u"/v1"_s)},
                 .voiceConfig = VoiceConfiguration{u"openai"_s, u"OpenAI TTS"_s, u"tts-1"_s, u"alloy"_s,
                                                   h.server.baseAddress(u"/v1"_s)},
                 .onboardingCompleted = true});
            // A filled list gives the models row, the neighbour watched in the first case, a
            // settled state of its own.
            model.setAvailableModels({u"team-model-7"_s, u"team-model-8"_s});
            RecordingActions actions;
            ChatPanelView panel(model, h.workspace, PanelTab::settings, &actions);
            // The smallest size allowed is the hardest case for a long message, since it wraps
            // into the most lines.
            panel.resize(ChatPanelView::minimumContentSize);
            panel.show();
            panel.activateWindow();
            // Keyboard events further down need an active window with a focused field, so the test
            // stops here without one.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
            // The panel's own screen(), the widget of the open tab, and not QWidget's function of
            // that name, which returns a QScreen.
            QWidget &tab = *panel.screen();
            auto *field = child<QLineEdit>(tab, place.field);
            auto *row = child<HealthRow>(tab, place.row);
            auto *other = child<HealthRow>(tab, place.otherRow);
            // Remembered before the paste, to show that the refusal does not spill over into the
            // neighbouring row.
            const QString otherDetail = other->detailLabel()->text();
            const State otherState = other->state();
            LogCapture log;

            paste(field, text);
            // The bad character has to survive the paste. If the field dropped or replaced it,
            // Save would find nothing to refuse.
            ASSERT_EQ(field->text(), text) << "the field holds what was pasted";
            QTest::mouseClick(child<StyledButton>(tab, place.button), Qt::LeftButton);
            // Laid out and painted as the window shows it.
            paintPending();

            ElidingLabel *detail = row->detailLabel();
            EXPECT_EQ(detail->text(), place.status);
            EXPECT_GT(detail->visibleLines().size(), 2) << "the window is narrow enough to need a third line";
            EXPECT_FALSE(detail->isElided());
            // Puts the wrapped lines together again and evens out the blanks, so the comparison
            // fails on a lost word but not on where a line breaks.
            EXPECT_EQ(detail->visibleLines().join(u' ').simplified(), place.status.simplified());
            // An unelided text can still be clipped by its layout, so the height given is compared
            // with the height needed at this width.
            EXPECT_GE(detail->height(), detail->heightForWidth(detail->width())) << "every line has its room";
            EXPECT_EQ(row->state(), place.failure);
            EXPECT_EQ(row->dot()->color(), ViewColor(StatusDot::color(place.failure)));
            EXPECT_EQ(other->detailLabel()->text(), otherDetail);
            EXPECT_EQ(other->state(), otherState);
            EXPECT_EQ(field->text(), text);
            EXPECT_FALSE(model.isSpeaking()) << "no test speaks with a refused key";
            // The secrets are read from the fake keyring itself, under each account, so the check
            // does not rely on the status text. Both are read in every case, as neither button may
            // touch the other's key.
            EXPECT_EQ(h.secrets.item(h.keychain.service(), h.providerSettings.apiKeyAccount()), QByteArray("sk-kept"));
            EXPECT_EQ(h.secrets.item(h.keychain.service(), h.voiceSettings.apiKeyAccount()), QByteArray("vk-kept"));
            EXPECT_TRUE(h.server.requests().isEmpty());
            // Searches for the part before the bad character, which both pasted texts contain, so
            // even a key logged up to that point is found.
            EXPECT_FALSE(log.anyMessageHolds(u"sk-live-4f9a"_s));

            // Mended where it is: the character after "sk-live-4f9a" deleted, then saved again.
            QTest::mouseClick(field, Qt::LeftButton);
            // The click may put the cursor anywhere, so Home comes first. Twelve steps to the
            // right then pass "sk-live-4f9a", and Delete removes the character behind it.
            QTest::keyClick(field, Qt::Key_Home);
            for (int i = 0; i < 12; ++i)
                QTest::keyClick(field, Qt::Key_Right);
            QTest::keyClick(field, Qt::Key_Delete);
            // Asks the model's own rule whether the text is now acceptable; if the wrong character
            // was deleted, the test ends here and not in the wait below.
            ASSERT_FALSE(AppModel::refusesSecretField(field->text()));
            QTest::mouseClick(child<StyledButton>(tab, place.button), Qt::LeftButton);
            EXPECT_TRUE(eventually([&] { return detail->text() == place.savedStatus; })) << detail->text().toStdString();
            // Now that the key is accepted the field is emptied, whereas after the refusal it had
            // to keep its text.
            EXPECT_TRUE(field->text().isEmpty());
            EXPECT_EQ(row->state(), State::ready);
        }
    }
}

} // namespace
