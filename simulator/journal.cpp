#include "simulator/journal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/machine/machine_root.h"
#include "simulator/text_fields.h"

namespace sim {
namespace {

constexpr size_t kMaxLine = 2 * JournalInputLimit + 2048;
constexpr int kFieldCount = 26;

const char* KindName(EntryKind k) {
    switch (k) {
        case EntryKind::Open: return "open";
        case EntryKind::Close: return "close";
        case EntryKind::Control: return "control";
    }
    return "?";
}

// Device names and fault names travel as one word: bytes outside printable ASCII, '%'
// and space are written as %XX.
std::string EscapeWord(std::string_view s) {
    if (s.empty()) return "-";
    std::string out;
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == '%' || (c == '-' && s.size() == 1)) {
            out += '%';
            out += Hex(u, 2).substr(2);
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> UnescapeWord(std::string_view s) {
    if (s == "-") return std::string();
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        auto v = ParseUnsigned("0x" + std::string(s.substr(i + 1, 2)), 0xFF);
        if (!v) return std::nullopt;
        out += static_cast<char>(*v);
        i += 2;
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The sequence number at the start of a line.
std::optional<uint64_t> LeadingSequence(std::string_view line) {
    size_t sp = line.find(' ');
    return ParseUnsigned(line.substr(0, sp), UINT64_MAX);
}

}  // namespace

std::string EncodeJournalLine(const JournalEntry& e) {
    std::string t;
    t.reserve(256 + 2 * e.input.size());
    auto num = [&](auto v) {
        t += std::to_string(v);
        t += ' ';
    };
    num(e.sequence);
    num(e.time);
    t += KindName(e.kind);
    t += ' ';
    t += EscapeWord(e.device.substr(0, 256));
    t += ' ';
    num(e.port);
    num(e.handle);
    num(e.ok ? 1 : 0);
    num(e.ioctlCode);
    num(e.inSize);
    num(e.outSize);
    num(e.controlCode);
    num(e.srbLength);
    num(e.controller);
    num(e.returnCode);
    num(e.fwClass);
    num(e.service);
    num(e.subOpcode);
    num(e.parameter);
    num(e.addressWord);
    num(e.dataLength);
    num(e.dataLength2);
    num(e.firmwareStatus);
    num(e.infoWord);
    t += EscapeWord(e.fault.substr(0, 64));
    t += ' ';
    num(e.inputSize);
    static const char* d = "0123456789abcdef";
    size_t n = std::min<size_t>(e.input.size(), JournalInputLimit);
    if (n == 0) t += '-';
    for (size_t i = 0; i < n; ++i) {
        t += d[e.input[i] >> 4];
        t += d[e.input[i] & 15];
    }
    t += '\n';
    return t;
}

bool DecodeJournalLine(std::string_view line, JournalEntry& out) {
    if (line.size() > kMaxLine) return false;
    std::vector<std::string_view> f;
    size_t p = 0;
    while (p <= line.size() && f.size() <= kFieldCount) {
        size_t q = line.find(' ', p);
        if (q == std::string_view::npos) q = line.size();
        f.push_back(line.substr(p, q - p));
        p = q + 1;
    }
    if (f.size() != kFieldCount) return false;
    JournalEntry e;
    bool ok = true;
    auto u64 = [&](std::string_view s) -> uint64_t {
        auto v = ParseUnsigned(s, UINT64_MAX);
        ok = ok && v.has_value();
        return v.value_or(0);
    };
    auto u32 = [&](std::string_view s) -> uint32_t {
        auto v = ParseUnsigned(s, UINT32_MAX);
        ok = ok && v.has_value();
        return static_cast<uint32_t>(v.value_or(0));
    };
    auto u16 = [&](std::string_view s) -> uint16_t {
        auto v = ParseUnsigned(s, UINT16_MAX);
        ok = ok && v.has_value();
        return static_cast<uint16_t>(v.value_or(0));
    };
    auto i64 = [&](std::string_view s) -> int64_t {
        auto v = ParseSigned(s, INT64_MIN, INT64_MAX);
        ok = ok && v.has_value();
        return v.value_or(0);
    };
    e.sequence = u64(f[0]);
    e.time = i64(f[1]);
    if (f[2] == "open") e.kind = EntryKind::Open;
    else if (f[2] == "close") e.kind = EntryKind::Close;
    else if (f[2] == "control") e.kind = EntryKind::Control;
    else return false;
    auto device = UnescapeWord(f[3]);
    if (!device) return false;
    e.device = *device;
    e.port = static_cast<int>(i64(f[4]));
    e.handle = i64(f[5]);
    e.ok = u32(f[6]) != 0;
    e.ioctlCode = u32(f[7]);
    e.inSize = u32(f[8]);
    e.outSize = u32(f[9]);
    e.controlCode = u32(f[10]);
    e.srbLength = u32(f[11]);
    e.controller = static_cast<int>(i64(f[12]));
    e.returnCode = u32(f[13]);
    e.fwClass = u16(f[14]);
    e.service = u16(f[15]);
    e.subOpcode = u32(f[16]);
    e.parameter = u32(f[17]);
    e.addressWord = u32(f[18]);
    e.dataLength = u32(f[19]);
    e.dataLength2 = u32(f[20]);
    e.firmwareStatus = u16(f[21]);
    e.infoWord = u32(f[22]);
    auto fault = UnescapeWord(f[23]);
    if (!fault || !ok) return false;
    e.fault = *fault;
    e.inputSize = u32(f[24]);
    std::string_view hex = f[25];
    if (hex != "-") {
        if (hex.size() % 2 != 0 || hex.size() / 2 > JournalInputLimit) return false;
        e.input.reserve(hex.size() / 2);
        for (size_t i = 0; i < hex.size(); i += 2) {
            int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) return false;
            e.input.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
    }
    if (!ok) return false;
    out = std::move(e);
    return true;
}

bool Journal::Append(JournalEntry& e, uint32_t limit, std::string* error) {
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot open " + path_.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st{};
    ::fstat(fd, &st);
    uint64_t size = static_cast<uint64_t>(st.st_size);
    Known k = known_;
    if (!(k.valid && k.dev == st.st_dev && k.ino == st.st_ino && k.size == size)) {
        // Another process wrote since: find the first and last sequence numbers.
        k = Known{};
        if (size > 0) {
            char head[32] = {};
            ssize_t n = ::pread(fd, head, sizeof head, 0);
            if (n > 0) k.first = LeadingSequence(std::string_view(head, static_cast<size_t>(n))).value_or(0);
            // The last line ends at size - 1; search backwards for the newline before it.
            std::string tail;
            off_t end = static_cast<off_t>(size) - 1;
            off_t start = end;
            while (start > 0 && tail.find('\n') == std::string::npos) {
                off_t from = std::max<off_t>(0, start - 4096);
                std::string chunk(static_cast<size_t>(start - from), '\0');
                if (::pread(fd, chunk.data(), chunk.size(), from) != static_cast<ssize_t>(chunk.size())) break;
                tail = chunk + tail;
                start = from;
            }
            size_t nl = tail.rfind('\n');
            std::string_view last = nl == std::string::npos ? std::string_view(tail) : std::string_view(tail).substr(nl + 1);
            k.last = LeadingSequence(last).value_or(0);
        }
    }
    e.sequence = k.last + 1;
    std::string line = EncodeJournalLine(e);
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = "cannot write " + path_.string() + ": " + std::strerror(errno);
            ::close(fd);
            known_.valid = false;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
    if (k.first == 0) k.first = e.sequence;
    k.last = e.sequence;
    k.dev = st.st_dev;
    k.ino = st.st_ino;
    k.size = size + line.size();
    k.valid = true;
    known_ = k;
    uint64_t count = k.last - k.first + 1;
    // Trimming reads and rewrites the file, so it waits until the file holds twice the
    // limit: each call then pays for about three lines of copying.
    uint64_t slack = std::max<uint64_t>(16, limit);
    if (count > limit + slack) return Trim(limit, error);
    return true;
}

bool Journal::Trim(uint32_t limit, std::string* error) {
    known_.valid = false;
    auto text = platform::machine::ReadWholeFile(path_, SIZE_MAX, error);
    if (!text) return false;
    std::string_view all(*text);
    // Keep the last `limit` complete lines.
    size_t cut = 0;
    uint32_t lines = 0;
    for (size_t j = all.size(); j-- > 0;) {
        if (all[j] != '\n') continue;
        if (lines == limit) {
            cut = j + 1;
            break;
        }
        ++lines;
    }
    return platform::machine::WriteFileAtomic(path_, all.substr(cut), 0600, error);
}

std::optional<std::vector<JournalEntry>> Journal::Read(uint32_t limit, std::string* error) const {
    std::vector<JournalEntry> out;
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return out;
    auto text = platform::machine::ReadWholeFile(path_, SIZE_MAX, error);
    if (!text) return std::nullopt;
    std::string_view all(*text);
    size_t p = 0;
    while (p < all.size()) {
        size_t q = all.find('\n', p);
        if (q == std::string_view::npos) break;  // a line still being written
        JournalEntry e;
        if (DecodeJournalLine(all.substr(p, q - p), e)) out.push_back(std::move(e));
        p = q + 1;
    }
    if (out.size() > limit) out.erase(out.begin(), out.end() - limit);
    return out;
}

bool Journal::Clear(std::string* error) {
    known_.valid = false;
    return platform::machine::WriteFileAtomic(path_, "", 0600, error);
}

}  // namespace sim
