#include "services/HttpClient.h"

#include "support/Coro.h"
#include "support/LocalHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tavro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::LocalHttpServer;

namespace {

struct HttpFixture {
    ManualClock clock;
    HttpClient client{clock};
    LocalHttpServer server;
};

HttpRequest get(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

// Every line of a streamed body, or the error that ended it; `onLine` sees the lines so far.
QCoro::Task<std::expected<QList<QByteArray>, HttpError>> lines(HttpClient &client, HttpRequest request,
                                                               CancelToken token = {},
                                                               std::function<void(const QList<QByteArray> &)> onLine = {})
{
    auto stream = co_await client.open(std::move(request), token);
    if (!stream)
        co_return std::unexpected(stream.error());
    QList<QByteArray> out;
    for (;;) {
        auto line = co_await (*stream)->readLine();
        if (!line)
            co_return std::unexpected(line.error());
        if (!*line)
            co_return out;
        out.append(**line);
        if (onLine)
            onLine(out);
    }
}

TEST(HttpClient, SendsTheRequestAndGivesStatusHeadersAndBody)
{
    HttpFixture f;
    f.server.enqueue(LocalHttpServer::body(201, "{\"ok\":true}", {{"X-Reply", "yes"}}));
    HttpRequest request = get(f.server.url(u"/v1/things"_s));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}};
    request.body = "{\"a\":1}";
    request.carriesKey = true;
    const auto response = test::await(f.client.send(request));
    ASSERT_TRUE(response) << response.error().message().toStdString();
    EXPECT_EQ(response->statusCode, 201);
    EXPECT_EQ(response->body, QByteArray("{\"ok\":true}"));
    EXPECT_EQ(response->header("x-reply"), QByteArray("yes"));
    ASSERT_EQ(f.server.requests().size(), 1);
    const auto &got = f.server.requests().first();
    EXPECT_EQ(got.method, QByteArray("POST"));
    EXPECT_EQ(got.target, QByteArray("/v1/things"));
    EXPECT_EQ(got.header("authorization"), QByteArray("Bearer k"));
    EXPECT_EQ(got.body, QByteArray("{\"a\":1}"));
}

TEST(HttpClient, AnErrorStatusIsAResponseNotAFailure)
{
    HttpFixture f;
    for (int status : {400, 401, 404, 415, 422, 500, 503}) {
        f.server.enqueue(LocalHttpServer::body(status, "oops"));
        const auto response = test::await(f.client.send(get(f.server.url(u"/x"_s))));
        ASSERT_TRUE(response) << status << response.error().message().toStdString();
        EXPECT_EQ(response->statusCode, status);
        EXPECT_EQ(response->body, QByteArray("oops"));
    }
}

TEST(HttpClient, LinesEndOnlyAtCrLfOrCrLf)
{
    HttpFixture f;
    // The CR of a CR LF pair arrives in one read and its LF in the next.
    f.server.enqueue(LocalHttpServer::chunked(
        200, {"one\r\ntwo\nthree\rfour\r", "\nfive\u2028still five\xc2\x85 and \xe2\x80\xa9 too\n\n", "\r\n", "last"}));
    const auto got = test::await(lines(f.client, get(f.server.url(u"/s"_s))));
    ASSERT_TRUE(got) << got.error().message().toStdString();
    const QList<QByteArray> expected{"one", "two", "three", "four",
                                     "five\u2028still five\xc2\x85 and \xe2\x80\xa9 too", "", "", "last"};
    EXPECT_EQ(*got, expected);
}

TEST(HttpClient, ABodyEndingInCrGivesNoExtraLine)
{
    HttpFixture f;
    f.server.enqueue(LocalHttpServer::chunked(200, {"a\r", "b\r"}));
    const auto got = test::await(lines(f.client, get(f.server.url(u"/s"_s))));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (QList<QByteArray>{"a", "b"}));
}

TEST(HttpClient, AKeyTravelsOnlyOverHttpsOrToThisComputer)
{
    struct Case {
        const char *url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.example.com/v1", true},      {"HTTPS://api.example.com", true},
        {"http://127.0.0.1:1234/v1", true},        {"http://127.9.0.1/v1", true},
        {"http://localhost:1234/v1", true},        {"http://LOCALHOST/v1", true},
        {"http://[::1]:8080/v1", true},            {"http://192.0.2.10:1234/v1", false},
        {"http://api.example.com/v1", false},      {"http://localhost.example.com/v1", false},
        {"ftp://127.0.0.1/v1", false},             {"http://10.0.0.1/v1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(http::mayCarryKey(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;

    // Refused before anything is sent: the address is never contacted.
    HttpFixture f;
    HttpRequest request = get(QUrl(u"http://192.0.2.10:1234/v1/models"_s));
    request.carriesKey = true;
    const auto refused = test::await(f.client.send(request));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpError::Kind::insecureTransport);
    EXPECT_TRUE(refused.error().message().contains(u"HTTPS"_s));
    const auto refusedStream = test::await(f.client.open(request));
    ASSERT_FALSE(refusedStream);
    EXPECT_EQ(refusedStream.error().kind, HttpError::Kind::insecureTransport);
}

TEST(HttpClient, RedactionReplacesOnlyANonEmptyKey)
{
    EXPECT_EQ(http::redacted(u"bad key sk-1 (sk-1)"_s, u"sk-1"_s), u"bad key [redacted] ([redacted])"_s);
    EXPECT_EQ(http::redacted(u"bad key SK-1"_s, u"sk-1"_s), u"bad key SK-1"_s);
    EXPECT_EQ(http::redacted(u"bad key"_s, QString()), u"bad key"_s);
    // A key saved with white space is redacted as sent and as providers echo it.
    EXPECT_EQ(http::redacted(u"got ' sk-1\n' and sk-1"_s, u" sk-1\n"_s), u"got '[redacted]' and [redacted]"_s);
}

TEST(HttpClient, ARedirectElsewhereIsNotFollowed)
{
    HttpFixture f;
    LocalHttpServer other;
    other.enqueue(LocalHttpServer::body(200, "elsewhere"));
    f.server.enqueue(LocalHttpServer::body(302, "", {{"Location", other.url(u"/stolen"_s).toEncoded()}}));
    HttpRequest request = get(f.server.url(u"/start"_s));
    request.headers = {{"Authorization", "Bearer secret"}};
    const auto response = test::await(f.client.send(request));
    EXPECT_TRUE(other.requests().isEmpty());
    if (response) {
        EXPECT_NE(response->body, QByteArray("elsewhere"));
    }
}

TEST(HttpClient, ARedirectOnTheSameOriginIsFollowed)
{
    HttpFixture f;
    f.server.enqueue(LocalHttpServer::body(307, "", {{"Location", f.server.url(u"/moved"_s).toEncoded()}}));
    f.server.enqueue(LocalHttpServer::body(200, "here"));
    const auto response = test::await(f.client.send(get(f.server.url(u"/start"_s))));
    ASSERT_TRUE(response) << response.error().message().toStdString();
    EXPECT_EQ(response->body, QByteArray("here"));
    ASSERT_EQ(f.server.requests().size(), 2);
    EXPECT_EQ(f.server.requests().at(1).target, QByteArray("/moved"));
}

// The body that follows a stream's head, line by line.
QCoro::Task<std::expected<QList<QByteArray>, HttpError>> rest(HttpStream &stream)
{
    QList<QByteArray> out;
    for (;;) {
        auto line = co_await stream.readLine();
        if (!line)
            co_return std::unexpected(line.error());
        if (!*line)
            co_return out;
        out.append(**line);
    }
}

TEST(HttpClient, AStreamFollowsARedirectOnTheSameOrigin)
{
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        HttpFixture f;
        f.server.enqueue(LocalHttpServer::body(status, "", {{"Location", f.server.url(u"/moved"_s).toEncoded()}}));
        f.server.enqueue(LocalHttpServer::chunked(200, {"data: one\n", "data: two\n"}));
        HttpRequest request = get(f.server.url(u"/start"_s));
        request.method = "POST";
        request.body = "{\"stream\":true}";
        auto stream = test::await(f.client.open(request));
        ASSERT_TRUE(stream) << stream.error().message().toStdString();
        // Opened on the response the redirect led to, not on the redirect.
        EXPECT_EQ((*stream)->statusCode(), 200);
        EXPECT_EQ(test::await(rest(**stream)).value_or(QList<QByteArray>{}), (QList<QByteArray>{"data: one", "data: two"}));
        ASSERT_EQ(f.server.requests().size(), 2);
        EXPECT_EQ(f.server.requests().at(1).target, QByteArray("/moved"));
        // 307 and 308 repeat the request as it was; the others fetch the result with GET.
        if (status == 307 || status == 308) {
            EXPECT_EQ(f.server.requests().at(1).method, QByteArray("POST"));
            EXPECT_EQ(f.server.requests().at(1).body, request.body);
        } else {
            EXPECT_EQ(f.server.requests().at(1).method, QByteArray("GET"));
            EXPECT_TRUE(f.server.requests().at(1).body.isEmpty());
        }
    }
}

TEST(HttpClient, ABodyThatBreaksOffIsATransportError)
{
    HttpFixture f;
    LocalHttpServer::Reply reply = LocalHttpServer::body(200, "data: partial\n\n");
    reply.end = LocalHttpServer::Reply::End::drop;
    f.server.enqueue(reply);
    f.server.enqueue(reply);
    const auto whole = test::await(f.client.send(get(f.server.url(u"/s"_s))));
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().kind, HttpError::Kind::transport);
    EXPECT_FALSE(whole.error().message().isEmpty());
    const auto streamed = test::await(lines(f.client, get(f.server.url(u"/s"_s))));
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error().kind, HttpError::Kind::transport);
}

TEST(HttpClient, ASilentServerTimesOutAfterTheGivenInterval)
{
    HttpFixture f;
    LocalHttpServer::Reply silent;
    silent.sendHead = false;
    silent.end = LocalHttpServer::Reply::End::stall;
    f.server.enqueue(silent);
    HttpRequest request = get(f.server.url(u"/slow"_s));
    request.timeout = 30s;
    // Just under the interval nothing happens; at the interval the request ends.
    QObject::connect(&f.server, &LocalHttpServer::stalled, &f.server, [&f] {
        f.clock.advance(29999ms);
        f.clock.advance(1ms);
    });
    const auto response = test::await(f.client.send(request));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpError::Kind::timedOut);
    EXPECT_EQ(response.error().message(), u"The request timed out."_s);
}

TEST(HttpClient, TheTimeOutRestartsWhenTheServerSendsSomething)
{
    HttpFixture f;
    LocalHttpServer::Reply reply = LocalHttpServer::chunked(200, {"a\n", "b\n"});
    reply.end = LocalHttpServer::Reply::End::stall;
    f.server.enqueue(reply);
    HttpRequest request = get(f.server.url(u"/s"_s));
    request.timeout = 90s;
    // Each line is news from the server: 89 s later the request still lives.
    const auto onLine = [&f](const QList<QByteArray> &got) {
        f.clock.advance(89s);
        if (got.size() == 2)
            f.clock.advance(1s);
    };
    const auto got = test::await(lines(f.client, request, {}, onLine));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, HttpError::Kind::timedOut);
}

// However steadily the server sends, the whole exchange ends at its overall limit.
TEST(HttpClient, AReplyThatTricklesEndsAtTheOverallLimit)
{
    HttpFixture f;
    LocalHttpServer::Reply reply = LocalHttpServer::chunked(200, QList<QByteArray>(20, "x\n"));
    reply.paced = true;
    reply.end = LocalHttpServer::Reply::End::stall;
    f.server.enqueue(reply);
    QObject::connect(&f.server, &LocalHttpServer::requestReceived, &f.server,
                     [&f] { QTimer::singleShot(0, &f.server, [&f] { f.server.sendNextChunk(); }); });
    HttpRequest request = get(f.server.url(u"/s"_s));
    request.timeout = 60s;
    request.totalTimeout = 300s;
    // A line every 59 s: never idle for the time-out.
    const auto onLine = [&f](const QList<QByteArray> &) {
        f.clock.advance(59s);
        f.server.sendNextChunk();
    };
    QList<QByteArray> seen;
    const auto got = test::await(lines(f.client, request, {}, [&](const QList<QByteArray> &l) {
        seen = l;
        onLine(l);
    }));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, HttpError::Kind::timedOut);
    EXPECT_EQ(got.error().message(), u"The request ran longer than 5 minutes and was stopped."_s);
    EXPECT_EQ(seen.size(), 6) << "the lines of the first 300 s";
    EXPECT_EQ(f.clock.pendingSleeps(), 0);
}

// The body of a failing status that breaks off ends there: the status is the answer.
TEST(HttpClient, AFailingStatusWhoseBodyBreaksOffIsStillAResponse)
{
    HttpFixture f;
    LocalHttpServer::Reply cut = LocalHttpServer::body(403, R"({"error":)");
    cut.end = LocalHttpServer::Reply::End::drop;
    // Qt sends a request again when the connection seems to close before the answer.
    for (int i = 0; i < 4; ++i)
        f.server.enqueue(cut);
    const auto whole = test::await(f.client.send(get(f.server.url(u"/e"_s))));
    ASSERT_TRUE(whole) << whole.error().message().toStdString();
    EXPECT_EQ(whole->statusCode, 403);
    EXPECT_EQ(whole->body, QByteArray(R"({"error":)"));
    auto stream = test::await(f.client.open(get(f.server.url(u"/e"_s))));
    ASSERT_TRUE(stream);
    const auto head = test::await((*stream)->read(1200));
    ASSERT_TRUE(head) << head.error().message().toStdString();
    EXPECT_EQ(*head, QByteArray(R"({"error":)"));
}

// Over plain http a 401 or 407 is shown as soon as its head is in, however its body ends:
// the head and nothing more, a chunked body cut short, or fewer bytes than its length.
TEST(HttpClient, AnAuthenticationStatusWhoseBodyBreaksOffIsStillAResponse)
{
    using End = LocalHttpServer::Reply::End;
    const auto headOnly = [](int status) {
        LocalHttpServer::Reply reply = LocalHttpServer::body(status, {});
        reply.end = End::drop;
        return std::pair{reply, QByteArray()};
    };
    const auto chunkedCut = [](int status) {
        LocalHttpServer::Reply reply = LocalHttpServer::chunked(status, {"9\r\n{\"error\":\r\n", "20\r\n{\"mess"}, 1,
                                                                {{"Transfer-Encoding", "chunked"}});
        return std::pair{reply, QByteArray(R"({"error":{"mess)")};
    };
    const auto lengthCut = [](int status) {
        LocalHttpServer::Reply reply = LocalHttpServer::body(status, R"({"error":)");
        reply.end = End::drop;
        return std::pair{reply, QByteArray(R"({"error":)")};
    };
    for (const int status : {401, 407}) {
        for (const auto &[name, make] : {std::pair{"head only", std::function(headOnly)},
                                         std::pair{"chunked, cut", std::function(chunkedCut)},
                                         std::pair{"short of its length", std::function(lengthCut)}}) {
            SCOPED_TRACE(testing::Message() << status << ", " << name);
            HttpFixture f;
            const auto [reply, arrived] = make(status);
            f.server.enqueue(reply);
            f.server.enqueue(reply);
            const auto whole = test::await(f.client.send(get(f.server.url(u"/v1/models"_s))));
            ASSERT_TRUE(whole) << whole.error().message().toStdString();
            EXPECT_EQ(whole->statusCode, status);
            EXPECT_EQ(whole->body, arrived);
            auto stream = test::await(f.client.open(get(f.server.url(u"/v1/chat/completions"_s))));
            ASSERT_TRUE(stream) << stream.error().message().toStdString();
            EXPECT_EQ((*stream)->statusCode(), status);
            const auto head = test::await((*stream)->read(1200));
            ASSERT_TRUE(head) << head.error().message().toStdString();
            EXPECT_EQ(*head, arrived);
        }
    }
}

// A chunked body is decoded wherever its writes split it: inside a size, between CR and LF,
// inside the data; extensions and trailers say nothing to the body.
TEST(HttpClient, AChunkedBodyIsDecodedWhereverItsWritesSplit)
{
    const QByteArray wire = "5;name=\"v\"\r\ndata:\r\n18\r\n one\ndata: two\ndata: thr\r\n3\r\nee\n\r\n"
                            "0\r\nX-Trailer: t\r\n\r\n";
    const QList<qsizetype> cuts{1, 11, 14, 17, 18, 20, 22, 30, 47, 48, 50, 51, 58, 66, 73, 74};
    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        pieces.append(wire.mid(from, cut - from));
        from = cut;
    }
    pieces.append(wire.mid(from));
    HttpFixture f;
    // The connection stays open after the last chunk: the body ends at the chunked end.
    LocalHttpServer::Reply reply = LocalHttpServer::chunked(200, pieces, 1, {{"Transfer-Encoding", "chunked"}});
    reply.end = LocalHttpServer::Reply::End::stall;
    f.server.enqueue(reply);
    reply.chunks = {LocalHttpServer::Chunk{wire, 0}};
    f.server.enqueue(reply);
    const auto got = test::await(lines(f.client, get(f.server.url(u"/s"_s))));
    ASSERT_TRUE(got) << got.error().message().toStdString();
    EXPECT_EQ(*got, (QList<QByteArray>{"data: one", "data: two", "data: three"}));
    const auto whole = test::await(f.client.send(get(f.server.url(u"/s"_s))));
    ASSERT_TRUE(whole) << whole.error().message().toStdString();
    EXPECT_EQ(whole->body, QByteArray("data: one\ndata: two\ndata: three\n"));
    EXPECT_EQ(f.clock.pendingSleeps(), 0);
}

// After a success a cut chunked body is the transport error, as a cut length is.
TEST(HttpClient, ASuccessWhoseChunkedBodyBreaksOffIsATransportError)
{
    HttpFixture f;
    f.server.enqueue(LocalHttpServer::chunked(200, {"a\r\ndata: one\n\r\n", "20\r\ndata: tw"}, 1,
                                              {{"Transfer-Encoding", "chunked"}}));
    QList<QByteArray> seen;
    const auto got = test::await(lines(f.client, get(f.server.url(u"/s"_s)), {},
                                       [&seen](const QList<QByteArray> &l) { seen = l; }));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, HttpError::Kind::transport);
    EXPECT_EQ(got.error().message(), u"Connection closed"_s);
    EXPECT_EQ(seen, QList<QByteArray>{"data: one"});
}

// Answers every connection with the same bytes once the request's head is in, then closes.
class RawServer {
public:
    explicit RawServer(QByteArray answer)
        : m_answer(std::move(answer))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_received += socket->readAll();
                    if (!m_received.contains("\r\n\r\n"))
                        return;
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1/x"_s.arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    QByteArray m_received;
};

TEST(HttpClient, InterimAnswersAndBodilessStatusesEndWhereTheyShould)
{
    struct Case {
        const char *name;
        QByteArray method;
        QByteArray answer;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"100 before the answer", "POST", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         200, "ok"},
        {"204 with a length", "GET", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", 204, ""},
        {"304", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n", 304, ""},
        {"HEAD", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 200, ""},
        {"until the close", "GET", "HTTP/1.1 200 OK\r\n\r\nall of it", 200, "all of it"},
        {"LF only, folded header", "GET", "HTTP/1.1 403 Forbidden\nX-A: one\n two\nContent-Length: 1\n\nx", 403, "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        HttpClient client{clock};
        RawServer server(c.answer);
        HttpRequest request = get(server.url());
        request.method = c.method;
        const auto response = test::await(client.send(request));
        ASSERT_TRUE(response) << response.error().message().toStdString();
        EXPECT_EQ(response->statusCode, c.status);
        EXPECT_EQ(response->body, c.body);
    }
    ManualClock clock;
    HttpClient client{clock};
    RawServer garbage("SSH-2.0-OpenSSH\r\n\r\n");
    const auto refused = test::await(client.send(get(garbage.url())));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpError::Kind::transport);
    EXPECT_EQ(refused.error().message(), u"The server's response is not valid HTTP."_s);
}

TEST(HttpClient, APlainRequestCarriesItsHeadersHostAndLengthAndAsksForNoEncoding)
{
    HttpFixture f;
    f.server.enqueue(LocalHttpServer::body(200, "ok"));
    f.server.enqueue(LocalHttpServer::body(200, "ok"));
    HttpRequest request = get(f.server.url(u"/v1/audio/speech?x=1%202"_s));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"X-Custom", "a b"}};
    request.body = "{}";
    ASSERT_TRUE(test::await(f.client.send(request)));
    const auto &got = f.server.requests().first();
    EXPECT_EQ(got.target, QByteArray("/v1/audio/speech?x=1%202"));
    EXPECT_EQ(got.header("host"), f.server.url().authority().toLatin1());
    EXPECT_EQ(got.header("content-length"), QByteArray("2"));
    EXPECT_EQ(got.header("x-custom"), QByteArray("a b"));
    EXPECT_EQ(got.header("connection"), QByteArray("close"));
    EXPECT_FALSE(got.header("accept-encoding"));

    // A value with a line break would add a header the caller never wrote: nothing is sent.
    request.headers = {{"Authorization", "Bearer sk-1\r\nX-Injected: yes"}};
    const auto refused = test::await(f.client.send(request));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpError::Kind::transport);
    EXPECT_FALSE(refused.error().message().contains(u"sk-1"_s));
    EXPECT_EQ(f.server.requests().size(), 1);
}

TEST(HttpClient, RedirectsEndAtALimitAndARefusedConnectionSaysSo)
{
    HttpFixture f;
    for (int i = 0; i < 12; ++i)
        f.server.enqueue(LocalHttpServer::body(302, "", {{"Location", "/again"}}));
    const auto looping = test::await(f.client.send(get(f.server.url(u"/start"_s))));
    ASSERT_FALSE(looping);
    EXPECT_EQ(looping.error().message(), u"Too many redirects"_s);
    EXPECT_EQ(f.server.requests().size(), 11);

    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    const auto refused = test::await(f.client.send(get(QUrl(u"http://127.0.0.1:%1/v1"_s.arg(closedPort)))));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpError::Kind::transport);
    EXPECT_EQ(refused.error().message(), u"Connection refused"_s);
}

// Plain http to another machine still goes through the proxy the environment names.
TEST(HttpClient, PlainHttpKeepsTheProxyOfTheEnvironment)
{
    HttpFixture f;
    f.server.enqueue(LocalHttpServer::body(200, "through the proxy"));
    const QByteArray before = qgetenv("http_proxy");
    const QByteArray noProxyBefore = qgetenv("no_proxy");
    qputenv("http_proxy", f.server.url().toEncoded());
    qunsetenv("no_proxy");
    const auto response = test::await(f.client.send(get(QUrl(u"http://192.0.2.10:8080/v1/models"_s))));
    if (before.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", before);
    if (!noProxyBefore.isNull())
        qputenv("no_proxy", noProxyBefore);
    ASSERT_TRUE(response) << response.error().message().toStdString();
    EXPECT_EQ(response->body, QByteArray("through the proxy"));
    ASSERT_EQ(f.server.requests().size(), 1);
    EXPECT_EQ(f.server.requests().first().target, QByteArray("http://192.0.2.10:8080/v1/models"));
}

TEST(HttpClient, CancellingAbortsAtOnce)
{
    HttpFixture f;
    LocalHttpServer::Reply reply = LocalHttpServer::chunked(200, {"a\nb\n"});
    reply.end = LocalHttpServer::Reply::End::stall;
    f.server.enqueue(reply);
    CancelSource source;
    // "b" is already buffered when the first line is handed out, but it is not handed out.
    const auto onLine = [&source](const QList<QByteArray> &) { source.cancel(); };
    const auto got = test::await(lines(f.client, get(f.server.url(u"/s"_s)), source.token(), onLine));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, HttpError::Kind::cancelled);
    EXPECT_EQ(f.clock.pendingSleeps(), 0);

    // A token cancelled before the start sends nothing.
    const auto none = test::await(f.client.send(get(f.server.url(u"/s"_s)), source.token()));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, HttpError::Kind::cancelled);
    EXPECT_EQ(f.server.requests().size(), 1);
}

TEST(HttpClient, ReadGivesAtMostTheAskedBytes)
{
    HttpFixture f;
    f.server.enqueue(LocalHttpServer::chunked(500, {QByteArray(700, 'a'), QByteArray(700, 'b')}));
    f.server.enqueue(LocalHttpServer::body(500, "short"));
    auto stream = test::await(f.client.open(get(f.server.url(u"/e"_s))));
    ASSERT_TRUE(stream);
    EXPECT_EQ((*stream)->statusCode(), 500);
    const auto first = test::await((*stream)->read(1200));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, QByteArray(700, 'a') + QByteArray(500, 'b'));
    auto shortStream = test::await(f.client.open(get(f.server.url(u"/e"_s))));
    ASSERT_TRUE(shortStream);
    EXPECT_EQ(test::await((*shortStream)->read(1200)).value(), QByteArray("short"));
}

} // namespace
