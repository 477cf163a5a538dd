/*
 * Writes the statistics log and supplies its time texts. Open only notes the path; the first Write
 * replaces the file with its text and opens it for appending, and later calls append. Failures
 * return false and leave a message in error_.
 */
#include "textconsole/statistics/stat_log.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/machine/user_file.h"

#include "textconsole/twin/format_output.h"

namespace textconsole {
namespace {

constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// While null, LogTimeNow uses the system time.
LogClock g_clock = nullptr;

}  // namespace

bool CStatLog::Open(const std::string& path) {
    Close();
    if (path.empty() || !platform::machine::CanReplaceUserFile(path, &error_)) return false;
    path_ = pending_ = path;
    return true;
}

bool CStatLog::Write(std::string_view text) {
    if (!pending_.empty()) {
        // The log starts anew with its header: the old file stays whole until the header is on disk.
        pending_.clear();
        // As pending_ is already empty, a failed header is not retried: file_ stays null and later
        // writes return false.
        if (!platform::machine::ReplaceUserFile(path_, text, &error_)) return false;
        file_ = std::fopen(path_.c_str(), "a");
        if (!file_) error_ = path_ + ": " + std::strerror(errno);
        return file_ != nullptr;
    }
    if (!file_) return false;
    // Flushing each text brings write errors up in the call that caused them.
    const bool ok = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0 &&
                    std::ferror(file_) == 0;
    if (!ok) error_ = path_ + ": " + std::strerror(errno);
    return ok;
}

void CStatLog::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    pending_.clear();
}

std::string CalendarText(std::time_t t) {
    std::tm tm{};
    // The 24 question marks match the length of a normal text such as "Sun Jan  1 00:00:00 2023".
    if (!localtime_r(&t, &tm)) return std::string(24, '?');
    const auto index = [](int v, size_t n) {
        // Out-of-range values fall back to entry 0, keeping the table access in bounds.
        return v >= 0 && static_cast<size_t>(v) < n ? static_cast<size_t>(v) : 0;
    };
    return twin::FormatString("%s %s %2d %02d:%02d:%02d %4d", kDays[index(tm.tm_wday, kDays.size())],
                              kMonths[index(tm.tm_mon, kMonths.size())], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                              tm.tm_year + 1900);
}

void SetLogClock(LogClock clock) { g_clock = clock; }

std::time_t LogTimeNow() { return g_clock ? g_clock() : std::time(nullptr); }

}  // namespace textconsole
