// netmsg: the messenger stand-in's tool. Lists and clears the inbox of a recipient.

#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "platform/machine/machine_root.h"
#include "platform/messenger/messenger.h"

namespace msg = platform::messenger;

namespace {

constexpr const char* kUsage =
    "usage: netmsg list NAME     the messages NAME received, oldest first\n"
    "       netmsg clear NAME    empty NAME's inbox\n";

// Formats in UTC whatever the local zone: 0 gives "1970-01-01 00:00:00 UTC".
std::string TimeText(uint64_t t) {
    std::time_t time = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&time, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

// Indents every line of the text by two blanks, which sets it apart from the "From" headings, and
// drops the carriage return of a CRLF ending.
void PrintText(const std::string& text) {
    size_t at = 0;
    // With <=, empty text still prints one line, and text ending in a newline prints a blank last
    // one. Setting `at` to size + 1 ends the loop.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::cout << "  " << line << "\n";
        at = end + 1;
    }
}

}  // namespace

// Exits with 0 on success or help, 2 for wrong usage, and 1 for a bad name or an inbox that cannot
// be used.
int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 1 && (a[0] == "--help" || a[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (a.size() != 2 || (a[0] != "list" && a[0] != "clear")) {
        std::cerr << kUsage;
        return 2;
    }
    // ReadInbox and ClearInbox check the name as well, but their message does not quote it.
    if (!msg::ValidName(a[1])) {
        std::cerr << "netmsg: '" << a[1] << "' is not a recipient name\n";
        return 1;
    }
    std::string error;
    // An inbox below a directory that cannot be used would read as empty.
    if (!platform::machine::CheckMachineRoot(error)) {
        std::cerr << "netmsg: " << error << "\n";
        return 1;
    }
    if (a[0] == "clear") {
        if (!msg::ClearInbox(a[1], &error)) {
            std::cerr << "netmsg: " << error << "\n";
            return 1;
        }
        return 0;
    }
    std::vector<msg::NetMessage> messages;
    std::vector<std::string> problems;
    if (!msg::ReadInbox(a[1], messages, &problems, &error)) {
        std::cerr << "netmsg: " << error << "\n";
        return 1;
    }
    for (const auto& m : messages) {
        std::cout << "From " << m.from << " at " << TimeText(m.time) << ":\n";
        PrintText(m.text);
    }
    // Unreadable lines go to the error stream after the messages and leave the exit code at 0.
    for (const auto& p : problems) std::cerr << "netmsg: " << a[1] << ": " << p << "\n";
    return 0;
}
