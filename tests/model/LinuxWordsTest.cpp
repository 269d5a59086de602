/*
 * Collects texts the program shows, logs or sends to a chat model and fails if one of them uses
 * the words of another desktop. The big test feeds one Walk from two sides: static tables,
 * catalogs and prompts are read directly, while texts that depend on state are read from models
 * started in harnesses and moved through their states. Walk passes each text to
 * namesAnotherDesktop() and keeps the offenders with their place, and the list must be empty at
 * the end. Two smaller tests pin down what that detector counts as a hit and check that a stored
 * connector note in old words is shown in the current ones.
 */
#include "models/KeyStatusTexts.h"
#include "platform/GlobalShortcuts.h"
#include "services/AgentToolCatalog.h"
#include "services/ProviderCatalog.h"
#include "services/VoicePromptBuilder.h"
#include "services/VoiceProviderCatalog.h"
#include "core/StoredJson.h"
#include "services/SocialConnectorStore.h"
#include "windows/ShellCommands.h"

#include "support/Coro.h"
#include "support/ModelHarness.h"
#include "support/OtherDesktopWords.h"
#include "support/QStringPrinter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using test::LocalHttpServer;

namespace {

using Authorization = SpeechRecognizer::Authorization;

// Every text walked, and those that name another desktop with where they were found.
class Walk {
public:
    // Every text adds to the count, but an offender is listed once per place. The planner requests
    // are repeated under each safety mode, and without the contains() check one bad text would
    // fill the report with copies.
    void add(const QString &where, const QString &text)
    {
        ++m_count;
        const QString place = where + u": "_s + text;
        if (test::namesAnotherDesktop(text) && !m_found.contains(place))
            m_found.append(place);
    }
    // Lets callers pass a braced list of texts that share one place; each still goes through the
    // single-text overload, so counting and duplicates work the same way.
    void add(const QString &where, const QStringList &texts)
    {
        for (const QString &text : texts)
            add(where, text);
    }
    // Walks what a planned task says about itself. Most arguments of an action repeat the user's
    // own words, which may name anything, so they are left out.
    void task(const QString &where, const AgentTask &task)
    {
        add(where, task.explanation);
        add(where, task.steps);
        add(where, task.requiredTools);
        add(where, task.expectedResult);
        add(where, task.fallback);
        add(where, toText(task.category));
        // The only arguments that come from the planner's own rows rather than the request.
        if (const auto *open = task.action.as<action::OpenApp>())
            add(where, open->name);
        // as<>() gives null when the action is of another kind, so at most one of these two
        // branches adds a text.
        if (const auto *press = task.action.as<action::PressShortcut>())
            add(where, press->shortcut);
    }

    int count() const { return m_count; }
    const QStringList &found() const { return m_found; }

private:
    int m_count = 0;
    QStringList m_found;
};

// Only reads the model, so the texts are those of its present state. Callers that change a fake
// service must call the matching refresh method first, or the old texts are walked again.
void walkModel(Walk &walk, const QString &where, const AppModel &m)
{
    for (const ReadinessItem &item : m.readinessItems())
        walk.add(where + u" readiness"_s, {item.title, item.detail});
    const LaunchReadinessSummary launch = m.launchReadiness();
    walk.add(where + u" launch readiness"_s, {launch.title, launch.detail, m.launchReadinessChatSummary()});
    for (const LaunchReadinessItem &item : launch.items)
        walk.add(where + u" launch readiness"_s, {item.title, item.detail, toText(item.category)});
    for (const VoiceDiagnosticItem &item : m.voiceDiagnostics())
        walk.add(where + u" voice diagnostics"_s, {toText(item.layer), item.detail});
    for (const AgentToolDescriptor &tool : m.agentTools())
        walk.add(where + u" tools"_s, {tool.title, tool.summary, tool.toolset, tool.status, toText(tool.permission),
                                       toText(tool.confirmationPolicy)});
    // These are single status lines with no list behind them. A new status getter on the model has
    // to be added here by hand to be covered.
    walk.add(where + u" statuses"_s,
             {m.permissionMessage(), m.computerControlStatus(), m.launchAtLoginStatus(),
              m.microphonePermissionDetail(), m.speechPermissionDetail(), m.screenRecordingPermissionDetail(),
              m.shortcutStatus(), m.apiKeyStatus(), m.voiceAPIKeyStatus(), m.voiceTestStatus(),
              m.providerTestStatus(), m.modelRefreshStatus(), m.routineStatus(), m.mcpStatusText(),
              m.socialStatusText(), m.voiceConfig().providerName, m.activeApplicationName()});
    for (const ChatMessage &message : m.messages())
        walk.add(where + u" messages"_s, message.content);
    for (const LocalLogEntry &entry : m.logs())
        walk.add(where + u" log"_s, entry.message);
}

} // namespace

TEST(LinuxWords, EveryBuiltInTableCatalogAndPromptSpeaksOfThisDesktop)
{
    // One Walk serves the whole test, so a single run reports every offender from all the sections
    // below instead of stopping at the first.
    Walk walk;

    // The planner: one request per row, under every safety mode (the first two rows are
    // the modes' own), then every shortcut and app the rows name.
    const QStringList oneRequestPerRow{
        u"Delete my file"_s, u"What is on my screen?"_s, u"accessibility status"_s,
        u"Which MCP connectors are ready?"_s, u"Use an agent swarm to plan my week"_s, u"Add a routine for news"_s,
        u"routine list"_s, u"What app am I in?"_s, u"list apps"_s, u"Export a bug report"_s,
        u"open the diagnostics reports"_s, u"Check launch readiness"_s, u"Summarize my clipboard"_s,
        u"Copy your last answer to the clipboard"_s, u"Save your last answer as a note"_s, u"Find my notes"_s,
        u"Read note 2 please"_s, u"show note 2"_s, u"List my notes"_s, u"Focus app Files"_s, u"Scroll down"_s,
        u"inspect browser"_s, u"inspect ui"_s, u"open result 2"_s, u"save the result"_s,
        u"Write a message for this job offer"_s, u"Click #12"_s, u"Type this: hello"_s,
        u"Search the web for cheap flights"_s, u"press cmd w"_s, u"Draft a LinkedIn post about my launch"_s,
        u"Please search for Swiss Trains"_s, u"Open YouTube"_s, u"open safari"_s, u"Build a website for my bakery"_s,
        u"Tell me a joke"_s};
    // These requests bring further shortcuts and app names to the walk. Their explanations are not
    // put in rows, so they have no effect on the count of 38.
    const QStringList moreArguments{
        u"press command l"_s, u"press cmd a"_s, u"press command c"_s, u"press cmd v"_s, u"press command s"_s,
        u"press enter"_s, u"press escape"_s, u"press tab"_s, u"open chrome"_s, u"open google"_s,
        u"open the browser"_s, u"Show advanced computer use status"_s};
    const AgentPlanner planner;
    // A row is recognized by its explanation, so the same request planned under several modes
    // counts once unless a mode gives it a different answer.
    QSet<QString> rows;
    for (SafetyMode mode : allCases<SafetyMode>()) {
        for (const QString &request : oneRequestPerRow) {
            const AgentTask task = planner.plan(request, mode);
            rows.insert(task.explanation);
            walk.task(u"planner \""_s + request + u"\""_s, task);
        }
        for (const QString &request : moreArguments)
            walk.task(u"planner \""_s + request + u"\""_s, planner.plan(request, mode));
    }
    // The 36 requests of the first list give 38 explanations, because some request is answered by
    // another row under another mode. A new planner row needs a request in that list and a higher
    // number here; otherwise its texts go unwalked.
    EXPECT_EQ(rows.size(), 38) << "every row of the planner is walked once";

    // The defaults are asked for by kind, so they are covered even for a kind that none of the
    // requests above leads to.
    for (ActionKind kind : allCases<ActionKind>()) {
        walk.add(u"task defaults"_s, AgentTask::defaultTools(kind));
        walk.add(u"task defaults"_s, {AgentTask::defaultExpectedResult(kind), AgentTask::defaultFallback(kind),
                                      toText(AgentTask::defaultCategory(kind))});
    }

    // All setup values move together, so two passes show the tools with nothing set up and with
    // everything set up: the flags false and the counts 0, then true and 1.
    for (const bool ready : {false, true}) {
        AgentToolCatalog::Setup setup;
        setup.hasProvider = setup.accessibilityReady = setup.screenRecordingReady = ready;
        setup.mcpEnabledCount = setup.socialEnabledCount = ready ? 1 : 0;
        for (const AgentToolDescriptor &tool : AgentToolCatalog::descriptors(setup))
            walk.add(u"tool catalog"_s, {tool.id, tool.title, tool.summary, tool.toolset, tool.status});
    }
    for (auto permission : allCases<AgentToolDescriptor::Permission>())
        walk.add(u"permissions"_s, toText(permission));
    for (auto policy : allCases<AgentToolDescriptor::ConfirmationPolicy>())
        walk.add(u"confirmation policies"_s, toText(policy));

    // The instructions and trigger phrases are walked along with the visible names, so text meant
    // for a model is held to the same rule.
    for (const TavroSkill &skill : TavroSkill::builtIns()) {
        walk.add(u"skill "_s + skill.id, {skill.name, skill.summary, toText(skill.category), skill.instructions});
        walk.add(u"skill "_s + skill.id, skill.requiredTools);
        walk.add(u"skill "_s + skill.id, skill.triggerPhrases);
    }
    for (auto category : allCases<TavroSkill::Category>())
        walk.add(u"skill categories"_s, toText(category));
    for (const SkillCard &card : SkillCard::defaults())
        walk.add(u"skill card "_s + card.id, {card.title, card.subtitle, card.prompt});

    for (SubagentRole role : allCases<SubagentRole>())
        walk.add(u"subagent roles"_s, toText(role));
    for (const SubagentProfile &profile : SubagentProfile::defaults())
        walk.add(u"subagent "_s + profile.title, {profile.title, profile.purpose, profile.instruction});

    for (const ProviderProfile &provider : ProviderCatalog::providers())
        walk.add(u"provider catalog"_s, {provider.name, provider.notes});
    for (const VoiceProviderProfile &voice : VoiceProviderCatalog::providers())
        walk.add(u"voice catalog"_s, {voice.name, voice.notes, toText(voice.status)});
    walk.add(u"default voice"_s, VoiceConfiguration::defaultConfiguration().providerName);
    for (const MCPConnectorProfile &connector : MCPConnectorProfile::defaults())
        walk.add(u"connector "_s + connector.id, {connector.name, connector.subtitle, connector.notes});
    for (const SocialConnectorProfile &connector : SocialConnectorProfile::defaults())
        walk.add(u"social connector "_s + connector.id, {connector.displayName, connector.notes});

    for (ShortcutCommand command : allCases<ShortcutCommand>())
        walk.add(u"shortcuts"_s, toText(command));
    // Every command is reported as held by another program, which brings out the failure wording
    // of the status and the log line. The success wording comes from allReadyStatus.
    QList<ShortcutGrab> taken;
    for (ShortcutCommand command : allCases<ShortcutCommand>())
        taken.append({command, ShortcutAvailability::heldByAnotherProgram});
    walk.add(u"shortcut status"_s, {ShellCommands::allReadyStatus, ShellCommands::installStatus(taken),
                                    ShellCommands::installLogLine(taken)});
    walk.add(u"key statuses"_s, {kProviderKeySavedStatus, kVoiceKeySavedStatus});

    // The argument 1 only fills the place of an element number; what is checked is the wording
    // around it.
    for (const auto &error :
         {ComputerControlError::accessibilityPermissionMissing(), ComputerControlError::cannotCreateKeyboardEvent(),
          ComputerControlError::noFrontmostApplication(), ComputerControlError::elementCannotPress(1),
          ComputerControlError::elementNotFound(1)})
        walk.add(u"computer control errors"_s, error.message());
    for (const auto &error : {KeychainError::unexpectedStatus(-1), KeychainError::invalidData()})
        walk.add(u"keyring errors"_s, error.message());
    // Two speech states times two microphone states give four guidance texts. The microphone is
    // never authorized here, so each pair has at least one missing permission.
    for (const Authorization speech : {Authorization::denied, Authorization::authorized})
        for (const Authorization microphone : {Authorization::denied, Authorization::restricted})
            walk.add(u"voice permission guidance"_s, AppModel::permissionGuidance({speech, microphone}));

    // Built from empty arguments, so only the prompt's fixed wording is walked.
    walk.add(u"Live Talk prompt"_s, VoicePromptBuilder::systemPrompt({}, {}));

    // Readiness and permission texts in every state the desktop can report.
    for (const bool trusted : {false, true}) {
        // Trusted or not, with no voice configuration or an OpenAI one, makes four combinations.
        // Each gets a fresh harness, so no state carries over from the one before.
        for (const auto &voice : {std::optional<VoiceConfiguration>(),
                                  std::optional(VoiceConfiguration{u"openai"_s, u"OpenAI Voice"_s, u"gpt-4o-mini-tts"_s,
                                                                   u"alloy"_s, u"https://api.openai.com/v1"_s})}) {
            test::ModelHarness h;
            AppModel &m = h.start({.voiceConfig = voice, .accessibilityTrusted = trusted});
            // The check is asynchronous; without the await the first walk could still read the
            // status from before it finished.
            test::await(m.refreshComputerControlStatus(false));
            for (const Authorization a : {Authorization::notDetermined, Authorization::denied,
                                          Authorization::restricted, Authorization::authorized}) {
                // Microphone and speech share each state, while screen capture knows only yes or
                // no and is allowed just for authorized. The fakes are set before the refresh,
                // because the refresh is what carries their state into the model's texts.
                h.recognizer.microphone = h.recognizer.speech = a;
                h.screenCapture.allowed = a == Authorization::authorized;
                m.refreshPrivacyPermissionStatus();
                walkModel(walk, u"model"_s, m);
            }
            for (const LoginItemStatus status : {LoginItemStatus::notRegistered, LoginItemStatus::enabled,
                                                 LoginItemStatus::requiresApproval, LoginItemStatus::notFound}) {
                // Only the login text is walked again, since the rest of the model was covered in
                // the loop above.
                h.loginItem.current = status;
                m.refreshLaunchAtLoginStatus();
                walk.add(u"login item"_s, m.launchAtLoginStatus());
            }
            // The report is taken from the harness's service directly, because its capability
            // titles and details are not among the texts walkModel() reads.
            const AdvancedComputerUseReport report = test::await(h.computerControl.advancedReport());
            walk.add(u"computer use report"_s, report.summary());
            for (const ComputerUseCapability &capability : report.capabilities)
                walk.add(u"computer use report"_s, {capability.title, capability.detail});
        }
    }

    // What a failed browser inspection tells the user without the accessibility bus.
    {
        test::ModelHarness h;
        AppModel &m = h.start({.safetyMode = toText(SafetyMode::autopilotSafe)});
        m.submitUserText(u"Inspect browser."_s, {});
        // The inspection ends later, in the event loop, which qWaitFor() keeps running for up to
        // 10 seconds. The failed state must be reached before the walk, or the failure messages
        // would not be there yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.status() == AppStatus::failed; }, 10000));
        walkModel(walk, u"inspection without the accessibility bus"_s, m);
    }

    // The system prompt a chat model is sent, read off the request it gets.
    {
        test::ModelHarness h;
        // The reply is queued before the message is sent, so the request finds an answer waiting.
        // Its content is just the end-of-stream mark, since only the request is of interest.
        h.server.enqueue(
            LocalHttpServer::chunked(200, {"data: [DONE]\n\n"}, 1, {{"Content-Type", "text/event-stream"}}));
        AppModel &m = h.start({.providerKey = u"sk-local-test"_s,
                               .providerConfig = ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s,
                                                                       h.server.baseAddress(u"/v1/"_s)},
                               .safetyMode = toText(SafetyMode::chatOnly)});
        m.submitUserText(u"Tell me a joke"_s, {});
        // Waiting for the request is enough; the chat need not finish, as the prompt is already in
        // the recorded body.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.server.requests().isEmpty(); }, 10000));
        const QJsonArray sent =
            QJsonDocument::fromJson(h.server.requests().first().body).object().value(u"messages"_s).toArray();
        ASSERT_FALSE(sent.isEmpty());
        // Confirms that the first message is the system prompt. Otherwise the line below could
        // walk the user's joke request and pass without having seen the prompt.
        EXPECT_EQ(sent.first().toObject().value(u"role"_s).toString(), u"system"_s);
        walk.add(u"chat system prompt"_s, sent.first().toObject().value(u"content"_s).toString());
    }

    // Comparing with an empty list, rather than asking isEmpty(), makes a failure print each
    // offending text with its place.
    EXPECT_EQ(walk.found(), QStringList{});
}

TEST(LinuxWords, TheWordsOfAnotherDesktopAreFoundAsWordsOnly)
{
    // Many entries come in pairs that differ in one detail: "System Settings" is a hit but "system
    // settings" is not, "cmd+a" is but "cmd w" is not, "Finder" is but "PhraseFinder" is not. Case
    // is not always decisive, as "MACOS" and "keychain" are hits too. When the detector changes,
    // both halves of a pair have to hold.
    const struct {
        QString text;
        bool names;
    } cases[] = {
        {u"API keys are stored in macOS Keychain"_s, true},
        {u"Saved in the keychain."_s, true},
        {u"Built for MACOS"_s, true},
        {u"Turns a request into macOS/browser steps."_s, true},
        {u"Control your Mac."_s, true},
        {u"Two Macs, one iMac and a MacBook"_s, true},
        {u"Reveal it in Finder."_s, true},
        {u"Opened Safari."_s, true},
        {u"Hold Option and click."_s, true},
        {u"Apple's voices"_s, true},
        {u"Open System Settings."_s, true},
        {u"Grant Screen Recording permission."_s, true},
        {u"Ready. Speech Recognition is enabled."_s, true},
        {u"Needs Accessibility permission."_s, true},
        {u"Approve it in Login Items."_s, true},
        {u"Privacy & Security > Microphone"_s, true},
        {u"Pressed cmd+a in Files."_s, true},
        {u"Press CMD+L"_s, true},
        {u"\u2318 Space, \u2325 Space, \u2303 Space"_s, true},

        {u"API keys are stored in the desktop keyring"_s, false},
        {u"Machine learning, macro recorder, Immaculate"_s, false},
        {u"Options and optional settings: pick an option."_s, false},
        {u"PhraseFinder, pathfinder, SafariLike, KeychainService, Applesauce"_s, false},
        {u"press cmd w"_s, false}, // a request as spoken, not a text of the program
        {u"Ctrl+Alt+Space, ctrl+l"_s, false},
        {u"Screen capture needs an X11 session."_s, false},
        {u"Speech recognition and the speech recognizer's model files"_s, false},
        {u"Needs the accessibility bus on. Accessibility is enabled."_s, false},
        {u"System Voice, the system settings of the desktop"_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(test::namesAnotherDesktop(c.text), c.names) << c.text.toStdString();
}

TEST(LinuxWords, AMessagingNoteStoredInTheOldWordsShowsInTheKeyringWords)
{
    // The stored list equals the defaults except for the telegram note, so any other difference
    // after loading would come from the model.
    QJsonArray stored;
    for (SocialConnectorProfile profile : SocialConnectorProfile::defaults()) {
        if (profile.id == u"telegram"_s)
            profile.notes = u"Use for remote approval prompts and task-complete notifications. Bot token stays in "
                            "Keychain."_s;
        stored.append(profile.toJson());
    }
    test::ModelHarness h;
    // Must be in the defaults before start(), which is when the model loads its connectors.
    h.defaults.setData(SocialConnectorStore::kDefaultsKey, json::toBytes(stored));
    const AppModel &m = h.start();

    // Loading may replace the note but must neither drop nor add a connector.
    ASSERT_EQ(m.socialConnectors().size(), SocialConnectorProfile::defaults().size());
    // Makes sure that first() is the altered connector in the comparison of notes that follows;
    // with another one in front, that check would prove nothing.
    EXPECT_EQ(m.socialConnectors().first().id, u"telegram"_s);
    EXPECT_EQ(m.socialConnectors().first().notes, SocialConnectorProfile::defaults().first().notes);
    for (const SocialConnectorProfile &profile : m.socialConnectors())
        EXPECT_FALSE(test::namesAnotherDesktop(profile.notes)) << profile.notes.toStdString();
}
