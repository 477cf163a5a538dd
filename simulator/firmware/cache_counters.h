#pragma once
// The cache counters of the controller statistics record: what the firmware counts of its
// data cache and its parity cache. Every reading is consistent in itself and with the one
// before: hits never outgrow the accesses they are hits of, dirty buffers never exceed the
// used ones, used buffers never exceed the buffers there are, and a buffer's size is whole
// 512-byte blocks.
//
// The record's counters are statistics words 2 to 46: word N at record byte 4 x (N - 1) in
// the 184-byte record; in the older combined record words 2 to 24 lie there too and words
// 25 to 46 from byte 1496. Data cache: 2 record kind (nonzero in the 184-byte record, 0 in
// the combined one), 3 cache on, 4 delayed write, 6 buffer size (blocks), 7 buffers, 10
// used, 11 dirty; the 184-byte record: 12 reads, 13 writes, 14 read hits, 15 write hits;
// the combined record: 12 read hits, 13 write hits, of the host drives' requests (the
// reader sums them from the host drive entries). Parity cache: 25 on, 26 delayed, 28 buffer
// size, 29 buffers, 32 used, 33 dirty, 34 reads, 35 writes, 36 read hits, 37 write hits.
// The accesses are the controller's requests (its [io N] counts, io_statistics.h): they
// start at what the machine file gives, or 0, and grow only with the I/O counted since, so
// the first reading of a machine already holds hits below the accesses. The parity cache
// reads and writes the parity of every write.

#include <cstddef>
#include <cstdint>
#include <span>

namespace sim {

struct Controller;

enum class StatisticsRecord { Newer, Combined };

// Writes the cache words into `record` at machine second `now`. `hostReads` and
// `hostWrites` are the sums of the host drive entries' request counters of the same
// reading (used by the combined record only).
void PutCacheCounters(std::span<uint8_t> record, StatisticsRecord kind, const Controller& c, int64_t now,
                      uint64_t hostReads, uint64_t hostWrites);

}  // namespace sim
