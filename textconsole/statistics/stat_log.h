#pragma once
// The log file of a statistics window: started anew with its header, which replaces an old
// file whole (a full disk leaves the old log as it was), then every line appended and flushed
// at once so the file can be read while the window runs, and every failure noticed, so that a
// full disk never passes for a running log.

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

    // False when the file cannot be made or replaced (nothing is changed yet).
    bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr || !pending_.empty(); }
    // Writes and flushes `text`: the first write after Open replaces the file with it. False when
    // the file is not open or the write failed; LastError() then says why.
    bool Write(std::string_view text);
    void Close();
    const std::string& LastError() const { return error_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string pending_;  // the path the first write replaces
    std::string error_;
};

// The standard 24-character calendar text of `t` in local time ("Tue Dec 15 19:22:00 2026").
std::string CalendarText(std::time_t t);

// The clock of the logs' "Time:" line; tests may set their own (empty: the system clock).
using LogClock = std::time_t (*)();
void SetLogClock(LogClock clock);
std::time_t LogTimeNow();

}  // namespace textconsole
