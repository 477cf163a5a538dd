/*
 * Declares three value types with public fields; CDateTime joins a CTimeOfDay and a CCalendarDate.
 * A time is normalised whenever it is set through its methods, while a date is stored as given, so
 * IsValidDate has to be asked beforehand where the numbers are in doubt. Hours past 23 are carried
 * into the date by the CDateTime constructor alone: changing `time` later leaves `date` as it was.
 */
#pragma once
// Time of day, calendar date and date-time values with the arithmetic the progress screens
// use to measure elapsed time across midnight.

#include <cstdint>

namespace twin {

class CTimeOfDay {
public:
    CTimeOfDay() = default;
    CTimeOfDay(int32_t h, int32_t m, int32_t s) { Set(h, m, s); }

    void Set(int32_t hours, int32_t minutes, int32_t seconds);
    // The LL factors make the products 64-bit, so a large hour count does not overflow.
    int64_t ToSeconds() const { return seconds + 60LL * minutes + 3600LL * hours; }
    void FromSeconds(int64_t s);
    static CTimeOfDay Now();
    int32_t GetHours() const { return hours; }
    CTimeOfDay& Add(const CTimeOfDay& other);
    CTimeOfDay& Subtract(const CTimeOfDay& other);

    int32_t seconds = 0;
    int32_t minutes = 0;
    int32_t hours = 0;  // not limited to 23
};

class CCalendarDate {
public:
    CCalendarDate() = default;
    CCalendarDate(int32_t y, int32_t m, int32_t d) { Set(y, m, d); }

    void Set(int32_t y, int32_t m, int32_t d) {
        year = y;
        month = m;
        day = d;
    }
    static bool IsLeapYear(int32_t year);
    static bool IsValidDate(int32_t year, int32_t month, int32_t day);
    static int32_t DaysInMonth(int32_t year, int32_t month);
    void NextDay();
    void PreviousDay();
    // This and PostDecrement move the date itself and return its value from before the step.
    CCalendarDate PostIncrement();
    CCalendarDate PostDecrement();
    int64_t DayNumber() const;
    static CCalendarDate Today();

    friend bool operator==(const CCalendarDate&, const CCalendarDate&) = default;

    int32_t day = 1;
    int32_t month = 1;
    int32_t year = 2000;
};

class CDateTime {
public:
    CDateTime(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes, int32_t seconds);
    static CDateTime Now();

    // Seconds from `earlier` to this value.
    int64_t SecondsSince(const CDateTime& earlier) const;

    CTimeOfDay time;
    CCalendarDate date;
};

}  // namespace twin
