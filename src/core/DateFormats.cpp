#include "core/DateFormats.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace tavro::format {

// Separators of any script that the weekday leaves at either end go too; quotes,
// brackets and full stops belong to the other fields.
QString abbreviatedDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(u"d{4}(?:(?!['().])[\\s\\p{P}])*"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression edgeSeparators(
        u"^(?:(?!['().])[\\s\\p{P}])+|(?:(?!['().])[\\s\\p{P}])+$"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    format.remove(weekday);
    format.remove(edgeSeparators);
    format.replace(u"MMMM"_s, u"MMM"_s);
    return format;
}

QString abbreviatedDateTime(const QDateTime &moment, const QLocale &locale, const QTimeZone &zone)
{
    const QDateTime local = moment.toTimeZone(zone);
    return locale.toString(local.date(), abbreviatedDateFormat(locale)) + u", "_s
           + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace tavro::format
