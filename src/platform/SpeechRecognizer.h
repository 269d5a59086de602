#pragma once

#include "models/SpeechRecognitionUpdate.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace tavro {

// Streaming speech recognition for United States English, the microphone that feeds it,
// and the two authorisations that listening needs.
class SpeechRecognizer {
public:
    enum class Authorization { notDetermined, denied, restricted, authorized };

    // The audio of one recognition, appended as it is captured.
    class Request {
    public:
        virtual ~Request() = default;
        // One captured buffer, in the capture's own format. Any thread.
        virtual void append(const QByteArray &buffer) = 0;
        // No more audio follows; the recognition then gives its final result.
        virtual void endAudio() = 0;
    };

    // What one recognition callback carries: a result, an error, or both (result first).
    struct Outcome {
        std::optional<SpeechRecognitionUpdate> update;
        std::optional<QString> error;
    };
    using OutcomeHandler = std::function<void(const Outcome &outcome)>;

    // One running recognition.
    class Task {
    public:
        virtual ~Task() = default;
        virtual void cancel() = 0;
    };

    virtual ~SpeechRecognizer() = default;

    virtual Authorization speechAuthorization() const = 0;
    virtual Authorization microphoneAuthorization() const = 0;
    // Ask the user where the desktop asks; the answer may come on any thread.
    virtual void requestSpeechAuthorization(std::function<void(Authorization answer)> onAnswer) = 0;
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> onAnswer) = 0;

    // False when there is no recognizer for United States English or it cannot run now.
    virtual bool isAvailable() const = 0;

    // A new request that asks for partial results, for dictation.
    virtual std::shared_ptr<Request> makeRequest() = 0;
    // Recognizes the request's audio; partial and final results and errors reach the
    // handler from any thread until the task ends or is cancelled.
    virtual std::unique_ptr<Task> startRecognition(std::shared_ptr<Request> request, OutcomeHandler onOutcome) = 0;

    // Microphone capture. The tap receives every captured buffer of 1024 frames, on the
    // capture's thread, while capture runs.
    virtual void installTap(std::function<void(const QByteArray &buffer)> onBuffer) = 0;
    virtual void removeTap() = 0;
    // Prepares and starts capture; the error is the platform's text.
    virtual std::expected<void, QString> startCapture() = 0;
    virtual void stopCapture() = 0;
    virtual bool isCapturing() const = 0;
};

} // namespace tavro
