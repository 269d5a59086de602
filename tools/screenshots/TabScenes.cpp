// The management tabs over a filled model and on a first launch: Tasks, Memory, Logs, Agents
// (with the tool registry card), Settings and Safety, each as the window shows it and as its
// whole scrolled column.

#include "Scenes.h"

#include "support/Coro.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "services/VoiceProviderCatalog.h"
#include "views/tabs/ScreenFrame.h"
#include "views/components/StyledButton.h"
#include "views/tabs/agents/AgentsSocialConnectorsCard.h"
#include "views/tabs/agents/AgentsSwarmCard.h"
#include "views/tabs/agents/AgentsTabView.h"
#include "views/tabs/agents/SocialConnectorRow.h"
#include "views/tabs/logs/LogsTabView.h"
#include "views/tabs/memory/MemoryTabView.h"
#include "views/tabs/safety/SafetyTabView.h"
#include "views/tabs/settings/SettingsTabView.h"
#include "views/tabs/tasks/AgentToolRegistryCard.h"
#include "views/tabs/tasks/TasksTabView.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tavro::screens {
namespace {

using Field = AppModel::Field;
using Category = UserMemoryEntry::Category;
using HistoryState = TaskHistoryEntry::State;
using test::ModelHarness;
using test::ModelProbe;
using test::FakeSecretStore;

AgentTask latestPlan()
{
    AgentTask task = AgentTask::make(
        u"Search the web for AI automation tools and open the best result"_s,
        u"I will search the web for AI automation tools, compare the first results and open the most relevant "
        u"one in your browser."_s,
        {u"Open the default browser"_s, u"Search for \"AI automation tools\""_s,
         u"Read the visible results and pick the most relevant one"_s, u"Open it and summarize the page"_s},
        action::BrowserSearch{u"AI automation tools"_s});
    task.category = AgentTask::Category::browserSearch;
    task.requiredTools = {u"Browser"_s, u"Web search"_s, u"Accessibility"_s};
    task.riskLevel = AgentTask::RiskLevel::medium;
    task.requiresConfirmation = true;
    task.expectedResult = u"A browser tab with the best match and a short summary in the chat."_s;
    task.fallback = u"I will leave the search results open so you can choose yourself."_s;
    return task;
}

QList<TaskHistoryEntry> history(const QDateTime &now)
{
    const struct {
        QString title;
        HistoryState state;
        QString risk;
        QString category;
        bool confirmation;
        QString summary;
    } kinds[] = {
        {u"Search the web for AI automation tools"_s, HistoryState::running, u"Medium"_s, u"Browser/search task"_s,
         true, u"Confirmed by user and running."_s},
        {u"Draft a reply to the design review thread"_s, HistoryState::completed, u"Low"_s, u"Drafting task"_s,
         false, u"Draft ready in the chat. Nothing was sent."_s},
        {u"Open Files and show the Downloads folder"_s, HistoryState::completed, u"Medium"_s,
         u"App opening task"_s, false, u"Opened Files."_s},
        {u"Send the weekly report to the team"_s, HistoryState::waitingForConfirmation, u"High"_s,
         u"Sensitive action"_s, true, u"Waiting for your confirmation before anything is sent."_s},
        {u"Click the Export button in the focused app"_s, HistoryState::failed, u"Medium"_s,
         u"Computer control task"_s, true,
         u"Tavro needs the accessibility bus to inspect browser results, click, type, or press keys."_s},
        {u"Type the meeting notes into the editor"_s, HistoryState::paused, u"Medium"_s,
         u"Computer control task"_s, false, u"Task paused because the real mouse moved."_s},
        {u"Publish the landing page"_s, HistoryState::cancelled, u"High"_s, u"Sensitive action"_s, true,
         u"Cancelled before running."_s},
        {u"Summarize my clipboard"_s, HistoryState::planned, u"Low"_s, u"Chat answer"_s, false,
         u"Planned. Tavro will explain before acting."_s},
    };
    QList<TaskHistoryEntry> entries;
    for (int i = 0; i < 50; ++i) {
        const auto &k = kinds[i % std::size(kinds)];
        TaskHistoryEntry e;
        e.id = QUuid::createUuid();
        e.updatedAt = now.addSecs(-qint64(i) * 1700 - 40);
        e.createdAt = e.updatedAt.addSecs(-20);
        e.title = k.title;
        e.userText = k.title;
        e.category = k.category;
        e.risk = k.risk;
        e.requiresConfirmation = k.confirmation;
        e.state = k.state;
        e.summary = k.summary;
        entries.append(e);
    }
    return entries;
}

QList<UserMemoryEntry> memories(const QDateTime &now)
{
    const std::pair<QString, Category> texts[] = {
        {u"I prefer short, direct answers"_s, Category::preferences},
        {u"Use metric units"_s, Category::preferences},
        {u"Call me Sam"_s, Category::preferences},
        {u"Answer in English even when I write in German"_s, Category::preferences},
        {u"Write in a friendly but professional tone"_s, Category::writingStyle},
        {u"Avoid exclamation marks in emails"_s, Category::writingStyle},
        {u"Sign emails with \"Best, Sam\""_s, Category::writingStyle},
        {u"Keep summaries to three bullet points"_s, Category::writingStyle},
        {u"I work on the billing team at a mid-sized software company"_s, Category::workContext},
        {u"Quarterly reports are due on the first Friday of each quarter"_s, Category::workContext},
        {u"My manager is Priya; weekly one-on-ones are on Tuesdays at 10"_s, Category::workContext},
        {u"Stand-up is at 9:15 every weekday"_s, Category::workContext},
        {u"The invoicing project ships in March and uses the new payments service"_s, Category::projectDetails},
        {u"The website builder drafts live in Documents/Tavro Agent/Website Builder"_s,
         Category::projectDetails},
        {u"The launch checklist is in the shared Notes folder"_s, Category::projectDetails},
        {u"Project code name: Northwind"_s, Category::projectDetails},
        {u"Ask before opening Mail"_s, Category::appBehavior},
        {u"Prefer Firefox for browsing tasks"_s, Category::appBehavior},
        {u"Never press Send without showing me the draft first"_s, Category::appBehavior},
        {u"Speak replies only in Live Talk"_s, Category::appBehavior},
    };
    QList<UserMemoryEntry> entries;
    int i = 0;
    for (const auto &[text, category] : texts) {
        entries.prepend(UserMemoryEntry::make(text, category, now.addDays(-20 + i).addSecs(-3600 * i)));
        ++i;
    }
    return entries;
}

QList<SessionSearchResult> searchResults(const QDateTime &now)
{
    const auto hit = [&](ChatMessage::Role role, const QString &text, int daysAgo) {
        return SessionSearchResult{QUuid::createUuid(),
                                   SessionArchiveEntry::make(role, text, {}, now.addDays(-daysAgo)), text};
    };
    return {hit(ChatMessage::Role::user, u"What was the invoice total for the Acme order?"_s, 2),
            hit(ChatMessage::Role::assistant,
                u"The Acme invoice totals 4,280 EUR including VAT. It is due on Friday, and the payment link is in "
                u"the email from the billing team. I can draft a reminder to the customer if you want, or open the "
                u"invoice in the browser so you can check the line items yourself before it goes out."_s,
                2),
            hit(ChatMessage::Role::system, u"Invoice reminder routine created. It is off until you enable it."_s, 5)};
}

QList<LocalLogEntry> logs(const QDateTime &now)
{
    const QString lines[] = {
        u"User: Search the web for AI automation tools"_s,
        u"Planned task: Browser/search task, risk Medium, confirmation required."_s,
        u"User confirmed task: I will search the web for AI automation tools and open the best result."_s,
        u"Opened https://www.google.com/search?q=AI+automation+tools"_s,
        u"Saved memory with user permission."_s,
        u"Task paused because the real mouse moved."_s,
        u"Provider test succeeded for OpenAI."_s,
        u"Promoted queued prompt."_s,
        u"Computer control refresh: Ready. The accessibility bus is on."_s,
        u"Assistant: Here is a short summary of the three most relevant automation tools, with what each costs "
        u"and how they connect to the apps you already use."_s,
    };
    QList<LocalLogEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.append(LocalLogEntry::make(lines[i % std::size(lines)], now.addSecs(-qint64(i) * 47)));
    return entries;
}

// A model with 50 history entries, a queue of 3, 20 memories, search results and 200 log lines.
void fill(AppModel &model)
{
    const QDateTime now = QDateTime::currentDateTime();
    ModelProbe::set<Field::latestPlan>(model, latestPlan());
    ModelProbe::set<Field::taskHistory>(model, history(now));
    const QList<PromptQueueEntry> queue{
        PromptQueueEntry::make(u"Summarize my clipboard."_s, {}, now.addSecs(-65)),
        PromptQueueEntry::make(u"Draft a polite reply to the last email in the thread and keep it under five "
                               u"sentences, mentioning the new delivery date"_s,
                               {}, now.addSecs(-40)),
        PromptQueueEntry::make(u"Create a modern local website for my product idea."_s, {}, now.addSecs(-12))};
    ModelProbe::set<Field::queuedPrompts>(model, queue);
    ModelProbe::set<Field::memories>(model, memories(now));
    model.setMemoryDraft(u"I like replies that end with a next step"_s);
    model.setMemoryCategoryDraft(Category::preferences);
    model.setSessionSearchQuery(u"invoice"_s);
    ModelProbe::set<Field::sessionSearchResults>(model, searchResults(now));
    ModelProbe::set<Field::logs>(model, logs(now));
}

// A first launch: nothing planned, queued, remembered or logged.
void empty(AppModel &model) { ModelProbe::set<Field::logs>(model, QList<LocalLogEntry>{}); }

// The swarm half-way: some specialists done, some working, one waiting, one failed.
void showSwarmInProgress(AppModel &model, const QDateTime &now)
{
    const struct {
        SubagentRole role;
        SubagentRun::State state;
        const char16_t *summary;
    } runs[] = {
        {SubagentRole::researcher, SubagentRun::State::completed,
         u"Three comparable assistants keep routines on a separate page; users asked for one-click runs and a clear "
         u"next-run time. Suggest keeping the numbered badges."},
        {SubagentRole::uxReviewer, SubagentRun::State::running, u"Thinking"},
        {SubagentRole::safetyReviewer, SubagentRun::State::completed,
         u"No outside action without confirmation; connectors stay configuration only."},
        {SubagentRole::planner, SubagentRun::State::running, u"Thinking"},
        {SubagentRole::performanceOptimizer, SubagentRun::State::pending, u"Waiting"},
        {SubagentRole::providerSpecialist, SubagentRun::State::failed,
         u"The provider answered 429: too many requests. Try again in a minute."},
        {SubagentRole::synthesisLead, SubagentRun::State::pending, u"Waiting"},
    };
    QList<SubagentRun> list;
    for (const auto &r : runs) {
        SubagentRun run = SubagentRun::make(r.role, toText(r.role), u"Use agent swarm to review: the Agents tab"_s, now);
        run.state = r.state;
        run.summary = QString::fromUtf16(r.summary);
        list.append(run);
    }
    ModelProbe::set<Field::subagentRuns>(model, list);

    QList<SkillMatch> matches;
    for (const TavroSkill &skill : model.tavroSkills().mid(1, 5))
        matches.append(SkillMatch{QUuid::createUuid(), skill, 6});
    ModelProbe::set<Field::skillMatches>(model, matches);
    model.setTypedMessage(u"  the Agents tab  "_s);
    ModelProbe::set<Field::routineStatus>(model, u"Morning brief is enabled. Tavro will ask before running it."_s);
    QList<AgentRoutine> routines = model.routines();
    if (!routines.isEmpty()) {
        routines[0].isEnabled = true;
        ModelProbe::set<Field::routines>(model, routines);
    }

    QList<MCPConnectorProfile> mcp = model.mcpConnectors();
    if (!mcp.isEmpty()) {
        mcp[1].isEnabled = true;
        mcp[1].status = MCPConnectorProfile::Status::enabled;
        ModelProbe::set<Field::mcpConnectors>(model, mcp);
    }
    QList<SocialConnectorProfile> social = model.socialConnectors();
    if (!social.isEmpty()) {
        social[0].isEnabled = true;
        social[0].status = SocialConnectorProfile::Status::connected;
        social[0].botTokenSaved = true;
        social[0].allowedDestination = u"@tavro-approvals"_s;
        ModelProbe::set<Field::socialConnectors>(model, social);
    }
}

// The settings and safety tabs' sample state: a custom provider with a saved key, a test
// that found two models, log lines, memories and two visible elements.
AppModel &startSettings(ModelHarness &h)
{
    h.permissionProbe.openablePanes = {PermissionProbe::Pane::microphone, PermissionProbe::Pane::accessibility};
    h.recognizer.speech = SpeechRecognizer::Authorization::notDetermined;
    AppModel &model = h.start({.providerKey = u"sk-shot"_s,
                               .providerConfig = ProviderConfiguration{u"custom"_s, u"Team Gateway"_s,
                                                                       u"team-model-7"_s,
                                                                       u"https://gateway.example.org/v1"_s},
                               .safetyMode = u"Ask before actions"_s,
                               .frontApplication = u"Text Editor"_s});
    model.setAvailableModels({u"team-model-7"_s, u"team-model-8"_s});
    ModelProbe::setProviderTestStatus(model, u"Connected. Found 2 models."_s);
    ModelProbe::setLaunchAtLogin(model, false, u"Tavro Agent is not set to open at login."_s);
    model.refreshVoiceDiagnostics();
    for (const QString &line : {u"Provider test succeeded for Team Gateway."_s,
                                u"Safety mode changed to Ask before actions."_s})
        model.appendLog(line);
    ModelProbe::setMemories(model, {UserMemoryEntry::make(u"I prefer short, direct answers."_s,
                                                          UserMemoryEntry::Category::preferences,
                                                          QDateTime::currentDateTimeUtc()),
                                    UserMemoryEntry::make(u"My project is called Harbor."_s,
                                                          UserMemoryEntry::Category::projectDetails,
                                                          QDateTime::currentDateTimeUtc())});
    ModelProbe::setVisibleElements(model, {{1, u"push button"_s, u"Save"_s, {}, u"x 120 y 40 w 80 h 24"_s, true},
                                           {2, u"text"_s, {}, u"Untitled"_s, u"x 0 y 80 w 800 h 500"_s, false}});
    return model;
}

enum class Shot { window, column };

// A tab as the window shows it, or its whole scrolled column as if the window were tall enough.
QPixmap tab(QWidget &view, ScreenFrame &frame, QSize size, Shot shot)
{
    view.resize(size);
    view.show();
    settle();
    if (shot == Shot::window)
        return view.grab();
    QWidget *column = frame.column();
    column->resize(column->width(), column->sizeHint().height());
    settle();
    return column->grab();
}

template <class View>
QPixmap filledTab(void (*prepare)(AppModel &), Shot shot)
{
    ModelHarness harness;
    AppModel &model = harness.start();
    prepare(model);
    View view(model);
    return tab(view, *view.frame(), QSize(900, 820), shot);
}

template <class View>
QPixmap settingsTab(Shot shot)
{
    ModelHarness harness;
    AppModel &model = startSettings(harness);
    View view(model);
    return tab(view, *view.template findChild<ScreenFrame *>(), QSize(860, 760), shot);
}

// The Settings tab's whole column where the keyring is locked, or has not answered in ten seconds.
QPixmap keyringTab(bool silent)
{
    ModelHarness harness;
    const ModelHarness::Given given{.providerKey = u"sk-shot"_s, .keyring = silent ? FakeSecretStore::State::available
                                                                                   : FakeSecretStore::State::locked};
    if (silent)
        harness.secrets.holdAnswers();
    AppModel &model = silent ? harness.build(given) : harness.start(given);
    std::optional<QCoro::Task<void>> load;
    if (silent) {
        load.emplace(model.load());
        harness.clock.advance(AppModel::keyringAnswerTime);
    }
    SettingsTabView view(model);
    return tab(view, *view.findChild<ScreenFrame *>(), QSize(860, 760), Shot::column);
}

// Pasted as a person pastes: a click into the field, Ctrl+A, Ctrl+V.
void pasteInto(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

// The Settings tab's whole column after a chat key and a voice key, each pasted with a line
// break or a NUL in it, were refused at Save and Save Voice.
QPixmap refusedKeysTab()
{
    ModelHarness harness;
    AppModel &model = startSettings(harness);
    model.applyVoiceProviderSelection(VoiceProviderCatalog::provider(u"openai"));
    SettingsTabView view(model);
    view.resize(860, 760);
    view.show();
    view.activateWindow();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&view);
    const struct {
        QString field, button, pasted;
    } saves[] = {
        {u"apiKeyField"_s, u"saveButton"_s, u"sk-proj-4f9a77c1\nsk-proj-4f9a77c1"_s},
        {u"voiceKeyField"_s, u"saveVoiceButton"_s, u"vk-5521"_s + QChar(u'\0') + u"e0"_s},
    };
    for (const auto &save : saves) {
        auto *field = view.findChild<QLineEdit *>(save.field);
        auto *button = view.findChild<StyledButton *>(save.button);
        if (!field || !button)
            return {};
        pasteInto(field, save.pasted);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    return tab(view, *view.findChild<ScreenFrame *>(), QSize(860, 760), Shot::column);
}

// A request typed with markup in it, as the log keeps it, on a desktop without a microphone.
QPixmap markupSafetyTab(Shot shot)
{
    ModelHarness harness;
    harness.permissionProbe.microphone = false;
    harness.recognizer.available = false;
    AppModel &model = startSettings(harness);
    // The recognizer's models are there; only the microphone is missing.
    harness.recognizer.speech = SpeechRecognizer::Authorization::authorized;
    model.refreshPrivacyPermissionStatus();
    model.appendLog(u"User: <b>BOLD</b> <font color=red>red</font> <img src=\"file:///usr/share/pixmaps/debian-logo.png\">"_s);
    // A report exported on a desktop that could not open its folder.
    harness.workspace.openSucceeds = false;
    test::await(model.exportDiagnosticsReport());
    SafetyTabView view(model);
    return tab(view, *view.findChild<ScreenFrame *>(), QSize(860, 760), shot);
}

// A first launch, or a busy model: accessibility on, an editor in front and the swarm half-way.
AppModel &startAgents(ModelHarness &harness, bool busy)
{
    if (!busy)
        return harness.start();
    AppModel &model = harness.start({.accessibilityTrusted = true, .frontApplication = u"Text Editor"_s});
    showSwarmInProgress(model, harness.clock.now());
    return model;
}

// A top-level window as the window manager frames it.
void showFramed(QWidget &window, const QString &title)
{
    window.setWindowTitle(u"Tavro: "_s + title);
    window.setAutoFillBackground(true);
    window.resize(window.minimumWidth() > 0 ? window.minimumWidth() : 960, 780);
    window.move(20, 10);
    window.show();
}

// The Agents tab with the Slack row after a token pasted with a line break was refused at Save.
QPixmap refusedConnectorSecret()
{
    ModelHarness harness;
    AgentsTabView view(harness.start());
    showFramed(view, u"Agents"_s);
    settle(300);
    SocialConnectorRow *slack = view.socialCard()->row(u"slack"_s);
    if (!slack)
        return {};
    view.activateWindow();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&view);
    pasteInto(slack->webhookField(), u"https://hooks.slack.example/services/T0/B0"_s);
    pasteInto(slack->destinationField(), u"#ops"_s);
    pasteInto(slack->secretField(), u"xoxb-2231-fixture\nxoxb-2231-fixture"_s);
    QTest::mouseClick(slack->saveButton(), Qt::LeftButton);
    settle(300);
    view.frame()->ensureWidgetVisible(slack, 0, 40);
    settle(300);
    return grabFromScreen(view);
}

// The Agents tab in a real window, or its whole column.
QPixmap agentsTab(bool busy, Shot shot)
{
    ModelHarness harness;
    AgentsTabView view(startAgents(harness, busy));
    showFramed(view, u"Agents"_s);
    settle(300);
    if (busy)
        view.frame()->ensureWidgetVisible(view.swarmCard()->runsSection(), 0, 0);
    settle(400);
    return shot == Shot::window ? grabFromScreen(view) : view.frame()->column()->grab();
}

QPixmap toolRegistry(bool narrow)
{
    ModelHarness harness;
    AgentToolRegistryCard card(startAgents(harness, narrow));
    if (narrow)
        card.setFixedWidth(460);
    showFramed(card, u"tool registry"_s);
    settle(700);
    return grabFromScreen(card);
}

} // namespace

QList<Scene> tabScenes()
{
    QList<Scene> scenes;
    const auto both = [&](const QString &name, const QString &description, std::function<QPixmap(Shot)> draw) {
        scenes.append({name, description + u" (the window)"_s, [draw] { return draw(Shot::window); }});
        scenes.append({name + u"-full"_s, description + u" (the whole column)"_s, [draw] { return draw(Shot::column); }});
    };
    both(u"tasks"_s, u"the Tasks tab with a plan, a queue of 3 and 50 history entries"_s,
         [](Shot s) { return filledTab<TasksTabView>(fill, s); });
    both(u"memory"_s, u"the Memory tab with 20 memories, a draft and search results"_s,
         [](Shot s) { return filledTab<MemoryTabView>(fill, s); });
    both(u"logs"_s, u"the Logs tab with 200 lines"_s, [](Shot s) { return filledTab<LogsTabView>(fill, s); });
    both(u"tasks-empty"_s, u"the Tasks tab on a first launch"_s, [](Shot s) { return filledTab<TasksTabView>(empty, s); });
    both(u"memory-empty"_s, u"the Memory tab on a first launch"_s,
         [](Shot s) { return filledTab<MemoryTabView>(empty, s); });
    both(u"logs-empty"_s, u"the Logs tab with no lines"_s, [](Shot s) { return filledTab<LogsTabView>(empty, s); });
    both(u"agents-default"_s, u"the Agents tab on a first launch"_s, [](Shot s) { return agentsTab(false, s); });
    both(u"agents-swarm"_s, u"the Agents tab with a swarm half-way, routines and connectors on"_s,
         [](Shot s) { return agentsTab(true, s); });
    scenes.append({u"tool-registry"_s, u"the tool registry card on a first launch"_s, [] { return toolRegistry(false); }});
    scenes.append({u"tool-registry-narrow"_s, u"the tool registry card at 460 points, accessibility on"_s,
                   [] { return toolRegistry(true); }});
    both(u"settings-tab"_s, u"the Settings tab with a custom provider, a saved key and a passed test"_s,
         [](Shot s) { return settingsTab<SettingsTabView>(s); });
    scenes.append({u"settings-keyring-locked"_s, u"the Settings tab while the keyring is locked"_s,
                   [] { return keyringTab(false); }});
    scenes.append({u"settings-keyring-silent"_s, u"the Settings tab when the keyring has not answered in 10 s"_s,
                   [] { return keyringTab(true); }});
    scenes.append({u"settings-key-refused-full"_s,
                   u"the Settings tab after a key and a voice key pasted with a line break or a NUL were refused"_s,
                   [] { return refusedKeysTab(); }});
    scenes.append({u"agents-connector-refused"_s,
                   u"the Agents tab after a Slack token pasted with a line break was refused at Save"_s,
                   [] { return refusedConnectorSecret(); }});
    both(u"safety-tab"_s, u"the Safety tab asking before actions, with log lines and visible elements"_s,
         [](Shot s) { return settingsTab<SafetyTabView>(s); });
    both(u"safety-tab-markup"_s, u"the Safety tab with typed markup in the log, no microphone and a report whose folder did not open"_s,
         [](Shot s) { return markupSafetyTab(s); });
    return scenes;
}

} // namespace tavro::screens
