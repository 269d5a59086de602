#include "platform/linux/EspeakSpeechSynthesizer.h"

#include "core/MainThread.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace tavro {

namespace {

Q_LOGGING_CATEGORY(lcSpeech, "tavro.speech")

// espeak-ng keeps one global engine: every use goes through this lock.
std::mutex &engineMutex()
{
    static std::mutex mutex;
    return mutex;
}

int collectSamples(short *wav, int count, espeak_EVENT *events);

// The engine's sample rate, or 0 when it could not start. Initialised once, by whichever
// thread asks first (the engine's worker, soon after start-up).
int engineSampleRate()
{
    static const int rate = [] {
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
        if (r <= 0) {
            qCWarning(lcSpeech) << "espeak-ng could not start: the system voice is off";
            return 0;
        }
        espeak_SetSynthCallback(collectSamples);
        return r;
    }();
    return rate;
}

// The installed voices, read once for the process: espeak-ng scans every voice file on
// each listing (tens of milliseconds). Guarded by the engine lock.
std::optional<QList<SpeechSynthesizer::Voice>> &voiceCache()
{
    static std::optional<QList<SpeechSynthesizer::Voice>> cache;
    return cache;
}

// The one thread that speaks for the one engine, in the order utterances were asked.
QThreadPool &engineWorker()
{
    struct Worker {
        QThreadPool pool;
        Worker() { pool.setMaxThreadCount(1); }
    };
    static Worker worker;
    return worker.pool;
}

constexpr int minimumRate = 80;  // espeak-ng's own limits, words per minute
constexpr int maximumRate = 450;
const char *const defaultVoiceName = "en";
// How often the sink is topped up and asked how far it has played; its buffer holds
// several times as much.
constexpr std::chrono::milliseconds feedInterval{20};
// How long after its last samples should have been heard an output that never says it
// has played them is taken to have done so.
constexpr std::chrono::milliseconds outputGrace{3000};

// Where the engine's samples go: `take` gets them and returns false to stop the synthesis.
struct SynthesisTarget {
    bool (*take)(void *context, const char *bytes, qsizetype size);
    void *context;
};

int collectSamples(short *wav, int count, espeak_EVENT *events)
{
    if (!wav || count <= 0 || !events)
        return 0;
    const auto *target = static_cast<const SynthesisTarget *>(events->user_data);
    if (target && !target->take(target->context, reinterpret_cast<const char *>(wav), qsizetype(count) * 2))
        return 1;
    return 0;
}

// Runs one utterance through the engine. Called with the engine lock held.
espeak_ERROR runEngine(const QByteArray &utf8, const QByteArray &voice, int rate, SynthesisTarget target)
{
    // A voice that does not load (unknown, or broken) must not stay selected.
    if (espeak_SetVoiceByName(voice.constData()) != EE_OK)
        espeak_SetVoiceByName(defaultVoiceName);
    espeak_SetParameter(espeakRATE, rate, 0);
    const espeak_ERROR error = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                            espeakCHARS_UTF8, nullptr, &target);
    espeak_Synchronize();
    return error;
}

bool appendSamples(void *context, const char *bytes, qsizetype size)
{
    static_cast<QByteArray *>(context)->append(bytes, size);
    return true;
}

// The first language of espeak's packed list: [priority][name NUL]...[0].
QString firstLanguage(const char *languages)
{
    if (!languages || !languages[0])
        return {};
    return QString::fromUtf8(languages + 1);
}

} // namespace

// The samples of one utterance on their way from the worker to the sink.
struct EspeakSpeechSynthesizer::Stream {
    mutable std::mutex mutex;
    QByteArray pending; // made and not yet handed to the sink, from `offset` on
    qsizetype offset = 0;
    qint64 frames = 0;       // made so far
    qint64 framesPlayed = 0; // handed to the sink
    bool done = false;
    bool failed = false;
    bool announced = false; // the main thread was told that samples arrived
    std::atomic<bool> cancelled{false};
    std::weak_ptr<Stream> self;
    // Read on the main thread only.
    QPointer<EspeakSpeechSynthesizer> owner;

    // On the worker, from the engine.
    static bool take(void *context, const char *bytes, qsizetype size)
    {
        auto *stream = static_cast<Stream *>(context);
        if (stream->cancelled.load())
            return false;
        bool first = false;
        {
            std::lock_guard lock(stream->mutex);
            stream->pending.append(bytes, size);
            stream->frames += size / 2;
            first = !std::exchange(stream->announced, true);
        }
        if (first)
            stream->wakeOwner();
        return !stream->cancelled.load();
    }

    void end(bool failure)
    {
        {
            std::lock_guard lock(mutex);
            done = true;
            // Nothing came out: there is nothing to wait for.
            failed = failure || frames == 0;
        }
        wakeOwner();
    }

    // Feeds the sink at once rather than at its next top-up.
    void wakeOwner()
    {
        postToMainThread([weak = self] {
            const std::shared_ptr<Stream> stream = weak.lock();
            if (stream && stream->owner)
                stream->owner->feed(*stream);
        });
    }

    // Up to `maxBytes` (whole frames) of what waits for the sink.
    QByteArray peek(qsizetype maxBytes) const
    {
        std::lock_guard lock(mutex);
        const qsizetype count = std::min(maxBytes, pending.size() - offset) & ~qsizetype(1);
        return pending.mid(offset, count);
    }

    void consume(qsizetype bytes)
    {
        std::lock_guard lock(mutex);
        offset += bytes;
        framesPlayed += bytes / 2;
        // Drop what was handed out once it is most of the buffer, so each byte moves O(1) times.
        if (offset >= pending.size() / 2) {
            pending.remove(0, offset);
            offset = 0;
        }
    }
};

struct EspeakSpeechSynthesizer::Playback {
    std::shared_ptr<Stream> stream;
    std::unique_ptr<QAudioSink> sink;
    QIODevice *output = nullptr; // owned by the sink
    QTimer feeder;
    CancelSource cancel;
    std::function<void()> onFinished;
    // Every sample has been handed to the sink, and since then the sink ran dry.
    bool handedOver = false;
    bool idleSinceHandedOver = false;
};

EspeakSpeechSynthesizer::EspeakSpeechSynthesizer(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    // Starting the engine and listing its voices read many files: the engine's worker does
    // both now, so that start-up, which asks for the voices, finds them ready or nearly.
    engineWorker().start([] {
        std::lock_guard lock(engineMutex());
        if (!voiceCache())
            voiceCache() = listVoices();
    });
}

EspeakSpeechSynthesizer::~EspeakSpeechSynthesizer()
{
    stopSpeaking();
    m_finished.reset();
}

bool EspeakSpeechSynthesizer::isUsable() const
{
    return engineSampleRate() > 0;
}

QList<SpeechSynthesizer::Voice> EspeakSpeechSynthesizer::voices() const
{
    std::lock_guard lock(engineMutex());
    if (!voiceCache())
        voiceCache() = listVoices();
    return *voiceCache();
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
    if (engineSampleRate() <= 0)
        return std::nullopt;
    QByteArray samples;
    espeak_ERROR error = EE_OK;
    {
        std::lock_guard lock(engineMutex());
        error = runEngine(text.toUtf8(), voiceName(), m_rate, {appendSamples, &samples});
    }
    if (error != EE_OK || samples.isEmpty())
        return std::nullopt;
    return Pcm{std::move(samples), engineSampleRate()};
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

QByteArray EspeakSpeechSynthesizer::voiceName() const
{
    return m_voice ? m_voice->toUtf8() : QByteArray(defaultVoiceName);
}

bool EspeakSpeechSynthesizer::startSpeaking(const QString &text, std::function<void()> onFinished)
{
    stopSpeaking();
    m_finished.reset();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || engineSampleRate() <= 0)
        return false;

    auto stream = std::make_shared<Stream>();
    stream->self = stream;
    stream->owner = this;
    // Synthesis starts before the sink opens, so the first samples wait for it.
    engineWorker().start([stream, utf8 = text.toUtf8(), voice = voiceName(), rate = m_rate] {
        espeak_ERROR error = EE_OK;
        if (!stream->cancelled.load()) {
            std::lock_guard lock(engineMutex());
            error = runEngine(utf8, voice, rate, {Stream::take, stream.get()});
        }
        if (error != EE_OK)
            qCWarning(lcSpeech) << "espeak-ng could not synthesize an utterance, error" << int(error);
        stream->end(error != EE_OK);
    });

    QAudioFormat format;
    format.setSampleRate(engineSampleRate());
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);

    auto playback = std::make_unique<Playback>();
    playback->stream = stream;
    playback->sink = std::make_unique<QAudioSink>(device, format);
    playback->output = playback->sink->start();
    if (!playback->output || playback->sink->error() != QAudio::NoError
        || playback->sink->state() == QAudio::StoppedState) {
        stream->cancelled = true;
        return false;
    }
    // The sink takes pushed samples only as far as its buffer has room: top it up.
    playback->feeder.setTimerType(Qt::PreciseTimer);
    playback->feeder.setInterval(feedInterval);
    connect(&playback->feeder, &QTimer::timeout, this, [this, s = stream.get()] { feed(*s); });
    connect(playback->sink.get(), &QAudioSink::stateChanged, this,
            [this, s = stream.get()](QAudio::State state) { sinkStateChanged(*s, state); });
    playback->feeder.start();

    playback->onFinished = std::move(onFinished);
    ++m_utterance;
    m_current = std::move(playback);
    feed(*stream);
    return true;
}

void EspeakSpeechSynthesizer::feed(Stream &stream)
{
    Playback *const playback = m_current && m_current->stream.get() == &stream ? m_current.get() : nullptr;
    if (!playback)
        return;
    const QByteArray samples = stream.peek(playback->sink->bytesFree());
    if (!samples.isEmpty()) {
        const qint64 written = playback->output->write(samples);
        if (written > 0)
            stream.consume(written);
    }
    bool drained = false;
    bool failed = false;
    qint64 handed = 0;
    {
        std::lock_guard lock(stream.mutex);
        drained = stream.done && stream.offset == stream.pending.size();
        failed = stream.failed;
        handed = stream.framesPlayed;
    }
    // Nothing more will come: the utterance is over as soon as that is known.
    if (failed) {
        finishCurrent();
        return;
    }
    if (drained && !playback->handedOver) {
        playback->handedOver = true;
        const qint64 total = handed * 1'000'000 / engineSampleRate();
        const qint64 unplayedUSecs = std::max<qint64>(0, total - playback->sink->processedUSecs());
        const auto unplayed = std::chrono::milliseconds(unplayedUSecs / 1000);
        finishAtTheLatest(m_utterance, unplayed + outputGrace, playback->cancel.token());
    }
    finishIfPlayedOut();
}

void EspeakSpeechSynthesizer::sinkStateChanged(Stream &stream, QAudio::State state)
{
    Playback *const playback = m_current && m_current->stream.get() == &stream ? m_current.get() : nullptr;
    if (!playback)
        return;
    if (state == QAudio::IdleState && playback->handedOver)
        playback->idleSinceHandedOver = true;
    // An output that failed plays nothing more of it.
    if (state == QAudio::StoppedState && playback->sink->error() != QAudio::NoError) {
        qCWarning(lcSpeech) << "the audio output stopped while speaking, error" << int(playback->sink->error());
        finishCurrent();
        return;
    }
    finishIfPlayedOut();
}

void EspeakSpeechSynthesizer::finishIfPlayedOut()
{
    if (!m_current || !m_current->handedOver)
        return;
    qint64 handed = 0;
    {
        std::lock_guard lock(m_current->stream->mutex);
        handed = m_current->stream->framesPlayed;
    }
    // Speech has ended once the output has played every sample it was given, or has run
    // dry after the last of them; not when the samples were made or handed over, which
    // comes sooner by the sound server's latency (most of a second on some outputs).
    const qint64 total = handed * 1'000'000 / engineSampleRate();
    if (m_current->idleSinceHandedOver || m_current->sink->processedUSecs() >= total)
        finishCurrent();
}

QCoro::Task<void> EspeakSpeechSynthesizer::finishAtTheLatest(quint64 utterance, std::chrono::milliseconds after,
                                                            CancelToken token)
{
    const bool slept = co_await m_clock.sleep(after, token);
    // A finished or stopped utterance cancelled the token; `this` may be gone then.
    if (!slept || token.isCancelled() || utterance != m_utterance || !m_current)
        co_return;
    qCWarning(lcSpeech) << "the audio output never said it had played the utterance; taking it as ended";
    finishCurrent();
}

void EspeakSpeechSynthesizer::finishCurrent()
{
    if (!m_current)
        return;
    std::function<void()> onFinished = std::move(m_current->onFinished);
    // Ends the wait of the latest end.
    m_current->cancel.cancel();
    m_current->feeder.stop();
    // This may run inside the sink's own signal: it is freed when the next utterance starts.
    m_finished = std::move(m_current);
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
    playback->stream->cancelled = true;
    playback->feeder.stop();
    if (playback->sink)
        playback->sink->stop();
    playback.reset();
}

bool EspeakSpeechSynthesizer::isSpeaking() const
{
    return bool(m_current);
}

qint64 EspeakSpeechSynthesizer::framesPlayed() const
{
    if (!m_current)
        return 0;
    std::lock_guard lock(m_current->stream->mutex);
    return m_current->stream->framesPlayed;
}

bool EspeakSpeechSynthesizer::isSynthesizing() const
{
    if (!m_current)
        return false;
    std::lock_guard lock(m_current->stream->mutex);
    return !m_current->stream->done;
}

} // namespace tavro
