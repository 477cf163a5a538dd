#pragma once
// The I/O a controller has done, as its statistics counters show it: requests and blocks
// read and written by the controller, each host drive, each logical drive and each device.
// Host drive block reads and writes count (firmware_handlers_blocks.cpp), as does the load
// `ctrlsim io` puts on a host drive. A host drive's I/O reaches the drives below it:
//
//   - an array spreads the blocks evenly over its components (levels 4 and 5 write every
//     component, its parity included); RAID-10 components are RAID-1 drives;
//   - a RAID-1 drive reads from its master and writes every member;
//   - a logical drive spreads its blocks evenly over its disks.
//
// In the machine file after the controller's drives:
//
//   [io N]   stamp_period (ticks at which the statistics time stamp wraps, 0: 2^32; absent:
//            the controller's own, StampPeriod below);
//            controller, host_H, logical_L, device_C_P = reads writes blocks_read blocks_written

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace sim {

struct Machine;
struct Controller;
struct TextSection;

struct IoCounts {
    uint64_t reads = 0, writes = 0, blocksRead = 0, blocksWritten = 0;
    bool operator==(const IoCounts&) const = default;
    // Counter k of a statistics entry: 0 reads, 1 writes, 2 blocks read, 3 blocks written.
    uint64_t Counter(uint32_t k) const;
};

struct IoStatistics {
    std::optional<uint32_t> stampPeriod;  // the machine file's, 0 meaning 2^32
    IoCounts controller;
    std::map<int, IoCounts> hostDrives, logicalDrives;
    std::map<uint16_t, IoCounts> devices;  // channel index << 8 | list position
    bool operator==(const IoStatistics&) const = default;
};

// Counts `requests` host drive requests of `blocks` blocks each (a read, or a write).
// False when the controller has no such host drive of its own.
bool CountHostIo(Controller& c, int host, bool write, uint32_t blocks, uint32_t requests = 1);

// The statistics clock ticks in microseconds (the board record's clock rate is the I/O
// processor's MHz, not this time base).
constexpr uint64_t kStatisticsTicksPerSecond = 1000000;

// The ticks at which the controller's statistics time stamp wraps. The newer series (type
// 253; type 254 of the 0x61 and 0x62 subtypes) count up to (0xFFFFFFFF / clock rate) x 8,
// the period a reader adds across a wrap; the older series count over all 32 bits, as does
// a board whose clock rate is unknown (0, all ones) or below 8 MHz (that period would not
// fit the 32-bit stamp). The machine file's stamp_period overrides.
uint64_t StampPeriod(const Controller& c);

// The statistics time stamp at `now` (machine seconds): microseconds, wrapping at the
// controller's stamp period.
uint32_t StatisticsStamp(const Controller& c, int64_t now);

// An [io N] section: into `out` (untouched on failure), or into controller N of `m`.
bool ParseIoSection(const TextSection& s, IoStatistics& out, std::string& error);
bool ReadIoSection(const TextSection& s, Machine& m, std::string& error);
std::string WriteIoStatistics(int controller, const IoStatistics& io);

// The requests counted on every controller: it grows with each count, so a call that
// counted I/O shows as a change of it.
uint64_t CountedRequests(const Machine& m);

}  // namespace sim
