/*
 * Runs a prompt through several AI specialists at once and joins their answers into one report,
 * and keeps the connector lists in step with their stores. runSubagents starts one swarmChild per
 * run; each child puts its answer in a shared SwarmInbox and wakes the swarm, which takes the
 * answers in one at a time as long as its generation is current. The connector methods look a
 * profile up by id, publish and save a changed copy of the list, and then call refreshAgentTools,
 * which counts from the published connectors and so must come last.
 */
#include "AppModel.h"

#include "core/Clock.h"
#include "core/MainThread.h"
#include "core/TextUtils.h"
#include "services/AgentToolCatalog.h"
#include "services/HttpClient.h"
#include "services/KeychainService.h"
#include "services/MCPConnectorService.h"
#include "services/MCPConnectorStore.h"
#include "services/SocialConnectorService.h"
#include "services/SocialConnectorStore.h"
#include "services/SubagentCoordinator.h"
#include "models/KeyStatusTexts.h"

#include <QLoggingCategory>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

Q_LOGGING_CATEGORY(lcSwarm, "tavro.swarm")


qsizetype indexOfConnector(const auto &connectors, const QString &id)
{
    // A linear search that gives the first match, or -1 when the id is gone. Callers return early
    // on -1, so a profile from a stale view cannot write to another row.
    for (qsizetype i = 0; i < connectors.size(); ++i) {
        if (connectors[i].id == id)
            return i;
    }
    return -1;
}

} // namespace

// Where the specialists' answers wait for the swarm, in the order they finished. The
// swarm always resumes from the event loop, never inside a child or inside the call that
// cancelled it, so a stop flag set beside a cancellation is already visible.
struct AppModel::SwarmInbox {
    std::deque<SwarmResult> results;
    std::coroutine_handle<> waiting;
    // Set by the swarm once it takes no more answers; children that finish later read it and drop
    // theirs.
    bool closed = false;

    static void wake(const std::weak_ptr<SwarmInbox> &weak)
    {
        // The handle is swapped for null before it is resumed, so one suspension is resumed at
        // most once however many wakes are queued. Two children that finish together post two
        // wakes: the first resumes the swarm, which drains both answers, and the second finds
        // either an empty inbox being waited on or no handle at all. The weak pointer turns a wake
        // that outlives the inbox into nothing.
        postToMainThread([weak] {
            if (const std::shared_ptr<SwarmInbox> inbox = weak.lock()) {
                if (const std::coroutine_handle<> handle = std::exchange(inbox->waiting, {}))
                    handle.resume();
            }
        });
    }

    // co_await inbox.next(): returns when a result is there or the swarm is woken.
    struct Awaiter {
        SwarmInbox *inbox;
        // An answer pushed before the swarm waits is taken at once, without a suspension.
        bool await_ready() const noexcept { return !inbox->results.empty(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { inbox->waiting = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter next() { return Awaiter{this}; }
};

void AppModel::refreshAgentTools()
{
    AgentToolCatalog::Setup setup;
    // The exact saved text: "No API key saved" also contains "saved".
    setup.hasProvider = m_apiKeyStatus == kProviderKeySavedStatus && !m_providerConfig.modelName.isEmpty();
    setup.accessibilityReady = m_computerControlStatus.startsWith(u"Ready"_s);
    setup.screenRecordingReady = m_screenRecordingPermissionState == ReadinessItem::State::ready;
    // A switched-on connector whose settings do not validate offers nothing.
    setup.mcpEnabledCount = int(std::ranges::count_if(m_mcpConnectors, [](const MCPConnectorProfile &c) {
        return c.isEnabled && c.status == MCPConnectorProfile::Status::enabled;
    }));
    setup.socialEnabledCount = int(std::ranges::count_if(m_socialConnectors, [](const SocialConnectorProfile &c) {
        return c.isEnabled && c.status == SocialConnectorProfile::Status::connected;
    }));
    assign(Field::agentTools, m_agentTools, AgentToolCatalog::descriptors(setup));
}

// ---- Swarm ----

QCoro::Task<void> AppModel::swarmChild(std::shared_ptr<SwarmInbox> inbox, HttpClient http,
                                       ProviderConfiguration configuration, QString apiKey, SwarmWorkItem item,
                                       QDateTime now, CancelToken token)
{
    // The arguments are taken by value because this coroutine is started and left to run: its
    // frame must own them after the loop in runSubagents has moved on. The shared pointer likewise
    // keeps the inbox alive until the last child ends, even if the swarm has returned.
    OpenAICompatibleClient client(http, configuration, apiKey);
    const QList<ChatMessage> messages{ChatMessage::make(ChatMessage::Role::system, item.systemPrompt, now),
                                      ChatMessage::make(ChatMessage::Role::user, item.userPrompt, now)};
    const auto reply = co_await client.send(messages, token);
    if (inbox->closed)
        co_return;
    // A failed request is queued like an answer, with its error text as the message, so the
    // swarm's count of finished runs still reaches the total.
    inbox->results.push_back(SwarmResult{item.index, bool(reply), reply ? *reply : reply.error().message()});
    SwarmInbox::wake(inbox);
}

// Reads the key, opens a new generation, marks the runs as running, starts the children and
// collects until each run has answered or the swarm is stopped. Code after a co_await must test
// alive before it touches a member, because the model may be gone by then.
QCoro::Task<void> AppModel::runSubagents(QString prompt, CancelToken token)
{
    const JobGuard alive = guard(token);
    // Copied before the wait, so the key and the requests belong to the same provider settings
    // even if these are edited while the key is read.
    const ProviderConfiguration configuration = m_providerConfig;
    const auto key = co_await providerKey(configuration.baseURL);
    if (!alive)
        co_return;
    if (!key) {
        if (key.error().kind == KeychainError::Kind::missingItem)
            fail(u"Agent swarm needs your AI provider key. Open Settings, save the key, then press Test."_s);
        else
            fail(apiKeyReadFailureText(key.error()));
        co_return;
    }
    const QString apiKey = *key;
    // Counted up only once a key is in hand, so a request that fails for lack of one does not
    // displace a swarm already at work.
    const quint64 generation = ++m_swarmGeneration;

    assign(Field::subagentRuns, m_subagentRuns, m_subagentCoordinator.makeRuns(prompt));
    std::vector<SwarmWorkItem> items;
    // The position in the run list is the item's index and comes back in SwarmResult, which is how
    // an answer finds its run whatever the order of arrival.
    for (qsizetype i = 0; i < m_subagentRuns.size(); ++i) {
        const auto profile = m_subagentCoordinator.profile(m_subagentRuns[i].role);
        items.push_back({int(i),
                         (profile ? profile->instruction : QString()) +
                             u"\nReturn one compact section with concrete bullets. Do not invent completed actions."_s,
                         prompt});
    }

    for (SubagentRun &run : m_subagentRuns) {
        if (token.isCancelled() || m_isTaskStopped)
            co_return;
        run.state = SubagentRun::State::running;
        run.summary = u"Thinking"_s;
        run.currentTool = u"AI provider"_s;
        run.events = {u"Queued"_s, u"Started "_s + run.title + u" review"_s};
        run.updatedAt = m_platform.clock.now();
        touch(Field::subagentRuns);
    }
    const qsizetype total = m_subagentRuns.size();
    assign(Field::currentActivity, m_currentActivity,
           u"Agent swarm is reviewing with "_s + QString::number(total) + u" specialists..."_s);

    const auto inbox = std::make_shared<SwarmInbox>();
    // Each request has a cancel of its own; all are in flight at once.
    std::vector<CancelSource> children(items.size());
    const QDateTime now = m_platform.clock.now();
    for (size_t i = 0; i < items.size(); ++i) {
        const SwarmWorkItem item = items[i];
        const CancelToken childToken = children[i].token();
        (void)swarmChild(inbox, m_http, configuration, apiKey, item, now, childToken);
    }
    // A cancellation wakes the swarm, so that it aborts what is still in flight.
    const std::weak_ptr<SwarmInbox> weakInbox = inbox;
    const auto registration = token.onCancel([weakInbox] { SwarmInbox::wake(weakInbox); });

    // One flag per run. It keeps a repeated index from being counted twice, so finished cannot
    // reach total while a run is still open, and it later tells which children to cancel.
    std::vector<bool> taken(items.size(), false);
    qsizetype finished = 0;
    bool interrupted = false;
    // alive comes first because the other two read members of the model. The generation catches a
    // newer swarm: if this one is number 4 and another starts as 5, m_subagentRuns already holds
    // the other's runs, and an answer written there would land in the wrong report.
    const auto stopped = [&] { return !alive || m_isTaskStopped || generation != m_swarmGeneration; };
    while (finished < total && !interrupted) {
        // May return with nothing queued, after a cancellation or a left-over wake; the inner loop
        // is then skipped and the test at the end of the round decides whether to wait again.
        co_await inbox->next();
        while (!inbox->results.empty() && finished < total) {
            // Tested before each answer, not once per wake: with three answers queued, a stop that
            // comes in while the first is being published leaves the other two untouched.
            if (stopped()) {
                interrupted = true;
                break;
            }
            const SwarmResult result = inbox->results.front();
            inbox->results.pop_front();
            if (result.index < 0 || result.index >= total || taken[size_t(result.index)])
                continue;
            taken[size_t(result.index)] = true;
            SubagentRun &run = m_subagentRuns[result.index];
            run.state = result.succeeded ? SubagentRun::State::completed : SubagentRun::State::failed;
            run.summary = result.message;
            run.currentTool = std::nullopt;
            run.events.append(result.succeeded ? u"Completed"_s : u"Failed: "_s + result.message);
            run.updatedAt = m_platform.clock.now();
            touch(Field::subagentRuns);
            ++finished;
            assign(Field::currentActivity, m_currentActivity,
                   u"Agent swarm reviewed "_s + QString::number(finished) + u" of "_s + QString::number(total) +
                       u" specialists..."_s);
        }
        // With the last answer counted the swarm is complete, so a stop seen at this point no
        // longer makes it an interrupted one.
        interrupted = interrupted || (finished < total && stopped());
    }

    // Closed before the cancels: a child that ends because of its cancellation then finds the
    // inbox closed and queues nothing.
    inbox->closed = true;
    for (size_t i = 0; i < children.size(); ++i) {
        if (!taken[i])
            children[i].cancel();
    }
    // Once the model is gone, or a newer swarm owns the run list, nothing more is said.
    if (!alive.model || generation != m_swarmGeneration)
        co_return;
    const QString report = m_subagentCoordinator.synthesize(prompt, m_subagentRuns);
    if (!interrupted) {
        complete(report, true, true);
        co_return;
    }
    // A user stop keeps its stopped status and history entry, and still shows what came
    // back; a newer request that cancelled the swarm gets nothing.
    if (m_isTaskStopped)
        appendAssistant(report, false);
}

// ---- MCP connectors ----

void AppModel::toggleMCPConnector(const MCPConnectorProfile &profile)
{
    const qsizetype index = indexOfConnector(m_mcpConnectors, profile.id);
    if (index < 0)
        return;
    const MCPConnectorProfile stored = m_mcpConnectors[index];
    MCPConnectorProfile changed = stored;
    if (!stored.isEnabled) {
        const MCPConnectorProfile::Status status = MCPConnectorService::validationStatus(stored);
        if (status != MCPConnectorProfile::Status::enabled) {
            // Only settings that validate can be switched on.
            assign(Field::mcpStatusText, m_mcpStatusText, stored.name + u" needs setup before it can be enabled."_s);
            appendLog(u"MCP connector "_s + stored.name + u" needs setup."_s);
            return;
        }
        changed.isEnabled = true;
        changed.status = status;
    } else {
        // Switching off needs no validation, so a connector whose settings have broken can still
        // be turned off.
        changed.isEnabled = false;
        changed.status = MCPConnectorProfile::Status::available;
    }
    QList<MCPConnectorProfile> connectors = m_mcpConnectors;
    connectors[index] = changed;
    assign(Field::mcpConnectors, m_mcpConnectors, std::move(connectors));
    m_mcpConnectorStore.save(m_mcpConnectors);
    assign(Field::mcpStatusText, m_mcpStatusText, MCPConnectorService::statusReport(m_mcpConnectors));
    refreshAgentTools();
    appendLog(u"MCP connector "_s + changed.name + u" toggled to "_s + (changed.isEnabled ? u"enabled"_s : u"off"_s) +
              u"."_s);
}

// Runs the validation and records its status without moving the switch. A switched-on connector
// that fails stays switched on but drops out of the count in refreshAgentTools; a switched-off one
// that passes gets the status enabled and still does not count.
void AppModel::checkMCPConnector(const MCPConnectorProfile &profile)
{
    const qsizetype index = indexOfConnector(m_mcpConnectors, profile.id);
    if (index < 0)
        return;
    QList<MCPConnectorProfile> connectors = m_mcpConnectors;
    MCPConnectorProfile &stored = connectors[index];
    stored.status = MCPConnectorService::validationStatus(stored);
    // A copy, because stored refers into connectors, which is moved away on the next line, and the
    // log needs the name and status afterwards.
    const MCPConnectorProfile checked = stored;
    assign(Field::mcpConnectors, m_mcpConnectors, std::move(connectors));
    m_mcpConnectorStore.save(m_mcpConnectors);
    assign(Field::mcpStatusText, m_mcpStatusText, MCPConnectorService::statusReport(m_mcpConnectors));
    refreshAgentTools();
    appendLog(u"Checked MCP connector "_s + checked.name + u": "_s + toText(checked.status) + u"."_s);
}

// ---- Messaging connectors ----

void AppModel::toggleSocialConnector(const SocialConnectorProfile &profile)
{
    const qsizetype index = indexOfConnector(m_socialConnectors, profile.id);
    if (index < 0)
        return;
    SocialConnectorProfile changed = m_socialConnectors[index];
    // Validated whichever way the switch goes, unlike the MCP toggle, so there are four cases:
    // valid and off goes on, valid and on is paused, invalid and on goes off with the status the
    // validation gave, and invalid and off is refused with nothing saved.
    const SocialConnectorProfile::Status validated = SocialConnectorService::validationStatus(changed);
    const bool valid = validated == SocialConnectorProfile::Status::connected;
    if (valid && !changed.isEnabled) {
        changed.isEnabled = true;
        changed.status = SocialConnectorProfile::Status::connected;
    } else if (valid) {
        changed.isEnabled = false;
        changed.status = SocialConnectorProfile::Status::paused;
    } else if (changed.isEnabled) {
        changed.isEnabled = false;
        changed.status = validated;
    } else {
        assign(Field::socialStatusText, m_socialStatusText,
               changed.displayName + u" needs setup before it can be enabled."_s);
        appendLog(u"Social connector "_s + changed.displayName + u" needs setup."_s);
        return;
    }
    QList<SocialConnectorProfile> connectors = m_socialConnectors;
    connectors[index] = changed;
    assign(Field::socialConnectors, m_socialConnectors, std::move(connectors));
    m_socialConnectorStore.save(m_socialConnectors);
    assign(Field::socialStatusText, m_socialStatusText, SocialConnectorService::statusReport(m_socialConnectors));
    refreshAgentTools();
    appendLog(u"Social connector "_s + changed.displayName + u" toggled to "_s +
              (changed.isEnabled ? u"enabled"_s : u"off"_s) + u"."_s);
}

std::optional<AppModel::ConnectorFieldRefusal> AppModel::connectorFieldRefusal(const QString &webhookURL,
                                                                             const QString &token)
{
    // The secret is tested before the address, so when both are bad only the secret is named.
    if (refusesSecretField(token))
        return ConnectorFieldRefusal{u"secret"_s, secretFieldRefusal(u"Bot token or API secret"_s, u"token"_s)};
    if (refusesSecretField(webhookURL))
        return ConnectorFieldRefusal{u"webhook address"_s,
                                     secretFieldRefusal(u"Webhook URL or callback URL"_s, u"address"_s)};
    return std::nullopt;
}

QCoro::Task<void> AppModel::updateSocialConnector(SocialConnectorProfile profile, QString webhookURL,
                                                  QString destination, QString token)
{
    const JobGuard alive = guard();
    const qsizetype found = indexOfConnector(m_socialConnectors, profile.id);
    if (found < 0)
        co_return;
    SocialConnectorProfile copy = m_socialConnectors[found];
    // A secret or address pasted with a line break or a NUL inside: nothing of this edit is
    // stored, and what was saved stays as it was.
    if (const auto refused = connectorFieldRefusal(webhookURL, token)) {
        appendAssistant(u"I could not save the "_s + copy.displayName + u" "_s + refused->item + u": "_s +
                            refused->reason,
                        false);
        co_return;
    }
    copy.allowedDestination = text::trimmed(destination);

    // The secret and the webhook address are credentials: both go to the keychain only.
    SocialConnectorStore &store = m_socialConnectorStore;
    const SocialConnectorStore::CredentialResult stored =
        co_await store.storeCredentials(copy, webhookURL, token);
    if (!alive)
        co_return;
    // Looked up again because the list can change during the wait: a connector at row 2 may have
    // moved to row 1, and one that was removed must not be written back.
    const qsizetype index = indexOfConnector(m_socialConnectors, profile.id);
    if (index < 0)
        co_return;
    SocialConnectorProfile updated = stored.profile;
    // The two credentials fail separately: each error gets its own message, and the rest of the
    // edit still goes through.
    if (stored.errors.secret) {
        qCWarning(lcSwarm) << "Could not save the secret of connector" << updated.id << ":"
                           << stored.errors.secret->message();
        appendAssistant(u"I could not save the "_s + updated.displayName + u" secret: "_s +
                            stored.errors.secret->message(),
                        false);
    }
    if (stored.errors.webhook) {
        qCWarning(lcSwarm) << "Could not save the webhook address of connector" << updated.id << ":"
                           << stored.errors.webhook->message();
        appendAssistant(u"I could not save the "_s + updated.displayName + u" webhook address: "_s +
                            stored.errors.webhook->message(),
                        false);
    }
    // Validated only now, on the profile as the store returned it after the keychain writes. The
    // outcome can switch a connector off but never on.
    updated.status = SocialConnectorService::validationStatus(updated);
    // A switched-on connector whose saved settings no longer validate goes off.
    if (updated.isEnabled && updated.status != SocialConnectorProfile::Status::connected)
        updated.isEnabled = false;

    QList<SocialConnectorProfile> connectors = m_socialConnectors;
    connectors[index] = updated;
    assign(Field::socialConnectors, m_socialConnectors, std::move(connectors));
    m_socialConnectorStore.save(m_socialConnectors);
    assign(Field::socialStatusText, m_socialStatusText, SocialConnectorService::statusReport(m_socialConnectors));
    refreshAgentTools();
    appendLog(u"Updated social connector "_s + updated.displayName + u": "_s + toText(updated.status) + u"."_s);
}

} // namespace tavro
