#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace tavro::format {

// The locale's abbreviated date pattern: its long date without the weekday and with short
// month names ("MMM d, yyyy" in en_US, "d. MMM yyyy" in de_DE).
QString abbreviatedDateFormat(const QLocale &locale);

// An abbreviated date and the locale's short time, in `zone`: "Jan 5, 2026, 3:04 PM".
QString abbreviatedDateTime(const QDateTime &moment, const QLocale &locale = QLocale(),
                            const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace tavro::format
