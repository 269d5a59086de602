#pragma once

// A local server that answers every chat request with one event stream.
#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <optional>

namespace tavro::bench {

// A streamed reply of `tokens` tokens ("word0 ", "word1 ", ...), one event each, then "[DONE]".
inline QByteArray wordStream(int tokens)
{
    QByteArray body;
    for (int i = 0; i < tokens; ++i) {
        const QJsonObject delta{{QStringLiteral("content"), QStringLiteral("word%1 ").arg(i)}};
        const QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("delta"), delta}};
        body += "data: " +
                QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}}).toJson(QJsonDocument::Compact) +
                "\n\n";
    }
    return body + "data: [DONE]\n\n";
}

// Answers each request, once its body is in, with `body` as an event stream: whole, or
// `piece` bytes at a time as the socket takes them, as a network hands a long reply over.
// Over TLS when given a configuration.
class EventStreamServer {
public:
    explicit EventStreamServer(QByteArray body, qsizetype piece = 0, std::optional<QSslConfiguration> tls = {})
        : m_body(std::move(body))
        , m_piece(piece)
        , m_tls(tls.has_value())
    {
        if (tls) {
            auto server = std::make_unique<QSslServer>();
            server->setSslConfiguration(*tls);
            m_server = std::move(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        m_server->listen(QHostAddress::LocalHost);
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    *received += socket->readAll();
                    if (requestComplete(*received)) {
                        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                        answer(socket);
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString baseAddress() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/v1/")
            .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_server->serverPort());
    }

    // Whether `received` holds a whole request: its head and as much body as it announces.
    static bool requestComplete(const QByteArray &received)
    {
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QByteArray head = received.left(headEnd).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        return received.size() >= headEnd + 4 + length;
    }

private:
    void answer(QTcpSocket *socket)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
        if (m_piece <= 0) {
            socket->write(m_body);
            socket->disconnectFromHost();
            return;
        }
        auto sent = std::make_shared<qsizetype>(0);
        const auto more = [this, socket, sent] {
            if (*sent >= m_body.size()) {
                if (socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
                return;
            }
            const qsizetype piece = std::min(m_piece, m_body.size() - *sent);
            socket->write(m_body.constData() + *sent, piece);
            *sent += piece;
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    std::unique_ptr<QTcpServer> m_server;
    QByteArray m_body;
    qsizetype m_piece;
    bool m_tls;
};

} // namespace tavro::bench
