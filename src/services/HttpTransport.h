#pragma once

#include "services/HttpClient.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

#include <optional>

namespace tavro {

namespace http {

// 301, 302, 303, 307 or 308.
bool isRedirectStatus(int status);
// The first header of that name, compared without regard to case.
std::optional<QByteArray> firstHeader(const HttpHeaders &headers, QByteArrayView name);

} // namespace http

// The road one request travels: the network access manager, or an exchange of our own
// over a socket. The client reads every road the same way.
class HttpTransport : public QObject {
    Q_OBJECT
public:
    ~HttpTransport() override = default;

    virtual bool isFinished() const = 0;
    // The head of the response the request ends with has arrived.
    virtual bool headReceived() const = 0;
    virtual int statusCode() const = 0;
    virtual HttpHeaders headers() const = 0;
    // Body bytes that arrived and were not taken yet.
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray takeBody() = 0;
    // Why the exchange failed, once it has finished; none for a response.
    virtual std::optional<HttpError> failure() const = 0;
    // Ends the exchange at once; finished() follows.
    virtual void abort() = 0;

Q_SIGNALS:
    void bodyArrived();
    void headChanged(); // a head arrived, or a redirect is followed
    void progressed();  // the server sent something, or took what was sent
    void finished();
};

// Plain HTTP/1.1 over a socket of its own, one request per connection. Unlike the
// manager's HTTP/1 road it hands out every head as soon as it has arrived: the manager
// holds back a 401 or 407 until its body is whole, so one whose body breaks off comes
// back without any status.
class PlainHttpTransport final : public HttpTransport {
public:
    explicit PlainHttpTransport(const HttpRequest &request);
    ~PlainHttpTransport() override;

    bool isFinished() const override { return m_finished; }
    bool headReceived() const override { return m_headReceived; }
    int statusCode() const override { return m_headReceived ? m_status : 0; }
    HttpHeaders headers() const override { return m_headReceived ? m_headers : HttpHeaders{}; }
    qint64 bytesAvailable() const override { return m_body.size(); }
    QByteArray takeBody() override { return std::exchange(m_body, {}); }
    std::optional<HttpError> failure() const override { return m_failure; }
    void abort() override;

private:
    enum class Phase { statusLine, headers, body, chunkSize, chunkData, chunkEnd, trailers, done };
    enum class Framing { none, length, chunked, untilClose };

    void connectTo();
    void dropSocket();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void parse();
    bool headEnded();
    std::optional<QByteArray> nextLine();
    void finish(std::optional<HttpError> failure = std::nullopt);
    void fail(const QString &text);
    // Where the body stands when the connection ends.
    void connectionEnded(const QString &reason);

    QUrl m_url;
    QByteArray m_method;
    HttpHeaders m_requestHeaders;
    QByteArray m_requestBody;
    int m_hops = 0;

    QPointer<QTcpSocket> m_socket;
    QByteArray m_in;
    qsizetype m_pos = 0; // first byte of m_in not parsed

    Phase m_phase = Phase::statusLine;
    Framing m_framing = Framing::none;
    qint64 m_left = 0; // of a Content-Length body or of the current chunk
    qsizetype m_headBytes = 0;
    int m_status = 0;
    HttpHeaders m_headers;
    bool m_headReceived = false;
    QByteArray m_body;
    bool m_finished = false;
    std::optional<HttpError> m_failure;
};

} // namespace tavro
