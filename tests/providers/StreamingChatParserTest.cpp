#include "services/StreamingChatParser.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

QString delta(const QString &content)
{
    return uR"(data: {"choices":[{"delta":{"content":"%1"}}]})"_s.arg(content);
}

TEST(StreamingChatParser, TokenOfOneEvent)
{
    struct Case {
        const char *name;
        QString event;
        std::optional<QString> token;
    };
    const Case cases[] = {
        {"done", u"data: [DONE]\n"_s, std::nullopt},
        {"done without space", u"data:[DONE]\n"_s, std::nullopt},
        {"empty payload", u"data:\ndata:   \n"_s, std::nullopt},
        {"empty choices", uR"(data: {"choices":[]})"_s + u"\n"_s, std::nullopt},
        {"role only", uR"(data: {"choices":[{"delta":{"role":"assistant"}}]})"_s + u"\n"_s, std::nullopt},
        {"null content", uR"(data: {"choices":[{"delta":{"content":null}}]})"_s + u"\n"_s, std::nullopt},
        {"choice without delta", uR"(data: {"choices":[{"finish_reason":"stop"}],"usage":{"total_tokens":9}})"_s + u"\n"_s, std::nullopt},
        {"usage only", uR"(data: {"choices":[],"usage":{"total_tokens":9}})"_s + u"\n"_s, std::nullopt},
        {"two data lines join", delta(u"Hel"_s) + u"\n"_s + delta(u"lo"_s) + u"\n"_s, u"Hello"_s},
        {"first choice only", uR"(data: {"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})"_s + u"\n"_s, u"a"_s},
        {"prefix in capitals", u"DATA: "_s + delta(u"x"_s).mid(6) + u"\n"_s, std::nullopt},
        {"leading space", u" "_s + delta(u"x"_s) + u"\n"_s, std::nullopt},
        {"comments and fields", u": keep-alive\nevent: message\nid: 4\nretry: 10\n"_s, std::nullopt},
        {"fields around data", u"event: delta\n"_s + delta(u"x"_s) + u"\nid: 1\n"_s, u"x"_s},
        {"white space only", delta(u"  "_s) + u"\n"_s, u"  "_s},
        {"no space after colon", uR"(data:{"choices":[{"delta":{"content":"y"}}]})"_s + u"\n"_s, u"y"_s},
        {"separators are text", delta(u"a\u2028b\u0085c\u2029d"_s) + u"\n"_s, u"a\u2028b\u0085c\u2029d"_s},
        {"escaped newline", delta(u"a\\nb"_s) + u"\n"_s, u"a\nb"_s},
        {"empty event", QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        const StreamToken token = StreamingChatParser::token(c.event);
        ASSERT_TRUE(token) << c.name << ": " << token.error().message().toStdString();
        EXPECT_EQ(*token, c.token) << c.name;
    }
}

TEST(StreamingChatParser, UnreadablePayloadsFailWithTheReadersError)
{
    const QString unreadable[] = {
        u"data: not json\n"_s,
        u"data: [1,2]\n"_s,
        uR"(data: {"id":"x"})"_s,
        uR"(data: {"choices":{}})"_s,
        uR"(data: {"choices":["x"]})"_s,
        uR"(data: {"choices":[{"delta":"x"}]})"_s,
        uR"(data: {"choices":[{"delta":{"content":5}}]})"_s,
        uR"(data: {"choices":[{"delta":{}},{"delta":{"content":[]}}]})"_s,
        // Earlier text of the same event is discarded.
        delta(u"kept?"_s) + u"\ndata: {oops\n"_s,
        // An error without a message is no provider error, and has no choices.
        uR"(data: {"error":{"code":500}})"_s,
    };
    for (const QString &event : unreadable) {
        const StreamToken token = StreamingChatParser::token(event);
        ASSERT_FALSE(token) << event.toStdString();
        EXPECT_EQ(token.error().kind, StreamEventError::Kind::unreadable) << event.toStdString();
        EXPECT_TRUE(token.error().message().startsWith(u"The data couldn't be read"_s)) << token.error().message().toStdString();
    }
}

TEST(StreamingChatParser, AnErrorEventCarriesTheProvidersMessage)
{
    const StreamToken token = StreamingChatParser::token(
        delta(u"partial"_s) + u"\n"_s + uR"(data: {"error":{"message":"Rate limit reached","type":"rate"}})"_s + u"\n"_s);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), (StreamEventError{StreamEventError::Kind::provider, u"Rate limit reached"_s}));
}

TEST(ChatStreamFramer, BlankLinesEndEventsAndTheEndFlushes)
{
    ChatStreamFramer framer;
    QStringList tokens;
    const auto take = [&tokens](const StreamToken &t) {
        ASSERT_TRUE(t);
        if (*t)
            tokens.append(**t);
    };
    for (const QString &line : {delta(u"a"_s), delta(u"b"_s), QString(), QString(), u": ping"_s, QString(),
                                delta(u" c"_s), QString(), u"data: [DONE]"_s, QString(), delta(u"tail"_s)})
        take(framer.line(line));
    EXPECT_EQ(tokens, (QStringList{u"ab"_s, u" c"_s}));
    take(framer.finish());
    EXPECT_EQ(tokens, (QStringList{u"ab"_s, u" c"_s, u"tail"_s}));
    take(framer.finish()); // nothing left
    EXPECT_EQ(tokens.size(), 3);
}

} // namespace
