#include "services/StreamingChatParser.h"

#include "core/TextUtils.h"

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

StreamEventError unreadable(const QString &text)
{
    return {StreamEventError::Kind::unreadable, text};
}

// A choice that names why the reply ended ("stop", "length", ...) closes the reply.
bool hasFinishReason(const QJsonObject &choice)
{
    const QJsonValue reason = choice.value(u"finish_reason"_s);
    return reason.isString() && !reason.toString().isEmpty();
}

// The content of one payload's first choice, or the failure of reading it, through the
// full JSON reader: the rule every payload follows, and the one that words the errors.
// `finished` is set when a choice gives a finish reason.
std::expected<std::optional<QString>, StreamEventError> payloadContent(const QByteArray &utf8, bool &finished)
{
    const auto object = json::parseObject(utf8);
    if (!object)
        return std::unexpected(unreadable(object.error().message()));

    // A provider that fails mid-stream sends its error body as an event.
    const QJsonValue error = object->value(u"error"_s);
    if (error.isObject()) {
        const QJsonValue message = error.toObject().value(u"message"_s);
        if (message.isString())
            return std::unexpected(StreamEventError{StreamEventError::Kind::provider, message.toString()});
    }

    json::ObjectReader reader(*object);
    const QJsonArray choices = reader.array(u"choices"_s);
    if (!reader.ok())
        return std::unexpected(unreadable(reader.error().message()));
    std::optional<QString> first;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        if (!choices[i].isObject())
            return std::unexpected(unreadable(u"The data couldn't be read: a choice is not an object."_s));
        finished = finished || hasFinishReason(choices[i].toObject());
        json::ObjectReader choice(choices[i].toObject(), u"a choice"_s);
        // A choice without a delta carries no text.
        if (!choice.has(u"delta"_s))
            continue;
        json::ObjectReader delta(choice.objectValue(u"delta"_s), u"a delta"_s);
        std::optional<QString> content = choice.ok() ? delta.optionalString(u"content"_s) : std::nullopt;
        if (!choice.ok())
            return std::unexpected(unreadable(choice.error().message()));
        if (!delta.ok())
            return std::unexpected(unreadable(delta.error().message()));
        if (i == 0)
            first = std::move(content);
    }
    return first;
}

// Reads the common shape of a chunk ({"choices":[{"delta":{"content":"..."},
// "finish_reason":null}, ...], ...}) in one pass over its bytes, appending the first
// choice's content to `out` and noting a finish reason. Strict JSON
// only, and stricter than the full reader: anything it is unsure of (an error body, an
// escaped or repeated key that matters, an odd number, a non-character, deep nesting,
// broken UTF-8, a type the rule rejects) makes run() return false, and the caller asks
// the full reader, which then decides and words the error.
class ChunkScanner {
public:
    ChunkScanner(QByteArrayView json, QString &out)
        : m_p(json.data())
        , m_end(json.data() + json.size())
        , m_out(out)
    {
    }

    bool run()
    {
        // Far beyond any chunk, and near the full reader's own limits.
        if (m_end - m_p > (1 << 24))
            return false;
        bool sawChoices = false;
        if (!readObject(1, "choices", [this] { return readChoices(); }, &sawChoices, "error"))
            return false;
        skipSpace();
        return sawChoices && m_p == m_end;
    }

    // After run() returned true: a choice gave a finish reason.
    bool finished() const { return m_finished; }

private:
    static constexpr int maxDepth = 64;

    // The byte at the read position, or 0 at the end (never valid outside a string).
    char peek() const { return m_p < m_end ? *m_p : '\0'; }

    // JSON's white space without the line ends: a line end inside a line is the
    // framing's business, and the full reader handles it.
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t'))
            ++m_p;
    }

    enum class Opened { notThere, empty, withMembers };
    // Steps into an object or array, and past it at once when it is empty.
    Opened open(char opening, char close)
    {
        if (peek() != opening)
            return Opened::notThere;
        ++m_p;
        skipSpace();
        if (peek() != close)
            return Opened::withMembers;
        ++m_p;
        return Opened::empty;
    }

    // After a member: true at a comma (more follow), false at the closing brace or
    // bracket; a failure otherwise.
    bool nextMember(char close = '}')
    {
        skipSpace();
        const char c = peek();
        if (c == ',') {
            ++m_p;
            skipSpace();
            return true;
        }
        if (c != close)
            m_failed = true;
        else
            ++m_p;
        return false;
    }

    // A key without escapes, the colon and the space after it.
    bool readKey(QByteArrayView &key)
    {
        if (peek() != '"')
            return false;
        const char *start = m_p + 1;
        bool plain = true;
        if (!skipString(&plain) || !plain)
            return false;
        key = QByteArrayView(start, m_p - 1 - start);
        skipSpace();
        if (peek() != ':')
            return false;
        ++m_p;
        skipSpace();
        return true;
    }

    // An object at the read position whose member `wanted` (at most once) goes to
    // `readWanted`, while the others are checked and skipped; a member `refused` fails.
    template <typename ReadWanted>
    bool readObject(int depth, QByteArrayView wanted, ReadWanted readWanted, bool *sawWanted = nullptr,
                    QByteArrayView refused = {})
    {
        if (const Opened opened = open('{', '}'); opened != Opened::withMembers)
            return opened == Opened::empty;
        bool saw = false;
        for (;;) {
            QByteArrayView key;
            if (!readKey(key))
                return false;
            if (key == wanted) {
                if (saw || !readWanted())
                    return false;
                saw = true;
            } else if ((!refused.isEmpty() && key == refused) || !skipValue(depth)) {
                return false;
            }
            if (!nextMember())
                break;
        }
        if (sawWanted)
            *sawWanted = saw;
        return !m_failed;
    }

    bool readChoices()
    {
        if (const Opened opened = open('[', ']'); opened != Opened::withMembers)
            return opened == Opened::empty;
        for (bool first = true;; first = false) {
            if (!readChoice(first))
                return false;
            if (!nextMember(']'))
                return !m_failed;
        }
    }

    bool readDelta(bool first)
    {
        // A null delta is no delta.
        return peek() == 'n' ? skipLiteral("null") : readObject(4, "content", [this, first] {
            const char c = peek();
            if (c == 'n')
                return skipLiteral("null");
            return c == '"' && (first ? readString() : skipString());
        });
    }

    // A null or empty finish reason is none; a reason other than a text is left to the
    // full reader.
    bool readFinishReason()
    {
        const char c = peek();
        if (c == 'n')
            return skipLiteral("null");
        if (c != '"')
            return false;
        if (m_end - m_p >= 2 && m_p[1] == '"') {
            m_p += 2;
            return true;
        }
        m_finished = true;
        return skipString();
    }

    bool readChoice(bool first)
    {
        if (const Opened opened = open('{', '}'); opened != Opened::withMembers)
            return opened == Opened::empty;
        bool sawDelta = false;
        bool sawReason = false;
        for (;;) {
            QByteArrayView key;
            if (!readKey(key))
                return false;
            if (key == "delta") {
                if (sawDelta || !readDelta(first))
                    return false;
                sawDelta = true;
            } else if (key == "finish_reason") {
                if (sawReason || !readFinishReason())
                    return false;
                sawReason = true;
            } else if (!skipValue(3)) {
                return false;
            }
            if (!nextMember())
                break;
        }
        return !m_failed;
    }

    bool skipValue(int depth)
    {
        switch (peek()) {
        case '{':
        case '[':
            return skipContainer(depth + 1);
        case '"':
            return skipString();
        case 't':
            return skipLiteral("true");
        case 'f':
            return skipLiteral("false");
        case 'n':
            return skipLiteral("null");
        default:
            return skipNumber();
        }
    }

    bool skipContainer(int depth)
    {
        if (depth > maxDepth)
            return false;
        const bool object = *m_p == '{';
        const char close = object ? '}' : ']';
        if (const Opened opened = open(*m_p, close); opened != Opened::withMembers)
            return opened == Opened::empty;
        for (;;) {
            if (object) {
                if (peek() != '"' || !skipString())
                    return false;
                skipSpace();
                if (peek() != ':')
                    return false;
                ++m_p;
                skipSpace();
            }
            if (!skipValue(depth))
                return false;
            if (!nextMember(close))
                return !m_failed;
        }
    }

    bool skipLiteral(const char *word)
    {
        const size_t n = std::strlen(word);
        if (size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            return false;
        m_p += n;
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Digits at the read position, at most `limit` of them; their count, or -1 beyond.
    int skipDigits(int limit)
    {
        int count = 0;
        while (m_p < m_end && isDigit(*m_p)) {
            if (++count > limit)
                return -1;
            ++m_p;
        }
        return count;
    }

    // RFC 8259 numbers whose size keeps them far from overflow and underflow.
    bool skipNumber()
    {
        if (peek() == '-')
            ++m_p;
        if (peek() == '0') {
            ++m_p;
        } else if (skipDigits(100) <= 0) {
            return false;
        }
        if (peek() == '.') {
            ++m_p;
            if (skipDigits(100) <= 0)
                return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_p;
            if (peek() == '+' || peek() == '-')
                ++m_p;
            if (skipDigits(2) <= 0)
                return false;
        }
        return true;
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Four hex digits after "\u"; -1 when they are not.
    int readHex4()
    {
        if (m_end - m_p < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_p[i]);
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        m_p += 4;
        return value;
    }

    // One escape after its backslash, as one or two UTF-16 units. Surrogates count only
    // as a whole pair, and U+0000 is left to the full reader.
    bool readEscape(char16_t units[2], int &count)
    {
        const char c = peek();
        ++m_p;
        count = 1;
        switch (c) {
        case '"': units[0] = u'"'; return true;
        case '\\': units[0] = u'\\'; return true;
        case '/': units[0] = u'/'; return true;
        case 'b': units[0] = u'\b'; return true;
        case 'f': units[0] = u'\f'; return true;
        case 'n': units[0] = u'\n'; return true;
        case 'r': units[0] = u'\r'; return true;
        case 't': units[0] = u'\t'; return true;
        case 'u': break;
        default: return false;
        }
        const int unit = readHex4();
        if (unit <= 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        units[0] = char16_t(unit);
        if (unit < 0xD800 || unit > 0xDBFF)
            return true;
        if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
            return false;
        m_p += 2;
        const int low = readHex4();
        if (low < 0xDC00 || low > 0xDFFF)
            return false;
        units[1] = char16_t(low);
        count = 2;
        return true;
    }

    // One UTF-8 sequence of two to four bytes at the read position, well formed and
    // not a non-character; its code point, or 0.
    char32_t readUtf8()
    {
        const auto *s = reinterpret_cast<const unsigned char *>(m_p);
        const qsizetype left = m_end - m_p;
        const auto cont = [&](qsizetype i) { return i < left && (s[i] & 0xC0) == 0x80; };
        char32_t cp = 0;
        int length = 0;
        if (s[0] >= 0xC2 && s[0] <= 0xDF) {
            if (!cont(1))
                return 0;
            cp = char32_t(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
            length = 2;
        } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
            if (!cont(1) || !cont(2))
                return 0;
            cp = char32_t(s[0] & 0x0F) << 12 | char32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                return 0;
            length = 3;
        } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3))
                return 0;
            cp = char32_t(s[0] & 0x07) << 18 | char32_t(s[1] & 0x3F) << 12 | char32_t(s[2] & 0x3F) << 6
                 | (s[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF)
                return 0;
            length = 4;
        } else {
            return 0;
        }
        if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE)
            return 0;
        m_p += length;
        return cp;
    }

    // Checks a string from its opening quote to just past its closing one. `plain` is
    // cleared when it holds an escape.
    bool skipString(bool *plain = nullptr)
    {
        ++m_p;
        for (;;) {
            while (m_p < m_end) {
                const auto c = static_cast<unsigned char>(*m_p);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++m_p;
            }
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"' && m_p < m_end) {
                ++m_p;
                return true;
            }
            if (c == '\\') {
                ++m_p;
                if (plain)
                    *plain = false;
                char16_t units[2];
                int count = 0;
                if (!readEscape(units, count))
                    return false;
            } else if (c >= 0x80) {
                if (readUtf8() == 0)
                    return false;
            } else {
                return false; // a control character, or the end
            }
        }
    }

    // A string from its opening quote, decoded and appended to the output.
    bool readString()
    {
        const char *start = m_p;
        if (!skipString())
            return false;
        // The decoded text has at most as many UTF-16 units as the string has bytes.
        const char *end = m_p - 1;
        m_p = start + 1;
        const qsizetype base = m_out.size();
        m_out.resize(base + (end - m_p));
        char16_t *out = reinterpret_cast<char16_t *>(m_out.data()) + base;
        while (m_p < end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '\\') {
                ++m_p;
                int count = 0;
                readEscape(out, count);
                out += count;
            } else if (c < 0x80) {
                *out++ = char16_t(c);
                ++m_p;
            } else {
                const char32_t cp = readUtf8();
                if (cp >= 0x10000) {
                    *out++ = QChar::highSurrogate(cp);
                    *out++ = QChar::lowSurrogate(cp);
                } else {
                    *out++ = char16_t(cp);
                }
            }
        }
        m_out.truncate(out - reinterpret_cast<const char16_t *>(m_out.constData()));
        m_p = end + 1;
        return true;
    }

    const char *m_p;
    const char *m_end;
    QString &m_out;
    bool m_failed = false;
    bool m_finished = false;
};

bool isByteSpace(char c)
{
    // The white space the payload's trimming drops, short of the line ends.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

} // namespace

namespace StreamingChatParser {

void EventReader::addLines(QStringView lines)
{
    qsizetype start = 0;
    while (start < lines.size() && !m_error) {
        // The framing hands over lines without CR or LF; nothing else ends a line.
        qsizetype end = start;
        while (end < lines.size() && lines[end] != u'\n' && lines[end] != u'\r')
            ++end;
        addDataLine(lines.sliced(start, end - start));
        start = end + 1;
    }
}

void EventReader::addDataLine(QStringView line)
{
    if (!line.startsWith(u"data:"))
        return;
    const QString payload = text::trimmed(line.sliced(5));
    if (payload == u"[DONE]")
        m_ended = true;
    if (payload.isEmpty() || payload == u"[DONE]")
        return;
    const QByteArray utf8 = payload.toUtf8();
    const qsizetype mark = m_text.size();
    if (ChunkScanner scanner(utf8, m_text); scanner.run()) {
        m_ended = m_ended || scanner.finished();
        return;
    }
    m_text.truncate(mark);
    auto content = payloadContent(utf8, m_ended);
    if (!content)
        m_error = content.error();
    else if (*content)
        m_text += **content;
}

void EventReader::addLine(QByteArrayView line)
{
    if (m_error)
        return;
    if (line.startsWith("data:")) {
        QByteArrayView payload = line.sliced(5);
        while (!payload.isEmpty() && isByteSpace(payload.front()))
            payload = payload.sliced(1);
        while (!payload.isEmpty() && isByteSpace(payload.back()))
            payload.chop(1);
        if (payload == "[DONE]")
            m_ended = true;
        if (payload.isEmpty() || payload == "[DONE]")
            return;
        const qsizetype mark = m_text.size();
        if (ChunkScanner scanner(payload, m_text); scanner.run()) {
            m_ended = m_ended || scanner.finished();
            return;
        }
        m_text.truncate(mark);
    } else if (!line.contains('\n') && !line.contains('\r')) {
        return;
    }
    // Anything unusual (Unicode white space around the payload, broken UTF-8, line ends
    // inside, a payload the scanner leaves alone) takes the road of the decoded text.
    addLines(QString::fromUtf8(line));
}

StreamToken EventReader::take()
{
    QString text = std::exchange(m_text, QString());
    if (std::optional<StreamEventError> error = std::exchange(m_error, std::nullopt))
        return std::unexpected(std::move(*error));
    if (text.isEmpty())
        return std::optional<QString>();
    return std::optional<QString>(std::move(text));
}

StreamToken token(QStringView event)
{
    EventReader reader;
    reader.addLines(event);
    return reader.take();
}

} // namespace StreamingChatParser

StreamToken ChatStreamFramer::line(QStringView line)
{
    if (line.isEmpty())
        return m_event.take();
    m_event.addLines(line);
    return std::optional<QString>();
}

StreamToken ChatStreamFramer::line(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return m_event.take();
    m_event.addLine(utf8);
    return std::optional<QString>();
}

StreamToken ChatStreamFramer::finish()
{
    return m_event.take();
}

} // namespace tavro
