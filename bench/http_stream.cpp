/*
 * Times one streamed chat reply, read two ways from local servers: by the chat client over
 * HttpClient, and by QNetworkAccessManager feeding the chat stream framer. Both readers stamp the
 * arrival of each token, and fromStamps turns the stamps into the wait for the first token and the
 * mean gap after it. The benchmark runs both readers over http and then https in every round,
 * keeping one series for each pairing. Entry i of every series belongs to round i, which the
 * ratios reported at the end depend on.
 */
#include "BenchHome.h"
#include "EventStreamServer.h"
#include "TranscriptBench.h"
// The local server's certificate, and the authority that signed it.
#include "support/TestCertificates.h"

#include "core/Clock.h"
#include "services/HttpClient.h"
#include "services/OpenAICompatibleClient.h"
#include "services/StreamingChatParser.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <QCoroTask>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;
using namespace tavro::bench;

namespace {

constexpr int kTokens = 5000;
constexpr int kRounds = 15;

// When each token arrived, in nanoseconds from the start of the request.
struct Run {
    double firstTokenMs = 0;
    double perEventUs = 0;
    // Stays false for a run that failed or lost tokens; its figures are then plain zeros and must
    // not enter a series.
    bool ok = false;
};

Run fromStamps(const std::vector<qint64> &stamps)
{
    // The exact count keeps front() and back() valid and makes the divisor below true. With 5000
    // stamps, the first at 2,000,000 ns and the last at 51,990,000 ns, the result is 2 ms and
    // 49,990,000 / 4999 = 10,000 ns, so 10 us per event.
    if (stamps.size() != size_t(kTokens))
        return {};
    return {double(stamps.front()) / 1e6, double(stamps.back() - stamps.front()) / (kTokens - 1) / 1000.0, true};
}

const QList<ChatMessage> &question()
{
    // Built once, so every run of either reader asks with the same message.
    static const QList<ChatMessage> messages{
        ChatMessage::make(ChatMessage::Role::user, u"Tell me a long story."_s, QDateTime::currentDateTimeUtc())};
    return messages;
}

// The program's road: the chat client's stream over the one transport.
Run throughTavro(HttpClient &http, const QString &base)
{
    OpenAICompatibleClient client(http, ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s, base},
                                  u"bench-key"_s);
    std::vector<qint64> stamps;
    // Room for all stamps up front, so that no reallocation falls inside the timed stream.
    stamps.reserve(kTokens);
    QElapsedTimer clock;
    clock.start();
    const TokenHandler onToken = [&](QString) -> QCoro::Task<void> {
        stamps.push_back(clock.nsecsElapsed());
        co_return;
    };
    // Blocks until the stream ends, which keeps the stamps and the clock alive for the handler
    // that refers to them.
    const auto reply = QCoro::waitFor(client.stream(question(), false, onToken));
    return reply ? fromStamps(stamps) : Run{};
}

// Qt's network access manager reading the same stream, its lines framed the same way.
// The same request body; the chat client only builds it here.
Run throughTheManager(QNetworkAccessManager &manager, HttpClient &unused, const QString &base,
                      const QSslConfiguration &tls)
{
    const OpenAICompatibleClient client(unused, ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s, base},
                                        u"bench-key"_s);
    QNetworkRequest request(*client.endpoint());
    request.setRawHeader("Authorization", "Bearer bench-key");
    request.setRawHeader("Content-Type", "application/json");
    if (base.startsWith(u"https"_s))
        request.setSslConfiguration(tls);
    // Serialized before the clock starts, so this reader's times leave out building the body.
    const QByteArray body = json::toBytes(*client.makePayload(question(), false, true));

    std::vector<qint64> stamps;
    stamps.reserve(kTokens);
    ChatStreamFramer framer;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = manager.post(request, body);
    const auto take = [&](const StreamToken &token) {
        // Results without a token leave no stamp; counting them would break the exact count
        // fromStamps asks for.
        if (token && *token)
            stamps.push_back(clock.nsecsElapsed());
    };
    const auto readLines = [&] {
        // A line that has only partly arrived stays in the reply until a later readyRead completes
        // it.
        while (reply->canReadLine()) {
            QByteArray line = reply->readLine();
            // Strips LF and CRLF alike. A blank line becomes empty but still goes to the framer,
            // since blank lines end events in an event stream.
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            take(framer.line(QByteArrayView(line)));
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, readLines);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Picks up lines still buffered when the reply finished, before the framer is told that the
    // stream is over.
    readLines();
    take(framer.finish());
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok ? fromStamps(stamps) : Run{};
}

// 5,000 tokens from a local server, over http and over https, read by the program's road
// and by Qt's network access manager in the same run, alternating: the time to the first
// token (the connection and, over https, the handshake included) and the cost of each
// further event, as fast as the reader takes them.
void BM_StreamedReplyOverBothSchemes(benchmark::State &state)
{
    const test::TestCertificates &certificates = test::testCertificates();
    if (!certificates.ok()) {
        state.SkipWithError(certificates.error.toStdString().c_str());
        return;
    }
    const QByteArray body = wordStream(kTokens);
    EventStreamServer plain(body);
    EventStreamServer secure(body, 0, certificates.serverConfiguration());
    SystemClock systemClock;
    HttpClient http(systemClock, {.certificateAuthorityFile = certificates.authorityFile});
    QNetworkAccessManager manager;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default authorities, so over https the manager accepts only chains that lead to
    // the test authority.
    tls.setCaCertificates(QSslCertificate::fromPath(certificates.authorityFile));

    struct Series {
        std::vector<double> first, perEvent;
    };
    Series tavroHttp, tavroHttps, managerHttp, managerHttps;
    const auto add = [&state](Series &series, const Run &run) {
        if (!run.ok) {
            state.SkipWithError("a stream ended early");
            return false;
        }
        series.first.push_back(run.firstTokenMs);
        series.perEvent.push_back(run.perEventUs);
        return true;
    };
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // The || chain stops at the first failed run. Leaving at once also means no ratio is
            // ever taken from series of unequal length.
            if (!add(tavroHttp, throughTavro(http, plain.baseAddress()))
                || !add(managerHttp, throughTheManager(manager, http, plain.baseAddress(), tls))
                || !add(tavroHttps, throughTavro(http, secure.baseAddress()))
                || !add(managerHttps, throughTheManager(manager, http, secure.baseAddress(), tls)))
                return;
        }
    }
    // Divides round by round, so a slow spell of the machine tends to weigh on both sides. The
    // median of these ratios can differ from the ratio of the medians: {1, 2, 9} over {2, 1, 3}
    // gives 0.5, 2 and 3, median 2, while the medians are 2 and 2, ratio 1.
    const auto ratio = [](const std::vector<double> &a, const std::vector<double> &b) {
        std::vector<double> out;
        for (size_t i = 0; i < a.size(); ++i)
            out.push_back(a[i] / b[i]);
        return out;
    };
    // spread sorts its own copy, so the series keep their round order for the ratios below.
    spread(state, "http_first_token_ms", tavroHttp.first);
    spread(state, "http_first_token_ms_qt", managerHttp.first);
    spread(state, "http_us_per_event", tavroHttp.perEvent);
    spread(state, "http_us_per_event_qt", managerHttp.perEvent);
    spread(state, "https_first_token_ms", tavroHttps.first);
    spread(state, "https_first_token_ms_qt", managerHttps.first);
    spread(state, "https_us_per_event", tavroHttps.perEvent);
    spread(state, "https_us_per_event_qt", managerHttps.perEvent);
    spread(state, "http_per_event_over_qt", ratio(tavroHttp.perEvent, managerHttp.perEvent));
    spread(state, "https_per_event_over_qt", ratio(tavroHttps.perEvent, managerHttps.perEvent));
    spread(state, "http_first_token_over_qt", ratio(tavroHttp.first, managerHttp.first));
    spread(state, "https_first_token_over_qt", ratio(tavroHttps.first, managerHttps.first));
    state.SetLabel("target: every *_over_qt <= 1.0 (medians of " + std::to_string(kRounds) + " alternating rounds)");
}

} // namespace

// One iteration already holds 15 rounds of 4 streams. The time the library prints covers all 60;
// the results to read are the counters.
BENCHMARK(BM_StreamedReplyOverBothSchemes)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
