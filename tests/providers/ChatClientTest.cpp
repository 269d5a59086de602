/*
 * Runs the chat client against a local HTTP server that plays back queued replies, and checks both
 * the plain send and the token stream. A test queues its replies first, because the server hands
 * them out in order, then awaits the client and looks at the result, the tokens and the requests
 * the server recorded. Time comes from a manual clock that moves only when a test advances it, so
 * limits of a minute or more are reached without waiting. Many tests repeat over http and https,
 * since a broken connection can surface differently under TLS.
 */
#include "services/OpenAICompatibleClient.h"

#include "providers/ProviderTestSupport.h"
#include "support/Coro.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"

#include <QTimer>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tavro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::LocalHttpServer;
using Scheme = LocalHttpServer::Scheme;
using test::kBothSchemes;

namespace {

// The default client sends this key, the Authorization checks spell it out, and several error
// bodies echo it to test redaction. Those literals have to change together with it.
const QString key = u"sk-test-123"_s;

// Builds one server-sent event; the empty line made by the two newlines is what ends it. The
// content is pasted into the JSON without escaping, so a caller writes JSON escapes itself: a
// backslash and n in the argument reach the client as a newline.
QByteArray event(const QString &content)
{
    return uR"(data: {"choices":[{"index":0,"delta":{"content":"%1"}}]})"_s.arg(content).toUtf8() + "\n\n";
}

// The body of a plain, unstreamed answer. As in event(), the content must already be valid inside
// a JSON string.
QByteArray reply(const QString &content)
{
    return uR"({"id":"c1","choices":[{"index":0,"message":{"role":"assistant","content":"%1"}}]})"_s.arg(content).toUtf8();
}

// A body that isn't a JSON object gives an empty object here, so a bad request shows up as failed
// value checks.
QJsonObject bodyOf(const LocalHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// One client environment per scenario. The clock is declared before the HTTP client because
// members are built in declaration order and the client is constructed with it.
struct Fixture {
    explicit Fixture(Scheme scheme = Scheme::http)
        : server(scheme)
    {
    }
    ManualClock clock;
    // Names the test authority, so that the client can accept the certificate the server presents
    // over https.
    HttpClient http{clock, {.certificateAuthorityFile = test::testCertificatePaths().authorityFile}};
    LocalHttpServer server;
    QStringList tokens;
    // Runs after the token has been added to tokens, so a hook sees the current token as the last
    // entry. Tests use it to act at an exact point in the stream: advance the clock, cancel, or
    // release the next chunk.
    std::function<void(const QString &)> afterToken;

    OpenAICompatibleClient client(const QString &apiKey = key, QString base = {})
    {
        // Only a null base is replaced by the server's address. An empty one that isn't null is
        // passed on unchanged, which the invalid address test needs.
        if (base.isNull())
            base = server.baseAddress(u"/v1/"_s);
        return OpenAICompatibleClient(http, ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s, base}, apiKey);
    }

    TokenHandler onToken()
    {
        // Captures the fixture, which therefore has to outlive the stream. The coroutine never
        // suspends, so the token is stored and the hook has run before the client goes on.
        return [this](QString token) -> QCoro::Task<void> {
            tokens.append(token);
            if (afterToken)
                afterToken(token);
            co_return;
        };
    }

    std::expected<QString, ChatClientError> stream(QList<ChatMessage> messages, bool images = true,
                                                   CancelToken token = {})
    {
        // The client is a local of this function; that works because await returns only after the
        // stream has finished.
        auto c = client();
        return test::await(c.stream(std::move(messages), images, onToken(), token));
    }

    std::expected<QString, ChatClientError> streamBody(const QList<QByteArray> &chunks)
    {
        // The reply has to be queued before the request goes out.
        server.enqueue(LocalHttpServer::chunked(200, chunks, 1, {{"Content-Type", "text/event-stream"}}));
        return stream({user(u"hi"_s)});
    }

    static ChatMessage user(const QString &text, QList<ChatAttachment> attachments = {})
    {
        return ChatMessage::make(ChatMessage::Role::user, text, QDateTime::currentDateTimeUtc(), std::move(attachments));
    }
};

// Lets a test compare the error in one expression, whatever came back. A success or an error of
// another type yields a default E, so the comparison decides, with no null to dereference. The
// returned reference may point into the result, so with a temporary result it is valid only within
// the same expression.
template <typename E>
const E &errorAs(const std::expected<QString, ChatClientError> &result)
{
    // Static, because a reference to it is returned.
    static const E none{};
    if (result)
        return none;
    const E *e = result.error().as<E>();
    return e ? *e : none;
}

TEST(ChatClient, SendPostsTheConversationAndReturnsTheTrimmedReply)
{
    for (const Scheme scheme : kBothSchemes) {
        SCOPED_TRACE(test::schemeName(scheme));
        Fixture f(scheme);
        // The doubled backslash leaves a JSON escape in the body, so the client decodes a real
        // newline and has to trim it along with the spaces.
        f.server.enqueue(LocalHttpServer::body(200, reply(u"  Hello there \\n"_s)));
        QList<ChatMessage> messages;
        messages.append(ChatMessage::make(ChatMessage::Role::system, u"Be brief."_s, QDateTime::currentDateTimeUtc()));
        // Together with the system message before and the assistant message after, this makes 32
        // messages. Keeping the last 24 drops the first eight, which are the system message and m0
        // to m6, so the first one sent is m7.
        for (int i = 0; i < 30; ++i)
            messages.append(Fixture::user(u"m%1"_s.arg(i)));
        messages.append(ChatMessage::make(ChatMessage::Role::assistant, u"ok"_s, QDateTime::currentDateTimeUtc()));
        auto client = f.client();
        const auto result = test::await(client.send(messages));
        ASSERT_TRUE(result) << result.error().message().toStdString();
        EXPECT_EQ(*result, u"Hello there"_s);

        ASSERT_EQ(f.server.requests().size(), 1);
        const auto &request = f.server.requests().first();
        EXPECT_EQ(request.method, QByteArray("POST"));
        EXPECT_EQ(request.target, QByteArray("/v1/chat/completions"));
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer sk-test-123"));
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        // The JSON is written in its compact form; an indented one would contain line breaks.
        EXPECT_FALSE(request.body.contains('\n'));
        const QJsonObject body = bodyOf(request);
        EXPECT_EQ(body.value(u"model"_s).toString(), u"local-model"_s);
        EXPECT_EQ(body.value(u"temperature"_s).toDouble(), 0.7);
        // A plain send leaves the key out altogether instead of sending false.
        EXPECT_FALSE(body.contains(u"stream"_s));
        const QJsonArray sent = body.value(u"messages"_s).toArray();
        ASSERT_EQ(sent.size(), 24); // the last 24 only
        EXPECT_EQ(sent.first().toObject().value(u"content"_s).toString(), u"m7"_s);
        // Compares the whole object, so an extra field beside role and content would fail as well.
        EXPECT_EQ(sent.last().toObject(), (QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, u"ok"_s}}));
    }
}

TEST(ChatClient, SendReadsOnlyTheFirstChoiceAndRejectsEmptyOrUnreadableReplies)
{
    Fixture f;
    // The replies are consumed in this order: two choices, blank text, no choices, null content,
    // and a body that isn't JSON. The loops below depend on it.
    f.server.enqueue(LocalHttpServer::body(200, R"({"choices":[{"message":{"content":"one"}},{"message":{"content":"two"}}]})"));
    f.server.enqueue(LocalHttpServer::body(200, reply(u"   "_s)));
    f.server.enqueue(LocalHttpServer::body(200, R"({"choices":[]})"));
    f.server.enqueue(LocalHttpServer::body(200, R"({"choices":[{"message":{"content":null}}]})"));
    f.server.enqueue(LocalHttpServer::body(200, "<html>"));
    auto client = f.client();
    EXPECT_EQ(test::await(client.send({Fixture::user(u"q"_s)})).value(), u"one"_s);
    // Covers the blank text and the empty list of choices. Both were readable but hold no answer.
    for (int i = 0; i < 2; ++i) {
        const auto empty = test::await(client.send({Fixture::user(u"q"_s)}));
        EXPECT_EQ(errorAs<AIClientError>(empty), AIClientError::emptyReply());
        EXPECT_EQ(empty.error().message(), u"The provider returned an empty reply."_s);
    }
    // Covers the null content and the HTML page. Null counts as an unreadable reply, not as an
    // empty one.
    for (int i = 0; i < 2; ++i) {
        const auto unreadable = test::await(client.send({Fixture::user(u"q"_s)}));
        ASSERT_FALSE(unreadable);
        // Here the error's type is what matters; its text is printed on failure but not pinned
        // down.
        EXPECT_NE(unreadable.error().as<json::JsonError>(), nullptr) << unreadable.error().message().toStdString();
    }
}

TEST(ChatClient, ProviderErrorsUseTheBodysMessageRedacted)
{
    // The last two fields are the texts expected from send and from stream. They differ only when
    // the body gives no usable message and the client falls back to its own wording with the
    // status.
    struct Case {
        int status;
        QByteArray body;
        QString apiKey;
        QString send, stream;
    };
    // The 403 body uses a raw string with its own delimiter because the text contains a closing
    // parenthesis followed by a quote, which would end a plain one. That body also names the key
    // twice, so replacing just the first occurrence would fail.
    const Case cases[] = {
        {401, "Unauthorized", key, u"Provider request failed with HTTP 401."_s, u"Provider stream failed with HTTP 401."_s},
        {404, R"({"error":{"message":"Model local-model not found"}})", key, u"Model local-model not found"_s,
         u"Model local-model not found"_s},
        {403, R"x({"error":{"message":"Key sk-test-123 revoked (sk-test-123)"}})x", key,
         u"Key [redacted] revoked ([redacted])"_s, u"Key [redacted] revoked ([redacted])"_s},
        {500, R"({"error":{"message":"Bad key"}})", QString(), u"Bad key"_s, u"Bad key"_s},
        // Saved with white space around it, echoed back without.
        {401, R"({"error":{"message":"Incorrect key sk-test-123"}})", u" sk-test-123  "_s,
         u"Incorrect key [redacted]"_s, u"Incorrect key [redacted]"_s},
        {502, R"({"error":{"code":1}})", key, u"Provider request failed with HTTP 502."_s,
         u"Provider stream failed with HTTP 502."_s},
    };
    // Crosses the table with the schemes: six cases over two schemes give twelve runs. The lambda
    // returns the vector by value, and the loop keeps it alive until it ends.
    for (const auto &[c, scheme] : [&] {
             std::vector<std::pair<Case, Scheme>> all;
             for (const Case &c : cases)
                 for (const Scheme scheme : kBothSchemes)
                     all.emplace_back(c, scheme);
             return all;
         }()) {
        SCOPED_TRACE(test::schemeName(scheme));
        Fixture f(scheme);
        // The same answer is queued twice, once for send and once for stream.
        f.server.enqueue(LocalHttpServer::body(c.status, c.body));
        f.server.enqueue(LocalHttpServer::body(c.status, c.body));
        auto client = f.client(c.apiKey);
        const auto sent = test::await(client.send({Fixture::user(u"q"_s)}));
        EXPECT_EQ(errorAs<AIClientError>(sent), AIClientError::providerError(c.send, c.status)) << c.status;
        const auto streamed = test::await(client.stream({Fixture::user(u"q"_s)}, true, f.onToken()));
        EXPECT_EQ(errorAs<AIClientError>(streamed), AIClientError::providerError(c.stream, c.status)) << c.status;
        // One request from each call. A third would mean that an error had set off the retry meant
        // for messages with photos.
        EXPECT_EQ(f.server.requests().size(), 2) << "no retry without photos";
    }
}

// A 401, 403 or 407 whose body breaks off (closed or reset, short of its length or inside a
// chunk) is still the provider's answer, not a lost connection, over either scheme.
TEST(ChatClient, ARejectionWhoseBodyBreaksOffIsStillTheProvidersAnswer)
{
    using End = LocalHttpServer::Reply::End;
    // Builds four broken answers. The first two announce a full length but stop inside the JSON;
    // the others stop inside a chunk. Within each pair the connection is either closed or reset.
    const auto shapes = [](int status) {
        LocalHttpServer::Reply closed = LocalHttpServer::body(status, R"({"error":{"message":"Incorr)");
        closed.end = End::drop;
        LocalHttpServer::Reply reset = closed;
        reset.end = End::reset;
        // Writes the chunk framing by hand: the size 40 is hexadecimal, so 64 bytes are announced
        // and 13 follow before the connection ends.
        LocalHttpServer::Reply chunked =
            LocalHttpServer::chunked(status, {"40\r\n{\"error\":{\"me"}, 1, {{"Transfer-Encoding", "chunked"}});
        LocalHttpServer::Reply chunkedReset = chunked;
        chunkedReset.end = End::reset;
        return QList<LocalHttpServer::Reply>{closed, reset, chunked, chunkedReset};
    };
    for (const int status : {401, 403, 407}) {
        for (const Scheme scheme : kBothSchemes) {
            const QList<LocalHttpServer::Reply> replies = shapes(status);
            for (qsizetype i = 0; i < replies.size(); ++i) {
                SCOPED_TRACE(testing::Message() << status << " " << test::schemeName(scheme) << ", shape " << i);
                Fixture f(scheme);
                f.server.enqueue(replies[i]);
                // Queued again because send and stream each use up one answer.
                f.server.enqueue(replies[i]);
                auto client = f.client();
                const auto sent = test::await(client.send({Fixture::user(u"q"_s)}));
                // The cut JSON yields no message, so the wording with the status is expected, and
                // the error keeps the status number. A transport error here would hide the
                // rejection from the user.
                EXPECT_EQ(errorAs<AIClientError>(sent),
                          AIClientError::providerError(u"Provider request failed with HTTP %1."_s.arg(status), status))
                    << sent.error().message().toStdString();
                const auto streamed = test::await(client.stream({Fixture::user(u"q"_s)}, true, f.onToken()));
                EXPECT_EQ(errorAs<AIClientError>(streamed),
                          AIClientError::providerError(u"Provider stream failed with HTTP %1."_s.arg(status), status))
                    << streamed.error().message().toStdString();
            }
        }
    }
}

TEST(ChatClient, AStreamErrorBodyIsReadOnlyUpTo1200Bytes)
{
    Fixture f;
    // 21 bytes of JSON, 5000 letters and three closing characters make 5024 bytes. The split at
    // 1000 puts the limit of 1200 inside the second chunk, so the count has to run across reads.
    // What is kept is no complete JSON.
    const QByteArray big = R"({"error":{"message":")" + QByteArray(5000, 'x') + R"("}})";
    f.server.enqueue(LocalHttpServer::chunked(400, {big.left(1000), big.mid(1000)}));
    const auto result = f.stream({Fixture::user(u"q"_s)});
    EXPECT_EQ(errorAs<AIClientError>(result), AIClientError::providerError(u"Provider stream failed with HTTP 400."_s, 400));
    // Cut inside a character: not UTF-8, so the fallback.
    Fixture g;
    // The opening takes 21 bytes and the letters 1178, which makes 1199. The two-byte character
    // then occupies bytes 1200 and 1201, so the limit keeps its first half only.
    const QByteArray cut = R"({"error":{"message":")" + QByteArray(1178, 'x') + "\xc3\xa9\"}}";
    g.server.enqueue(LocalHttpServer::body(400, cut));
    EXPECT_EQ(errorAs<AIClientError>(g.stream({Fixture::user(u"q"_s)})),
              AIClientError::providerError(u"Provider stream failed with HTTP 400."_s, 400));
}

TEST(ChatClient, StreamHandsOverEveryTokenAsItCame)
{
    for (const Scheme scheme : kBothSchemes) {
        SCOPED_TRACE(test::schemeName(scheme));
        Fixture f(scheme);
        const auto result = f.streamBody({event(u" Hello,"_s), event(u" world "_s), "data: [DONE]\n\n"});
        ASSERT_TRUE(result) << result.error().message().toStdString();
        // The tokens keep their spaces, since the handler joins them into running text; only the
        // returned answer is trimmed. The [DONE] marker is not handed on as a token.
        EXPECT_EQ(f.tokens, (QStringList{u" Hello,"_s, u" world "_s}));
        EXPECT_EQ(*result, u"Hello, world"_s);
        const QJsonObject body = bodyOf(f.server.requests().first());
        EXPECT_EQ(body.value(u"stream"_s), QJsonValue(true));
        EXPECT_EQ(f.server.requests().first().header("Authorization"), QByteArray("Bearer sk-test-123"));
    }
}

TEST(ChatClient, StreamFramesWhatProvidersReallySend)
{
    struct Case {
        const char *name;
        QList<QByteArray> chunks;
        QStringList tokens;
    };
    // These three chunks are valid but carry no text, so they must produce neither a token nor an
    // error. The usage chunk even has an empty list of choices.
    const QByteArray role = R"(data: {"choices":[{"delta":{"role":"assistant"}}]})" "\n\n";
    const QByteArray usage = R"(data: {"choices":[],"usage":{"prompt_tokens":3,"completion_tokens":2}})" "\n\n";
    const QByteArray finish = R"(data: {"choices":[{"finish_reason":"stop"}]})" "\n\n";
    const QByteArray whole = event(u"Hi"_s) + event(u" there"_s);
    const QByteArray done = "data: [DONE]\n\n";
    // The last content chunk, naming why the reply ended.
    const auto last = [](const QString &content) {
        // Carries a finish reason beside the text, so a stream that ends with it counts as
        // complete without [DONE]. The cases that test a missing final blank line rely on this.
        return "data: " + QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{QJsonObject{
                                                         {u"delta"_s, QJsonObject{{u"content"_s, content}}},
                                                         {u"finish_reason"_s, u"stop"_s}}}}})
                              .toJson(QJsonDocument::Compact) +
               "\n\n";
    };
    // When CR LF is split across reads, the CR that ends one read and the LF that starts the next
    // are one line end, not two. In "never a blank line" a single newline parts the two data
    // lines, so they form one event and arrive as one token, "ab". U+2028 and U+0085 are not line
    // ends in an event stream, so splitting there would break the JSON.
    const Case cases[] = {
        {"role-only, usage-only and finish chunks", {role, event(u"A"_s), finish, usage, "data: [DONE]\n\n"}, {u"A"_s}},
        {"comments and event lines", {": keep-alive\n\n", "event: message\nid: 7\n" + event(u"B"_s), ": ping\n\n", done}, {u"B"_s}},
        {"CR LF line ends", {QByteArray(whole + done).replace("\n", "\r\n")}, {u"Hi"_s, u" there"_s}},
        {"CR line ends", {QByteArray(whole + done).replace("\n", "\r")}, {u"Hi"_s, u" there"_s}},
        {"CR LF split across reads", {"data: {\"choices\":[{\"delta\":{\"content\":\"x\"},\"finish_reason\":\"length\"}]}\r", "\n\r", "\n"}, {u"x"_s}},
        {"JSON split across reads", {whole.left(17), whole.mid(17, 9), whole.mid(26), done}, {u"Hi"_s, u" there"_s}},
        {"one byte at a time",
         [&] {
             // The most extreme split: field names, JSON and line ends are all cut apart, so the
             // reader must keep its state between reads.
             QList<QByteArray> bytes;
             for (char c : whole + done)
                 bytes.append(QByteArray(1, c));
             return bytes;
         }(),
         {u"Hi"_s, u" there"_s}},
        {"no final blank line", {event(u"a"_s), last(u"b"_s).chopped(2)}, {u"a"_s, u"b"_s}},
        {"never a blank line", {event(u"a"_s).chopped(1) + last(u"b"_s).chopped(2)}, {u"ab"_s}},
        {"separators inside JSON are text", {event(u"1\u20282\u00853"_s), done}, {u"1\u20282\u00853"_s}},
    };
    for (const Scheme scheme : kBothSchemes) {
        SCOPED_TRACE(test::schemeName(scheme));
        for (const Case &c : cases) {
            // A new fixture for each case starts with no tokens and an empty queue, so one case
            // can't affect the next.
            Fixture f(scheme);
            const auto result = f.streamBody(c.chunks);
            ASSERT_TRUE(result) << c.name << ": " << result.error().message().toStdString();
            EXPECT_EQ(f.tokens, c.tokens) << c.name;
        }
        // A gateway that compresses the stream unasked, in pieces that split its bytes.
        Fixture f(scheme);
        // The first piece is nine bytes, one short of the fixed ten-byte gzip header, so the
        // decoder has to carry even the header over to the next read.
        const QByteArray gzipped = test::gzip(whole + done);
        f.server.enqueue(LocalHttpServer::chunked(200, {gzipped.left(9), gzipped.mid(9, 11), gzipped.mid(20)}, 1,
                                                  {{"Content-Type", "text/event-stream"}, {"Content-Encoding", "gzip"}}));
        const auto result = f.stream({Fixture::user(u"hi"_s)});
        ASSERT_TRUE(result) << result.error().message().toStdString();
        EXPECT_EQ(f.tokens, (QStringList{u"Hi"_s, u" there"_s}));
        // Plain replies have to be decompressed too. The fallback to an empty string makes a
        // failure show as a wrong text.
        f.server.enqueue(LocalHttpServer::body(200, test::gzip(reply(u"whole"_s)), {{"Content-Encoding", "gzip"}}));
        auto client = f.client();
        EXPECT_EQ(test::await(client.send({Fixture::user(u"q"_s)})).value_or(QString()), u"whole"_s);
    }
}

TEST(ChatClient, StreamErrorsEndTheStream)
{
    {
        Fixture f;
        // The stream is complete but brought no token, which is an empty reply and not a cut-off
        // one.
        const auto result = f.streamBody({"data: [DONE]\n\n"});
        EXPECT_EQ(errorAs<AIClientError>(result), AIClientError::emptyReply());
    }
    {
        Fixture f;
        // Whether a reply is empty is decided on the trimmed whole at the end; the single tokens
        // are handed on before that is known.
        const auto result = f.streamBody({event(u"  "_s), event(u"\\n"_s)});
        EXPECT_EQ(errorAs<AIClientError>(result), AIClientError::emptyReply());
        EXPECT_EQ(f.tokens, (QStringList{u"  "_s, u"\n"_s})) << "white space tokens still reach the handler";
    }
    {
        Fixture f;
        // The unreadable event ends the stream: "a" has already been delivered, and "b" behind it
        // must not be.
        const auto result = f.streamBody({event(u"a"_s), "data: {not json\n\n", event(u"b"_s)});
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().as<json::JsonError>(), nullptr);
        EXPECT_EQ(f.tokens, QStringList{u"a"_s});
    }
    {
        // A provider failing mid-stream: its message, redacted, not a reader error.
        Fixture f;
        const auto result = f.streamBody(
            {event(u"a"_s), R"(data: {"error":{"message":"Overloaded for key sk-test-123","code":529}})" "\n\n", event(u"b"_s)});
        // Expected without a status, because the HTTP answer itself was 200; the code inside the
        // event is not taken for one.
        EXPECT_EQ(errorAs<AIClientError>(result), AIClientError::providerError(u"Overloaded for key [redacted]"_s));
        EXPECT_EQ(f.tokens, QStringList{u"a"_s});
    }
}

// A body that ends without saying the reply is complete was cut off: its tokens were
// handed on, and the answer is not taken as whole.
TEST(ChatClient, AStreamThatEndsWithoutItsEndIsCutOff)
{
    const struct {
        const char *name;
        QList<QByteArray> chunks;
        bool whole;
    } cases[] = {
        {"no [DONE] and no finish reason", {event(u"Half"_s), event(u" a reply"_s)}, false},
        {"a null finish reason", {R"(data: {"choices":[{"delta":{"content":"x"},"finish_reason":null}]})" "\n\n"}, false},
        {"an empty finish reason", {R"(data: {"choices":[{"delta":{"content":"x"},"finish_reason":""}]})" "\n\n"}, false},
        {"a finish reason", {R"(data: {"choices":[{"delta":{"content":"x"},"finish_reason":"stop"}]})" "\n\n"}, true},
        {"a finish reason the scanner leaves to the reader",
         {R"(data: {"choices":[{"delta":{"content":"x"},"finish_reason":"stop","n\u0061me":1}]})" "\n\n"}, true},
        {"[DONE] without a blank line after it", {event(u"x"_s), "data: [DONE]"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const auto result = f.streamBody(c.chunks);
        // Holds for the cut-off cases as well: what came before the cut stays delivered.
        EXPECT_FALSE(f.tokens.isEmpty());
        if (c.whole) {
            EXPECT_TRUE(result) << result.error().message().toStdString();
        } else {
            EXPECT_EQ(errorAs<AIClientError>(result), AIClientError::cutOff());
        }
    }
}

TEST(ChatClient, ADroppedConnectionIsTheTransportError)
{
    for (const Scheme scheme : kBothSchemes) {
        SCOPED_TRACE(test::schemeName(scheme));
        Fixture f(scheme);
        // One whole event and the start of another, after which the server drops the connection.
        LocalHttpServer::Reply dropped = LocalHttpServer::body(200, event(u"a"_s) + "data: {\"cho");
        dropped.end = LocalHttpServer::Reply::End::drop;
        f.server.enqueue(dropped);
        const auto result = f.stream({Fixture::user(u"q"_s)});
        ASSERT_FALSE(result);
        // Unlike a body that ends in good order without its end marker, which is reported as cut
        // off, a lost connection keeps the HTTP layer's own error.
        EXPECT_EQ(errorAs<HttpError>(result).kind, HttpError::Kind::transport) << result.error().message().toStdString();
        EXPECT_EQ(f.tokens, QStringList{u"a"_s});
    }
}

TEST(ChatClient, AStalledStreamTimesOutAfter90Seconds)
{
    for (const Scheme scheme : kBothSchemes) {
        SCOPED_TRACE(test::schemeName(scheme));
        Fixture f(scheme);
        LocalHttpServer::Reply stalled = LocalHttpServer::chunked(200, {event(u"a"_s)});
        // The connection stays open and silent after the first event, so nothing but the time
        // limit can end the stream.
        stalled.end = LocalHttpServer::Reply::End::stall;
        f.server.enqueue(stalled);
        // At 89 seconds a sleep must still be pending, which shows that the limit has not fired
        // early; the next second brings it to exactly 90.
        f.afterToken = [&f](const QString &) {
            f.clock.advance(89s);
            EXPECT_GT(f.clock.pendingSleeps(), 0) << "still waiting";
            f.clock.advance(1s);
        };
        const auto result = f.stream({Fixture::user(u"q"_s)});
        ASSERT_FALSE(result);
        EXPECT_EQ(errorAs<HttpError>(result).kind, HttpError::Kind::timedOut);
        EXPECT_EQ(result.error().message(), u"The server sent no new part of its reply for 90 seconds (Tavro's "
                                            "limit), so Tavro stopped waiting."_s);
        EXPECT_EQ(f.tokens, QStringList{u"a"_s});

        // A silent server fails a plain send after 60 seconds.
        LocalHttpServer::Reply silent;
        // Not even the status line is sent, so this meets the limit for a first answer and not the
        // idle limit between parts.
        silent.sendHead = false;
        silent.end = LocalHttpServer::Reply::End::stall;
        f.server.enqueue(silent);
        // The clock moves once the server reports the stall, when the request is already with it.
        // The connection is made after the streaming part, so a stall there can't move the clock.
        QObject::connect(&f.server, &LocalHttpServer::stalled, &f.server, [&f] { f.clock.advance(60s); });
        auto client = f.client();
        const auto sent = test::await(client.send({Fixture::user(u"q"_s)}));
        EXPECT_EQ(errorAs<HttpError>(sent).kind, HttpError::Kind::timedOut);
        EXPECT_EQ(sent.error().message(), u"The server took the request but sent no answer within 1 minute (Tavro's limit)."_s);
    }
}

// A slow local model writing a word a second is never cut, however long its answer takes;
// one whose bytes trickle without ever completing an event is cut at the idle limit.
TEST(ChatClient, ASlowSteadyStreamIsNeverCutAndATrickleIs)
{
    for (const Scheme scheme : kBothSchemes) {
        SCOPED_TRACE(test::schemeName(scheme));
        Fixture f(scheme);
        QList<QByteArray> words;
        for (int i = 0; i < 400; ++i)
            words.append(event(u"w%1 "_s.arg(i)));
        words.append("data: [DONE]\n\n");
        LocalHttpServer::Reply slow = LocalHttpServer::chunked(200, words, 1, {{"Content-Type", "text/event-stream"}});
        // A paced reply goes out one chunk per sendNextChunk call, so the test decides when the
        // client gets more.
        slow.paced = true;
        f.server.enqueue(slow);
        // Releases the first chunk on a later turn of the event loop, after the handlers of this
        // signal have returned. The connection stays in place and starts the second reply of this
        // fixture too.
        QObject::connect(&f.server, &LocalHttpServer::requestReceived, &f.server,
                         [&f] { QTimer::singleShot(0, &f.server, [&f] { f.server.sendNextChunk(); }); });
        // A word a second: the next is written once the last has reached the handler.
        f.afterToken = [&f](const QString &) {
            // Each token brings one second and one more chunk. The timer released the first of 401
            // chunks and the 400 tokens release the others, the last being [DONE].
            f.clock.advance(1s);
            f.server.sendNextChunk();
        };
        const QDateTime start = f.clock.now();
        const auto whole = f.stream({Fixture::user(u"q"_s)});
        ASSERT_TRUE(whole) << whole.error().message().toStdString();
        EXPECT_EQ(f.tokens.size(), 400);
        // 400 seconds is far beyond the 90-second idle limit, so the stream survives only if each
        // event starts that limit afresh.
        EXPECT_EQ(start.secsTo(f.clock.now()), 400) << "six minutes and more, not cut";

        // The same provider, its bytes coming a minute apart and never making a whole event.
        f.tokens.clear();
        // Sent one byte per chunk after a complete first event, so bytes keep coming but no
        // further event is completed.
        const QByteArray pending = event(u"never"_s);
        QList<QByteArray> bytes{event(u"first"_s)};
        for (char c : pending)
            bytes.append(QByteArray(1, c));
        LocalHttpServer::Reply trickle = LocalHttpServer::chunked(200, bytes, 1);
        trickle.paced = true;
        trickle.end = LocalHttpServer::Reply::End::stall;
        f.server.enqueue(trickle);
        f.afterToken = [&f](const QString &) {
            // Three steps of 45 seconds make 135, past the limit of 90. The three bytes released
            // are "d", "a" and "t", the start of a field name. If any byte restarted the limit, no
            // gap would be longer than 45 seconds and the stream would never be cut.
            for (int i = 0; i < 3; ++i) {
                f.server.sendNextChunk();
                f.clock.advance(45s); // a byte on the wire now and then: not an event
            }
        };
        const auto cut = f.stream({Fixture::user(u"q"_s)});
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error().message(), u"The server sent no new part of its reply for 90 seconds (Tavro's "
                                         "limit), so Tavro stopped waiting."_s);
        EXPECT_EQ(f.tokens, QStringList{u"first"_s}) << "what came reached the handler";
    }
}

TEST(ChatClient, CancellingMidStreamStopsAtOnce)
{
    for (const Scheme scheme : kBothSchemes) {
        SCOPED_TRACE(test::schemeName(scheme));
        Fixture f(scheme);
        // Both events come in one chunk, so "b" may already be in when the handler cancels on "a".
        // It still must not be delivered.
        LocalHttpServer::Reply open = LocalHttpServer::chunked(200, {event(u"a"_s) + event(u"b"_s)});
        // Holds the connection open, so the stream can end only through the cancellation.
        open.end = LocalHttpServer::Reply::End::stall;
        f.server.enqueue(open);
        CancelSource source;
        f.afterToken = [&source](const QString &) { source.cancel(); };
        const auto result = f.stream({Fixture::user(u"q"_s)}, true, source.token());
        ASSERT_FALSE(result);
        EXPECT_EQ(errorAs<HttpError>(result).kind, HttpError::Kind::cancelled);
        EXPECT_EQ(f.tokens, QStringList{u"a"_s});
    }
}

// Lines that are already in are read on without a wait; a stream whose handling takes a
// while gives the event loop a turn between them, so a fast provider never holds the window.
TEST(ChatClient, AStreamLetsTheEventLoopRunWhileItReadsWhatIsIn)
{
    for (const Scheme scheme : kBothSchemes) {
        SCOPED_TRACE(test::schemeName(scheme));
        Fixture f(scheme);
        QByteArray body;
        QStringList sent;
        for (int i = 0; i < 40; ++i) {
            sent.append(u"t%1 "_s.arg(i));
            body += event(sent.last());
        }
        // The whole reply is sent as one body, so reading it gives few natural waits in which the
        // event loop could run.
        f.server.enqueue(LocalHttpServer::body(200, body + "data: [DONE]\n\n", {{"Content-Type", "text/event-stream"}}));
        bool turned = false;
        // The value -1 means that no token has yet seen the event loop run.
        qsizetype tokensBeforeTurn = -1;
        f.afterToken = [&](const QString &) {
            // Queued on the first token, so the flag can change only when the event loop gets a
            // turn.
            if (f.tokens.size() == 1)
                QMetaObject::invokeMethod(&f.server, [&] { turned = true; }, Qt::QueuedConnection);
            // Records once how many tokens were handled before the turn. If the third token is the
            // first to find the flag set, the list holds three entries and the result is 2.
            if (turned && tokensBeforeTurn < 0)
                tokensBeforeTurn = f.tokens.size() - 1;
            // Moves the manual clock, since the time spent in handling is what makes the reader
            // give way.
            f.clock.advance(3ms); // the window's work for one token
        };
        const auto result = f.stream({Fixture::user(u"q"_s)});
        ASSERT_TRUE(result) << result.error().message().toStdString();
        EXPECT_EQ(f.tokens, sent);
        EXPECT_EQ(*result, sent.join(QString()).trimmed());
        EXPECT_GT(tokensBeforeTurn, 0) << "the event loop ran while tokens were being handled";
        // Four tokens at 3 ms each allow at most 12 ms of handling before the event loop must have
        // had its turn.
        EXPECT_LE(tokensBeforeTurn, 4);
    }
}

// A reply of megabytes is read on a worker, and so is a request that carries one: the
// texts and the failures are those of a short one.
TEST(ChatClient, LongRepliesAndRequestsGiveTheSameTextsAndErrors)
{
    // Trimmed because the client trims its answer too; with the trailing space left on, the
    // comparison below could not hold.
    const QString longText = QString(u"long reply "_s).repeated(40'000).trimmed(); // 440 KB
    for (const Scheme scheme : kBothSchemes) {
        SCOPED_TRACE(test::schemeName(scheme));
        Fixture f(scheme);
        const QByteArray padding(400'000, ' ');
        f.server.enqueue(LocalHttpServer::body(200, reply(u"\\n  "_s + longText + u" \\n"_s)));
        f.server.enqueue(LocalHttpServer::body(200, reply(QString(400'000, u' '))));
        // The fault sits behind 400,000 spaces, so it is found only by reading through the long
        // body.
        f.server.enqueue(LocalHttpServer::body(200, "{\"choices\":[" + padding + "<html>"));
        // The spaces after the closing brace are legal JSON. A plain send reads the message from
        // this long body, whereas a stream gives up on an error body that doesn't fit its 1200
        // bytes.
        f.server.enqueue(LocalHttpServer::body(500, R"({"error":{"message":"Too long for key sk-test-123"}})" + padding));
        auto client = f.client();
        const QList<ChatMessage> asked{Fixture::user(longText)};
        const auto whole = test::await(client.send(asked));
        ASSERT_TRUE(whole) << whole.error().message().toStdString();
        EXPECT_EQ(*whole, longText);
        // The long question has to arrive unchanged as well, not just the long answer.
        EXPECT_EQ(bodyOf(f.server.requests().first()).value(u"messages"_s).toArray().first()[u"content"_s],
                  QJsonValue(longText));
        EXPECT_EQ(errorAs<AIClientError>(test::await(client.send(asked))), AIClientError::emptyReply());
        const auto unreadable = test::await(client.send(asked));
        ASSERT_FALSE(unreadable);
        EXPECT_NE(unreadable.error().as<json::JsonError>(), nullptr) << unreadable.error().message().toStdString();
        EXPECT_EQ(errorAs<AIClientError>(test::await(client.send(asked))),
                  AIClientError::providerError(u"Too long for key [redacted]"_s, 500));

        // Cancelled while its long request is being written: nothing is sent.
        const qsizetype requests = f.server.requests().size();
        CancelSource source;
        // The task is started but not awaited yet, and the cancellation comes before the event
        // loop can run again. The request count taken above must therefore stay the same.
        auto sending = client.send(asked, source.token());
        source.cancel();
        const auto cancelled = test::await(std::move(sending));
        EXPECT_EQ(errorAs<HttpError>(cancelled).kind, HttpError::Kind::cancelled);
        EXPECT_EQ(f.server.requests().size(), requests);
    }
}

TEST(ChatClient, NothingIsSentToAnInvalidOrUnsafeAddress)
{
    Fixture f;
    // These bases fail when the address is formed, and all of them give the same error and text.
    for (const QString &base : {QString(u""_s), u"   "_s, u"not an address"_s, u"///"_s}) {
        auto client = f.client(key, base);
        const auto result = test::await(client.send({Fixture::user(u"q"_s)}));
        EXPECT_EQ(errorAs<AIClientError>(result), AIClientError::invalidBaseURL()) << base.toStdString();
        EXPECT_EQ(result.error().message(), u"The provider Base URL is not valid."_s);
    }
    // Plain http is accepted for the test's own server but refused for this remote host, because
    // the key and the conversation would travel unencrypted. The refusal comes before anything is
    // sent.
    auto remote = f.client(key, u"http://192.0.2.1:1234/v1"_s);
    const auto refused = test::await(remote.stream({Fixture::user(u"q"_s)}, false, f.onToken()));
    EXPECT_EQ(errorAs<HttpError>(refused).kind, HttpError::Kind::insecureTransport);
    EXPECT_TRUE(f.server.requests().isEmpty());
}

TEST(ChatClient, BaseAddressesAreNormalized)
{
    Fixture f;
    struct Case {
        QString base, path;
    };
    // Outer white space and trailing slashes are removed before the path is appended, so "/v1//"
    // gives "/v1/chat/completions", and a base with or without a lone slash gives the same result.
    const Case cases[] = {
        {u"  "_s + f.server.baseAddress(u"/v1//"_s) + u"\n"_s, u"/v1/chat/completions"_s},
        {f.server.baseAddress(), u"/chat/completions"_s},
        {f.server.baseAddress(u"/"_s), u"/chat/completions"_s},
    };
    for (const Case &c : cases) {
        auto url = f.client(key, c.base).endpoint();
        ASSERT_TRUE(url) << c.base.toStdString();
        EXPECT_EQ(url->path(), c.path);
    }
    // An encoded "/" in the base address is sent as it was written.
    f.server.enqueue(LocalHttpServer::body(200, reply(u"ok"_s)));
    auto gateway = f.client(key, f.server.baseAddress() + u"/team%2Fone/v1"_s);
    ASSERT_TRUE(test::await(gateway.send({Fixture::user(u"q"_s)})));
    // Read from the request as the server received it. Decoding %2F into a slash would address a
    // different path.
    EXPECT_EQ(f.server.requests().first().target, QByteArray("/team%2Fone/v1/chat/completions"));
}

// Adds a temporary directory, because attachments refer to files by URL and those files must exist
// until the payload has been built.
class ChatClientImages : public testing::Test {
protected:
    QTemporaryDir dir;

    // Writes a real file and describes it as a photo. The size stated in the attachment can be set
    // apart from the real one, so a test can pretend to have a huge photo with three bytes on
    // disk.
    ChatAttachment photo(const QString &name, const QByteArray &bytes, std::optional<qint64> byteCount = {})
    {
        const QString path = dir.filePath(name);
        // Closed by its destructor when the function returns, so the bytes are on disk before the
        // caller uses the attachment.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return ChatAttachment{QUuid::createUuid(), QUrl::fromLocalFile(path), name, ChatAttachment::Kind::photo,
                              byteCount.value_or(bytes.size()), std::nullopt};
    }
};

TEST_F(ChatClientImages, PhotosTravelInlineWithinTheLimits)
{
    Fixture f;
    // Made like a photo and then changed in kind alone, so the kind must be what keeps it out.
    ChatAttachment document = photo(u"notes.txt"_s, "text");
    document.kind = ChatAttachment::Kind::document;
    // At most three photos take a place. The document, the empty one and the one a byte over the
    // limit take none. Then a.JPG is first, b.bmp second although it can't be sent, and c.webp
    // third, at exactly the largest size allowed. That leaves d.gif out, so two images remain in
    // the payload.
    const QList<ChatAttachment> attachments{
        document,
        photo(u"a.JPG"_s, "\xff\xd8jpeg"),
        photo(u"empty.png"_s, "", 0),
        photo(u"huge.png"_s, "png", OpenAICompatibleClient::maxInlineImageBytes + 1),
        photo(u"b.bmp"_s, "bmp"),          // no MIME type, but takes a place
        photo(u"c.webp"_s, "webp!", OpenAICompatibleClient::maxInlineImageBytes),
        photo(u"d.gif"_s, "gif"),          // a fourth place: left out
    };
    auto client = f.client();
    // The last argument sets the stream key: false writes it as false, while no value, as in the
    // calls further down, leaves it out.
    const auto payload = client.makePayload({Fixture::user(u"look"_s, attachments)}, true, false);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->value(u"stream"_s), QJsonValue(false));
    const QJsonArray parts = payload->value(u"messages"_s).toArray().first().toObject().value(u"content"_s).toArray();
    // The text comes first and the photos follow in their attachment order. The upper-case JPG
    // extension still gives image/jpeg.
    const QJsonArray expected{
        QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"look"_s}},
        QJsonObject{{u"type"_s, u"image_url"_s},
                    {u"image_url"_s, QJsonObject{{u"url"_s, u"data:image/jpeg;base64,/9hqcGVn"_s}}}},
        QJsonObject{{u"type"_s, u"image_url"_s},
                    {u"image_url"_s, QJsonObject{{u"url"_s, u"data:image/webp;base64,d2VicCE="_s}}}},
    };
    EXPECT_EQ(parts, expected);

    const auto textOnly = client.makePayload({Fixture::user(u"look"_s, attachments)}, false, std::nullopt);
    ASSERT_TRUE(textOnly);
    // Without images the content is a plain string and not a list with a single text part.
    EXPECT_EQ(textOnly->value(u"messages"_s).toArray().first().toObject().value(u"content"_s), QJsonValue(u"look"_s));
    EXPECT_FALSE(textOnly->contains(u"stream"_s));

    // Only photos without a usable type: plain text content.
    const auto noneUsable = client.makePayload({Fixture::user(u""_s, {photo(u"x.tiff"_s, "t")})}, true, std::nullopt);
    EXPECT_EQ(noneUsable->value(u"messages"_s).toArray().first().toObject().value(u"content"_s), QJsonValue(u""_s));
}

TEST_F(ChatClientImages, AnUnreadablePhotoFailsBeforeAnythingIsSent)
{
    Fixture f;
    ChatAttachment missing = photo(u"gone.png"_s, "png");
    // Removed after the attachment was made, so its size and type still look usable and the
    // failure comes from reading the file.
    QFile::remove(missing.url.toLocalFile());
    auto client = f.client();
    const auto result = test::await(client.send({Fixture::user(u"q"_s, {missing})}));
    ASSERT_FALSE(result);
    ASSERT_NE(result.error().as<FileReadError>(), nullptr);
    EXPECT_TRUE(result.error().message().contains(u"gone.png"_s));
    EXPECT_TRUE(f.server.requests().isEmpty());
}

TEST_F(ChatClientImages, SendRetriesOnceWithoutPhotosWhenTheProviderRefusesThem)
{
    struct Case {
        int status;
        QByteArray body;
        bool withPhoto;
        int requests;
        std::optional<QString> reply;
    };
    // Has the error.message form that the retry rule reads, and its text mentions images.
    const QByteArray refusal = R"({"error":{"message":"Image input is not supported"}})";
    const Case cases[] = {
        {400, refusal, true, 2, u"text only"_s},
        {422, R"({"error":{"message":"Invalid schema"}})", true, 2, u"text only"_s},
        {400, refusal, false, 1, std::nullopt},                                      // no photo: no retry
        {500, refusal, true, 1, std::nullopt},                                       // not a retry status
        {400, "image not supported", true, 1, std::nullopt},                         // not an error body
        {404, R"({"error":{"message":"No such model"}})", true, 1, std::nullopt},   // no telling word
    };
    for (const Case &c : cases) {
        Fixture f;
        f.server.enqueue(LocalHttpServer::body(c.status, c.body));
        // Queued in every case, but used only when the client retries; otherwise it stays in the
        // queue and the request count is 1.
        f.server.enqueue(LocalHttpServer::body(200, reply(u"text only"_s)));
        QList<ChatAttachment> attachments;
        if (c.withPhoto)
            attachments.append(photo(u"p.png"_s, "png"));
        auto client = f.client();
        const auto result = test::await(client.send({Fixture::user(u"q"_s, attachments)}));
        ASSERT_EQ(f.server.requests().size(), c.requests) << c.status << c.body.constData();
        EXPECT_EQ(result.has_value(), c.reply.has_value());
        if (c.reply) {
            EXPECT_EQ(*result, *c.reply);
            // The first attempt carries the photo and the second does not; both go out with the
            // same key.
            EXPECT_TRUE(f.server.requests().first().body.contains("image_url"));
            EXPECT_FALSE(f.server.requests().last().body.contains("image_url"));
            EXPECT_EQ(f.server.requests().last().header("Authorization"), QByteArray("Bearer sk-test-123"));
        }
    }
    // The second answer stands, whatever it is: no third request.
    Fixture f;
    // Two refusals and then a good reply. If the client tried a third time, the result would be
    // the text "never" instead of the second refusal.
    f.server.enqueue(LocalHttpServer::body(400, refusal));
    f.server.enqueue(LocalHttpServer::body(400, refusal));
    f.server.enqueue(LocalHttpServer::body(200, reply(u"never"_s)));
    auto client = f.client();
    const auto result = test::await(client.send({Fixture::user(u"q"_s, {photo(u"p.png"_s, "png")})}));
    EXPECT_EQ(errorAs<AIClientError>(result), AIClientError::providerError(u"Image input is not supported"_s, 400));
    EXPECT_EQ(f.server.requests().size(), 2);
}

TEST(ChatClient, TheTextOnlyRetryRule)
{
    struct Case {
        int status;
        const char *message;
        bool retry;
    };
    // A retry needs both a fitting status and a telling word, matched without regard to case. For
    // instance 413 and 500 mention an image but have the wrong status, while "rate limited" has a
    // fitting status but no such word.
    const Case cases[] = {
        {400, "This model does not support IMAGE input", true}, {404, "content type", true},
        {415, "Unsupported media", true},                       {422, "not multimodal", true},
        {400, "bad schema", true},                              {400, "invalid request", true},
        {400, "rate limited", false},                           {401, "invalid key", false},
        {413, "image too large", false},                        {500, "image", false},
    };
    for (const Case &c : cases) {
        const QByteArray body = QByteArray(R"({"error":{"message":")") + c.message + R"("}})";
        EXPECT_EQ(OpenAICompatibleClient::shouldRetryTextOnly(c.status, body), c.retry) << c.status << " " << c.message;
    }
    // The word counts only inside error.message. A message at the top level, an error that is a
    // plain string, and a body that isn't JSON are not searched.
    EXPECT_FALSE(OpenAICompatibleClient::shouldRetryTextOnly(400, R"({"message":"image"})"));
    EXPECT_FALSE(OpenAICompatibleClient::shouldRetryTextOnly(400, R"({"error":"image"})"));
    EXPECT_FALSE(OpenAICompatibleClient::shouldRetryTextOnly(400, "image"));
}

TEST(ChatClient, HasImageAttachmentsLooksOnlyAtTheKind)
{
    // A file with a picture's name but another kind is no image; neither the extension nor the
    // content is consulted.
    ChatAttachment file{QUuid::createUuid(), QUrl(u"file:///tmp/a.png"_s), u"a.png"_s, ChatAttachment::Kind::file, 5, {}};
    EXPECT_FALSE(OpenAICompatibleClient::hasImageAttachments({Fixture::user(u"q"_s, {file})}));
    ChatAttachment photo = file;
    photo.kind = ChatAttachment::Kind::photo;
    // A size of zero and an unusual extension don't matter here, although makePayload leaves out a
    // photo stated as empty. So this can be true for messages whose payload carries no image.
    photo.byteCount = 0;
    photo.url = QUrl(u"file:///tmp/a.raw"_s);
    // The photo is in the second message, so looking at the first alone would not find it.
    EXPECT_TRUE(OpenAICompatibleClient::hasImageAttachments({Fixture::user(u"a"_s), Fixture::user(u"q"_s, {photo})}));
}

} // namespace
