#pragma once
// The side file of the I/O counters, "controllers.io" in the machine directory. Host drive
// block reads and writes count I/O on nearly every call, so the counts are written here, in
// place, instead of rewriting, flushing and renaming the whole machine file each time
// (machine_store.h). The machine file keeps the counts of its last save; the side file names
// the machine file it belongs to by a fingerprint of its text and holds every controller's
// counts since:
//
//   [io_counts]
//   sequence = 0x000000000000002A   fixed width: a reader compares this head to see a write
//   machine = 0x...                 the fingerprint of the machine file's text
//   [io N]                          as in the machine file (io_statistics.h), counters only
//   [end]
//   check = 0x...                   the fingerprint of the text before [end]: a torn file fails it
//
// A side file of another machine file (the machine file was replaced or edited), or one cut
// short by a crash, is not read: the machine file's counts hold.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "simulator/machine/machine.h"

namespace sim {

inline constexpr const char* IoCountsFileName = "controllers.io";

// The head of every side file: its first line and the sequence line.
inline constexpr size_t IoCountsHeadBytes = sizeof("[io_counts]\nsequence = 0x0000000000000000\n") - 1;

// The fingerprint of a text (64-bit FNV-1a): of a machine file, of a side file's body.
uint64_t MachineTextPrint(std::string_view text);

// The side file of `m` whose machine file has the fingerprint `machinePrint`.
std::string WriteIoCounts(const Machine& m, uint64_t sequence, uint64_t machinePrint);

// The sequence of a side file's head; 0 when `head` is none.
uint64_t IoCountsSequence(std::string_view head);

// Makes the counters of `m` those of the side file `text` when it is a whole side file of the
// machine file with the fingerprint `machinePrint`; else false and `m` is unchanged.
bool ApplyIoCounts(std::string_view text, uint64_t machinePrint, Machine& m);

}  // namespace sim
