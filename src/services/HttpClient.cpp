#include "services/HttpClient.h"

#include "core/TextUtils.h"
#include "services/HttpTransport.h"

#include <QHostAddress>
#include <QNetworkProxy>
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
    if (key.isEmpty())
        return text;
    text.replace(key, QStringLiteral("[redacted]"), Qt::CaseSensitive);
    // Providers echo a key without the white space it was saved with.
    const QString bare = text::trimmed(key);
    if (!bare.isEmpty() && bare != key)
        text.replace(bare, QStringLiteral("[redacted]"), Qt::CaseSensitive);
    return text;
}

void LineBuffer::append(QByteArrayView bytes)
{
    // Drop what was handed out once it is most of the buffer, so each byte moves O(1) times.
    if (m_start > 0 && m_start >= m_bytes.size() / 2) {
        m_bytes.remove(0, m_start);
        m_scan -= m_start;
        m_start = 0;
    }
    m_bytes.append(bytes);
}

std::optional<QByteArray> LineBuffer::nextLine()
{
    const char *data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    if (m_skipLineFeed && m_start < size) {
        m_skipLineFeed = false;
        if (data[m_start] == '\n')
            ++m_start;
        m_scan = std::max(m_scan, m_start);
    }
    if (m_skipLineFeed)
        return std::nullopt;
    for (qsizetype i = m_scan; i < size; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        QByteArray line(data + m_start, i - m_start);
        m_start = i + 1;
        if (c == '\r') {
            if (m_start < size) {
                if (data[m_start] == '\n')
                    ++m_start;
            } else {
                m_skipLineFeed = true; // the LF of this line end may come next
            }
        }
        m_scan = m_start;
        return line;
    }
    m_scan = size;
    return std::nullopt;
}

QByteArray LineBuffer::takeRest()
{
    return take(size());
}

QByteArray LineBuffer::take(qsizetype maxBytes)
{
    const qsizetype count = std::clamp<qsizetype>(maxBytes, 0, size());
    QByteArray out = m_bytes.mid(m_start, count);
    m_start += count;
    m_scan = std::max(m_scan, m_start);
    return out;
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<QByteArray> firstHeader(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace http

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    return http::firstHeader(headers, name);
}

namespace {
// "5 minutes", "1 minute", "90 seconds".
QString durationText(std::chrono::milliseconds duration)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    if (seconds >= 60 && seconds % 60 == 0)
        return seconds == 60 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(seconds / 60);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}
} // namespace

namespace {

// A request on the network access manager.
class ManagerTransport final : public HttpTransport {
public:
    explicit ManagerTransport(QNetworkReply *reply)
        : m_reply(reply)
    {
        connect(reply, &QNetworkReply::readyRead, this, &HttpTransport::bodyArrived);
        connect(reply, &QNetworkReply::metaDataChanged, this, &HttpTransport::headChanged);
        connect(reply, &QNetworkReply::redirected, this, &HttpTransport::headChanged);
        connect(reply, &QNetworkReply::finished, this, &HttpTransport::finished);
        // The manager may go first and take its replies with it.
        connect(reply, &QObject::destroyed, this, &HttpTransport::finished);
        connect(reply, &QNetworkReply::readyRead, this, &HttpTransport::progressed);
        connect(reply, &QNetworkReply::metaDataChanged, this, &HttpTransport::progressed);
        connect(reply, &QNetworkReply::uploadProgress, this, &HttpTransport::progressed);
        connect(reply, &QNetworkReply::downloadProgress, this, &HttpTransport::progressed);
    }

    ~ManagerTransport() override
    {
        if (m_reply) {
            m_reply->disconnect(this);
            if (!m_reply->isFinished())
                m_reply->abort();
            m_reply->deleteLater();
        }
    }

    bool isFinished() const override { return !m_reply || m_reply->isFinished(); }

    bool headReceived() const override
    {
        return m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }

    int statusCode() const override
    {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }

    HttpHeaders headers() const override { return m_reply ? m_reply->rawHeaderPairs() : HttpHeaders{}; }
    qint64 bytesAvailable() const override { return m_reply ? m_reply->bytesAvailable() : 0; }
    QByteArray takeBody() override { return m_reply ? m_reply->readAll() : QByteArray(); }

    void abort() override
    {
        if (m_reply && !m_reply->isFinished())
            m_reply->abort();
    }

    // A reply that carries an HTTP status is a response even when the manager counts
    // that status as an error.
    std::optional<HttpError> failure() const override
    {
        if (!m_reply)
            return HttpError{HttpError::Kind::transport, QStringLiteral("The request was abandoned.")};
        const QNetworkReply::NetworkError error = m_reply->error();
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
        // The body of a failing status that breaks off ends there: the status is the answer,
        // whatever follows it.
        if (headReceived() && (statusCode() < 200 || statusCode() > 299))
            return std::nullopt;
        return HttpError{HttpError::Kind::transport, m_reply->errorString()};
    }

private:
    QPointer<QNetworkReply> m_reply;
};

} // namespace

// One request in flight: its road, its watchdog and the body read so far.
struct HttpExchange {
    Clock *clock = nullptr;
    std::chrono::milliseconds timeout{0};
    std::chrono::milliseconds totalTimeout{0};
    QDateTime startedAt;
    std::unique_ptr<HttpTransport> transport;
    // Receiver of the transport's signals: destroyed with the exchange, so a transport
    // that outlives it until deleteLater never calls into a dead one.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    QDateTime lastActivity;
    CancelSource watchdogStop;
    CancelToken token;
    CancelToken::Registration cancelRegistration;
    bool timedOut = false;
    bool ranTooLong = false;
    bool cancelled = false;

    // Body bytes taken from the transport and not yet handed out.
    http::LineBuffer buffer;

    ~HttpExchange()
    {
        cancelRegistration = {};
        context.reset();
        watchdogStop.cancel();
        if (transport) {
            transport->disconnect();
            if (!transport->isFinished())
                transport->abort();
            // The exchange may end inside one of the transport's own signals.
            transport.release()->deleteLater();
        }
    }

    void touch() { lastActivity = clock->now(); }

    bool finished() const { return !transport || transport->isFinished(); }
    bool headReceived() const { return transport && transport->headReceived(); }
    int statusCode() const { return transport ? transport->statusCode() : 0; }
    HttpHeaders headers() const { return transport ? transport->headers() : HttpHeaders{}; }

    // The failure of the exchange, if any.
    std::optional<HttpError> failure() const
    {
        if (cancelled || token.isCancelled())
            return HttpError{HttpError::Kind::cancelled, QStringLiteral("The request was cancelled.")};
        if (timedOut)
            return HttpError{HttpError::Kind::timedOut, QStringLiteral("The request timed out.")};
        if (ranTooLong)
            return HttpError{HttpError::Kind::timedOut,
                             QStringLiteral("The request ran longer than %1 and was stopped.").arg(durationText(totalTimeout))};
        if (!transport)
            return HttpError{HttpError::Kind::transport, QStringLiteral("The request was abandoned.")};
        return transport->failure();
    }

    // Moves what the transport holds into the buffer.
    bool pull()
    {
        if (!transport || transport->bytesAvailable() <= 0)
            return false;
        buffer.append(transport->takeBody());
        return true;
    }
};

namespace {

// What wakes a wait on the exchange besides its end.
enum class Wake {
    anyActivity, // body bytes, the head, a redirect
    headOnly,    // the head or a redirect; body bytes alone do not
};

// Resumes when the transport has more to give, or ends.
QCoro::Task<void> activity(HttpExchange &exchange, Wake on = Wake::anyActivity)
{
    HttpTransport *transport = exchange.transport.get();
    if (!transport || transport->isFinished() || (on == Wake::anyActivity && transport->bytesAvailable() > 0))
        co_return;
    detail::Waiter waiter;
    const auto wake = [&waiter] { waiter.finish(true); };
    if (on == Wake::anyActivity)
        QObject::connect(transport, &HttpTransport::bodyArrived, &waiter, wake);
    QObject::connect(transport, &HttpTransport::headChanged, &waiter, wake);
    QObject::connect(transport, &HttpTransport::finished, &waiter, wake);
    QObject::connect(transport, &QObject::destroyed, &waiter, wake);
    co_await waiter.wait();
}

// Aborts the exchange once the server has sent nothing for the whole time-out, or once
// the exchange has run past its overall limit.
QCoro::Task<void> watchdog(std::weak_ptr<HttpExchange> weak, Clock &clock, CancelToken stop)
{
    for (;;) {
        std::chrono::milliseconds remaining{0};
        {
            const auto exchange = weak.lock();
            if (!exchange || exchange->finished())
                co_return;
            const QDateTime now = clock.now();
            const auto idle = std::chrono::milliseconds(exchange->lastActivity.msecsTo(now));
            const auto running = std::chrono::milliseconds(exchange->startedAt.msecsTo(now));
            const auto idleLeft = exchange->timeout - idle;
            const auto totalLeft = exchange->totalTimeout - running;
            if (idleLeft <= 0ms || totalLeft <= 0ms) {
                (idleLeft <= 0ms ? exchange->timedOut : exchange->ranTooLong) = true;
                exchange->transport->abort();
                co_return;
            }
            remaining = std::min(idleLeft, totalLeft);
        }
        if (!co_await clock.sleep(remaining, stop))
            co_return;
    }
}

// No proxy applies to the address: the manager would go straight to the server too.
bool goesDirect(const QNetworkAccessManager &manager, const QUrl &url)
{
    const QNetworkProxyQuery query(url);
    QList<QNetworkProxy> proxies;
    if (QNetworkProxyFactory *factory = manager.proxyFactory())
        proxies = factory->queryProxy(query);
    else if (manager.proxy().type() != QNetworkProxy::DefaultProxy)
        proxies = {manager.proxy()};
    else
        proxies = QNetworkProxyFactory::proxyForQuery(query);
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

// A line break in a header would end it and start another the caller never wrote.
std::expected<void, HttpError> checkHeaders(const HttpHeaders &headers)
{
    const auto unsafe = [](QByteArrayView text) {
        return text.contains('\r') || text.contains('\n') || text.contains('\0');
    };
    for (const auto &header : headers) {
        if (header.first.isEmpty() || header.first.contains(':') || unsafe(header.first) || unsafe(header.second)) {
            HttpError error{HttpError::Kind::transport,
                            QStringLiteral("The request was not sent: one of its headers holds a line break.")};
            return std::unexpected<HttpError>(std::move(error));
        }
    }
    return {};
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
    if (auto safe = checkHeaders(request.headers); !safe)
        return std::unexpected(safe.error());
    if (token.isCancelled())
        return std::unexpected(HttpError{HttpError::Kind::cancelled, QStringLiteral("The request was cancelled.")});

    auto exchange = std::make_shared<HttpExchange>();
    exchange->clock = m_clock;
    exchange->timeout = request.timeout;
    exchange->totalTimeout = request.totalTimeout;
    exchange->token = token;
    exchange->touch();
    exchange->startedAt = exchange->lastActivity;
    if (request.url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && goesDirect(*m_manager, request.url)) {
        exchange->transport = std::make_unique<PlainHttpTransport>(request);
    } else {
        QNetworkRequest networkRequest(request.url);
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        for (const auto &[name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        exchange->transport =
            std::make_unique<ManagerTransport>(m_manager->sendCustomRequest(networkRequest, request.method, request.body));
    }

    HttpExchange *raw = exchange.get();
    HttpTransport *transport = exchange->transport.get();
    QObject *context = exchange->context.get();
    QObject::connect(transport, &HttpTransport::progressed, context, [raw] { raw->touch(); });
    CancelToken stop = exchange->watchdogStop.token();
    QObject::connect(transport, &HttpTransport::finished, context, [raw] { raw->watchdogStop.cancel(); });

    // The token may be cancelled on another thread; the abort runs on the context's.
    QPointer<QObject> guarded = context;
    exchange->cancelRegistration = token.onCancel([guarded, raw] {
        QMetaObject::invokeMethod(guarded, [guarded, raw] {
            if (guarded && raw->transport && !raw->transport->isFinished()) {
                raw->cancelled = true;
                raw->transport->abort();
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
    response.body = exchange->buffer.takeRest();
    co_return response;
}

QCoro::Task<std::expected<std::unique_ptr<HttpStream>, HttpError>> HttpClient::open(HttpRequest request,
                                                                                    CancelToken token)
{
    auto started = start(request, token);
    if (!started)
        co_return std::unexpected(started.error());
    std::shared_ptr<HttpExchange> exchange = std::move(*started);
    // A redirect's head comes first when the manager follows it; the response's own
    // head replaces it, or the reply ends on the redirect it did not follow.
    while (!exchange->finished() && (!exchange->headReceived() || http::isRedirectStatus(exchange->statusCode())))
        co_await activity(*exchange, Wake::headOnly);
    // Once the head is in, a failure shows where the body breaks off, after what came.
    if (!exchange->headReceived()) {
        co_return std::unexpected(exchange->failure().value_or(
            HttpError{HttpError::Kind::transport, QStringLiteral("The server sent no response.")}));
    }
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
        if (std::optional<QByteArray> line = ex.buffer.nextLine())
            co_return line;
        if (ex.pull())
            continue;
        if (ex.finished()) {
            if (auto failure = ex.failure())
                co_return std::unexpected(*failure);
            if (ex.buffer.size() > 0)
                co_return std::optional<QByteArray>(ex.buffer.takeRest());
            co_return std::optional<QByteArray>();
        }
        co_await activity(ex);
    }
}

QCoro::Task<std::expected<QByteArray, HttpError>> HttpStream::read(qsizetype maxBytes)
{
    HttpExchange &ex = *m_exchange;
    while (ex.buffer.size() < maxBytes) {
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
    co_return ex.buffer.take(maxBytes);
}

} // namespace tavro
