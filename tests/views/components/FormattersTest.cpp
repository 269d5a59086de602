/*
 * Pins down the exact wording of byte counts, dates, times and relative times. Locale, time zone
 * and the current moment are passed in, so the results do not depend on the machine's settings or
 * on when the tests run. Most checks are tables of an input and its text, with the values placed
 * on both sides of the points where unit or rounding changes.
 */
#include "views/components/Formatters.h"

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;

namespace {

const QLocale kUS(QLocale::English, QLocale::UnitedStates);
const QTimeZone kUTC = QTimeZone::utc();

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), kUTC);
}

TEST(ByteCount, FileStyleInDecimalUnits)
{
    // Units go up by a thousand and halves round away from zero, so 1500 becomes 2 KB and -1500
    // becomes -2 KB. KB shows no decimals, MB at most one and GB at most two, with trailing zeros
    // dropped: 1,250,000 reads 1.3 MB and 1,200,000,000 reads 1.2 GB.
    const struct {
        qint64 bytes;
        QString text;
    } cases[] = {
        {0, u"Zero KB"_s},
        {1, u"1 byte"_s},
        {2, u"2 bytes"_s},
        {999, u"999 bytes"_s},
        {1000, u"1 KB"_s},
        {1499, u"1 KB"_s},
        {1500, u"2 KB"_s},
        {532'000, u"532 KB"_s},
        // Rounding up to a thousand units moves on to the next unit.
        {999'499, u"999 KB"_s},
        {999'500, u"1 MB"_s},
        {1'000'000, u"1 MB"_s},
        {1'250'000, u"1.3 MB"_s},
        {1'500'000, u"1.5 MB"_s},
        {4'000'000, u"4 MB"_s},
        {1'234'567'890, u"1.23 GB"_s},
        {1'200'000'000, u"1.2 GB"_s},
        {2'000'000'000'000, u"2 TB"_s},
        {std::numeric_limits<qint64>::max(), u"9.22 EB"_s},
        {-1500, u"-2 KB"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(format::byteCount(c.bytes, kUS), c.text) << c.bytes;
}

TEST(ByteCount, UsesTheLocaleDecimalSeparator)
{
    EXPECT_EQ(format::byteCount(1'500'000, QLocale(QLocale::German, QLocale::Germany)), u"1,5 MB"_s);
}

TEST(DateFormats, AbbreviatedDateWithShortTime)
{
    EXPECT_EQ(format::abbreviatedDateTime(at(2026, 1, 5, 15, 4), kUS, kUTC), u"Jan 5, 2026, 3:04 PM"_s);
    EXPECT_EQ(format::abbreviatedDateTime(at(2025, 12, 31, 0, 0), kUS, kUTC), u"Dec 31, 2025, 12:00 AM"_s);
    // The moment is shown in the zone given, not in the zone it was made in.
    const QTimeZone tokyo("Asia/Tokyo");
    // Tokyo is nine hours ahead of UTC, so 20:30 becomes 5:30 on the next day, which here also
    // changes month and year.
    EXPECT_EQ(format::abbreviatedDateTime(at(2025, 12, 31, 20, 30), kUS, tokyo), u"Jan 1, 2026, 5:30 AM"_s);
}

TEST(DateFormats, TimeWithSecondsHasNoDateOrZone)
{
    EXPECT_EQ(format::timeWithSeconds(at(2026, 1, 5, 15, 4, 9), kUS, kUTC), u"3:04:09 PM"_s);
    EXPECT_EQ(format::timeWithSeconds(at(2026, 1, 5, 0, 0, 0), kUS, kUTC), u"12:00:00 AM"_s);
    // German uses the 24-hour clock, so the result follows the locale's own pattern and has no AM
    // or PM.
    EXPECT_EQ(format::timeWithSeconds(at(2026, 1, 5, 15, 4, 9), QLocale(QLocale::German, QLocale::Germany), kUTC),
              u"15:04:09"_s);
}

TEST(DateFormats, TimeWithSecondsDropsTheZoneInEveryLocale)
{
    const QDateTime moment = at(2026, 1, 5, 15, 4, 9);
    // Runs through every locale Qt knows, because the place of the zone in a time pattern differs
    // between them.
    for (const QLocale &locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString text = format::timeWithSeconds(moment, locale, kUTC);
        // Empty brackets would be the remains of a pattern that encloses the zone, if only the
        // name inside were removed.
        EXPECT_FALSE(text.contains(u"UTC"_s) || text.contains(u"()"_s) || text.contains(u"[]"_s) || text.isEmpty())
            << locale.name().toStdString() << ": " << text.toStdString();
        // A blank that separated the zone from the time must go along with it, at either end.
        EXPECT_EQ(text, text.trimmed()) << locale.name().toStdString();
    }
}

TEST(RelativeTime, LargestWholeUnitInShortWords)
{
    const QDateTime now = at(2026, 3, 15, 12, 0);
    // Units are cut down and not rounded, in both directions: 119 seconds ago is 1 min. and 90
    // seconds ahead is also 1 min. Weeks take over at 7 days, so 13 days is still 1 wk., and three
    // years and 40 days stay 3 yr.
    const struct {
        QDateTime moment;
        QString text;
    } cases[] = {
        {now, u"0 sec. ago"_s},
        {now.addSecs(-1), u"1 sec. ago"_s},
        {now.addSecs(-59), u"59 sec. ago"_s},
        {now.addSecs(-60), u"1 min. ago"_s},
        {now.addSecs(-119), u"1 min. ago"_s},
        {now.addSecs(-3599), u"59 min. ago"_s},
        {now.addSecs(-3600), u"1 hr. ago"_s},
        {now.addSecs(-23 * 3600 - 3599), u"23 hr. ago"_s},
        {now.addDays(-1), u"1 day ago"_s},
        {now.addDays(-6), u"6 days ago"_s},
        {now.addDays(-7), u"1 wk. ago"_s},
        {now.addDays(-13), u"1 wk. ago"_s},
        // February 15 to March 15 is one calendar month, though only 28 days.
        {now.addMonths(-1), u"1 mo. ago"_s},
        {now.addMonths(-11), u"11 mo. ago"_s},
        {now.addYears(-1), u"1 yr. ago"_s},
        {now.addYears(-3).addDays(-40), u"3 yr. ago"_s},
        {now.addSecs(90), u"in 1 min."_s},
        {now.addSecs(2 * 3600), u"in 2 hr."_s},
        {now.addDays(3), u"in 3 days"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(format::relativeShort(c.moment, now, kUS, kUTC), c.text) << c.moment.toString(Qt::ISODate).toStdString();
}

// A day counts only once its full length has passed, even if the date has already changed. January
// 30 at 9:00 to February 2 at 10:00 is three such days and an hour.
TEST(RelativeTime, CountsCalendarDaysInTheZone)
{
    // 23:30 to 00:10 the next day is 40 minutes, not a day.
    EXPECT_EQ(format::relativeShort(at(2026, 3, 14, 23, 30), at(2026, 3, 15, 0, 10), kUS, kUTC), u"40 min. ago"_s);
    // Across the end of a month the day count still follows the calendar.
    EXPECT_EQ(format::relativeShort(at(2026, 1, 30, 9, 0), at(2026, 2, 2, 10, 0), kUS, kUTC), u"3 days ago"_s);
}

} // namespace
