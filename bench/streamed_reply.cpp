#include "AppModel.h"
#include "AppServices.h"
#include "BenchHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QCoroTask>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {

// The benchmark reaches the answer path the way the model's own tests do.
struct TaskProbe {
    static QCoro::Task<void> answer(AppModel &model, OpenAICompatibleClient client, QList<ChatMessage> messages)
    {
        const CancelToken never;
        auto response = co_await model.askAIStreaming(client, messages, false, never);
        if (response)
            model.completeStreamedAssistant(response->text, response->streamedMessageID, false);
    }
};

} // namespace tavro::test

using namespace tavro;
using namespace tavro::bench;

namespace {

constexpr int kTokens = 5000;
constexpr int kWindow = 500;

QByteArray streamBody()
{
    QByteArray body;
    for (int i = 0; i < kTokens; ++i) {
        const QJsonObject delta{{u"content"_s, u"word%1 "_s.arg(i)}};
        const QJsonObject choice{{u"index"_s, 0}, {u"delta"_s, delta}};
        body += "data: " +
                QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact) + "\n\n";
    }
    return body + "data: [DONE]\n\n";
}

// Answers every request, once its body is in, with the whole event stream.
class StreamServer {
public:
    StreamServer()
        : m_body(streamBody())
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto *received = new QByteArray;
                QObject::connect(socket, &QObject::destroyed, socket, [received] { delete received; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    *received += socket->readAll();
                    const qsizetype headEnd = received->indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return;
                    const QByteArray head = received->left(headEnd).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    const qsizetype length =
                        at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    if (received->size() < headEnd + 4 + length)
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
                    socket->write(m_body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString baseAddress() const { return u"http://127.0.0.1:%1/v1/"_s.arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_body;
};

// 5,000 tokens from the local server through the model's token handler into one message,
// each token timed from the one before; the first and the last 500 are compared.
void BM_StreamedReply(benchmark::State &state)
{
    QTemporaryDir home;
    useHome(home.path());
    StreamServer server;
    AppServices services;
    QCoro::waitFor(services.start());
    AppModel &model = services.model();
    const ProviderConfiguration config{u"custom"_s, u"Local"_s, u"local-model"_s, server.baseAddress()};

    double firstSum = 0;
    double lastSum = 0;
    int runs = 0;
    for (auto _ : state) {
        std::vector<qint64> stamps;
        stamps.reserve(kTokens + 2);
        QElapsedTimer clock;
        clock.start();
        const auto connection = QObject::connect(&model, &AppModel::changed, &model, [&](AppModel::Field f) {
            if (f == AppModel::Field::messages)
                stamps.push_back(clock.nsecsElapsed());
        });
        const QList<ChatMessage> messages{
            ChatMessage::make(ChatMessage::Role::user, u"Tell me a long story."_s, QDateTime::currentDateTimeUtc())};
        OpenAICompatibleClient client(services.http(), config, u"bench-key"_s);
        QCoro::waitFor(test::TaskProbe::answer(model, client, messages));
        QObject::disconnect(connection);
        // One change per token, then the completion's.
        if (stamps.size() < size_t(kTokens)) {
            state.SkipWithError("the stream ended early");
            return;
        }
        firstSum += double(stamps[kWindow] - stamps[0]) / kWindow;
        lastSum += double(stamps[kTokens - 1] - stamps[kTokens - 1 - kWindow]) / kWindow;
        ++runs;
    }
    state.counters["first500_us_per_token"] = firstSum / runs / 1000.0;
    state.counters["last500_us_per_token"] = lastSum / runs / 1000.0;
    state.counters["messages"] = double(model.messages().size());
}

} // namespace

BENCHMARK(BM_StreamedReply)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
