#pragma once
// What the driver's statistics request (DRV_STATISTICS) answers: the queue counters of the
// controllers a device serves, which follow the I/O counted on them (io_statistics.h).
//
// The requests counted on a controller since the driver's statistics were read last are the
// I/O the driver has outstanding: the current I/O count. A controller takes at most
// DriverCommandSlots of them at once (the command indexes busy), the rest wait in the
// request queue; each request needs a scatter/gather element per 4 KiB page, and at least
// one. Each maximal value is the largest current value the driver has answered.
//
// The 22-byte buffer: byte 0 the selector, bytes 1-3 and the u16 at 4 its value (the
// counters do not depend on them), then eight u16 counters from byte 6: current and maximal
// I/O count, requests in queue, command indexes busy, scatter/gather count. A SCSI port's
// device answers for its controller, the shared device with the sums of all controllers.
//
// In the machine file after the controller's drives:
//
//   [driver_queue N]   seen_requests, seen_blocks (the controller's I/O at the last read),
//                      max_io, max_queue, max_busy, max_sg

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace sim {

struct Machine;
struct TextSection;

inline constexpr uint32_t DriverCommandSlots = 32;
inline constexpr uint32_t BlocksPerSgElement = 8;
inline constexpr size_t DriverStatisticsLength = 22;
inline constexpr size_t DriverCountersAt = 6;

struct DriverQueue {
    uint64_t seenRequests = 0, seenBlocks = 0;
    uint16_t maxIo = 0, maxQueue = 0, maxBusy = 0, maxSg = 0;
    bool operator==(const DriverQueue&) const = default;
};

// The eight counters in their order.
using DriverCounters = std::array<uint16_t, 8>;

// Answers the request on `data` for controller `deviceController` (-1: every controller);
// `changed` is set when a controller's queue record moved. Returns the ReturnCode.
uint32_t AnswerDriverStatistics(Machine& m, int deviceController, std::span<uint8_t> data, bool& changed);

bool ReadDriverQueueSection(const TextSection& s, Machine& m, std::string& error);
std::string WriteDriverQueue(int controller, const DriverQueue& q);

}  // namespace sim
