/*
 * Checks when routines run next, which of them are due, and how their status reads.
 * RoutineService::nextRunDate takes a schedule, a moment and a zone, and its answers are compared
 * with dates written in local time, across month ends, clock changes and days that a zone left
 * out. dueRoutines then works from the stored next run, which the routine() helper sets by hand,
 * as does statusText. Fixed dates, zones and locales are passed in throughout, so the results do
 * not hang on the machine's clock or settings.
 */
#include "services/RoutineService.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using Schedule = AgentRoutine::Schedule;

namespace {

// A zone with clock changes; Tokyo below has none in the dates used and is nine hours ahead of
// UTC.
const QTimeZone newYork("America/New_York");
const QTimeZone tokyo("Asia/Tokyo");

// Takes wall clock time in the zone, New York unless told otherwise, so a table row reads the same
// before and after a clock change.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, const QTimeZone &zone = newYork)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone);
}

struct NextRunCase {
    const char *what;
    Schedule schedule;
    // An exclusive bound: a moment that is exactly a run time leads to the run after it.
    QDateTime after;
    QDateTime expected;
};

TEST(RoutineSchedule, NextRunAcrossDaysWeeksMonthsAndClockChanges)
{
    // Without the system's time zone data the zone would be invalid and the rows below would fail
    // for an unrelated reason.
    ASSERT_TRUE(newYork.isValid());
    // Pairs of rows around a run time pin the bound: a second before nine gives nine the same day,
    // and nine itself gives the next day, or the next week for the Friday schedule.
    const NextRunCase cases[] = {
        // A day.
        {"morning, a second before", Schedule::dailyMorning, at(2026, 1, 6, 8, 59, 59), at(2026, 1, 6, 9, 0)},
        {"morning, exactly at", Schedule::dailyMorning, at(2026, 1, 6, 9, 0), at(2026, 1, 7, 9, 0)},
        {"morning, after midnight", Schedule::dailyMorning, at(2026, 1, 6, 0, 0), at(2026, 1, 6, 9, 0)},
        {"evening, before", Schedule::dailyEvening, at(2026, 1, 6, 17, 59), at(2026, 1, 6, 18, 0)},
        {"evening, exactly at", Schedule::dailyEvening, at(2026, 1, 6, 18, 0), at(2026, 1, 7, 18, 0)},
        {"evening, late", Schedule::dailyEvening, at(2026, 1, 6, 23, 30), at(2026, 1, 7, 18, 0)},
        // The end of a month and of a year, and a short February.
        {"morning, last of January", Schedule::dailyMorning, at(2026, 1, 31, 10, 0), at(2026, 2, 1, 9, 0)},
        {"evening, last of February", Schedule::dailyEvening, at(2027, 2, 28, 19, 0), at(2027, 3, 1, 18, 0)},
        {"evening, new year's eve", Schedule::dailyEvening, at(2026, 12, 31, 18, 0, 1), at(2027, 1, 1, 18, 0)},
        // Clock changes: the run stays at nine local time.
        {"morning, spring forward", Schedule::dailyMorning, at(2026, 3, 7, 10, 0), at(2026, 3, 8, 9, 0)},
        {"morning, fall back", Schedule::dailyMorning, at(2026, 10, 31, 10, 0), at(2026, 11, 1, 9, 0)},
        {"morning, on the changing night", Schedule::dailyMorning, at(2026, 3, 8, 1, 30), at(2026, 3, 8, 9, 0)},
        // A week. 9 January 2026 is a Friday.
        {"friday, from saturday", Schedule::fridayMorning, at(2026, 1, 10, 12, 0), at(2026, 1, 16, 9, 0)},
        {"friday, from monday", Schedule::fridayMorning, at(2026, 1, 5, 9, 0), at(2026, 1, 9, 9, 0)},
        {"friday, a second before", Schedule::fridayMorning, at(2026, 1, 9, 8, 59, 59), at(2026, 1, 9, 9, 0)},
        {"friday, at eight", Schedule::fridayMorning, at(2026, 1, 9, 8, 0), at(2026, 1, 9, 9, 0)},
        {"friday, exactly at", Schedule::fridayMorning, at(2026, 1, 9, 9, 0), at(2026, 1, 16, 9, 0)},
        {"friday, late that day", Schedule::fridayMorning, at(2026, 1, 9, 23, 59), at(2026, 1, 16, 9, 0)},
        {"friday, over a month end", Schedule::fridayMorning, at(2026, 1, 31, 9, 0), at(2026, 2, 6, 9, 0)},
        {"friday, over spring forward", Schedule::fridayMorning, at(2026, 3, 6, 10, 0), at(2026, 3, 13, 9, 0)},
        {"friday, over fall back", Schedule::fridayMorning, at(2026, 10, 30, 10, 0), at(2026, 11, 6, 9, 0)},
    };
    for (const NextRunCase &c : cases) {
        SCOPED_TRACE(c.what);
        const auto next = RoutineService::nextRunDate(c.schedule, c.after, newYork);
        ASSERT_TRUE(next.has_value());
        // Compares instants, so it does not matter in which zone the returned date is expressed.
        EXPECT_EQ(next->toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch())
            << next->toString(Qt::ISODate).toStdString();
    }
    // Across the changes the gap between two runs is 23 and 25 hours.
    EXPECT_EQ(at(2026, 3, 7, 9, 0).secsTo(at(2026, 3, 8, 9, 0)), 23 * 3600);
    EXPECT_EQ(at(2026, 10, 31, 9, 0).secsTo(at(2026, 11, 1, 9, 0)), 25 * 3600);
}

TEST(RoutineSchedule, NextRunUsesTheGivenZoneWhateverTheDateCarries)
{
    // 23:30 UTC on Monday is 08:30 on Tuesday in Tokyo.
    const QDateTime after(QDate(2026, 1, 5), QTime(23, 30), Qt::UTC);
    const auto morning = RoutineService::nextRunDate(Schedule::dailyMorning, after, tokyo);
    ASSERT_TRUE(morning);
    // Nine in the morning in Tokyo is midnight UTC on the same date. Had the date's own UTC been
    // used, the run would have come out nine hours later.
    EXPECT_EQ(*morning, QDateTime(QDate(2026, 1, 6), QTime(0, 0), Qt::UTC));
    // Thursday 23:30 UTC is Friday 08:30 in Tokyo.
    const auto friday = RoutineService::nextRunDate(Schedule::fridayMorning,
                                                    QDateTime(QDate(2026, 1, 8), QTime(23, 30), Qt::UTC), tokyo);
    ASSERT_TRUE(friday);
    // Converted back to Tokyo first, because the result may be expressed in another zone and its
    // date and time would then read differently.
    EXPECT_EQ(friday->toTimeZone(tokyo).date(), QDate(2026, 1, 9));
    EXPECT_EQ(friday->toTimeZone(tokyo).time(), QTime(9, 0));
}

// Apia skipped 30 December 2011 and Kwajalein 21 August 1993: clocks went from the
// evening before straight to the next day's midnight.
TEST(RoutineSchedule, NextRunAcrossADayTheZoneSkipped)
{
    const struct {
        const char *zone;
        QDate skipped;
    } zones[] = {{"Pacific/Apia", QDate(2011, 12, 30)}, {"Pacific/Kwajalein", QDate(1993, 8, 21)}};
    // Both zones are needed because the skipped days lie in different years and seasons.
    for (const auto &z : zones) {
        SCOPED_TRACE(z.zone);
        const QTimeZone zone(z.zone);
        ASSERT_TRUE(zone.isValid());
        for (const auto &[schedule, hour] : {std::pair{Schedule::dailyMorning, 9}, std::pair{Schedule::dailyEvening, 18}}) {
            // Every half hour from two days before the skipped day to two days after it.
            const QDateTime start(z.skipped.addDays(-2), QTime(0, 0), zone);
            // The skipped day takes no time at all, so four days of 48 half hours reach from the
            // start of the second day before it to the end of the second day after it.
            for (int step = 0; step < 4 * 48; ++step) {
                // addSecs() counts elapsed time, so the steps pass from the evening before
                // straight into the day after.
                const QDateTime after = start.addSecs(step * 1800);
                const auto next = RoutineService::nextRunDate(schedule, after, zone);
                ASSERT_TRUE(next.has_value()) << after.toString(Qt::ISODate).toStdString();
                const QDateTime local = next->toTimeZone(zone);
                SCOPED_TRACE(after.toString(Qt::ISODateWithMs).toStdString() + " -> " + local.toString(Qt::ISODate).toStdString());
                // In Apia, from 20:00 on 29 December the next evening run is 18:00 on 31 December.
                // That is two dates later but just 22 hours away, four to midnight and eighteen
                // after it, which is why the 24 hour limit below holds here too.
                EXPECT_GT(*next, after);
                EXPECT_EQ(local.time(), QTime(hour, 0));
                EXPECT_NE(local.date(), z.skipped);
                // No run time of an earlier day lies between.
                EXPECT_LE(next->toMSecsSinceEpoch() - after.toMSecsSinceEpoch(), 24LL * 3600 * 1000);
            }
        }
    }
}

TEST(RoutineSchedule, ManualAndInvalidDatesHaveNoNextRun)
{
    // A manual routine has no run to predict even from a valid date, and an invalid date gives no
    // run even for a daily schedule.
    EXPECT_EQ(RoutineService::nextRunDate(Schedule::manual, at(2026, 1, 6, 8, 0), newYork), std::nullopt);
    EXPECT_EQ(RoutineService::nextRunDate(Schedule::dailyMorning, QDateTime(), newYork), std::nullopt);
}

// Overwrites the enabled flag and the next run after make(), so a test can set up combinations
// such as a manual routine that has a run time.
AgentRoutine routine(const char *title, Schedule schedule, bool enabled, std::optional<QDateTime> next)
{
    AgentRoutine r = AgentRoutine::make(QString::fromUtf8(title), u"Do it"_s, schedule, at(2026, 1, 1, 8, 0));
    r.isEnabled = enabled;
    r.nextRunAt = std::move(next);
    return r;
}

TEST(RoutineSchedule, DueRoutinesKeepListOrderAndSkipWhatNeverComesDue)
{
    const QDateTime now = at(2026, 1, 6, 9, 0);
    // To be due, a routine must be enabled, not manual, and have a next run no later than now. The
    // rows break one of these conditions each, apart from the two that are expected: the run
    // exactly at now and the one an hour old.
    const QList<AgentRoutine> list{
        routine("manual, enabled, past", Schedule::manual, true, now.addDays(-1)),
        routine("evening, due now", Schedule::dailyEvening, true, now),
        routine("morning, no next run", Schedule::dailyMorning, true, std::nullopt),
        routine("friday, disabled, past", Schedule::fridayMorning, false, now.addDays(-3)),
        routine("friday, a second late", Schedule::fridayMorning, true, now.addSecs(1)),
        routine("morning, overdue", Schedule::dailyMorning, true, now.addSecs(-3600)),
    };
    QStringList due;
    for (const AgentRoutine &r : RoutineService::dueRoutines(list, now))
        due.append(r.title);
    // The order is that of the list and not of the run times, since the overdue routine is older
    // yet comes second.
    EXPECT_EQ(due, (QStringList{u"evening, due now"_s, u"morning, overdue"_s}));
    EXPECT_TRUE(RoutineService::dueRoutines({}, now).isEmpty());
}

TEST(RoutineSchedule, StatusText)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc(QByteArrayLiteral("UTC"));
    // 14:00 UTC in January is 09:00 in New York, five hours behind, so the two zones give visibly
    // different texts for one instant.
    const QDateTime next(QDate(2026, 1, 9), QTime(14, 0), Qt::UTC);
    // Being switched off wins over a next run that is still stored.
    EXPECT_EQ(routine("", Schedule::dailyMorning, false, next).statusText(us, utc), u"Off"_s);
    EXPECT_EQ(routine("", Schedule::manual, true, std::nullopt).statusText(us, utc), u"Manual"_s);
    // A routine that has a schedule but no next run yet shows Ready, where a manual one shows
    // Manual.
    EXPECT_EQ(routine("", Schedule::fridayMorning, true, std::nullopt).statusText(us, utc), u"Ready"_s);
    EXPECT_EQ(routine("", Schedule::fridayMorning, true, next).statusText(us, utc), u"Next Jan 9, 2026, 2:00 PM"_s);
    // Shown in the user's zone.
    EXPECT_EQ(routine("", Schedule::fridayMorning, true, next).statusText(us, newYork), u"Next Jan 9, 2026, 9:00 AM"_s);

    // Dropping the weekday leaves no separator of another script at either end of the date.
    const struct {
        const char *locale;
        // A pattern in Qt's date format, in which quoted parts are literal text. It is UTF-16
        // because one pattern contains an Arabic comma.
        const char16_t *dateFormat;
    } locales[] = {
        {"en_GB", u"d MMM yyyy"},     {"de_DE", u"d. MMM yyyy"},   {"ar_EG", u"d MMM yyyy"},
        {"ur_PK", u"d MMM\u060C yyyy"}, {"ug_CN", u"yyyy d-MMM"}, {"eu_ES", u"yyyy('e')'ko' MMM'ren' d('a')"},
    };
    for (const auto &c : locales) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        // Puts the expected text together from the date pattern written above and the locale's own
        // short time, so that what is tested is the date without its weekday and the way the parts
        // are joined.
        const QString expected = u"Next "_s + locale.toString(next.date(), QString::fromUtf16(c.dateFormat)) + u", "_s
            + locale.toString(next.time(), QLocale::ShortFormat);
        EXPECT_EQ(routine("", Schedule::fridayMorning, true, next).statusText(locale, utc), expected);
    }
}

} // namespace
