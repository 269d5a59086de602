#include "core/TextUtils.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace tavro::text {

QString lowered(QStringView text)
{
    // QString::toLower applies the full mappings of SpecialCasing without a locale.
    return text.toString().toLower();
}

bool isWhitespace(char32_t c)
{
    return u_isUWhiteSpace(UChar32(c));
}

bool isNumericCharacter(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isPunctuation(char32_t c)
{
    return u_ispunct(UChar32(c));
}

std::u32string codePoints(QStringView text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    for (char32_t c : text.toUcs4())
        out.push_back(c);
    return out;
}

namespace {

// Position just past the code point that ends at `end` (exclusive), walking backwards.
qsizetype previousCodePointStart(QStringView text, qsizetype end)
{
    qsizetype i = end - 1;
    if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
        --i;
    return i;
}

char32_t codePointAt(QStringView text, qsizetype i, qsizetype *length)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    *length = 1;
    return text[i].unicode();
}

} // namespace

QString trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        qsizetype len = 0;
        const char32_t c = codePointAt(text, begin, &len);
        if (!isWhitespace(c))
            break;
        begin += len;
    }
    while (end > begin) {
        const qsizetype start = previousCodePointStart(text, end);
        qsizetype len = 0;
        const char32_t c = codePointAt(text, start, &len);
        if (!isWhitespace(c))
            break;
        end = start;
    }
    return text.mid(begin, end - begin).toString();
}

namespace {

// Offsets (in UTF-16 units) where each grapheme cluster starts, plus the text's end.
QList<qsizetype> graphemeBoundaries(QStringView text)
{
    QList<qsizetype> bounds;
    bounds.append(0);
    if (text.isEmpty())
        return bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.toStart();
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary())
        bounds.append(next);
    return bounds;
}

} // namespace

qsizetype graphemeCount(QStringView text)
{
    return graphemeBoundaries(text).size() - 1;
}

QString graphemePrefix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    const auto bounds = graphemeBoundaries(text);
    if (count >= bounds.size() - 1)
        return text.toString();
    return text.first(bounds[count]).toString();
}

QString graphemeDrop(QStringView text, qsizetype count)
{
    if (count <= 0)
        return text.toString();
    const auto bounds = graphemeBoundaries(text);
    if (count >= bounds.size() - 1)
        return {};
    return text.sliced(bounds[count]).toString();
}

QStringList graphemes(QStringView text)
{
    const auto bounds = graphemeBoundaries(text);
    QStringList out;
    out.reserve(bounds.size() - 1);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i)
        out.append(text.sliced(bounds[i], bounds[i + 1] - bounds[i]).toString());
    return out;
}

std::optional<QUrl> normalizedBaseAddress(QStringView text)
{
    QString address = trimmed(text);
    while (address.endsWith(u'/'))
        address.chop(1);
    if (address.isEmpty())
        return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

} // namespace tavro::text
