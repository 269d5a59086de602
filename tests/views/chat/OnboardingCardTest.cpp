/*
 * Checks the chat's onboarding and setup cards at two levels. The chip rules are tested as a pure
 * function from a plain readiness value to a list of flags, with no model or window. The other
 * tests run a real ChatView over a harness-built AppModel, change that model through ModelProbe or
 * by clicking, and read the result back from the widgets, the model, its log and the stored
 * defaults. Those defaults belong to the harness and outlive a model, which is what lets a test
 * restart the app and see what was remembered.
 */
#include "ChatPanelsSupport.h"

#include "views/chat/ChatView.h"
#include "views/components/ElidingLabel.h"
#include "views/components/IconLabel.h"
#include "views/chat/OnboardingCard.h"
#include "views/tabs/safety/SafetyTabView.h"
#include "views/chat/SetupCard.h"
#include "views/components/StatusDot.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"

#include <QLayout>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

// The AI chip turns ready on this text, given a model name, while "Could not save API key" leaves
// it off, so the wording is part of the rule and not just display.
const QString kKeySaved = u"API key saved in keyring"_s;
const QString kVoiceKeySaved = u"Voice API key saved in keyring"_s;
const QString kOnboardingKey = u"tavro-agent-onboarding-complete"_s;

// A first launch: a model name, no keys, the system voice, control not yet allowed.
OnboardingReadiness firstLaunch()
{
    // Filled by position, and five of the six values are strings, so two swapped ones would still
    // compile. The order is key status, model name, voice provider, voice key status, voice turn
    // state, control status.
    return {u"No API key saved"_s, u"gpt-4o-mini"_s, u"macos"_s, u"No voice API key saved"_s, VoiceTurnState::idle,
            u"Accessibility permission needed"_s};
}

QList<bool> readiness(const OnboardingReadiness &r)
{
    // Keeps the order of onboardingChipStates, so a whole row of chips compares against one list
    // and a change that leaks into a neighbouring chip shows up too.
    QList<bool> ready;
    for (const OnboardingChipState &chip : onboardingChipStates(r))
        ready.append(chip.isReady);
    return ready;
}

TEST(OnboardingChips, EachRuleHoldsOnlyOnItsOwnCondition)
{
    // The titles are checked first because the flag lists below are read by position: a reordered
    // chip fails here by name.
    QStringList titles;
    for (const OnboardingChipState &chip : onboardingChipStates(firstLaunch()))
        titles.append(chip.title);
    EXPECT_EQ(titles, (QStringList{u"AI"_s, u"Model"_s, u"Voice"_s, u"Mic"_s, u"Control"_s}));

    // One change to the first-launch state and the flags of all five chips after it. Unchanged,
    // that state gives {false, true, true, true, false}: no key, a model name, the system voice
    // that needs no key, an idle microphone, no control permission.
    struct Case {
        const char *name;
        std::function<void(OnboardingReadiness &)> change;
        QList<bool> ready; // AI, Model, Voice, Mic, Control
    };
    const Case cases[] = {
        {"first launch", [](OnboardingReadiness &) {}, {false, true, true, true, false}},
        {"key saved and a model", [](OnboardingReadiness &r) { r.apiKeyStatus = kKeySaved; },
         {true, true, true, true, false}},
        {"key saved, no model name",
         [](OnboardingReadiness &r) {
             // A saved key alone is not enough for AI: with the model name empty both AI and Model
             // go false, {false, false, true, true, false}.
             r.apiKeyStatus = kKeySaved;
             r.modelName.clear();
         },
         {false, false, true, true, false}},
        {"a failed key save", [](OnboardingReadiness &r) { r.apiKeyStatus = u"Could not save API key"_s; },
         {false, true, true, true, false}},
        {"another voice provider without a key", [](OnboardingReadiness &r) { r.voiceProviderID = u"openai"_s; },
         {false, true, false, true, false}},
        {"another voice provider, failed key save",
         [](OnboardingReadiness &r) {
             // Any provider other than "macos" in these cases needs its own key, and a status that
             // reports a failed save does not count as having one.
             r.voiceProviderID = u"openai"_s;
             r.voiceAPIKeyStatus = u"Could not save voice API key"_s;
         },
         {false, true, false, true, false}},
        {"another voice provider with its key",
         [](OnboardingReadiness &r) {
             // Same rule from the other side: the provider is not the system one, but the
             // saved-key text turns Voice back to true. The AI key is still missing, so AI stays
             // false.
             r.voiceProviderID = u"elevenlabs"_s;
             r.voiceAPIKeyStatus = kVoiceKeySaved;
         },
         {false, true, true, true, false}},
        {"voice failed", [](OnboardingReadiness &r) { r.voiceTurnState = VoiceTurnState::failed; },
         {false, true, true, false, false}},
        {"voice stopped", [](OnboardingReadiness &r) { r.voiceTurnState = VoiceTurnState::stopped; },
         {false, true, true, true, false}},
        {"voice interrupted", [](OnboardingReadiness &r) { r.voiceTurnState = VoiceTurnState::interrupted; },
         {false, true, true, true, false}},
        {"control ready", [](OnboardingReadiness &r) { r.computerControlStatus = u"Ready: Files is in front"_s; },
         {false, true, true, true, true}},
        {"control ready in lower case", [](OnboardingReadiness &r) { r.computerControlStatus = u"ready"_s; },
         {false, true, true, true, false}},
    };
    for (const Case &c : cases) {
        // A fresh state for each case, so that changes do not add up from one case to the next.
        OnboardingReadiness r = firstLaunch();
        c.change(r);
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name
        // tells which one failed.
        EXPECT_EQ(readiness(r), c.ready) << c.name;
    }
}

// Holds the app side and the view on it. Members are destroyed in reverse order, so the view goes
// before the actions, the model and the workspace it was built with; keep it declared last.
class ChatCardsTest : public TabTest {
protected:
    void open(const ModelHarness::Given &given = {})
    {
        model = &harness.start(given);
        view = std::make_unique<ChatView>(*model, actions, harness.workspace);
        show(*view, 800, 900);
    }
    // Acts out quitting and launching again over the same stored defaults. The new model gets the
    // default Given, so whatever it remembers comes from the defaults. Card pointers taken before
    // this call are dangling after it.
    void restart()
    {
        // The view was built on the model, so it has to go first. On a first call it is still
        // null, and reset() does nothing.
        view.reset();
        harness.destroyModel();
        open();
    }
    OnboardingCard *onboarding() const { return view->onboardingCard(); }
    SetupCard *setup() const { return view->setupCard(); }

    ModelHarness harness;
    AppModel *model = nullptr;
    IdleChatActions actions;
    std::unique_ptr<ChatView> view;
};

TEST_F(ChatCardsTest, FirstRunShowsBothCardsOnboardingFirstWithTheirTexts)
{
    open();
    ASSERT_TRUE(onboarding()->isVisible());
    ASSERT_TRUE(setup()->isVisible());
    // The order is checked on screen and, below, as the first two places of the column's layout.
    EXPECT_LT(onboarding()->y(), setup()->y());
    QLayout *column = onboarding()->parentWidget()->layout();
    EXPECT_EQ(column->indexOf(onboarding()), 0);
    EXPECT_EQ(column->indexOf(setup()), 1);

    QStringList onboardingTexts, setupTexts;
    for (ElidingLabel *label : onboarding()->findChildren<ElidingLabel *>())
        onboardingTexts.append(label->text());
    for (ElidingLabel *label : setup()->findChildren<ElidingLabel *>())
        setupTexts.append(label->text());
    for (const QString &text :
         {u"Welcome to Tavro Agent"_s, u"Tavro Agent helps you control your computer with AI, voice, and safe confirmations."_s,
          u"Try now"_s})
        EXPECT_TRUE(onboardingTexts.contains(text)) << text.toStdString();
    EXPECT_TRUE(setupTexts.contains(u"Finish setup"_s));
    EXPECT_TRUE(setupTexts.contains(u"Connect a provider, choose a model, then test it once. Tavro will feel much less "
                                    u"mysterious after that."_s));
    EXPECT_EQ(setup()->openSettingsButton()->text(), u"Open Settings"_s);
    EXPECT_EQ(setup()->openSettingsButton()->buttonStyle(), ButtonStyle::borderedProminent);
    EXPECT_EQ(onboarding()->doneButton()->buttonStyle(), ButtonStyle::borderedProminent);

    // Title and prompt are joined into one string, so a prompt attached to the wrong button fails
    // as well as a wrong order.
    QStringList examples;
    for (ExampleCommandButton *b : onboarding()->examples())
        examples.append(b->title() + u" -> "_s + b->prompt());
    EXPECT_EQ(examples, (QStringList{
                            u"Summarize file -> Summarize the file I upload and give me the key points."_s,
                            u"Draft message -> Draft a clear message. Do not send it."_s,
                            u"Web research -> Search the web for AI automation tools."_s,
                            u"Computer status -> Advanced computer use status."_s,
                        }));
}

TEST_F(ChatCardsTest, ChipsFollowTheModelAsSoonAsARuleHolds)
{
    open();
    // Positions follow the chip order AI, Model, Voice, Mic, Control, so 0 is AI and 3 is Mic.
    OnboardingChip *ai = onboarding()->chips().at(0);
    OnboardingChip *mic = onboarding()->chips().at(3);
    EXPECT_EQ(ai->title(), u"AI"_s);
    EXPECT_FALSE(ai->isReady());
    EXPECT_EQ(ai->label()->symbolView()->symbol(), u"circle"_s);
    EXPECT_EQ(ai->label()->label()->textColor(), ViewColor(ColorRole::secondary));
    EXPECT_TRUE(mic->isReady());
    EXPECT_EQ(mic->label()->symbolView()->symbol(), u"checkmark.circle.fill"_s);
    EXPECT_EQ(mic->label()->label()->textColor(), ViewColor(NamedColor::green));

    // The test runs no event loop of its own between the change and the check, and keeps using the
    // same chip pointers: the chips are updated in place, not rebuilt.
    ModelProbe::set<AppModel::Field::apiKeyStatus>(*model, kKeySaved);
    EXPECT_TRUE(ai->isReady());
    ModelProbe::setVoiceTurnState(*model, VoiceTurnState::failed);
    EXPECT_FALSE(mic->isReady());
    EXPECT_EQ(mic->label()->symbolView()->symbol(), u"circle"_s);
}

// Dismissed from the card or from the Safety tab: gone at once, logged, stored, and not
// back after a restart.
TEST_F(ChatCardsTest, DismissalFromEitherPlaceIsForGood)
{
    for (const bool fromSafetyTab : {false, true}) {
        SCOPED_TRACE(fromSafetyTab ? "Safety tab" : "card");
        // Without this the second round would start with the flag stored by the first, and the
        // card would never show.
        harness.defaults.remove(kOnboardingKey);
        restart();
        ASSERT_TRUE(onboarding()->isVisible());
        // Counted beforehand so that the check is for exactly one new entry, whatever the log
        // already holds.
        const qsizetype logged = logMessages(*model).count(u"First-run onboarding dismissed."_s);
        if (fromSafetyTab) {
            // This tab is a separate widget sharing only the model with the chat view, so the card
            // can learn of the click only through the model.
            SafetyTabView safety(*model);
            auto *markDone = safety.findChild<StyledButton *>(u"markDoneButton"_s);
            ASSERT_TRUE(markDone);
            markDone->click();
        } else {
            QTest::mouseClick(onboarding()->doneButton(), Qt::LeftButton);
        }
        EXPECT_FALSE(onboarding()->isVisible());
        EXPECT_TRUE(model->hasCompletedOnboarding());
        EXPECT_EQ(logMessages(*model).count(u"First-run onboarding dismissed."_s), logged + 1);
        // Compared as an optional, so a missing value fails just as a stored false does.
        EXPECT_EQ(harness.defaults.boolean(kOnboardingKey).optional(), std::optional<bool>(true));

        restart();
        EXPECT_FALSE(onboarding()->isVisible());
        EXPECT_TRUE(model->hasCompletedOnboarding());
    }
}

TEST_F(ChatCardsTest, TabButtonsOnlyAskForTheirTab)
{
    open();
    QSignalSpy asked(view.get(), &ChatView::tabRequested);
    const std::pair<QAbstractButton *, PanelTab> cases[] = {
        {onboarding()->tabButton(PanelTab::settings), PanelTab::settings},
        {onboarding()->tabButton(PanelTab::tasks), PanelTab::tasks},
        {onboarding()->tabButton(PanelTab::safety), PanelTab::safety},
        {setup()->openSettingsButton(), PanelTab::settings},
    };
    for (const auto &[button, tab] : cases) {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_FALSE(asked.isEmpty());
        // Taking the signal out leaves the spy empty for the next button. Settings is expected
        // twice, and a leftover signal could otherwise pass for a later click.
        EXPECT_EQ(asked.takeLast().at(0).value<PanelTab>(), tab);
    }
    EXPECT_EQ(onboarding()->tabButton(PanelTab::safety)->text(), u"Safety"_s);
    EXPECT_TRUE(onboarding()->isVisible()) << "the cards stay as they are";
    EXPECT_TRUE(setup()->isVisible());
}

TEST_F(ChatCardsTest, SetupCardShowsTheFirstThreeReadinessRowsAndGoesWhenSetUp)
{
    open({.onboardingCompleted = true});
    EXPECT_FALSE(onboarding()->isVisible());
    ASSERT_TRUE(setup()->isVisible());
    // The model has five rows and the card shows the first three, in the model's order.
    ASSERT_EQ(model->readinessItems().size(), 5);
    EXPECT_EQ(setup()->chipOrder(), (QList<QString>{u"provider"_s, u"model"_s, u"connection"_s}));
    ReadinessChip *provider = setup()->chip(u"provider"_s);
    EXPECT_EQ(provider->item(), model->readinessItems().at(0));
    EXPECT_EQ(provider->dot()->color(), ViewColor(NamedColor::red));
    EXPECT_EQ(provider->dot()->width(), 7);
    EXPECT_EQ(setup()->chip(u"connection"_s)->dot()->color(), ViewColor(NamedColor::yellow));
    // The chips share the row's width.
    EXPECT_LE(std::abs(provider->width() - setup()->chip(u"connection"_s)->width()), 1);

    ModelProbe::set<AppModel::Field::apiKeyStatus>(*model, kKeySaved);
    EXPECT_TRUE(setup()->isVisible()) << "still not tested";
    EXPECT_EQ(provider->dot()->color(), ViewColor(NamedColor::green));
    // The pointer taken before the change is still the chip in use, so rows are updated by id and
    // not replaced.
    EXPECT_EQ(setup()->chip(u"provider"_s), provider) << "a changed row keeps its chip";
    // The key was already saved above, so the successful connection test is the last thing the
    // card was waiting for.
    ModelProbe::set<AppModel::Field::providerTestStatus>(*model, u"Connected to the provider."_s);
    EXPECT_FALSE(setup()->isVisible());
}

TEST_F(ChatCardsTest, ExampleCommandSubmitsOnlyItsPrompt)
{
    open({.safetyMode = u"Ask before actions"_s});
    // A draft and a waiting file are set up first, as the things an ordinary send could take
    // along; both must be untouched after the click.
    model->setTypedMessage(u"half-typed thought"_s);
    const ChatAttachment pending{QUuid::createUuid(), QUrl::fromLocalFile(u"/home/user/notes.txt"_s), u"notes.txt"_s,
                                 ChatAttachment::Kind::file, 1200, {}};
    ModelProbe::setPendingAttachments(*model, {pending});
    // Also the index of the first message the click adds: with 2 messages before, the prompt is
    // at(2). More may follow it, hence the check for greater rather than for exactly one more.
    const qsizetype before = model->messages().size();

    ExampleCommandButton *status = onboarding()->examples().at(3);
    // Guards the index above: if the examples are reordered, the test stops here instead of
    // submitting another prompt.
    ASSERT_EQ(status->title(), u"Computer status"_s);
    QTest::mouseClick(status, Qt::LeftButton);

    ASSERT_GT(model->messages().size(), before);
    const ChatMessage &asked = model->messages().at(before);
    EXPECT_EQ(asked.role, ChatMessage::Role::user);
    EXPECT_EQ(asked.content, u"Advanced computer use status."_s);
    EXPECT_TRUE(asked.attachments.isEmpty());
    EXPECT_EQ(model->typedMessage(), u"half-typed thought"_s);
    EXPECT_EQ(model->pendingAttachments(), QList<ChatAttachment>{pending});
    EXPECT_TRUE(onboarding()->isVisible()) << "running an example does not dismiss the card";
}

} // namespace
} // namespace tavro::test
