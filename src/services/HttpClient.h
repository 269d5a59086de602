#pragma once

#include "core/CancelToken.h"
#include "core/Clock.h"
#include "core/QCoroCompat.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

namespace tavro {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    // What counts as news from the server once the head is in: any byte of the body, or
    // only a whole server-sent event (a blank line after at least one line), so that a
    // stream trickling bytes without ever completing an event is cut off.
    enum class Progress { bytes, events };

    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // How long the server may send no news before the request ends: until the head, any
    // byte sent or received is news; after it, what `progress` says.
    std::chrono::milliseconds timeout{60000};
    Progress progress = Progress::bytes;
    // Tavro's own limit on a whole exchange, however steadily the server sends; none for
    // a stream, which is never cut while it keeps delivering.
    std::optional<std::chrono::milliseconds> totalTimeout = std::chrono::milliseconds(300000);
    // Set when a header holds a key: such a request goes only over HTTPS or to a
    // loopback address.
    bool carriesKey = false;
};

struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;

    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    // The first header of that name, compared without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// A failure of the exchange itself; an HTTP status, whatever it is, is a response.
struct HttpError {
    enum class Kind {
        insecureTransport,    // a key would have travelled in the clear
        timedOut,             // one of Tavro's limits ran out
        cancelled,
        redirected,           // to another address, which is not followed
        untrustedCertificate, // the system does not trust the server's certificate
        transport,
    };
    Kind kind = Kind::transport;
    QString text;
    // The server took the request: the connection stood and the request went out (a
    // head may have come back).
    bool reached = false;

    static HttpError cancelled(bool reached)
    {
        return {Kind::cancelled, QStringLiteral("The request was cancelled."), reached};
    }

    QString message() const { return text; }
    bool operator==(const HttpError &) const = default;
};

namespace http {

// True for "localhost" and the loopback addresses (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString &host);

// A key may travel to this address: over HTTPS, or over plain HTTP to this computer.
bool mayCarryKey(const QUrl &url);

// Fails, with a message that says why, when a key may not travel to this address.
std::expected<void, HttpError> checkKeyTransport(const QUrl &url);

// Replaces every occurrence of a non-empty key, as given and trimmed of white space, by
// "[redacted]"; an empty key replaces nothing.
QString redacted(QString text, const QString &key);

// Bytes of a body as they arrive, handed out as lines or as bytes. A line ends only at
// CR, LF or CR LF (a CR LF split across two arrivals is one line end); the terminator is
// dropped. Linear in the size of the body.
class LineBuffer {
public:
    void append(QByteArrayView bytes);
    // The next whole line, or no value until more bytes arrive.
    std::optional<QByteArray> nextLine();
    // What is left after the last line end (the body's last line when it has ended).
    QByteArray takeRest();
    // Up to `maxBytes` of what is held.
    QByteArray take(qsizetype maxBytes);
    qsizetype size() const { return m_bytes.size() - m_start; }

private:
    QByteArray m_bytes;
    qsizetype m_start = 0; // first byte not handed out
    qsizetype m_scan = 0;  // where the search for a line end resumes
    bool m_skipLineFeed = false;
};

} // namespace http

struct HttpExchange;
class HttpTransport;

// A response whose body is read as it arrives.
class HttpStream {
public:
    explicit HttpStream(std::shared_ptr<HttpExchange> exchange);
    // Aborts the request when its body has not ended.
    ~HttpStream();
    HttpStream(const HttpStream &) = delete;
    HttpStream &operator=(const HttpStream &) = delete;

    int statusCode() const;
    HttpHeaders headers() const;
    bool isSuccess() const { return statusCode() >= 200 && statusCode() <= 299; }

    // The next line of the body without its terminator (CR, LF or CR LF; nothing else
    // ends a line), or no value at the end of the body. A last line without a
    // terminator is still a line.
    QCoro::Task<std::expected<std::optional<QByteArray>, HttpError>> readLine();

    // Up to `maxBytes` bytes of the body; fewer only when the body ends first.
    QCoro::Task<std::expected<QByteArray, HttpError>> read(qsizetype maxBytes);

private:
    std::shared_ptr<HttpExchange> m_exchange;
};

// Every provider request, on one transport (libcurl) for http and https alike. Redirects
// are followed only within the same origin, here and never by the library; the time-out
// restarts whenever the server sends news, and a whole exchange may also have an overall
// limit; cancelling the token aborts the request at once. A header that holds a line break
// is refused before anything is sent. Copies share one transport.
class HttpClient {
public:
    struct Options {
        // Certificates to trust instead of the system's: a test's own authority.
        QString certificateAuthorityFile;
    };

    explicit HttpClient(Clock &clock, Options options = {});
    ~HttpClient();
    HttpClient(const HttpClient &) = default;
    HttpClient &operator=(const HttpClient &) = default;

    // The clock its time-outs run on.
    Clock &clock() const { return *m_clock; }

    // Sends the request and waits for the whole body.
    QCoro::Task<std::expected<HttpResponse, HttpError>> send(HttpRequest request, CancelToken token = {});

    // Sends the request and waits for the response head; the body is read from the stream.
    QCoro::Task<std::expected<std::unique_ptr<HttpStream>, HttpError>> open(HttpRequest request,
                                                                            CancelToken token = {});

private:
    std::expected<std::shared_ptr<HttpExchange>, HttpError> start(const HttpRequest &request, const CancelToken &token);

    Clock *m_clock;
    std::shared_ptr<HttpTransport> m_transport;
};

} // namespace tavro
