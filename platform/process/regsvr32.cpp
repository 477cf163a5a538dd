// regsvr32: the stand-in for the Windows program that registers and unregisters libraries.
// A library on the machine's drives is a text file naming, one a line, the registry keys its
// registration owns ("HKLM\SOFTWARE\Classes\..."; blank lines and lines starting with '#'
// are skipped). Registering creates the keys; /u deletes them, deepest first. Every run
// appends its argument vector to regsvr32.log in the machine directory.
//
// Exit codes: 0 done, 2 bad arguments, 3 library not found or not readable, 5 keys that
// cannot be created or removed. --help prints the usage (and is not logged).

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "drive_path.h"
#include "platform/machine/log_file.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/text_lines.h"
#include "platform/machine/text_quote.h"
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"

namespace reg = platform::registry;

namespace {

constexpr int kDone = 0;
constexpr int kBadArguments = 2;
constexpr int kNotFound = 3;
constexpr int kRegistryFailed = 5;

constexpr size_t kMaxLibraryBytes = 64 * 1024;
constexpr size_t kMaxLibraryKeys = 1024;

constexpr const char* kUsage =
    "usage: regsvr32 [/u] [/s] LIBRARY\n"
    "  /u  unregister the library\n"
    "  /s  silent: print no message\n";

struct LibraryKey {
    reg::RootKey root;
    std::string path;
};

// Takes the text line by line and appends one LibraryKey for each key line. On a bad line it
// returns false with the earlier keys still in `keys`, so the caller must drop them. main does so
// by returning before it touches the registry, which means one bad line leaves the whole library
// unregistered.
bool ParseLibrary(std::string_view text, std::vector<LibraryKey>& keys, std::string& error) {
    size_t lineNo = 0;
    while (!text.empty()) {
        std::string_view line = platform::machine::TakeLine(text);
        ++lineNo;
        size_t first = line.find_first_not_of(" \t");
        // The line is counted before it is skipped, so the number in an error message matches the
        // line in the file.
        if (first == std::string_view::npos || line[first] == '#') continue;
        line.remove_prefix(first);
        size_t slash = line.find('\\');
        // Without a backslash `slash` is npos and the whole line is tried as a root. The npos test
        // below has to come before the SplitKeyPath call, because npos + 1 wraps to 0 and would
        // pass the whole line as the path. "HKLM\" gets past that test but leaves an empty path,
        // which is refused.
        auto root = reg::ParseRootKey(line.substr(0, slash));
        std::vector<std::string> names;
        if (!root || slash == std::string_view::npos || !reg::SplitKeyPath(line.substr(slash + 1), names) ||
            names.empty()) {
            error = "line " + std::to_string(lineNo) + " names no registry key";
            return false;
        }
        // Tested before the push: key 1024 is still accepted and key 1025 fails the library.
        if (keys.size() >= kMaxLibraryKeys) {
            error = "more than " + std::to_string(kMaxLibraryKeys) + " keys";
            return false;
        }
        keys.push_back({*root, std::string(line.substr(slash + 1))});
    }
    return true;
}

std::string KeyName(const LibraryKey& k) { return std::string(reg::RootKeyName(k.root)) + "\\" + k.path; }

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // Help is given only when it is the sole argument. "--help x" is logged and then refused as an
    // unknown option with exit code 2.
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        std::cout << kUsage;
        return kDone;
    }
    std::string logError;
    // Logging comes before the options are read, so runs with bad arguments are logged too. A log
    // that cannot be written gives a warning, even with /s, and the run goes on.
    if (!platform::machine::AppendLogLine(platform::machine::MachinePath("regsvr32.log"),
                                          platform::machine::QuoteTexts(args), &logError))
        std::cerr << "regsvr32: " << logError << "\n";

    bool unregister = false, silent = false;
    std::vector<std::string> libraries;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() == 2 && (a[0] == '/' || a[0] == '-')) {
            // Setting bit 0x20 turns an ASCII capital into its small letter: 'U' is 0x55 and
            // becomes 0x75, 'u'.
            char option = static_cast<char>(a[1] | 0x20);
            if (option == 'u') {
                unregister = true;
                continue;
            }
            if (option == 's') {
                silent = true;
                continue;
            }
        }
        // Reached by other letters and by combined options such as "/us". Only a /s that came
        // earlier silences this message: "/s /x" prints nothing, "/x /s" prints the usage. An
        // empty argument passes through and counts as a library name.
        if (!a.empty() && (a[0] == '/' || a[0] == '-')) {
            if (!silent) std::cerr << "regsvr32: unknown option '" << a << "'\n" << kUsage;
            return kBadArguments;
        }
        libraries.push_back(a);
    }
    auto say = [&](const std::string& text) {
        if (!silent) std::cout << text << "\n";
    };
    if (libraries.size() != 1) {
        if (!silent) std::cerr << "regsvr32: name exactly one library\n" << kUsage;
        return kBadArguments;
    }
    const std::string& library = libraries.front();

    auto file = platform::process::FindOnDrive(platform::machine::MachineRoot(), library);
    std::error_code ec;
    if (!file || !std::filesystem::is_regular_file(*file, ec)) {
        say("The library \"" + library + "\" was not found.");
        return kNotFound;
    }
    std::string error;
    auto text = platform::machine::ReadWholeFile(*file, kMaxLibraryBytes, &error);
    std::vector<LibraryKey> keys;
    // ParseLibrary runs only if the file was read, and `error` holds the reason from whichever of
    // the two failed.
    if (!text || !ParseLibrary(*text, keys, error)) {
        say("The library \"" + library + "\" cannot be loaded: " + error + ".");
        return kNotFound;
    }

    // A failing key does not stop the loops below. The rest are still tried, and the message gives
    // the count and the first failure. Keys already created or deleted stay that way.
    int failed = 0;
    std::string firstFailure;
    if (unregister) {
        // Deepest first, so keys listed below others are gone before their parents.
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            reg::RegStatus s = reg::DeleteKey(it->root, it->path);
            // A key that is already gone counts as removed, so unregistering twice succeeds. The
            // order is the file's order reversed, which relies on the library listing a parent
            // above its subkeys.
            if (s == reg::ERROR_SUCCESS || s == reg::ERROR_FILE_NOT_FOUND) continue;
            if (failed++ == 0) firstFailure = KeyName(*it) + ": " + reg::StatusText(s);
        }
    } else {
        for (const auto& k : keys) {
            reg::RegKey key;
            reg::RegStatus s = reg::RegKey::Create(k.root, k.path, reg::KEY_READ, key);
            if (s == reg::ERROR_SUCCESS) continue;
            if (failed++ == 0) firstFailure = KeyName(k) + ": " + reg::StatusText(s);
        }
    }
    const char* what = unregister ? "Unregistering" : "Registering";
    if (failed) {
        say(std::string(what) + " \"" + library + "\" failed for " + std::to_string(failed) + " key(s); first " +
            firstFailure);
        return kRegistryFailed;
    }
    say(std::string(what) + " \"" + library + "\" succeeded.");
    return kDone;
}
