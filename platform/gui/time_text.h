#pragma once
// CTime, a point in time in seconds, with a clock tests can set; CString with a bounded,
// printf-style Format whose arguments the compiler checks.

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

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

class CString : public std::string {
public:
    using std::string::string;
    CString() = default;
    CString(std::string s) : std::string(std::move(s)) {}

    // Longer results are cut at this size.
    static constexpr size_t kMaxFormat = 64 * 1024;
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int GetLength() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
};
