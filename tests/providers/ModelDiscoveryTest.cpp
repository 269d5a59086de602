/*
 * Checks how a provider's model list is fetched over HTTP, using a local server that plays back
 * queued replies. DiscoveryFixture joins a clock, an HTTP client, the discovery service and the
 * server; a test queues a reply, calls fetch, then looks at the result and at the requests the
 * server received. The tests cover the accepted shapes of list, the address and headers sent, the
 * text of each failure, and transport errors that pass through with their own type.
 */
#include "services/ModelDiscoveryService.h"

#include "support/Coro.h"
#include "providers/ProviderTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::LocalHttpServer;

namespace {

// Holds one isolated client and server. Member order matters: the client is built from the clock
// and the discovery service from the client, so each must be declared after what it uses.
struct DiscoveryFixture {
    explicit DiscoveryFixture(LocalHttpServer::Scheme scheme = LocalHttpServer::Scheme::http)
        : server(scheme)
    {
    }
    ManualClock clock;
    // The client is given the test authority's certificate so that the https variant of the local
    // server can be verified.
    HttpClient http{clock, {.certificateAuthorityFile = test::testCertificatePaths().authorityFile}};
    ModelDiscoveryService discovery{http};
    LocalHttpServer server;

    // Waits for the result, so tests read as plain calls. Only an absent base is replaced by the
    // server's own address; an empty string is passed on as given, which the invalid-address cases
    // rely on.
    std::expected<QStringList, ModelDiscoveryFailure> fetch(std::optional<QString> key = std::nullopt,
                                                            std::optional<QString> base = std::nullopt,
                                                            CancelToken token = {})
    {
        return test::await(discovery.fetchModels(base.value_or(server.baseAddress(u"/v1"_s)), key, token));
    }
};

TEST(ModelDiscovery, ReadsEveryShapeOfModelList)
{
    struct Case {
        const char *name;
        QByteArray body;
        QStringList ids;
    };
    // Entries may be strings or objects with an id, name or model. An id that is present but not a
    // string drops the entry, even beside a usable name: {"id":5,"name":"e"} gives nothing. Names
    // are trimmed (" f " becomes "f") and blank ones dropped. Sorting ignores case and is stable,
    // so Beta, beta, alpha, BETA becomes alpha, Beta, beta, BETA; a case-sensitive sort would put
    // BETA first.
    const Case cases[] = {
        {"data array of mixed items",
         R"({"object":"list","data":[{"id":"b"},{"id":"A"},"c",{"name":"d"},{"id":5,"name":"e"},{"model":" f "},""]})",
         {u"A"_s, u"b"_s, u"c"_s, u"d"_s, u"f"_s}},
        {"data not a list, models is", R"({"data":"x","models":["m1"]})", {u"m1"_s}},
        {"top-level array", R"(["z-model", "a-model", " "])", {u"a-model"_s, u"z-model"_s}},
        {"duplicates stay", R"({"models":[{"name":"x"},{"id":"x"}]})", {u"x"_s, u"x"_s}},
        {"equal ignoring case keeps the response order", R"({"data":["Beta","beta","alpha","BETA"]})",
         {u"alpha"_s, u"Beta"_s, u"beta"_s, u"BETA"_s}},
        {"null id gives nothing", R"({"data":[{"id":null,"name":"n"},{"id":"ok"},[1],7]})", {u"ok"_s}},
    };
    for (const Case &c : cases) {
        DiscoveryFixture f;
        f.server.enqueue(LocalHttpServer::body(200, c.body, {{"Content-Type", "application/json"}}));
        const auto ids = f.fetch();
        // The streamed text is evaluated only when the assertion fails, so error() is not called
        // on a successful result.
        ASSERT_TRUE(ids) << c.name << ": " << ids.error().message().toStdString();
        EXPECT_EQ(*ids, c.ids) << c.name;
    }
}

TEST(ModelDiscovery, RequestsTheModelsAddressWithTheKeyOnlyWhenThereIsOne)
{
    struct Case {
        std::optional<QString> key;
        std::optional<QByteArray> authorization;
    };
    // A blank key counts as no key and sends no header at all. In the last case the two spaces
    // after Bearer are the separator and the key's own leading space.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {u"   "_s, std::nullopt},
        {u""_s, std::nullopt},
        {u" sk-1"_s, QByteArray("Bearer  sk-1")}, // exactly as passed, not trimmed
    };
    for (const Case &c : cases) {
        DiscoveryFixture f;
        f.server.enqueue(LocalHttpServer::body(200, R"({"data":[{"id":"m"}]})"));
        // Leading spaces and repeated trailing slashes must both go, so that "  …/v1//" still
        // requests /v1/models.
        const auto ids = f.fetch(c.key, u"  "_s + f.server.baseAddress(u"/v1//"_s));
        ASSERT_TRUE(ids) << ids.error().message().toStdString();
        ASSERT_EQ(f.server.requests().size(), 1);
        const auto &request = f.server.requests().first();
        EXPECT_EQ(request.method, QByteArray("GET"));
        EXPECT_EQ(request.target, QByteArray("/v1/models"));
        EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
        EXPECT_EQ(request.header("Authorization"), c.authorization);
        EXPECT_TRUE(request.body.isEmpty());
    }
    // An encoded "/" in the base address is sent as it was written.
    DiscoveryFixture f;
    f.server.enqueue(LocalHttpServer::body(200, R"({"data":[{"id":"m"}]})"));
    // Decoding %2F would turn one path segment into two and address a different resource.
    ASSERT_TRUE(f.fetch(std::nullopt, f.server.baseAddress(u"/team%2Fone/v1/"_s)));
    EXPECT_EQ(f.server.requests().first().target, QByteArray("/team%2Fone/v1/models"));
}

TEST(ModelDiscovery, FailuresAndTheirTexts)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        std::optional<QString> key;
        QString message;
    };
    // The server's own error message wins when the body has one, with every occurrence of the key
    // replaced. Otherwise the text gives the HTTP status. A 200 reply without a single usable name
    // is a failure too.
    const Case cases[] = {
        {"error body", 404, R"({"error":{"message":"No such model"}})", u"k"_s, u"No such model"_s},
        {"key redacted", 401, R"({"error":{"message":"Key sk-9 is wrong; sk-9"}})", u"sk-9"_s,
         u"Key [redacted] is wrong; [redacted]"_s},
        {"no key, nothing redacted", 401, R"({"error":{"message":"Key sk-9 is wrong"}})", std::nullopt,
         u"Key sk-9 is wrong"_s},
        {"html", 500, "<html><body>oops</body></html>", u"k"_s, u"Model refresh failed with HTTP 500."_s},
        {"no models", 200, R"({"object":"list"})", u"k"_s, u"The provider did not return any models."_s},
        {"only empty ids", 200, R"({"data":["", " ", {"id":3}]})", u"k"_s, u"The provider did not return any models."_s},
    };
    for (const auto scheme : test::kBothSchemes) {
        SCOPED_TRACE(test::schemeName(scheme));
        for (const Case &c : cases) {
            DiscoveryFixture f(scheme);
            f.server.enqueue(LocalHttpServer::body(c.status, c.body));
            const auto ids = f.fetch(c.key);
            ASSERT_FALSE(ids) << c.name;
            // as<> gives null for any other error type, so this checks the kind of failure apart
            // from its text.
            EXPECT_NE(ids.error().as<ModelDiscoveryError>(), nullptr) << c.name;
            EXPECT_EQ(ids.error().message(), c.message) << c.name;
        }
        // A redirect elsewhere reads the same on both schemes.
        DiscoveryFixture f(scheme);
        // The redirect target is a live server of the same scheme, so its empty request list shows
        // that the redirect, and the key with it, was not followed.
        LocalHttpServer other(scheme);
        f.server.enqueue(LocalHttpServer::body(302, "", {{"Location", other.url(u"/v1/models"_s).toEncoded()}}));
        const auto moved = f.fetch(u"sk-1"_s);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().message(),
                  u"The server redirected the request to another address, which is not followed."_s);
        EXPECT_TRUE(other.requests().isEmpty());
    }

    DiscoveryFixture f;
    f.server.enqueue(LocalHttpServer::body(200, "not json"));
    const auto unreadable = f.fetch();
    ASSERT_FALSE(unreadable);
    // A successful reply that is not JSON keeps the parser's error type and is not turned into a
    // ModelDiscoveryError.
    EXPECT_NE(unreadable.error().as<json::JsonError>(), nullptr);

    for (const QString &base : {u""_s, u"  /  "_s, u"nonsense"_s}) {
        const auto invalid = f.fetch(std::nullopt, base);
        ASSERT_FALSE(invalid);
        EXPECT_EQ(invalid.error().message(), u"The provider model endpoint is not valid."_s);
    }
    // Plain http to another machine is refused, while the local server is reached over plain http
    // in this same test.
    const auto refused = f.fetch(u"sk-1"_s, u"http://192.0.2.7/v1"_s);
    ASSERT_FALSE(refused);
    ASSERT_NE(refused.error().as<HttpError>(), nullptr);
    EXPECT_EQ(refused.error().as<HttpError>()->kind, HttpError::Kind::insecureTransport);
    // Only the unreadable reply used the server; the invalid addresses failed without a request to
    // it.
    EXPECT_EQ(f.server.requests().size(), 1);
}

TEST(ModelDiscovery, TransportFailuresPassThrough)
{
    DiscoveryFixture f;
    LocalHttpServer::Reply silent;
    silent.sendHead = false;
    silent.end = LocalHttpServer::Reply::End::stall;
    f.server.enqueue(silent);
    // Time moves only once the server has the request and has gone quiet, so the timeout hits a
    // request in flight. The two steps add up to 30 s on the test clock, without a real wait.
    QObject::connect(&f.server, &LocalHttpServer::stalled, &f.server, [&f] {
        f.clock.advance(29s);
        f.clock.advance(1s);
    });
    const auto timedOut = f.fetch();
    ASSERT_FALSE(timedOut);
    ASSERT_NE(timedOut.error().as<HttpError>(), nullptr);
    EXPECT_EQ(timedOut.error().as<HttpError>()->kind, HttpError::Kind::timedOut);

    // Cancelled while waiting for the server.
    DiscoveryFixture g;
    g.server.enqueue(silent);
    CancelSource source;
    QObject::connect(&g.server, &LocalHttpServer::stalled, &g.server, [&source] { source.cancel(); });
    const auto cancelled = g.fetch(std::nullopt, std::nullopt, source.token());
    ASSERT_FALSE(cancelled);
    ASSERT_NE(cancelled.error().as<HttpError>(), nullptr);
    EXPECT_EQ(cancelled.error().as<HttpError>()->kind, HttpError::Kind::cancelled);

    // Nobody listening.
    quint16 port = 0;
    {
        // Takes a port and gives it up at the end of the block, which leaves a local address where
        // nothing should be listening.
        LocalHttpServer gone;
        port = gone.url().port();
    }
    const auto refused = f.fetch(std::nullopt, u"http://127.0.0.1:%1/v1"_s.arg(port));
    ASSERT_FALSE(refused);
    ASSERT_NE(refused.error().as<HttpError>(), nullptr);
    EXPECT_EQ(refused.error().as<HttpError>()->kind, HttpError::Kind::transport);
}

} // namespace
