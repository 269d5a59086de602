/*
 * Checks an HTTP client against a server that runs inside the test process and replays queued
 * replies, including broken, stalled and malformed ones. A test builds a fixture, queues replies
 * in the order in which its requests will take them, awaits `send` for a whole response or `open`
 * for a stream, then compares the result with the requests the server recorded. Time-outs run on a
 * manual clock that the test moves itself, so minutes of waiting cost no real time. The
 * parameterised tests run over plain http and over https; the later ones pick a single scheme.
 */
#include "services/HttpClient.h"

#include "providers/ProviderTestSupport.h"
#include "support/Coro.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"

#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tavro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::LocalHttpServer;
using End = LocalHttpServer::Reply::End;
using Scheme = LocalHttpServer::Scheme;

namespace {

// What a test needs for one exchange: a clock it moves by hand, a client and a local server. Tests
// that loop over cases mostly build a new one in each round, so queued replies and recorded
// requests do not leak from one case into the next.
struct HttpFixture {
    explicit HttpFixture(Scheme scheme = Scheme::http)
        : server(scheme)
    {
    }
    // Stands before the client because members are built from top to bottom and destroyed in
    // reverse: the client is constructed with this clock, and the clock is still there while the
    // client is torn down.
    ManualClock clock;
    // Names the test authority as a trusted one. Without it the https runs would end in an
    // untrusted certificate error before a request reached the server.
    HttpClient client{clock, {.certificateAuthorityFile = test::testCertificatePaths().authorityFile}};
    LocalHttpServer server;
};

// Sets the address alone and leaves the other fields at their defaults, so a test that cares about
// the method, the body or a time-out sets it on the result.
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
    // The request is moved into the client, but `client` itself is a reference held across
    // suspensions: it has to outlive the returned task, as does whatever `onLine` captured by
    // reference.
    auto stream = co_await client.open(std::move(request), token);
    if (!stream)
        co_return std::unexpected(stream.error());
    QList<QByteArray> out;
    for (;;) {
        // A read has three outcomes: an error, an empty optional at the end of the body, or a
        // line. An empty line is still a line, so the blank line that ends an event is kept in the
        // list as "".
        auto line = co_await (*stream)->readLine();
        // The lines gathered so far are lost with the error, so a test that wants to know what
        // arrived before a failure has to copy them out through `onLine`.
        if (!line)
            co_return std::unexpected(line.error());
        if (!*line)
            co_return out;
        // Appended before the callback runs, so `onLine` finds the newest line last and can use
        // the size as a running count. The next read starts only after the callback returns, which
        // lets a test cancel or move the clock exactly between two lines.
        out.append(**line);
        if (onLine)
            onLine(out);
    }
}

// ---- The same outcome over http and https ----

class HttpClientOverBoth : public testing::TestWithParam<Scheme> {};

// Runs each test of this suite twice, and the last argument makes the scheme part of the test's
// name, so a failure shows whether it happened over http or https.
INSTANTIATE_TEST_SUITE_P(Schemes, HttpClientOverBoth, testing::Values(Scheme::http, Scheme::https),
                         [](const auto &info) { return info.param == Scheme::http ? "http" : "https"; });

TEST_P(HttpClientOverBoth, SendsTheRequestAndGivesStatusHeadersAndBody)
{
    HttpFixture f(GetParam());
    // 201 rather than 200 shows that the status is passed on as it came, and the reply's header is
    // later looked up as "x-reply" to show that the case of a name does not matter.
    f.server.enqueue(LocalHttpServer::body(201, "{\"ok\":true}", {{"X-Reply", "yes"}}));
    HttpRequest request = get(f.server.url(u"/v1/things?x=1%202"_s));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}, {"X-Custom", "a b"}};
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
    EXPECT_EQ(got.target, QByteArray("/v1/things?x=1%202"));
    EXPECT_EQ(got.header("authorization"), QByteArray("Bearer k"));
    EXPECT_EQ(got.header("x-custom"), QByteArray("a b"));
    // Compares with the authority of the server's address, so the port has to be in the Host
    // header as well as the host.
    EXPECT_EQ(got.header("host"), f.server.url().authority().toLatin1());
    // The body {"a":1} is 7 bytes long. The test never sets this header, so the length has to come
    // from the client.
    EXPECT_EQ(got.header("content-length"), QByteArray("7"));
    EXPECT_FALSE(got.header("expect")) << "the body goes at once";
    EXPECT_TRUE(got.header("accept-encoding").value_or(QByteArray()).contains("gzip"));
    EXPECT_EQ(got.body, QByteArray("{\"a\":1}"));

    // A value with a line break would add a header the caller never wrote: nothing is sent.
    request.headers = {{"Authorization", "Bearer sk-1\r\nX-Injected: yes"}};
    const auto refused = test::await(f.client.send(request));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), u"The request was not sent: one of its headers holds a line break."_s);
    // The refused header holds a key, and the message may end up on a screen or in a log: it may
    // name the reason but not quote the header's value.
    EXPECT_FALSE(refused.error().message().contains(u"sk-1"_s));
    // Still the one request from the first half, which shows that the refused one did not reach
    // the server.
    EXPECT_EQ(f.server.requests().size(), 1);
}

TEST_P(HttpClientOverBoth, AnErrorStatusIsAResponseNotAFailure)
{
    HttpFixture f(GetParam());
    // 401 and 407 are here because an HTTP library may treat them as a call for credentials, and
    // the 5xx ones because a client might count them as failures. Each has to come back with its
    // status and its body untouched.
    for (int status : {400, 401, 403, 404, 407, 415, 422, 429, 500, 503}) {
        f.server.enqueue(LocalHttpServer::body(status, "oops"));
        const auto response = test::await(f.client.send(get(f.server.url(u"/x"_s))));
        ASSERT_TRUE(response) << status << response.error().message().toStdString();
        EXPECT_EQ(response->statusCode, status);
        EXPECT_EQ(response->body, QByteArray("oops"));
    }
}

// A 401, 403 or 407 is the answer as soon as its head is in, however its body ends: the
// head and nothing more, a chunked body cut short, or fewer bytes than its length, each
// closed or reset; whole and streamed.
TEST_P(HttpClientOverBoth, AnAuthenticationStatusWhoseBodyBreaksOffIsStillAResponse)
{
    // One way for a reply to break off. `make` builds it for a given status, and `arrived` is the
    // body as the reader should see it, with the chunk framing removed.
    struct Shape {
        const char *name;
        std::function<LocalHttpServer::Reply(int)> make;
        QByteArray arrived;
    };
    // Takes the reply by value, so it changes and returns its own copy.
    const auto cut = [](LocalHttpServer::Reply reply, End end) {
        reply.end = end;
        return reply;
    };
    // The chunked shapes carry hand-written framing. The first chunk announces 9 bytes and holds
    // them, {"error": being 9 long. The second announces hexadecimal 20, which is 32 bytes, but
    // delivers only the 6 of {"mess before the break. The decoded body is therefore the 15 bytes
    // of the two parts together.
    const Shape shapes[] = {
        {"head only, closed", [&](int s) { return cut(LocalHttpServer::body(s, {}), End::drop); }, {}},
        {"head only, reset", [&](int s) { return cut(LocalHttpServer::body(s, {}), End::reset); }, {}},
        {"chunked, cut",
         [](int s) {
             return LocalHttpServer::chunked(s, {"9\r\n{\"error\":\r\n", "20\r\n{\"mess"}, 1,
                                             {{"Transfer-Encoding", "chunked"}});
         },
         R"({"error":{"mess)"},
        {"chunked, reset",
         [&](int s) {
             LocalHttpServer::Reply r = LocalHttpServer::chunked(s, {"9\r\n{\"error\":\r\n", "20\r\n{\"mess"}, 1,
                                                                 {{"Transfer-Encoding", "chunked"}});
             return cut(r, End::reset);
         },
         R"({"error":{"mess)"},
        {"short of its length, closed", [&](int s) { return cut(LocalHttpServer::body(s, R"({"error":)"), End::drop); },
         R"({"error":)"},
        {"short of its length, reset", [&](int s) { return cut(LocalHttpServer::body(s, R"({"error":)"), End::reset); },
         R"({"error":)"},
    };
    for (const int status : {401, 403, 407}) {
        for (const Shape &shape : shapes) {
            SCOPED_TRACE(testing::Message() << status << ", " << shape.name);
            // A new fixture for each shape and status, so that the count of two requests at the
            // end of the round belongs to this case alone.
            HttpFixture f(GetParam());
            f.server.enqueue(shape.make(status));
            // Queued twice because the case is run twice: `send` takes the first reply and `open`
            // the second.
            f.server.enqueue(shape.make(status));
            const auto whole = test::await(f.client.send(get(f.server.url(u"/v1/models"_s))));
            ASSERT_TRUE(whole) << whole.error().message().toStdString();
            EXPECT_EQ(whole->statusCode, status);
            // A reset may overtake what was written just before it.
            const bool reset = QByteArray(shape.name).contains("reset");
            if (reset) {
                // Accepts whatever beginning of the body got through, down to nothing at all,
                // since an empty array is a prefix of any other. After a reset, {"error": alone
                // would pass, but bytes the server never wrote would not.
                EXPECT_TRUE(shape.arrived.startsWith(whole->body));
            } else {
                EXPECT_EQ(whole->body, shape.arrived);
            }
            auto stream = test::await(f.client.open(get(f.server.url(u"/v1/chat/completions"_s))));
            ASSERT_TRUE(stream) << stream.error().message().toStdString();
            EXPECT_EQ((*stream)->statusCode(), status);
            // Asks for far more than any shape delivers, so the read can only finish because the
            // body ended. It has to yield the bytes that came rather than an error, although the
            // transfer broke off.
            const auto head = test::await((*stream)->read(1200));
            ASSERT_TRUE(head) << head.error().message().toStdString();
            if (reset) {
                EXPECT_TRUE(shape.arrived.startsWith(*head));
            } else {
                EXPECT_EQ(*head, shape.arrived);
            }
            EXPECT_EQ(f.server.requests().size(), 2) << "each sent once";
        }
    }
}

// One whose body stops coming is the answer too, once the time-out has passed.
TEST_P(HttpClientOverBoth, AnAuthenticationStatusWhoseBodyStallsIsStillAResponse)
{
    HttpFixture f(GetParam());
    // Announces 300 bytes, sends the 9 of {"error": and then neither sends more nor closes. Only a
    // time-out can end this body.
    LocalHttpServer::Reply stalled = LocalHttpServer::body(401, R"({"error":)", {{"Content-Length", "300"}});
    stalled.end = End::stall;
    f.server.enqueue(stalled);
    auto stream = test::await(f.client.open(get(f.server.url(u"/v1/chat/completions"_s))));
    ASSERT_TRUE(stream) << stream.error().message().toStdString();
    EXPECT_EQ((*stream)->statusCode(), 401);
    // The request sets no time-out of its own, so the client's default has to run out within these
    // 60 seconds for the read below to finish. The stream is already open at this point: the head
    // alone was enough for that.
    f.clock.advance(60s);
    const auto head = test::await((*stream)->read(1200));
    ASSERT_TRUE(head) << head.error().message().toStdString();
    // A prefix check, so the test passes whether or not the partial body is handed out. What
    // counts is that the read succeeds.
    EXPECT_TRUE(QByteArray(R"({"error":)").startsWith(*head));
}

// After a success, a body that breaks off is one failure with one text, however it broke.
TEST_P(HttpClientOverBoth, ASuccessWhoseBodyBreaksOffIsATransportError)
{
    // The first chunk is complete: hexadecimal b is 11, the length of "data: one" and two line
    // feeds. The second announces 32 bytes and stops after the 8 of "data: tw", so the stream ends
    // inside a chunk and inside a line.
    const auto chunkedCut = [](End end) {
        LocalHttpServer::Reply r = LocalHttpServer::chunked(200, {"b\r\ndata: one\n\n\r\n", "20\r\ndata: tw"}, 1,
                                                            {{"Transfer-Encoding", "chunked"}});
        r.end = end;
        return r;
    };
    const auto lengthCut = [](End end) {
        LocalHttpServer::Reply r = LocalHttpServer::body(200, "data: one\n\ndata: tw");
        r.end = end;
        return r;
    };
    for (const End end : {End::close, End::reset}) {
        // The two builders need different endings for the closed case: the chunked reply is cut by
        // its own framing and can simply close, while the reply with a length has to be dropped to
        // fall short of it.
        for (const auto &[name, reply] : {std::pair{"chunked", chunkedCut(end)}, std::pair{"short of its length", lengthCut(end == End::close ? End::drop : End::reset)}}) {
            SCOPED_TRACE(testing::Message() << name << (end == End::reset ? ", reset" : ", closed"));
            HttpFixture f(GetParam());
            f.server.enqueue(reply);
            f.server.enqueue(reply);
            // Filled by the callback, because a failed `lines` returns the error and not the lines
            // before it.
            QList<QByteArray> seen;
            const auto streamed = test::await(lines(f.client, get(f.server.url(u"/s"_s)), {},
                                                    [&seen](const QList<QByteArray> &l) { seen = l; }));
            ASSERT_FALSE(streamed);
            EXPECT_EQ(streamed.error().kind, HttpError::Kind::transport);
            EXPECT_EQ(streamed.error().message(), u"The connection closed before the reply was complete."_s);
            EXPECT_TRUE(streamed.error().reached);
            // A reset may overtake what was written just before it.
            if (end == End::close) {
                // Two lines were complete: the data line and the blank one after it. "data: tw"
                // must not appear, for it had neither a line end nor a proper end of the body
                // behind it, and a reader would take it for a whole line.
                EXPECT_EQ(seen, (QList<QByteArray>{"data: one", ""})) << "what came is handed out first";
            }
            const auto whole = test::await(f.client.send(get(f.server.url(u"/s"_s))));
            ASSERT_FALSE(whole);
            EXPECT_EQ(whole.error().message(), u"The connection closed before the reply was complete."_s);
        }
    }
}

// Redirects are followed here, never by the library, and only on the same origin: 307 and
// 308 repeat the request as it was, the others fetch the result with GET.
TEST_P(HttpClientOverBoth, ARedirectOnTheSameOriginIsFollowed)
{
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        HttpFixture f(GetParam());
        // Replies are taken in order: `open` uses the first redirect and the 200 after it, `send`
        // the second pair. The first Location is a bare path and the second a full address, so
        // both forms are resolved against the same origin.
        f.server.enqueue(LocalHttpServer::body(status, "moved", {{"Location", "/moved"}}));
        f.server.enqueue(LocalHttpServer::chunked(200, {"data: one\n", "data: two\n"}));
        f.server.enqueue(LocalHttpServer::body(status, "", {{"Location", f.server.url(u"/again"_s).toEncoded()}}));
        f.server.enqueue(LocalHttpServer::body(200, "here"));
        HttpRequest request = get(f.server.url(u"/start"_s));
        request.method = "POST";
        request.headers = {{"Content-Type", "application/json"}};
        request.body = "{\"stream\":true}";
        auto stream = test::await(f.client.open(request));
        ASSERT_TRUE(stream) << stream.error().message().toStdString();
        // Opened on the response the redirect led to, not on the redirect.
        EXPECT_EQ((*stream)->statusCode(), 200);
        QList<QByteArray> got;
        // Stops at the end of the body and at an error alike. The comparison of the whole list
        // afterwards is what catches a stream that failed early.
        for (auto line = test::await((*stream)->readLine()); line && *line; line = test::await((*stream)->readLine()))
            got.append(**line);
        EXPECT_EQ(got, (QList<QByteArray>{"data: one", "data: two"}));
        const auto whole = test::await(f.client.send(request));
        ASSERT_TRUE(whole) << whole.error().message().toStdString();
        EXPECT_EQ(whole->body, QByteArray("here"));
        ASSERT_EQ(f.server.requests().size(), 4);
        // Requests 0 and 2 are the two originals, 1 and 3 the ones that followed a redirect.
        EXPECT_EQ(f.server.requests().at(1).target, QByteArray("/moved"));
        EXPECT_EQ(f.server.requests().at(3).target, QByteArray("/again"));
        const auto &followed = f.server.requests().at(1);
        if (status == 307 || status == 308) {
            EXPECT_EQ(followed.method, QByteArray("POST"));
            EXPECT_EQ(followed.body, request.body);
        } else {
            EXPECT_EQ(followed.method, QByteArray("GET"));
            EXPECT_TRUE(followed.body.isEmpty());
            // The type described a body that is no longer sent, so it has to go together with the
            // body when the request turns into a GET.
            EXPECT_FALSE(followed.header("content-type"));
        }
    }
}

// Another address (another port, host or scheme) is refused with one text, and is never
// contacted; a redirect loop ends at a limit.
TEST_P(HttpClientOverBoth, ARedirectElsewhereIsRefusedAndALoopEnds)
{
    HttpFixture f(GetParam());
    LocalHttpServer other(GetParam());
    // Takes whichever scheme this run does not use, so a step from http to https is refused just
    // as the step back is. Both extra servers exist mainly to prove at the end that nobody called
    // them.
    LocalHttpServer otherScheme(GetParam() == Scheme::http ? Scheme::https : Scheme::http);
    const QString text = u"The server redirected the request to another address, which is not followed."_s;
    // The third address leads to the very same server and port, only by name instead of by number.
    // It is refused as well: an origin is compared as written, not by the machine it resolves to.
    for (const QUrl &elsewhere : {other.url(u"/stolen"_s), otherScheme.url(u"/stolen"_s),
                                  QUrl(f.server.url(u"/x"_s).toString().replace(u"127.0.0.1"_s, u"localhost"_s))}) {
        SCOPED_TRACE(elsewhere.toString().toStdString());
        for (const bool streamed : {false, true}) {
            f.server.enqueue(LocalHttpServer::body(302, "", {{"Location", elsewhere.toEncoded()}}));
            HttpRequest request = get(f.server.url(u"/start"_s));
            request.headers = {{"Authorization", "Bearer secret"}};
            // `send` and `lines` return different types, so the error of either is brought into
            // one variable and checked once.
            std::optional<HttpError> failed;
            if (streamed) {
                if (auto got = test::await(lines(f.client, request)); !got)
                    failed = got.error();
            } else if (auto got = test::await(f.client.send(request)); !got) {
                failed = got.error();
            }
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->kind, HttpError::Kind::redirected);
            EXPECT_EQ(failed->message(), text);
            EXPECT_TRUE(failed->reached);
        }
    }
    EXPECT_TRUE(other.requests().isEmpty());
    EXPECT_TRUE(otherScheme.requests().isEmpty());

    // The refused redirects above have already left requests on this server, so the loop is
    // measured as a difference.
    const qsizetype before = f.server.requests().size();
    // More redirects than the client will follow, so that the limit ends the loop and not an empty
    // queue.
    for (int i = 0; i < 12; ++i)
        f.server.enqueue(LocalHttpServer::body(302, "", {{"Location", "/again"}}));
    const auto looping = test::await(f.client.send(get(f.server.url(u"/start"_s))));
    ASSERT_FALSE(looping);
    EXPECT_EQ(looping.error().message(), u"The server redirected the request too many times."_s);
    // The original request and ten followed redirects make 11; the eleventh redirect is answered
    // with the error instead of another request.
    EXPECT_EQ(f.server.requests().size() - before, 11);

    // A redirect that names no address is the answer.
    f.server.enqueue(LocalHttpServer::body(307, "no address"));
    // Twelve redirects were queued and the loop used 11, so one is left in front of the 307. This
    // request is first sent on to /again and gets the 307 there. Changing the number of queued
    // redirects or the limit changes what this call meets first.
    const auto bare = test::await(f.client.send(get(f.server.url(u"/start"_s))));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->statusCode, 307);
}

// A compressed body arrives decoded, asked for or not, whole and streamed.
TEST_P(HttpClientOverBoth, ACompressedBodyIsDecoded)
{
    const QByteArray plain = "data: {\"choices\":[{\"delta\":{\"content\":\"Grüße\"}}]}\n\ndata: [DONE]\n\n";
    const QByteArray gzipped = test::gzip(plain);
    // Makes sure that the helper really compressed something; otherwise the comparisons below
    // would pass without any decoding.
    ASSERT_NE(gzipped, plain);
    HttpFixture f(GetParam());
    f.server.enqueue(LocalHttpServer::body(200, gzipped, {{"Content-Encoding", "gzip"}}));
    // A gzip header is 10 bytes long, so the first cut at 7 falls inside it and the later one, at
    // 27, further into the data. The decoder has to keep its state from one write to the next.
    f.server.enqueue(LocalHttpServer::chunked(200, {gzipped.left(7), gzipped.mid(7, 20), gzipped.mid(27)}, 1,
                                              {{"Content-Encoding", "gzip"}}));
    const auto whole = test::await(f.client.send(get(f.server.url(u"/v1/models"_s))));
    ASSERT_TRUE(whole) << whole.error().message().toStdString();
    EXPECT_EQ(whole->body, plain);
    const auto streamed = test::await(lines(f.client, get(f.server.url(u"/s"_s))));
    ASSERT_TRUE(streamed) << streamed.error().message().toStdString();
    // Splitting at four line feeds gives five pieces, and the last is the empty rest behind the
    // final one. `lines` reports no such rest, so only the first four are expected.
    EXPECT_EQ(*streamed, plain.split('\n').mid(0, 4));
}

// After a success, a body that does not decode says so, whole and streamed, after what
// decoded; one cut short says that it closed early. A failing status is the answer, however
// its body decodes.
TEST_P(HttpClientOverBoth, ABodyThatDoesNotDecodeSaysSo)
{
    const QByteArray plain = "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\ndata: [DONE]\n\n";
    const QByteArray gzipped = test::gzip(plain);
    QByteArray wrongCheck = gzipped;
    // A gzip stream ends in 8 bytes, the checksum and then the length, so this is the checksum's
    // first byte. An exclusive or with a value other than zero is sure to change it, while the
    // compressed data before it stays intact.
    wrongCheck[wrongCheck.size() - 8] = char(wrongCheck[wrongCheck.size() - 8] ^ 0x5a); // the CRC-32 at its end
    const QString undecoded = u"The server's reply could not be decoded."_s;
    const QString closedEarly = u"The connection closed before the reply was complete."_s;
    const auto gzip = [](LocalHttpServer::Reply reply) {
        reply.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
        return reply;
    };
    // Half of a valid gzip stream, with the connection dropped on top. Both the decoding and the
    // transfer are incomplete here, and the expected text is the one about the closed connection.
    LocalHttpServer::Reply cutShort = gzip(LocalHttpServer::body(200, gzipped.left(gzipped.size() / 2)));
    cutShort.end = End::drop;
    struct Case {
        const char *name;
        LocalHttpServer::Reply reply;
        std::optional<QString> text; // none: a response
        // Lines that have to be handed out before the error. An empty list means that the case
        // makes no demand, not that no lines may come.
        QList<QByteArray> linesFirst;
    };
    // The case with the wrong check expects all four lines first: its data decodes to the end, and
    // only the checksum behind it gives the damage away. The plain bytes under a gzip header fail
    // at once, since they do not start like a gzip stream.
    const Case cases[] = {
        {"gzip over plain bytes", gzip(LocalHttpServer::body(200, plain)), undecoded, {}},
        {"gzip over plain bytes, chunked", gzip(LocalHttpServer::chunked(200, {plain.left(9), plain.mid(9)})), undecoded,
         {}},
        {"a coding nobody knows", LocalHttpServer::body(200, plain, {{"Content-Encoding", "x-tavro"}}), undecoded, {}},
        {"gzip whose check is wrong", gzip(LocalHttpServer::body(201, wrongCheck)), undecoded,
         plain.split('\n').mid(0, 4)},
        {"gzip cut short", cutShort, closedEarly, {}},
        {"a 401 with gzip over plain bytes", gzip(LocalHttpServer::body(401, R"({"error":{}})")), std::nullopt, {}},
        {"a 500 with gzip over plain bytes", gzip(LocalHttpServer::body(500, "oops")), std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpFixture f(GetParam());
        f.server.enqueue(c.reply);
        f.server.enqueue(c.reply);
        const auto whole = test::await(f.client.send(get(f.server.url(u"/v1/models"_s))));
        QList<QByteArray> seen;
        const auto streamed = test::await(
            lines(f.client, get(f.server.url(u"/v1/chat/completions"_s)), {}, [&](const QList<QByteArray> &l) { seen = l; }));
        // For a failing status only the status is checked. What the body holds is left open,
        // because it claims a coding that it does not have.
        if (!c.text) {
            ASSERT_TRUE(whole) << whole.error().message().toStdString();
            EXPECT_EQ(whole->statusCode, c.reply.status);
            ASSERT_TRUE(streamed) << streamed.error().message().toStdString();
            continue;
        }
        ASSERT_FALSE(whole);
        EXPECT_EQ(whole.error().kind, HttpError::Kind::transport);
        EXPECT_EQ(whole.error().message(), *c.text);
        EXPECT_TRUE(whole.error().reached);
        ASSERT_FALSE(streamed);
        EXPECT_EQ(streamed.error().message(), *c.text);
        if (!c.linesFirst.isEmpty()) {
            EXPECT_EQ(seen, c.linesFirst) << "what decoded is handed out first";
        }
    }
}

// A long body written at once reaches the reader part by part, and whole: plain, compressed,
// ending at the close; a reader that stops in the middle ends the request.
TEST_P(HttpClientOverBoth, ALongBodyWrittenAtOnceArrivesWholeInParts)
{
    QByteArray plain;
    for (int i = 0; i < 40000; ++i)
        plain += "data: {\"n\":" + QByteArray::number(i) + "}\n\n";
    // Guards the premise of the test: the body has to be too long to arrive in a single read. Each
    // event has 14 fixed bytes and its number's digits, which gives 748890 bytes in all.
    ASSERT_GT(plain.size(), 700000);
    // 40000 events of a data line and a blank line each are 80000 lines; `mid` drops the empty
    // piece that `split` leaves behind the last line feed.
    const QList<QByteArray> expected = plain.split('\n').mid(0, 80000);
    HttpFixture f(GetParam());
    // Five replies for the five requests below, in this order: whole, whole from gzip, streamed in
    // two writes, stopped after ten lines, and streamed from gzip.
    f.server.enqueue(LocalHttpServer::body(200, plain));
    f.server.enqueue(LocalHttpServer::body(200, test::gzip(plain), {{"Content-Encoding", "gzip"}}));
    f.server.enqueue(LocalHttpServer::chunked(200, {plain.left(300000), plain.mid(300000)}, 0));
    f.server.enqueue(LocalHttpServer::body(200, plain));
    f.server.enqueue(LocalHttpServer::body(200, test::gzip(plain), {{"Content-Encoding", "gzip"}}));

    const auto whole = test::await(f.client.send(get(f.server.url(u"/whole"_s))));
    ASSERT_TRUE(whole) << whole.error().message().toStdString();
    // Compared inside EXPECT_TRUE, so a mismatch does not print two bodies of some 700 kB, as
    // EXPECT_EQ would.
    EXPECT_TRUE(whole->body == plain);
    const auto decoded = test::await(f.client.send(get(f.server.url(u"/gzip"_s))));
    ASSERT_TRUE(decoded) << decoded.error().message().toStdString();
    EXPECT_TRUE(decoded->body == plain);
    const auto streamed = test::await(lines(f.client, get(f.server.url(u"/chunked"_s))));
    ASSERT_TRUE(streamed) << streamed.error().message().toStdString();
    EXPECT_TRUE(*streamed == expected);

    CancelSource source;
    // Cancels from inside the callback, between the tenth line and the next read, while nearly all
    // of the body has still to be handed out.
    const auto stopAtTen = [&source](const QList<QByteArray> &got) {
        if (got.size() == 10)
            source.cancel();
    };
    const auto stopped = test::await(lines(f.client, get(f.server.url(u"/stop"_s)), source.token(), stopAtTen));
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, HttpError::Kind::cancelled);

    // The client still works after a request ended in the middle of a long body.
    const auto after = test::await(lines(f.client, get(f.server.url(u"/after"_s))));
    ASSERT_TRUE(after) << after.error().message().toStdString();
    EXPECT_TRUE(*after == expected);
    // No time-out may still be waiting on the clock once the requests are over, the cancelled one
    // included.
    EXPECT_EQ(f.clock.pendingSleeps(), 0);
}

// A chunked body is decoded wherever its writes split it: inside a size, between CR and LF,
// inside the data; extensions and trailers say nothing to the body.
TEST_P(HttpClientOverBoth, AChunkedBodyWithTrailersIsDecodedWhereverItsWritesSplit)
{
    // Three chunks of 5, 24 (hexadecimal 18) and 3 bytes make up the 32 bytes of the three lines.
    // The word "three" is itself divided between the second and the third chunk, so chunk borders
    // and line borders do not coincide.
    const QByteArray wire = "5;name=\"v\"\r\ndata:\r\n18\r\n one\ndata: two\ndata: thr\r\n3\r\nee\n\r\n"
                            "0\r\nX-Trailer: t\r\nX-Other: u\r\n\r\n";
    // Offsets into `wire`, in rising order, as the loop below needs them. For example, 11 falls
    // between the CR and LF of the first size line, 20 between the two digits of the size 18, 30
    // inside the data and 66 inside a trailer. Changing `wire` moves these places, so the offsets
    // have to be worked out again.
    const QList<qsizetype> cuts{1, 11, 14, 17, 18, 20, 22, 30, 47, 48, 50, 51, 58, 66, 73, 74, 80};
    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        pieces.append(wire.mid(from, cut - from));
        from = cut;
    }
    // The rest behind the last cut, so 17 cuts give 18 pieces.
    pieces.append(wire.mid(from));
    HttpFixture f(GetParam());
    // The connection stays open after the last chunk: the body ends at the chunked end.
    LocalHttpServer::Reply reply = LocalHttpServer::chunked(200, pieces, 1,
                                                            {{"Transfer-Encoding", "chunked"}, {"Trailer", "X-Trailer"}});
    reply.end = End::stall;
    f.server.enqueue(reply);
    // The second request gets the same bytes in a single write, again with the connection left
    // open, so both extremes of delivery have to give the same body.
    reply.chunks = {LocalHttpServer::Chunk{wire, 0}};
    f.server.enqueue(reply);
    const auto got = test::await(lines(f.client, get(f.server.url(u"/s"_s))));
    ASSERT_TRUE(got) << got.error().message().toStdString();
    EXPECT_EQ(*got, (QList<QByteArray>{"data: one", "data: two", "data: three"}));
    const auto whole = test::await(f.client.send(get(f.server.url(u"/s"_s))));
    ASSERT_TRUE(whole) << whole.error().message().toStdString();
    EXPECT_EQ(whole->body, QByteArray("data: one\ndata: two\ndata: three\n"));
    EXPECT_FALSE(whole->header("x-trailer")) << "a trailer is no header of the head";
    EXPECT_EQ(f.clock.pendingSleeps(), 0);
}

// Interim answers are skipped, whole and streamed; bodiless statuses end where they should;
// what is not HTTP says so.
TEST_P(HttpClientOverBoth, InterimAnswersAndBodilessStatusesEndWhereTheyShould)
{
    // `answer` is sent byte for byte, status line and headers included; `status` and `body` are
    // what the caller should see once interim heads have been dropped.
    struct Case {
        const char *name;
        QByteArray method;
        QByteArray answer;
        int status;
        QByteArray body;
    };
    // The 204, 304 and HEAD cases announce 5 bytes and send none. A client that believed the
    // length would wait for them or report a reply cut short; the right result is an empty body.
    // The case without a length takes everything up to the close as its body.
    const Case cases[] = {
        {"100 before the answer", "POST", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         200, "ok"},
        {"102, 102, then a 401", "POST",
         "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 102 Processing\r\nX-A: b\r\n\r\n"
         "HTTP/1.1 401 Unauthorized\r\nContent-Length: 4\r\n\r\nnope",
         401, "nope"},
        {"103 with hints", "GET", "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx",
         200, "x"},
        {"204 with a length", "GET", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", 204, ""},
        {"304", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n", 304, ""},
        {"HEAD", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 200, ""},
        {"until the close", "GET", "HTTP/1.1 200 OK\r\n\r\nall of it", 200, "all of it"},
        {"LF only, folded header", "GET", "HTTP/1.1 403 Forbidden\nX-A: one\n two\nContent-Length: 1\n\nx", 403, "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpFixture f(GetParam());
        f.server.enqueue(LocalHttpServer::wire(c.answer));
        f.server.enqueue(LocalHttpServer::wire(c.answer));
        HttpRequest request = get(f.server.url(u"/x"_s));
        request.method = c.method;
        const auto response = test::await(f.client.send(request));
        ASSERT_TRUE(response) << response.error().message().toStdString();
        EXPECT_EQ(response->statusCode, c.status);
        EXPECT_EQ(response->body, c.body);
        // HEAD is tried with `send` alone. Its second reply stays in the queue and goes away with
        // this round's fixture.
        if (c.method == "HEAD")
            continue;
        auto stream = test::await(f.client.open(request));
        ASSERT_TRUE(stream) << stream.error().message().toStdString();
        EXPECT_EQ((*stream)->statusCode(), c.status);
        // The fallback "?" keeps a failed read apart from an empty body, which several cases
        // expect; none of them expects "?".
        EXPECT_EQ(test::await((*stream)->read(100)).value_or("?"), c.body);
    }
    HttpFixture f(GetParam());
    f.server.enqueue(LocalHttpServer::wire("SSH-2.0-OpenSSH\r\n\r\n"));
    const auto refused = test::await(f.client.send(get(f.server.url(u"/x"_s))));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpError::Kind::transport);
    EXPECT_EQ(refused.error().message(), u"The server's response is not valid HTTP."_s);
    // No bytes at all, then the close. This gets a text of its own, different from the one for
    // bytes that are not HTTP, and still counts as reached because the server had taken the
    // request.
    f.server.enqueue(LocalHttpServer::wire({}));
    const auto nothing = test::await(f.client.send(get(f.server.url(u"/x"_s))));
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().message(), u"The server closed the connection without answering."_s);
    EXPECT_TRUE(nothing.error().reached);
}

// The status is the one libcurl read from the status line, and a head that is not HTTP (a
// status line without a version, a NUL byte in a line, a head that never ends) is refused
// with one text: whichever way its bytes arrive, at once, in two writes split at any place,
// or a byte at a time.
TEST_P(HttpClientOverBoth, AHeadIsReadTheSameHoweverItsBytesArrive)
{
    using namespace std::string_view_literals;
    // Takes a view with a length, because a byte array made from a plain literal stops at the
    // first NUL and would cut the very cases that contain one.
    const auto bytes = [](std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); };
    struct Case {
        const char *name;
        QByteArray answer;
        int status; // 0: refused
        QByteArray body;
    };
    // The two heads that never end stop before the blank line, and the connection then closes.
    // They are refused although status line and headers were fine so far, one of them even with a
    // length.
    const Case cases[] = {
        {"no version", "HTTP/x 200 OK\r\nContent-Length: 2\r\n\r\nok", 0, {}},
        {"no version after an interim answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/x 200 OK\r\nContent-Length: 2\r\n\r\nok",
         0, {}},
        {"a NUL in the status line", bytes("HTTP/1.1 200 O\0K\r\nContent-Length: 2\r\n\r\nok"sv), 0, {}},
        {"a NUL in a header", bytes("HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 2\r\n\r\nok"sv), 0, {}},
        {"a NUL in an interim head",
         bytes("HTTP/1.1 100 Go\0\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"sv), 0, {}},
        {"a head that never ends", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", 0, {}},
        {"a head that never ends, after its length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", 0, {}},
        {"a status without a reason", "HTTP/1.1 401\r\nContent-Length: 4\r\n\r\nnope", 401, "nope"},
        {"hints, then a 403", "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 403 Forbidden\r\n\r\nx", 403,
         "x"},
        {"HTTP/1.0 until the close", "HTTP/1.0 200 OK\r\n\r\nall", 200, "all"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::pair<QString, QList<QByteArray>>> arrivals{{u"at once"_s, {c.answer}}};
        // Starts at 1 and stops before the end, so both writes hold at least one byte. The first
        // case is 38 bytes long and so has 37 splits; with the arrival at once and the one byte by
        // byte that makes 39 rounds.
        for (qsizetype at = 1; at < c.answer.size(); ++at)
            arrivals.append({u"split at %1"_s.arg(at), {c.answer.left(at), c.answer.mid(at)}});
        QList<QByteArray> single;
        for (const char byte : c.answer)
            single.append(QByteArray(1, byte));
        arrivals.append({u"a byte at a time"_s, single});
        // Shared by all arrivals of a case, so each round also shows that the client works on
        // after the answers it refused before.
        HttpFixture f(GetParam());
        for (const auto &[how, writes] : arrivals) {
            SCOPED_TRACE(how.toStdString());
            // The writes already contain the status line and the headers, so the reply is marked
            // raw and its status argument plays no part in the expectations.
            LocalHttpServer::Reply reply = LocalHttpServer::chunked(0, writes);
            reply.raw = true;
            f.server.enqueue(reply);
            // Streaming is tried only for the two extreme arrivals. The second reply is queued
            // under the same condition: one left over would be taken by the next round, which
            // would then test the wrong split.
            const bool streamed = how == u"at once"_s || how == u"a byte at a time"_s;
            if (streamed)
                f.server.enqueue(reply);
            const auto whole = test::await(f.client.send(get(f.server.url(u"/x"_s))));
            if (c.status == 0) {
                ASSERT_FALSE(whole) << whole->statusCode;
                EXPECT_EQ(whole.error().message(), u"The server's response is not valid HTTP."_s);
                EXPECT_TRUE(whole.error().reached);
            } else {
                ASSERT_TRUE(whole) << whole.error().message().toStdString();
                EXPECT_EQ(whole->statusCode, c.status);
                EXPECT_EQ(whole->body, c.body);
            }
            if (!streamed)
                continue;
            auto stream = test::await(f.client.open(get(f.server.url(u"/x"_s))));
            if (c.status == 0) {
                // The refusal comes from `open` itself, so a caller never holds a stream whose
                // head was not valid.
                ASSERT_FALSE(stream);
                EXPECT_EQ(stream.error().message(), u"The server's response is not valid HTTP."_s);
            } else {
                ASSERT_TRUE(stream) << stream.error().message().toStdString();
                EXPECT_EQ((*stream)->statusCode(), c.status);
                EXPECT_EQ(test::await((*stream)->read(100)).value_or("?"), c.body);
            }
        }
    }
}

TEST_P(HttpClientOverBoth, ASilentServerTimesOutAfterTheGivenInterval)
{
    HttpFixture f(GetParam());
    LocalHttpServer::Reply silent;
    silent.sendHead = false;
    silent.end = End::stall;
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
    EXPECT_EQ(response.error().message(), u"The server took the request but sent no answer within 30 seconds (Tavro's limit)."_s);
    EXPECT_TRUE(response.error().reached);
}

TEST_P(HttpClientOverBoth, TheTimeOutRestartsWhenTheServerSendsSomething)
{
    HttpFixture f(GetParam());
    // Two lines and then silence with the connection open, so that only the time-out can end the
    // stream.
    LocalHttpServer::Reply reply = LocalHttpServer::chunked(200, {"a\n", "b\n"});
    reply.end = End::stall;
    f.server.enqueue(reply);
    HttpRequest request = get(f.server.url(u"/s"_s));
    request.timeout = 90s;
    // Each line is news from the server: 89 s later the request still lives.
    const auto onLine = [&f](const QList<QByteArray> &got) {
        // After the first line the clock stands at 89 s of 90 and the second line starts the count
        // again. After that one it moves 89 s and 1 s more, which reaches the limit. In all 179 s
        // pass, so a time-out that never restarted would have lost the second line.
        f.clock.advance(89s);
        if (got.size() == 2)
            f.clock.advance(1s);
    };
    const auto got = test::await(lines(f.client, request, {}, onLine));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, HttpError::Kind::timedOut);
    EXPECT_EQ(got.error().message(),
              u"The server sent nothing more of its reply for 90 seconds (Tavro's limit), so Tavro stopped waiting."_s);
}

// A stream whose news is whole events is never cut while they keep coming, however long it
// runs: an event a minute for eight minutes. One that sends lines but no whole event is cut
// once the idle limit has passed since its last one.
TEST_P(HttpClientOverBoth, AStreamOfWholeEventsRunsPastFiveMinutesAndATrickleIsCut)
{
    HttpFixture f(GetParam());
    QList<QByteArray> steady;
    for (int i = 0; i < 8; ++i)
        steady.append("data: " + QByteArray::number(i) + "\n\n");
    // Each write is one whole event. A paced reply sends its next write only when `sendNextChunk`
    // is called, so the test decides at which clock time an event arrives.
    LocalHttpServer::Reply reply = LocalHttpServer::chunked(200, steady);
    reply.paced = true;
    f.server.enqueue(reply);
    // Only the first write ends in a blank line. The others are complete lines but complete no
    // event, so under progress by events they do not restart the idle limit.
    LocalHttpServer::Reply trickle = LocalHttpServer::chunked(200, {"data: first\n\n", "data: x\n", "data: y\n", "data: z\n"});
    trickle.paced = true;
    trickle.end = End::stall;
    f.server.enqueue(trickle);
    // Sends the first write of either request. The timer of zero puts the call off until the event
    // loop runs again, after the handling of the signal has finished. Later writes are asked for
    // by the line callbacks.
    QObject::connect(&f.server, &LocalHttpServer::requestReceived, &f.server,
                     [&f] { QTimer::singleShot(0, &f.server, [&f] { f.server.sendNextChunk(); }); });
    HttpRequest request = get(f.server.url(u"/v1/chat/completions"_s));
    request.timeout = 90s;
    request.progress = HttpRequest::Progress::events;
    // Takes away the overall limit, so the idle limit is the only one that could end the stream.
    request.totalTimeout.reset();
    // A minute between events, the next asked for once one has been read.
    const auto paced = [&f](const QList<QByteArray> &got) {
        // An event gives two lines, and only the blank second one passes this test, so the clock
        // moves once for each event and not once for each line.
        if (!got.last().isEmpty())
            return;
        f.clock.advance(60s);
        f.server.sendNextChunk();
    };
    const QDateTime start = f.clock.now();
    const auto got = test::await(lines(f.client, request, {}, paced));
    ASSERT_TRUE(got) << got.error().message().toStdString();
    // Eight events of two lines each.
    EXPECT_EQ(got->size(), 16);
    // Seven gaps of 60 s between eight events are 420 s, far beyond the idle limit of 90 s; the
    // callback after the last event adds another minute.
    EXPECT_GE(start.secsTo(f.clock.now()), 420) << "past five minutes, and not cut";

    QList<QByteArray> seen;
    // Here the clock moves 60 s with every line, whether or not it ends an event. Two steps
    // without a new event are 120 s and pass the limit of 90 s, though something arrived after
    // each of them.
    const auto cut = test::await(lines(f.client, request, {}, [&](const QList<QByteArray> &l) {
        seen = l;
        f.clock.advance(60s);
        f.server.sendNextChunk();
    }));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, HttpError::Kind::timedOut);
    EXPECT_EQ(cut.error().message(),
              u"The server sent no new part of its reply for 90 seconds (Tavro's limit), so Tavro stopped waiting."_s);
    EXPECT_TRUE(cut.error().reached);
    EXPECT_EQ(seen.first(), QByteArray("data: first"));
    EXPECT_FALSE(seen.contains("data: y")) << "cut 90 s after the last whole event";
    EXPECT_EQ(f.clock.pendingSleeps(), 0);
}

// A whole reply has an overall limit of Tavro's own, however steadily it trickles.
TEST_P(HttpClientOverBoth, AWholeReplyThatTricklesEndsAtItsOverallLimit)
{
    HttpFixture f(GetParam());
    // Twenty single bytes, more than the limit leaves time for, so the reply cannot run out before
    // the client gives up.
    LocalHttpServer::Reply reply = LocalHttpServer::chunked(200, QList<QByteArray>(20, "x"));
    reply.paced = true;
    reply.end = End::stall;
    f.server.enqueue(reply);
    QObject::connect(&f.server, &LocalHttpServer::requestReceived, &f.server,
                     [&f] { QTimer::singleShot(0, &f.server, [&f] { f.server.sendNextChunk(); }); });
    HttpRequest request = get(f.server.url(u"/s"_s));
    request.timeout = 60s;
    request.totalTimeout = 120s;
    auto stream = test::await(f.client.open(request));
    ASSERT_TRUE(stream) << stream.error().message().toStdString();
    // A byte every 59 s: never silent for the time-out.
    int bytes = 0;
    std::optional<HttpError> failed;
    // Leaves only through an error. Each round reads one byte, lets 59 s pass, one less than the
    // idle limit, and then asks the server for the next byte.
    while (!failed) {
        auto byte = test::await((*stream)->read(1));
        if (!byte) {
            failed = byte.error();
            break;
        }
        ++bytes;
        f.clock.advance(59s);
        f.server.sendNextChunk();
    }
    EXPECT_EQ(failed->kind, HttpError::Kind::timedOut);
    EXPECT_EQ(failed->message(), u"The server was still sending its reply after 2 minutes (Tavro's limit for a "
                                 "whole reply), so Tavro stopped waiting."_s);
    EXPECT_TRUE(failed->reached);
    // The bytes are read at 0, 59 and 118 s. The step after the third brings the clock to 177 s,
    // past the 120 s allowed, so the fourth read fails.
    EXPECT_EQ(bytes, 3) << "the bytes of the first 120 s";
    EXPECT_EQ(f.clock.pendingSleeps(), 0);
}

TEST_P(HttpClientOverBoth, CancellingAbortsAtOnce)
{
    HttpFixture f(GetParam());
    // Both lines are in one write, and the connection then stays open. Nothing but the
    // cancellation can therefore end the stream.
    LocalHttpServer::Reply reply = LocalHttpServer::chunked(200, {"a\nb\n"});
    reply.end = End::stall;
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
    // Only the stream from above was recorded; the request with the spent token never reached the
    // server.
    EXPECT_EQ(f.server.requests().size(), 1);

    // Cancelled while the server is silent: the request ends at once, on no clock.
    LocalHttpServer::Reply silent;
    silent.sendHead = false;
    silent.end = End::stall;
    f.server.enqueue(silent);
    CancelSource later;
    // Cancels once the server has the request and is keeping silent. The clock is not moved in
    // this part, so a time-out cannot be what ends the wait.
    QObject::connect(&f.server, &LocalHttpServer::stalled, &f.server, [&later] { later.cancel(); });
    const auto waited = test::await(f.client.send(get(f.server.url(u"/slow"_s)), later.token()));
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().kind, HttpError::Kind::cancelled);
}

TEST_P(HttpClientOverBoth, ReadGivesAtMostTheAskedBytes)
{
    HttpFixture f(GetParam());
    // 1400 bytes in two writes, with the border at 700 inside the range that is asked for.
    f.server.enqueue(LocalHttpServer::chunked(500, {QByteArray(700, 'a'), QByteArray(700, 'b')}));
    f.server.enqueue(LocalHttpServer::body(500, "short"));
    auto stream = test::await(f.client.open(get(f.server.url(u"/e"_s))));
    ASSERT_TRUE(stream);
    EXPECT_EQ((*stream)->statusCode(), 500);
    const auto first = test::await((*stream)->read(1200));
    ASSERT_TRUE(first);
    // The read does not stop at the border of a write: it goes on to 1200 bytes, 700 from the
    // first and 500 from the second, and leaves the other 200 in the stream.
    EXPECT_EQ(*first, QByteArray(700, 'a') + QByteArray(500, 'b'));
    // Opened while the first stream still has unread bytes, so the two must not get in each
    // other's way. This body ends after 5 bytes, and the read returns those instead of waiting for
    // 1200.
    auto shortStream = test::await(f.client.open(get(f.server.url(u"/e"_s))));
    ASSERT_TRUE(shortStream);
    EXPECT_EQ(test::await((*shortStream)->read(1200)).value(), QByteArray("short"));
}

TEST_P(HttpClientOverBoth, ARefusedConnectionSaysSo)
{
    quint16 closedPort = 0;
    {
        // Port 0 lets the system choose a free port. The probe is destroyed at the end of the
        // block, which closes the port again and leaves a number on which nobody listens.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    ManualClock clock;
    // Needs no test authority even in the https run: the connection is refused before any
    // certificate is exchanged.
    HttpClient client(clock);
    const QString scheme = GetParam() == Scheme::http ? u"http"_s : u"https"_s;
    const auto refused = test::await(client.send(get(QUrl(u"%1://127.0.0.1:%2/v1"_s.arg(scheme).arg(closedPort)))));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpError::Kind::transport);
    EXPECT_EQ(refused.error().message(), u"Connection refused"_s);
    // Not reached, in contrast to a server that accepts and then closes without a word.
    EXPECT_FALSE(refused.error().reached);
}

// This computer is always reached directly, whatever proxy the environment names.
TEST_P(HttpClientOverBoth, LoopbackIsReachedDirectlyPastAnyProxy)
{
    HttpFixture f(GetParam());
    f.server.enqueue(LocalHttpServer::body(200, "direct"));
    f.server.enqueue(LocalHttpServer::body(200, "direct"));
    // Points every proxy variable at a port that is not the test server, so a request that went
    // through a proxy would not come back with "direct". The exception lists are overridden as
    // well, so a setting on the machine that runs the tests cannot cause the bypass. libcurl reads
    // `http_proxy` in lower case only, which is why it has no upper-case twin here.
    const test::ScopedEnvironment proxies{{"http_proxy", "http://127.0.0.1:9"},  {"https_proxy", "http://127.0.0.1:9"},
                                          {"HTTPS_PROXY", "http://127.0.0.1:9"}, {"ALL_PROXY", "http://127.0.0.1:9"},
                                          {"no_proxy", {}},                      {"NO_PROXY", {}}};
    const auto response = test::await(f.client.send(get(f.server.url(u"/v1/models"_s))));
    ASSERT_TRUE(response) << response.error().message().toStdString();
    EXPECT_EQ(response->body, QByteArray("direct"));
    // The same server by name, since a check that knew only the numeric loopback address would
    // send this one to the proxy.
    QUrl byName = f.server.url(u"/v1/models"_s);
    byName.setHost(u"localhost"_s);
    const auto named = test::await(f.client.send(get(byName)));
    ASSERT_TRUE(named) << named.error().message().toStdString();
    EXPECT_EQ(named->body, QByteArray("direct"));
}

// ---- One scheme ----

// Another machine is reached through the proxy the environment names, as libcurl reads it.
TEST(HttpClient, AnotherMachineGoesThroughTheProxyOfTheEnvironment)
{
    // Its server plays the proxy here, not the target, and answers in the target's place.
    HttpFixture f;
    f.server.enqueue(LocalHttpServer::body(200, "through the proxy"));
    f.server.enqueue(LocalHttpServer::body(502, "no tunnel"));
    const QByteArray proxy = f.server.url().toEncoded();
    {
        const test::ScopedEnvironment environment{{"http_proxy", proxy}, {"no_proxy", {}}, {"NO_PROXY", {}}};
        // The address belongs to a block reserved for documentation, so no real machine should
        // answer, and the reply can only come from the proxy.
        const auto response = test::await(f.client.send(get(QUrl(u"http://192.0.2.10:8080/v1/models"_s))));
        ASSERT_TRUE(response) << response.error().message().toStdString();
        EXPECT_EQ(response->body, QByteArray("through the proxy"));
    }
    {
        const test::ScopedEnvironment environment{{"https_proxy", proxy}, {"no_proxy", {}}, {"NO_PROXY", {}}};
        // For https the proxy is first asked for a tunnel. It answers 502, so the request itself
        // is never sent, and the error names the host and the proxy's status instead of passing
        // the 502 on as a response.
        const auto tunnel = test::await(f.client.send(get(QUrl(u"https://192.0.2.10/v1/models"_s))));
        ASSERT_FALSE(tunnel);
        EXPECT_EQ(tunnel.error().message(), u"The proxy refused the connection to 192.0.2.10 (HTTP 502)."_s);
    }
    ASSERT_EQ(f.server.requests().size(), 2);
    // Over http the proxy receives the full address as the target, because it has to know where to
    // forward the request. Over https it receives CONNECT with host and port, where 443 is filled
    // in although the address names no port.
    EXPECT_EQ(f.server.requests()[0].target, QByteArray("http://192.0.2.10:8080/v1/models"));
    EXPECT_EQ(f.server.requests()[1].method, QByteArray("CONNECT"));
    EXPECT_EQ(f.server.requests()[1].target, QByteArray("192.0.2.10:443"));
}

// The system's certificates are trusted, and a server they do not vouch for is refused
// with a text that says so, before anything is sent.
TEST(HttpClient, ACertificateTheSystemDoesNotTrustIsRefused)
{
    LocalHttpServer server(Scheme::https);
    server.enqueue(LocalHttpServer::body(200, "secret reply"));
    ManualClock clock;
    // Built without the authority file that the fixture passes, so it falls back on the system's
    // certificates, which do not include the test authority.
    HttpClient systemTrust(clock);
    HttpRequest request = get(server.url(u"/v1/chat/completions"_s));
    request.method = "POST";
    request.headers = {{"Authorization", "Bearer sk-1"}};
    request.carriesKey = true;
    const auto refused = test::await(systemTrust.send(request));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpError::Kind::untrustedCertificate);
    EXPECT_EQ(refused.error().message(), u"The server's certificate is not trusted by this system, so nothing was sent."_s);
    EXPECT_FALSE(refused.error().reached);
    // Nothing recorded means that the key in the Authorization header did not leave the client:
    // the handshake failed before the request was written.
    EXPECT_TRUE(server.requests().isEmpty());
}

// A client that trusts the server's authority still refuses a certificate made out to
// another name, one signed by no authority it knows, and one that has expired, each with
// what is wrong with it, before anything is sent; whole and streamed.
TEST(HttpClient, ACertificateIsRefusedForWhatIsWrongWithIt)
{
    const test::RefusedCertificates &refused = test::refusedCertificates();
    // Stops here with the helper's own error if the certificates could not be made; otherwise the
    // cases would fail for reasons that have nothing to do with the client.
    ASSERT_TRUE(refused.ok()) << refused.error.toStdString();
    const QString otherName = u"The server's certificate is not made out to %1, so nothing was sent."_s;
    // `certificate` is what the server presents, `host` the name the client asks for, and an empty
    // `text` marks a case that has to succeed.
    struct Case {
        const char *name;
        QString certificate;
        QString host;
        QString text;
    };
    // The last case is the control: same client, same kind of server, its ordinary certificate.
    // Because it succeeds, the refusals before it must come from the certificates and not from the
    // set-up.
    const Case cases[] = {
        {"another name", refused.otherName, u"127.0.0.1"_s, otherName.arg(u"127.0.0.1"_s)},
        {"another name, asked by name", refused.otherName, u"localhost"_s, otherName.arg(u"localhost"_s)},
        {"another common name", refused.otherCommonName, u"127.0.0.1"_s, otherName.arg(u"127.0.0.1"_s)},
        {"signed by itself", refused.unknownAuthority, u"127.0.0.1"_s,
         u"The server's certificate is not trusted by this system, so nothing was sent."_s},
        {"expired", refused.expired, u"localhost"_s, u"The server's certificate has expired, so nothing was sent."_s},
        {"its own", {}, u"localhost"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpFixture f; // for its client, which trusts the authority
        // A second server beside the fixture's own, which stays unused. Only this one presents the
        // certificate of the case.
        LocalHttpServer server(test::testCertificates().serverConfiguration(c.certificate));
        server.enqueue(LocalHttpServer::body(200, "secret reply"));
        server.enqueue(LocalHttpServer::chunked(200, {"secret\n", "reply\n"}));
        HttpRequest request = get(server.url(u"/v1/chat/completions"_s));
        // Changes the name that is asked for but not the port, so the same server is reached
        // either way. The certificate is checked against this name, which is why it also appears
        // in the message.
        request.url.setHost(c.host);
        request.method = "POST";
        request.headers = {{"Authorization", "Bearer sk-1"}};
        request.carriesKey = true;
        const auto whole = test::await(f.client.send(request));
        const auto streamed = test::await(lines(f.client, request));
        if (c.text.isEmpty()) {
            ASSERT_TRUE(whole) << whole.error().message().toStdString();
            EXPECT_EQ(whole->body, QByteArray("secret reply"));
            ASSERT_TRUE(streamed) << streamed.error().message().toStdString();
            EXPECT_EQ(*streamed, (QList<QByteArray>{"secret", "reply"}));
            continue;
        }
        ASSERT_FALSE(whole);
        ASSERT_FALSE(streamed);
        // Both ways of asking have to fail alike, so one set of checks covers them.
        for (const HttpError &failed : {whole.error(), streamed.error()}) {
            EXPECT_EQ(failed.kind, HttpError::Kind::untrustedCertificate);
            EXPECT_EQ(failed.message(), c.text);
            EXPECT_FALSE(failed.reached);
        }
        EXPECT_TRUE(server.requests().isEmpty());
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
    // If the split CR LF were counted as two line ends, an empty line would stand between "four"
    // and "five". The Unicode separators stay inside their line, as they are not line ends here.
    // The two empty lines come from the second LF after "too" and from the CR LF on its own, and
    // "last" counts although no line end follows it.
    const QList<QByteArray> expected{"one", "two", "three", "four",
                                     "five\u2028still five\xc2\x85 and \xe2\x80\xa9 too", "", "", "last"};
    EXPECT_EQ(*got, expected);
    // A CR at the end of a write might still be followed by its LF. Here the next write starts
    // with "b" and later the body ends, so in both places the CR has to stand as a line end by
    // itself.
    f.server.enqueue(LocalHttpServer::chunked(200, {"a\r", "b\r"}));
    const auto cr = test::await(lines(f.client, get(f.server.url(u"/s"_s))));
    ASSERT_TRUE(cr);
    EXPECT_EQ(*cr, (QList<QByteArray>{"a", "b"})) << "a body ending in CR gives no extra line";
}

TEST(HttpClient, AKeyTravelsOnlyOverHttpsOrToThisComputer)
{
    struct Case {
        const char *url;
        bool allowed;
    };
    // Covers the near misses too: scheme and host in capitals, another address of the loopback
    // block, a host that merely begins with "localhost", and a loopback address under a scheme
    // that is neither http nor https. Private networks do not count as this computer.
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
    // Carries no key header at all: the `carriesKey` flag alone makes the client refuse, so code
    // that puts a key into a request has to set it.
    HttpRequest request = get(QUrl(u"http://192.0.2.10:1234/v1/models"_s));
    request.carriesKey = true;
    const auto refused = test::await(f.client.send(request));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpError::Kind::insecureTransport);
    EXPECT_TRUE(refused.error().message().contains(u"HTTPS"_s));
    const auto refusedStream = test::await(f.client.open(request));
    ASSERT_FALSE(refusedStream);
    EXPECT_EQ(refusedStream.error().kind, HttpError::Kind::insecureTransport);
    // No other kind of address is asked for at all.
    const auto file = test::await(f.client.send(get(QUrl(u"file:///etc/passwd"_s))));
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message(), u"The address is not an http:// or https:// address."_s);
}

TEST(HttpClient, RedactionReplacesOnlyANonEmptyKey)
{
    // Both occurrences are replaced, and the text around them is kept.
    EXPECT_EQ(http::redacted(u"bad key sk-1 (sk-1)"_s, u"sk-1"_s), u"bad key [redacted] ([redacted])"_s);
    // The comparison minds the case: a text that differs from the key only in capitals is left
    // alone.
    EXPECT_EQ(http::redacted(u"bad key SK-1"_s, u"sk-1"_s), u"bad key SK-1"_s);
    // An empty key must change nothing. A plain replacement of an empty string would match at each
    // position and scatter the marker through the text.
    EXPECT_EQ(http::redacted(u"bad key"_s, QString()), u"bad key"_s);
    // A key saved with white space is redacted as sent and as providers echo it.
    EXPECT_EQ(http::redacted(u"got ' sk-1\n' and sk-1"_s, u" sk-1\n"_s), u"got '[redacted]' and [redacted]"_s);
}

// A client copied from another shares its transport, which outlives the first.
TEST(HttpClient, ACopyKeepsWorkingWhenTheOriginalIsGone)
{
    HttpFixture f;
    f.server.enqueue(LocalHttpServer::chunked(200, {"one\n", "two\n"}, 5));
    auto original = std::make_unique<HttpClient>(f.clock);
    HttpClient copy = *original;
    // The task starts to run as soon as it is called, so the request is already under way before
    // the original goes. `lines` holds `copy` by reference, which is why `copy` has to stay alive
    // until the await is done.
    auto running = lines(copy, get(f.server.url(u"/s"_s)));
    // Destroys the original in the middle of the request. If the transport belonged to it alone,
    // the copy's stream would lose its connection here.
    original.reset();
    const auto got = test::await(std::move(running));
    ASSERT_TRUE(got) << got.error().message().toStdString();
    EXPECT_EQ(*got, (QList<QByteArray>{"one", "two"}));
}

} // namespace
