#include "views/ChatBarByteCount.h"

#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavro::chatbar {

QString byteCount(qint64 bytes, const QLocale &locale)
{
    if (bytes == 0)
        return u"Zero KB"_s;
    const QString sign = bytes < 0 ? locale.negativeSign() : QString();
    const long double magnitude = std::fabs(static_cast<long double>(bytes));
    if (magnitude < 1000) {
        const auto whole = qlonglong(magnitude);
        return sign + locale.toString(whole) + (whole == 1 ? u" byte"_s : u" bytes"_s);
    }

    struct Unit {
        const char16_t *name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> units{{{u"KB", 0}, {u"MB", 1}, {u"GB", 2}, {u"TB", 2}, {u"PB", 2}, {u"EB", 2}}};
    long double divisor = 1000;
    for (std::size_t i = 0; i < units.size(); ++i, divisor *= 1000) {
        const long double scale = std::pow(10.0L, units[i].decimals);
        // Half up at the unit's precision; a value that rounds to 1000 moves on a unit.
        const long double rounded = std::floor(magnitude / divisor * scale + 0.5L);
        if (rounded >= 1000 * scale && i + 1 < units.size())
            continue;
        QString number = locale.toString(double(rounded / scale), 'f', units[i].decimals);
        if (units[i].decimals > 0) {
            const QString point = locale.decimalPoint();
            while (number.endsWith(u'0'))
                number.chop(1);
            if (number.endsWith(point))
                number.chop(point.size());
        }
        return sign + number + u' ' + QString::fromUtf16(units[i].name);
    }
    return {};
}

} // namespace tavro::chatbar
