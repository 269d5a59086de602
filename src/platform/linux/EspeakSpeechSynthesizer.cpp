#include "platform/linux/EspeakSpeechSynthesizer.h"

#include "core/TextUtils.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QtEndian>

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
Q_LOGGING_CATEGORY(lcSpeech, "tavro.speech")
}

namespace tavro {

namespace {

Q_LOGGING_CATEGORY(lcVoice, "tavro.voice")

// espeak-ng keeps one global engine: every use goes through this lock.
std::mutex &engineMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The engine's sample rate, or 0 when it could not start. Initialised once, the first
// time under the lock; later reads need none.
int engineSampleRate()
{
    static const int rate = [] {
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
        if (r <= 0)
            qCWarning(lcSpeech) << "espeak-ng could not start: the system voice is off";
        return r > 0 ? r : 0;
    }();
    return rate;
}

constexpr int minimumRate = 80;  // espeak-ng's own limits, words per minute
constexpr int maximumRate = 450;
const char *const defaultVoiceName = "en";
// A little time after the last sample so the sink's latency does not cut the end.
constexpr std::chrono::milliseconds endMargin{150};

struct SynthesisTarget {
    QByteArray *samples;
};

int collectSamples(short *wav, int count, espeak_EVENT *events)
{
    if (!wav || count <= 0 || !events)
        return 0;
    auto *target = static_cast<SynthesisTarget *>(events->user_data);
    if (target)
        target->samples->append(reinterpret_cast<const char *>(wav), qsizetype(count) * 2);
    return 0;
}

// The first language of espeak's packed list: [priority][name NUL]...[0].
QString firstLanguage(const char *languages)
{
    if (!languages || !languages[0])
        return {};
    return QString::fromUtf8(languages + 1);
}

} // namespace

struct EspeakSpeechSynthesizer::Playback {
    QByteArray pcm;
    QBuffer buffer;
    std::unique_ptr<QAudioSink> sink;
    CancelSource cancel;
    std::function<void()> onFinished;
};

EspeakSpeechSynthesizer::EspeakSpeechSynthesizer(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    std::lock_guard lock(engineMutex());
    if (engineSampleRate() > 0)
        espeak_SetSynthCallback(collectSamples);
}

EspeakSpeechSynthesizer::~EspeakSpeechSynthesizer()
{
    stopSpeaking();
    m_draining.reset();
}

bool EspeakSpeechSynthesizer::isUsable() const
{
    // The constructor initialised the engine: no lock, so a synthesis on the worker
    // never holds this up.
    return engineSampleRate() > 0;
}

QList<SpeechSynthesizer::Voice> EspeakSpeechSynthesizer::voices() const
{
    std::lock_guard lock(engineMutex());
    // espeak-ng scans its voice files on every listing (tens of milliseconds); the
    // picker asks for a label per voice, so the list is read once.
    if (!m_voices)
        m_voices = listVoices();
    return *m_voices;
}

QList<SpeechSynthesizer::Voice> EspeakSpeechSynthesizer::listVoices()
{
    QList<Voice> out;
    if (engineSampleRate() <= 0)
        return out;
    const espeak_VOICE **list = espeak_ListVoices(nullptr);
    for (; list && *list; ++list) {
        const espeak_VOICE *v = *list;
        if (!v->identifier)
            continue;
        const QString identifier = QString::fromUtf8(v->identifier);
        // MBROLA voices need a separate synthesizer that is not installed with espeak-ng.
        if (identifier.startsWith(QLatin1String("mb/")))
            continue;
        Voice voice{identifier, std::nullopt, firstLanguage(v->languages)};
        if (v->name && v->name[0])
            voice.name = QString::fromUtf8(v->name);
        out.append(voice);
    }
    return out;
}

void EspeakSpeechSynthesizer::setRate(float wordsPerMinute)
{
    if (std::isfinite(wordsPerMinute))
        m_rate = std::clamp(int(std::lround(wordsPerMinute)), minimumRate, maximumRate);
}

bool EspeakSpeechSynthesizer::setVoice(const QString &identifier)
{
    m_voice = identifier;
    const QList<Voice> installed = voices();
    return std::any_of(installed.begin(), installed.end(),
                       [&](const Voice &v) { return v.identifier == identifier; });
}

void EspeakSpeechSynthesizer::useDefaultVoice()
{
    m_voice.reset();
}

std::optional<EspeakSpeechSynthesizer::Pcm> EspeakSpeechSynthesizer::synthesize(const QString &text) const
{
    return synthesize(text, m_voice, m_rate);
}

std::optional<EspeakSpeechSynthesizer::Pcm> EspeakSpeechSynthesizer::synthesize(const QString &text,
                                                                                const std::optional<QString> &voiceId,
                                                                                int rate)
{
    std::lock_guard lock(engineMutex());
    const int sampleRate = engineSampleRate();
    if (sampleRate <= 0)
        return std::nullopt;
    // A voice that does not load (unknown, or broken) must not stay selected.
    const QByteArray voice = voiceId ? voiceId->toUtf8() : QByteArray(defaultVoiceName);
    if (espeak_SetVoiceByName(voice.constData()) != EE_OK)
        espeak_SetVoiceByName(defaultVoiceName);
    espeak_SetParameter(espeakRATE, rate, 0);

    Pcm pcm{QByteArray(), sampleRate};
    SynthesisTarget target{&pcm.samples};
    const QByteArray utf8 = text.toUtf8();
    const espeak_ERROR error = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                            espeakCHARS_UTF8, nullptr, &target);
    espeak_Synchronize();
    if (error != EE_OK || pcm.samples.isEmpty())
        return std::nullopt;
    return pcm;
}

QByteArray EspeakSpeechSynthesizer::wavFile(const Pcm &pcm)
{
    QByteArray out;
    auto put32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto put16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    const quint32 dataSize = quint32(pcm.samples.size());
    out.append("RIFF");
    put32(36 + dataSize);
    out.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(quint32(pcm.sampleRate));
    put32(quint32(pcm.sampleRate) * 2);
    put16(2);
    put16(16);
    out.append("data");
    put32(dataSize);
    out.append(pcm.samples);
    return out;
}

bool EspeakSpeechSynthesizer::startSpeaking(const QString &text, std::function<void()> onFinished)
{
    stopSpeaking();
    m_draining.reset();
    if (QMediaDevices::defaultAudioOutput().isNull() || !isUsable() || text::trimmed(text).isEmpty())
        return false;
    auto playback = std::make_unique<Playback>();
    playback->onFinished = std::move(onFinished);
    const quint64 utterance = ++m_utterance;
    const CancelToken token = playback->cancel.token();
    m_current = std::move(playback);
    // The voice and rate of this utterance go with it: later changes are for the next one.
    auto synthesis = startOnWorker([text, voice = m_voice, rate = m_rate] { return synthesize(text, voice, rate); },
                                   QStringLiteral("speech synthesis"));
    play(std::move(synthesis), utterance, token);
    return true;
}

QCoro::Task<void> EspeakSpeechSynthesizer::play(std::shared_ptr<WorkerCall<std::optional<Pcm>>> synthesis,
                                                quint64 utterance, CancelToken token)
{
    std::optional<Pcm> pcm = co_await workerResult(std::move(synthesis));
    // A stopped or replaced utterance cancelled the token; `this` may be gone then.
    if (token.isCancelled() || utterance != m_utterance || !m_current)
        co_return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!pcm || device.isNull()) {
        qCWarning(lcVoice) << "The system voice gave no sound for the utterance";
        finishUtterance();
        co_return;
    }

    QAudioFormat format;
    format.setSampleRate(pcm->sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    Playback &playback = *m_current;
    playback.pcm = std::move(pcm->samples);
    playback.buffer.setData(playback.pcm);
    playback.buffer.open(QIODevice::ReadOnly);
    playback.sink = std::make_unique<QAudioSink>(device, format);
    playback.sink->start(&playback.buffer);
    if (playback.sink->error() != QAudio::NoError || playback.sink->state() == QAudio::StoppedState) {
        qCWarning(lcVoice) << "The audio output would not play the system voice:" << playback.sink->error();
        finishUtterance();
        co_return;
    }
    const qint64 frames = playback.pcm.size() / 2;
    const auto duration = std::chrono::milliseconds(frames * 1000 / pcm->sampleRate) + endMargin;
    const bool elapsed = co_await m_clock.sleep(duration, token);
    if (!elapsed || token.isCancelled() || utterance != m_utterance || !m_current)
        co_return;
    finishUtterance();
}

void EspeakSpeechSynthesizer::finishUtterance()
{
    std::function<void()> onFinished = std::move(m_current->onFinished);
    // The sink may still hold the last few milliseconds: let it play them out.
    m_draining = std::move(m_current);
    if (onFinished)
        onFinished();
}

void EspeakSpeechSynthesizer::stopSpeaking()
{
    ++m_utterance;
    if (m_current) {
        m_current->cancel.cancel();
        release(std::move(m_current));
    }
}

void EspeakSpeechSynthesizer::release(std::unique_ptr<Playback> playback)
{
    if (playback->sink)
        playback->sink->stop();
    playback.reset();
}

bool EspeakSpeechSynthesizer::isSpeaking() const
{
    return bool(m_current);
}

} // namespace tavro
