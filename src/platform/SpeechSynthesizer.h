#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tavro {

// The system's text-to-speech engine.
class SpeechSynthesizer {
public:
    // One installed voice as the engine describes it.
    struct Voice {
        QString identifier;
        std::optional<QString> name;
        // The voice's language or locale, such as "en-us"; empty when unknown.
        QString localeIdentifier;
        bool operator==(const Voice &) const = default;
    };

    virtual ~SpeechSynthesizer() = default;

    // The installed voices, in the engine's order.
    virtual QList<Voice> voices() const = 0;

    // Words per minute for the next utterance.
    virtual void setRate(float wordsPerMinute) = 0;
    // Uses the voice with this identifier; false when the engine has none such.
    virtual bool setVoice(const QString &identifier) = 0;
    // Uses the engine's default voice.
    virtual void useDefaultVoice() = 0;

    // Starts speaking; false when the engine refuses (no audio output, nothing to say).
    // `onFinished` is called once the audio output has played the utterance to its end
    // (the sound is over, not just made), from any thread; an utterance ended by
    // stopSpeaking() or replaced by another never calls it.
    virtual bool startSpeaking(const QString &text, std::function<void()> onFinished) = 0;
    virtual void stopSpeaking() = 0;
    virtual bool isSpeaking() const = 0;
};

} // namespace tavro
