/*
 * Turns text into sound through the system synthesizer or through audio fetched from a provider.
 * speak() ends the previous utterance, then goes straight to speakWithMac() or into runFetch(),
 * which awaits the audio and hands it to playAudio(). Failures on the provider path are told to
 * the fallback handler and the system voice goes on inside the same utterance, so the same
 * completion still applies. m_generation marks the utterance: stop() moves it on, and late
 * callbacks compare it on the main thread before they act.
 */
#include "services/SpeechOutputService.h"

#include "core/MainThread.h"
#include "core/TextUtils.h"

#include <QCollator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// Starts with a space because runFetch() appends it to an error message.
const QString usingMacVoice = u" Using system voice."_s;

void callFallback(const SpeechFallbackHandler &onFallback, const QString &message)
{
    if (onFallback)
        onFallback(message);
}

// The address of a request: the normalized base address followed by the path.
std::optional<QUrl> endpoint(const QString &baseURL, const QString &encodedPath)
{
    const std::optional<QUrl> base = text::normalizedBaseAddress(baseURL);
    if (!base)
        return std::nullopt;
    // The path is appended as already encoded text, so a base path such as /v1 stays in front and
    // "%2F" is not encoded a second time. StrictMode rejects malformed encoding instead of
    // repairing it.
    QUrl url = QUrl::fromEncoded(base->toEncoded() + encodedPath.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// The voice id as exactly one path segment: "/" and every other reserved character are
// percent-encoded. "." and ".." cannot be one: HTTP stacks resolve them, even encoded.
std::optional<QString> pathSegment(const QString &text)
{
    if (text == u"."_s || text == u".."_s)
        return std::nullopt;
    // Percent-encoding gives plain ASCII, so Latin-1 loses nothing: "a/b" becomes "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QString SpeechOutputError::message() const
{
    switch (kind) {
    case Kind::unsupportedProvider:
        return text + u" voice playback is not wired yet."_s;
    case Kind::providerError:
        return text;
    case Kind::invalidURL:
        return u"The voice provider URL is not valid."_s;
    case Kind::emptyAudio:
        return u"The voice provider returned empty audio."_s;
    }
    return {};
}

SpeechOutputService::SpeechOutputService(SpeechSynthesizer &synthesizer, AudioPlayerFactory makePlayer,
                                         HttpClient &http, QObject *parent)
    : QObject(parent)
    , m_synthesizer(synthesizer)
    , m_makePlayer(std::move(makePlayer))
    , m_http(http)
{
}

SpeechOutputService::~SpeechOutputService()
{
    stop(false);
}

QStringList SpeechOutputService::availableMacVoiceIDs() const
{
    QStringList ids;
    QStringList labels;
    // One listing for all labels: asking the engine per voice is slow.
    const QList<SpeechSynthesizer::Voice> installed = m_synthesizer.voices();
    for (const SpeechSynthesizer::Voice &voice : installed) {
        ids.append(voice.identifier);
        labels.append(voiceLabel(installed, voice.identifier));
    }
    // Indices are sorted so that ids and labels stay in step: labels "Zoe", "anna" give the order
    // 1, 0, so ids[1] is added before ids[0]. Voices with equal labels keep the engine's order.
    QList<qsizetype> order(ids.size());
    std::iota(order.begin(), order.end(), 0);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return collator.compare(labels[a], labels[b]) < 0; });
    QStringList sorted{systemDefaultVoiceID()};
    for (qsizetype i : order)
        sorted.append(ids[i]);
    return sorted;
}

QString SpeechOutputService::macVoiceLabel(const QString &voiceID) const
{
    if (voiceID == systemDefaultVoiceID())
        return u"System Default"_s;
    return voiceLabel(m_synthesizer.voices(), voiceID);
}

// A voice without a name shows its identifier, and an identifier that is not installed comes back
// unchanged. Name "Anna" with locale "de_DE" gives "Anna (de_DE)".
QString SpeechOutputService::voiceLabel(const QList<SpeechSynthesizer::Voice> &installed, const QString &voiceID)
{
    if (voiceID == systemDefaultVoiceID())
        return u"System Default"_s;
    for (const SpeechSynthesizer::Voice &voice : installed) {
        if (voice.identifier != voiceID)
            continue;
        const QString name = voice.name.value_or(voice.identifier);
        if (!voice.localeIdentifier.isEmpty())
            return name + u" ("_s + voice.localeIdentifier + u")"_s;
        return name;
    }
    return voiceID;
}

void SpeechOutputService::speak(const QString &text, const VoiceConfiguration &configuration, float rate,
                                const std::optional<QString> &apiKey, SpeechFallbackHandler onFallback,
                                SpeechCompletionHandler completion)
{
    // Must come before the new completion is stored, because stop() empties m_completion.
    stop(false);
    m_completion = std::move(completion);
    if (configuration.providerID == u"macos"_s) {
        speakWithMac(text, configuration.voiceID, rate);
        return;
    }
    if (apiKey && !text::trimmed(*apiKey).isEmpty()) {
        m_speechTask.emplace();
        // The key goes into the request exactly as given.
        runFetch(m_generation, m_speechTask->token(), text, configuration, *apiKey, rate, std::move(onFallback));
        return;
    }
    callFallback(onFallback, u"Voice API key missing. Using system voice."_s);
    // The configured voice ID was meant for another provider, so the default voice is used.
    speakWithMac(text, systemDefaultVoiceID(), rate);
}

void SpeechOutputService::stop(bool notifyCompletion)
{
    ++m_generation;
    if (m_speechTask) {
        m_speechTask->cancel();
        m_speechTask.reset();
    }
    if (m_player) {
        if (m_player->isPlaying())
            m_player->stop();
        m_player.reset();
    }
    if (m_synthesizer.isSpeaking())
        m_synthesizer.stopSpeaking();
    // Taken out of the member before the call, so a completion that calls speak() can store a new
    // one without losing it. It runs last, after the old utterance is torn down.
    SpeechCompletionHandler completion = std::exchange(m_completion, nullptr);
    if (notifyCompletion && completion)
        completion();
}

// Leaves m_generation alone: as a fallback it continues the current utterance, and its end must
// still match.
void SpeechOutputService::speakWithMac(const QString &text, const QString &voiceID, float rate)
{
    m_synthesizer.setRate(rate);
    // Set explicitly because the same synthesizer may still hold the voice of an earlier
    // utterance.
    if (voiceID == systemDefaultVoiceID())
        m_synthesizer.useDefaultVoice();
    else
        m_synthesizer.setVoice(voiceID); // an unknown voice still speaks, with what the engine picks
    const QPointer<SpeechOutputService> self(this);
    const quint64 generation = m_generation;
    const bool started = m_synthesizer.startSpeaking(text, [self, generation] {
        postToMainThread([self, generation] {
            if (self)
                self->finishUtterance(generation);
        });
    });
    // A failed start is treated as the end of the utterance, so a caller waiting for the
    // completion is not left hanging.
    if (!started)
        callCompletion();
}

// If utterance 7 ends just as speak() moves on to 8, its posted callback still carries 7 and
// cannot complete number 8.
void SpeechOutputService::finishUtterance(quint64 generation)
{
    if (generation != m_generation)
        return;
    callCompletion();
}

void SpeechOutputService::callCompletion()
{
    if (SpeechCompletionHandler completion = std::exchange(m_completion, nullptr))
        completion();
}

// Parameters are taken by value because the coroutine can go on after speak() has returned.
// fetchSpeechAudio() takes references to them, which hold because this frame stays alive while it
// is awaited.
QCoro::Task<void> SpeechOutputService::runFetch(quint64 generation, CancelToken token, QString text,
                                                VoiceConfiguration configuration, QString apiKey, float rate,
                                                SpeechFallbackHandler onFallback)
{
    // After the await the service may be gone, so members are reached only through this pointer.
    const QPointer<SpeechOutputService> self(this);
    const auto audio = co_await fetchSpeechAudio(text, configuration, apiKey, token);
    // A replaced or stopped utterance ends here: no sound, no fallback, no completion.
    if (token.isCancelled() || !self || self->m_generation != generation)
        co_return;
    if (audio) {
        self->playAudio(*audio, text, onFallback);
        co_return;
    }
    // The key never reaches a status text or the log, whatever layer wrote the message.
    callFallback(onFallback, http::redacted(audio.error().message(), apiKey) + usingMacVoice);
    // Checked again because the fallback handler may itself have stopped or replaced the
    // utterance, or destroyed the service.
    if (self && self->m_generation == generation)
        self->speakWithMac(text, systemDefaultVoiceID(), rate);
}

QCoro::Task<std::expected<QByteArray, SpeechOutputService::FetchError>>
SpeechOutputService::fetchSpeechAudio(const QString &text, const VoiceConfiguration &configuration,
                                      const QString &apiKey, CancelToken token)
{
    HttpRequest request;
    request.method = "POST";
    request.timeout = requestTimeout;
    request.carriesKey = true;
    request.headers.emplaceBack("Content-Type", "application/json");
    if (configuration.providerID == u"elevenlabs"_s) {
        const auto voice = pathSegment(configuration.voiceID);
        // A voice ID that cannot be a path segment ends in the same error as a bad address, before
        // anything is sent.
        const auto url = voice ? endpoint(configuration.baseURL, u"/text-to-speech/"_s + *voice) : std::nullopt;
        if (!url)
            co_return std::unexpected(SpeechOutputError::invalidURL());
        request.url = *url;
        request.headers.emplaceBack("xi-api-key", apiKey.toUtf8());
        request.headers.emplaceBack("Accept", "audio/mpeg");
        request.body = QJsonDocument(QJsonObject{{u"text"_s, text}, {u"model_id"_s, configuration.modelName}})
                           .toJson(QJsonDocument::Compact);
    } else if (configuration.providerID == u"openai"_s) {
        // Here the voice travels in the JSON body, which does its own escaping, so it needs no
        // pathSegment().
        const auto url = endpoint(configuration.baseURL, u"/audio/speech"_s);
        if (!url)
            co_return std::unexpected(SpeechOutputError::invalidURL());
        request.url = *url;
        request.headers.emplaceBack("Authorization", "Bearer " + apiKey.toUtf8());
        request.body = QJsonDocument(QJsonObject{{u"model"_s, configuration.modelName},
                                                 {u"input"_s, text},
                                                 {u"voice"_s, configuration.voiceID},
                                                 {u"response_format"_s, u"mp3"_s}})
                           .toJson(QJsonDocument::Compact);
    } else {
        co_return std::unexpected(SpeechOutputError::unsupportedProvider(configuration.providerName));
    }
    co_return co_await audioData(std::move(request), apiKey, token);
}

QCoro::Task<std::expected<QByteArray, SpeechOutputService::FetchError>>
SpeechOutputService::audioData(HttpRequest request, QString apiKey, CancelToken token)
{
    // After this wait only locals and parameters are used, not members, since the service may be
    // destroyed meanwhile; runFetch() notices that afterwards.
    const auto response = co_await m_http.send(std::move(request), token);
    if (!response)
        co_return std::unexpected(response.error());
    if (response->statusCode <= 0)
        co_return std::unexpected(SpeechOutputError::providerError(u"The voice provider returned an invalid response."_s));
    if (!response->isSuccess()) {
        // At most 400 bytes are quoted: a body of 1000 is cut to 400, one of 90 is taken whole.
        // Without readable text the status stands in, as in "Voice provider failed with HTTP 503."
        const std::optional<QString> body = text::strictUtf8(QByteArrayView(response->body).first(
            std::min<qsizetype>(400, response->body.size())));
        const QString message = body ? *body : u"Voice provider failed with HTTP %1."_s.arg(response->statusCode);
        co_return std::unexpected(SpeechOutputError::providerError(http::redacted(message, apiKey)));
    }
    // A success without data becomes an error, so the system voice speaks instead of a silent
    // player.
    if (response->body.isEmpty())
        co_return std::unexpected(SpeechOutputError::emptyAudio());
    co_return response->body;
}

void SpeechOutputService::playAudio(const QByteArray &data, const QString &fallbackText,
                                    const SpeechFallbackHandler &onFallback)
{
    std::unique_ptr<AudioPlayer> player = m_makePlayer ? m_makePlayer() : nullptr;
    if (!player || !player->load(data)) {
        callFallback(onFallback, u"Could not play provider audio. Using system voice."_s);
        speakWithMac(fallbackText, systemDefaultVoiceID(), playbackFallbackRate);
        return;
    }
    const QPointer<SpeechOutputService> self(this);
    const quint64 generation = m_generation;
    // Used only for comparison, never dereferenced, so it may outlive the player.
    const AudioPlayer *const reporter = player.get();
    // Attached before play(), so an early end is not missed. The text and the fallback handler
    // travel along for audio that fails only while playing.
    player->setEndHandler([self, generation, reporter, fallbackText, onFallback](AudioPlayer::End end, bool) {
        postToMainThread([self, generation, reporter, end, fallbackText, onFallback] {
            if (self)
                self->playerEnded(generation, reporter, end, fallbackText, onFallback);
        });
    });
    m_player = std::move(player);
    m_player->prepare();
    if (!m_player->play()) {
        m_player.reset();
        callFallback(onFallback, u"Could not start provider audio. Using system voice."_s);
        speakWithMac(fallbackText, systemDefaultVoiceID(), playbackFallbackRate);
    }
}

void SpeechOutputService::playerEnded(quint64 generation, const AudioPlayer *reporter, AudioPlayer::End end,
                                      const QString &fallbackText, const SpeechFallbackHandler &onFallback)
{
    // A player that refused to start has already been replaced by the system voice; an end
    // it reports on the way out must not give a second fallback.
    if (generation != m_generation || m_player.get() != reporter)
        return;
    // The player goes before the system voice starts or the completion runs, so a speak() called
    // from the completion finds no old one.
    m_player.reset();
    // Data that only turns out not to decode once playing is the same case as data that
    // cannot be loaded.
    if (end == AudioPlayer::End::undecodable) {
        callFallback(onFallback, u"Could not play provider audio. Using system voice."_s);
        speakWithMac(fallbackText, systemDefaultVoiceID(), playbackFallbackRate);
        return;
    }
    callCompletion();
}

} // namespace tavro
