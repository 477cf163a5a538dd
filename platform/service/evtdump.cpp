// evtdump: prints the machine's event log, with the texts of each source's message table.

#include <ctime>
#include <iostream>
#include <map>
#include <string>

#include "event_log.h"
#include "platform/machine/machine_root.h"
#include "platform/registry/registry.h"

namespace svc = platform::service;
namespace reg = platform::registry;

namespace {

constexpr const char* kUsage = "usage: evtdump [--source NAME]\n";
// After the readable records: some lines of the log were damaged and skipped.
constexpr int kExitDamagedLines = 3;
constexpr const char* kSourcesKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

// Formats seconds since the epoch as UTC: 86400 gives 1970-01-02 00:00:00. A value gmtime_r cannot
// convert, or a date too long for the buffer, is printed as the plain number, so the record still
// gets its time column.
std::string TimeText(uint64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    char buf[32];
    if (!::gmtime_r(&tt, &tm) || std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm) == 0)
        return std::to_string(t);
    return buf;
}

// The message table of a registered source; none for a source that is not registered or
// registered no table.
const svc::MessageTable* TableFor(const std::string& source,
                                  std::map<std::string, std::optional<svc::MessageTable>>& cache) {
    auto it = cache.find(source);
    if (it == cache.end()) {
        // An empty entry is cached too, so the registry is asked once per source however many
        // records it has. Opening the key only tests that the source is registered; nothing is
        // read through it here.
        std::optional<svc::MessageTable> table;
        reg::RegKey key;
        if (reg::RegKey::Open(reg::RootKey::LocalMachine, kSourcesKey + source, reg::KEY_QUERY_VALUE, key) ==
            reg::ERROR_SUCCESS)
            table = svc::ReadMessageTable(source);
        it = cache.emplace(source, std::move(table)).first;
    }
    // The pointer leads into the map's own node, which later insertions do not move, so it stays
    // valid as long as the cache does.
    return it->second ? &*it->second : nullptr;
}

// Collects characters up to each line feed and drops carriage returns, so texts with CR LF and
// with LF print alike. A last line without a line feed is still printed; empty text prints
// nothing.
void PrintIndented(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            std::cout << "  " << line << "\n";
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) std::cout << "  " << line << "\n";
}

// Prints rows of 16 bytes, each led by its offset in hex: 20 bytes give a full row at 0000 and one
// of 4 bytes at 0010. Empty data prints no row.
void PrintData(const std::vector<uint8_t>& data) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (size_t off = 0; off < data.size(); off += 16) {
        std::string row = "  Data ";
        for (int shift = 12; shift >= 0; shift -= 4) row += kHex[(off >> shift) & 15];
        row += ':';
        for (size_t i = off; i < off + 16 && i < data.size(); ++i) {
            row += ' ';
            row += kHex[data[i] >> 4];
            row += kHex[data[i] & 15];
        }
        std::cout << row << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A --source with no name after it falls through to the usage error and exit code 2; when
        // it is given twice, the last name wins.
        if (a == "--source" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    svc::EventLogContents log;
    std::string error;
    // An event log below a directory that cannot be used would read as empty.
    if (!platform::machine::CheckMachineRoot(error) || !svc::ReadEventLog(log, &error)) {
        std::cerr << "evtdump: " << error << "\n";
        return 1;
    }
    std::map<std::string, std::optional<svc::MessageTable>> tables;
    for (const auto& r : log.records) {
        if (!only.empty() && r.source != only) continue;
        std::cout << TimeText(r.time) << "  " << svc::EventTypeName(r.type) << "  " << r.source << "  " << r.eventId
                  << "\n";
        const svc::MessageTable* table = TableFor(r.source, tables);
        // Without a table the iterator is only value-initialised and must not be compared, so the
        // test below checks the table first.
        auto text = table ? table->find(r.eventId) : decltype(table->find(0)){};
        if (table && text != table->end()) {
            PrintIndented(svc::FormatMessageText(text->second, r.strings));
        } else {
            std::cout << "  (no message text for event " << r.eventId << " of source " << r.source << ")\n";
            for (const auto& s : r.strings) PrintIndented("String: " + s);
        }
        PrintData(r.data);
    }
    // A damaged line costs that record only: the others are printed, and the count said.
    for (const auto& p : log.problems) std::cerr << "evtdump: " << svc::EventLogPath().string() << " " << p << "\n";
    if (!log.problems.empty())
        std::cerr << "evtdump: " << log.problems.size()
                  << (log.problems.size() == 1 ? " damaged line" : " damaged lines") << " skipped\n";
    return log.problems.empty() ? 0 : kExitDamagedLines;
}
