#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <deque>
#include <optional>
#include <memory>

namespace tavro::test {

// An HTTP/1.1 server on 127.0.0.1 that answers each request with the next scripted
// reply, byte for byte: any status and headers, the body in chunks with delays, and an
// ending that closes, stalls or drops the connection. It records every request.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    using HttpHeadersList = QList<QPair<QByteArray, QByteArray>>;

    struct Chunk {
        QByteArray bytes;
        int delayMs = 0; // before this chunk is written
    };

    struct Reply {
        enum class End {
            close, // the connection closes after the last chunk
            stall, // the connection stays open, silent (emits stalled())
            drop,  // the connection is cut after the last chunk, before the body is complete
        };
        int status = 200;
        HttpHeadersList headers;
        QList<Chunk> chunks;
        End end = End::close;
        // Adds "Content-Length" for the chunks (or, for `drop`, for more than them) unless a
        // header gives one; without it the body ends when the connection closes.
        bool contentLength = true;
        // Writes nothing at all, not even the status line (with End::stall).
        bool sendHead = true;
        // Each chunk waits for sendNextChunk() instead of its delay, so a test paces the body.
        bool paced = false;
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
    // The body in chunks, `delayMs` apart, with no Content-Length: it ends at the close.
    static Reply chunked(int status, const QList<QByteArray> &chunks, int delayMs = 1, HttpHeadersList headers = {});

    explicit LocalHttpServer(QObject *parent = nullptr);
    ~LocalHttpServer() override;

    // http://127.0.0.1:<port> followed by the path.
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
    void accept();
    void readFrom(Connection *connection);
    void respond(Connection *connection);
    void writeNext(Connection *connection);
    void finish(Connection *connection);

    QTcpServer m_server;
    std::deque<Reply> m_replies;
    QList<Request> m_requests;
    std::vector<std::unique_ptr<Connection>> m_connections;
    Connection *m_paced = nullptr;
};

} // namespace tavro::test
