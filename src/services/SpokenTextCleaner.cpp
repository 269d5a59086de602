#include "services/SpokenTextCleaner.h"

#include "core/TextUtils.h"

#include <QRegularExpression>
#include <QStringList>

#include <unicode/uchar.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

bool isSpokenLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

QStringView trimmedView(QStringView text)
{
    const auto [begin, end] = text::detail::trimBounds(text, text::isWhitespace);
    return text.sliced(begin, end - begin);
}

// The code point that starts at `at`.
char32_t codePointAt(QStringView text, qsizetype at)
{
    return text::codePoints(text.sliced(at, std::min<qsizetype>(2, text.size() - at))).front();
}

// True when the line's first characters are those of `prefix`, whole: "#" followed by a
// combining mark, or the keycap "#️⃣", does not begin with "#".
bool beginsWithCharacters(QStringView line, QStringView prefix, qsizetype characters)
{
    // Whether a character ends where the prefix does shows in the code point after it.
    const QStringView head = line.first(std::min(line.size(), prefix.size() + 2));
    return line.startsWith(prefix) && text::graphemePrefix(head, characters).size() == prefix.size();
}

// A fence of a code block: three whole back-ticks at the start of the trimmed line.
bool isFence(QStringView line)
{
    return beginsWithCharacters(trimmedView(line), u"```", 3);
}

// A leading list number: digits, then ".", then white space ("1. First"). Text such
// as "3.5 stars" is left alone. Only the number and what follows it are looked at.
std::optional<QStringView> withoutListNumber(QStringView line)
{
    qsizetype dot = 0;
    while (dot < line.size() && line[dot] != u'.') {
        const char32_t c = codePointAt(line, dot);
        if (!text::isNumericCharacter(c))
            return std::nullopt;
        dot += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    if (dot == 0 || dot + 1 >= line.size() || !text::isWhitespace(codePointAt(line, dot + 1)))
        return std::nullopt;
    return trimmedView(line.sliced(dot + 1));
}

// The line without its heading marks, list marker or list number; a part of the line,
// so that a long line is not copied to lose them.
QStringView cleanLine(QStringView raw)
{
    QStringView line = trimmedView(raw);
    while (beginsWithCharacters(line, u"#", 1))
        line = trimmedView(line.sliced(1));
    for (const QStringView prefix : {u"- ", u"* ", u"+ ", u"\u2022 "}) {
        if (beginsWithCharacters(line, prefix, 2))
            return trimmedView(line.sliced(prefix.size()));
    }
    if (auto item = withoutListNumber(line))
        return *item;
    return line;
}

// Appended as the code point it is: decoding one alone would drop a U+FEFF.
void appendCodePoint(QString &out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar::highSurrogate(c));
        out.append(QChar::lowSurrogate(c));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

QString removeEmojiLikeScalars(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (char32_t c : text::codePoints(text)) {
        if (u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION) || (c >= 0x1F300 && c <= 0x1FAFF))
            continue;
        appendCodePoint(out, c);
    }
    return out;
}

// Runs of Unicode white space become one space. The regular expression's "\s" would
// still count U+180E, which has not been white space since Unicode 6.3.
QString collapseWhitespace(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (char32_t c : text::codePoints(text)) {
        if (text::isWhitespace(c)) {
            if (!inRun)
                out.append(u' ');
            inRun = true;
            continue;
        }
        inRun = false;
        appendCodePoint(out, c);
    }
    return text::trimmed(out);
}

bool isSentenceEnd(const QString &character)
{
    return character == u"."_s || character == u"?"_s || character == u"!"_s;
}

// The cleaned lines joined by spaces, without web addresses, emphasis, back-ticks,
// table bars and emoji, its white space collapsed.
QString spokenText(QString text)
{
    // Up to the next Unicode white space (the White_Space list, without U+180E), as
    // collapseWhitespace counts it; the expression's own "\S" would stop at U+180E.
    static const QRegularExpression webAddress(
        u"(?:https?://|www\\.)[^\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]+"_s);
    text.replace(webAddress, QString());
    text.remove(u"**"_s);
    text.remove(u"__"_s);
    text.remove(u'`');
    text.replace(u"|"_s, u", "_s);
    text.replace(u"  "_s, u" "_s);
    return collapseWhitespace(removeEmojiLikeScalars(text));
}

// The spoken text cut after its last sentence end within the limit.
QString limited(const QString &text, qsizetype limit)
{
    if (text.isEmpty())
        return u"I have the answer in the chat."_s;
    const QStringList characters = text::graphemes(text);
    if (characters.size() <= limit)
        return text;
    const qsizetype kept = std::max<qsizetype>(limit, 0);
    for (qsizetype i = kept - 1; i >= 0; --i) {
        if (isSentenceEnd(characters[i]))
            return characters.first(i + 1).join(QString());
    }
    return text::trimmed(characters.first(kept).join(QString())) + u". More detail is in the chat."_s;
}

} // namespace

QString SpokenTextCleaner::clean(QStringView input, qsizetype limit)
{
    // Every step after the lines are cleaned changes the text only up to the next space,
    // and the cut looks at the first `limit` characters only. So once the cleaned lines
    // up to a space give more than `limit` spoken characters, nothing after that space
    // changes the result: a long reply is read only as far as that.
    qsizetype window = 2 * std::max<qsizetype>(limit, 0) + 64;
    QString joined;
    const auto settled = [&]() -> std::optional<QString> {
        const qsizetype space = joined.lastIndexOf(u' ');
        if (space <= 0)
            return std::nullopt;
        QString spoken = spokenText(joined.first(space));
        if (spoken.isEmpty() || text::graphemeCount(spoken) <= limit)
            return std::nullopt;
        return limited(spoken, limit);
    };
    // Appends the cleaned line, and tells the result once it is settled.
    const auto add = [&](QStringView line) -> std::optional<QString> {
        for (;;) {
            // One unit past the window, so a space right at its end counts.
            const qsizetype room = window + 1 - joined.size();
            if (line.size() < room) {
                joined.append(line);
                return std::nullopt;
            }
            joined.append(line.first(room));
            line = line.sliced(room);
            if (auto result = settled())
                return result;
            window *= 2;
        }
    };

    bool inBlock = false;
    bool first = true;
    for (qsizetype start = 0; start <= input.size();) {
        qsizetype end = start;
        while (end < input.size() && !isSpokenLineBreak(input[end]))
            ++end;
        const QStringView line = input.sliced(start, end - start);
        start = end + 1;
        // A fence flips the block and is dropped; lines inside a block are dropped, and so
        // is an opening fence that is never closed, with everything after it.
        if (isFence(line)) {
            inBlock = !inBlock;
            continue;
        }
        if (inBlock)
            continue;
        const QStringView cleaned = cleanLine(line);
        if (cleaned.isEmpty())
            continue;
        std::optional<QString> result = first ? std::nullopt : add(u" ");
        if (!result)
            result = add(cleaned);
        if (result)
            return *result;
        first = false;
    }
    return limited(spokenText(std::move(joined)), limit);
}

} // namespace tavro
