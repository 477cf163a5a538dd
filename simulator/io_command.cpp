/*
 * Implements a command that adds I/O to a host drive's statistics. IoCommand separates the
 * --controller option from the positional words, parses the numbers and hands them to
 * GenerateHostIo, which does the counting inside a MachineStore update. Failures come back as text
 * in an error string, which IoFail prints. The exit code is 0 for success or help, 1 for a bad
 * value or a failed count, and 2 when the words don't have the expected shape.
 */
#include "simulator/io_command.h"

#include <iostream>

#include "simulator/machine/io_statistics.h"
#include "simulator/machine/machine.h"
#include "simulator/machine_store.h"
#include "simulator/text_fields.h"

namespace sim {
namespace {

const char* const kUsage = R"(usage: ctrlsim io HOST read|write BLOCKS [REQUESTS] [--controller C]

Counts REQUESTS (default 1) reads or writes of BLOCKS blocks (1 to 2048) on host drive HOST
of controller C (default 0) into the statistics of the controller, the host drive and the
drives and disks below it. The sectors are not touched.
)";

int IoFail(const std::string& why) {
    std::cerr << "ctrlsim io: " << why << "\n";
    return 1;
}

}  // namespace

bool GenerateHostIo(int controller, int host, bool write, uint32_t blocks, uint32_t requests, std::string* error) {
    if (blocks == 0 || blocks > 2048 || requests == 0) {
        if (error) *error = "blocks must be 1 to 2048 and requests at least 1";
        return false;
    }
    // The callback's return value is not about the lookup, so these two flags, captured by
    // reference, carry its outcome out and let the code below choose between two messages.
    bool found = false, counted = false;
    bool ok = MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            Controller* c = m.Find(controller);
            found = c != nullptr;
            counted = c && CountHostIo(*c, host, write, blocks, requests);
            return false;  // counts alone are kept in their side file (io_counts_file.h)
        },
        error);
    // When Update itself fails, ok is false and this branch is skipped, so whatever Update put in
    // error is not overwritten.
    if (ok && !counted) {
        if (error)
            *error = found ? "controller " + std::to_string(controller) + " has no host drive " + std::to_string(host)
                           : "no controller " + std::to_string(controller);
        return false;
    }
    return ok;
}

int IoCommand(const std::vector<std::string>& args) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    std::vector<std::string> plain;
    uint64_t controller = 0;
    // The option may stand before, between or after the positional words, and the last one given
    // wins.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--controller") {
            // The bounds test comes first because the option may be the last word: with four words
            // and --controller at index 3, index 4 is not read and the missing value is reported
            // like a bad one.
            auto v = i + 1 < args.size() ? ParseUnsigned(args[i + 1], MaxControllers - 1) : std::nullopt;
            if (!v) return IoFail("--controller expects a controller number");
            controller = *v;
            ++i;
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.size() < 3 || plain.size() > 4 || (plain[1] != "read" && plain[1] != "write")) {
        std::cerr << kUsage;
        return 2;
    }
    // A block count of 0 gets through here and is refused by GenerateHostIo. The upper bounds
    // given to the parser keep the narrowing casts below from losing bits.
    auto host = ParseUnsigned(plain[0], 254);
    auto blocks = ParseUnsigned(plain[2], 2048);
    auto requests = plain.size() == 4 ? ParseUnsigned(plain[3], UINT32_MAX) : std::optional<uint64_t>(1);
    if (!host || !blocks || !requests) return IoFail("expects numbers: HOST (0 to 254), BLOCKS (1 to 2048), REQUESTS");
    std::string error;
    if (!GenerateHostIo(static_cast<int>(controller), static_cast<int>(*host), plain[1] == "write",
                        static_cast<uint32_t>(*blocks), static_cast<uint32_t>(*requests), &error))
        return IoFail(error);
    return 0;
}

}  // namespace sim
