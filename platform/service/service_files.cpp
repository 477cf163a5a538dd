/*
 * Builds the paths of the files kept for a service, and writes and reads its history. Each status
 * or exit code becomes one line that is appended to the history file and can be parsed back, so
 * FormatHistoryStatus and ParseHistory must agree on the order of words. The path functions go
 * through ServicesDir, which creates the directory when it is not there.
 */
#include "service_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <system_error>

#include "platform/machine/machine_root.h"

namespace platform::service {

namespace fs = std::filesystem;

fs::path ServicesDir() {
    fs::path dir = platform::machine::MachinePath("services");
    std::error_code ec;
    // Mode 0700 is set only when the directory was not there; an existing one keeps its mode.
    // Filesystem errors are not reported here, so a failure shows later, when a file below cannot
    // be opened.
    if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        ::chmod(dir.c_str(), 0700);
    }
    return dir;
}

fs::path ServiceControlSocketPath(std::string_view name) { return ServicesDir() / (std::string(name) + ".ctl"); }
fs::path ServiceHistoryPath(std::string_view name) { return ServicesDir() / (std::string(name) + ".history"); }
fs::path ServiceLogPath(std::string_view name) { return ServicesDir() / (std::string(name) + ".log"); }

std::string FormatHistoryStatus(const ServiceStatus& s) {
    std::string line = "status " + std::string(StateName(s.currentState));
    for (uint32_t v :
         {s.currentState, s.controlsAccepted, s.win32ExitCode, s.serviceSpecificExitCode, s.checkPoint, s.waitHint})
        line += ' ' + std::to_string(v);
    return line;
}

std::string FormatHistoryExit(int exitCode) { return "exit " + std::to_string(exitCode); }

namespace {
template <class T>
bool Number(std::string_view s, T& out) {
    // Accepts only a word that is a number to its very end: 12 passes, 12x and an empty word do
    // not.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}
}  // namespace

ServiceHistory ParseHistory(std::string_view text) {
    ServiceHistory h;
    size_t pos = 0;
    while (pos < text.size() && h.statuses.size() < 100000) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        std::vector<std::string_view> words;
        size_t w = 0;
        // Nine words are enough to tell that a line is too long, as a valid status has eight. The
        // line "status RUNNING 4 3 0 0 0 0" gives state 4 and mask 3; the state's name is not
        // checked.
        while (w < line.size() && words.size() < 9) {
            size_t sp = line.find(' ', w);
            if (sp == std::string_view::npos) sp = line.size();
            words.push_back(line.substr(w, sp - w));
            w = sp + 1;
        }
        if (words.size() == 2 && words[0] == "exit") {
            int code = 0;
            if (Number(words[1], code)) h.exitCode = code;
            continue;
        }
        if (words.size() != 8 || words[0] != "status") continue;
        ServiceStatus s;
        uint32_t* fields[] = {&s.currentState, &s.controlsAccepted, &s.win32ExitCode, &s.serviceSpecificExitCode,
                              &s.checkPoint,   &s.waitHint};
        bool ok = true;
        for (size_t i = 0; i < 6; ++i) ok = ok && Number(words[2 + i], *fields[i]);
        if (ok) h.statuses.push_back(s);
    }
    return h;
}

bool AppendHistoryLine(std::string_view name, const std::string& line) {
    int fd = ::open(ServiceHistoryPath(name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::string text = line + '\n';
    // One write on an O_APPEND descriptor puts the line and its newline at the end together; a
    // short write counts as failure.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

}  // namespace platform::service
