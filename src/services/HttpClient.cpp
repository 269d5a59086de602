#include "services/HttpClient.h"

#include "core/TextUtils.h"
#include "services/HttpTransport.h"

#include <QHostAddress>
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
    // Grown ahead by a realloc of its own: an append that outgrows the buffer copies all
    // it holds into new memory, tens of milliseconds for a whole reply of megabytes.
    if (const qsizetype needed = m_bytes.size() + bytes.size(); needed > m_bytes.capacity())
        m_bytes.reserve(std::max(needed, 2 * m_bytes.capacity()));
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

} // namespace http

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    return http::firstHeader(headers, name);
}


namespace {

constexpr int kMaxRedirects = 10;

// "5 minutes", "1 minute", "90 seconds".
QString durationText(std::chrono::milliseconds duration)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    if (seconds >= 60 && seconds % 60 == 0)
        return seconds == 60 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(seconds / 60);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

// Whole server-sent events in a body as it arrives: a blank line that ends at least one
// line. Line ends are those the stream's lines end at (CR, LF, CR LF).
class EventCounter {
public:
    // True when the bytes completed at least one event.
    bool add(QByteArrayView bytes)
    {
        bool completed = false;
        for (const char c : bytes) {
            if (c == '\n' && std::exchange(m_afterCarriageReturn, false))
                continue;
            m_afterCarriageReturn = c == '\r';
            if (c != '\r' && c != '\n') {
                m_lineEmpty = false;
                continue;
            }
            if (m_lineEmpty && m_eventHasLines) {
                completed = true;
                m_eventHasLines = false;
            } else if (!m_lineEmpty) {
                m_eventHasLines = true;
            }
            m_lineEmpty = true;
        }
        return completed;
    }

private:
    bool m_lineEmpty = true;
    bool m_eventHasLines = false;
    bool m_afterCarriageReturn = false;
};

// A line break in a header would end it and start another the caller never wrote.
std::expected<void, HttpError> checkHeaders(const HttpHeaders &headers)
{
    const auto unsafe = [](QByteArrayView text) {
        return text.contains('\r') || text.contains('\n') || text.contains('\0');
    };
    for (const auto &header : headers) {
        if (header.first.isEmpty() || header.first.contains(':') || header.first.contains(';')
            || unsafe(header.first) || unsafe(header.second)) {
            HttpError error{HttpError::Kind::transport,
                            QStringLiteral("The request was not sent: one of its headers holds a line break.")};
            return std::unexpected<HttpError>(std::move(error));
        }
    }
    return {};
}

HttpError cancelledError(bool reached)
{
    return HttpError::cancelled(reached);
}

} // namespace

// One request in flight, across the redirects it follows: the transfer of the current
// hop, the watchdog's clock and the body read so far.
struct HttpExchange {
    Clock *clock = nullptr;
    std::shared_ptr<HttpTransport> transport;
    HttpRequest request; // as the current hop sends it
    int hops = 0;
    std::unique_ptr<HttpTransfer> transfer;
    // Receiver of the transfers' signals: destroyed with the exchange, so a transfer that
    // outlives it until deleteLater never calls into a dead one.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    QDateTime startedAt;
    QDateTime lastActivity;
    CancelSource watchdogStop;
    CancelToken token;
    CancelToken::Registration cancelRegistration;
    // How the exchange ended on its own side: a limit, a cancellation, a refused redirect.
    std::optional<HttpError> ended;

    // Body bytes taken from the transfer and not yet handed out.
    http::LineBuffer buffer;
    EventCounter events;
    std::vector<QPointer<detail::Waiter>> waiters;

    ~HttpExchange()
    {
        cancelRegistration = {};
        context.reset();
        watchdogStop.cancel();
        dropTransfer();
    }

    void touch() { lastActivity = clock->now(); }

    bool finished() const { return ended || !transfer || transfer->isFinished(); }
    bool headReceived() const { return transfer && transfer->headReceived(); }
    int statusCode() const { return transfer ? transfer->statusCode() : 0; }
    HttpHeaders headers() const { return transfer ? transfer->headers() : HttpHeaders{}; }
    bool reached() const { return transfer && transfer->reachedServer(); }

    std::optional<HttpError> failure() const
    {
        // A failing status is the answer, however its body ends: also when it stops coming.
        if (ended && ended->kind == HttpError::Kind::timedOut && headReceived()
            && (statusCode() < 200 || statusCode() > 299))
            return std::nullopt;
        if (ended)
            return ended;
        if (token.isCancelled())
            return cancelledError(reached());
        if (!transfer)
            return HttpError{HttpError::Kind::transport, QStringLiteral("The request was abandoned.")};
        return transfer->failure();
    }

    // Resumes whoever waits for news; they resume from the event loop.
    void wake()
    {
        for (const QPointer<detail::Waiter> &waiter : std::exchange(waiters, {})) {
            if (waiter)
                waiter->finish(true);
        }
    }

    // Ends the exchange on its own side, also when its transfer has just finished (a
    // refused redirect whose short body came with its head).
    void end(HttpError error)
    {
        if (ended)
            return;
        ended = std::move(error);
        watchdogStop.cancel();
        if (transfer && !transfer->isFinished())
            transfer->abort();
        wake();
    }

    void dropTransfer()
    {
        if (!transfer)
            return;
        transfer->disconnect();
        transfer->abort();
        // The exchange may end inside one of the transfer's own signals.
        transfer.release()->deleteLater();
    }

    void attach(std::unique_ptr<HttpTransfer> next)
    {
        transfer = std::move(next);
        HttpTransfer *t = transfer.get();
        QObject *receiver = context.get();
        QObject::connect(t, &HttpTransfer::headArrived, receiver, [this] { headArrived(); });
        QObject::connect(t, &HttpTransfer::bodyArrived, receiver, [this] { bodyArrived(); });
        QObject::connect(t, &HttpTransfer::progressed, receiver, [this] {
            // Once the head is in, a stream's news is a whole event, not a byte.
            if (!transfer->headReceived() || request.progress == HttpRequest::Progress::bytes)
                touch();
        });
        QObject::connect(t, &HttpTransfer::finished, receiver, [this] {
            watchdogStop.cancel();
            wake();
        });
    }

    void headArrived()
    {
        touch();
        if (http::isRedirectStatus(transfer->statusCode()) && followRedirect())
            return;
        wake();
    }

    // Starts the next hop of a redirect on the same origin; refuses one elsewhere. False
    // when the redirect names no address, so it is the answer.
    bool followRedirect()
    {
        const auto location = http::firstHeader(transfer->headers(), "Location");
        if (!location)
            return false;
        const QUrl next = request.url.resolved(QUrl::fromEncoded(location->trimmed()));
        if (!next.isValid() || next.host().isEmpty())
            return false;
        if (!sameOrigin(request.url, next)) {
            end(HttpError{HttpError::Kind::redirected,
                          QStringLiteral("The server redirected the request to another address, which is not followed."),
                          true});
            return true;
        }
        if (++hops > kMaxRedirects) {
            end(HttpError{HttpError::Kind::transport, QStringLiteral("The server redirected the request too many times."),
                          true});
            return true;
        }
        // 303 asks for the result with GET; so do 301 and 302 after a POST, as browsers do.
        const int status = transfer->statusCode();
        const bool toGet = (status == 303 && request.method != "HEAD")
                           || ((status == 301 || status == 302) && request.method == "POST");
        if (toGet) {
            request.method = "GET";
            request.body.clear();
            request.headers.removeIf([](const auto &header) {
                return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0
                       || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
            });
        }
        request.url = next;
        dropTransfer();
        attach(transport->start(request));
        wake();
        return true;
    }

    void bodyArrived()
    {
        const QByteArray bytes = transfer->takeBody();
        buffer.append(bytes);
        if (events.add(bytes) || request.progress == HttpRequest::Progress::bytes)
            touch();
        wake();
    }

    // Why the server's silence ended the exchange: what it had done by then, and whose
    // limit ran out.
    HttpError silenceError() const
    {
        const QString limit = durationText(request.timeout);
        if (headReceived()) {
            const QString text = request.progress == HttpRequest::Progress::events
                                     ? QStringLiteral("The server sent no new part of its reply for %1 (Tavro's "
                                                      "limit), so Tavro stopped waiting.")
                                     : QStringLiteral("The server sent nothing more of its reply for %1 (Tavro's "
                                                      "limit), so Tavro stopped waiting.");
            return HttpError{HttpError::Kind::timedOut, text.arg(limit), true};
        }
        if (reached()) {
            return HttpError{HttpError::Kind::timedOut,
                             QStringLiteral("The server took the request but sent no answer within %1 (Tavro's limit).")
                                 .arg(limit),
                             true};
        }
        return HttpError{HttpError::Kind::timedOut,
                         QStringLiteral("The connection to the server was not made within %1 (Tavro's limit).").arg(limit)};
    }

    HttpError overallError() const
    {
        return HttpError{HttpError::Kind::timedOut,
                         QStringLiteral("The server was still sending its reply after %1 (Tavro's limit for a whole "
                                        "reply), so Tavro stopped waiting.")
                             .arg(durationText(*request.totalTimeout)),
                         reached()};
    }
};

namespace {

// Resumes when the exchange has news, or ends.
QCoro::Task<void> activity(HttpExchange &exchange)
{
    if (exchange.finished())
        co_return;
    detail::Waiter waiter;
    exchange.waiters.emplace_back(&waiter);
    co_await waiter.wait();
}

// Ends the exchange once the server has sent no news for the whole time-out, or once the
// exchange has run past its overall limit.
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
            const auto idleLeft = exchange->request.timeout - idle;
            if (idleLeft <= 0ms) {
                exchange->end(exchange->silenceError());
                co_return;
            }
            remaining = idleLeft;
            if (const auto total = exchange->request.totalTimeout) {
                const auto totalLeft = *total - std::chrono::milliseconds(exchange->startedAt.msecsTo(now));
                if (totalLeft <= 0ms) {
                    exchange->end(exchange->overallError());
                    co_return;
                }
                remaining = std::min(remaining, totalLeft);
            }
        }
        if (!co_await clock.sleep(remaining, stop))
            co_return;
    }
}

} // namespace

HttpClient::HttpClient(Clock &clock, Options options)
    : m_clock(&clock)
    , m_transport(std::make_shared<HttpTransport>(std::move(options.certificateAuthorityFile)))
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
    const QString scheme = request.url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::unexpected(HttpError{HttpError::Kind::transport,
                                         QStringLiteral("The address is not an http:// or https:// address.")});
    if (auto safe = checkHeaders(request.headers); !safe)
        return std::unexpected(safe.error());
    if (token.isCancelled())
        return std::unexpected(cancelledError(false));

    auto exchange = std::make_shared<HttpExchange>();
    exchange->clock = m_clock;
    exchange->transport = m_transport;
    exchange->request = request;
    exchange->token = token;
    exchange->touch();
    exchange->startedAt = exchange->lastActivity;
    exchange->attach(m_transport->start(request));

    // The token may be cancelled on another thread; the abort runs on the context's.
    HttpExchange *raw = exchange.get();
    QPointer<QObject> guarded = exchange->context.get();
    exchange->cancelRegistration = token.onCancel([guarded, raw] {
        QMetaObject::invokeMethod(guarded, [guarded, raw] {
            if (guarded)
                raw->end(cancelledError(raw->reached()));
        }, Qt::AutoConnection);
    });

    watchdog(exchange, *m_clock, exchange->watchdogStop.token());
    return exchange;
}

QCoro::Task<std::expected<HttpResponse, HttpError>> HttpClient::send(HttpRequest request, CancelToken token)
{
    auto started = start(request, token);
    if (!started)
        co_return std::unexpected(started.error());
    std::shared_ptr<HttpExchange> exchange = std::move(*started);
    while (!exchange->finished())
        co_await activity(*exchange);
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
    while (!exchange->finished() && !exchange->headReceived())
        co_await activity(*exchange);
    // Once the head is in, a failure shows where the body breaks off, after what came.
    if (exchange->ended || !exchange->headReceived()) {
        co_return std::unexpected(exchange->failure().value_or(
            HttpError{HttpError::Kind::transport, QStringLiteral("The server sent no response."), exchange->reached()}));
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
        if (ex.token.isCancelled())
            co_return std::unexpected(cancelledError(true));
        if (std::optional<QByteArray> line = ex.buffer.nextLine())
            co_return line;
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
        if (ex.token.isCancelled())
            co_return std::unexpected(cancelledError(true));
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
