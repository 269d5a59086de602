#pragma once

#include "core/CancelToken.h"
#include "core/Handlers.h"
#include "models/VoiceConfiguration.h"
#include "platform/AudioPlayer.h"
#include "platform/SpeechSynthesizer.h"
#include "services/HttpClient.h"
#include "services/PassThroughError.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

namespace tavro {

// Why a cloud voice could not give audio.
struct SpeechOutputError {
    enum class Kind { unsupportedProvider, providerError, invalidURL, emptyAudio };
    Kind kind = Kind::providerError;
    // The provider's name (unsupportedProvider) or the message (providerError).
    QString text;

    static SpeechOutputError unsupportedProvider(QString providerName) { return {Kind::unsupportedProvider, providerName}; }
    static SpeechOutputError providerError(QString message) { return {Kind::providerError, message}; }
    static SpeechOutputError invalidURL() { return {Kind::invalidURL, {}}; }
    static SpeechOutputError emptyAudio() { return {Kind::emptyAudio, {}}; }

    QString message() const;
    bool operator==(const SpeechOutputError &) const = default;
};

// Speaks a text with the system voice, or with a cloud voice whose audio is fetched whole
// and played; whenever the cloud path fails it says why and the system voice speaks.
// One utterance at a time: a new one, or stop(), silently ends the previous one.
class SpeechOutputService : public QObject {
    Q_OBJECT
public:
    using FetchError = PassThroughError<SpeechOutputError, HttpError>;

    // The voice identifier of the system's default voice.
    static QString systemDefaultVoiceID() { return QStringLiteral("system-default"); }
    static constexpr std::chrono::seconds requestTimeout{45};
    // The rate of the system voice when provider audio could not be played.
    static constexpr float playbackFallbackRate = 190;

    // The synthesizer and the HTTP client must outlive the service.
    SpeechOutputService(SpeechSynthesizer &synthesizer, AudioPlayerFactory makePlayer, HttpClient &http,
                        QObject *parent = nullptr);
    ~SpeechOutputService() override;

    // "system-default", then the installed system voices sorted by their labels.
    QStringList availableMacVoiceIDs() const;
    QString macVoiceLabel(const QString &voiceID) const;

    // Returns at once. The fallback is called at most once, on the main thread, before
    // the system voice takes over; the completion once when the utterance ends of itself,
    // never for one that is replaced or stopped without notification. Main thread.
    void speak(const QString &text, const VoiceConfiguration &configuration, float rate,
               const std::optional<QString> &apiKey, SpeechFallbackHandler onFallback,
               SpeechCompletionHandler completion);
    // Ends the current utterance at once; calls its completion only when asked to.
    void stop(bool notifyCompletion);

private:
    static QString voiceLabel(const QList<SpeechSynthesizer::Voice> &installed, const QString &voiceID);
    void speakWithMac(const QString &text, const QString &voiceID, float rate);
    QCoro::Task<void> runFetch(quint64 generation, CancelToken token, QString text, VoiceConfiguration configuration,
                               QString apiKey, float rate, SpeechFallbackHandler onFallback);
    QCoro::Task<std::expected<QByteArray, FetchError>> fetchSpeechAudio(const QString &text,
                                                                        const VoiceConfiguration &configuration,
                                                                        const QString &apiKey, CancelToken token);
    QCoro::Task<std::expected<QByteArray, FetchError>> audioData(HttpRequest request, QString apiKey,
                                                                 CancelToken token);
    void playAudio(const QByteArray &data, const QString &fallbackText, const SpeechFallbackHandler &onFallback);
    void playerEnded(quint64 generation, const AudioPlayer *reporter, AudioPlayer::End end,
                     const QString &fallbackText, const SpeechFallbackHandler &onFallback);
    void finishUtterance(quint64 generation);
    void callCompletion();

    SpeechSynthesizer &m_synthesizer;
    AudioPlayerFactory m_makePlayer;
    HttpClient &m_http;
    std::unique_ptr<AudioPlayer> m_player;
    std::optional<CancelSource> m_speechTask;
    SpeechCompletionHandler m_completion;
    // Moves on with every stop (so with every speak); a callback of an earlier utterance
    // that arrives late sees another number and does nothing.
    quint64 m_generation = 0;
};

} // namespace tavro
