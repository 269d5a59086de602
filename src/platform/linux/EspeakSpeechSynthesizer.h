#pragma once

#include "core/CancelToken.h"
#include "core/Clock.h"
#include "platform/SpeechSynthesizer.h"

#include <QAudio>
#include <QByteArray>
#include <QObject>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tavro {

// The system voice: espeak-ng synthesizes on a worker thread, and Qt Multimedia plays
// each piece of PCM as it comes, so speech starts before the utterance is made. Speech has
// ended when the sink has played the last sample (Live Talk listens again then, and must
// not hear it), not when the samples were made.
class EspeakSpeechSynthesizer final : public QObject, public SpeechSynthesizer {
    Q_OBJECT
public:
    // 16-bit signed mono samples.
    struct Pcm {
        QByteArray samples;
        int sampleRate = 0;
        qint64 frameCount() const { return samples.size() / 2; }
    };

    explicit EspeakSpeechSynthesizer(Clock &clock, QObject *parent = nullptr);
    ~EspeakSpeechSynthesizer() override;

    // False when espeak-ng could not be initialised (no voice data).
    bool isUsable() const;

    QList<Voice> voices() const override;
    void setRate(float wordsPerMinute) override;
    bool setVoice(const QString &identifier) override;
    void useDefaultVoice() override;
    bool startSpeaking(const QString &text, std::function<void()> onFinished) override;
    void stopSpeaking() override;
    bool isSpeaking() const override;

    // The text as PCM with the current voice and rate, made on the calling thread; no
    // value when nothing came out.
    std::optional<Pcm> synthesize(const QString &text) const;
    // A RIFF/WAVE file of the samples.
    static QByteArray wavFile(const Pcm &pcm);

    // Samples of the current utterance handed to the sink so far, and whether it is
    // still being synthesized; for tests and the latency benchmark.
    qint64 framesPlayed() const;
    bool isSynthesizing() const;

private:
    struct Stream;
    struct Playback;
    // Called with the engine lock held.
    static QList<Voice> listVoices();
    QByteArray voiceName() const;
    void feed(Stream &stream);
    void sinkStateChanged(Stream &stream, QAudio::State state);
    void finishIfPlayedOut();
    // Ends the utterance after `after` unless the sink has said by then that it played it.
    QCoro::Task<void> finishAtTheLatest(quint64 utterance, std::chrono::milliseconds after, CancelToken token);
    void finishCurrent();
    void release(std::unique_ptr<Playback> playback);

    Clock &m_clock;
    int m_rate = 175;
    std::optional<QString> m_voice;
    quint64 m_utterance = 0;
    std::unique_ptr<Playback> m_current;
    // Played to its end; freed when the next utterance starts.
    std::unique_ptr<Playback> m_finished;
};

} // namespace tavro
