/*
 * Reads and writes the text form of sections and "key = value" entries. ReadTextSections takes one
 * line at a time, checks the raw line, and hands the trimmed one to the header or the entry
 * reader, which append to the same section list; an entry belongs to the last section opened.
 * Values stay plain text there, and the Parse functions convert them later, giving nullopt for
 * anything that is not wholly a value of the kind. Quote, Hex and HexBytes write forms that
 * ParseQuoted, ParseUnsigned and ParseHexBytes read back.
 */
#include "simulator/text_fields.h"

#include <charconv>
#include <limits>

#include "platform/machine/hex_digit.h"
#include "platform/machine/settings_line.h"

namespace sim {
namespace {

using platform::machine::Trim;

// Compares ASCII ranges directly, so the result does not depend on the locale and bytes from 0x80
// up are never word characters.
bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

bool IsWord(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!IsWordChar(c)) return false;
    return true;
}

}  // namespace

std::string LineError(int line, std::string_view what) {
    return "line " + std::to_string(line) + ": " + std::string(what);
}

std::vector<std::string_view> Words(std::string_view text) { return platform::machine::SplitWords(text); }

namespace {

bool CheckRawLine(std::string_view raw, int lineNo, std::string& error) {
    if (raw.size() > MaxLineBytes) {
        error = LineError(lineNo, "line longer than " + std::to_string(MaxLineBytes) + " bytes");
        return false;
    }
    for (char c : raw) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, fall below
        // 0x20 and be refused, and UTF-8 text with them. Tab and carriage return may stay in a
        // line.
        if (c == '\0' || (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r')) {
            error = LineError(lineNo, "control character in the text");
            return false;
        }
    }
    return true;
}

// "[name arg ...]", trimmed, starts a section.
bool ReadSectionHeader(std::string_view line, int lineNo, std::vector<TextSection>& out, std::string& error) {
    // The caller passes a line that begins with '[', so back() is valid. A lone "[" fails here,
    // which leaves at least two characters for the substr below.
    if (line.back() != ']') {
        error = LineError(lineNo, "section header without ']'");
        return false;
    }
    if (out.size() >= MaxSectionCount) {
        error = LineError(lineNo, "more than " + std::to_string(MaxSectionCount) + " sections");
        return false;
    }
    TextSection section;
    section.line = lineNo;
    for (std::string_view word : Words(Trim(line.substr(1, line.size() - 2)))) {
        if (!IsWord(word)) {
            error = LineError(lineNo, "bad word '" + std::string(word) + "' in a section header");
            return false;
        }
        // The first word is the name and the rest are arguments: "[drive 0 3]" gives the name
        // "drive" and the arguments "0" and "3".
        if (section.name.empty()) {
            section.name = word;
        } else if (section.args.size() >= MaxSectionArgs) {
            error = LineError(lineNo, "too many words in a section header");
            return false;
        } else {
            section.args.emplace_back(word);
        }
    }
    if (section.name.empty()) {
        error = LineError(lineNo, "empty section header");
        return false;
    }
    out.push_back(std::move(section));
    return true;
}

// "key = value", trimmed, in the last section.
bool ReadEntry(std::string_view line, int lineNo, std::vector<TextSection>& out, std::string& error) {
    // The first '=' divides the line, so a value may contain more of them: "a = b=c" gives the key
    // "a" and the value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        error = LineError(lineNo, "expected 'key = value' or '[section]'");
        return false;
    }
    std::string_view key = Trim(line.substr(0, eq));
    if (!IsWord(key)) {
        error = LineError(lineNo, "bad key '" + std::string(key) + "'");
        return false;
    }
    if (out.empty()) {
        error = LineError(lineNo, "'" + std::string(key) + "' outside a section");
        return false;
    }
    TextSection& section = out.back();
    if (section.entries.size() >= MaxKeysPerSection) {
        error = LineError(lineNo, "more than " + std::to_string(MaxKeysPerSection) + " keys in a section");
        return false;
    }
    // A linear search is enough, since a section holds at most MaxKeysPerSection entries. A second
    // value for a key is an error and does not replace the first.
    for (const TextEntry& e : section.entries) {
        if (e.key == key) {
            error = LineError(lineNo,
                              "'" + std::string(key) + "' given twice (first on line " + std::to_string(e.line) + ")");
            return false;
        }
    }
    section.entries.push_back({std::string(key), std::string(Trim(line.substr(eq + 1))), lineNo});
    return true;
}

}  // namespace

bool ReadTextSections(std::string_view text, std::vector<TextSection>& out, std::string& error) {
    out.clear();
    if (text.size() > MaxTextBytes) {
        error = "file is larger than " + std::to_string(MaxTextBytes) + " bytes";
        return false;
    }
    platform::machine::SettingsLines lines(text, platform::machine::Quotes::Double);
    for (std::string_view line; lines.Next(line);) {
        const int lineNo = lines.Line();
        // Checked before empty lines are skipped, so the length and character rules hold for those
        // lines as well.
        if (!CheckRawLine(lines.Raw(), lineNo, error)) return false;
        if (line.empty()) continue;
        // On a fault the sections read so far stay in `out`, so a caller must go by the return
        // value.
        if (!(line[0] == '[' ? ReadSectionHeader(line, lineNo, out, error) : ReadEntry(line, lineNo, out, error)))
            return false;
    }
    return true;
}

std::optional<uint64_t> ParseUnsigned(std::string_view text, uint64_t max) {
    text = Trim(text);
    int base = 10;
    // The prefix counts only when something follows it. A bare "0x" is read as decimal, stops at
    // the 'x' and is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // The number must use up the whole text: "12a" stops at 'a' and fails. Values beyond 64 bits
    // are reported through ec.
    if (ec != std::errc() || ptr != text.data() + text.size() || v > max) return std::nullopt;
    return v;
}

std::optional<int64_t> ParseSigned(std::string_view text, int64_t min, int64_t max) {
    text = Trim(text);
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    // One minus sign is the only sign taken, so "--5" and "+5" fail.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) return std::nullopt;
    // Allows a magnitude of 2^63, one more than the largest int64_t, because the smallest int64_t
    // needs it. The positive branch refuses that value again.
    auto mag = ParseUnsigned(text, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1);
    if (!mag) return std::nullopt;
    int64_t v;
    if (negative) {
        // The smallest int64_t has no positive counterpart, so it is set directly; negating it
        // would overflow.
        v = *mag == static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1 ? std::numeric_limits<int64_t>::min()
                                                                                   : -static_cast<int64_t>(*mag);
    } else {
        if (*mag > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        v = static_cast<int64_t>(*mag);
    }
    if (v < min || v > max) return std::nullopt;
    return v;
}

std::optional<std::string> ParseQuoted(std::string_view text) {
    text = Trim(text);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
    text = text.substr(1, text.size() - 2);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A bare quote inside the text would have ended the string earlier, so it must be escaped.
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= text.size()) return std::nullopt;
        char e = text[i];
        if (e == '"' || e == '\\') {
            out += e;
        } else if (e == 'x') {
            // i stands on the 'x', and the two digits at i + 1 and i + 2 must both lie inside the
            // text.
            if (i + 2 >= text.size()) return std::nullopt;
            auto v = ParseUnsigned(std::string("0x") + std::string(text.substr(i + 1, 2)), 0xFF);
            if (!v) return std::nullopt;
            out += static_cast<char>(*v);
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// The words are case-sensitive: "Yes" gives nullopt.
std::optional<bool> ParseBool(std::string_view text) {
    text = Trim(text);
    if (text == "yes" || text == "true" || text == "1") return true;
    if (text == "no" || text == "false" || text == "0") return false;
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text, size_t maxBytes) {
    text = Trim(text);
    // Empty text passes and gives an empty list, not nullopt. The size is checked before reserve,
    // so overlong text allocates nothing.
    if (text.size() % 2 != 0 || text.size() / 2 > maxBytes) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = platform::machine::HexDigit(text[i]), lo = platform::machine::HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For "fe" this is 15 * 16 + 14 = 254.
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// `digits` is a minimum width without the "0x", and longer values are not cut: Hex(0x1F, 4) gives
// "0x001F" and Hex(0x123, 2) gives "0x123".
std::string Hex(uint64_t v, int digits) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    // The loop runs at least once, so that 0 is written as "0".
    do {
        s.insert(s.begin(), d[v & 15]);
        v >>= 4;
    } while (v);
    while (static_cast<int>(s.size()) < digits) s.insert(s.begin(), '0');
    return "0x" + s;
}

std::string Quote(std::string_view raw) {
    std::string out = "\"";
    for (char c : raw) {
        // A negative char would widen to a 64-bit number full of F digits in Hex, so the byte is
        // made unsigned first.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7F) {
            out += "\\x";
            // Two digits without the "0x", as ParseQuoted expects after \x: a newline becomes
            // \x0A.
            out += Hex(u, 2).substr(2);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace sim
