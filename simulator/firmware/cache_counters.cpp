#include "simulator/firmware/cache_counters.h"

#include <algorithm>

#include "simulator/le_bytes.h"
#include "simulator/machine/machine.h"

namespace sim {
namespace {

constexpr size_t kCombinedSecondPart = 1496;
constexpr uint32_t kBufferBlocks = 16;  // 8 KB buffers
constexpr uint32_t kBufferBytes = kBufferBlocks * 512;

size_t ByteOf(StatisticsRecord kind, size_t word) {
    if (word <= 24 || kind == StatisticsRecord::Newer) return 4 * (word - 1);
    return kCombinedSecondPart + 4 * (word - 25);
}

// One cache's words: the first word of each quantity.
struct CacheWords {
    size_t on, delayed, bufferSize, buffers, used, dirty;
    size_t reads, writes, readHits, writeHits;
};
constexpr CacheWords kData{3, 4, 6, 7, 10, 11, 12, 13, 14, 15};
constexpr CacheWords kParity{25, 26, 28, 29, 32, 33, 34, 35, 36, 37};

// Hits as a share of the accesses: a floor of a fixed fraction, so that between any two
// readings the hits grow by no more than the accesses.
uint64_t HitShare(uint64_t accesses, uint64_t numerator, uint64_t denominator) {
    return accesses * numerator / denominator;
}

// `reads` and `writes` are the accesses; `hitsOnly` writes just the hits, at the words the
// accesses take otherwise (the combined record's data cache).
void PutCache(std::span<uint8_t> record, StatisticsRecord kind, const CacheWords& w, const Controller& c, uint64_t t,
              uint32_t buffers, uint64_t reads, uint64_t writes, uint64_t seed, bool hitsOnly) {
    auto put = [&](size_t word, uint64_t value) { Put32(record, ByteOf(kind, word), static_cast<uint32_t>(value)); };
    put(w.on, c.cacheOn != 0 ? 1 : 0);
    put(w.delayed, c.delayedWrite != 0 ? 1 : 0);
    put(w.bufferSize, kBufferBlocks);
    put(w.buffers, buffers);
    // The cache fills as it is used; a part of it waits to be written while writes are delayed.
    const auto used = static_cast<uint32_t>(std::min<uint64_t>(buffers, 64 + 8 * t));
    put(w.used, used);
    put(w.dirty, c.delayedWrite != 0 ? uint64_t{used} * (5 + (t + seed) % 20) / 100 : 0);
    const uint64_t readHits = HitShare(reads, 3, 4), writeHits = HitShare(writes, 9, 10);
    if (hitsOnly) {
        put(w.reads, readHits);
        put(w.writes, writeHits);
        return;
    }
    put(w.reads, reads);
    put(w.writes, writes);
    put(w.readHits, readHits);
    put(w.writeHits, writeHits);
}

}  // namespace

void PutCacheCounters(std::span<uint8_t> record, StatisticsRecord kind, const Controller& c, int64_t now,
                      uint64_t hostReads, uint64_t hostWrites) {
    const auto t = static_cast<uint64_t>(std::max<int64_t>(now, 0));
    Put32(record, ByteOf(kind, 2), kind == StatisticsRecord::Newer ? 1 : 0);
    const bool newer = kind == StatisticsRecord::Newer;
    // The caches see the controller's own requests: the counts the machine file gives (0
    // without them) and the I/O done since. The parity of a write is read and written.
    const IoCounts& io = c.io.controller;
    const uint64_t reads = newer ? io.reads : hostReads;
    const uint64_t writes = newer ? io.writes : hostWrites;
    // A quarter of the board memory holds data buffers, an eighth parity buffers.
    PutCache(record, kind, kData, c, t, c.memoryBytes / 4 / kBufferBytes, reads, writes, 0, !newer);
    PutCache(record, kind, kParity, c, t, c.memoryBytes / 8 / kBufferBytes, io.writes, io.writes, 7, false);
}

}  // namespace sim
