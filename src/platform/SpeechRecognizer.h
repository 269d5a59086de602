#pragma once

#include "models/SpeechRecognitionUpdate.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <limits>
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
        // No more audio follows; the recognition then gives its final result, for the whole
        // of the audio.
        virtual void endAudio() = 0;
    };

    // How the recognizer's command grammar heard an utterance, beside its general model, and
    // the evidence for it.
    struct HeardCommand {
        // The command's words, numbers in digits; where the user's own words follow the
        // command ("search for ..."), the general model's words for them.
        QString transcript;
        // Whether the user's own words followed the command's.
        bool withFreeText = false;
        // How much better (above 0) or worse (below) the command's words fit the sounds than
        // the general model's words do, per frame (10 ms), from the first word either heard
        // to the command's end, or to the last word either heard when no words of the
        // user's follow (the decoder's log units, base 1.0001, shifted as it keeps them).
        double margin = 0;
        // How alike the phones of the command's words and of the general model's words over
        // that stretch are: 1 the same, 0 nothing in common.
        double likeness = 0;
        // What the grammar's own search knows of its confidence: the word lattice's posterior
        // for the reading (0 to 1), and the least of its words' posteriors; 0 where the
        // lattice's best path is another reading.
        double posterior = 0;
        double wordPosterior = 0;
        // How much of each command word the general model heard too: the least share of one
        // word's phones that line up with equal phones of the general model's words over the
        // stretch (0 to 1). A reading whose words share only their end ("read my screen" for
        // "add to my screen") has a high likeness all the same.
        double wordsHeard = 0;
        // The least, over the command's words, of how much better or worse each fits the sounds
        // of its own frames than the general model's words over those frames do, per frame (the
        // units of `margin`). A reading that fits well as a whole can still hold one word the
        // sounds do not ("show note 30" for "show connectors"). The lowest where not weighed.
        double wordMargin = std::numeric_limits<double>::lowest();
        // Where the user's own words follow the command: the least posterior the general
        // model's word lattice gives one of them (0 to 1), 0 where none was heard; and the least,
        // over them, of how much better or worse each fits the sounds of its frames than the run
        // of phones the grammar heard there, per frame. The general model's language model can
        // be sure of words the sounds hardly hold ("google search for one for tomorrow" for
        // "... weather tomorrow").
        double freeTextPosterior = 0;
        double freeTextWordMargin = 0;
        bool operator==(const HeardCommand &) const = default;
    };

    // What one recognition callback carries: a result, an error, or both (result first).
    // A final result may come with the command grammar's reading of the same audio.
    struct Outcome {
        std::optional<SpeechRecognitionUpdate> update;
        std::optional<QString> error;
        std::optional<HeardCommand> command = std::nullopt;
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
    // Audio captured before the stop still reaches the tap first.
    virtual void stopCapture() = 0;
    virtual bool isCapturing() const = 0;
};

} // namespace tavro
