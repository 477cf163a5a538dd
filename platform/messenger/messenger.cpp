/*
 * Stores short network messages in one text file per recipient and reads them back. Sends taking
 * UTF-16 or UTF-8 end in AppendToInbox, which validates, locks the inbox and appends a single line
 * made by FormatInboxLine. ReadInbox runs the lines back through ParseInboxLine, under a shared
 * lock. Escape and Unescape keep tabs and newlines out of the fields, so those two bytes can serve
 * as separators. Text is held as UTF-8, and ToUtf16 and FromUtf16 convert at the edges.
 */
#include "platform/messenger/messenger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <system_error>

#include "platform/machine/file_lock.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/unicode_case.h"

namespace platform::messenger {

namespace fs = std::filesystem;

namespace {

// A tab becomes \x09 and a backslash is doubled, so an escaped field holds no raw separator. One
// byte grows to at most four, a bound ParseInboxLine relies on. Bytes from 0x80 up pass unchanged,
// which keeps UTF-8 readable in the file.
std::string Escape(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else out += static_cast<char>(c);
    }
    return out;
}

// Accepts just the two escape forms, and a raw byte below 0x20 fails the whole field. On false,
// `out` may hold a partly decoded prefix.
bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            if (static_cast<unsigned char>(s[i]) < 0x20) return false;
            out += s[i];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        // Both hex digits must lie inside the field: for \x0a at i, they are s[i + 2] and s[i +
        // 3].
        if (i + 3 >= s.size() || s[i + 1] != 'x') return false;
        unsigned v = 0;
        auto [end, ec] = std::from_chars(s.data() + i + 2, s.data() + i + 4, v, 16);
        // from_chars stops quietly at a character that is no digit, so \x4g is caught by the end
        // check, not by `ec`.
        if (ec != std::errc() || end != s.data() + i + 4) return false;
        out += static_cast<char>(v);
        i += 3;
    }
    return true;
}

}  // namespace

// The length counts bytes, so a UTF-8 name with accented letters reaches the limit before 255
// letters. Refusing slashes keeps the name a single path component in InboxPath.
bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameChars || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

// Folding the case gives "Bob" and "BOB" the same file. The name is not checked here; callers run
// ValidName first.
fs::path InboxPath(std::string_view recipient) {
    return platform::machine::MachinePath("messages") / (platform::machine::FoldCase(recipient) + ".inbox");
}

std::string FormatInboxLine(const NetMessage& m) {
    return std::to_string(m.time) + "\t" + Escape(m.from) + "\t" + std::to_string(m.bytes) + "\t" + Escape(m.text);
}

bool ParseInboxLine(std::string_view line, NetMessage& out) {
    // Text and sender may each grow fourfold by escaping; the 48 spare bytes cover a 20-digit
    // time, a 10-digit byte length and three tabs.
    if (line.size() > 4 * kMaxMessageBytes + 4 * kMaxNameChars + 48) return false;
    std::string_view fields[4];
    size_t count = 0;
    for (size_t at = 0;;) {
        const size_t tab = line.find('\t', at);
        // A fourth tab means a fifth field; stopping here also keeps the write inside `fields`.
        if (count == 4) return false;
        fields[count++] = line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at);
        if (tab == std::string_view::npos) break;
        at = tab + 1;
    }
    if (count < 3) return false;
    auto number = [](std::string_view s, auto& value) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        return !s.empty() && ec == std::errc() && end == s.data() + s.size();
    };
    NetMessage m;
    if (!number(fields[0], m.time)) return false;
    // With three fields the third is the text and `bytes` stays 0. With four, the length may be at
    // most 8192, two bytes for each of 4096 characters.
    if (count == 4 && (!number(fields[2], m.bytes) || m.bytes > 2 * kMaxMessageBytes)) return false;
    if (!Unescape(fields[1], m.from) || !Unescape(fields[count - 1], m.text)) return false;
    // `out` is assigned only once every field has passed, so a refused line leaves it untouched.
    out = std::move(m);
    return true;
}

NetStatus SendNetMessage(std::string_view recipient, std::string_view from, std::string_view text) {
    return AppendToInbox(recipient, from, text, uint32_t(2 * ToUtf16(text).size()));
}

NetStatus AppendToInbox(std::string_view recipient, std::string_view from, std::string_view text, uint32_t bytes) {
    if (!ValidName(recipient)) return NERR_NameNotFound;
    // The text limit applies to UTF-8 bytes before escaping; the sender may be empty but not
    // longer than 255 bytes.
    if (text.empty() || text.size() > kMaxMessageBytes || from.size() > kMaxNameChars) return ERROR_INVALID_PARAMETER;
    const fs::path path = InboxPath(recipient);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    platform::machine::FileLock lock(path, platform::machine::FileLock::Mode::Exclusive);
    if (!lock.Held()) return NERR_NetworkError;
    const std::string line =
        FormatInboxLine({static_cast<uint64_t>(std::time(nullptr)), std::string(from), std::string(text), bytes}) +
        "\n";
    // O_APPEND places the write at the file's current end. Mode 0600 matters only when this call
    // creates the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return NERR_NetworkError;
    ssize_t n;
    // Retried only when a signal interrupted the call before anything was written; a short write
    // is reported as an error instead of being continued.
    do n = ::write(fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == static_cast<ssize_t>(line.size()) ? NERR_Success : NERR_NetworkError;
}

// Lengths are counted in UTF-16 units here and in bytes after conversion. SendNetMessage
// recomputes the buffer length from the UTF-8, which gives the same count because a lone surrogate
// turns into U+FFFD, also one unit.
NetStatus NetMessageBufferSend(std::u16string_view recipient, std::u16string_view from, std::u16string_view text) {
    if (recipient.size() > kMaxNameChars) return NERR_NameNotFound;
    return SendNetMessage(FromUtf16(recipient), FromUtf16(from), FromUtf16(text));
}

bool ReadInbox(std::string_view recipient, std::vector<NetMessage>& out, std::vector<std::string>* problems,
               std::string* error) {
    out.clear();
    if (!ValidName(recipient)) {
        if (error) *error = "not a recipient name";
        return false;
    }
    const fs::path path = InboxPath(recipient);
    platform::machine::FileLock lock(path, platform::machine::FileLock::Mode::Shared);
    std::error_code ec;
    if (!fs::exists(path, ec)) return true;
    auto text = platform::machine::ReadWholeFile(path, kMaxInboxBytes, error);
    if (!text) return false;
    size_t at = 0;
    int lineNo = 0;
    while (at < text->size()) {
        size_t end = text->find('\n', at);
        // A last line without a newline is still parsed; `at` then moves past the size and ends
        // the loop.
        if (end == std::string::npos) end = text->size();
        ++lineNo;
        NetMessage m;
        if (ParseInboxLine(std::string_view(*text).substr(at, end - at), m)) out.push_back(std::move(m));
        else if (problems) problems->push_back("line " + std::to_string(lineNo) + ": not a message");
        at = end + 1;
    }
    return true;
}

// Removes the file instead of emptying it, and the next append creates it again. Removing a
// missing file sets no error, so clearing twice succeeds.
bool ClearInbox(std::string_view recipient, std::string* error) {
    if (!ValidName(recipient)) {
        if (error) *error = "not a recipient name";
        return false;
    }
    const fs::path path = InboxPath(recipient);
    platform::machine::FileLock lock(path, platform::machine::FileLock::Mode::Exclusive);
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) {
        if (error) *error = ec.message();
        return false;
    }
    return true;
}

std::u16string ToUtf16(std::string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = c;
        size_t n = 1;
        // Leads C0, C1 and F5 to FF, and stray continuation bytes, match no range and keep n at 1,
        // so they come out as Latin-1.
        if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
        // Checked before the loop so that a sequence cut off by the end of the text is never read
        // past it.
        bool valid = n == 1 || i + n <= s.size();
        for (size_t k = 1; valid && k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses overlong forms, encoded surrogates and values above U+10FFFF; overlong two-byte
        // forms are already excluded by starting at C2.
        if (valid && n > 1 &&
            ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            valid = false;
        if (!valid) {
            out += static_cast<char16_t>(c);  // Latin-1
            // Only the lead byte is consumed, and the rest is examined afresh: E2 82 41 gives
            // U+00E2, U+0082 and "A".
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits
            // 0x200 give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += n;
    }
    return out;
}

std::string FromUtf16(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so the replacement character
            // stands in for it.
            cp = 0xFFFD;
        }
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // U+20AC becomes E2 82 AC: the top four bits, then two groups of six.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace platform::messenger
