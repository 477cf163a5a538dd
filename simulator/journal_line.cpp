/*
 * Turns a journal entry into one line of space-separated text and back. EncodeJournalLine writes
 * the fields in a fixed order and DecodeJournalLine picks them up by position, so a field added or
 * moved in one must change in the other together with kFieldCount. Splitting on single spaces
 * works because names pass through EscapeWord, which leaves no space or newline in them. Decoding
 * is strict: a wrong field count, kind, number or escape rejects the whole line.
 */
#include "simulator/journal_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/machine/hex_digit.h"
#include "simulator/text_fields.h"

namespace sim {

namespace {

// Two hexadecimal digits for each input byte, plus room for the rest: an escaped device name takes
// up to 768 characters (256 times 3), a fault name up to 192, and the 22 numbers up to 21 each
// with their space, about 1,430 together. Raising the cuts in EncodeJournalLine can make valid
// lines fail the length check when they are read.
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
    // A bare dash stands for the empty word, so a name that is itself a single dash has to be
    // escaped below or it would come back empty. A dash inside a longer name stays as it is.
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
        // Both digits must be present: in "a%2" the percent sign is at index 1 and 1 + 2 reaches
        // the size 3, so the word is refused, while "%20" passes.
        if (i + 2 >= s.size()) return std::nullopt;
        auto v = ParseUnsigned("0x" + std::string(s.substr(i + 1, 2)), 0xFF);
        if (!v) return std::nullopt;
        out += static_cast<char>(*v);
        i += 2;
    }
    return out;
}

// The two lower-case hexadecimal digits of every byte: the input bytes make most of a line.
const std::array<std::array<char, 2>, 256>& HexPairs() {
    static const auto pairs = [] {
        std::array<std::array<char, 2>, 256> p{};
        const char* d = "0123456789abcdef";
        // The high half of the byte comes first: 0xA7 gives d[10] and d[7], "a7".
        for (size_t b = 0; b < 256; ++b) p[b] = {d[b >> 4], d[b & 15]};
        return p;
    }();
    return pairs;
}

}  // namespace

std::string EncodeJournalLine(const JournalEntry& e) {
    std::string t;
    t.reserve(256 + 2 * e.input.size());
    // Appends a number and the space that ends its field. The longest 64-bit value takes 20
    // characters, so 24 are enough, and to_chars adds no terminator, hence the append up to its
    // end pointer.
    auto num = [&](auto v) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        t.append(digits, end);
        t += ' ';
    };
    num(e.sequence);
    num(e.time);
    t += KindName(e.kind);
    t += ' ';
    // The name is cut before it is escaped, so the cut can't fall inside a %XX group. A longer
    // name comes back shortened.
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
    // This size is written as the entry gives it, while the bytes after it stop at
    // JournalInputLimit. The two can differ, and the decoder does not compare them.
    num(e.inputSize);
    size_t n = std::min<size_t>(e.input.size(), JournalInputLimit);
    if (n == 0) t += '-';
    // The digits are copied straight into the resized string, two per byte, starting after
    // whatever has been written so far.
    const size_t at = t.size();
    t.resize(at + 2 * n);
    char* out = t.data() + at;
    const auto& pairs = HexPairs();
    for (size_t i = 0; i < n; ++i, out += 2) std::memcpy(out, pairs[e.input[i]].data(), 2);
    t += '\n';
    return t;
}

bool DecodeJournalLine(std::string_view line, JournalEntry& out) {
    if (line.size() > kMaxLine) return false;
    std::vector<std::string_view> f;
    size_t p = 0;
    // Letting p equal the line's size turns a trailing space into an empty last field. The loop
    // may collect one field more than kFieldCount, so a line that is too long fails the count
    // below instead of passing with its tail ignored.
    while (p <= line.size() && f.size() <= kFieldCount) {
        size_t q = line.find(' ', p);
        if (q == std::string_view::npos) q = line.size();
        f.push_back(line.substr(p, q - p));
        p = q + 1;
    }
    if (f.size() != kFieldCount) return false;
    JournalEntry e;
    bool ok = true;
    // These readers return 0 for a bad number and clear ok, which is never set again. The fields
    // can then be read in a row and checked together afterwards.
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
        auto input = ParseHexBytes(hex, JournalInputLimit);
        if (!input) return false;
        e.input = std::move(*input);
    }
    // The check after the fault name came before inputSize was parsed, so a bad number there is
    // caught only here.
    if (!ok) return false;
    out = std::move(e);
    return true;
}

}  // namespace sim
