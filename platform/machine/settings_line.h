#pragma once
// One reading of the line-based settings files of the machine directory (network, hosts, ipx,
// netbios, os, mail.conf, messenger.conf, snmphost.conf, the simulator's machine file): '#'
// starts a comment anywhere on a line, except inside a double-quoted value in the formats that
// quote values; spaces, tabs and CR are trimmed at both ends; a setting is "key = value".

#include <arpa/inet.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine {

inline constexpr bool IsSettingsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// `s` without the spaces, tabs and CRs at its ends.
inline constexpr std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSettingsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSettingsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Whether a '#' between double quotes (with \" and \\ escapes) belongs to the value.
enum class Quotes { None, Double };

// What a line says: the line up to its comment, trimmed. Empty for a blank or comment line.
inline constexpr std::string_view SettingText(std::string_view line, Quotes quotes = Quotes::None) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (c == '"' && quotes == Quotes::Double) {
            quoted = true;
        } else if (c == '#') {
            line = line.substr(0, i);
            break;
        }
    }
    return Trim(line);
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// "key = value" split at its first '=', both sides trimmed; nullopt without a '='.
inline constexpr std::optional<KeyValue> SplitKeyValue(std::string_view setting) {
    const size_t eq = setting.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyValue{Trim(setting.substr(0, eq)), Trim(setting.substr(eq + 1))};
}

// "key value": the first word and the trimmed rest (empty when there is none).
inline constexpr KeyValue SplitFirstWord(std::string_view setting) {
    size_t blank = 0;
    while (blank < setting.size() && !IsSettingsBlank(setting[blank])) ++blank;
    return KeyValue{setting.substr(0, blank), Trim(setting.substr(blank))};
}

// The words of a setting, split at runs of blanks.
inline std::vector<std::string_view> SplitWords(std::string_view setting) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < setting.size()) {
        while (i < setting.size() && IsSettingsBlank(setting[i])) ++i;
        const size_t start = i;
        while (i < setting.size() && !IsSettingsBlank(setting[i])) ++i;
        if (i > start) words.push_back(setting.substr(start, i - start));
    }
    return words;
}

// A loopback address (127.x.y.z) in host order, the only kind the simulated machines of one
// computer own; nullopt for anything else.
inline std::optional<uint32_t> LoopbackAddress(std::string_view text) {
    if (text.size() > 15) return std::nullopt;
    const std::string s(text);
    in_addr a{};
    if (::inet_pton(AF_INET, s.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) return std::nullopt;
    return ntohl(a.s_addr);
}

// Walks a file's text one line at a time, counting lines from 1.
class SettingsLines {
public:
    explicit constexpr SettingsLines(std::string_view text, Quotes quotes = Quotes::None)
        : rest_(text), quotes_(quotes) {}

    // The next line's setting (empty for a blank or comment line); false after the last line.
    constexpr bool Next(std::string_view& setting) {
        if (rest_.empty()) return false;
        const size_t end = rest_.find('\n');
        raw_ = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        ++line_;
        setting = SettingText(raw_, quotes_);
        return true;
    }

    // The number of the line Next gave last, and that line as written (without its '\n').
    constexpr int Line() const { return line_; }
    constexpr std::string_view Raw() const { return raw_; }

    // "line N: " for a message about the line Next gave last.
    std::string Where() const { return "line " + std::to_string(line_) + ": "; }

private:
    std::string_view rest_;
    std::string_view raw_;
    Quotes quotes_;
    int line_ = 0;
};

// The keys a file has given so far, with the line of each: a file that gives a key twice is
// refused, so that no reader has to decide which of the two was meant.
class KeysSeen {
public:
    // Records `key` as given on `line`; the reason to refuse it when an earlier line gave it.
    std::optional<std::string> Repeated(std::string_view key, int line) {
        const auto [at, added] = first_.emplace(std::string(key), line);
        if (added) return std::nullopt;
        return "'" + std::string(key) + "' given twice (first on line " + std::to_string(at->second) + ")";
    }

private:
    std::map<std::string, int, std::less<>> first_;
};

// Hands every "key = value" line of `text` in order to `take(key, value, why)`. Stops at the
// first line that holds no '=', is longer than `maxLine` (0: any length), gives a key an
// earlier line gave, or that `take` refuses (false, with `why`): false, with `error` saying
// "line N: " and why.
template <class Take>
bool ReadKeyValues(std::string_view text, Take&& take, std::string& error, size_t maxLine = 0) {
    SettingsLines lines(text);
    KeysSeen seen;
    for (std::string_view line; lines.Next(line);) {
        std::string why;
        if (maxLine != 0 && lines.Raw().size() > maxLine) {
            why = "line too long";
        } else if (line.empty()) {
            continue;
        } else if (const auto kv = SplitKeyValue(line); !kv) {
            why = "expected key = value";
        } else if (auto twice = seen.Repeated(kv->key, lines.Line())) {
            why = *twice;
        } else if (take(kv->key, kv->value, why)) {
            continue;
        }
        error = lines.Where() + why;
        return false;
    }
    return true;
}

}  // namespace platform::machine
