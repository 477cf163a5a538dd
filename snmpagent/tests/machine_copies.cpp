/*
 * Multiplies controller 0 of a machine text. Split cuts the text into sections,
 * RepeatFirstController writes them back, and for each further controller it appends a port
 * section and a renumbered copy of the sections OfFirstController picks. The lines under a header
 * are copied unchanged; the renumbering touches just the header's first number.
 */
#include "machine_copies.h"

#include <sstream>
#include <vector>

namespace kestrin_testing {

namespace {

struct Section {
    std::string name;                  // "device"
    std::vector<std::string> numbers;  // "0", "1", "2"
    std::vector<std::string> lines;    // the header and its keys
};

std::vector<Section> Split(std::string_view text) {
    // The nameless first section takes the lines before the first header, so back() below is valid
    // from the start.
    std::vector<Section> sections(1);
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            Section s;
            std::istringstream header(line.substr(1, line.find(']') - 1));
            header >> s.name;
            for (std::string n; header >> n;) s.numbers.push_back(n);
            sections.push_back(std::move(s));
        }
        sections.back().lines.push_back(line);
    }
    return sections;
}

bool OfFirstController(const Section& s) {
    static const char* const kNames[] = {"controller", "channel", "device", "logical", "array", "host"};
    // Sections without numbers, the nameless one among them, are never copied.
    if (s.numbers.empty() || s.numbers[0] != "0") return false;
    for (const char* n : kNames)
        if (s.name == n) return true;
    return false;
}

}  // namespace

std::string RepeatFirstController(std::string_view machineText, int count) {
    const std::vector<Section> sections = Split(machineText);
    // A dumped machine closes with an [end] line and the loader refuses any section after it:
    // the copies go before it, and the line closes the text again.
    bool hadEnd = false;
    std::string out;
    for (const Section& s : sections) {
        if (s.name == "end" && s.numbers.empty()) {
            hadEnd = true;
            continue;
        }
        for (const std::string& l : s.lines) out += l + "\n";
    }
    // Controller 0 is already written, so a count of 1 or less adds no copy.
    for (int k = 1; k < count; ++k) {
        out += "\n[port " + std::to_string(k) + "]\ncontroller = " + std::to_string(k) + "\n";
        for (const Section& s : sections) {
            if (!OfFirstController(s)) continue;
            std::string header = "[" + s.name + " " + std::to_string(k);
            // For k = 3, "[device 0 2 1]" becomes "[device 3 2 1]".
            for (size_t i = 1; i < s.numbers.size(); ++i) header += " " + s.numbers[i];
            out += "\n" + header + "]\n";
            for (size_t i = 1; i < s.lines.size(); ++i) out += s.lines[i] + "\n";
        }
    }
    if (hadEnd) out += "\n[end]\n";
    return out;
}

}  // namespace kestrin_testing
