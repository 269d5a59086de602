#pragma once

#include "core/DateFormats.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// The display formats the views share. Pure functions of their arguments: the locale,
// the time zone and the current moment are passed in (defaults: the user's).
namespace tavro::format {

// A file size the way file managers count it (1000 bytes to the kilobyte): "Zero KB",
// "1 byte", "532 bytes", "2 KB", "1.5 MB", "1.23 GB"; kilobytes without decimals,
// megabytes with one, larger units with two, trailing zeros dropped.
QString byteCount(qint64 bytes, const QLocale &locale = QLocale());

// The time of day with seconds in the locale's own order, without a date or time zone:
// "3:04:05 PM".
QString timeWithSeconds(const QDateTime &moment, const QLocale &locale = QLocale(),
                        const QTimeZone &zone = QTimeZone::systemTimeZone());

// How long ago (or how far ahead) `moment` is from `now`, in the largest whole calendar
// unit of the two moments' difference, in the locale's short words: "5 min. ago",
// "in 2 hr.", "3 days ago", "1 wk. ago", "in 0 sec.".
QString relativeShort(const QDateTime &moment, const QDateTime &now, const QLocale &locale = QLocale(),
                      const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace tavro::format
