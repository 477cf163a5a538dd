/*
 * Converts between local calendar fields and a count of seconds, and formats that count as text.
 * Only the seconds are stored, so each getter breaks them down again in the local time zone. The
 * current time comes from the hook while one is set, otherwise from the system clock.
 */
#include "platform/gui/time_text.h"

#include <cstdio>

namespace {
std::function<time_t()>& Clock() {
    static std::function<time_t()> clock;
    return clock;
}
}  // namespace

void SetClockHook(std::function<time_t()> clock) { Clock() = std::move(clock); }

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value makes mktime work out itself whether summer time applies on that date.
    tm.tm_isdst = -1;
    const time_t t = std::mktime(&tm);
    time_ = t == time_t(-1) ? 0 : t;
}

CTime CTime::GetCurrentTime() { return CTime(Clock() ? Clock()() : std::time(nullptr)); }

std::tm CTime::Local() const {
    std::tm tm{};
    localtime_r(&time_, &tm);
    return tm;
}

int CTime::GetYear() const { return Local().tm_year + 1900; }
int CTime::GetMonth() const { return Local().tm_mon + 1; }
int CTime::GetDay() const { return Local().tm_mday; }
int CTime::GetHour() const { return Local().tm_hour; }
int CTime::GetMinute() const { return Local().tm_min; }
int CTime::GetSecond() const { return Local().tm_sec; }

std::string CTime::Format(const char* format) const {
    if (!format) return {};
    char buffer[256];
    const std::tm tm = Local();
    // strftime returns 0 when the result does not fit, which gives an empty string instead of a
    // cut one.
    const size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
    return std::string(buffer, n);
}
