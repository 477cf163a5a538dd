/*
 * Keeps an event log as a text file of one escaped, tab-separated record per line, and beside it
 * one message table file per source. Appending checks the record, formats it and writes it under
 * an exclusive file lock; reading splits the file into lines and parses each on its own, so a
 * damaged line costs only itself. Escape and Unescape are the pair that both file formats rest on:
 * they keep raw tabs and line ends out of fields, which makes splitting on those bytes reliable.
 * Source names become file names, so they are validated before a table path is built.
 */
#include "event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/machine/file_lock.h"
#include "platform/machine/hex_digit.h"
#include "platform/machine/machine_root.h"

namespace platform::service {

using platform::machine::HexDigit;

namespace fs = std::filesystem;

namespace {

// Creates the directory on first use and narrows its mode only then; the mode of an existing
// directory is left as it is.
fs::path EventLogDir() {
    fs::path dir = platform::machine::MachinePath("eventlog");
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        ::chmod(dir.c_str(), 0700);
    }
    return dir;
}

// Does not check the source itself: callers must pass it through ValidSourceName first, or a slash
// in it could lead out of the directory.
fs::path MessageTablePath(std::string_view source) { return EventLogDir() / (std::string(source) + ".messages"); }

constexpr char kHex[] = "0123456789abcdef";

// Fields are separated by tabs; inside a field \\, \t, \n, \r and other control bytes
// are escaped so a record stays on one line.
std::string Escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // Compared as unsigned, since where char is signed the bytes from 0x80 up would be
        // negative and count as control bytes. UTF-8 text therefore passes through unchanged.
        auto u = static_cast<unsigned char>(c);
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            // Always two digits, high half first: byte 0x1B becomes \x1b.
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else out += c;
    }
    return out;
}

// Reverses Escape and refuses unknown or cut-off escapes. On false, out may hold the part decoded
// so far.
bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // Escape never emits a raw byte below 0x20, so one found here means the field was not
        // written by it.
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= s.size()) return false;
        switch (s[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'x': {
                // i stands on the x, so i + 2 must still be a valid index: in the four characters
                // \x1b, i is 1 and the last digit is at 3.
                if (i + 2 >= s.size()) return false;
                int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return true;
}

// The fields are views into the line and live only as long as its text. An empty line gives one
// empty field, and neighbouring tabs give an empty field between them.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
        // Bounds the work on a line full of tabs. It stops at 265 fields, one more than the 264 a
        // record with 256 strings has, so the count check in ParseEventLine still refuses the
        // line.
        if (fields.size() > kMaxEventStrings + 8) return fields;
    }
}

// The whole text must be digits that fit T. Signs, spaces and trailing characters fail, and so
// does overflow: 65536 is refused for a uint16_t.
template <class T>
bool ParseUnsigned(std::string_view s, T& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Applies the same limits to name, strings and data as ParseEventLine does. In each failing return
// the comma operator sets the error text first and then yields false.
bool CheckRecord(const EventLogRecord& r, std::string& error) {
    if (!ValidSourceName(r.source)) return error = "a bad source name", false;
    if (r.strings.size() > kMaxEventStrings) return error = "too many strings", false;
    for (const auto& s : r.strings)
        if (s.size() > kMaxEventStringBytes) return error = "a string is too long", false;
    if (r.data.size() > kMaxEventDataBytes) return error = "too much raw data", false;
    return true;
}

}  // namespace

std::string_view EventTypeName(uint16_t type) {
    // Matches exact values, not bits: 3, which is error and warning together, gives "Unknown".
    switch (type) {
        case EVENTLOG_SUCCESS: return "Success";
        case EVENTLOG_ERROR_TYPE: return "Error";
        case EVENTLOG_WARNING_TYPE: return "Warning";
        case EVENTLOG_INFORMATION_TYPE: return "Information";
        case EVENTLOG_AUDIT_SUCCESS: return "Audit Success";
        case EVENTLOG_AUDIT_FAILURE: return "Audit Failure";
        default: return "Unknown";
    }
}

bool ValidSourceName(std::string_view name) {
    // The length is counted in bytes. "." and ".." are refused along with both slashes because the
    // name becomes part of a path.
    if (name.empty() || name.size() > 256 || name == "." || name == "..") return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

fs::path EventLogPath() { return EventLogDir() / "Application.evt"; }

std::string FormatEventLine(const EventLogRecord& r) {
    // version, time, type, category, id, source, string count, strings..., data (hex or "-")
    std::string line = "1\t" + std::to_string(r.time) + '\t' + std::to_string(r.type) + '\t' +
                       std::to_string(r.category) + '\t' + std::to_string(r.eventId) + '\t' + Escape(r.source) + '\t' +
                       std::to_string(r.strings.size());
    // Each string brings its own tab, so empty strings survive. With time 100, type 4, category 0,
    // id 7, source app and the one string x, the fields are 1, 100, 4, 0, 7, app, 1, x and -, nine
    // in all.
    for (const auto& s : r.strings) line += '\t' + Escape(s);
    line += '\t';
    // The dash keeps "no data" distinct from an empty last field, which the parser refuses.
    if (r.data.empty()) line += '-';
    for (uint8_t b : r.data) {
        line += kHex[b >> 4];
        line += kHex[b & 15];
    }
    return line;
}

bool ParseEventLine(std::string_view line, EventLogRecord& out, std::string& error) {
    // Cleared first, but filled as parsing proceeds: after a false return it may hold part of a
    // record and must not be used.
    out = EventLogRecord{};
    if (line.size() > kMaxEventLineBytes) return error = "the record is too long", false;
    auto f = SplitTabs(line);
    // Eight is the size of a record without strings: seven leading fields and the data.
    if (f.size() < 8) return error = "too few fields", false;
    if (f[0] != "1") return error = "an unknown record version", false;
    size_t count = 0;
    if (!ParseUnsigned(f[1], out.time) || !ParseUnsigned(f[2], out.type) || !ParseUnsigned(f[3], out.category) ||
        !ParseUnsigned(f[4], out.eventId) || !ParseUnsigned(f[6], count))
        return error = "a bad number", false;
    if (!Unescape(f[5], out.source) || !ValidSourceName(out.source)) return error = "a bad source name", false;
    // The limit is tested first, so 8 + count cannot overflow on a huge number. The exact match
    // also guarantees that f[7 + i] below stays short of the data field.
    if (count > kMaxEventStrings || f.size() != 8 + count) return error = "the string count does not match", false;
    for (size_t i = 0; i < count; ++i) {
        std::string s;
        if (!Unescape(f[7 + i], s) || s.size() > kMaxEventStringBytes) return error = "a bad string", false;
        out.strings.push_back(std::move(s));
    }
    std::string_view hex = f.back();
    if (hex != "-") {
        // Two digits make one byte, so an odd length cannot be right and the byte count is half
        // the length.
        if (hex.empty() || hex.size() % 2 || hex.size() / 2 > kMaxEventDataBytes) return error = "bad raw data", false;
        for (size_t i = 0; i < hex.size(); i += 2) {
            int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) return error = "bad raw data", false;
            out.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
    }
    return true;
}

bool AppendEvent(EventLogRecord record, std::string* error) {
    std::string why;
    if (!CheckRecord(record, why)) {
        if (error) *error = why;
        return false;
    }
    // 0 stands for "now", so a record cannot be logged with time 0 itself. The clock is read
    // before the lock is requested, so records of competing writers may lie slightly out of time
    // order.
    if (record.time == 0)
        record.time = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    std::string line = FormatEventLine(record) + '\n';
    fs::path path = EventLogPath();
    // Held until the function returns: the look at the last byte and the write after it must not
    // be split by another writer.
    platform::machine::FileLock lock(path, platform::machine::FileLock::Mode::Exclusive);
    if (!lock.Held()) {
        if (error) *error = lock.Error();
        return false;
    }
    // Read access is needed for the pread of the last byte; O_APPEND puts each write at the end of
    // the file.
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    // A writer that died mid-write (or a full disk) left a last line without its end: the
    // new record starts on a line of its own, so only the torn one is lost.
    struct stat st {};
    // Starts as a line end, so an empty file or a failed read adds no extra line break.
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        line.insert(line.begin(), '\n');
    size_t done = 0;
    // A write may take only part of the line or be interrupted by a signal; the loop goes on from
    // what was written. A result of 0 counts as failure, so it cannot spin.
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error) *error = "cannot write " + path.string() + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

bool ReadEventLog(EventLogContents& out, std::string* error) {
    out = EventLogContents{};
    fs::path path = EventLogPath();
    // No log yet is an empty log; a link to a log that is gone is not, and reading names it.
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return true;
    auto text = platform::machine::ReadWholeFile(path, kMaxEventLogBytes, error);
    if (!text) return false;
    std::string_view all = *text;
    size_t pos = 0, lineNo = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        // Counted before any check, so numbers start at 1 and damaged lines count too, matching
        // what an editor shows.
        ++lineNo;
        if (end == std::string_view::npos) {
            // A writer that died in the middle of its one write leaves a partial last line.
            out.problems.push_back("line " + std::to_string(lineNo) + ": an incomplete record");
            break;
        }
        std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        // A log whose line ends were turned into CR LF: a record escapes its own CRs.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        EventLogRecord r;
        std::string why;
        // A bad line is noted and reading goes on; the function still returns true.
        if (ParseEventLine(line, r, why)) out.records.push_back(std::move(r));
        else out.problems.push_back("line " + std::to_string(lineNo) + ": " + why);
    }
    return true;
}

bool InstallMessageTable(std::string_view source, const MessageTable& table, std::string* error) {
    if (!ValidSourceName(source)) {
        if (error) *error = "a bad source name";
        return false;
    }
    std::string text;
    // The map yields ids in ascending order, one line each. The file is replaced as a whole, so
    // ids missing from the new table are gone, and an empty table gives an empty file.
    for (const auto& [id, message] : table) text += std::to_string(id) + '\t' + Escape(message) + '\n';
    return platform::machine::WriteFileAtomic(MessageTablePath(source), text, 0600, error);
}

// Stricter than ReadEventLog: one malformed line, even a blank one, discards the whole table.
std::optional<MessageTable> ReadMessageTable(std::string_view source, std::string* error) {
    if (!ValidSourceName(source)) {
        if (error) *error = "a bad source name";
        return std::nullopt;
    }
    auto text = platform::machine::ReadWholeFile(MessageTablePath(source), 4u << 20, error);
    if (!text) return std::nullopt;
    MessageTable table;
    std::string_view all = *text;
    size_t pos = 0, lineNo = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        // A last line without a line end is accepted here; pos then lands past the end and stops
        // the loop.
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        // A log whose line ends were turned into CR LF: a record escapes its own CRs.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lineNo;
        // Splits at the first tab. Any further raw tab is refused by Unescape, since a tab within
        // a message is stored as \t.
        size_t tab = line.find('\t');
        uint32_t id = 0;
        std::string message;
        if (tab == std::string_view::npos || !ParseUnsigned(line.substr(0, tab), id) ||
            !Unescape(line.substr(tab + 1), message)) {
            if (error)
                *error = "message table of " + std::string(source) + ", line " + std::to_string(lineNo) + ": malformed";
            return std::nullopt;
        }
        // When an id occurs twice, the later line wins.
        table[id] = std::move(message);
    }
    return table;
}

bool RemoveMessageTable(std::string_view source) {
    if (!ValidSourceName(source)) return false;
    std::error_code ec;
    // False also when there was no table. Passing ec makes a file system error a false return
    // instead of an exception.
    return fs::remove(MessageTablePath(source), ec);
}

std::string FormatMessageText(std::string_view text, const std::vector<std::string>& strings) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign that ends the text has nothing to introduce and is copied as it is.
        if (text[i] != '%' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        size_t n = 0;
        // Takes at most two digits: with 12 or more strings, %123 becomes string 12 followed by a
        // plain 3.
        while (j < text.size() && j < i + 3 && text[j] >= '0' && text[j] <= '9')
            n = n * 10 + static_cast<size_t>(text[j++] - '0');
        if (j == i + 1 || n == 0 || n > strings.size()) {
            // Only the percent sign is copied; the digits follow as ordinary text in the next
            // rounds. With 5 strings, %12 thus stays %12.
            out += text[i];
            continue;
        }
        // Inserted text is not scanned again, so a %1 inside a string stays as it is.
        out += strings[n - 1];
        // j is already past the digits, and the loop's own ++i makes up for the 1 taken off.
        i = j - 1;
    }
    return out;
}

bool EventSource::Report(uint16_t type, uint16_t category, uint32_t eventId, const std::vector<std::string>& strings,
                         const std::vector<uint8_t>& data, std::string* error) const {
    // The time stays 0, so AppendEvent stamps the record. An unusable source name also surfaces
    // there, as a failed report.
    EventLogRecord r;
    r.source = name_;
    r.type = type;
    r.category = category;
    r.eventId = eventId;
    r.strings = strings;
    r.data = data;
    return AppendEvent(std::move(r), error);
}

}  // namespace platform::service
