#pragma once

#include "core/CancelToken.h"
#include "core/Clock.h"
#include "core/WorkerCall.h"
#include "platform/SpeechSynthesizer.h"

#include <QByteArray>
#include <QObject>

#include <QCoroTask>

#include <memory>
#include <optional>

class QAudioSink;
class QBuffer;

namespace tavro {

// The system voice: espeak-ng synthesizes the whole utterance to PCM on a worker
// thread, Qt Multimedia plays it on the main thread. The end of speech is computed from
// the sample count, because the sink's idle state comes well after the last sample was
// heard. An utterance that turns out to give no sound (nothing came out, or the sink
// would not start) ends at once, as if spoken.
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

    // The text as PCM with the current voice and rate; no value when nothing came out.
    // Blocks while the text is synthesized.
    std::optional<Pcm> synthesize(const QString &text) const;
    // A RIFF/WAVE file of the samples.
    static QByteArray wavFile(const Pcm &pcm);

private:
    struct Playback;
    // Called with the engine lock held.
    static QList<Voice> listVoices();
    // Any thread.
    static std::optional<Pcm> synthesize(const QString &text, const std::optional<QString> &voice, int rate);
    QCoro::Task<void> play(std::shared_ptr<WorkerCall<std::optional<Pcm>>> synthesis, quint64 utterance,
                           CancelToken token);
    void finishUtterance();
    void release(std::unique_ptr<Playback> playback);

    Clock &m_clock;
    int m_rate = 175;
    std::optional<QString> m_voice;
    mutable std::optional<QList<Voice>> m_voices;
    quint64 m_utterance = 0;
    std::unique_ptr<Playback> m_current;
    // Played out after its end was reported; freed when the next utterance starts.
    std::unique_ptr<Playback> m_draining;
};

} // namespace tavro
