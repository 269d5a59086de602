#pragma once

#include "core/Handlers.h"
#include "platform/SpeechRecognizer.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace tavro {

// Why listening could not start.
struct SpeechInputError {
    enum class Case { speechPermissionDenied, microphonePermissionDenied, recognizerUnavailable };
    Case value;

    QString message() const;
    bool operator==(const SpeechInputError &) const = default;
};

// Turns the user's speech into text: captures the microphone, feeds the recognizer and
// hands every partial and final transcript, and every failure, to the caller's handler.
// It keeps no transcript and never stops by itself.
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

    explicit SpeechInputService(SpeechRecognizer &recognizer, QObject *parent = nullptr);
    ~SpeechInputService() override;

    AuthorizationSnapshot authorizationSnapshot() const;

    // Begins listening and returns at once; everything that follows reaches the caller
    // only through the handler, from any thread. Main thread.
    void start(SpeechResultHandler onResult);
    // Ends listening at once; safe at any time. Main thread.
    void stop();

private:
    void startEngine(const SpeechResultHandler &onResult);
    void requestSpeechThenMicrophone(quint64 generation, SpeechResultHandler onResult);
    void requestMicrophoneThenStart(quint64 generation, SpeechResultHandler onResult);
    void startEngineLater(quint64 generation, SpeechResultHandler onResult);
    static SpeechInputError permissionError(const AuthorizationSnapshot &snapshot);

    SpeechRecognizer &m_recognizer;
    std::shared_ptr<SpeechRecognizer::Request> m_recognitionRequest;
    std::unique_ptr<SpeechRecognizer::Task> m_recognitionTask;
    // Read by recognition callbacks on the recognizer's threads.
    std::shared_ptr<std::atomic<bool>> m_isStopping = std::make_shared<std::atomic<bool>>(false);
    bool m_hasInstalledTap = false;
    // Each start and stop moves it on, so an engine start queued by an earlier start
    // (or a permission answer that arrives after stop) never turns the microphone on.
    quint64 m_generation = 0;
};

} // namespace tavro
