#include "platform/linux/PocketSphinxRecognizer.h"

#include "core/MainThread.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QtEndian>

#include <pocketsphinx.h>

#include <atomic>
#include <deque>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

constexpr qsizetype bytesPerBuffer = PocketSphinxRecognizer::framesPerBuffer * 2;

// Debian's model folder holds one folder per language.
QString hmmPath(const QString &dir) { return dir + u"/en-us/en-us"_s; }
QString dictionaryPath(const QString &dir) { return dir + u"/en-us/cmudict-en-us.dict"_s; }
QString languageModelPath(const QString &dir) { return dir + u"/en-us/en-us.lm.bin"_s; }

} // namespace

// One recognition: its handler and whether it was cancelled. Outcomes found on the
// worker are handed to the main thread, where the handler runs with no lock held and
// only while the task is not cancelled; so once cancel() has run on the main thread,
// nothing more reaches the handler.
struct PocketSphinxRecognizer::TaskState : std::enable_shared_from_this<TaskState> {
    // Main thread only.
    OutcomeHandler handler;
    std::atomic<bool> cancelled{false};

    // Any thread.
    void deliver(Outcome outcome)
    {
        if (cancelled)
            return;
        postToMainThread([self = shared_from_this(), outcome = std::move(outcome)] {
            if (self->cancelled || !self->handler)
                return;
            // The handler may cancel the task, which drops the stored one.
            const OutcomeHandler handler = self->handler;
            handler(outcome);
        });
    }
    // Main thread.
    void cancel()
    {
        cancelled = true;
        handler = nullptr;
    }
    bool isCancelled() const { return cancelled; }
};

// The decoder; used only on the worker thread.
struct PocketSphinxRecognizer::Decoder {
    Options options;
    cmd_ln_t *config = nullptr;
    ps_decoder_t *ps = nullptr;
    bool triedToLoad = false;
    // Held, not just pointed at: a new task made where a freed one lived must not be
    // taken for it and continue its utterance.
    std::shared_ptr<TaskState> current;
    QString lastHypothesis;

    ~Decoder()
    {
        if (ps)
            ps_free(ps);
        if (config)
            cmd_ln_free_r(config);
    }

    bool load()
    {
        if (triedToLoad)
            return ps != nullptr;
        triedToLoad = true;
        const QByteArray hmm = hmmPath(options.modelDirectory).toLocal8Bit();
        const QByteArray dict = dictionaryPath(options.modelDirectory).toLocal8Bit();
        const QByteArray lm = languageModelPath(options.modelDirectory).toLocal8Bit();
        // The language model is named only without a grammar: it is large and slow to load.
        if (options.grammar)
            config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(),
                                 "-logfn", "/dev/null", "-samprate", "16000", nullptr);
        else
            config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(), "-lm",
                                 lm.constData(), "-logfn", "/dev/null", "-samprate", "16000", nullptr);
        if (!config)
            return false;
        ps = ps_init(config);
        if (!ps)
            return false;
        if (options.grammar) {
            const QByteArray grammar = options.grammar->toUtf8();
            if (ps_set_jsgf_string(ps, "grammar", grammar.constData()) != 0 || ps_set_search(ps, "grammar") != 0) {
                ps_free(ps);
                ps = nullptr;
                return false;
            }
        }
        return true;
    }

    // Starts an utterance for the task unless one is already running for it.
    bool begin(const std::shared_ptr<TaskState> &task)
    {
        if (!load()) {
            task->deliver(Outcome{std::nullopt, u"The speech recognizer could not load its model."_s});
            return false;
        }
        if (current == task)
            return true;
        if (current)
            ps_end_utt(ps);
        current = task;
        lastHypothesis.clear();
        return ps_start_utt(ps) == 0;
    }

    QString hypothesis()
    {
        qint32 score = 0;
        const char *hyp = ps_get_hyp(ps, &score);
        return hyp ? QString::fromUtf8(hyp).trimmed() : QString();
    }

    void process(const std::shared_ptr<TaskState> &task, const QByteArray &audio)
    {
        if (task->isCancelled() || !begin(task))
            return;
        ps_process_raw(ps, reinterpret_cast<const int16 *>(audio.constData()), size_t(audio.size() / 2), FALSE,
                       FALSE);
        const QString text = hypothesis();
        if (!text.isEmpty() && text != lastHypothesis) {
            lastHypothesis = text;
            task->deliver(Outcome{SpeechRecognitionUpdate{text, false}, std::nullopt});
        }
    }

    void finish(const std::shared_ptr<TaskState> &task)
    {
        if (task->isCancelled() || !begin(task))
            return;
        ps_end_utt(ps);
        current = nullptr;
        task->deliver(Outcome{SpeechRecognitionUpdate{hypothesis(), true}, std::nullopt});
    }
};

// Audio of one recognition: kept until a task takes it, then handed to the worker in
// order. It may outlive the recognizer (its owner and the capture keep it): once the
// worker is gone, audio is dropped.
class PocketSphinxRecognizer::SphinxRequest final : public SpeechRecognizer::Request {
public:
    SphinxRequest(std::weak_ptr<QObject> worker, std::shared_ptr<Decoder> decoder)
        : m_worker(std::move(worker))
        , m_decoder(std::move(decoder))
    {
    }

    void append(const QByteArray &buffer) override
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        if (!m_task) {
            m_waiting.push_back(buffer);
            return;
        }
        post(buffer);
    }

    void endAudio() override
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        m_ended = true;
        if (m_task)
            postEnd();
    }

    void attach(std::shared_ptr<TaskState> task)
    {
        std::lock_guard lock(m_mutex);
        m_task = std::move(task);
        for (const QByteArray &buffer : m_waiting)
            post(buffer);
        m_waiting.clear();
        if (m_ended)
            postEnd();
    }

private:
    void post(const QByteArray &buffer)
    {
        if (const auto worker = m_worker.lock())
            QMetaObject::invokeMethod(
                worker.get(), [decoder = m_decoder, task = m_task, buffer] { decoder->process(task, buffer); },
                Qt::QueuedConnection);
    }
    void postEnd()
    {
        if (const auto worker = m_worker.lock())
            QMetaObject::invokeMethod(
                worker.get(), [decoder = m_decoder, task = m_task] { decoder->finish(task); }, Qt::QueuedConnection);
    }

    std::mutex m_mutex;
    std::weak_ptr<QObject> m_worker;
    std::shared_ptr<Decoder> m_decoder;
    std::shared_ptr<TaskState> m_task;
    std::deque<QByteArray> m_waiting;
    bool m_ended = false;
};

namespace {

class SphinxTask final : public SpeechRecognizer::Task {
public:
    explicit SphinxTask(std::shared_ptr<PocketSphinxRecognizer::TaskState> state)
        : m_state(std::move(state))
    {
    }
    ~SphinxTask() override { m_state->cancel(); }
    void cancel() override { m_state->cancel(); }

private:
    std::shared_ptr<PocketSphinxRecognizer::TaskState> m_state;
};

QAudioFormat captureFormat()
{
    QAudioFormat format;
    format.setSampleRate(PocketSphinxRecognizer::sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

PocketSphinxRecognizer::PocketSphinxRecognizer(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (m_options.modelDirectory.isEmpty())
        m_options.modelDirectory = defaultModelDirectory();
    m_decoder = std::make_shared<Decoder>();
    m_decoder->options = m_options;
    m_worker = std::make_shared<QObject>();
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(u"speech recognition"_s);
    m_thread.start();
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    stopCapture();
    m_thread.quit();
    m_thread.wait();
    m_worker.reset();
}

QString PocketSphinxRecognizer::defaultModelDirectory()
{
    return QStringLiteral(TAVRO_POCKETSPHINX_MODELDIR);
}

bool PocketSphinxRecognizer::hasModelFiles() const
{
    const QString &dir = m_options.modelDirectory;
    const bool acoustic = QFileInfo(hmmPath(dir) + u"/mdef"_s).isFile();
    const bool dictionary = QFileInfo(dictionaryPath(dir)).isFile();
    const bool language = m_options.grammar || QFileInfo(languageModelPath(dir)).isFile();
    return acoustic && dictionary && language;
}

bool PocketSphinxRecognizer::hasAudioInput() const
{
    if (m_options.audioFile)
        return QFileInfo(*m_options.audioFile).isFile();
    return !QMediaDevices::audioInputs().isEmpty();
}

SpeechRecognizer::Authorization PocketSphinxRecognizer::speechAuthorization() const
{
    return hasModelFiles() ? Authorization::authorized : Authorization::notDetermined;
}

SpeechRecognizer::Authorization PocketSphinxRecognizer::microphoneAuthorization() const
{
    return hasAudioInput() ? Authorization::authorized : Authorization::notDetermined;
}

void PocketSphinxRecognizer::requestSpeechAuthorization(std::function<void(Authorization)> onAnswer)
{
    // Nothing to ask here; whether recognition can run shows in isAvailable().
    onAnswer(Authorization::authorized);
}

void PocketSphinxRecognizer::requestMicrophoneAccess(std::function<void(bool)> onAnswer)
{
    onAnswer(true);
}

bool PocketSphinxRecognizer::isAvailable() const
{
    return hasModelFiles() && hasAudioInput();
}

std::shared_ptr<SpeechRecognizer::Request> PocketSphinxRecognizer::makeRequest()
{
    auto request = std::make_shared<SphinxRequest>(m_worker, m_decoder);
    m_latestRequest = request;
    return request;
}

std::unique_ptr<SpeechRecognizer::Task> PocketSphinxRecognizer::startRecognition(std::shared_ptr<Request> request,
                                                                                 OutcomeHandler onOutcome)
{
    auto state = std::make_shared<TaskState>();
    state->handler = std::move(onOutcome);
    if (auto *sphinx = dynamic_cast<SphinxRequest *>(request.get()))
        sphinx->attach(state);
    else
        state->deliver(Outcome{std::nullopt, u"The speech recognizer was given an unknown request."_s});
    return std::make_unique<SphinxTask>(state);
}

void PocketSphinxRecognizer::installTap(std::function<void(const QByteArray &)> onBuffer)
{
    m_tap = std::move(onBuffer);
}

void PocketSphinxRecognizer::removeTap()
{
    m_tap = nullptr;
}

void PocketSphinxRecognizer::deliverCaptured(const QByteArray &bytes)
{
    m_pending.append(bytes);
    while (m_pending.size() >= bytesPerBuffer) {
        const QByteArray buffer = m_pending.first(bytesPerBuffer);
        m_pending.remove(0, bytesPerBuffer);
        if (m_tap)
            m_tap(buffer);
    }
}

std::expected<QByteArray, QString> PocketSphinxRecognizer::readAudioFile() const
{
    QFile file(*m_options.audioFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(u"The audio file could not be opened."_s);
    const QByteArray data = file.readAll();
    const QString unusable = u"The audio file is not 16 kHz mono 16-bit WAV audio."_s;
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return std::unexpected(unusable);
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    bool formatOk = false;
    qsizetype pos = 12;
    while (pos + 8 <= data.size()) {
        const QByteArray id = data.mid(pos, 4);
        const qsizetype size = qFromLittleEndian<quint32>(bytes + pos + 4);
        const qsizetype body = pos + 8;
        if (body + size > data.size() && id != "data")
            return std::unexpected(unusable);
        if (id == "fmt " && size >= 16) {
            const quint16 kind = qFromLittleEndian<quint16>(bytes + body);
            const quint16 channels = qFromLittleEndian<quint16>(bytes + body + 2);
            const quint32 rate = qFromLittleEndian<quint32>(bytes + body + 4);
            const quint16 bits = qFromLittleEndian<quint16>(bytes + body + 14);
            formatOk = kind == 1 && channels == 1 && rate == quint32(sampleRate) && bits == 16;
        } else if (id == "data") {
            if (!formatOk)
                return std::unexpected(unusable);
            return data.mid(body, std::min(size, data.size() - body));
        }
        pos = body + size + (size & 1);
    }
    return std::unexpected(unusable);
}

std::expected<void, QString> PocketSphinxRecognizer::startCapture()
{
    stopCapture();
    m_pending.clear();
    const quint64 generation = ++m_captureGeneration;
    if (m_options.audioFile) {
        auto audio = readAudioFile();
        if (!audio)
            return std::unexpected(audio.error());
        m_capturing = true;
        // Fed after this returns, as a microphone would be; the end of the file ends the audio.
        postTo(this, [this, generation, audio = std::move(*audio)] {
            if (generation != m_captureGeneration)
                return;
            deliverCaptured(audio);
            if (!m_pending.isEmpty() && m_tap)
                m_tap(std::exchange(m_pending, QByteArray()));
            if (auto request = m_latestRequest.lock())
                request->endAudio();
        });
        return {};
    }
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return std::unexpected(u"No microphone was found."_s);
    if (!device.isFormatSupported(captureFormat()))
        return std::unexpected(u"The microphone cannot record 16 kHz mono audio."_s);
    m_source = std::make_unique<QAudioSource>(device, captureFormat());
    m_sourceDevice = m_source->start();
    if (!m_sourceDevice || m_source->error() != QAudio::NoError) {
        m_source.reset();
        m_sourceDevice = nullptr;
        return std::unexpected(u"The microphone could not be started."_s);
    }
    connect(m_sourceDevice, &QIODevice::readyRead, this, [this, generation] {
        if (generation == m_captureGeneration && m_sourceDevice)
            deliverCaptured(m_sourceDevice->readAll());
    });
    m_capturing = true;
    return {};
}

void PocketSphinxRecognizer::stopCapture()
{
    ++m_captureGeneration;
    m_capturing = false;
    m_pending.clear();
    if (m_source) {
        m_source->stop();
        m_source.reset();
    }
    m_sourceDevice = nullptr;
}

} // namespace tavro
