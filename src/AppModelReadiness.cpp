/*
 * Turns the model's status fields into checklist rows, a launch score and a chat summary,
 * refreshes the fields about permissions, computer control and login start, and wipes local data.
 * The refresh methods ask the platform or a service and store a text, in some cases with a state
 * beside it; the checklist builders only read those stored values, so a row is as fresh as the
 * last refresh. Several rows are decided by comparing status texts, so the wording of those texts
 * is part of the logic. Work that finishes later checks that the model still exists before
 * touching it.
 */
#include "AppModel.h"

#include "platform/LoginItem.h"
#include "platform/PermissionProbe.h"
#include "platform/RunningApplications.h"
#include "platform/ScreenCapture.h"
#include "platform/SpeechRecognizer.h"
#include "core/Clock.h"
#include "core/MainThread.h"
#include "core/TextUtils.h"
#include "services/ComputerControlService.h"
#include "services/KeychainService.h"
#include "services/LaunchReadiness.h"
#include "services/LogStore.h"
#include "services/MemoryStore.h"
#include "services/PromptQueueStore.h"
#include "services/SessionArchiveStore.h"
#include "services/TaskHistoryStore.h"
#include "models/KeyStatusTexts.h"

#include <QLoggingCategory>

#include <array>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// Takes the file names and errors of failed wipes, which the chat answer leaves out.
Q_LOGGING_CATEGORY(lcReadiness, "tavro.readiness")


using State = ReadinessItem::State;
using Authorization = SpeechRecognizer::Authorization;

// Keeps text and state together, so that a later check can replace both at once and never leave a
// ready text beside a warning state.
struct PermissionRow {
    QString detail;
    State state;
};

// `texts` in the order denied or restricted, not determined, authorized, unknown.
PermissionRow permissionRow(Authorization authorization, const std::array<QString, 4> &texts)
{
    // The switch has no default: a value outside the four cases drops through to the last text
    // with a warning. Only denied and restricted ask for action; a permission not yet requested is
    // a warning.
    switch (authorization) {
    case Authorization::denied:
    case Authorization::restricted:
        return {texts[0], State::actionNeeded};
    case Authorization::notDetermined:
        return {texts[1], State::warning};
    case Authorization::authorized:
        return {texts[2], State::ready};
    }
    return {texts[3], State::warning};
}

// The caller picks how serious a failed check is: actionNeeded or warning.
State readyIf(bool ready, State otherwise)
{
    return ready ? State::ready : otherwise;
}

// What the setup card's provider row asks for while no key is known to be stored: a
// keyring that is locked, silent or missing may well hold one.
QString providerKeyDetail(const QString &apiKeyStatus)
{
    // Only the status text is kept, not its code, so each keyring case is recognised by building
    // the message for that code again and comparing. A status text made any other way would not
    // match and would end at the last return.
    const auto keyring = [](qint32 status) { return KeychainError::unexpectedStatus(status).message(); };
    // While the check is still running its own text is shown, so the row does not ask for a key
    // that may turn out to be stored.
    if (apiKeyStatus == kCheckingKeyringStatus)
        return apiKeyStatus;
    if (apiKeyStatus == keyring(SecretStore::locked))
        return u"Unlock the keyring"_s;
    if (apiKeyStatus == kKeyringSilentStatus)
        return u"Keyring not answering"_s;
    if (apiKeyStatus == keyring(SecretStore::serviceUnavailable))
        return u"Start a keyring"_s;
    if (apiKeyStatus == keyring(SecretStore::accessDenied))
        return u"Allow keyring access"_s;
    if (apiKeyStatus == kProviderKeyOriginUnknownStatus)
        return u"Save the API key again"_s;
    // Every status not matched above ends here, the saved one included, so callers test for the
    // saved status first, as readinessItems() does.
    return u"Add an API key"_s;
}

} // namespace

// ---- Checklists and score ----

QList<ReadinessItem> AppModel::readinessItems() const
{
    // Needs the exact saved text; any other status, including a check still in progress, counts as
    // not stored.
    const bool keyStored = m_apiKeyStatus == kProviderKeySavedStatus;
    const bool hasModel = !m_providerConfig.modelName.isEmpty();
    // Lower-casing makes the prefix test ignore case. "Connected to X" passes, while "Not
    // connected" fails because the word must come first.
    const bool tested = text::lowered(m_providerTestStatus).startsWith(u"connected"_s);
    // The system voice is ready without a saved voice key; any other voice provider needs one.
    const bool systemVoice = m_voiceConfig.providerID == kSystemVoiceProviderID;
    // Matches the start of the text that refreshComputerControlStatus() stores when access is
    // trusted. Changing that first word there would turn this row, and the accessibility row of
    // the launch checklist, into a warning.
    const bool computerReady = m_computerControlStatus.startsWith(u"Ready"_s);
    return {
        {u"provider"_s, u"Provider"_s, keyStored ? m_providerConfig.providerName : providerKeyDetail(m_apiKeyStatus),
         readyIf(keyStored, State::actionNeeded)},
        {u"model"_s, u"Model"_s, hasModel ? m_providerConfig.modelName : u"Select model"_s,
         readyIf(hasModel, State::actionNeeded)},
        {u"connection"_s, u"Connection"_s, tested ? u"Tested"_s : u"Not tested"_s, readyIf(tested, State::warning)},
        {u"voice"_s, u"Voice"_s, systemVoice ? u"System voice"_s : m_voiceConfig.providerName,
         readyIf(systemVoice || m_voiceAPIKeyStatus == kVoiceKeySavedStatus, State::warning)},
        {u"computer"_s, u"Computer"_s, computerReady ? u"Control ready"_s : u"Needs permission"_s,
         readyIf(computerReady, State::warning)},
    };
}

// Tests the same conditions as the provider, model and connection rows of readinessItems(), so the
// two must change together. An untested connection is only a warning there but is enough to return
// true here; the voice and computer rows have no say.
bool AppModel::setupNeedsAttention() const
{
    if (m_apiKeyStatus != kProviderKeySavedStatus)
        return true;
    if (m_providerConfig.modelName.isEmpty())
        return true;
    return !text::lowered(m_providerTestStatus).startsWith(u"connected"_s);
}

// Stricter than the setup card about the provider: a stored key is not enough, the connection test
// must have passed, and until then the row is actionNeeded rather than a warning.
QList<LaunchReadinessItem> AppModel::launchReadinessItems() const
{
    using Category = LaunchReadinessItem::Category;
    const bool tested = text::lowered(m_providerTestStatus).startsWith(u"connected"_s);
    const bool hasModel = !m_providerConfig.modelName.isEmpty();
    const bool systemVoice = m_voiceConfig.providerID == kSystemVoiceProviderID;
    // The microphone, speech and screen rows copy the text and state pairs stored by
    // refreshPrivacyPermissionStatus(); nothing is asked of the platform here. The history and
    // shortcuts rows are ready whatever the fields hold, so neither reaches the attention list on
    // its own account.
    return {
        {u"provider"_s, u"AI provider connected"_s,
         tested ? m_providerConfig.providerName : u"Save and test an AI provider in Settings."_s,
         readyIf(tested, State::actionNeeded), Category::ai},
        {u"model"_s, u"Model selected"_s,
         hasModel ? m_providerConfig.modelName : u"Choose a model returned by the provider."_s,
         readyIf(hasModel, State::actionNeeded), Category::ai},
        {u"voice"_s, u"Voice output ready"_s, systemVoice ? u"Using system voice."_s : m_voiceConfig.providerName,
         readyIf(systemVoice || m_voiceAPIKeyStatus == kVoiceKeySavedStatus, State::warning), Category::voice},
        {u"mic"_s, u"Microphone"_s, m_microphonePermissionDetail, m_microphonePermissionState, Category::permissions},
        {u"speech"_s, u"Speech recognizer"_s, m_speechPermissionDetail, m_speechPermissionState,
         Category::permissions},
        {u"screen"_s, u"Screen capture"_s, m_screenRecordingPermissionDetail, m_screenRecordingPermissionState,
         Category::permissions},
        {u"accessibility"_s, u"Accessibility"_s, m_computerControlStatus,
         readyIf(m_computerControlStatus.startsWith(u"Ready"_s), State::warning), Category::permissions},
        {u"safety"_s, u"Safety mode"_s, toText(m_safetyMode),
         m_safetyMode == SafetyMode::chatOnly ? State::warning : State::ready, Category::safety},
        {u"history"_s, u"Task history"_s, u"Local audit trail is enabled."_s, State::ready, Category::safety},
        {u"shortcuts"_s, u"Global shortcuts"_s, m_shortcutStatus, State::ready, Category::background},
        {u"login"_s, u"Start at login"_s, m_launchAtLoginStatus, readyIf(m_launchAtLoginEnabled, State::warning),
         Category::background},
        {u"onboarding"_s, u"First-run checklist"_s,
         m_hasCompletedOnboarding ? u"Completed."_s : u"Still visible until setup is reviewed."_s,
         readyIf(m_hasCompletedOnboarding, State::warning), Category::product},
    };
}

// Nothing is cached: each call builds the rows again from the current fields and scores them.
LaunchReadinessSummary AppModel::launchReadiness() const
{
    return scoreLaunchReadiness(launchReadinessItems());
}

QString AppModel::launchReadinessChatSummary() const
{
    const LaunchReadinessSummary summary = launchReadiness();
    // Filled in two passes so that every actionNeeded row comes before any warning, whatever the
    // checklist order. The cut to four rows below then drops warnings first.
    QList<LaunchReadinessItem> attention;
    for (const LaunchReadinessItem &item : summary.items) {
        if (item.state == State::actionNeeded)
            attention.append(item);
    }
    qsizetype warnings = 0;
    for (const LaunchReadinessItem &item : summary.items) {
        // At most three warnings are collected. With two actionNeeded rows and five warnings the
        // list holds 2 + 3 = 5 rows, and the cut to four shows both actions and two warnings. With
        // no actionNeeded row, three warnings are shown.
        if (item.state == State::warning && warnings < 3) {
            attention.append(item);
            ++warnings;
        }
    }
    QStringList lines;
    // first() must not be asked for more rows than the list has, hence the minimum with its size;
    // an empty list gives no lines.
    for (const LaunchReadinessItem &item : attention.first(std::min<qsizetype>(attention.size(), 4)))
        lines.append(u"- "_s + item.title + u": "_s + item.detail);
    const QString attentionText =
        lines.isEmpty() ? u"Everything in the current readiness checklist is green."_s : lines.join(u"\n"_s);
    return u"Tavro launch readiness: "_s + QString::number(summary.score) + u"%.\n\nStatus: "_s + summary.title +
           u"\nDetail: "_s + summary.detail + u"\nReady checks: "_s + QString::number(summary.readyCount()) + u"/"_s +
           QString::number(summary.items.size()) + u"\n\nNext attention items:\n"_s + attentionText;
}

// ---- Permissions ----

QCoro::Task<void> AppModel::refreshComputerControlStatus(bool prompt)
{
    // The model can be destroyed while this coroutine is suspended, so the guard is taken before
    // the first co_await and tested after each one, before any member is used again.
    const JobGuard alive = guard();
    const auto front = m_platform.runningApplications.frontmostApplication();
    // There may be no front application, or one with a missing or empty name; all three cases show
    // "Unknown app".
    const bool named = front && front->localizedName && !front->localizedName->isEmpty();
    assign(Field::activeApplicationName, m_activeApplicationName, named ? *front->localizedName : u"Unknown app"_s);

    // The caller decides through prompt whether the trust check may ask the user.
    const bool trusted = co_await m_computerControl.isAccessibilityTrusted(prompt);
    if (!alive)
        co_return;
    // Stored before the second wait, so the status is already up to date while the report is being
    // made.
    assign(Field::computerControlStatus, m_computerControlStatus,
           trusted
               ? u"Ready. The accessibility bus is on."_s
               : u"Needs the accessibility bus on for browser inspection, clicking, typing, and keyboard control."_s);

    AdvancedComputerUseReport report = co_await m_computerControl.advancedReport();
    if (!alive)
        co_return;
    assign(Field::computerUseReport, m_computerUseReport, std::move(report));
    // Run last, once both the status and the report are in place; if the model went away during
    // either wait, neither refresh happens.
    refreshAgentTools();
    refreshVoiceDiagnostics();
}

void AppModel::refreshLaunchAtLoginStatus()
{
    const LoginItemStatus status = m_platform.loginItem.status();
    // Only enabled counts as on. An entry awaiting approval leaves the flag false, so the login
    // row stays a warning while its text tells the user what to turn on.
    assign(Field::launchAtLoginEnabled, m_launchAtLoginEnabled, status == LoginItemStatus::enabled);
    // Stays in place for a status that none of the cases below handles.
    QString text = u"Login item status is unknown."_s;
    switch (status) {
    case LoginItemStatus::notRegistered:
        text = u"Tavro Agent is not set to open at login."_s;
        break;
    case LoginItemStatus::enabled:
        text = u"Tavro Agent will open automatically when you log in."_s;
        break;
    case LoginItemStatus::requiresApproval:
        text = u"Start at login is an autostart entry: turn Tavro Agent on in the desktop's startup applications."_s;
        break;
    case LoginItemStatus::notFound:
        text = u"Tavro Agent's program could not be found, so it cannot open at login."_s;
        break;
    }
    assign(Field::launchAtLoginStatus, m_launchAtLoginStatus, text);
}

// One wording for a refused microphone and for a missing one, taken from the speech input error so
// that the checklist and that error read the same.
QString AppModel::noMicrophoneText()
{
    return SpeechInputError{SpeechInputError::Case::microphonePermissionDenied}.message();
}

void AppModel::refreshPrivacyPermissionStatus()
{
    const SpeechRecognizer &recognizer = m_platform.speechRecognizer;
    // Listening needs a source to hear: a granted permission is no use without one.
    const bool hasMicrophone = m_platform.permissionProbe.hasMicrophone();
    // Same text as a denied permission but a lower state: denied is actionNeeded, no microphone at
    // all is a warning.
    const PermissionRow noMicrophone{noMicrophoneText(), State::warning};

    PermissionRow microphone =
        permissionRow(recognizer.microphoneAuthorization(),
                      {noMicrophoneText(),
                       u"Not requested yet. Click Request Mic."_s, u"Ready. Microphone access is enabled."_s,
                       u"Microphone permission status is unknown."_s});
    // A missing microphone overrides every authorization result. Even a denied permission then
    // shows as a warning, not as actionNeeded.
    if (!hasMicrophone)
        microphone = noMicrophone;
    assign(Field::microphonePermissionDetail, m_microphonePermissionDetail, microphone.detail);
    assign(Field::microphonePermissionState, m_microphonePermissionState, microphone.state);

    // The later checks can only downgrade a ready row. Missing model files keep their own message
    // even when there is no microphone either, and a missing microphone is reported ahead of an
    // unavailable recognizer.
    PermissionRow speech =
        permissionRow(recognizer.speechAuthorization(),
                      {u"The speech recognizer's model files are missing. Install pocketsphinx-en-us."_s,
                       u"Not requested yet. Click Request Speech."_s,
                       u"Ready. The speech recognizer's model files are installed."_s,
                       u"Speech recognizer status is unknown."_s});
    // Ready only when recognition can start now, as Live Talk and dictation will ask.
    if (speech.state == State::ready && !hasMicrophone)
        speech = noMicrophone;
    else if (speech.state == State::ready && !recognizer.isAvailable())
        speech = {u"Speech recognizer is unavailable."_s, State::warning};
    assign(Field::speechPermissionDetail, m_speechPermissionDetail, speech.detail);
    assign(Field::speechPermissionState, m_speechPermissionState, speech.state);

    // The check never asks the user.
    const bool captureAllowed = m_platform.screenCapture.isCaptureAllowed();
    assign(Field::screenRecordingPermissionDetail, m_screenRecordingPermissionDetail,
           captureAllowed ? u"Ready. This X11 session allows screen capture."_s
                          : u"Look at my screen and screenshot vision need an X11 session."_s);
    assign(Field::screenRecordingPermissionState, m_screenRecordingPermissionState,
           captureAllowed ? State::ready : State::warning);

    // Comes after all six permission fields are assigned, so neither refresh runs against a
    // half-updated set.
    refreshAgentTools();
    refreshVoiceDiagnostics();
}

void AppModel::requestMicrophonePermission()
{
    // The answer may come on any thread; only the refresh on the main thread reads it.
    const QPointer<AppModel> model(this);
    // The granted flag is ignored, because the refresh reads the authorization again. The pointer
    // is tested inside the posted call, since the model may be destroyed between the answer and
    // its turn on the main thread.
    m_platform.speechRecognizer.requestMicrophoneAccess([model](bool) {
        postToMainThread([model] {
            if (!model)
                return;
            model->refreshPrivacyPermissionStatus();
            model->appendLog(u"Microphone permission requested."_s);
        });
    });
}

void AppModel::requestSpeechPermission()
{
    // Takes the same path as the microphone request: the answer's value is dropped, and the
    // refresh on the main thread re-reads every permission, not just this one.
    const QPointer<AppModel> model(this);
    m_platform.speechRecognizer.requestSpeechAuthorization([model](Authorization) {
        postToMainThread([model] {
            if (!model)
                return;
            model->refreshPrivacyPermissionStatus();
            model->appendLog(u"Speech recognizer checked."_s);
        });
    });
}

// ---- Wiping local data ----

void AppModel::deleteMemoryAndLogs()
{
    // A store that cannot be rewritten keeps its list, so the chat never claims a wipe
    // that did not happen. The answer waits for both files.
    struct Wipe {
        // One for each save that reports back, the action log and the task history. Another store
        // that should be waited for must raise this number and call answer() too, or the reply
        // comes too early.
        int waiting = 2;
        QStringList notCleared;
    };
    // Shared by answer and both save callbacks, which run after this method may have returned; the
    // last of them to go frees it.
    const auto wipe = std::make_shared<Wipe>();
    const auto answer = [model = QPointer(this), wipe] {
        // Both callbacks call this whether their save worked or failed. The first takes the count
        // from 2 to 1 and returns, the second takes it to 0 and writes the message.
        if (!model || --wipe->waiting > 0)
            return;
        const QString text = wipe->notCleared.isEmpty()
                                 ? u"Local logs, task history, and memory were deleted."_s
                                 : u"Local memory was deleted, but I could not clear "_s +
                                       wipe->notCleared.join(u" or "_s) +
                                       u". Check that the Tavro Agent folder can be written, then try again."_s;
        // Written straight to the chat: not archived, logged or spoken.
        model->appendMessage(ChatMessage::make(ChatMessage::Role::assistant, text, model->m_platform.clock.now()));
    };
    const QString logFile = m_logStore.url();
    m_logStore.save({}, [model = QPointer(this), wipe, answer, logFile](const ListFile::Outcome &written) {
        if (!model)
            return;
        if (written) {
            model->assign(Field::logs, model->m_logs, QList<LocalLogEntry>{});
        } else {
            qCWarning(lcReadiness) << "Could not clear the action log" << logFile << ":" << written.error();
            wipe->notCleared.append(u"the action log"_s);
        }
        answer();
    });
    const QString historyFile = m_taskHistoryStore.url();
    m_taskHistoryStore.save({}, [model = QPointer(this), wipe, answer, historyFile](const ListFile::Outcome &written) {
        if (!model)
            return;
        if (written) {
            model->assign(Field::taskHistory, model->m_taskHistory, QList<TaskHistoryEntry>{});
            // The active entry went with the list, so its ID must not be left pointing at nothing.
            // After a failed save the list stays, and so does the ID.
            model->m_activeTaskHistoryID.reset();
        } else {
            qCWarning(lcReadiness) << "Could not clear the task history" << historyFile << ":" << written.error();
            wipe->notCleared.append(u"the task history"_s);
        }
        answer();
    });
    assign(Field::memories, m_memories, QList<UserMemoryEntry>{});
    m_memoryStore.save(m_memories);
    // What was said and what waits to be said goes with the rest.
    assign(Field::sessionArchive, m_sessionArchive, QList<SessionArchiveEntry>{});
    m_sessionArchiveStore.save(m_sessionArchive);
    // Search results are a list of their own, so emptying the archive alone would leave earlier
    // matches in the model.
    assign(Field::sessionSearchResults, m_sessionSearchResults, QList<SessionSearchResult>{});
    assign(Field::queuedPrompts, m_queuedPrompts, QList<PromptQueueEntry>{});
    m_promptQueueStore.save(m_queuedPrompts);
}

} // namespace tavro
