/*
 * Checks how chat events turn into text, first with events written out by hand and then against a
 * second reading of the same bytes. The table tests pass whole decoded events to
 * StreamingChatParser::token, while the framer test hands over lines one by one and then ends the
 * stream. The comparison tests split a body at LF and read it twice, as raw bytes through
 * ChatStreamFramer and as decoded text through plainRule. Both results are reduced to Outcome
 * lists with one entry per line and one for the end, so a difference shows up at the position
 * where it arose.
 */
#include "services/StreamingChatParser.h"

#include "core/TextUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <ostream>
#include <random>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// The content is put between the quotes as it stands, without escaping, so a caller must pass text
// that is valid inside a JSON string. Passing a\\nb in C++ source puts a backslash and an n in the
// payload, which the reader turns into a line feed. No line end is added; callers that need one
// append it.
QString delta(const QString &content)
{
    return uR"(data: {"choices":[{"delta":{"content":"%1"}}]})"_s.arg(content);
}

TEST(StreamingChatParser, TokenOfOneEvent)
{
    struct Case {
        const char *name;
        QString event;
        // The expected value inside a successful result: nullopt stands for an event that was read
        // well but adds no text, which is not the same as a failure.
        std::optional<QString> token;
    };
    // Fields other than data and payloads without text must succeed quietly, since a failure here
    // would break off a healthy stream. In the capitals case mid(6) cuts off the six characters of
    // "data: ", so the line differs from a readable one in its prefix alone.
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
        // Must come before the dereference below, which needs a successful result. The error is
        // read only if the assertion fails, because GoogleTest does not evaluate the streamed
        // operands otherwise.
        ASSERT_TRUE(token) << c.name << ": " << token.error().message().toStdString();
        EXPECT_EQ(*token, c.token) << c.name;
    }
}

TEST(StreamingChatParser, UnreadablePayloadsFailWithTheReadersError)
{
    // Several entries have no line end, so a last line without one has to be read as well. The
    // entry with two choices fails because of the second, although the text of an event comes from
    // the first: a bad choice at a later position still spoils the payload.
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
        // Compares just the opening words, which leaves the rest of the message free to differ
        // from one cause to another.
        EXPECT_TRUE(token.error().message().startsWith(u"The data couldn't be read"_s)) << token.error().message().toStdString();
    }
}

TEST(StreamingChatParser, AnErrorEventCarriesTheProvidersMessage)
{
    // The text of the first data line is dropped once the second turns out to be a provider error,
    // so the result holds the error and no trace of "partial".
    const StreamToken token = StreamingChatParser::token(
        delta(u"partial"_s) + u"\n"_s + uR"(data: {"error":{"message":"Rate limit reached","type":"rate"}})"_s + u"\n"_s);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), (StreamEventError{StreamEventError::Kind::provider, u"Rate limit reached"_s}));
}

TEST(ChatStreamFramer, BlankLinesEndEventsAndTheEndFlushes)
{
    ChatStreamFramer framer;
    QStringList tokens;
    // Takes a result apart in two steps: t says whether reading succeeded, *t whether there is
    // text, and **t is that text. A failed assertion leaves the lambda and not the test, so the
    // following lines are still fed.
    const auto take = [&tokens](const StreamToken &t) {
        ASSERT_TRUE(t);
        if (*t)
            tokens.append(**t);
    };
    // "a" and "b" have no blank line between them and come out as the single token "ab". The
    // second blank line in a row closes an event with nothing in it, and the ping and [DONE]
    // events add nothing either. "tail" has no blank line after it, so it stays pending until
    // finish() is called.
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

namespace {

// What an event comes to under the plain rule: every data payload of the decoded text
// read by QJsonDocument.
struct Outcome {
    // Unset both for a failure and for an event without text; the failure field tells the two
    // apart.
    std::optional<QString> text;
    std::optional<StreamEventError::Kind> failure;
    // Filled for provider errors and left empty for unreadable events, whose wording therefore
    // plays no part in a comparison.
    QString providerMessage;
    bool operator==(const Outcome &) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup, because it sits in the same
// namespace as Outcome, and prints the values of a failed comparison with it.
std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    if (o.failure)
        return os << (*o.failure == StreamEventError::Kind::provider ? "provider error " : "unreadable ")
                  << o.providerMessage.toStdString();
    return os << (o.text ? "text \"" + o.text->toStdString() + "\"" : std::string("no text"));
}

// Brings a parser result into the form that plainRule returns, so that the two can be compared
// with ==.
Outcome outcomeOf(const StreamToken &token)
{
    if (!token) {
        const bool provider = token.error().kind == StreamEventError::Kind::provider;
        return {std::nullopt, token.error().kind, provider ? token.error().text : QString()};
    }
    return {*token, std::nullopt, {}};
}

// Expects decoded lines separated by line ends and returns at the first payload that fails, which
// discards text gathered from earlier payloads of the event. Clarity matters more than speed here,
// since the expected values of the comparison tests come from this function.
Outcome plainRule(QStringView event)
{
    const Outcome unreadable{std::nullopt, StreamEventError::Kind::unreadable, {}};
    QString text;
    // Bodies are split at LF beforehand, so a CR can still be inside a line, and it ends a line
    // here too. A CR in the middle of a payload therefore leaves a first half that is broken JSON,
    // and the event is unreadable; a CR at the very end leaves an empty piece that is skipped. The
    // expression is static so that it is built once for the thousands of calls.
    static const QRegularExpression lineEnd(u"[\r\n]"_s);
    for (QStringView line : event.split(lineEnd)) {
        // Comments, other fields and empty pieces lack the prefix and drop out here. The match is
        // case-sensitive and starts at the first character, so "DATA:" and " data:" are skipped
        // too.
        if (!line.startsWith(u"data:"))
            continue;
        // Five is the length of "data:", and the optional space after it goes with the trimming.
        // The local string named text does not hide the namespace, since a name in front of :: is
        // looked up among namespaces, types and templates only.
        const QString payload = text::trimmed(line.sliced(5));
        // The marker has to be the entire payload: "[DONE]x" goes on to the JSON reader and fails
        // there.
        if (payload.isEmpty() || payload == u"[DONE]")
            continue;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8(), &parseError);
        // A valid array such as [1,2] parses without an error, so the check for an object is
        // needed as well.
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return unreadable;
        const QJsonObject object = doc.object();
        const QJsonValue error = object.value(u"error"_s);
        // Looked at before choices, because an error body may have none. An error that is null, or
        // whose message is no string, falls through to the check of choices:
        // {"error":{"message":5},"choices":[]} ends up as no text, while {"error":{"code":500}} is
        // unreadable for want of choices.
        if (error.isObject() && error.toObject().value(u"message"_s).isString())
            return {std::nullopt, StreamEventError::Kind::provider, error.toObject().value(u"message"_s).toString()};
        // A missing key gives an undefined value, which is no array, so missing, null and wrongly
        // typed choices fail alike.
        if (!object.value(u"choices"_s).isArray())
            return unreadable;
        const QJsonArray choices = object.value(u"choices"_s).toArray();
        // Goes through the later choices too, although they add no text, so that a malformed one
        // makes the event unreadable.
        for (qsizetype i = 0; i < choices.size(); ++i) {
            if (!choices[i].isObject())
                return unreadable;
            const QJsonValue delta = choices[i].toObject().value(u"delta"_s);
            // Both tests are needed: a missing key is undefined, a JSON null is null, and isNull()
            // is false for an undefined value.
            if (delta.isUndefined() || delta.isNull())
                continue;
            if (!delta.isObject())
                return unreadable;
            const QJsonValue content = delta.toObject().value(u"content"_s);
            if (content.isUndefined() || content.isNull())
                continue;
            if (!content.isString())
                return unreadable;
            // The position in the array counts here, not the "index" member that a choice may
            // carry.
            if (i == 0)
                text += content.toString();
        }
    }
    // Empty content and missing content become the same outcome. The check stands after the loop
    // because the text of several payloads is joined first.
    return {text.isEmpty() ? std::nullopt : std::optional(text), std::nullopt, {}};
}

// Feeds a body's bytes, split at LF only, to the framer as UTF-8 lines, as the client does.
QList<Outcome> framedAsBytes(const QByteArray &body)
{
    ChatStreamFramer framer;
    QList<Outcome> out;
    // Splitting gives one piece more than there are LFs, so a body that ends in LF has an empty
    // last line, which closes its event before finish() runs. The framer gets bytes here, where
    // the earlier test gave it QString lines.
    for (const QByteArray &line : body.split('\n'))
        out.append(outcomeOf(framer.line(QByteArrayView(line))));
    // Adds one outcome even if nothing is pending, as the plain rule does after its own loop.
    out.append(outcomeOf(framer.finish()));
    return out;
}

// The same body under the plain rule: lines decoded one by one, gathered into events.
QList<Outcome> framedByPlainRule(const QByteArray &body)
{
    QList<Outcome> out;
    QString event;
    for (const QByteArray &line : body.split('\n')) {
        const QString decoded = QString::fromUtf8(line);
        // A line that holds just a CR is not empty and so does not close the event; it is gathered
        // like any other line.
        if (!decoded.isEmpty()) {
            // Puts back the line end that the split removed, without which plainRule would see two
            // fields as one line.
            event += decoded + u'\n';
            // Stands for the framer's answer to a line that closes no event. Without it the two
            // lists would no longer match position by position.
            out.append(Outcome{});
            continue;
        }
        out.append(plainRule(event));
        event.clear();
    }
    // An event without a closing blank line is read at the end of the body, which corresponds to
    // finish().
    out.append(plainRule(event));
    return out;
}

const char *const chunk = R"({"id":"c-1","object":"chat.completion.chunk","created":1700000000,"choices":[{"index":0,"delta":{"role":"assistant","content":"Gr\u00fc\u00DFe \"x\" caf)"
                          "\xC3\xA9"
                          R"( \ud83d\ude00 \/"},"logprobs":null,"finish_reason":null},{"index":1,"delta":{"content":"b"}}],"usage":{"n":[1.5e3,-0,true,false,{}]}})";

// The expected outcome is computed by the plain rule, so a new payload needs no result written
// next to it. Whatever QJsonDocument decides about repeated keys, odd numbers or deep nesting is
// what the parser has to match.
TEST(StreamingChatParser, QuickReadingAgreesWithThePlainRule)
{
    // None of these holds a raw LF, so each payload stays on one line and yields two outcomes: an
    // empty one for the line and the real one for the end.
    const QByteArray payloads[] = {
        chunk,
        R"({"choices":[{"delta":{"content":"a"}}]})",
        R"( {"choices" : [ { "delta" : { "content" : "spaced" } } ] } )",
        "\t{\"choices\":[{\"delta\":{\"content\":\"tabs\"}}]}\v\f",
        R"({"choices":[]})",
        R"({})",
        R"({"choices":null})",
        R"({"choices":[{"delta":null}]})",
        R"({"choices":[{"delta":{"content":null}}]})",
        R"({"choices":[{"delta":{"content":""}}]})",
        R"({"choices":[{}]})",
        R"({"choices":[null]})",
        R"({"choices":[{"delta":[]}]})",
        R"({"choices":[{"delta":{"content":1}}]})",
        R"({"choices":[{"delta":{}},{"delta":{"content":false}}]})",
        // Repeated keys: the full reader decides which one counts.
        R"({"choices":[{"delta":{"content":"a"}}],"choices":[{"delta":{"content":"b"}}]})",
        R"({"choices":[{"delta":{"content":"a","content":"b"}}]})",
        R"({"choices":[{"delta":{"content":"a"},"delta":{"content":"b"}}]})",
        R"({"ch\u006fices":[{"delta":{"content":"escaped key"}}]})",
        R"({"choices":[{"delta":{"c\u006fntent":"escaped key"}}]})",
        // Error bodies.
        R"({"error":{"message":"Overloaded"},"choices":[{"delta":{"content":"a"}}]})",
        R"({"error":null,"choices":[{"delta":{"content":"a"}}]})",
        R"({"error":{"message":5},"choices":[]})",
        // Escapes.
        R"({"choices":[{"delta":{"content":"\b\f\n\r\t\\\"\/"}}]})",
        R"({"choices":[{"delta":{"content":"\u0000"}}]})",
        R"({"choices":[{"delta":{"content":"\ud800"}}]})",
        R"({"choices":[{"delta":{"content":"\udc00\ud800"}}]})",
        R"({"choices":[{"delta":{"content":"\ud83d\u0041"}}]})",
        R"({"choices":[{"delta":{"content":"\uD83D\uDE00\uFFFF\uFDD0"}}]})",
        R"({"choices":[{"delta":{"content":"\x"}}]})",
        R"({"choices":[{"delta":{"content":"\u12"}}]})",
        R"({"choices":[{"delta":{"content":"\u12G4"}}]})",
        // Raw bytes in strings: controls, non-characters, broken and overlong UTF-8.
        "{\"choices\":[{\"delta\":{\"content\":\"tab\there\"}}]}",
        "{\"choices\":[{\"delta\":{\"content\":\"\xEF\xBF\xBF\xEF\xB7\x90\xF4\x8F\xBF\xBF\"}}]}",
        "{\"choices\":[{\"delta\":{\"content\":\"\xF0\x9F\x98\x80\xE2\x80\xA8\xC2\x85\"}}]}",
        "{\"choices\":[{\"delta\":{\"content\":\"\xC3\"}}]}",
        "{\"choices\":[{\"delta\":{\"content\":\"\xC0\xAF\"}}]}",
        "{\"choices\":[{\"delta\":{\"content\":\"\xED\xA0\x80\"}}]}",
        "{\"choices\":[{\"delta\":{\"content\":\"\xF4\x90\x80\x80\"}}]}",
        "{\"choices\":[{\"delta\":{\"content\":\"\xFF\"}}],\"id\":\"\xE9\"}",
        "{\"choices\":[{\"delta\":{\"content\":\"x\"}}],\"\xE2\x82\xAC\":1}",
        // Numbers and literals.
        R"({"choices":[],"n":[0,-0,1.25,-3e-7,1E+2,12345678901234567890]})",
        R"({"choices":[],"n":1.})",
        R"({"choices":[],"n":.5})",
        R"({"choices":[],"n":01})",
        R"({"choices":[],"n":-})",
        R"({"choices":[],"n":1e})",
        R"({"choices":[],"n":1e400})",
        R"({"choices":[],"n":1e-400})",
        R"({"choices":[],"n":+1})",
        R"({"choices":[],"n":NaN})",
        R"({"choices":[],"n":tru})",
        R"({"choices":[],"n":nul})",
        // Structure.
        R"({"choices":[{"delta":{"content":"a"}}],})",
        R"({"choices":[{"delta":{"content":"a"}},]})",
        R"({"choices":[{"delta":{"content":"a"}}]} x)",
        R"({"choices":[{"delta":{"content":"a"}}]}})",
        R"({"choices":[{"delta":{"content":"a"}}])",
        R"({"choices":[{"delta":{"content":"a"})",
        R"({"choices" [{"delta":{"content":"a"}}]})",
        R"({'choices':[]})",
        R"({choices:[]})",
        R"([{"choices":[]}])",
        R"("text")",
        R"({"choices":[],"deep":)" + QByteArray(100, '[') + QByteArray(100, ']') + "}",
        R"({"choices":[],"deep":)" + QByteArray(2000, '[') + QByteArray(2000, ']') + "}",
        // Line ends and Unicode white space inside the line.
        "{\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r",
        "{\"choices\":[{\"delta\":\r{\"content\":\"a\"}}]}",
        "\xC2\xA0{\"choices\":[{\"delta\":{\"content\":\"nbsp\"}}]}\xE2\x80\x83",
        "{\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\xC2\xA0x",
        "[DONE]",
        " [DONE] ",
        "[DONE]x",
        "",
    };
    for (const QByteArray &payload : payloads) {
        // The space after the colon is optional, so both spellings have to give the same result.
        for (const QByteArray &line : {"data: " + payload, "data:" + payload}) {
            const QList<Outcome> expected = framedByPlainRule(line);
            EXPECT_EQ(framedAsBytes(line), expected) << line.toStdString();
            // Reads the event directly from decoded text, without the framer. It is compared with
            // the last entry because an event without a blank line is read at the end.
            EXPECT_EQ(outcomeOf(StreamingChatParser::token(QString::fromUtf8(line))), expected.back())
                << line.toStdString();
        }
    }
}

TEST(StreamingChatParser, RandomEditsOfABodyAgreeWithThePlainRule)
{
    // Left unedited, this is seven lines and so eight outcomes. The fourth, at the first blank
    // line, carries the text of both payloads and ends in "z"; the event with the id and [DONE]
    // has none. Edits can therefore hit the joining of payloads, the framing and the JSON itself.
    const QByteArray body = "data: " + QByteArray(chunk) + "\n: ping\ndata: " R"({"choices":[{"delta":{"content":"z"}}]})"
                            "\n\nid: 3\ndata: [DONE]\n";
    // Bytes that matter to JSON, to the framing or to UTF-8.
    const QByteArray alphabet = QByteArray("{}[]:,\"\\u0aeE+-.tfn \t\r\n\v") + QByteArray("\x00\xC2\xA0\xE9\xED\xF0\x80\xBF\xFF", 9);
    // The fixed seed repeats the same edits on each run with the same standard library. Another
    // library may map the engine's numbers to other positions, since the distribution's algorithm
    // is not fixed by the standard.
    std::mt19937 random(29);
    // Gives 0 to n - 1 and needs n to be at least 1. The edited body meets that: three edits
    // remove at most twelve bytes of a body several hundred bytes long.
    const auto pick = [&random](qsizetype n) { return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random)); };
    for (int round = 0; round < 6000; ++round) {
        QByteArray edited = body;
        for (int edits = 1 + int(pick(3)); edits > 0; --edits) {
            const qsizetype at = pick(edited.size());
            // The last case copies a run of 1 to 24 bytes to another place, which can double keys,
            // quotes or whole line ends. remove() and mid() stop at the end of the array, so a
            // length that reaches past it does no harm.
            switch (pick(4)) {
            case 0: edited.remove(at, 1 + pick(4)); break;
            case 1: edited.insert(at, alphabet[pick(alphabet.size())]); break;
            case 2: edited[at] = alphabet[pick(alphabet.size())]; break;
            default: edited.insert(at, edited.mid(pick(edited.size()), 1 + pick(24))); break;
            }
        }
        // Stops at the first difference instead of reporting thousands. Percent encoding keeps
        // control bytes and broken UTF-8 legible, so the failing body can be rebuilt from the
        // output.
        ASSERT_EQ(framedAsBytes(edited), framedByPlainRule(edited)) << edited.toPercentEncoding().toStdString();
    }
}

} // namespace
