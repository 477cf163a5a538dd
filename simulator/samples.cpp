#include "simulator/samples.h"

#include <array>

namespace sim {
namespace {

// A PCI controller of the newer series: type 254, subtype 0x61 family 2, bus 2 device 4.
constexpr std::string_view kController = R"(type = 0xFE
subtype = 0x6120
pci_location = 0x0220
word11 = 0x0001
word13 = 0x0200
word15 = 0x0008
firmware_version = 0x0221
chaining = 1
raid0 = 1
raid1 = 1
raid_flags = 0x33
)";

constexpr std::string_view kHead = R"(# Simulated controllers of this machine. ctrlsim and the driver stand-in rewrite this file;
# edit it only while no program of the suite runs.

)";

std::string Controller(int number) { return "\n[controller " + std::to_string(number) + "]\n" + std::string(kController); }
std::string Port(int port, int controller) {
    return "\n[port " + std::to_string(port) + "]\ncontroller = " + std::to_string(controller) + "\n";
}
std::string MachineSection(bool win9x) {
    return std::string(kHead) + "[machine]\nplatform = " + (win9x ? "9x" : "nt") +
           "\ndriver_version = 0x0203\njournal_limit = 4096\nclock = real\n";
}

struct Sample {
    const char* name;
    std::string (*text)();
};

const std::array<Sample, 5> kSamples{{
    // A working server: one controller on the first SCSI port.
    {"default", [] { return MachineSection(false) + Port(0, 0) + Controller(0); }},
    // A controller whose disks carry no drives.
    {"empty", [] { return MachineSection(false) + Port(0, 0) + Controller(0); }},
    // A machine without controllers.
    {"none", [] { return MachineSection(false); }},
    // Controllers on driver numbers 0 and 2, hosted by ports 3 and 1 (gaps in both).
    {"gaps", [] { return MachineSection(false) + Port(1, 2) + Port(3, 0) + Controller(0) + Controller(2); }},
    // Windows 9x: two controllers behind the one shared virtual device.
    {"win9x", [] { return MachineSection(true) + Controller(0) + Controller(1); }},
}};

}  // namespace

std::vector<std::string> BuiltInSampleNames() {
    std::vector<std::string> names;
    for (const Sample& s : kSamples) names.emplace_back(s.name);
    return names;
}

std::optional<std::string> BuiltInSample(std::string_view name) {
    for (const Sample& s : kSamples)
        if (name == s.name) return s.text();
    return std::nullopt;
}

std::string OsFileForPlatform(bool win9x) {
    if (win9x) {
        return "# Operating system this machine reports (Windows 98).\nplatform = 9x\nmajor = 4\nminor = 10\n"
               "build = 2222\nmemory_kb = 131072\nprocessors = 1\narchitecture = 0\ntype = 586\nlevel = 6\n"
               "revision = 0x0801\n";
    }
    return "# Operating system this machine reports (Windows 2000).\nplatform = nt\nmajor = 5\nminor = 0\n"
           "build = 2195\nmemory_kb = 524288\nprocessors = 2\narchitecture = 0\ntype = 586\nlevel = 6\n"
           "revision = 0x0801\n";
}

}  // namespace sim
