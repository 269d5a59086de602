#pragma once

#include "services/HttpClient.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <optional>
#include <vector>

namespace tavro {

namespace http {

// 301, 302, 303, 307 or 308.
bool isRedirectStatus(int status);
// The first header of that name, compared without regard to case.
std::optional<QByteArray> firstHeader(const HttpHeaders &headers, QByteArrayView name);

} // namespace http

class HttpTransport;

// One exchange with a server, on libcurl: a request, then the head of its answer as soon
// as it has arrived (interim 1xx heads are skipped), the body decoded as it arrives, and
// its end. Redirects are not followed here. Lives on the thread of its transport.
class HttpTransfer final : public QObject {
    Q_OBJECT
public:
    ~HttpTransfer() override;

    bool isFinished() const { return m_finished; }
    // The final head has arrived.
    bool headReceived() const { return m_headReceived; }
    int statusCode() const { return m_headReceived ? m_status : 0; }
    HttpHeaders headers() const { return m_headReceived ? m_headers : HttpHeaders{}; }
    qint64 bytesAvailable() const { return m_body.size(); }
    QByteArray takeBody() { return std::exchange(m_body, {}); }
    // Why the exchange failed, once it has finished; none for a response, which includes a
    // failing status whose body broke off: the status is the answer.
    std::optional<HttpError> failure() const;
    // The connection stood and the request went out.
    bool reachedServer() const;
    // Ends the exchange at once; finished() follows before this returns.
    void abort();

Q_SIGNALS:
    void headArrived();
    void bodyArrived();
    void progressed(); // the server sent something, or took what was sent
    void finished();

private:
    friend class HttpTransport;
    HttpTransfer(HttpTransport *transport, const HttpRequest &request, const QString &certificateAuthorityFile);

    struct Callbacks; // libcurl's, in the source file
    // False refuses the line, which ends the transfer.
    bool headerLine(QByteArrayView line);
    void bodyBytes(QByteArrayView bytes);
    // Whether the body's next bytes wait for the next delivery.
    bool holdBack() const;
    void sentSoFar(long long bytes);
    void touched();
    // Emits what arrived since the last delivery; called by the transport outside libcurl.
    void deliver();
    void done(int result);

    QPointer<HttpTransport> m_transport;
    void *m_easy = nullptr;
    void *m_headerList = nullptr;
    QUrl m_url;
    QByteArray m_requestBody;
    QByteArray m_errorText; // libcurl's own words for a failure
    int m_result = 0;
    bool m_finished = false;
    bool m_aborted = false;

    int m_pendingStatus = 0;
    HttpHeaders m_pendingHeaders;
    bool m_inHead = false;
    bool m_invalidHead = false; // a head line was refused
    int m_status = 0;
    HttpHeaders m_headers;
    bool m_headReceived = false;
    QByteArray m_body;
    long long m_sent = 0;
    // Body bytes taken since the last delivery; past this many, the rest waits a turn.
    static constexpr qsizetype kDeliveryBytes = 32 * 1024;
    qsizetype m_sinceDelivery = 0;
    bool m_paused = false;

    // What deliver() still has to tell.
    bool m_tellHead = false;
    bool m_tellBody = false;
    bool m_tellProgress = false;
    bool m_tellFinished = false;
    bool m_queued = false;
};

// libcurl's multi interface in Qt's event loop: a socket notifier per socket and
// direction and one timer call curl_multi_socket_action, so no transfer ever waits on
// the thread. The proxies of the environment apply as libcurl reads them, except to this
// computer, which is always reached directly; certificates are the system's unless a
// certificate authority file is given (a test's own).
class HttpTransport final : public QObject {
    Q_OBJECT
public:
    explicit HttpTransport(QString certificateAuthorityFile = {});
    ~HttpTransport() override;

    // Starts the exchange at once.
    std::unique_ptr<HttpTransfer> start(const HttpRequest &request);

private:
    friend class HttpTransfer;
    struct SocketWatch;
    struct Callbacks; // libcurl's, in the source file

    void watch(int socket, int what, SocketWatch *watch);
    void act(int socket, int events);
    // Tells the transfers what happened, once libcurl has returned.
    void deliver();
    void queue(HttpTransfer *transfer);
    void remove(HttpTransfer *transfer);

    void *m_multi = nullptr;
    QString m_certificateAuthorityFile;
    QTimer m_timer;
    std::map<int, SocketWatch *> m_watches;
    std::vector<QPointer<HttpTransfer>> m_queued;
    std::vector<HttpTransfer *> m_transfers;
    bool m_acting = false;
};

} // namespace tavro
