/*
 * Turns the I/O counts already kept on a controller into the driver's queue counters. A read takes
 * the difference between the present counts and those remembered in DriverQueue, splits it into
 * busy, queued and scatter/gather values, raises the maxima and remembers the new counts. Reading
 * therefore has an effect: a second read with no I/O in between gives zero current values, while
 * the maxima stay. The record lives on the controller, and one key table serves both its reading
 * from and writing to the machine file.
 */
#include "simulator/driver_statistics.h"

#include <algorithm>

#include "simulator/le_bytes.h"
#include "simulator/machine/key_table.h"
#include "simulator/machine/machine.h"
#include "simulator/sim_codes.h"
#include "simulator/text_fields.h"

namespace sim {
namespace {

uint16_t Cut(uint64_t v) { return static_cast<uint16_t>(std::min<uint64_t>(v, 0xFFFF)); }

// A counter that went back (the I/O record was reset) counts from 0.
uint64_t Since(uint64_t now, uint64_t seen) { return now >= seen ? now - seen : now; }

// One controller's counters at this read; its record moves on.
DriverCounters Read(Controller& c, bool& changed) {
    const IoCounts& io = c.io.controller;
    const uint64_t requests = io.reads + io.writes;
    const uint64_t blocks = io.blocksRead + io.blocksWritten;
    DriverQueue& q = c.driverQueue;
    const uint64_t pending = Since(requests, q.seenRequests);
    // Rounds up to whole elements: 9 new blocks give (9 + 7) / 8 = 2.
    const uint64_t pages = (Since(blocks, q.seenBlocks) + BlocksPerSgElement - 1) / BlocksPerSgElement;
    const uint16_t current = Cut(pending);
    const uint16_t busy = Cut(std::min<uint64_t>(pending, DriverCommandSlots));
    // With 40 pending, 32 are busy and 8 queued; subtracting the smaller value keeps the unsigned
    // result from wrapping.
    const uint16_t queued = Cut(pending - std::min<uint64_t>(pending, DriverCommandSlots));
    const uint16_t sg = Cut(std::max(pending, pages));
    const DriverQueue before = q;
    q.seenRequests = requests;
    q.seenBlocks = blocks;
    q.maxIo = std::max(q.maxIo, current);
    q.maxQueue = std::max(q.maxQueue, queued);
    q.maxBusy = std::max(q.maxBusy, busy);
    q.maxSg = std::max(q.maxSg, sg);
    // Only ever set here, never cleared, so a change found on an earlier controller survives.
    if (!(q == before)) changed = true;
    return {current, q.maxIo, queued, q.maxQueue, busy, q.maxBusy, sg, q.maxSg};
}

}  // namespace

uint32_t AnswerDriverStatistics(Machine& m, int deviceController, std::span<uint8_t> data, bool& changed) {
    if (data.size() < DriverStatisticsLength) return RC_BAD_LENGTH;
    std::array<uint64_t, 8> sums{};
    for (auto& [number, c] : m.controllers) {
        if (deviceController >= 0 && number != deviceController) continue;
        const DriverCounters one = Read(c, changed);
        // Maxima are added as well, so a sum may exceed what was outstanding at any one moment.
        for (size_t i = 0; i < sums.size(); ++i) sums[i] += one[i];
    }
    for (size_t i = 0; i < sums.size(); ++i) Put16(data, DriverCountersAt + 2 * i, Cut(sums[i]));
    return RC_SUCCESS;
}

namespace {

const KeyTable<DriverQueue>& DriverQueueKeys() {
    static const KeyTable<DriverQueue> keys = {
        CountKey("seen_requests", &DriverQueue::seenRequests, 0, UINT64_MAX >> 1),
        CountKey("seen_blocks", &DriverQueue::seenBlocks, 0, UINT64_MAX >> 1),
        CountKey("max_io", &DriverQueue::maxIo, 0, 0xFFFF),
        CountKey("max_queue", &DriverQueue::maxQueue, 0, 0xFFFF),
        CountKey("max_busy", &DriverQueue::maxBusy, 0, 0xFFFF),
        CountKey("max_sg", &DriverQueue::maxSg, 0, 0xFFFF),
    };
    return keys;
}

}  // namespace

bool ReadDriverQueueSection(const TextSection& s, Machine& m, std::string& error) {
    auto number = s.args.size() == 1 ? ParseUnsigned(s.args[0], MaxControllers - 1) : std::nullopt;
    Controller* c = number ? m.Find(static_cast<int>(*number)) : nullptr;
    if (!c) {
        error = LineError(s.line, "[driver_queue] expects the number of a controller listed before it");
        return false;
    }
    DriverQueue q;
    if (!ReadKeySection(DriverQueueKeys(), s, q, error)) return false;
    // Stored only once the whole section is accepted; a failed one leaves the controller's record
    // alone.
    c->driverQueue = q;
    return true;
}

std::string WriteDriverQueue(int controller, const DriverQueue& q) {
    // A record still at its defaults needs no section.
    if (q == DriverQueue{}) return {};
    return WriteKeySection("driver_queue " + std::to_string(controller), DriverQueueKeys(), q);
}

}  // namespace sim
