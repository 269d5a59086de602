/*
 * Talks to a chat provider over HTTP, either for a whole reply or as a stream of pieces. Both ways
 * set up the request with `makeRequest` and fill its body through `requestBody`. `send` then
 * decodes one JSON reply, trying once more without photos if the refusal looks to be about them,
 * while `stream` feeds lines to a framer and passes each piece on as it comes. Large bodies are
 * written and read on a worker so that the calling thread stays free. No conversation is kept: the
 * caller passes the messages each time.
 */
#include "services/OpenAICompatibleClient.h"

#include "core/TextUtils.h"
#include "core/WorkerCall.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <coroutine>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

constexpr qsizetype lastMessages = 24;
constexpr qsizetype imagesPerMessage = 3;
constexpr qsizetype streamErrorBytes = 1200;
// A reply body up to this size is read where it arrives (a few milliseconds); a larger
// one on a worker.
constexpr qsizetype inlineDecodeBytes = 256 * 1024;
// The same for the text of a request, in characters.
constexpr qsizetype inlineBodyCharacters = 128 * 1024;
// How long a stream reads lines that are already in before the event loop gets a turn.
constexpr std::chrono::milliseconds readingBudget{8};

// Resumes the awaiting coroutine from the event loop, once what waits there (input,
// painting, timers) has had its turn; nothing resumes once `context` is gone.
struct NextTurn {
    QObject *context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // Queued even when the context is on the same thread: a direct call would resume the
        // coroutine inside its own suspension and give the event loop no turn.
        QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

std::optional<QString> mimeType(const QUrl &url)
{
    const QString extension = text::lowered(QFileInfo(url.path()).suffix());
    if (extension == u"jpg" || extension == u"jpeg")
        return u"image/jpeg"_s;
    if (extension == u"png")
        return u"image/png"_s;
    if (extension == u"gif")
        return u"image/gif"_s;
    if (extension == u"webp")
        return u"image/webp"_s;
    if (extension == u"heic")
        return u"image/heic"_s;
    return std::nullopt;
}

std::expected<QByteArray, FileReadError> readFile(const QUrl &url)
{
    QFile file(url.toLocalFile());
    if (!url.isLocalFile() || !file.open(QIODevice::ReadOnly))
        return std::unexpected(FileReadError{u"The file \u201c%1\u201d couldn't be opened: %2"_s.arg(
            QFileInfo(url.path()).fileName(), url.isLocalFile() ? file.errorString() : u"it is not a local file."_s)});
    QByteArray data = file.readAll();
    // `readAll` returns what it got even when reading fails, so the error state has to be asked;
    // otherwise a truncated photo would be sent.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(
            FileReadError{u"The file \u201c%1\u201d couldn't be read: %2"_s.arg(QFileInfo(url.path()).fileName(), file.errorString())});
    return data;
}

} // namespace

QString AIClientError::message() const
{
    switch (kind) {
    case Kind::providerError:
        return text;
    case Kind::invalidBaseURL:
        return u"The provider Base URL is not valid."_s;
    case Kind::invalidResponse:
        return u"The provider returned an invalid response."_s;
    case Kind::emptyReply:
        return u"The provider returned an empty reply."_s;
    case Kind::cutOff:
        return u"The provider's reply broke off before it was complete."_s;
    }
    return {};
}

OpenAICompatibleClient::OpenAICompatibleClient(HttpClient &http, ProviderConfiguration configuration, QString apiKey)
    : m_http(&http)
    , m_configuration(std::move(configuration))
    , m_apiKey(std::move(apiKey))
{
}

// Finds the text in {"error":{"message":"..."}}. Any other shape, including an `error` that is
// plain text, gives an empty result, so callers can choose their own fallback.
std::optional<QString> OpenAICompatibleClient::providerErrorMessage(const QByteArray &data)
{
    const auto object = json::parseObject(data);
    if (!object)
        return std::nullopt;
    const QJsonValue error = object->value(u"error"_s);
    if (!error.isObject())
        return std::nullopt;
    const QJsonValue message = error.toObject().value(u"message"_s);
    if (!message.isString())
        return std::nullopt;
    return message.toString();
}

bool OpenAICompatibleClient::hasImageAttachments(const QList<ChatMessage> &messages)
{
    for (const ChatMessage &message : messages) {
        for (const ChatAttachment &attachment : message.attachments) {
            if (attachment.kind == ChatAttachment::Kind::photo)
                return true;
        }
    }
    return false;
}

// A guess from the status and the wording: 400 with "Invalid image format" is retried, 401 with
// the same text is not, nor is a 400 whose body has no readable message. The words are matched
// anywhere in the lowered text, so "content" also fits "Content-Type".
bool OpenAICompatibleClient::shouldRetryTextOnly(int statusCode, const QByteArray &data)
{
    if (statusCode != 400 && statusCode != 404 && statusCode != 415 && statusCode != 422)
        return false;
    const std::optional<QString> message = providerErrorMessage(data);
    if (!message)
        return false;
    const QString lowered = text::lowered(*message);
    for (const auto word : {u"image", u"content", u"multimodal", u"schema", u"unsupported", u"invalid"}) {
        if (lowered.contains(QStringView(word)))
            return true;
    }
    return false;
}

std::expected<QUrl, ChatClientError> OpenAICompatibleClient::endpoint() const
{
    std::optional<QUrl> base = text::normalizedBaseAddress(m_configuration.baseURL);
    if (!base)
        return std::unexpected(AIClientError::invalidBaseURL());
    return text::appendingEncodedPath(*base, u"/chat/completions");
}

std::expected<HttpRequest, ChatClientError> OpenAICompatibleClient::makeRequest() const
{
    auto url = endpoint();
    if (!url)
        return std::unexpected(url.error());
    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers = {{"Authorization", "Bearer " + m_apiKey.toUtf8()}, {"Content-Type", "application/json"}};
    request.timeout = sendTimeout;
    request.totalTimeout = sendTotalTimeout;
    // An empty key is no secret: "Bearer " alone may go anywhere.
    request.carriesKey = !m_apiKey.isEmpty();
    return request;
}

// A photo that passes the tests but cannot be read fails the entire payload, whereas one of the
// wrong size or an unknown type is just left out.
std::expected<QJsonObject, ChatClientError> OpenAICompatibleClient::makePayload(const QList<ChatMessage> &messages,
                                                                                bool includeImages,
                                                                                std::optional<bool> stream) const
{
    QJsonArray list;
    // Keeps the newest messages in their order: with 30 the copy starts at index 6, with 10 at
    // index 0, where `max` stops the difference from going negative.
    for (const ChatMessage &message : messages.mid(std::max<qsizetype>(0, messages.size() - lastMessages))) {
        QJsonArray imageParts;
        if (includeImages) {
            qsizetype places = 0;
            for (const ChatAttachment &attachment : message.attachments) {
                if (attachment.kind != ChatAttachment::Kind::photo || attachment.byteCount < 1
                    || attachment.byteCount > maxInlineImageBytes)
                    continue;
                // Counts photos that passed the size test, sent or not. With a .tiff, .png, .jpg
                // and .gif in that order the .tiff takes the first place without being sent, the
                // .png and .jpg go along, and the loop ends at the .gif.
                if (places++ == imagesPerMessage)
                    break;
                const std::optional<QString> mime = mimeType(attachment.url);
                if (!mime)
                    continue; // it still took one of the places
                auto bytes = readFile(attachment.url);
                if (!bytes)
                    return std::unexpected(bytes.error());
                const QString address = u"data:"_s + *mime + u";base64,"_s + QString::fromLatin1(bytes->toBase64());
                imageParts.append(QJsonObject{{u"type"_s, u"image_url"_s},
                                              {u"image_url"_s, QJsonObject{{u"url"_s, address}}}});
            }
        }
        QJsonValue content = message.content;
        if (!imageParts.isEmpty()) {
            QJsonArray parts{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, message.content}}};
            for (const QJsonValue &part : imageParts)
                parts.append(part);
            content = parts;
        }
        list.append(QJsonObject{{u"role"_s, toText(message.role)}, {u"content"_s, content}});
    }
    QJsonObject body{{u"model"_s, m_configuration.modelName}, {u"messages"_s, list}, {u"temperature"_s, 0.7}};
    // With no value the field is left out altogether, which is not the same as sending false.
    if (stream)
        body.insert(u"stream"_s, *stream);
    return body;
}

QCoro::Task<std::expected<QByteArray, ChatClientError>>
OpenAICompatibleClient::requestBody(QList<ChatMessage> messages, bool includeImages, std::optional<bool> stream,
                                    CancelToken token) const
{
    // The copy of the client lets this run on the worker without depending on `this`, which may be
    // gone before the work is done.
    const auto bytes = [client = *this, includeImages, stream](const QList<ChatMessage> &sent)
        -> std::expected<QByteArray, ChatClientError> {
        auto payload = client.makePayload(sent, includeImages, stream);
        if (!payload)
            return std::unexpected(payload.error());
        return json::toBytes(*payload);
    };
    // Only what is sent counts: the last messages, their photos when they go along.
    qsizetype textSize = 0;
    bool readsFiles = false;
    // Walks the same last messages as `makePayload`; the two ranges must change together, or the
    // choice below is made on text that is not sent.
    for (qsizetype i = std::max<qsizetype>(0, messages.size() - lastMessages); i < messages.size(); ++i) {
        textSize += messages[i].content.size();
        for (const ChatAttachment &attachment : messages[i].attachments)
            readsFiles = readsFiles || (includeImages && attachment.kind == ChatAttachment::Kind::photo);
    }
    if (textSize <= inlineBodyCharacters && !readsFiles)
        co_return bytes(messages);
    // A conversation that holds a reply of megabytes takes a second to write, and photos
    // are read from the disk: neither on the window's thread.
    auto building = startOnWorker([bytes, messages = std::move(messages)] { return bytes(messages); },
                                  u"request-body"_s);
    auto built = co_await workerResult(std::move(building));
    // The worker is not told of a cancellation; its finished body is dropped here, so that no
    // request goes out for it.
    if (token.isCancelled())
        co_return std::unexpected(HttpError::cancelled(false));
    co_return built;
}

QString OpenAICompatibleClient::providerErrorText(const QByteArray &body, const QString &fallback) const
{
    // The key is removed from the final text, whichever source it came from, since a provider may
    // repeat what it was sent.
    return http::redacted(providerErrorMessage(body).value_or(fallback), m_apiKey);
}

std::expected<QString, ChatClientError> OpenAICompatibleClient::decodeResponse(const HttpResponse &response) const
{
    if (response.statusCode <= 0)
        return std::unexpected(AIClientError::invalidResponse());
    if (!response.isSuccess())
        return std::unexpected(AIClientError::providerError(
            providerErrorText(response.body, u"Provider request failed with HTTP %1."_s.arg(response.statusCode)),
            response.statusCode));
    const auto object = json::parseObject(response.body);
    if (!object)
        return std::unexpected(object.error());
    json::ObjectReader reader(*object);
    const QJsonArray choices = reader.array(u"choices"_s);
    if (!reader.ok())
        return std::unexpected(reader.error());
    // Every choice must read; the first one's content is the reply.
    QString first;
    // A second choice without readable content fails the whole reply even though only the first is
    // used. With no choices at all `first` stays empty and ends as emptyReply.
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const QJsonValue value = choices[i];
        if (!value.isObject())
            return std::unexpected(json::JsonError{u"The data couldn't be read: a choice is not an object."_s});
        json::ObjectReader choice(value.toObject(), u"a choice"_s);
        json::ObjectReader message(choice.objectValue(u"message"_s), u"a message"_s);
        if (!choice.ok())
            return std::unexpected(choice.error());
        QString content = message.string(u"content"_s);
        if (!message.ok())
            return std::unexpected(message.error());
        if (i == 0)
            first = std::move(content);
    }
    QString reply = text::trimmed(std::move(first));
    if (reply.isEmpty())
        return std::unexpected(AIClientError::emptyReply());
    return reply;
}

QCoro::Task<std::expected<QString, ChatClientError>> OpenAICompatibleClient::decodeLarge(HttpResponse response,
                                                                                        CancelToken token) const
{
    if (response.body.size() <= inlineDecodeBytes)
        co_return decodeResponse(response);
    // Reading megabytes of JSON takes a second or more: never on the window's thread.
    auto decoding = startOnWorker([client = *this, held = std::make_shared<HttpResponse>(std::move(response))] {
        // The body is let go of here too, not on the window's thread.
        const HttpResponse body = std::exchange(*held, {});
        return client.decodeResponse(body);
    }, u"reply-decoder"_s);
    auto decoded = co_await workerResult(std::move(decoding));
    // Tested after the wait, because a cancellation during decoding does not stop the worker.
    if (token.isCancelled())
        co_return std::unexpected(HttpError::cancelled(true));
    co_return decoded;
}

// One request for the whole reply, with at most one further try. Photos go along the first time.
// Only the final response is decoded, so the caller does not see the first refusal when a second
// try is made.
QCoro::Task<std::expected<QString, ChatClientError>> OpenAICompatibleClient::send(QList<ChatMessage> messages,
                                                                                  CancelToken token)
{
    auto request = makeRequest();
    if (!request)
        co_return std::unexpected(request.error());
    auto body = co_await requestBody(messages, true, std::nullopt, token);
    if (!body)
        co_return std::unexpected(body.error());
    request->body = std::move(*body);
    auto response = co_await m_http->send(*request, token);
    if (!response)
        co_return std::unexpected(response.error());

    if (!response->isSuccess() && hasImageAttachments(messages) && shouldRetryTextOnly(response->statusCode, response->body)) {
        auto textOnly = co_await requestBody(messages, false, std::nullopt, token);
        if (!textOnly)
            co_return std::unexpected(textOnly.error());
        // The same request is used for the second try with only its body exchanged, so address,
        // key and time limits stay as they were.
        request->body = std::move(*textOnly);
        response = co_await m_http->send(*request, token);
        if (!response)
            co_return std::unexpected(response.error());
    }
    co_return co_await decodeLarge(std::move(*response), token);
}

QCoro::Task<std::expected<QString, ChatClientError>> OpenAICompatibleClient::stream(QList<ChatMessage> messages,
                                                                                    bool includeImages,
                                                                                    TokenHandler onToken,
                                                                                    CancelToken token)
{
    auto request = makeRequest();
    if (!request)
        co_return std::unexpected(request.error());
    request->timeout = streamTimeout;
    request->progress = HttpRequest::Progress::events;
    // A reply may keep arriving for a long time, so the limit on the total is lifted and
    // `streamTimeout` is the one that remains.
    request->totalTimeout.reset();
    auto payload = co_await requestBody(messages, includeImages, true, token);
    if (!payload)
        co_return std::unexpected(payload.error());
    request->body = std::move(*payload);

    auto opened = co_await m_http->open(*request, token);
    if (!opened)
        co_return std::unexpected(opened.error());
    // `body` refers into `opened`, which must therefore live until the last line has been read.
    HttpStream &body = **opened;
    if (body.statusCode() <= 0)
        co_return std::unexpected(AIClientError::invalidResponse());
    if (!body.isSuccess()) {
        auto head = co_await body.read(streamErrorBytes);
        if (!head)
            co_return std::unexpected(head.error());
        // Bytes that are not valid UTF-8 become empty text; no provider message is found in it,
        // and the fallback with the HTTP status is used.
        const QByteArray text = text::strictUtf8(*head).value_or(QString()).toUtf8();
        co_return std::unexpected(AIClientError::providerError(
            providerErrorText(text, u"Provider stream failed with HTTP %1."_s.arg(body.statusCode())),
            body.statusCode()));
    }

    QString reply;
    ChatStreamFramer framer;
    // Lines that are already in are read on without a wait; after a while of that the
    // event loop gets a turn, so a fast provider never holds the window.
    QObject turns;
    Clock &clock = m_http->clock();
    QDateTime turnStarted = clock.now();
    for (;;) {
        // Asked before each line: with lines that take 3 ms each the pause comes after the third,
        // at 9 ms.
        if (turnStarted.msecsTo(clock.now()) >= readingBudget.count()) {
            // `turns` lives in this coroutine's frame: if the frame is destroyed during the wait,
            // the queued resume goes with it and no dead handle is run. The clock is read again
            // afterwards, so the time spent away does not count against the next turn.
            co_await NextTurn{&turns};
            turnStarted = clock.now();
        }
        auto line = co_await body.readLine();
        if (!line)
            co_return std::unexpected(line.error());
        const bool ended = !line->has_value();
        // The end of the input is handed to the framer too, since `finish` can still yield a last
        // piece or an error; that is why `ended` is acted on only after the piece has been
        // handled.
        StreamToken piece = ended ? framer.finish() : framer.line(QByteArrayView(**line));
        if (!piece) {
            const StreamEventError &error = piece.error();
            if (error.kind == StreamEventError::Kind::provider)
                co_return std::unexpected(AIClientError::providerError(http::redacted(error.text, m_apiKey)));
            co_return std::unexpected(json::JsonError{error.text});
        }
        if (*piece) {
            reply += **piece;
            // Waiting for the handler keeps the pieces in order and holds back reading until it is
            // done. The handler gets the piece as the framer gave it, while the returned reply is
            // trimmed, so the two can differ in outer white space.
            co_await onToken(**piece);
        }
        if (ended)
            break;
    }
    QString trimmed = text::trimmed(std::move(reply));
    // The empty test comes first: a stream that breaks off before sending any text is an
    // emptyReply, and cutOff is left for a reply with partial text. That text has already gone to
    // the handler but is not returned.
    if (trimmed.isEmpty())
        co_return std::unexpected(AIClientError::emptyReply());
    if (!framer.sawEnd())
        co_return std::unexpected(AIClientError::cutOff());
    co_return trimmed;
}

} // namespace tavro
