/*
 * Builds and checks the side file that carries the I/O counters between saves of the machine file.
 * Writing puts a fixed-width head first, then the counters of each controller, then a fingerprint
 * of everything before the end line. Applying goes the other way: the fingerprint is verified, the
 * sections are parsed into a temporary `SideFile`, and the machine's counters are replaced only
 * once all of it fits. The stamp period stays with the machine file in both directions.
 */
#include "simulator/machine/io_counts_file.h"

#include <map>
#include <vector>

#include "simulator/machine/io_statistics.h"
#include "simulator/text_fields.h"

namespace sim {
namespace {

constexpr std::string_view kHeadLine = "[io_counts]\nsequence = ";
constexpr std::string_view kEndLine = "[end]\ncheck = ";
constexpr size_t kEndBytes = kEndLine.size() + 18 + 1;  // the check: 0x and 16 digits, a newline

struct SideFile {
    uint64_t machinePrint = 0;
    std::map<int, IoStatistics> counts;  // by controller
};

bool ReadHeadSection(const TextSection& s, SideFile& out) {
    if (s.name != "io_counts" || !s.args.empty() || s.entries.size() != 2) return false;
    // The sequence only has to be a valid number here; its value is read separately by
    // `IoCountsSequence`.
    if (s.entries[0].key != "sequence" || !ParseUnsigned(s.entries[0].value, UINT64_MAX)) return false;
    if (s.entries[1].key != "machine") return false;
    auto print = ParseUnsigned(s.entries[1].value, UINT64_MAX);
    if (!print) return false;
    out.machinePrint = *print;
    return true;
}

// The text before the [end] line when the check after it is the fingerprint of that text:
// a file torn by a crash during its rewrite fails it.
std::optional<std::string_view> CheckedBody(std::string_view text) {
    // The end block has a fixed size, 14 + 18 + 1 = 33 bytes, so it is cut from the back without a
    // search: a 100-byte text has a 67-byte body.
    if (text.size() < kEndBytes) return std::nullopt;
    const std::string_view body = text.substr(0, text.size() - kEndBytes), end = text.substr(body.size());
    if (end.substr(0, kEndLine.size()) != kEndLine || end.back() != '\n') return std::nullopt;
    auto check = ParseUnsigned(end.substr(kEndLine.size(), end.size() - kEndLine.size() - 1), UINT64_MAX);
    if (!check || *check != MachineTextPrint(body)) return std::nullopt;
    return body;
}

std::optional<SideFile> ReadSideFile(std::string_view text) {
    auto body = CheckedBody(text);
    std::vector<TextSection> sections;
    std::string error;
    if (!body || !ReadTextSections(*body, sections, error) || sections.empty()) return std::nullopt;
    SideFile f;
    if (!ReadHeadSection(sections.front(), f)) return std::nullopt;
    for (size_t i = 1; i < sections.size(); ++i) {
        const TextSection& s = sections[i];
        auto number =
            s.name == "io" && s.args.size() == 1 ? ParseUnsigned(s.args[0], MaxControllers - 1) : std::nullopt;
        IoStatistics io;
        // A second section for the same controller rejects the whole file, so no count silently
        // overrides another.
        if (!number || f.counts.count(static_cast<int>(*number)) || !ParseIoSection(s, io, error)) return std::nullopt;
        f.counts[static_cast<int>(*number)] = io;
    }
    return f;
}

}  // namespace

uint64_t MachineTextPrint(std::string_view text) {
    uint64_t h = 0xCBF29CE484222325u;
    // The byte must be unsigned: a negative `char` would be sign-extended and alter the upper bits
    // of the hash. The multiplication wraps modulo 2^64 by design.
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 0x100000001B3u;
    }
    return h;
}

std::string WriteIoCounts(const Machine& m, uint64_t sequence, uint64_t machinePrint) {
    std::string t = std::string(kHeadLine) + Hex(sequence, 16) + "\nmachine = " + Hex(machinePrint, 16) + "\n";
    for (const auto& [number, c] : m.controllers) {
        IoStatistics counts = c.io;
        counts.stampPeriod.reset();  // the machine file's
        t += WriteIoStatistics(number, counts);
    }
    // This newline is added before the fingerprint is taken, so it belongs to the body that
    // `CheckedBody` cuts out.
    t += "\n";
    return t + std::string(kEndLine) + Hex(MachineTextPrint(t), 16) + "\n";
}

uint64_t IoCountsSequence(std::string_view head) {
    // The head must be exactly 42 bytes. A stored sequence of 0 cannot be told from a bad head.
    if (head.size() != IoCountsHeadBytes || head.substr(0, kHeadLine.size()) != kHeadLine) return 0;
    return ParseUnsigned(head.substr(kHeadLine.size(), head.size() - kHeadLine.size() - 1), UINT64_MAX).value_or(0);
}

bool ApplyIoCounts(std::string_view text, uint64_t machinePrint, Machine& m) {
    auto f = ReadSideFile(text);
    if (!f || f->machinePrint != machinePrint) return false;
    // Checked for every controller before the first assignment, so a refusal leaves `m` untouched.
    for (const auto& [number, io] : f->counts)
        if (!m.Find(number)) return false;
    for (auto& [number, c] : m.controllers) {
        const auto period = c.io.stampPeriod;
        auto it = f->counts.find(number);
        // A controller without a section gets fresh counters, not the older ones from the machine
        // file.
        c.io = it != f->counts.end() ? it->second : IoStatistics{};
        c.io.stampPeriod = period;
    }
    return true;
}

}  // namespace sim
