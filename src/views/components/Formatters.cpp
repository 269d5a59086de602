#include "views/components/Formatters.h"

#include "core/ByteCount.h"
#include "views/components/ViewsLog.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <unicode/ureldatefmt.h>

#include <array>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tavro::format {


QString byteCount(qint64 bytes, const QLocale &locale)
{
    return fileByteCount(bytes, locale);
}

QString timeWithSeconds(const QDateTime &moment, const QLocale &locale, const QTimeZone &zone)
{
    // The locale's long time pattern names the zone as well; the zone goes, with the
    // space that set it off.
    QString pattern = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zoneField(u"\\s*[(\\[]?t+[)\\]]?\\s*"_s);
    pattern.replace(zoneField, u" "_s);
    pattern = pattern.trimmed();
    return locale.toString(moment.toTimeZone(zone).time(), pattern);
}

QString relativeShort(const QDateTime &moment, const QDateTime &now, const QLocale &locale, const QTimeZone &zone)
{
    const bool future = moment > now;
    QDateTime from = (future ? now : moment).toTimeZone(zone);
    const QDateTime to = (future ? moment : now).toTimeZone(zone);

    // Whole calendar years, then months, then days from the earlier moment; the rest in
    // hours, minutes and seconds.
    int years = to.date().year() - from.date().year();
    if (years > 0 && from.addYears(years) > to)
        --years;
    from = from.addYears(years);
    int months = (to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month();
    if (months > 0 && from.addMonths(months) > to)
        --months;
    from = from.addMonths(months);
    qint64 days = from.date().daysTo(to.date());
    if (days > 0 && from.addDays(days) > to)
        --days;
    from = from.addDays(days);
    const qint64 seconds = std::max<qint64>(0, from.secsTo(to));

    struct Choice {
        double value;
        URelativeDateTimeUnit unit;
    };
    Choice choice{double(seconds), UDAT_REL_UNIT_SECOND};
    if (years > 0)
        choice = {double(years), UDAT_REL_UNIT_YEAR};
    else if (months > 0)
        choice = {double(months), UDAT_REL_UNIT_MONTH};
    else if (days >= 7)
        choice = {double(days / 7), UDAT_REL_UNIT_WEEK};
    else if (days > 0)
        choice = {double(days), UDAT_REL_UNIT_DAY};
    else if (seconds >= 3600)
        choice = {double(seconds / 3600), UDAT_REL_UNIT_HOUR};
    else if (seconds >= 60)
        choice = {double(seconds / 60), UDAT_REL_UNIT_MINUTE};

    // Opening a formatter reads the locale's data; rows of one screen share the locale.
    using Formatter = std::unique_ptr<URelativeDateTimeFormatter, decltype(&ureldatefmt_close)>;
    thread_local QString cachedLocale;
    thread_local Formatter formatter(nullptr, &ureldatefmt_close);
    UErrorCode status = U_ZERO_ERROR;
    if (!formatter || cachedLocale != locale.name()) {
        const QByteArray localeName = locale.name().toUtf8();
        formatter.reset(
            ureldatefmt_open(localeName.constData(), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, &status));
        cachedLocale = locale.name();
        if (U_FAILURE(status) || !formatter) {
            qCWarning(lcViews) << "no relative date formatter for" << locale.name() << u_errorName(status);
            formatter.reset();
            return {};
        }
    }
    std::array<UChar, 128> buffer{};
    // A moment now or in the past reads "... ago"; ICU takes the past as a negative offset.
    const double offset = future ? choice.value : -choice.value;
    const int32_t length = ureldatefmt_formatNumeric(formatter.get(), offset, choice.unit, buffer.data(),
                                                     int32_t(buffer.size()), &status);
    if (U_FAILURE(status)) {
        qCWarning(lcViews) << "relative date formatting failed:" << u_errorName(status);
        return {};
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data()), length);
}

} // namespace tavro::format
