#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <deque>
#include <optional>
#include <memory>

namespace tavro::test {

// An HTTP/1.1 server on 127.0.0.1, over plain http or over TLS with the certificate of
// testCertificates(), that answers each request with the next scripted reply, byte for
// byte: any status and headers, the body in chunks with delays, and an ending that
// closes, stalls, drops or resets the connection. It records every request.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Scheme { http, https };

    using HttpHeadersList = QList<QPair<QByteArray, QByteArray>>;

    struct Chunk {
        QByteArray bytes;
        int delayMs = 0; // before this chunk is written
    };

    struct Reply {
        enum class End {
            close, // the connection closes after the last chunk
            stall, // the connection stays open, silent (emits stalled())
            drop,  // the connection is closed after the last chunk, before the body is complete
            reset, // the same, with a reset (RST) instead of an orderly close
        };
        int status = 200;
        HttpHeadersList headers;
        QList<Chunk> chunks;
        End end = End::close;
        // Adds "Content-Length" for the chunks (or, for `drop` and `reset`, for more than them) unless a
        // header gives one; without it the body ends when the connection closes.
        bool contentLength = true;
        // Writes nothing at all, not even the status line (with End::stall).
        bool sendHead = true;
        // Each chunk waits for sendNextChunk() instead of its delay, so a test paces the body.
        bool paced = false;
        // The chunks are the whole answer, status line and head included, written as they are.
        bool raw = false;
    };
    struct Request {
        QByteArray method;
        QByteArray target; // path and query
        HttpHeadersList headers;
        QByteArray body;
        // The first header of that name (case-insensitive), or an empty value.
        std::optional<QByteArray> header(QByteArrayView name) const;
    };

    // One body at once.
    static Reply body(int status, QByteArray body, HttpHeadersList headers = {});
    // These bytes as the whole answer, head and all; then the connection closes.
    static Reply wire(QByteArray bytes, Reply::End end = Reply::End::close);
    // The body in chunks, `delayMs` apart, with no Content-Length: it ends at the close.
    static Reply chunked(int status, const QList<QByteArray> &chunks, int delayMs = 1, HttpHeadersList headers = {});

    explicit LocalHttpServer(Scheme scheme = Scheme::http, QObject *parent = nullptr);
    // Over TLS, presenting this configuration's certificate instead.
    explicit LocalHttpServer(const QSslConfiguration &tls, QObject *parent = nullptr);
    ~LocalHttpServer() override;

    Scheme scheme() const { return m_scheme; }
    // http://127.0.0.1:<port> (https:// over TLS) followed by the path.
    QUrl url(const QString &path = {}) const;
    QString baseAddress(const QString &path = {}) const { return url(path).toString(); }

    // Replies are served in order; with none left, requests get 500 "no scripted reply".
    void enqueue(Reply reply);
    const QList<Request> &requests() const { return m_requests; }
    // Writes the next chunk of the paced reply being served; false when none waits.
    bool sendNextChunk();

Q_SIGNALS:
    void requestReceived();
    // A reply with End::stall has written everything it will write.
    void stalled();

private:
    struct Connection;
    void listen(std::unique_ptr<QTcpServer> server);
    void accept();
    void readFrom(Connection *connection);
    void respond(Connection *connection);
    void writeNext(Connection *connection);
    void finish(Connection *connection);

    Scheme m_scheme;
    std::unique_ptr<QTcpServer> m_server;
    std::deque<Reply> m_replies;
    QList<Request> m_requests;
    std::vector<std::unique_ptr<Connection>> m_connections;
    Connection *m_paced = nullptr;
};

} // namespace tavro::test
