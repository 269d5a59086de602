#include "services/SpokenTextCleaner.h"

#include "core/TextUtils.h"

#include <QRegularExpression>
#include <QStringList>

#include <unicode/uchar.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

bool isLineBreak(QChar c)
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
        if (isLineBreak(text[i])) {
            lines.append(text.sliced(start, i - start).toString());
            start = i + 1;
        }
    }
    lines.append(text.sliced(start).toString());
    return lines;
}

QString removeCodeBlocks(QStringView text)
{
    QStringList kept;
    bool inBlock = false;
    for (const QString &line : splitLines(text)) {
        if (text::trimmed(line).startsWith(u"```"_s)) {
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
    while (line.startsWith(u'#'))
        line = text::trimmed(QStringView(line).sliced(1));
    for (const QString &prefix : {u"- "_s, u"* "_s, u"+ "_s, u"\u2022 "_s}) {
        if (line.startsWith(prefix))
            return text::trimmed(QStringView(line).sliced(prefix.size()));
    }
    if (auto item = withoutListNumber(line))
        return *item;
    return line;
}

QString removeEmojiLikeScalars(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (char32_t c : text::codePoints(text)) {
        if (u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION) || (c >= 0x1F300 && c <= 0x1FAFF))
            continue;
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

QString collapseWhitespace(const QString &text)
{
    static const QRegularExpression whitespace(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    return text::trimmed(QString(text).replace(whitespace, u" "_s));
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

    static const QRegularExpression webAddress(u"https?://\\S+|www\\.\\S+"_s,
                                               QRegularExpression::UseUnicodePropertiesOption);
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
