#pragma once
// CTime, a point in time in seconds, with a clock tests can set. Its users format with
// CString, which comes along.

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "platform/gui/c_string.h"

class CTime {
public:
    CTime() = default;
    explicit CTime(time_t t) : time_(t) {}
    // Local time; an impossible date gives 0.
    CTime(int year, int month, int day, int hour, int minute, int second);

    static CTime GetCurrentTime();
    time_t GetTime() const { return time_; }
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    // strftime of the local time; at most 255 characters.
    std::string Format(const char* format) const;
    bool operator==(const CTime&) const = default;

private:
    std::tm Local() const;
    time_t time_ = 0;
};

// While set, CTime::GetCurrentTime asks the hook.
void SetClockHook(std::function<time_t()> clock);
