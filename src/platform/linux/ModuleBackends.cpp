#include "platform/linux/ModuleBackends.h"

#include "core/WorkerCall.h"
#include "platform/linux/modules/ModuleEntryPoints.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>
#include <mutex>

#include <dlfcn.h>

namespace {
Q_LOGGING_CATEGORY(lcModules, "tavro.modules")
}

namespace tavro::modules {

namespace {

// One module file, opened once by whichever thread asks first and never closed: the
// objects it made live as long as the program.
class Module {
public:
    // Keeps the pointer, not a copy, so the name must live as long as the module.
    explicit Module(const char *fileName)
        : m_fileName(fileName)
    {
    }

    bool open()
    {
        // Threads that ask during the first opening wait here for its result. A failure is kept
        // too: the null handle stays and the file is not tried again.
        std::call_once(m_once, [this] { m_handle.store(openFile()); });
        return m_handle.load() != nullptr;
    }

    template <typename F>
    F *entry(const char *name)
    {
        if (!open())
            return nullptr;
        void *found = dlsym(m_handle.load(), name);
        if (!found)
            qCWarning(lcModules) << "the module" << m_fileName << "has no" << name;
        // The cast checks nothing, so F must be exactly the type of the function the module
        // exports under this name.
        return reinterpret_cast<F *>(found);
    }

private:
    // Beside the program, or in the build folder for the programs built with it (tests).
    void *openFile() const
    {
        for (const QString &folder : {QCoreApplication::applicationDirPath(), QStringLiteral(TAVRO_MODULE_DIR)}) {
            const QString path = folder + u'/' + QLatin1String(m_fileName);
            if (!QFileInfo::exists(path))
                continue;
            // Bound at once, on the opening thread, not on first call on the GUI thread.
            if (void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
                return handle;
            qCWarning(lcModules) << "could not open" << path << ":" << dlerror();
            // A copy that exists but does not load ends the search; the next folder is tried only
            // when the file is absent.
            return nullptr;
        }
        qCWarning(lcModules) << "the module" << m_fileName << "is not beside the program";
        return nullptr;
    }

    const char *m_fileName;
    std::once_flag m_once;
    std::atomic<void *> m_handle{nullptr};
};

// A function's static is made at the first call, and the language guards that against several
// threads, so a worker and the GUI thread may both call this.
Module &secrets()
{
    static Module module(secretsFile);
    return module;
}

Module &speech()
{
    static Module module(speechFile);
    return module;
}

Module &pdf()
{
    static Module module(pdfFile);
    return module;
}

// Stands for the Secret Service's store; its module opens on a worker at the first call.
class ModuleSecretStore final : public SecretStore {
public:
    QCoro::Task<qint32> update(QString service, QString account, QByteArray value, QString origin,
                               Unlock unlock) override
    {
        // The member pointer still dispatches virtually, so write reaches the loaded store's own
        // update, and both kinds of write share one way of opening and failing.
        return write(&SecretStore::update, std::move(service), std::move(account), std::move(value),
                     std::move(origin), unlock);
    }

    QCoro::Task<qint32> add(QString service, QString account, QByteArray value, QString origin,
                            Unlock unlock) override
    {
        return write(&SecretStore::add, std::move(service), std::move(account), std::move(value), std::move(origin),
                     unlock);
    }

    QCoro::Task<Lookup> copyMatching(QString service, QString account, Unlock unlock) override
    {
        // The arguments are taken by value because this coroutine may be suspended here, after the
        // caller's own strings are gone.
        SecretStore *store = co_await backend();
        if (!store)
            co_return Lookup{serviceUnavailable, std::nullopt, {}};
        Lookup found = co_await store->copyMatching(service, account, unlock);
        co_return found;
    }

private:
    using Write = QCoro::Task<qint32> (SecretStore::*)(QString, QString, QByteArray, QString, Unlock);

    QCoro::Task<qint32> write(Write call, QString service, QString account, QByteArray value, QString origin,
                              Unlock unlock)
    {
        SecretStore *store = co_await backend();
        if (!store)
            co_return serviceUnavailable;
        const qint32 status = co_await (store->*call)(service, account, value, origin, unlock);
        co_return status;
    }

    QCoro::Task<SecretStore *> backend()
    {
        // Calls that arrive before the first opening has ended each start a worker, but the module
        // opens only once. The members are checked again after the wait: if A and B both wait, A
        // makes the store and B finds it set. Without the second check B would replace the store A
        // is already using.
        if (!m_store && !m_failed) {
            auto opening = startOnWorker([] { return secrets().open(); }, QStringLiteral("module opening"));
            const bool opened = co_await workerResult(std::move(opening));
            // Made on this thread, whose event loop its asynchronous calls answer through.
            if (!m_store && !m_failed) {
                auto *make = opened ? secrets().entry<NewSecretStore>(newSecretStoreName) : nullptr;
                m_store.reset(make ? make() : nullptr);
                // Covers a file that did not open, a missing function and a function that returned
                // null alike.
                m_failed = !m_store;
            }
        }
        co_return m_store.get();
    }

    std::unique_ptr<SecretStore> m_store;
    bool m_failed = false;
};

// Stands for the speech engine; made where it is first used.
class ModuleSpeechSynthesizer final : public SpeechSynthesizer {
public:
    explicit ModuleSpeechSynthesizer(Clock &clock)
        : m_clock(clock)
    {
    }
    // The reading worker holds a plain pointer to the engine, so it must have ended before the
    // members are destroyed.
    ~ModuleSpeechSynthesizer() override
    {
        // A quit right after start may come while the voices are read from the engine.
        if (m_voicesRead)
            m_voicesRead->thread->wait();
    }

    // Makes the engine on the calling thread, which must be the one that uses it.
    SpeechSynthesizer *engine() const
    {
        // With neither member set, nothing has been tried yet. The members are mutable so that
        // const calls such as voices can make the engine too.
        if (!m_engine && !m_failed) {
            auto *make = speech().entry<NewSpeechSynthesizer>(newSpeechSynthesizerName);
            m_engine.reset(make ? make(&m_clock) : nullptr);
            m_failed = !m_engine;
        }
        return m_engine.get();
    }
    // Reads the voice list of the engine, once made, on a worker (it is safe to read from any
    // thread); none without an engine.
    std::shared_ptr<WorkerCall<QList<Voice>>> readVoicesAhead() const
    {
        if (!m_engine)
            return nullptr;
        // The call is kept as a member for the destructor, which waits on its thread.
        m_voicesRead = startOnWorker([engine = m_engine.get()] { return engine->voices(); }, QStringLiteral("voices"));
        return m_voicesRead;
    }

    QList<Voice> voices() const override { return engine() ? engine()->voices() : QList<Voice>{}; }
    // Makes the engine if need be, so a rate set before the first speech reaches it. Without an
    // engine the rate is dropped.
    void setRate(float wordsPerMinute) override
    {
        if (engine())
            engine()->setRate(wordsPerMinute);
    }
    bool setVoice(const QString &identifier) override { return engine() && engine()->setVoice(identifier); }
    void useDefaultVoice() override
    {
        if (engine())
            engine()->useDefaultVoice();
    }
    // When there is no engine this returns false and onFinished is not called.
    bool startSpeaking(const QString &text, std::function<void()> onFinished) override
    {
        return engine() && engine()->startSpeaking(text, std::move(onFinished));
    }
    // Nothing was said before the engine was made.
    void stopSpeaking() override
    {
        if (m_engine)
            m_engine->stopSpeaking();
    }
    // Asks only an engine that exists, so a status check does not load the module.
    bool isSpeaking() const override { return m_engine && m_engine->isSpeaking(); }

private:
    Clock &m_clock;
    mutable std::unique_ptr<SpeechSynthesizer> m_engine;
    mutable bool m_failed = false;
    mutable std::shared_ptr<WorkerCall<QList<Voice>>> m_voicesRead;
};

// Stands for the speech recognizer and its microphone; made where it is first used.
class ModuleSpeechRecognizer final : public SpeechRecognizer {
public:
    explicit ModuleSpeechRecognizer(std::function<SpeechCommands()> commands)
        : m_commands(std::move(commands))
    {
    }

    SpeechRecognizer *recognizer() const
    {
        if (!m_recognizer && !m_failed) {
            auto *make = speech().entry<NewSpeechRecognizer>(newSpeechRecognizerName);
            const std::optional<SpeechCommands> commands =
                m_commands ? std::optional(m_commands()) : std::nullopt;
            m_recognizer.reset(make ? make(nullptr, commands ? &*commands : nullptr) : nullptr);
            m_failed = !m_recognizer;
        }
        return m_recognizer.get();
    }

    // Without a recognizer both permissions read as restricted, the same answer that the speech
    // request below gives.
    Authorization speechAuthorization() const override
    {
        return recognizer() ? recognizer()->speechAuthorization() : Authorization::restricted;
    }
    Authorization microphoneAuthorization() const override
    {
        return recognizer() ? recognizer()->microphoneAuthorization() : Authorization::restricted;
    }
    // Without a recognizer the answer comes before this function returns, so a caller must be
    // ready for onAnswer to run inside its own call.
    void requestSpeechAuthorization(std::function<void(Authorization answer)> onAnswer) override
    {
        if (recognizer())
            recognizer()->requestSpeechAuthorization(std::move(onAnswer));
        else
            onAnswer(Authorization::restricted);
    }
    void requestMicrophoneAccess(std::function<void(bool granted)> onAnswer) override
    {
        if (recognizer())
            recognizer()->requestMicrophoneAccess(std::move(onAnswer));
        else
            onAnswer(false);
    }
    bool isAvailable() const override { return recognizer() && recognizer()->isAvailable(); }
    std::shared_ptr<Request> makeRequest() override { return recognizer() ? recognizer()->makeRequest() : nullptr; }
    // Without a recognizer the result is null and onOutcome is not called.
    std::unique_ptr<Task> startRecognition(std::shared_ptr<Request> request, OutcomeHandler onOutcome) override
    {
        return recognizer() ? recognizer()->startRecognition(std::move(request), std::move(onOutcome)) : nullptr;
    }
    void installTap(std::function<void(const QByteArray &buffer)> onBuffer) override
    {
        if (recognizer())
            recognizer()->installTap(std::move(onBuffer));
    }
    // Removing a tap or stopping the capture has nothing to undo before a recognizer exists, so
    // neither makes one, unlike installTap and startCapture.
    void removeTap() override
    {
        if (m_recognizer)
            m_recognizer->removeTap();
    }
    std::expected<void, QString> startCapture() override
    {
        if (!recognizer())
            return std::unexpected(QStringLiteral("The speech recognizer could not be loaded."));
        return recognizer()->startCapture();
    }
    void stopCapture() override
    {
        if (m_recognizer)
            m_recognizer->stopCapture();
    }
    bool isCapturing() const override { return m_recognizer && m_recognizer->isCapturing(); }

private:
    std::function<SpeechCommands()> m_commands;
    mutable std::unique_ptr<SpeechRecognizer> m_recognizer;
    mutable bool m_failed = false;
};

} // namespace

std::unique_ptr<SecretStore> secretStore()
{
    return std::make_unique<ModuleSecretStore>();
}

std::unique_ptr<SpeechSynthesizer> speechSynthesizer(Clock &clock)
{
    return std::make_unique<ModuleSpeechSynthesizer>(clock);
}

std::unique_ptr<SpeechRecognizer> speechRecognizer(std::function<SpeechCommands()> commands)
{
    return std::make_unique<ModuleSpeechRecognizer>(std::move(commands));
}

// The factory looks the function up at each call and returns null when the module or the function
// is missing, so its callers must check the player.
AudioPlayerFactory audioPlayerFactory()
{
    return []() -> std::unique_ptr<AudioPlayer> {
        auto *make = speech().entry<NewAudioPlayer>(newAudioPlayerName);
        return std::unique_ptr<AudioPlayer>(make ? make() : nullptr);
    };
}

// A speech module that cannot be used counts as no microphone.
bool hasAudioInput()
{
    auto *has = speech().entry<HasAudioInput>(hasAudioInputName);
    return has && has();
}

// A failed read gives nullopt, while a successful read without text gives an empty string. The
// string belongs to this function and the module fills it through the pointer.
std::optional<QString> pdfText(const QString &path)
{
    auto *read = pdf().entry<PdfText>(pdfTextName);
    QString text;
    if (!read || !read(&path, &text))
        return std::nullopt;
    return text;
}

// Both objects are used after the waits, so they must live until the task is done.
QCoro::Task<void> openStartUpModules(SpeechSynthesizer &synthesizer, SpeechRecognizer &recognizer)
{
    auto opening = startOnWorker(
        [] {
            // Kept in a variable so that speech opens even when the keyring module fails; joining
            // the two calls with && would skip it. The combined result is not used below: a module
            // that failed shows up when its function is looked up.
            const bool keyring = secrets().open();
            return speech().open() && keyring;
        },
        QStringLiteral("module opening"));
    co_await workerResult(std::move(opening));
    // The speech backends are made here, on the thread that uses them; the engine's voices
    // are then read on a worker, so the first ask for them finds them ready.
    const auto *engine = dynamic_cast<const ModuleSpeechSynthesizer *>(&synthesizer);
    if (engine && engine->engine()) {
        auto reading = engine->readVoicesAhead();
        co_await workerResult(std::move(reading));
    }
    if (const auto *module = dynamic_cast<const ModuleSpeechRecognizer *>(&recognizer))
        module->recognizer();
}

} // namespace tavro::modules
