/*
 * Carries one HTTP/1.1 request over a bare QTcpSocket and parses the answer as it arrives.
 * connectTo() resets the parser and opens a socket, and the request is written once that connects.
 * Incoming bytes gather in m_in, and parse() takes them through status line, headers and body as
 * m_phase directs. headEnded() then picks the body's framing, or follows a redirect by calling
 * connectTo() again. Success, failure and abort all end in finish(), which acts once, drops the
 * socket and emits finished().
 */
#include "services/HttpTransport.h"

#include <QLoggingCategory>
#include <QNetworkProxy>

namespace tavro {

namespace {

Q_LOGGING_CATEGORY(lcPlainHttp, "tavro.http")

// A head larger than this is not a head.
constexpr qsizetype kMaxHeadBytes = 256 * 1024;
// Counted by m_hops, which connectTo() does not reset, so the limit covers the whole chain of
// redirects.
constexpr int kMaxRedirects = 10;

const QString &notHttpText()
{
    static const QString text = QStringLiteral("The server's response is not valid HTTP.");
    return text;
}

// A missing port counts as 80, so an address written with ":80" matches the same one without it.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(80) == b.port(80);
}

// Fifteen hex digits stay below 2^60, so a later toLongLong() cannot overflow. Empty text is
// refused first because all_of() is true for an empty range.
bool isHexNumber(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 15)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Eighteen digits fit a qint64. Checking each character also refuses a sign, which toLongLong()
// would accept.
bool isDecimalNumber(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The words the manager's road uses for the same failures.
QString socketErrorText(QAbstractSocket::SocketError error, const QUrl &url, const QString &fallback)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Host %1 not found").arg(url.host());
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Connection closed");
    default:
        return fallback.isEmpty() ? QStringLiteral("Unknown network error") : fallback;
    }
}

} // namespace

PlainHttpTransport::PlainHttpTransport(const HttpRequest &request)
    : m_url(request.url)
    , m_method(request.method)
    , m_requestHeaders(request.headers)
    , m_requestBody(request.body)
{
    connectTo();
}

// Drops the socket without finish(), so destruction emits no finished().
PlainHttpTransport::~PlainHttpTransport()
{
    dropSocket();
}

void PlainHttpTransport::abort()
{
    if (!m_finished)
        finish(HttpError{HttpError::Kind::transport, QStringLiteral("The request was abandoned.")});
}

// Serves the first request and each redirect hop. Whatever the previous response left in the
// parser must go, or its bytes and headers would mix with the next one's. m_body needs no reset,
// as a followed redirect's body is never read.
void PlainHttpTransport::connectTo()
{
    m_in.clear();
    m_pos = 0;
    m_phase = Phase::statusLine;
    m_headBytes = 0;
    m_status = 0;
    m_headers.clear();

    // Not a child: a socket is deleted only from the event loop, never inside its own signal.
    auto *socket = new QTcpSocket;
    m_socket = socket;
    // The client takes this road only where no proxy applies.
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket, &QTcpSocket::connected, this, [this] {
        QString host = m_url.host(QUrl::FullyEncoded);
        // QUrl gives an IPv6 host without its brackets, but the Host header needs them: "::1"
        // becomes "[::1]".
        if (host.contains(u':'))
            host = u'[' + host + u']';
        QByteArray hostHeader = host.toLatin1();
        if (m_url.port(80) != 80)
            hostHeader += ':' + QByteArray::number(m_url.port(80));
        // Leaves path and query. An address with no path gets "/", so "?q=1" is sent as "/?q=1".
        QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!target.startsWith('/'))
            target.prepend('/');

        QByteArray head = m_method + ' ' + target + " HTTP/1.1\r\n";
        // Host, Content-Length and Connection are added only where the caller gave none, so the
        // caller's own values win and no header is doubled.
        if (!http::firstHeader(m_requestHeaders, "Host"))
            head += "Host: " + hostHeader + "\r\n";
        for (const auto &[name, value] : m_requestHeaders)
            head += name + ": " + value + "\r\n";
        // POST, PUT and PATCH state a length even when empty, so the server reads "Content-Length:
        // 0" instead of having to guess whether a body follows.
        const bool sendsBody = !m_requestBody.isEmpty() || m_method == "POST" || m_method == "PUT" || m_method == "PATCH";
        if (sendsBody && !http::firstHeader(m_requestHeaders, "Content-Length"))
            head += "Content-Length: " + QByteArray::number(m_requestBody.size()) + "\r\n";
        if (!http::firstHeader(m_requestHeaders, "Connection"))
            head += "Connection: close\r\n";
        head += "\r\n";
        m_socket->write(head + m_requestBody);
    });
    connect(socket, &QTcpSocket::readyRead, this, &PlainHttpTransport::onReadyRead);
    // Sending counts as progress too, so a long upload is not mistaken for silence.
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpTransport::progressed);
    connect(socket, &QTcpSocket::errorOccurred, this, &PlainHttpTransport::onSocketError);
    // A plain disconnect takes the same path as an error. Whichever signal comes first finishes
    // the request and disconnects the other.
    connect(socket, &QTcpSocket::disconnected, this,
            [this] { onSocketError(QAbstractSocket::RemoteHostClosedError); });
    socket->connectToHost(m_url.host(), static_cast<quint16>(m_url.port(80)));
}

void PlainHttpTransport::dropSocket()
{
    if (QTcpSocket *socket = m_socket) {
        m_socket = nullptr;
        // Disconnecting comes before abort(), which can emit disconnected() and would otherwise
        // re-enter onSocketError().
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void PlainHttpTransport::onReadyRead()
{
    if (!m_socket || m_finished)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_in.append(bytes);
    Q_EMIT progressed();
    parse();
}

void PlainHttpTransport::onSocketError(QAbstractSocket::SocketError error)
{
    if (!m_socket || m_finished)
        return;
    // What arrived before the connection ended still counts.
    if (m_socket->bytesAvailable() > 0) {
        m_in.append(m_socket->readAll());
        parse();
        if (m_finished || !m_socket)
            return;
    }
    connectionEnded(socketErrorText(error, m_url, m_socket->errorString()));
}

// Decides whether a closed connection is an end or a failure. It is the normal end for a body
// framed by closing, while a 200 that promised 100 bytes and stopped at 60 fails.
void PlainHttpTransport::connectionEnded(const QString &reason)
{
    if (m_phase == Phase::body && m_framing == Framing::untilClose) {
        finish();
        return;
    }
    // The body of a failing status that breaks off ends there: the status is the answer.
    if (m_headReceived && (m_status < 200 || m_status > 299)) {
        qCWarning(lcPlainHttp) << "the body of a" << m_status << "response from" << m_url.host()
                               << "broke off, so it ends with what came:" << reason;
        finish();
        return;
    }
    fail(reason);
}

// Consumes one line and returns it without its LF or CRLF. With no line end yet it returns nullopt
// and leaves m_pos alone, so the same bytes are tried again when more arrive; an empty line is a
// real result.
std::optional<QByteArray> PlainHttpTransport::nextLine()
{
    const qsizetype end = m_in.indexOf('\n', m_pos);
    if (end < 0)
        return std::nullopt;
    QByteArray line = m_in.mid(m_pos, end - m_pos);
    if (line.endsWith('\r'))
        line.chop(1);
    m_pos = end + 1;
    return line;
}

// Runs until the buffer is used up, more bytes are needed or the request finishes. Handled bytes
// are only stepped over by m_pos and cut from m_in once at the end, which avoids shifting the
// buffer for every line.
void PlainHttpTransport::parse()
{
    const qsizetype bodyBefore = m_body.size();
    bool waiting = false; // for more bytes
    while (!waiting && !m_finished && m_pos < m_in.size()) {
        const qsizetype available = m_in.size() - m_pos;
        if (m_phase == Phase::statusLine || m_phase == Phase::headers) {
            const qsizetype before = m_pos;
            const std::optional<QByteArray> line = nextLine();
            if (line)
                m_headBytes += m_pos - before;
            // An unfinished line counts with all its pending bytes, so a line that never ends
            // cannot grow the buffer without limit. Interim answers add to the same total, since
            // only connectTo() resets it.
            if ((line ? m_headBytes : m_headBytes + available) > kMaxHeadBytes) {
                fail(notHttpText());
                break;
            }
            if (!line) {
                waiting = true;
                break;
            }
            if (m_phase == Phase::statusLine) {
                // "HTTP/1.1 401 Unauthorized"; the reason may be missing.
                const QList<QByteArray> parts = line->split(' ');
                bool ok = false;
                const int status = parts.value(1).toInt(&ok);
                // Three characters with a value of at least 100 leave 100 to 999 as the accepted
                // statuses.
                if (!line->startsWith("HTTP/1.") || parts.size() < 2 || !ok || parts.value(1).size() != 3 || status < 100) {
                    fail(notHttpText());
                    break;
                }
                m_status = status;
                m_phase = Phase::headers;
            } else if (line->isEmpty()) {
                // A followed redirect starts over on a new connection.
                if (!headEnded())
                    waiting = true;
            } else if ((line->startsWith(' ') || line->startsWith('\t')) && !m_headers.isEmpty()) {
                m_headers.last().second += ' ' + line->trimmed(); // an old-style folded line
            } else if (const qsizetype colon = line->indexOf(':'); colon > 0) {
                // A line without a colon, or with one at its very start, matches no branch and is
                // skipped.
                m_headers.append({line->left(colon).trimmed(), line->mid(colon + 1).trimmed()});
            }
            continue;
        }
        switch (m_phase) {
        case Phase::body: {
            // With a known length, bytes past the announced end are not taken into the body.
            const qsizetype take = m_framing == Framing::length ? std::min<qint64>(m_left, available) : available;
            m_body.append(m_in.constData() + m_pos, take);
            m_pos += take;
            if (m_framing == Framing::length && (m_left -= take) == 0)
                finish();
            break;
        }
        // Chunks cycle through size, data and end. For "5", "hello", "0" and a blank line, m_left
        // becomes 5, chunkData takes the five bytes, chunkEnd takes the line end, the size 0 leads
        // to trailers and the blank line finishes.
        case Phase::chunkSize: {
            const std::optional<QByteArray> line = nextLine();
            if (!line) {
                if (available > 1024)
                    fail(notHttpText());
                waiting = true;
                break;
            }
            // "1a;name=value": the extensions say nothing we need.
            const qsizetype semicolon = line->indexOf(';');
            const QByteArray size = (semicolon < 0 ? *line : line->left(semicolon)).trimmed();
            if (!isHexNumber(size)) {
                fail(notHttpText());
                break;
            }
            m_left = size.toLongLong(nullptr, 16);
            m_phase = m_left == 0 ? Phase::trailers : Phase::chunkData;
            break;
        }
        case Phase::chunkData: {
            const qsizetype take = std::min<qint64>(m_left, available);
            m_body.append(m_in.constData() + m_pos, take);
            m_pos += take;
            if ((m_left -= take) == 0)
                m_phase = Phase::chunkEnd;
            break;
        }
        case Phase::chunkEnd: {
            const std::optional<QByteArray> line = nextLine();
            if (!line) {
                // Only a line end may follow the data, at most two bytes as CRLF, so three bytes
                // without a newline are already wrong.
                if (available > 2)
                    fail(notHttpText());
                waiting = true;
                break;
            }
            if (!line->isEmpty()) {
                fail(notHttpText());
                break;
            }
            m_phase = Phase::chunkSize;
            break;
        }
        // Trailer fields are read and dropped; the blank line after them completes the response.
        case Phase::trailers: {
            const std::optional<QByteArray> line = nextLine();
            if (!line) {
                if (available > kMaxHeadBytes)
                    fail(notHttpText());
                waiting = true;
                break;
            }
            if (line->isEmpty())
                finish();
            break;
        }
        default:
            waiting = true;
            break;
        }
    }
    // After a redirect connectTo() has already cleared m_in and set m_pos to 0, so nothing of the
    // new connection is cut.
    if (m_pos > 0) {
        m_in.remove(0, m_pos);
        m_pos = 0;
    }
    // Sent once per call, however many chunks were read. When this call also completed the
    // response, finished() has been emitted before it.
    if (m_body.size() > bodyBefore)
        Q_EMIT bodyArrived();
}

// Acts on a complete header block. True lets parse() go on with the bytes that follow; false stops
// it, because the request finished or moved to a new connection.
bool PlainHttpTransport::headEnded()
{
    // An interim answer ("100 Continue") comes before the real one.
    if (m_status < 200 && m_status != 101) {
        m_headers.clear();
        m_phase = Phase::statusLine;
        return true;
    }
    if (http::isRedirectStatus(m_status)) {
        if (const auto location = http::firstHeader(m_headers, "Location")) {
            // Location may be relative, such as "/v2/items", and is resolved against the current
            // address. A redirect with a missing or invalid Location falls through and is
            // delivered as an ordinary response.
            const QUrl next = m_url.resolved(QUrl::fromEncoded(*location));
            if (next.isValid()) {
                // The next hop sends the caller's headers again, so they go only to the same
                // scheme, host and port.
                if (!sameOrigin(m_url, next)) {
                    fail(QStringLiteral("The server redirected the request to another address, which is not followed."));
                    return false;
                }
                if (++m_hops > kMaxRedirects) {
                    fail(QStringLiteral("Too many redirects"));
                    return false;
                }
                // 303 asks for the result with GET; so do 301 and 302 after a POST, as browsers do.
                const bool toGet = (m_status == 303 && m_method != "HEAD")
                                   || ((m_status == 301 || m_status == 302) && m_method == "POST");
                if (toGet) {
                    m_method = "GET";
                    m_requestBody.clear();
                    // These headers describe the body just cleared; a kept Content-Length would
                    // announce bytes that are never sent.
                    m_requestHeaders.removeIf([](const auto &header) {
                        return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0
                               || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
                    });
                }
                // connectTo() reads m_url and overwrites m_socket, so the address must be set and
                // the old socket dropped before it runs.
                m_url = next;
                dropSocket();
                connectTo();
                Q_EMIT headChanged();
                return false;
            }
        }
    }

    m_phase = Phase::body;
    const auto transferEncoding = http::firstHeader(m_headers, "Transfer-Encoding");
    // These answers carry no body whatever their headers say, so this is tested before any length.
    // Of the statuses below 200 only 101 gets this far.
    const bool noBody = m_method == "HEAD" || m_status == 204 || m_status == 304 || m_status < 200;
    if (noBody) {
        m_framing = Framing::none;
    } else if (transferEncoding) {
        // The last coding decides where the body ends: "gzip, chunked" is read as chunks.
        // Transfer-Encoding also takes precedence over Content-Length.
        const QByteArray last = transferEncoding->split(',').last().trimmed().toLower();
        m_framing = last == "chunked" ? Framing::chunked : Framing::untilClose;
        if (m_framing == Framing::chunked)
            m_phase = Phase::chunkSize;
    } else if (http::firstHeader(m_headers, "Content-Length")) {
        // Repeated lengths must agree, or the body's end is anyone's guess.
        std::optional<qint64> length;
        for (const auto &[name, value] : m_headers) {
            if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
                continue;
            // One header may hold several values: "5, 5" gives 5, while "5, 6" or an empty value
            // fails.
            for (const QByteArray &part : value.split(',')) {
                const QByteArray digits = part.trimmed();
                if (!isDecimalNumber(digits) || (length && *length != digits.toLongLong())) {
                    fail(notHttpText());
                    return false;
                }
                length = digits.toLongLong();
            }
        }
        m_left = length.value_or(0);
        // A length of 0 must finish here, since the body phase only finishes when it takes bytes.
        m_framing = m_left > 0 ? Framing::length : Framing::none;
    } else {
        m_framing = Framing::untilClose;
    }
    // Set only after every check on the head, because connectionEnded() relies on it to accept a
    // failing status whose body broke off.
    m_headReceived = true;
    Q_EMIT headChanged();
    if (m_framing == Framing::none)
        finish();
    // Also covers a listener that aborted the request during headChanged().
    return !m_finished;
}

void PlainHttpTransport::fail(const QString &text)
{
    finish(HttpError{HttpError::Kind::transport, text});
}

// No failure means success. State and result are stored before finished() is emitted, so a
// listener sees the final outcome, and the first call wins over later ones.
void PlainHttpTransport::finish(std::optional<HttpError> failure)
{
    if (m_finished)
        return;
    m_finished = true;
    m_phase = Phase::done;
    m_failure = std::move(failure);
    dropSocket();
    Q_EMIT finished();
}

} // namespace tavro
