/*
 * Checks calendar and clock arithmetic: stepping a date one day either way, counting days between
 * dates, and carrying out-of-range time parts into the next larger unit. The last test joins the
 * two, with surplus or negative hours moving the date.
 */
#include "textconsole/twin/date_time.h"

#include <gtest/gtest.h>

namespace twin {
namespace {

TEST(CalendarDate, StepsAcrossMonthsYearsAndLeapDays) {
    const struct {
        CCalendarDate from;
        CCalendarDate next;
    } cases[] = {
        {{2000, 2, 28}, {2000, 2, 29}},  {{1900, 2, 28}, {1900, 3, 1}}, {{2004, 2, 29}, {2004, 3, 1}},
        {{9999, 12, 31}, {10000, 1, 1}}, {{2023, 4, 30}, {2023, 5, 1}}, {{2023, 12, 31}, {2024, 1, 1}},
    };
    for (const auto& c : cases) {
        CCalendarDate d = c.from;
        // The return value is the date from before the step, while d itself moves on. Stepping
        // back must then undo it, so each boundary is crossed both ways.
        const CCalendarDate old = d.PostIncrement();
        EXPECT_EQ(old, c.from);
        EXPECT_EQ(d, c.next) << c.from.year << "-" << c.from.month << "-" << c.from.day;
        d.PreviousDay();
        EXPECT_EQ(d, c.from) << "back from " << c.next.year << "-" << c.next.month << "-" << c.next.day;
    }
}

TEST(CalendarDate, ValidityAndDayNumbers) {
    EXPECT_TRUE(CCalendarDate::IsValidDate(2000, 2, 29));
    EXPECT_FALSE(CCalendarDate::IsValidDate(1900, 2, 29));
    EXPECT_FALSE(CCalendarDate::IsValidDate(2001, 13, 1));
    // Stepping on from 9999-12-31 does give this date, so the step is not held to the range that
    // validation accepts.
    EXPECT_FALSE(CCalendarDate::IsValidDate(10000, 1, 1));
    EXPECT_FALSE(CCalendarDate::IsValidDate(2001, 4, 31));
    EXPECT_EQ(CCalendarDate(2000, 3, 1).DayNumber() - CCalendarDate(2000, 2, 28).DayNumber(), 2);
    EXPECT_EQ(CCalendarDate(2001, 3, 1).DayNumber() - CCalendarDate(2001, 2, 28).DayNumber(), 1);
    EXPECT_EQ(CCalendarDate(2001, 1, 1).DayNumber() - CCalendarDate(2000, 12, 31).DayNumber(), 1);
    EXPECT_EQ(CCalendarDate(2000, 1, 1).DayNumber() - CCalendarDate(1999, 12, 31).DayNumber(), 1);
}

TEST(TimeOfDay, NormalisesAndSubtractsTowardZero) {
    // 70 s is 1 min 10 s; the 76 min that makes is 1 h 16 min.
    CTimeOfDay t(1, 75, 70);
    EXPECT_EQ(t.hours, 2);
    EXPECT_EQ(t.minutes, 16);
    EXPECT_EQ(t.seconds, 10);
    CTimeOfDay early(1, 0, 30);
    // 3630 s less 7260 s. Each part is cut toward zero and carries the sign itself, with nothing
    // borrowed from the hours.
    early.Subtract(CTimeOfDay(2, 1, 0));  // -3630 s
    EXPECT_EQ(early.hours, -1);
    EXPECT_EQ(early.minutes, 0);
    EXPECT_EQ(early.seconds, -30);
    CTimeOfDay sum(23, 30, 0);
    sum.Add(CTimeOfDay(1, 0, 0));
    EXPECT_EQ(sum.GetHours(), 24);  // hours are not limited to 23
}

TEST(DateTime, NormalisesHoursIntoDays) {
    const CDateTime t(2023, 12, 31, 25, 0, 0);
    EXPECT_EQ(t.date, CCalendarDate(2024, 1, 1));
    EXPECT_EQ(t.time.ToSeconds(), 3600);
    // Unlike a bare time of day, a date-time borrows a day for the negative hour, here landing on
    // a leap day.
    const CDateTime back(2024, 3, 1, -1, 0, 0);
    EXPECT_EQ(back.date, CCalendarDate(2024, 2, 29));
    EXPECT_EQ(back.time.hours, 23);
    // Elapsed time across midnight.
    EXPECT_EQ(CDateTime(2024, 1, 1, 0, 0, 10).SecondsSince(CDateTime(2023, 12, 31, 23, 59, 50)), 20);
}

}  // namespace
}  // namespace twin
