/*
 * Runs one listening at a time: it settles the speech and microphone permissions, starts capture
 * and recognition, and passes results to the caller's handler. start() reports a known refusal
 * itself; otherwise the path leads, through permission requests where needed, to startEngine().
 * m_generation ties those delayed steps to the start() that began them. stop() hands a running
 * recognition to m_finishingTask, from where it may still deliver its final text until a later
 * listening or the destructor cancels it.
 */
#include "services/SpeechInputService.h"

#include "core/MainThread.h"
#include "services/AgentPlannerVocabulary.h"
#include "services/SpokenRequests.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

using Authorization = SpeechRecognizer::Authorization;

// notDetermined does not count as a refusal: the user can still be asked.
bool isDeniedOrRestricted(Authorization status)
{
    return status == Authorization::denied || status == Authorization::restricted;
}

std::unexpected<HandlerError> failure(const SpeechInputError &error)
{
    return std::unexpected(HandlerError{error.message()});
}

} // namespace

QString SpeechInputError::message() const
{
    switch (value) {
    case Case::speechPermissionDenied:
        return u"The speech recognizer's model files are missing. Install pocketsphinx-en-us."_s;
    case Case::microphonePermissionDenied:
        return u"No microphone found. Choose one in the desktop's sound settings."_s;
    case Case::recognizerUnavailable:
        return u"Speech recognizer is unavailable."_s;
    }
    return {};
}

bool SpeechInputService::AuthorizationSnapshot::hasDeniedPermission() const
{
    return isDeniedOrRestricted(speechStatus) || isDeniedOrRestricted(microphoneStatus);
}

SpeechInputService::SpeechInputService(SpeechRecognizer &recognizer, std::function<ModelCommands()> modelCommands,
                                       QObject *parent)
    : QObject(parent)
    , m_recognizer(recognizer)
    , m_modelCommands(std::move(modelCommands))
{
}

SpeechInputService::~SpeechInputService()
{
    // stop() moves a running recognition into m_finishingTask, so the cancel after it reaches that
    // one too. Cancelling first would miss it.
    stop();
    if (m_finishingTask)
        m_finishingTask->cancel();
}

SpeechInputService::AuthorizationSnapshot SpeechInputService::authorizationSnapshot() const
{
    return AuthorizationSnapshot{m_recognizer.speechAuthorization(), m_recognizer.microphoneAuthorization()};
}

// Speech is checked before the microphone, so with both refused the message is about speech.
SpeechInputError SpeechInputService::permissionError(const AuthorizationSnapshot &snapshot)
{
    if (isDeniedOrRestricted(snapshot.speechStatus))
        return {SpeechInputError::Case::speechPermissionDenied};
    if (isDeniedOrRestricted(snapshot.microphoneStatus))
        return {SpeechInputError::Case::microphonePermissionDenied};
    return {SpeechInputError::Case::recognizerUnavailable};
}

void SpeechInputService::start(SpeechResultHandler onResult)
{
    m_isStopping->store(false);
    // Each delayed step carries this number. If start() makes it 5 and stop() then makes it 6, the
    // queued start compares 5 with 6 and leaves the microphone off.
    const quint64 generation = ++m_generation;
    const AuthorizationSnapshot snapshot = authorizationSnapshot();
    if (snapshot.speechStatus == Authorization::authorized && snapshot.microphoneStatus == Authorization::authorized) {
        startEngineLater(generation, std::move(onResult));
        return;
    }
    // One refusal settles the matter before the user is asked about the other permission. The
    // handler runs inside start() here, before it returns.
    if (snapshot.hasDeniedPermission()) {
        onResult(failure(permissionError(snapshot)));
        return;
    }
    if (snapshot.speechStatus != Authorization::notDetermined) {
        requestMicrophoneThenStart(generation, std::move(onResult));
        return;
    }
    requestSpeechThenMicrophone(generation, std::move(onResult));
}

// Permission answers may come on any thread; each is acted on from the main thread, and
// only while the service exists.
void SpeechInputService::requestSpeechThenMicrophone(quint64 generation, SpeechResultHandler onResult)
{
    const QPointer<SpeechInputService> self(this);
    m_recognizer.requestSpeechAuthorization([self, generation, onResult](Authorization answer) {
        postToMainThread([self, generation, onResult, answer] {
            if (!self)
                return;
            // The generation is only handed on; it is compared just before the engine starts. A
            // refusal is therefore reported even after stop(), and the handler has to recognise it
            // as old.
            if (answer == Authorization::authorized)
                self->requestMicrophoneThenStart(generation, onResult);
            else
                onResult(failure({SpeechInputError::Case::speechPermissionDenied}));
        });
    });
}

void SpeechInputService::requestMicrophoneThenStart(quint64 generation, SpeechResultHandler onResult)
{
    // Read afresh rather than taken from start()'s snapshot, since it may have changed while the
    // speech question was open.
    const Authorization microphone = m_recognizer.microphoneAuthorization();
    if (microphone == Authorization::authorized) {
        startEngineLater(generation, std::move(onResult));
        return;
    }
    if (isDeniedOrRestricted(microphone)) {
        onResult(failure({SpeechInputError::Case::microphonePermissionDenied}));
        return;
    }
    const QPointer<SpeechInputService> self(this);
    m_recognizer.requestMicrophoneAccess([self, generation, onResult](bool granted) {
        postToMainThread([self, generation, onResult, granted] {
            if (!self)
                return;
            if (!granted)
                onResult(failure({SpeechInputError::Case::microphonePermissionDenied}));
            else if (generation == self->m_generation) // already queued to the main thread
                self->startEngine(onResult);
        });
    });
}

void SpeechInputService::startEngineLater(quint64 generation, SpeechResultHandler onResult)
{
    postTo(this, [this, generation, onResult = std::move(onResult)] {
        if (generation == m_generation)
            startEngine(onResult);
    });
}

void SpeechInputService::startEngine(const SpeechResultHandler &onResult)
{
    // Moves m_generation on, so it must follow the caller's comparison. It also leaves the
    // previous recognition in m_finishingTask, where the next step cancels it, and sets
    // m_isStopping, which is why the flag is cleared again below.
    stop();
    // One recognition at a time: what a stopped one had still to say is of no use now.
    if (m_finishingTask) {
        m_finishingTask->cancel();
        m_finishingTask.reset();
    }
    m_isStopping->store(false);
    m_recognitionRequest = m_recognizer.makeRequest();
    if (!m_recognizer.isAvailable()) {
        onResult(failure({SpeechInputError::Case::recognizerUnavailable}));
        return;
    }
    // Built once and reused, so m_modelCommands is not asked again on later listenings. An empty
    // function counts as no model commands.
    if (!m_requests) {
        const ModelCommands model = m_modelCommands ? m_modelCommands() : ModelCommands{};
        m_requests = std::make_shared<const SpokenRequests>(buildCommandGrammar(planner::spokenPhrases(), model), model);
    }
    // The tap holds its own reference, so the request survives the reset in stop() while a buffer
    // may still be appended. The tap goes in before capture starts, so the first audio has
    // somewhere to go.
    std::shared_ptr<SpeechRecognizer::Request> request = m_recognitionRequest;
    m_recognizer.installTap([request](const QByteArray &buffer) { request->append(buffer); });
    m_hasInstalledTap = true;
    const auto started = m_recognizer.startCapture();
    if (!started) {
        m_recognizer.removeTap();
        m_hasInstalledTap = false;
        onResult(std::unexpected(HandlerError{started.error()}));
        return;
    }
    // The callback captures copies and never the service, so it can run on another thread or after
    // the service is gone.
    m_recognitionTask = m_recognizer.startRecognition(
        request, [onResult, isStopping = m_isStopping, requests = m_requests](const SpeechRecognizer::Outcome &outcome) {
            if (outcome.update) {
                SpeechRecognitionUpdate update = *outcome.update;
                // Only a final transcript is weighed against the grammar's command. A partial one
                // is just rewritten: where "read note" takes a number, "read note two" becomes
                // "read note 2".
                if (update.isFinal) {
                    const SpokenRequests::Heard heard = requests->heard(update.transcript, outcome.command);
                    update.transcript = heard.request;
                    update.nearlyCertain = heard.nearlyCertain;
                } else {
                    update.transcript = requests->asTyped(update.transcript);
                }
                onResult(update);
            }
            if (outcome.error && !isStopping->load())
                onResult(std::unexpected(HandlerError{*outcome.error}));
        });
}

// Each part is ended only if it is present, so a second call in a row leaves the recognition in
// m_finishingTask to go on.
void SpeechInputService::stop()
{
    m_isStopping->store(true);
    ++m_generation;
    // The last captured audio reaches the request before its audio ends, and the
    // recognition is not cancelled: it finishes the utterance with every search it runs.
    if (m_recognizer.isCapturing())
        m_recognizer.stopCapture();
    if (m_hasInstalledTap) {
        m_recognizer.removeTap();
        m_hasInstalledTap = false;
    }
    if (m_recognitionRequest) {
        m_recognitionRequest->endAudio();
        m_recognitionRequest.reset();
    }
    if (m_recognitionTask) {
        if (m_finishingTask)
            m_finishingTask->cancel();
        m_finishingTask = std::move(m_recognitionTask);
    }
}

} // namespace tavro
