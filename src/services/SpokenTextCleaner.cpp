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

// Cuts at every line break, so CR LF gives an empty line between the two.
QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isSpokenLineBreak(text[i])) {
            lines.append(text.sliced(start, i - start).toString());
            start = i + 1;
        }
    }
    lines.append(text.sliced(start).toString());
    return lines;
}

// True when the line's first characters are those of `prefix`, whole: "#" followed by a
// combining mark, or the keycap "#️⃣", does not begin with "#".
bool beginsWithCharacters(const QString &line, QStringView prefix, qsizetype characters)
{
    // Whether a character ends where the prefix does shows in the code point after it.
    const QStringView head = QStringView(line).first(std::min(line.size(), prefix.size() + 2));
    return line.startsWith(prefix) && text::graphemePrefix(head, characters).size() == prefix.size();
}

QString removeCodeBlocks(QStringView text)
{
    QStringList kept;
    bool inBlock = false;
    for (const QString &line : splitLines(text)) {
        // A fence is three whole backticks: one followed by a combining mark is another character.
        if (beginsWithCharacters(text::trimmed(line), u"```", 3)) {
            inBlock = !inBlock;
            continue;
        }
        if (!inBlock)
            kept.append(line);
    }
    return kept.join(u'\n');
}

// A leading list number: digits, then ".", then white space ("1. First"). Text such
// as "3.5 stars" is left alone.
std::optional<QString> withoutListNumber(const QString &line)
{
    const qsizetype dot = line.indexOf(u'.');
    if (dot <= 0 || dot + 1 >= line.size())
        return std::nullopt;
    for (char32_t c : text::codePoints(QStringView(line).first(dot))) {
        if (!text::isNumericCharacter(c))
            return std::nullopt;
    }
    const std::u32string after = text::codePoints(QStringView(line).sliced(dot + 1));
    if (after.empty() || !text::isWhitespace(after.front()))
        return std::nullopt;
    return text::trimmed(QStringView(line).sliced(dot + 1));
}

QString cleanLine(QStringView raw)
{
    QString line = text::trimmed(raw);
    while (beginsWithCharacters(line, u"#", 1))
        line = text::trimmed(QStringView(line).sliced(1));
    for (const QString &prefix : {u"- "_s, u"* "_s, u"+ "_s, u"\u2022 "_s}) {
        if (beginsWithCharacters(line, prefix, 2))
            return text::trimmed(QStringView(line).sliced(prefix.size()));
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

} // namespace

QString SpokenTextCleaner::clean(QStringView input, qsizetype limit)
{
    QStringList lines;
    for (const QString &line : splitLines(removeCodeBlocks(input))) {
        QString cleaned = cleanLine(line);
        if (!cleaned.isEmpty())
            lines.append(cleaned);
    }
    QString text = lines.join(u' ');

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
    text = collapseWhitespace(removeEmojiLikeScalars(text));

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

} // namespace tavro
