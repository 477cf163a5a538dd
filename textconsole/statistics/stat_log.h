#pragma once
// The log file of a statistics window: opened for writing as text (replacing the file),
// every write flushed at once so the file can be read while the window runs, and every
// failure noticed, so that a full disk never passes for a running log.

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace textconsole {

class CStatLog {
public:
    CStatLog() = default;
    ~CStatLog() { Close(); }
    CStatLog(const CStatLog&) = delete;
    CStatLog& operator=(const CStatLog&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    // Writes and flushes `text`; false when the file is not open or the write failed.
    bool Write(std::string_view text);
    void Close();

private:
    std::FILE* file_ = nullptr;
};

// The standard 24-character calendar text of `t` in local time ("Tue Dec 15 19:22:00 2026").
std::string CalendarText(std::time_t t);

// The clock of the logs' "Time:" line; tests may set their own (empty: the system clock).
using LogClock = std::time_t (*)();
void SetLogClock(LogClock clock);
std::time_t LogTimeNow();

}  // namespace textconsole
