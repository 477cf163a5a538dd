// The cache counters of the controller statistics records, read as raw bytes at machine
// times with I/O in between: hits never grow faster than the accesses they are hits of,
// buffers used never exceed the buffers there are, dirty ones never the used ones, in both
// the 184-byte record and the older combined one; the accesses are the controller's requests
// from the machine file's counts on, whatever the clock reads.
#include <string>
#include <tuple>
#include <vector>

#include "simulator/io_command.h"
#include "simulator/sim_api.h"
#include "simulator/tests/driver_calls.h"
#include "simulator/tests/firmware_call_words.h"

namespace {

using namespace drvtest;

constexpr size_t kDataAt = 28 + 76;  // the record after the request head and firmware block

enum class Record { Newer, Combined };

class CacheCounters : public DriverFixture {
protected:
    std::vector<uint8_t> Read(Record kind, int64_t t) {
        EXPECT_TRUE(sim::SetVirtualClock(t));
        auto h = Open("\\\\.\\Scsi0:");
        auto call = kind == Record::Newer ? Firmware(0, 0x3E, 0xFFFF, 184) : Firmware(0, 0x30, 0xFFFF, kCombinedLength);
        EXPECT_TRUE(Call(h, call));
        EXPECT_EQ(FirmwareStatus(call), sim::FW_SUCCESS);
        return call;
    }
    // Reads and writes on host drive 0 of controller 0.
    void PutIo(uint32_t requests) {
        std::string error;
        ASSERT_TRUE(sim::GenerateHostIo(0, 0, false, 8, requests, &error)) << error;
        ASSERT_TRUE(sim::GenerateHostIo(0, 0, true, 8, requests, &error)) << error;
    }
};

// Statistics word N of a record: words 2 to 24 from record byte 4, words 25 to 46 from byte
// 96 of the 184-byte record or byte 1496 of the combined one.
uint32_t Word(const std::vector<uint8_t>& call, Record kind, size_t n) {
    const size_t at = n <= 24 || kind == Record::Newer ? 4 * (n - 1) : 1496 + 4 * (n - 25);
    return Get32(call, kDataAt + at);
}

// The combined record's host drive requests, summed as a reader sums them (words 47, 48).
uint32_t HostTotal(const std::vector<uint8_t>& call, int counter) {
    uint32_t sum = 0;
    for (size_t n = 0; n < 35; ++n) {
        const size_t entry = kDataAt + 796 + 20 * n;
        if (Get32(call, entry) != 0) sum += Get32(call, entry + 4 + 4 * static_cast<size_t>(counter));
    }
    return sum;
}

struct CacheWords {
    const char* what;
    Record kind;
    size_t kindWord, on, bufferSize, buffers, used, dirty;
    size_t readHits, reads, writeHits, writes;  // reads and writes 0: the host drive totals
};

TEST_F(CacheCounters, HitsBuffersAndDirtyBuffersStayInsideWhatTheyAreCountedIn) {
    const CacheWords caches[] = {
        {"data cache, 184-byte record", Record::Newer, 2, 3, 6, 7, 10, 11, 14, 12, 15, 13},
        {"parity cache, 184-byte record", Record::Newer, 0, 25, 28, 29, 32, 33, 36, 34, 37, 35},
        {"data cache, combined record", Record::Combined, 2, 3, 6, 7, 10, 11, 12, 0, 13, 0},
        {"parity cache, combined record", Record::Combined, 0, 25, 28, 29, 32, 33, 36, 34, 37, 35},
    };
    Seed("default");
    for (const CacheWords& w : caches) {
        SCOPED_TRACE(w.what);
        const auto accesses = [&](const std::vector<uint8_t>& r, size_t word, int counter) {
            return word != 0 ? Word(r, w.kind, word) : HostTotal(r, counter);
        };
        std::vector<uint8_t> before = Read(w.kind, 1000);
        for (const int64_t t : {1001, 1060, 5000, 90000}) {
            SCOPED_TRACE(t);
            PutIo(40);
            const std::vector<uint8_t> now = Read(w.kind, t);
            if (w.kindWord != 0) {
                EXPECT_EQ(Word(now, w.kind, w.kindWord) != 0, w.kind == Record::Newer);
            }
            EXPECT_EQ(Word(now, w.kind, w.on), 1u);
            EXPECT_GT(Word(now, w.kind, w.bufferSize), 0u);
            EXPECT_GT(Word(now, w.kind, w.buffers), 0u);
            EXPECT_LE(Word(now, w.kind, w.used), Word(now, w.kind, w.buffers));
            EXPECT_LE(Word(now, w.kind, w.dirty), Word(now, w.kind, w.used));
            for (const auto& [hits, of, counter] : {std::tuple{w.readHits, w.reads, 0}, {w.writeHits, w.writes, 1}}) {
                const uint32_t dAccesses = accesses(now, of, counter) - accesses(before, of, counter);
                const uint32_t dHits = Word(now, w.kind, hits) - Word(before, w.kind, hits);
                EXPECT_GT(dAccesses, 0u) << hits;
                EXPECT_LE(dHits, dAccesses) << hits;
                EXPECT_GT(dHits, 0u) << hits;
            }
            before = now;
        }
    }
}

// The first reading of a machine at today's clock, then readings with and without I/O: the
// 184-byte record's cache accesses are the machine file's request counts and what was counted
// since, and every hit count stays below its accesses (a hit rate read from a single reading
// is at most 100 %).
TEST_F(CacheCounters, AccessesStartAtTheMachineFilesCountsAndGrowOnlyWithIo) {
    std::optional<std::string> text = sim::SampleText("default");
    ASSERT_TRUE(text.has_value());
    *text += "\n[io 0]\ncontroller = 1000 400 8000 3200\n";
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(*text, &error)) << error;
    constexpr int64_t kToday = 1797500000;  // 2026: 22 requests a second since 1970 pass 2^32
    struct Expected {
        const char* what;
        int64_t t;
        uint32_t requests;  // put on the host drive before the reading, reads and writes each
        uint32_t reads, writes;
    } const steps[] = {
        {"first reading", kToday, 0, 1000, 400},
        {"an hour later without I/O", kToday + 3600, 0, 1000, 400},
        {"after 25 reads and 25 writes", kToday + 3601, 25, 1025, 425},
    };
    for (const Expected& e : steps) {
        SCOPED_TRACE(e.what);
        if (e.requests) PutIo(e.requests);
        const std::vector<uint8_t> r = Read(Record::Newer, e.t);
        EXPECT_EQ(Word(r, Record::Newer, 12), e.reads);
        EXPECT_EQ(Word(r, Record::Newer, 13), e.writes);
        EXPECT_LE(Word(r, Record::Newer, 14), Word(r, Record::Newer, 12));
        EXPECT_LE(Word(r, Record::Newer, 15), Word(r, Record::Newer, 13));
        // The parity cache: the parity of every write, read and written.
        EXPECT_EQ(Word(r, Record::Newer, 34), e.writes);
        EXPECT_EQ(Word(r, Record::Newer, 35), e.writes);
        EXPECT_LE(Word(r, Record::Newer, 36), Word(r, Record::Newer, 34));
        EXPECT_LE(Word(r, Record::Newer, 37), Word(r, Record::Newer, 35));
        EXPECT_GT(Word(r, Record::Newer, 14), 0u);
    }
}

}  // namespace
