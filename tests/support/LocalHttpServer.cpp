/*
 * Serves scripted replies over real sockets, driven by the event loop of the server's thread. An
 * accepted socket gets a Connection, which collects bytes until one whole request has arrived; the
 * request is then recorded and announced, and the front reply of the queue is moved into the
 * Connection. From there writeNext() works through the chunks, either at once, after a timer, or
 * when the test calls sendNextChunk(), and finish() ends the connection as the reply says.
 * Connection objects stay until the server is destroyed, which is what lets timers and slots keep
 * raw pointers to them.
 */
#include "LocalHttpServer.h"

#include "support/TestCertificates.h"

#include <QHostAddress>
#include <QSslServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace tavro::test {

struct LocalHttpServer::Connection {
    // Becomes null once the socket has deleted itself after disconnecting, so code that runs later
    // checks it before use.
    QPointer<QTcpSocket> socket;
    QByteArray received;
    bool responding = false;
    Reply reply;
    qsizetype next = 0; // the chunk to write next
};

std::optional<QByteArray> LocalHttpServer::Request::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

LocalHttpServer::Reply LocalHttpServer::body(int status, QByteArray body, HttpHeadersList headers)
{
    Reply reply;
    reply.status = status;
    reply.headers = std::move(headers);
    reply.chunks = {Chunk{std::move(body), 0}};
    return reply;
}

LocalHttpServer::Reply LocalHttpServer::wire(QByteArray bytes, Reply::End end)
{
    Reply reply;
    reply.chunks = {Chunk{std::move(bytes), 0}};
    // With raw set, respond() writes no head, so the status and headers of this reply are never
    // used.
    reply.raw = true;
    reply.end = end;
    return reply;
}

LocalHttpServer::Reply LocalHttpServer::chunked(int status, const QList<QByteArray> &chunks, int delayMs,
                                                HttpHeadersList headers)
{
    Reply reply;
    reply.status = status;
    reply.headers = std::move(headers);
    // The delay precedes every chunk, the first included: three chunks at 10 ms are all written
    // after about 30 ms.
    for (const QByteArray &chunk : chunks)
        reply.chunks.append(Chunk{chunk, delayMs});
    reply.contentLength = false;
    return reply;
}

LocalHttpServer::LocalHttpServer(Scheme scheme, QObject *parent)
    : QObject(parent)
    , m_scheme(scheme)
{
    if (scheme == Scheme::https) {
        const TestCertificates &certificates = testCertificates();
        // A failed expectation marks the test as failed but does not stop the constructor, which
        // still starts listening.
        EXPECT_TRUE(certificates.ok()) << certificates.error.toStdString();
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(certificates.serverConfiguration());
        listen(std::move(server));
    } else {
        listen(std::make_unique<QTcpServer>());
    }
}

LocalHttpServer::LocalHttpServer(const QSslConfiguration &tls, QObject *parent)
    : QObject(parent)
    , m_scheme(Scheme::https)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    listen(std::move(server));
}

void LocalHttpServer::listen(std::unique_ptr<QTcpServer> server)
{
    m_server = std::move(server);
    // Handed over once a TLS handshake is through.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LocalHttpServer::accept);
    // Port 0 lets the system pick a free port, so servers can run side by side; url() reads the
    // chosen port back.
    m_server->listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer()
{
    // Members are destroyed in reverse order, so the Connection objects go before m_server and the
    // sockets it owns. Cutting the link to this object first keeps readFrom() from being called
    // with a freed Connection.
    for (auto &connection : m_connections) {
        if (connection->socket) {
            connection->socket->disconnect(this);
            connection->socket->abort();
        }
    }
}

QUrl LocalHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_scheme == Scheme::https ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_server->serverPort())
                    .arg(path));
}

void LocalHttpServer::enqueue(Reply reply)
{
    m_replies.push_back(std::move(reply));
}

void LocalHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        // The heap object keeps its address when the vector grows, so the slot below can hold this
        // pointer.
        Connection *raw = connection.get();
        m_connections.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { readFrom(raw); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LocalHttpServer::readFrom(Connection *connection)
{
    // After a reply has begun, further input is ignored: a connection serves one request, in line
    // with the "Connection: close" header.
    if (!connection->socket || connection->responding)
        return;
    connection->received.append(connection->socket->readAll());
    const qsizetype headEnd = connection->received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = connection->received.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        if (request.headers.last().first.compare("content-length", Qt::CaseInsensitive) == 0)
            length = request.headers.last().second.toLongLong();
    }
    // Waits for the rest of the body; the next readyRead parses the head again from the start.
    // With a head of 60 bytes and a Content-Length of 10, nothing happens until 74 bytes are
    // there, the blank line's 4 included.
    if (connection->received.size() < headEnd + 4 + length)
        return;
    request.body = connection->received.mid(headEnd + 4, length);
    // Set before the signal, so that a slot which runs the event loop cannot make the same request
    // count twice.
    connection->responding = true;
    m_requests.append(std::move(request));
    // Emitted before the queue is read, so a directly connected slot can still enqueue the reply
    // to this very request.
    Q_EMIT requestReceived();
    respond(connection);
}

void LocalHttpServer::respond(Connection *connection)
{
    if (m_replies.empty()) {
        connection->reply = body(500, "no scripted reply");
    } else {
        connection->reply = std::move(m_replies.front());
        m_replies.pop_front();
    }
    const Reply &reply = connection->reply;
    if (reply.sendHead && !reply.raw) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
        bool hasLength = false;
        for (const auto &[name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
            hasLength = hasLength || name.compare("content-length", Qt::CaseInsensitive) == 0;
        }
        if (reply.contentLength && !hasLength) {
            qsizetype total = 0;
            for (const Chunk &chunk : reply.chunks)
                total += chunk.bytes.size();
            // Chunks of 5 and 7 bytes announce 12 normally but 1012 here, so the client is still
            // expecting data when the connection ends.
            if (reply.end == Reply::End::drop || reply.end == Reply::End::reset)
                total += 1000;
            head += "Content-Length: " + QByteArray::number(total) + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        connection->socket->write(head);
    }
    writeNext(connection);
}

void LocalHttpServer::writeNext(Connection *connection)
{
    if (!connection->socket)
        return;
    const Reply &reply = connection->reply;
    // A reply without a head skips its chunks as well and goes straight to its ending.
    if ((!reply.sendHead && !reply.raw) || connection->next >= reply.chunks.size()) {
        finish(connection);
        return;
    }
    // Stops here until sendNextChunk() resumes it. There is one slot for a waiting connection, so
    // a test paces one reply at a time.
    if (reply.paced) {
        m_paced = connection;
        return;
    }
    const Chunk &chunk = reply.chunks[connection->next];
    // Looks the chunk up again through the connection when it runs, because a delayed call
    // outlives the local references of this function.
    const auto write = [this, connection] {
        if (!connection->socket)
            return;
        connection->socket->write(connection->reply.chunks[connection->next].bytes);
        connection->socket->flush();
        ++connection->next;
        writeNext(connection);
    };
    if (chunk.delayMs > 0)
        QTimer::singleShot(chunk.delayMs, this, write);
    else
        write();
}

bool LocalHttpServer::sendNextChunk()
{
    // Cleared before writing, because writeNext() sets it again if another chunk remains. After
    // the last chunk it stays null, and the next call returns false.
    Connection *connection = std::exchange(m_paced, nullptr);
    if (!connection || !connection->socket)
        return false;
    connection->socket->write(connection->reply.chunks[connection->next].bytes);
    connection->socket->flush();
    ++connection->next;
    writeNext(connection);
    return true;
}

void LocalHttpServer::finish(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    switch (connection->reply.end) {
    case Reply::End::close:
        socket->disconnectFromHost();
        break;
    case Reply::End::stall:
        Q_EMIT stalled();
        break;
    case Reply::End::drop:
        // The head promised more than was written, so the body breaks off here.
        socket->disconnectFromHost();
        break;
    case Reply::End::reset: {
        // What was written goes out first; then no linger, so the close is a reset.
        socket->flush();
        const linger now{1, 0};
        setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        // Aborting at once could discard bytes still waiting in the system's send buffer, so they
        // get 20 ms to leave. With the socket as context, the timer lapses if the socket is
        // deleted first.
        QTimer::singleShot(20, socket, [socket] { socket->abort(); });
        break;
    }
    }
}

} // namespace tavro::test
