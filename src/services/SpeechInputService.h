#pragma once

#include "core/Handlers.h"
#include "platform/SpeechRecognizer.h"
#include "services/CommandGrammar.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>

namespace tavro {

// Receives every partial and final transcript, or a failure. May be called many times
// and from any thread; it must return at once and move its work to the main thread,
// ignoring calls that belong to an earlier listening.
using SpeechResultHandler = std::function<void(const std::expected<SpeechRecognitionUpdate, HandlerError> &result)>;

// Why listening could not start.
struct SpeechInputError {
    enum class Case { speechPermissionDenied, microphonePermissionDenied, recognizerUnavailable };
    Case value;

    QString message() const;
    bool operator==(const SpeechInputError &) const = default;
};

// Turns the user's speech into text: captures the microphone, feeds the recognizer and
// hands every partial and final transcript, and every failure, to the caller's handler.
// Transcripts are written as a typed request would be (SpokenRequests); a final one is the
// recognizer's general words or its command grammar's, as the evidence allows. It keeps no
// transcript and never stops by itself.
class SpeechInputService : public QObject {
    Q_OBJECT
public:
    using Authorization = SpeechRecognizer::Authorization;

    // The two authorisations read together before listening.
    struct AuthorizationSnapshot {
        Authorization speechStatus = Authorization::notDetermined;
        Authorization microphoneStatus = Authorization::notDetermined;

        bool hasDeniedPermission() const;
        bool operator==(const AuthorizationSnapshot &) const = default;
    };

    // `modelCommands`: what the model acts on itself before the planner (read on the first
    // listening), with the planner's phrases the commands that the recognizer listens for.
    explicit SpeechInputService(SpeechRecognizer &recognizer, std::function<ModelCommands()> modelCommands = {},
                                QObject *parent = nullptr);
    ~SpeechInputService() override;

    AuthorizationSnapshot authorizationSnapshot() const;

    // Begins listening and returns at once; everything that follows reaches the caller
    // only through the handler, from any thread. Main thread.
    void start(SpeechResultHandler onResult);
    // Ends listening at once: the microphone stops and the audio ends, and the recognition
    // goes on to its final result for the whole utterance, which still reaches the handler
    // (errors no longer do). Safe at any time. Main thread.
    void stop();

private:
    void startEngine(const SpeechResultHandler &onResult);
    void requestSpeechThenMicrophone(quint64 generation, SpeechResultHandler onResult);
    void requestMicrophoneThenStart(quint64 generation, SpeechResultHandler onResult);
    void startEngineLater(quint64 generation, SpeechResultHandler onResult);
    static SpeechInputError permissionError(const AuthorizationSnapshot &snapshot);

    SpeechRecognizer &m_recognizer;
    std::function<ModelCommands()> m_modelCommands;
    // Made on the first listening; read by recognition callbacks on any thread.
    std::shared_ptr<const class SpokenRequests> m_requests;
    std::shared_ptr<SpeechRecognizer::Request> m_recognitionRequest;
    std::unique_ptr<SpeechRecognizer::Task> m_recognitionTask;
    // A stopped recognition on its way to its final result; cancelled when the next starts.
    std::unique_ptr<SpeechRecognizer::Task> m_finishingTask;
    // Read by recognition callbacks on the recognizer's threads.
    std::shared_ptr<std::atomic<bool>> m_isStopping = std::make_shared<std::atomic<bool>>(false);
    bool m_hasInstalledTap = false;
    // Each start and stop moves it on, so an engine start queued by an earlier start
    // (or a permission answer that arrives after stop) never turns the microphone on.
    quint64 m_generation = 0;
};

} // namespace tavro
