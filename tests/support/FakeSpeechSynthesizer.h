#pragma once

#include "platform/SpeechSynthesizer.h"

#include <QList>

#include <functional>
#include <optional>

namespace tavro::test {

// A synthesizer that records what it was asked to say and finishes when told to.
class FakeSpeechSynthesizer final : public SpeechSynthesizer {
public:
    struct Utterance {
        QString text;
        float rate = 0;
        // No value: the default voice.
        std::optional<QString> voice;
    };

    QList<Voice> installedVoices;
    bool refusesToSpeak = false;

    QList<Voice> voices() const override
    {
        ++voiceListings;
        return installedVoices;
    }
    // How often the voices were listed (a real engine scans its files every time).
    mutable int voiceListings = 0;
    void setRate(float wordsPerMinute) override { m_rate = wordsPerMinute; }
    bool setVoice(const QString &identifier) override;
    void useDefaultVoice() override { m_voice.reset(); }
    bool startSpeaking(const QString &text, std::function<void()> onFinished) override;
    void stopSpeaking() override;
    bool isSpeaking() const override { return m_speaking; }

    const QList<Utterance> &utterances() const { return m_utterances; }
    int stopCount() const { return m_stops; }
    bool voiceWasSet() const { return m_voiceSets > 0; }

    // The engine reports the end of the latest utterance.
    void finish();
    // The end of an earlier utterance arrives late (the engine's callback of that one).
    void finishUtterance(qsizetype index);

private:
    float m_rate = 0;
    std::optional<QString> m_voice;
    int m_voiceSets = 0;
    bool m_speaking = false;
    int m_stops = 0;
    QList<Utterance> m_utterances;
    QList<std::function<void()>> m_finished;
};

} // namespace tavro::test
