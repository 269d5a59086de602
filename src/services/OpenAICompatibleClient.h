#pragma once

#include "core/Handlers.h"
#include "core/StoredJson.h"
#include "models/ChatMessage.h"
#include "models/ProviderConfiguration.h"
#include "services/HttpClient.h"
#include "services/PassThroughError.h"
#include "services/StreamingChatParser.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace tavro {

// The chat client's own failures.
struct AIClientError {
    enum class Kind { providerError, invalidBaseURL, invalidResponse, emptyReply, cutOff };
    Kind kind = Kind::providerError;
    // The provider's message (already redacted), for providerError.
    QString text;
    // The HTTP status of a providerError that the provider answered with one; 0 for an
    // error reported inside a stream.
    int statusCode = 0;

    static AIClientError providerError(QString text, int statusCode = 0)
    {
        return {Kind::providerError, std::move(text), statusCode};
    }
    static AIClientError invalidBaseURL() { return {Kind::invalidBaseURL, {}}; }
    static AIClientError invalidResponse() { return {Kind::invalidResponse, {}}; }
    static AIClientError emptyReply() { return {Kind::emptyReply, {}}; }
    // A streamed reply whose body ended before the reply said it was complete.
    static AIClientError cutOff() { return {Kind::cutOff, {}}; }

    QString message() const;
    bool operator==(const AIClientError &) const = default;
};

// An attached file that could not be read.
struct FileReadError {
    QString text;
    QString message() const { return text; }
    bool operator==(const FileReadError &) const = default;
};

// What the client fails with: its own error, or the HTTP client's, a file read's or the
// JSON reader's error passed through unchanged.
using ChatClientError = PassThroughError<AIClientError, HttpError, FileReadError, json::JsonError>;

// Sends a conversation to an OpenAI-compatible chat-completions endpoint, whole or
// streamed. Made for one question and dropped after it; holds no state between calls.
class OpenAICompatibleClient {
public:
    static constexpr qint64 maxInlineImageBytes = 4'000'000;
    // How long the provider may keep silent: for a stream, between whole events, so a
    // stream that keeps delivering is never cut however long it runs.
    static constexpr std::chrono::milliseconds sendTimeout{60'000};
    static constexpr std::chrono::milliseconds streamTimeout{90'000};
    // Tavro's own limit on a reply that comes whole.
    static constexpr std::chrono::milliseconds sendTotalTimeout{120'000};

    // The HTTP client must outlive the chat client.
    OpenAICompatibleClient(HttpClient &http, ProviderConfiguration configuration, QString apiKey);

    const ProviderConfiguration &configuration() const { return m_configuration; }

    // The reply, trimmed and never empty. Retries once without images when the provider
    // refuses them.
    QCoro::Task<std::expected<QString, ChatClientError>> send(QList<ChatMessage> messages, CancelToken token = {});

    // Hands every non-empty token to `onToken`, awaiting each, and returns the whole
    // reply trimmed, never empty. One request, never retried. A body that ends before a
    // "[DONE]" or a finish reason fails with cutOff, after its tokens were handed on.
    QCoro::Task<std::expected<QString, ChatClientError>> stream(QList<ChatMessage> messages, bool includeImages,
                                                                TokenHandler onToken, CancelToken token = {});

    // True when a message has a photo attached, whatever its size or kind of file.
    static bool hasImageAttachments(const QList<ChatMessage> &messages);

    // The retry rule of send: a status that may mean "no images here" and an error body
    // that says so.
    static bool shouldRetryTextOnly(int statusCode, const QByteArray &data);

    // The "message" of a provider's error body ({"error":{"message":...}}), when the body is one.
    static std::optional<QString> providerErrorMessage(const QByteArray &data);

    // The request body (public for tests): the last 24 messages, photos inline when asked.
    std::expected<QJsonObject, ChatClientError> makePayload(const QList<ChatMessage> &messages, bool includeImages,
                                                            std::optional<bool> stream) const;

    // The address of the endpoint, or invalidBaseURL.
    std::expected<QUrl, ChatClientError> endpoint() const;

private:
    std::expected<HttpRequest, ChatClientError> makeRequest() const;
    // The request body's bytes: written where it is asked for when small, else on a
    // worker; a request cancelled meanwhile ends cancelled.
    QCoro::Task<std::expected<QByteArray, ChatClientError>> requestBody(QList<ChatMessage> messages,
                                                                        bool includeImages,
                                                                        std::optional<bool> stream,
                                                                        CancelToken token) const;
    std::expected<QString, ChatClientError> decodeResponse(const HttpResponse &response) const;
    // The same, on a worker for a large body; a request cancelled meanwhile ends cancelled.
    QCoro::Task<std::expected<QString, ChatClientError>> decodeLarge(HttpResponse response, CancelToken token) const;
    QString providerErrorText(const QByteArray &body, const QString &fallback) const;

    HttpClient *m_http;
    ProviderConfiguration m_configuration;
    QString m_apiKey;
};

} // namespace tavro
