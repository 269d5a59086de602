#include "services/HttpClient.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tavro {

using namespace std::chrono_literals;

namespace http {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool mayCarryKey(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

std::expected<void, HttpError> checkKeyTransport(const QUrl &url)
{
    if (mayCarryKey(url))
        return {};
    return std::unexpected(HttpError{HttpError::Kind::insecureTransport,
                                     QStringLiteral("The API key was not sent: keys travel only over HTTPS, "
                                                    "or over plain HTTP to this computer. Use an https:// address.")});
}

QString redacted(QString text, const QString &key)
{
    if (!key.isEmpty())
        text.replace(key, QStringLiteral("[redacted]"), Qt::CaseSensitive);
    return text;
}

} // namespace http

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// One request in flight: the reply, its inactivity watchdog and the body read so far.
struct HttpExchange {
    Clock *clock = nullptr;
    std::chrono::milliseconds timeout{0};
    QPointer<QNetworkReply> reply;
    QDateTime lastActivity;
    CancelSource watchdogStop;
    CancelToken token;
    CancelToken::Registration cancelRegistration;
    bool timedOut = false;
    bool cancelled = false;

    // Body bytes taken from the reply and not yet handed out.
    QByteArray buffer;
    qsizetype start = 0; // first byte not handed out
    qsizetype scan = 0;  // where the search for a line end resumes
    bool skipLineFeed = false;

    ~HttpExchange()
    {
        cancelRegistration = {};
        watchdogStop.cancel();
        if (reply) {
            if (!reply->isFinished())
                reply->abort();
            reply->deleteLater();
        }
    }

    void touch() { lastActivity = clock->now(); }

    bool finished() const { return !reply || reply->isFinished(); }

    bool headReceived() const
    {
        return reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }

    int statusCode() const
    {
        return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }

    HttpHeaders headers() const { return reply ? reply->rawHeaderPairs() : HttpHeaders{}; }

    // The failure of the exchange, if any. A reply that carries an HTTP status is a
    // response even when the manager counts that status as an error.
    std::optional<HttpError> failure() const
    {
        if (cancelled || token.isCancelled())
            return HttpError{HttpError::Kind::cancelled, QStringLiteral("The request was cancelled.")};
        if (timedOut)
            return HttpError{HttpError::Kind::timedOut, QStringLiteral("The request timed out.")};
        if (!reply)
            return HttpError{HttpError::Kind::transport, QStringLiteral("The request was abandoned.")};
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::NoError)
            return std::nullopt;
        // Content and server errors stand for a status; so does 400, which the manager
        // reports as an invalid operation.
        const bool httpStatus = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
                                || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError)
                                || error == QNetworkReply::ProtocolInvalidOperationError
                                || (error == QNetworkReply::ProxyAuthenticationRequiredError && statusCode() == 407);
        if (httpStatus && headReceived())
            return std::nullopt;
        return HttpError{HttpError::Kind::transport, reply->errorString()};
    }

    // Moves what the reply holds into the buffer.
    bool pull()
    {
        if (!reply || reply->bytesAvailable() <= 0)
            return false;
        if (start > 0 && start >= buffer.size() / 2) {
            buffer.remove(0, start);
            scan -= start;
            start = 0;
        }
        buffer.append(reply->readAll());
        return true;
    }

    qsizetype buffered() const { return buffer.size() - start; }
};

namespace {

// Resumes when the reply has more to give: data, its head, or its end.
QCoro::Task<void> activity(HttpExchange &exchange)
{
    QNetworkReply *reply = exchange.reply;
    if (!reply || reply->isFinished() || reply->bytesAvailable() > 0)
        co_return;
    detail::Waiter waiter;
    const auto wake = [&waiter] { waiter.finish(true); };
    QObject::connect(reply, &QNetworkReply::readyRead, &waiter, wake);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &waiter, wake);
    QObject::connect(reply, &QNetworkReply::finished, &waiter, wake);
    QObject::connect(reply, &QObject::destroyed, &waiter, wake);
    co_await waiter.wait();
}

// Aborts the reply once the server has sent nothing for the whole time-out.
QCoro::Task<void> watchdog(std::weak_ptr<HttpExchange> weak, Clock &clock, CancelToken stop)
{
    for (;;) {
        std::chrono::milliseconds remaining{0};
        {
            const auto exchange = weak.lock();
            if (!exchange || exchange->finished())
                co_return;
            const qint64 idle = exchange->lastActivity.msecsTo(clock.now());
            remaining = exchange->timeout - std::chrono::milliseconds(idle);
            if (remaining <= 0ms) {
                exchange->timedOut = true;
                exchange->reply->abort();
                co_return;
            }
        }
        if (!co_await clock.sleep(remaining, stop))
            co_return;
    }
}

} // namespace

HttpClient::HttpClient(Clock &clock, QNetworkAccessManager *manager)
    : m_clock(&clock)
    , m_ownManager(manager ? nullptr : std::make_unique<QNetworkAccessManager>())
    , m_manager(manager ? manager : m_ownManager.get())
{
}

HttpClient::~HttpClient() = default;

std::expected<std::shared_ptr<HttpExchange>, HttpError> HttpClient::start(const HttpRequest &request,
                                                                          const CancelToken &token)
{
    if (request.carriesKey) {
        if (auto allowed = http::checkKeyTransport(request.url); !allowed)
            return std::unexpected(allowed.error());
    }
    if (token.isCancelled())
        return std::unexpected(HttpError{HttpError::Kind::cancelled, QStringLiteral("The request was cancelled.")});

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    auto exchange = std::make_shared<HttpExchange>();
    exchange->clock = m_clock;
    exchange->timeout = request.timeout;
    exchange->token = token;
    exchange->touch();
    QNetworkReply *reply = m_manager->sendCustomRequest(networkRequest, request.method, request.body);
    exchange->reply = reply;

    HttpExchange *raw = exchange.get();
    const auto touch = [raw] { raw->touch(); };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, touch);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, touch);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, touch);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, touch);
    CancelToken stop = exchange->watchdogStop.token();
    QObject::connect(reply, &QNetworkReply::finished, reply, [stop = exchange->watchdogStop] () mutable { stop.cancel(); });

    // The token may be cancelled on another thread; the abort runs on the reply's.
    QPointer<QNetworkReply> guarded = reply;
    exchange->cancelRegistration = token.onCancel([guarded, raw] {
        if (!guarded)
            return;
        QMetaObject::invokeMethod(guarded, [guarded, raw] {
            if (guarded && !guarded->isFinished()) {
                raw->cancelled = true;
                guarded->abort();
            }
        }, Qt::AutoConnection);
    });

    watchdog(exchange, *m_clock, stop);
    return exchange;
}

QCoro::Task<std::expected<HttpResponse, HttpError>> HttpClient::send(HttpRequest request, CancelToken token)
{
    auto started = start(request, token);
    if (!started)
        co_return std::unexpected(started.error());
    std::shared_ptr<HttpExchange> exchange = std::move(*started);
    while (!exchange->finished()) {
        exchange->pull();
        co_await activity(*exchange);
    }
    exchange->pull();
    if (auto failure = exchange->failure())
        co_return std::unexpected(*failure);
    HttpResponse response;
    response.statusCode = exchange->statusCode();
    response.headers = exchange->headers();
    response.body = exchange->buffer.mid(exchange->start);
    co_return response;
}

QCoro::Task<std::expected<std::unique_ptr<HttpStream>, HttpError>> HttpClient::open(HttpRequest request,
                                                                                    CancelToken token)
{
    auto started = start(request, token);
    if (!started)
        co_return std::unexpected(started.error());
    std::shared_ptr<HttpExchange> exchange = std::move(*started);
    while (!exchange->headReceived() && !exchange->finished())
        co_await activity(*exchange);
    if (auto failure = exchange->failure())
        co_return std::unexpected(*failure);
    co_return std::make_unique<HttpStream>(std::move(exchange));
}

HttpStream::HttpStream(std::shared_ptr<HttpExchange> exchange)
    : m_exchange(std::move(exchange))
{
}

HttpStream::~HttpStream() = default;

int HttpStream::statusCode() const
{
    return m_exchange->statusCode();
}

HttpHeaders HttpStream::headers() const
{
    return m_exchange->headers();
}

QCoro::Task<std::expected<std::optional<QByteArray>, HttpError>> HttpStream::readLine()
{
    HttpExchange &ex = *m_exchange;
    for (;;) {
        if (ex.cancelled || ex.token.isCancelled())
            co_return std::unexpected(HttpError{HttpError::Kind::cancelled, QStringLiteral("The request was cancelled.")});
        // A CR that ended the last line may be followed by the LF of the same line end.
        if (ex.skipLineFeed && ex.start < ex.buffer.size()) {
            ex.skipLineFeed = false;
            if (ex.buffer.at(ex.start) == '\n')
                ++ex.start;
            ex.scan = std::max(ex.scan, ex.start);
        }
        if (!ex.skipLineFeed) {
            const char *data = ex.buffer.constData();
            const qsizetype size = ex.buffer.size();
            for (qsizetype i = ex.scan; i < size; ++i) {
                const char c = data[i];
                if (c != '\n' && c != '\r')
                    continue;
                QByteArray line(data + ex.start, i - ex.start);
                ex.start = i + 1;
                if (c == '\r') {
                    if (ex.start < size) {
                        if (data[ex.start] == '\n')
                            ++ex.start;
                    } else {
                        ex.skipLineFeed = true;
                    }
                }
                ex.scan = ex.start;
                co_return std::optional<QByteArray>(std::move(line));
            }
            ex.scan = size;
        }
        if (ex.pull())
            continue;
        if (ex.finished()) {
            if (auto failure = ex.failure())
                co_return std::unexpected(*failure);
            if (ex.buffered() > 0) {
                QByteArray line = ex.buffer.mid(ex.start);
                ex.start = ex.scan = ex.buffer.size();
                co_return std::optional<QByteArray>(std::move(line));
            }
            co_return std::optional<QByteArray>();
        }
        co_await activity(ex);
    }
}

QCoro::Task<std::expected<QByteArray, HttpError>> HttpStream::read(qsizetype maxBytes)
{
    HttpExchange &ex = *m_exchange;
    while (ex.buffered() < maxBytes) {
        if (ex.cancelled || ex.token.isCancelled())
            co_return std::unexpected(HttpError{HttpError::Kind::cancelled, QStringLiteral("The request was cancelled.")});
        if (ex.pull())
            continue;
        if (ex.finished()) {
            if (auto failure = ex.failure())
                co_return std::unexpected(*failure);
            break;
        }
        co_await activity(ex);
    }
    const qsizetype count = std::min(maxBytes, ex.buffered());
    QByteArray out = ex.buffer.mid(ex.start, count);
    ex.start += count;
    ex.scan = std::max(ex.scan, ex.start);
    co_return out;
}

} // namespace tavro
