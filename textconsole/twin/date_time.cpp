/*
 * Does its arithmetic by turning values into plain counts, seconds for a time and a day number for
 * a date. The CDateTime constructor moves whole days from the time into the date, and SecondsSince
 * subtracts both counts. Now and Today read the local clock through one helper.
 */
#include "textconsole/twin/date_time.h"

#include <ctime>

namespace twin {
namespace {

constexpr int32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int32_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::tm LocalNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace

void CTimeOfDay::Set(int32_t h, int32_t m, int32_t s) {
    hours = h;
    minutes = m;
    seconds = s;
    // The round trip through seconds normalises the parts: 0 h 75 min becomes 4500 s and then
    // 1:15:00.
    FromSeconds(ToSeconds());
}

// Hours are not wrapped at 24. Division truncates towards zero, so a negative count gives parts
// that are zero or negative: -90 becomes 0 h, -1 min, -30 s, which ToSeconds turns back into -90.
void CTimeOfDay::FromSeconds(int64_t s) {
    hours = static_cast<int32_t>(s / 3600);
    minutes = static_cast<int32_t>((s % 3600) / 60);
    seconds = static_cast<int32_t>(s % 60);
}

CTimeOfDay CTimeOfDay::Now() {
    const std::tm tm = LocalNow();
    return CTimeOfDay(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

CTimeOfDay& CTimeOfDay::Add(const CTimeOfDay& other) {
    FromSeconds(ToSeconds() + other.ToSeconds());
    return *this;
}

CTimeOfDay& CTimeOfDay::Subtract(const CTimeOfDay& other) {
    FromSeconds(ToSeconds() - other.ToSeconds());
    return *this;
}

bool CCalendarDate::IsLeapYear(int32_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int32_t CCalendarDate::DaysInMonth(int32_t year, int32_t month) {
    // Keeps the table index in range; with 0 days, no day of such a month is valid.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDaysInMonth[month - 1];
}

bool CCalendarDate::IsValidDate(int32_t year, int32_t month, int32_t day) {
    return year >= 0 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

void CCalendarDate::NextDay() {
    // The validity test only limits the month and day: the year may run past 9999.
    const auto valid = [](int32_t y, int32_t m, int32_t d) {
        return m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
    };
    // Tries the next day, then the first of the next month, then 1 January: after 31 December
    // neither day 32 nor month 13 is valid, so the year moves on.
    if (valid(year, month, day + 1)) {
        ++day;
    } else if (valid(year, month + 1, 1)) {
        ++month;
        day = 1;
    } else {
        ++year;
        month = 1;
        day = 1;
    }
}

void CCalendarDate::PreviousDay() {
    if (day >= 2) {
        --day;
    } else if (month >= 2 && month <= 12) {
        // The month goes back first because the new day is that month's length: 1 March 2024
        // becomes 29 February.
        --month;
        day = DaysInMonth(year, month);
    } else {
        --year;
        month = 12;
        day = 31;
    }
}

CCalendarDate CCalendarDate::PostIncrement() {
    const CCalendarDate old = *this;
    NextDay();
    return old;
}

CCalendarDate CCalendarDate::PostDecrement() {
    const CCalendarDate old = *this;
    PreviousDay();
    return old;
}

int64_t CCalendarDate::DayNumber() const {
    const int32_t m = (month >= 1 && month <= 12) ? month : 1;
    int64_t n = day + 365LL * year + year / 4 - year / 100 + year / 400 + kDaysBefore[m - 1];
    // The year / 4 terms already count this year's leap day, which has not passed in January and
    // February. In 2024, 29 February adds 29 + 31 - 1 = 59 and 1 March adds 1 + 59 = 60, so the
    // two follow each other.
    if (IsLeapYear(year) && m <= 2) --n;
    return n;
}

CCalendarDate CCalendarDate::Today() {
    const std::tm tm = LocalNow();
    return CCalendarDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

CDateTime::CDateTime(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes, int32_t seconds)
    : time(hours, minutes, seconds), date(year, month, day) {
    // One day is carried per pass: 25:00:00 on 31 December becomes 01:00:00 on 1 January.
    while (time.ToSeconds() >= 24 * 3600) {
        date.NextDay();
        time.FromSeconds(time.ToSeconds() - 24 * 3600);
    }
    // The reverse carry: -30 s becomes 86370 s, 23:59:30 of the day before.
    while (time.ToSeconds() < 0) {
        date.PreviousDay();
        time.FromSeconds(time.ToSeconds() + 24 * 3600);
    }
}

CDateTime CDateTime::Now() {
    // Date and time come from a single reading, so midnight cannot fall between them.
    const std::tm tm = LocalNow();
    return CDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int64_t CDateTime::SecondsSince(const CDateTime& a) const {
    // From 23:59:50 to 00:00:10 of the next day this is 86400 + 10 - 86390 = 20.
    return (date.DayNumber() - a.date.DayNumber()) * 86400 + time.ToSeconds() - a.time.ToSeconds();
}

}  // namespace twin
