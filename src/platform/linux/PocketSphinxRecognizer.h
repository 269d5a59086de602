#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/linux/SpeechCommands.h"

#include <QByteArray>
#include <QObject>
#include <QThread>

#include <memory>
#include <optional>

class QAudioSource;
class QIODevice;

namespace tavro {

// Speech recognition with PocketSphinx and Debian's United States English model, fed
// 16 kHz mono audio from the default microphone (QAudioSource) or from a WAV file.
// Decoding runs on a worker thread; results reach the task's handler on the main thread.
//
// Partial results come from the general language model while the user speaks. When the
// audio ends, the final result is the general model's words for the whole utterance; with
// commands, the same audio has also been decoded against their grammar, and the final
// result carries what the grammar heard and how well it fits, for the caller to choose.
//
// There is no permission prompt on this desktop: speech recognition counts as
// authorised when the model files exist and the microphone when an input device (or
// the WAV file) exists, and asking grants both. Without them the recognizer is
// unavailable.
class PocketSphinxRecognizer final : public QObject, public SpeechRecognizer {
    Q_OBJECT
public:
    struct Options {
        // Holds en-us/{en-us/, cmudict-en-us.dict, en-us.lm.bin}; empty: Debian's model folder.
        QString modelDirectory;
        // A JSGF grammar to recognize against; none: the general language model.
        std::optional<QString> grammar;
        // A 16 kHz mono 16-bit WAV file that stands in for the microphone; its audio
        // ends the recognition when it runs out.
        std::optional<QString> audioFile;
        // Commands heard beside the general model.
        std::optional<SpeechCommands> commands;
    };

    static constexpr int sampleRate = 16000;
    static constexpr int framesPerBuffer = 1024;

    explicit PocketSphinxRecognizer(Options options = {}, QObject *parent = nullptr);
    ~PocketSphinxRecognizer() override;

    static QString defaultModelDirectory();
    bool hasModelFiles() const;
    bool hasAudioInput() const;

    Authorization speechAuthorization() const override;
    Authorization microphoneAuthorization() const override;
    void requestSpeechAuthorization(std::function<void(Authorization)> onAnswer) override;
    void requestMicrophoneAccess(std::function<void(bool)> onAnswer) override;
    bool isAvailable() const override;
    std::shared_ptr<Request> makeRequest() override;
    std::unique_ptr<Task> startRecognition(std::shared_ptr<Request> request, OutcomeHandler onOutcome) override;
    void installTap(std::function<void(const QByteArray &)> onBuffer) override;
    void removeTap() override;
    std::expected<void, QString> startCapture() override;
    void stopCapture() override;
    bool isCapturing() const override { return m_capturing; }

    struct Decoder;
    struct TaskState;
    class SphinxRequest;

private:
    void deliverCaptured(const QByteArray &bytes);
    std::expected<QByteArray, QString> readAudioFile() const;

    Options m_options;
    QThread m_thread;
    QThread m_commandThread;
    QThread m_verifierThread;
    // Requests hold it weakly: audio that comes after the recognizer is gone is dropped.
    std::shared_ptr<QObject> m_worker;
    std::shared_ptr<Decoder> m_decoder;
    std::weak_ptr<SphinxRequest> m_latestRequest;
    std::function<void(const QByteArray &)> m_tap;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_sourceDevice = nullptr;
    QByteArray m_pending;
    bool m_capturing = false;
    quint64 m_captureGeneration = 0;
};

} // namespace tavro
