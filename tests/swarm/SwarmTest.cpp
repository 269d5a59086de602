/*
 * Runs the model's swarm and connector operations against a harness with a local server, stores
 * and a keyring. Swarm tests queue the server's replies first, as requests take them in order of
 * arrival, then run or interrupt runSubagents and compare the runs, the activity text, the log and
 * the posts. Connector tests edit, toggle or check a connector and compare the model's list with
 * the log, the status text, the tool registry and what was stored. Expected reports come from the
 * same services the model uses, so these tests follow the run data, not a fixed wording.
 */
#include "services/SubagentCoordinator.h"

#include "support/ChatPosts.h"
#include "support/Coro.h"
#include "support/LogCapture.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Probe = test::ModelProbe;
using test::LocalHttpServer;

namespace {

const QString kPrompt = u"Review my weekend reading list"_s;
// Each system message must equal a specialist's instruction followed by exactly this text, its
// leading line break included.
const QString kSuffix = u"\nReturn one compact section with concrete bullets. Do not invent completed actions."_s;

// The content goes into the JSON as it is, without escaping, so pass only text free of quotes,
// backslashes and line breaks.
QByteArray reply(const QString &content)
{
    return uR"({"choices":[{"message":{"role":"assistant","content":"%1"}}]})"_s.arg(content).toUtf8();
}

// Not even a response head is sent, so a request given this reply stays in flight until it is
// cancelled or times out.
LocalHttpServer::Reply stalled()
{
    LocalHttpServer::Reply r;
    r.sendHead = false;
    r.end = LocalHttpServer::Reply::End::stall;
    return r;
}

// The model on a provider served by the harness's local server, with a stored key.
AppModel &startWithProvider(test::ModelHarness &h, bool withKey = true)
{
    test::ModelHarness::Given given;
    if (withKey)
        given.providerKey = u"sk-swarm-0123456789"_s;
    // The address comes from the harness's server, so this helper serves the http and the https
    // harness alike.
    given.providerConfig = ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s,
                                                 h.server.baseAddress(u"/v1/"_s)};
    return h.start(given);
}

qsizetype countIn(const QList<SubagentRun> &runs, SubagentRun::State state)
{
    return std::ranges::count(runs, state, &SubagentRun::state);
}

// The action log's lines that report a finished task.
qsizetype completedLines(const AppModel &m)
{
    // Tests compare this count before and after a run, so earlier lines of the same kind do no
    // harm.
    return std::ranges::count_if(m.logs(), [](const LocalLogEntry &e) { return e.message.startsWith(u"Completed: "_s); });
}

// Keeps processing events while it polls, so replies can arrive meanwhile; gives false if the
// condition still fails after ten seconds.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// Which specialist gets which reply depends on the order of arrival, so the checks count states
// and compare sets instead of tying an answer to a position. The slow reply is cut after 20 bytes,
// in the middle of a JSON key, so it parses only once both pieces are joined.
TEST(Swarm, SixSpecialistsAskedAtOnceFinishInTheirOwnOrderWithOneFailure)
{
    test::ModelHarness h;
    AppModel &m = startWithProvider(h);
    const qsizetype expected = h.subagentCoordinator.makeRuns(kPrompt).size();
    ASSERT_EQ(expected, 6) << "an ordinary prompt asks the six base specialists";

    // The first request to arrive is answered slowly, in pieces, after the others; one fails.
    h.server.enqueue(LocalHttpServer::chunked(200, {reply(u"Slow answer"_s).left(20), reply(u"Slow answer"_s).mid(20)},
                                              150));
    h.server.enqueue(LocalHttpServer::body(500, R"({"error":{"message":"Specialist unavailable"}})"));
    // Counts from 3 because the first two arrivals take the slow and the failing reply; the texts
    // are then Answer 3 to Answer 6, which with the slow one makes five successes.
    for (int i = 3; i <= 6; ++i)
        h.server.enqueue(LocalHttpServer::body(200, reply(u"Answer %1"_s.arg(i))));

    QStringList progress;
    // Connected before the swarm starts, or the opening activity line would be missed. Changes
    // that leave no activity are skipped.
    QObject::connect(&m, &AppModel::changed, &m, [&](AppModel::Field f) {
        if (f == AppModel::Field::currentActivity && m.currentActivity())
            progress.append(*m.currentActivity());
    });
    test::LogCapture log;
    test::await(Probe::runSubagents(m, kPrompt, {}));

    ASSERT_EQ(h.server.requests().size(), 6);
    ASSERT_EQ(m.subagentRuns().size(), 6);
    EXPECT_EQ(countIn(m.subagentRuns(), SubagentRun::State::completed), 5);
    EXPECT_EQ(countIn(m.subagentRuns(), SubagentRun::State::failed), 1);
    QSet<QString> answers;
    for (const SubagentRun &run : m.subagentRuns()) {
        SCOPED_TRACE(run.title.toStdString());
        EXPECT_FALSE(run.currentTool);
        // Stops the test here if the count is off, since the lines below index events 0 to 2.
        ASSERT_EQ(run.events.size(), 3);
        EXPECT_EQ(run.events[0], u"Queued"_s);
        EXPECT_EQ(run.events[1], u"Started "_s + run.title + u" review"_s);
        if (run.state == SubagentRun::State::failed) {
            EXPECT_TRUE(run.summary.contains(u"Specialist unavailable"_s)) << run.summary.toStdString();
            EXPECT_EQ(run.events[2], u"Failed: "_s + run.summary);
        } else {
            EXPECT_EQ(run.events[2], u"Completed"_s);
            answers.insert(run.summary);
        }
    }
    // The five texts differ from one another, so equal sets also show that no answer was given to
    // two runs in place of another.
    EXPECT_EQ(answers, (QSet<QString>{u"Slow answer"_s, u"Answer 3"_s, u"Answer 4"_s, u"Answer 5"_s, u"Answer 6"_s}));

    // Every request carries its own specialist's instruction, the prompt and the key.
    QSet<QString> systemPrompts;
    for (const auto &request : h.server.requests()) {
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer sk-swarm-0123456789"));
        const QJsonArray messages = QJsonDocument::fromJson(request.body).object().value(u"messages"_s).toArray();
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages[0].toObject().value(u"role"_s).toString(), u"system"_s);
        EXPECT_EQ(messages[1].toObject().value(u"content"_s).toString(), kPrompt);
        systemPrompts.insert(messages[0].toObject().value(u"content"_s).toString());
    }
    // Built from the roles of the runs themselves, so a request sent with another role's
    // instruction leaves the two sets unequal.
    QSet<QString> wanted;
    for (const SubagentRun &run : m.subagentRuns())
        wanted.insert(h.subagentCoordinator.profile(run.role)->instruction + kSuffix);
    EXPECT_EQ(systemPrompts, wanted);

    // One opening line and one for each finished specialist, seven in all. The failed one counts
    // as reviewed too, so the text reaches 6 of 6 although only five completed.
    EXPECT_EQ(progress, (QStringList{u"Agent swarm is reviewing with 6 specialists..."_s,
                                     u"Agent swarm reviewed 1 of 6 specialists..."_s,
                                     u"Agent swarm reviewed 2 of 6 specialists..."_s,
                                     u"Agent swarm reviewed 3 of 6 specialists..."_s,
                                     u"Agent swarm reviewed 4 of 6 specialists..."_s,
                                     u"Agent swarm reviewed 5 of 6 specialists..."_s,
                                     u"Agent swarm reviewed 6 of 6 specialists..."_s}));
    test::expectPosted(log, m, h.subagentCoordinator.synthesize(kPrompt, m.subagentRuns()), u"complete"_s);
}

// Two answers come back, the rest hang; then the swarm is interrupted.
struct InterruptedSwarm {
    // The member order matters: destruction runs backwards, so the swarm's task goes first, then
    // the cancel source, and the harness it works on last.
    test::ModelHarness h;
    AppModel *model = nullptr;
    CancelSource source;
    // Empty until the model has started, as the task can only be made from a running model.
    std::optional<QCoro::Task<void>> swarm;

    // Returns void because ASSERT_TRUE needs it; a failed wait leaves this method but not the test
    // that called it.
    void startAndWaitForTwoAnswers()
    {
        model = &startWithProvider(h);
        h.server.enqueue(LocalHttpServer::body(200, reply(u"First"_s)));
        h.server.enqueue(LocalHttpServer::body(200, reply(u"Second"_s)));
        // Two answers and four stalls make the six requests that kPrompt leads to.
        for (int i = 0; i < 4; ++i)
            h.server.enqueue(stalled());
        swarm.emplace(Probe::runSubagents(*model, kPrompt, source.token()));
        // Both conditions are needed: two answers could be in before the last requests have
        // reached the server, and a cancellation then would not meet four requests in flight.
        ASSERT_TRUE(waitFor([&] {
            return countIn(model->subagentRuns(), SubagentRun::State::completed) == 2 &&
                   h.server.requests().size() == 6;
        })) << "all six are in flight at once";
    }
    // Call it once, after cancelling: the task is moved out, and without a cancellation the four
    // stalled requests would keep it waiting.
    void finish() { test::await(std::move(*swarm)); }
};

TEST(Swarm, AStopWhileAnswersArriveAbortsTheRestAndShowsThePartialReportWithoutCompleting)
{
    InterruptedSwarm s;
    s.startAndWaitForTwoAnswers();
    AppModel &m = *s.model;
    test::LogCapture log;
    const qsizetype completed = completedLines(m);
    // What a Stop does: the flag, then the job's cancellation.
    Probe::setStopped(m, true);
    // The flag has to be set by now. The next test cancels without it, and there the swarm posts
    // nothing.
    s.source.cancel();
    s.finish();

    EXPECT_EQ(countIn(m.subagentRuns(), SubagentRun::State::completed), 2);
    // Interrupted runs are not turned into failures: they keep the running state and the summary
    // they had, so 2 completed and 4 running still make 6.
    EXPECT_EQ(countIn(m.subagentRuns(), SubagentRun::State::running), 4);
    for (const SubagentRun &run : m.subagentRuns()) {
        if (run.state == SubagentRun::State::running) {
            EXPECT_EQ(run.summary, u"Thinking"_s);
        }
    }
    EXPECT_EQ(m.currentActivity(), u"Agent swarm reviewed 2 of 6 specialists..."_s);
    EXPECT_EQ(completedLines(m), completed) << "a stopped swarm does not report completion";
    EXPECT_NE(m.status(), AppStatus::completed);
    test::expectPosted(log, m, s.h.subagentCoordinator.synthesize(kPrompt, m.subagentRuns()));
}

// The same interruption as above but without the stop flag, so neither a partial report nor a
// completion line may appear. Both counts are taken after the two answers, just before the
// cancellation.
TEST(Swarm, ACancellationByANewerRequestEndsTheSwarmSilently)
{
    InterruptedSwarm s;
    s.startAndWaitForTwoAnswers();
    AppModel &m = *s.model;
    const qsizetype messages = m.messages().size();
    const qsizetype completed = completedLines(m);
    s.source.cancel();
    s.finish();

    EXPECT_EQ(countIn(m.subagentRuns(), SubagentRun::State::running), 4);
    EXPECT_EQ(completedLines(m), completed);
    EXPECT_EQ(m.messages().size(), messages);
}

// Over plain http and over TLS alike, on the model's one transport.
TEST(Swarm, EveryOneOfThirtySpecialistsIsInFlightAtOnce)
{
    // A fresh harness for each scheme, so the request count starts from zero both times.
    for (const auto scheme : {LocalHttpServer::Scheme::http, LocalHttpServer::Scheme::https}) {
        SCOPED_TRACE(scheme == LocalHttpServer::Scheme::http ? "over http" : "over https");
        test::ModelHarness h(scheme);
        AppModel &m = startWithProvider(h);
        // This wording makes the coordinator plan 30 runs, where kPrompt gives 6.
        const QString prompt = u"Ask the full swarm about my weekend reading list"_s;
        ASSERT_EQ(h.subagentCoordinator.makeRuns(prompt).size(), 30);
        // No request is ever answered, so the server can see 30 only if none of them waits for
        // another to finish.
        for (int i = 0; i < 30; ++i)
            h.server.enqueue(stalled());
        CancelSource source;
        QCoro::Task<void> swarm = Probe::runSubagents(m, prompt, source.token());
        // An expectation, not an assertion, so that after a failed wait the swarm is still
        // cancelled and awaited below.
        EXPECT_TRUE(waitFor([&] { return h.server.requests().size() == 30; })) << h.server.requests().size();
        EXPECT_EQ(countIn(m.subagentRuns(), SubagentRun::State::running), 30);
        source.cancel();
        test::await(std::move(swarm));
    }
}

// Two swarms overlap on one model. The older hangs on six stalled requests while the newer runs to
// its end, and the older's late failures must then change neither the runs, the log nor the
// messages.
TEST(Swarm, AnswersForARunListThatANewerSwarmReplacedAreDropped)
{
    test::ModelHarness h;
    AppModel &m = startWithProvider(h);
    for (int i = 0; i < 6; ++i)
        h.server.enqueue(stalled());
    const qsizetype completed = completedLines(m);
    QCoro::Task<void> older = Probe::runSubagents(m, kPrompt, {});
    // The older swarm must have taken all six stalls before answers are queued, or a newer request
    // could be given a stall and an older one an answer.
    ASSERT_TRUE(waitFor([&] { return h.server.requests().size() == 6; }));

    for (int i = 1; i <= 6; ++i)
        h.server.enqueue(LocalHttpServer::body(200, reply(u"Newer %1"_s.arg(i))));
    test::await(Probe::runSubagents(m, kPrompt, {}));
    // A copy, so that it can be compared with the model's list after the older swarm has ended.
    const QList<SubagentRun> newer = m.subagentRuns();
    ASSERT_EQ(countIn(newer, SubagentRun::State::completed), 6);
    const qsizetype messages = m.messages().size();

    // The older requests now time out; their failures belong to a list that is gone.
    h.clock.advance(OpenAICompatibleClient::sendTimeout + 1s);
    // Nothing cancels the older swarm; it ends because the harness's clock has been moved one
    // second past the send timeout.
    test::await(std::move(older));
    EXPECT_EQ(m.subagentRuns(), newer);
    EXPECT_EQ(completedLines(m), completed + 1) << "only the newer swarm reports";
    EXPECT_EQ(m.messages().size(), messages) << "the older swarm posts nothing";
}

// The missing key is noticed before any work begins: the run list is empty, the server has seen no
// request, and the post tells the user what to do.
TEST(Swarm, WithoutAStoredKeyTheTaskFailsAtOnceAndTheRunsStay)
{
    test::ModelHarness h;
    AppModel &m = startWithProvider(h, false);
    test::LogCapture log;
    test::await(Probe::runSubagents(m, kPrompt, {}));
    EXPECT_TRUE(m.subagentRuns().isEmpty());
    EXPECT_TRUE(h.server.requests().isEmpty());
    test::expectPosted(log, m, u"Agent swarm needs your AI provider key. Open Settings, save the key, then press Test."_s,
                       u"fail"_s);
}

// ---- Connectors and the tool registry ----

int enabledToolCount(const AppModel &m)
{
    // Compared before and after a toggle, so the tests need not know how many tools the registry
    // holds.
    return int(std::ranges::count_if(m.agentTools(), &AgentToolDescriptor::isEnabled));
}

// Relies on the newest entry standing first in the log. With no entries it gives an empty text,
// which fails a comparison instead of reading past the list.
QString logTop(const AppModel &m)
{
    return m.logs().isEmpty() ? QString() : m.logs().first().message;
}

// Call it before the harness starts, so that the model finds this profile in the store. Only the
// transport, command and endpoint are changed; the returned copy gives callers the id and name to
// look for.
MCPConnectorProfile mcpWith(test::ModelHarness &h, MCPConnectorProfile::Transport transport, const QString &command,
                            const QString &endpoint)
{
    MCPConnectorProfile p = MCPConnectorProfile::defaults().first();
    p.transport = transport;
    p.command = command;
    p.endpoint = endpoint;
    h.mcpConnectorStore.save({p});
    return p;
}

TEST(Connectors, AnMCPConnectorSwitchesOnOnlyWhenItsSettingsValidate)
{
    // The field that counts depends on the transport: stdio needs a command, and one of blanks
    // alone does not pass, while http and sse need an endpoint.
    const struct {
        MCPConnectorProfile::Transport transport;
        QString command;
        QString endpoint;
        bool turnsOn;
    } cases[] = {
        {MCPConnectorProfile::Transport::stdio, u"  "_s, QString(), false},
        {MCPConnectorProfile::Transport::stdio, u"tool-server --stdio"_s, QString(), true},
        {MCPConnectorProfile::Transport::http, QString(), u"http://127.0.0.1:7777/mcp"_s, true},
        {MCPConnectorProfile::Transport::sse, QString(), QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command.toStdString() + c.endpoint.toStdString());
        test::ModelHarness h;
        const MCPConnectorProfile stored = mcpWith(h, c.transport, c.command, c.endpoint);
        AppModel &m = h.start();
        // Looked up by id instead of taken as 0. The same index is later used on the list loaded
        // from the store, so both lists must keep one order.
        const auto index = std::ranges::find(m.mcpConnectors(), stored.id, &MCPConnectorProfile::id) -
                           m.mcpConnectors().cbegin();
        const int toolsBefore = enabledToolCount(m);
        MCPConnectorProfile argument = stored;
        argument.isEnabled = true; // the stored profile counts, not the argument
        m.toggleMCPConnector(argument);
        const MCPConnectorProfile &now = m.mcpConnectors()[index];
        if (c.turnsOn) {
            EXPECT_TRUE(now.isEnabled);
            EXPECT_EQ(now.status, MCPConnectorProfile::Status::enabled);
            EXPECT_EQ(logTop(m), u"MCP connector "_s + stored.name + u" toggled to enabled."_s);
            EXPECT_EQ(m.mcpStatusText(), MCPConnectorService::statusReport(m.mcpConnectors()));
            EXPECT_GT(enabledToolCount(m), toolsBefore) << "the registry offers the connector";
            EXPECT_TRUE(h.mcpConnectorStore.load()[index].isEnabled);

            // Switching off gives the status available, not the one from before the first toggle.
            m.toggleMCPConnector(now);
            EXPECT_FALSE(m.mcpConnectors()[index].isEnabled);
            EXPECT_EQ(m.mcpConnectors()[index].status, MCPConnectorProfile::Status::available);
            EXPECT_EQ(logTop(m), u"MCP connector "_s + stored.name + u" toggled to off."_s);
            EXPECT_EQ(enabledToolCount(m), toolsBefore);
        } else {
            EXPECT_FALSE(now.isEnabled);
            EXPECT_EQ(m.mcpStatusText(), stored.name + u" needs setup before it can be enabled."_s);
            EXPECT_EQ(logTop(m), u"MCP connector "_s + stored.name + u" needs setup."_s);
            EXPECT_EQ(enabledToolCount(m), toolsBefore);
        }
    }
}

TEST(Connectors, CheckingAnMCPConnectorShowsItsStatusWithoutSwitchingIt)
{
    test::ModelHarness h;
    const MCPConnectorProfile stored = mcpWith(h, MCPConnectorProfile::Transport::stdio, u"server"_s, QString());
    AppModel &m = h.start();
    const auto index =
        std::ranges::find(m.mcpConnectors(), stored.id, &MCPConnectorProfile::id) - m.mcpConnectors().cbegin();
    m.checkMCPConnector(stored);
    EXPECT_FALSE(m.mcpConnectors()[index].isEnabled);
    // Status and switch are separate: a check records that the settings validate, as enabled,
    // while isEnabled stays false.
    EXPECT_EQ(m.mcpConnectors()[index].status, MCPConnectorProfile::Status::enabled);
    EXPECT_EQ(logTop(m), u"Checked MCP connector "_s + stored.name + u": Enabled."_s);
    EXPECT_EQ(h.mcpConnectorStore.load()[index].status, MCPConnectorProfile::Status::enabled);
}

// Works on the model's first social connector. Call start before profile or edit, as both go
// through the model pointer.
struct SocialFixture {
    test::ModelHarness h;
    AppModel *model = nullptr;
    qsizetype index = 0;

    AppModel &start()
    {
        model = &h.start();
        index = 0;
        return *model;
    }
    // Refers into the model's current list, so a test that compares before and after must take a
    // copy first.
    const SocialConnectorProfile &profile() const { return model->socialConnectors()[index]; }
    void edit(const QString &webhook, const QString &destination, const QString &secret)
    {
        test::await(model->updateSocialConnector(profile(), webhook, destination, secret));
    }
};

TEST(Connectors, AMessagingConnectorWithoutADestinationCannotBeSwitchedOn)
{
    SocialFixture f;
    AppModel &m = f.start();
    const SocialConnectorProfile before = f.profile();
    m.toggleSocialConnector(before);
    EXPECT_EQ(f.profile(), before);
    EXPECT_EQ(m.socialStatusText(), before.displayName + u" needs setup before it can be enabled."_s);
    EXPECT_EQ(logTop(m), u"Social connector "_s + before.displayName + u" needs setup."_s);
}

// Walks one connector through its states: a valid edit connects it but leaves it off, a toggle
// switches it on, clearing the destination switches it off as needsSetup, and a toggle off with
// valid settings pauses it.
TEST(Connectors, AMessagingConnectorIsConnectedPausedAndSwitchedOffByItsValidation)
{
    SocialFixture f;
    AppModel &m = f.start();
    const QString name = f.profile().displayName;
    const int toolsBefore = enabledToolCount(m);

    // The blanks around both values must be trimmed: the checks below expect "@me" in the profile
    // and "bot-secret-value" in the keyring.
    f.edit(QString(), u"  @me  "_s, u"  bot-secret-value  "_s);
    EXPECT_EQ(f.profile().allowedDestination, u"@me"_s);
    EXPECT_TRUE(f.profile().botTokenSaved);
    EXPECT_EQ(f.profile().status, SocialConnectorProfile::Status::connected);
    EXPECT_FALSE(f.profile().isEnabled) << "an edit never switches it on";
    EXPECT_EQ(test::await(f.h.keychain.read(SocialConnectorStore::secretAccount(f.profile().id))),
              u"bot-secret-value"_s);
    EXPECT_EQ(logTop(m), u"Updated social connector "_s + name + u": Connected."_s);

    m.toggleSocialConnector(f.profile());
    EXPECT_TRUE(f.profile().isEnabled);
    EXPECT_EQ(f.profile().status, SocialConnectorProfile::Status::connected);
    EXPECT_EQ(logTop(m), u"Social connector "_s + name + u" toggled to enabled."_s);
    EXPECT_EQ(m.socialStatusText(), SocialConnectorService::statusReport(m.socialConnectors()));
    EXPECT_GT(enabledToolCount(m), toolsBefore);

    // An empty secret field keeps the stored secret; a cleared destination no longer
    // validates and switches the connector off.
    f.edit(QString(), QString(), QString());
    EXPECT_TRUE(f.profile().botTokenSaved);
    EXPECT_EQ(f.profile().status, SocialConnectorProfile::Status::needsSetup);
    EXPECT_FALSE(f.profile().isEnabled);
    EXPECT_EQ(enabledToolCount(m), toolsBefore);
    EXPECT_FALSE(f.h.socialConnectorStore.load()[f.index].isEnabled);

    // Restoring the destination alone is enough, because the secret was kept. The toggle is still
    // needed, since an edit does not switch the connector back on.
    f.edit(QString(), u"@me"_s, QString());
    m.toggleSocialConnector(f.profile());
    ASSERT_TRUE(f.profile().isEnabled);
    m.toggleSocialConnector(f.profile());
    EXPECT_FALSE(f.profile().isEnabled);
    EXPECT_EQ(f.profile().status, SocialConnectorProfile::Status::paused);
    EXPECT_EQ(logTop(m), u"Social connector "_s + name + u" toggled to off."_s);
}

// A bot token goes into a request's header as the keys do: one pasted with a line break or
// a NUL inside is refused, naming its field, and nothing of the edit is stored; so is a
// webhook address, kept in the keyring the same way.
TEST(Connectors, ASecretWithALineBreakInsideIsRefusedAndNothingOfTheEditIsStored)
{
    const QString kept = u"https://hooks.example.test/kept"_s;
    const struct Case {
        // In the first three cases the token is bad and the webhook good, in the last the reverse,
        // so each also shows that the good half is not stored by itself. Trimming does not rescue
        // them: the first token still has a line break in its middle.
        QString webhook, secret; // the refused edit
        bool secretRefused;
    } cases[] = {
        {u"https://hooks.example.test/new"_s, u"  12345:abc\ndef\n"_s, true},
        {u"https://hooks.example.test/new"_s, u"12345:abc\rdef"_s, true},
        {u"https://hooks.example.test/new"_s, u"12345:abc"_s + QChar(u'\0'), true},
        {u"https://hooks.example.test/new\r\nX-Injected: 1"_s, u"12345:new-token"_s, false},
    };
    for (const Case &c : cases) {
        SocialFixture f;
        AppModel &m = f.start();
        // A good edit comes first, so that there are known values a refused edit could wrongly
        // replace.
        f.edit(kept, u"@me"_s, u"12345:kept-token"_s);
        const SocialConnectorProfile before = f.profile();
        // Counted after the good edit and compared before the reads below, which go to the keyring
        // themselves.
        const qsizetype keyringCalls = f.h.secrets.calls().size();
        f.edit(c.webhook, u"@team"_s, c.secret);
        EXPECT_EQ(f.profile(), before);
        EXPECT_EQ(f.h.socialConnectorStore.load()[f.index].allowedDestination, u"@me"_s);
        EXPECT_EQ(f.h.secrets.calls().size(), keyringCalls) << "nothing saved";
        EXPECT_EQ(test::await(f.h.keychain.read(SocialConnectorStore::secretAccount(before.id))),
                  u"12345:kept-token"_s);
        EXPECT_EQ(test::await(f.h.keychain.read(SocialConnectorStore::webhookAccount(before.id))), kept);
        ASSERT_FALSE(m.messages().isEmpty());
        const QString refusal =
            c.secretRefused ? u" secret: The Bot token or API secret field holds a line break or a NUL character, "
                              "which no token has, so nothing was saved or sent. Copy it again, paste only the token, "
                              "then press Save."_s
                            : u" webhook address: The Webhook URL or callback URL field holds a line break or a NUL "
                              "character, which no address has, so nothing was saved or sent. Copy it again, paste "
                              "only the address, then press Save."_s;
        EXPECT_EQ(m.messages().last().content, u"I could not save the "_s + before.displayName + refusal);
    }
}

// Unlike a refused secret, which drops the whole edit, a keyring that fails to save costs only the
// secret: the new destination reaches both the model and the store.
TEST(Connectors, ASecretThatCannotBeSavedIsReportedAndTheOtherEditsKept)
{
    SocialFixture f;
    AppModel &m = f.start();
    // Locked only after the start, so it is the edit's save that fails.
    f.h.secrets.setState(test::FakeSecretStore::State::locked);
    test::LogCapture log;
    f.edit(QString(), u"@team"_s, u"secret-value"_s);
    EXPECT_FALSE(f.profile().botTokenSaved);
    EXPECT_EQ(f.profile().allowedDestination, u"@team"_s);
    EXPECT_EQ(f.h.socialConnectorStore.load()[f.index].allowedDestination, u"@team"_s);
    EXPECT_FALSE(log.anyMessageHolds(u"secret-value"_s));
    ASSERT_FALSE(m.messages().isEmpty());
    EXPECT_TRUE(m.messages().last().content.startsWith(u"I could not save the "_s + f.profile().displayName +
                                                       u" secret: "_s));
}

TEST(Connectors, TheRegistryCountsAProviderOnlyWithTheExactSavedKeyText)
{
    test::ModelHarness h;
    AppModel &m = h.start({.providerKey = u"sk-1234567890"_s});
    m.refreshAgentTools();
    const QList<AgentToolDescriptor> withKey = m.agentTools();
    // Changes the status text and then rebuilds the registry, which shows that the provider's
    // entry depends on that text. Restoring the exact saved wording must bring back the same list.
    Probe::setApiKeyStatus(m, u"No API key saved"_s);
    m.refreshAgentTools();
    EXPECT_NE(m.agentTools(), withKey) << "\"No API key saved\" also contains \"saved\"";
    Probe::setApiKeyStatus(m, u"API key saved in keyring"_s);
    m.refreshAgentTools();
    EXPECT_EQ(m.agentTools(), withKey);
}

} // namespace
