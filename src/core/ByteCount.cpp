#include "core/ByteCount.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// The number with `digits` decimals at most, trailing zeros (and a bare separator) dropped.
QString trimmedDecimal(qint64 units, int digits, const QLocale &locale)
{
    qint64 scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    const qint64 whole = units / scale;
    qint64 fraction = units % scale;
    int shown = digits;
    while (shown > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --shown;
    }
    QString text = locale.toString(whole);
    if (shown > 0)
        text += locale.decimalPoint() + QString::number(fraction).rightJustified(shown, u'0');
    return text;
}

} // namespace

QString fileByteCount(qint64 bytes, const QLocale &locale)
{
    if (bytes == 0)
        return u"Zero KB"_s;
    const bool negative = bytes < 0;
    // The magnitude of the most negative value still fits once it is unsigned.
    const quint64 magnitude = negative ? quint64(-(bytes + 1)) + 1 : quint64(bytes);
    const QString sign = negative ? locale.negativeSign() : QString();
    if (magnitude < 1000)
        return sign + locale.toString(qulonglong(magnitude)) + (magnitude == 1 ? u" byte"_s : u" bytes"_s);

    static constexpr std::array<const char16_t *, 6> units{u"KB", u"MB", u"GB", u"TB", u"PB", u"EB"};
    quint64 divisor = 1000;
    for (std::size_t unit = 0; unit < units.size(); ++unit) {
        const int digits = unit == 0 ? 0 : unit == 1 ? 1 : 2;
        quint64 step = 1;
        for (int i = 0; i < digits; ++i)
            step *= 10;
        // Rounded half up to the unit's decimals, in whole hundredths (or tenths) of it.
        const quint64 part = divisor / step;
        const quint64 rounded = (magnitude + part / 2) / part;
        const bool last = unit + 1 == units.size();
        if (rounded < 1000 * step || last)
            return sign + trimmedDecimal(qint64(rounded), digits, locale) + u' ' + QString::fromUtf16(units[unit]);
        divisor *= 1000;
    }
    return {};
}

} // namespace tavro
