/*
 * Resolves a Windows drive path to an existing file or folder below the machine directory.
 * FindOnDrive first checks and splits the text without touching the disk, then goes down from the
 * drive's folder one name at a time, with FindEntry choosing the real entry at each level.
 */
#include "drive_path.h"

#include <string>
#include <vector>

#include "platform/registry/name_compare.h"

namespace platform::process {

namespace fs = std::filesystem;

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The entry of `folder` named `name`: the exact name first, else the first in order that
// differs only in case.
std::optional<fs::path> FindEntry(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (fs::exists(folder / name, ec)) return folder / name;
    std::optional<std::string> best;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        // Keeping the smallest name makes the result independent of the listing order: for "foo",
        // "FOO" wins over "Foo".
        if (platform::registry::NamesEqual(entry, name) && (!best || entry < *best)) best = entry;
    }
    if (!best) return std::nullopt;
    return folder / *best;
}

}  // namespace

std::optional<fs::path> FindOnDrive(const fs::path& machineRoot, std::string_view windowsPath) {
    // "C:\" is the shortest path accepted and yields the drive's folder itself; "C:x" is refused.
    if (windowsPath.size() < 3 || !IsLetter(windowsPath[0]) || windowsPath[1] != ':' || !IsSeparator(windowsPath[2]))
        return std::nullopt;
    std::vector<std::string> names;
    std::string current;
    for (char c : windowsPath.substr(3)) {
        if (!IsSeparator(c)) {
            current += c;
            continue;
        }
        if (!current.empty()) names.push_back(std::move(current));
        current.clear();
    }
    if (!current.empty()) names.push_back(std::move(current));
    // Refused before any lookup, since ".." could climb out of the drive's folder.
    for (const auto& n : names)
        if (n == "." || n == "..") return std::nullopt;
    // Setting this bit turns 'C' (0x43) into 'c' (0x63), so drive folders must have lower-case
    // names. It works only on letters, which the first check ensures.
    const char letter = static_cast<char>(windowsPath[0] | 0x20);
    fs::path at = machineRoot / "drives" / std::string(1, letter);
    std::error_code ec;
    if (!fs::is_directory(at, ec)) return std::nullopt;
    for (const auto& n : names) {
        // Each name but the last must be a folder.
        if (!fs::is_directory(at, ec)) return std::nullopt;
        auto next = FindEntry(at, n);
        if (!next) return std::nullopt;
        at = *next;
    }
    return at;
}

}  // namespace platform::process
