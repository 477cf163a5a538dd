/*
 * Reads and edits a settings text line by line instead of keeping a parsed copy. Write checks the
 * names and queues the change; Commit takes the lock, loads the file, runs Apply for the queued
 * changes in order and replaces the file only when the text differs. Read commits first and then
 * scans the file afresh. Reading and editing share SectionOf, KeyOf and SameName, so they agree on
 * what a section or key line is.
 */
#include "platform/gui/profile_file.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/machine/file_lock.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"

namespace {

// A profile's comments start with ';' at the start of a line, and a value keeps any '#'.
using platform::machine::Trim;

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The views point into the caller's text, which must outlive them. A final line break opens no
// extra line: "a\n" gives one line, "a\n\n" gives "a" and an empty one.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The section a line opens, when it is a section line.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Blanks inside the brackets and text after them do not count: "[ Main ] x" opens "Main".
    return Trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> KeyOf(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c".
    const size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyLine{Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1))};
}

bool FitsOnLine(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }

std::optional<std::string> Load(const std::filesystem::path& path, bool* missing, std::string* error) {
    std::error_code ec;
    *missing = !std::filesystem::exists(path, ec);
    // A file that does not exist reads as empty text, not as a failure, so the first write can
    // create it.
    if (*missing) return std::string();
    return platform::machine::ReadWholeFile(path, ProfileFile::kMaxBytes, error);
}

}  // namespace

int ProfileFile::ParseInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one above INT_MAX so that INT_MIN stays reachable: "-2147483648" comes out
        // exact, while "2147483648" is lowered to INT_MAX below.
        if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;  // saturate, never overflow
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

std::optional<std::string> ProfileFile::Read(std::string_view section, std::string_view key) const {
    // A read sees the writes before it: they go to the file first, as one replace.
    (void)Commit();
    bool missing = false;
    const auto text = Load(path_, &missing, nullptr);
    if (!text) return std::nullopt;
    bool inSection = false;
    for (std::string_view line : SplitLines(*text)) {
        if (auto name = SectionOf(line)) {
            inSection = SameName(*name, section);
            continue;
        }
        if (!inSection) continue;
        // The first matching key wins. The value is copied because the view points into the local
        // text.
        if (auto kv = KeyOf(line); kv && SameName(kv->key, key)) return std::string(kv->value);
    }
    return std::nullopt;
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key, std::string_view def) const {
    auto value = Read(section, key);
    return value ? *value : std::string(def);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int def) const {
    auto value = Read(section, key);
    // A key that is present but has no digits gives 0, not `def`.
    return value ? ParseInt(*value) : def;
}

namespace {

// The text with one key set (or removed, without a value); foreign lines stay as they are.
std::string Apply(const std::string& text, std::string_view section, std::string_view key,
                  const std::optional<std::string>& value) {
    const std::vector<std::string_view> lines = SplitLines(text);
    std::string out;
    out.reserve(text.size() + key.size() + (value ? value->size() : 0) + section.size() + 8);
    const std::string newLine = value ? std::string(key) + "=" + *value : std::string();
    bool inSection = false;
    bool sectionSeen = false;
    bool done = false;
    size_t insertAt = std::string::npos;  // after the last key line of the section
    for (std::string_view line : lines) {
        if (auto name = SectionOf(line)) {
            // Only the first section of this name is edited; a later one with the same name is
            // copied through.
            inSection = !done && !sectionSeen && SameName(*name, section);
            if (inSection) sectionSeen = true;
            out.append(line).push_back('\n');
            // A section without any lines gets its new key directly below the header.
            if (inSection) insertAt = out.size();
            continue;
        }
        if (inSection && !done) {
            if (auto kv = KeyOf(line); kv && SameName(kv->key, key)) {
                done = true;
                // The new line takes the place of the old one, so the key keeps its position; for
                // a removal nothing is written.
                if (value) out.append(newLine).push_back('\n');
                continue;
            }
            if (!Trim(line).empty()) {
                out.append(line).push_back('\n');
                // Blank lines do not move the insertion point. Setting y=2 in [a] of
                // "[a]\nx=1\n\n[b]\n" leaves it at offset 8, so y=2 lands below x=1 and the blank
                // line still separates the sections.
                insertAt = out.size();
                continue;
            }
        }
        out.append(line).push_back('\n');
    }
    if (!done && value) {
        if (sectionSeen) {
            out.insert(insertAt, newLine + "\n");
        } else {
            // Puts a blank line before the new section unless the text is empty or already ends
            // with one.
            if (!out.empty() && out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") != 0) out.push_back('\n');
            out.append("[").append(section).append("]\n").append(newLine).push_back('\n');
        }
    }
    // Returning the input rather than `out` matters: `out` ends every line with a break, so a file
    // lacking the last one would look changed.
    if (!done && !value) return text;  // nothing to remove
    return out;
}

}  // namespace

bool ProfileFile::Write(std::string_view section, std::string_view key, std::optional<std::string_view> value,
                        std::string* error) {
    const auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    // SectionOf ends a name at the first ']', so a name holding one could not be read back.
    if (!FitsOnLine(section) || section.find(']') != std::string_view::npos || Trim(section).empty())
        return fail("bad section name");
    // KeyOf splits at the first '=', and a line starting with '[' or ';' can be taken for a
    // section or a comment, so such keys would be lost.
    if (!FitsOnLine(key) || key.find('=') != std::string_view::npos || Trim(key).empty() || Trim(key).front() == '[' ||
        Trim(key).front() == ';')
        return fail("bad key name");
    if (value && !FitsOnLine(*value)) return fail("value holds a line break");
    // The change is stored as owned strings because a batched write can outlive the caller's
    // views.
    pending_.push_back({std::string(section), std::string(key),
                        value ? std::optional<std::string>(std::string(*value)) : std::nullopt});
    // While batching, success means only that the change was queued; a later file error shows up
    // in Commit's result.
    return batching_ || Commit(error);
}

void ProfileFile::BatchWrites(bool on) {
    if (!on) (void)Commit();
    batching_ = on;
}

bool ProfileFile::Commit(std::string* error) const {
    if (pending_.empty()) return true;
    // Whatever the outcome, the writes are spent: a file that cannot take them now would
    // refuse them again at every read.
    const std::vector<PendingWrite> writes = std::move(pending_);
    pending_.clear();
    // The lock is held until the function returns, so it covers both the load and the replace;
    // otherwise another process's change in between would be overwritten.
    platform::machine::FileLock lock(path_, platform::machine::FileLock::Mode::Exclusive);
    if (!lock.Held()) {
        if (error) *error = "profile cannot be locked";
        return false;
    }
    bool missing = false;
    const auto text = Load(path_, &missing, error);
    if (!text) return false;  // unreadable or too large: never clobber it
    std::string out = *text;
    // Each change works on the result of the one before, so the last write to a key wins.
    for (const PendingWrite& w : writes) out = Apply(out, w.section, w.key, w.value);
    if (out == *text && !missing) return true;
    if (out.empty() && missing) return true;  // removals from a file that is not there
    return platform::machine::WriteFileAtomic(path_, out, 0600, error);
}

std::string ProfileFile::SaveProblem() const {
    bool missing = false;
    std::string error;
    // A missing file reports no problem, because Commit can create it.
    return Load(path_, &missing, &error) ? std::string() : error;
}

bool ProfileFile::WriteInt(std::string_view section, std::string_view key, int value, std::string* error) {
    return Write(section, key, std::to_string(value), error);
}
