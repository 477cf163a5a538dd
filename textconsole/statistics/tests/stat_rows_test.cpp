// The rows, bars and rulers of the statistics windows over statistics blocks set into the
// library's objects by hand: the rate formulas of each row kind, the TOTAL sums, the cache
// percentages with their running averages, and what bars and rulers draw.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/controller/child_array_access.h"
#include "model/controller/controller.h"
#include "textconsole/screens/common/inquiry_name.h"
#include "textconsole/statistics/cache_stat_row.h"
#include "textconsole/statistics/stat_bar.h"
#include "textconsole/statistics/stat_row.h"
#include "textconsole/statistics/stat_scale.h"
#include "textconsole/statistics/stat_settings.h"
#include "textconsole/tests/dialog_fixture.h"
#include "textconsole/twin/format_output.h"

namespace textconsole {
namespace {

// Checks the numbers and cells that statistics rows, bars and rulers produce from counter blocks
// written straight into a model controller. A drive row gets its source through SetSource, which
// remembers the time word; the test then moves the counters and calls Sample, which computes the
// rates, feeds the two bars and draws. Cache rows already sample once inside SetSource and work on
// three blocks: current, previous and baseline. The rows point into a controller owned by the
// test, so it is declared before them and outlives them. The drawing tests call Show first and
// then read the window's own cells.
const twin::WindowStyle kStyle{0, 0x1E, 0x18, 0x1E, ' '};

class StatRowsTest : public testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // The scale index is a global that CStatScale::SetScale changes, so without this reset the
        // ruler test would leave its last index to whichever test runs next, and
        // RowScaleSetsTheBarMaximum counts on starting at index 4.
        ResetStatisticsSettings();
    }
    // The characters of row `y` of a window's own cells.
    static std::string Line(const twin::CTextWindow& w, int y) {
        // Box-drawing and block characters lie above 127 and turn negative where char is signed,
        // so callers cast back to uint8_t before comparing them with numeric codes. `y` must be a
        // row of the window, as the cell pointer is used unchecked.
        std::string s;
        for (int x = 0; x < w.width; ++x) s.push_back(static_cast<char>(w.CellAt(x, y)->ch));
        return s;
    }
};

// Counter deltas of one interval of a drive row: C = P + delta, word 1 moved by dt.
struct DriveCase {
    const char* name;
    int kind;             // 0 physical, 1 logical, 2 host
    uint32_t blockBytes;  // physical: P.w3; logical: the drive's block size; host: ignored
    uint32_t dt;
    uint32_t readBlocks, writeBlocks, reads, writes;
    // Initialized in the order read, write, readIo, writeIo. The first two are blocks * block size
    // / dt, the last two are operations * 1000 / dt, all truncated.
    DriveRates expected;
};

// Fills `current` and `previous` for the row kind's word layout.
template <size_t N>
void SetInterval(std::array<uint32_t, N>& c, std::array<uint32_t, N>& p, const DriveCase& t, size_t readBlockWord,
                 size_t readWord) {
    // This overwrites the whole previous block, so a caller that needs a special word there, such
    // as the physical block size in word 3, must set it afterwards.
    p.fill(1000);  // nonzero starts: the rows must take differences
    c = p;
    c[1] = p[1] + t.dt;
    // Unsigned wrap is intended here: with a delta of 0xFFFFFFFF the current word becomes 999
    // against a previous 1000, and the 32-bit difference still gives 0xFFFFFFFF. The write counter
    // sits in the word right after the read counter, for blocks as for operations.
    c[readBlockWord] += t.readBlocks;
    c[readBlockWord + 1] += t.writeBlocks;
    c[readWord] += t.reads;
    c[readWord + 1] += t.writes;
}

// Runs one interval through each row kind. For the plain host case, 4000 blocks * 512 bytes / 2000
// ms gives 1024 and 100 reads * 1000 / 2000 ms gives 50. The physical case shows the truncation:
// 100 * 4096 / 500 = 819.2 is reported as 819. Results that do not fit 32 bits stop at 0xFFFFFFFF
// instead of wrapping.
TEST_F(StatRowsTest, DriveRowRatesByKind) {
    const DriveCase cases[] = {
        // 10,240,000 blocks in 2000 ms: 5.2 GB in one interval, beyond 32 bits.
        {"host, large interval", 2, 0, 2000, 10240000, 0, 0, 0, {2621440, 0, 0, 0}},
        {"host", 2, 0, 2000, 4000, 2000, 100, 50, {1024, 512, 50, 25}},
        {"logical takes its block size", 1, 2048, 1000, 1000, 500, 10, 20, {2048, 1024, 10, 20}},
        {"physical takes P.w3", 0, 4096, 500, 100, 300, 7, 1, {819, 2457, 14, 2}},
        {"rates saturate", 2, 0, 1, 0xFFFFFFFF, 10, 0xFFFFFFFF, 1, {0xFFFFFFFF, 5120, 0xFFFFFFFF, 1000}},
    };
    for (const DriveCase& t : cases) {
        SCOPED_TRACE(t.name);
        model::CController controller;
        std::unique_ptr<CStatRwRow> row;
        if (t.kind == 0) {
            model::CDevice& d = controller.devices.emplace_back();
            d.controller = &controller;
            d.prevStats.fill(0);
            d.stats.fill(0);
            row = std::make_unique<CPhysStatRow>(twin::CTextPoint(0, 0), 80, kStyle, background);
            // SetSource comes before SetInterval because the row takes its starting time from word
            // 1 at this moment, while the counters are still zero.
            row->SetSource(&d);
            // Physical drives keep blocks in words 6 and 7 and operations in words 4 and 5; the
            // logical and host layouts below have both pairs one word lower.
            SetInterval(d.stats, d.prevStats, t, 6, 4);
            d.prevStats[3] = t.blockBytes;
            // Replaces the 1000 + dt that SetInterval stored. Elapsed time is measured against the
            // remembered word and not against prevStats[1], so leaving it would make the interval
            // 1000 ms too long.
            d.stats[1] = t.dt;  // the row remembered word 1 = 0
        } else if (t.kind == 1) {
            model::CLogicalDrive& d = model::Editable(controller.logicalDrives).emplace_back();
            // The block size must be in the record by the time the row samples: 1000 blocks * 2048
            // bytes / 1000 ms gives the expected 2048, where 512-byte blocks would give 512.
            d.record.SetU32(28, t.blockBytes);
            row = std::make_unique<CLogStatRow>(twin::CTextPoint(0, 0), 80, kStyle, background);
            row->SetSource(&d);
            SetInterval(d.stats, d.prevStats, t, 5, 3);
            d.stats[1] = t.dt;
        } else {
            model::CHostDrive& d = model::Editable(controller.hostDrives).emplace_back();
            row = std::make_unique<CHostStatRow>(twin::CTextPoint(0, 0), 80, kStyle, background);
            row->SetSource(&d);
            SetInterval(d.stats, d.prevStats, t, 5, 3);
            d.stats[1] = t.dt;
        }
        row->Sample();
        EXPECT_EQ(row->Rates().read, t.expected.read);
        EXPECT_EQ(row->Rates().write, t.expected.write);
        EXPECT_EQ(row->Rates().readIo, t.expected.readIo);
        EXPECT_EQ(row->Rates().writeIo, t.expected.writeIo);
        // The bars show the two transfer rates.
        EXPECT_EQ(row->FirstBar()->Value(), t.expected.read);
        EXPECT_EQ(row->SecondBar()->Value(), t.expected.write);
        EXPECT_EQ(row->TimeWord(), t.dt);
    }
}

// An unchanged time word means no new statistics have arrived. Sample then leaves rates and cells
// alone, which also avoids dividing by an elapsed time of zero.
TEST_F(StatRowsTest, NoTimeKeepsTheRatesAndDrawsNothing) {
    model::CController controller;
    model::CHostDrive& d = model::Editable(controller.hostDrives).emplace_back();
    CHostStatRow row(twin::CTextPoint(0, 0), 80, kStyle, background);
    row.SetSource(&d);
    ASSERT_TRUE(row.Show());
    d.stats[1] = 1000;
    d.stats[5] = 2000;  // 1000 KB/s read
    // 2000 blocks * 512 bytes / 1000 ms = 1024. Sample also draws the row, so the cells can be
    // read right after it without a Draw call.
    row.Sample();
    ASSERT_EQ(row.Rates().read, 1024u);
    const std::string shown = Line(row, 0);
    EXPECT_NE(shown.find(" 1024"), std::string::npos) << shown;

    // Word 1 stays: new counters change nothing, neither the rates nor the cells.
    d.prevStats = d.stats;
    d.stats[5] += 999999;
    row.Sample();
    EXPECT_EQ(row.Rates().read, 1024u);
    EXPECT_EQ(Line(row, 0), shown);
}

TEST_F(StatRowsTest, TotalSumsTheRows) {
    model::CController controller;
    CTotalStatRow total(twin::CTextPoint(0, 0), 80, kStyle, background);
    std::vector<std::unique_ptr<CHostStatRow>> rows;
    // All drives are created before any row takes the address of one, so adding a drive cannot
    // move another that a row already points to.
    for (uint32_t i = 0; i < 3; ++i) {
        model::CHostDrive& d = model::Editable(controller.hostDrives).emplace_back();
        d.stats[1] = 1000;
        d.stats[3] = 10 * (i + 1);   // reads
        d.stats[4] = 5;              // writes
        d.stats[5] = 200 * (i + 1);  // blocks read
        d.stats[6] = 2;              // blocks written
    }
    for (model::CHostDrive& d : controller.hostDrives) {
        rows.push_back(std::make_unique<CHostStatRow>(twin::CTextPoint(0, 0), 80, kStyle, background));
        // The counters are set aside and zeroed while SetSource runs, then put back, so that the
        // row sees word 1 go from 0 to 1000. With the counters left in place it would remember
        // 1000 and find no elapsed time.
        model::DriveStatistics c = d.stats;
        d.stats.fill(0);
        rows.back()->SetSource(&d);  // remembers word 1 = 0
        d.stats = c;
        total.Add(rows.back().get());
        rows.back()->Sample();
    }
    // Has to follow the Sample calls of the rows, because the total is built from the rates they
    // have just computed.
    total.Sample();
    // Blocks of 512 bytes over 1000 ms: 102, 204, 307 KB/s read; 1 KB/s write each.
    EXPECT_EQ(total.Rates().read, 102u + 204u + 307u);
    EXPECT_EQ(total.Rates().write, 3u);
    EXPECT_EQ(total.Rates().readIo, 10u + 20u + 30u);
    EXPECT_EQ(total.Rates().writeIo, 15u);
    EXPECT_EQ(total.Label(), "TOTAL");
    EXPECT_EQ(total.FirstBar()->Value(), total.Rates().read);
}

// Checks the label texts, whose parts come from fixed offsets in the raw parameter and record
// bytes. Sizes are blocks * block size in units of 1048576 bytes, truncated: 17783112 / 2048 =
// 8683.16 shows as 8683 MB.
TEST_F(StatRowsTest, RowLabels) {
    model::CController controller;
    model::SetFixedText(controller.channels[1].label, "SCSI-B");
    model::CDevice& disk = controller.devices.emplace_back();
    // The physical label takes "SCSI-B" from the controller's channel entry, which the disk finds
    // through this pointer and its channel number.
    disk.controller = &controller;
    disk.channel = 1;
    disk.targetId = 3;
    const std::string vendor = "VENDOR  PRODUCT-NAME    ";
    for (size_t i = 0; i < vendor.size(); ++i) disk.params.SetU8(i, static_cast<uint8_t>(vendor[i]));
    disk.params.SetU16(44, 512);
    disk.params.SetU32(40, 17783112);  // 8683 MB
    model::CLogicalDrive& logical = model::Editable(controller.logicalDrives).emplace_back();
    logical.number = 0x8001;
    logical.record.SetU32(24, 4194304);
    logical.record.SetU32(28, 512);
    // Copies exactly four characters and no terminating zero.
    for (size_t i = 0; i < 4; ++i) logical.record.SetU8(38 + i, static_cast<uint8_t>("LD01"[i]));
    model::CHostDrive& host = model::Editable(controller.hostDrives).emplace_back();
    host.number = 2;
    host.entry.setName("HD2");
    host.entry.setSize(2048 * 300);

    CPhysStatRow phys(twin::CTextPoint(0, 0), 80, kStyle, background);
    phys.SetSource(&disk);
    CLogStatRow log(twin::CTextPoint(0, 0), 80, kStyle, background);
    log.SetSource(&logical);
    CHostStatRow hostRow(twin::CTextPoint(0, 0), 80, kStyle, background);
    hostRow.SetSource(&host);
    EXPECT_EQ(screens::FormatInquiryName(disk), "VENDOR  PRODUCT-NAME");
    EXPECT_EQ(phys.Label(), "SCSI-B ID:3   VENDOR  PRODUCT-NAME  Size:   8683 MB");
    EXPECT_EQ(log.Label(), "Log. Drive: 256 Name: LD01      Size:   2048 MB");
    EXPECT_EQ(hostRow.Label(), "Host Drive:   2 Name: HD2  Size:    300 MB");
    // A number with the top bit set is shown as its low part plus 255, so 0x8000 becomes 255 and
    // the 0x8001 above becomes 256. Without that bit the number is shown unchanged.
    EXPECT_EQ(ShownLogicalNumber(0x8000), 255u);
    EXPECT_EQ(ShownLogicalNumber(0x0007), 7u);
}

TEST_F(StatRowsTest, InquiryNameKeepsInnerBlanksAndCutsTrailingOnes) {
    struct Case {
        const char* vendor;
        const char* product;
        const char* expected;
    } cases[] = {
        {"ACME", "DISK", "ACME    DISK"},
        {"ABCDEFGH", "0123456789ABCDEF", "ABCDEFGH0123456789ABCDEF"},  // all 24, nothing cut
        {"", "", ""},
        {"V", "", "V"},
    };
    for (const Case& c : cases) {
        model::CDevice d;
        // The vendor starts at byte 0 and the product at byte 8. The loops stop at the terminator,
        // so "ACME" leaves bytes 4 to 7 at their initial value, and the expected text shows these
        // coming out as blanks.
        for (size_t i = 0; c.vendor[i]; ++i) d.params.SetU8(i, static_cast<uint8_t>(c.vendor[i]));
        for (size_t i = 0; c.product[i]; ++i) d.params.SetU8(8 + i, static_cast<uint8_t>(c.product[i]));
        EXPECT_EQ(screens::FormatInquiryName(d), c.expected) << c.vendor << "/" << c.product;
    }
}

// ---- cache rows ----

struct CacheCase {
    const char* name;
    int row;  // 0 read hits, 1 write hits, 2 dirty buffers
    bool parity;
    bool oldRecord;  // A.w2 = 0
    uint32_t percent, shownCount, replacements, flushWrites, cacheWrites;
};

// A: current, B: previous, C: baseline. Every word k of C is k, of B 100 + 2k, of A
// 300 + 4k, so each difference names its words; the x/y pairs get their own values.
struct CacheBlocks {
    model::CController controller;
    CacheBlocks(bool oldRecord) {
        auto& a = controller.stats.words;
        auto& b = controller.prevStats.words;
        auto& c = controller.baseStats.words;
        for (uint32_t k = 0; k < a.size(); ++k) {
            c[k] = k;
            b[k] = 100 + 2 * k;
            a[k] = 300 + 4 * k;
        }
        // Word 2 selects the layout: zero makes the rows read the older word positions.
        a[2] = oldRecord ? 0 : 1;
        a[3] = 0x100;  // data cache on only beyond the low byte
        a[4] = 1;
        a[25] = 1;
        a[26] = 0x200;
        // Data hits (newer record): read 14/12, write 15/13; older: read 12/47, write 13/48.
        // Parity: read 36/34, write 37/35. Each: dx = 30, dy = 120 (25 %).
        for (auto [x, y] : {std::pair{14, 12}, {15, 13}, {36, 34}, {37, 35}}) {
            // In the older layout words 12 and 13 hold the hits themselves. Words 14 and 15 keep
            // their fill, so a row that used the newer pair 14/12 here would compute 228 / 30 and
            // not 25 %.
            if (oldRecord && (x == 14 || x == 15)) continue;
            a[x] = b[x] + 30;
            a[y] = b[y] + 120;
        }
        if (oldRecord)
            for (auto [x, y] : {std::pair{12, 47}, {13, 48}}) {
                a[x] = b[x] + 30;
                a[y] = b[y] + 120;
            }
        a[10] = 200;  // used buffers; dirty A.w11 = 50: 25 %
        a[11] = 50;
        a[32] = 40;  // parity used; dirty A.w33 = 10: 25 %
        a[33] = 10;
    }
    uint32_t B(size_t k) const { return controller.prevStats.words[k]; }
    uint32_t A(size_t k) const { return controller.stats.words[k]; }
    static uint32_t C(size_t k) { return static_cast<uint32_t>(k); }
};

// Any kind other than 0 or 1 gives a dirty buffers row. With two lines the row also has a second
// bar for the average; with one line SecondBar() is null.
std::unique_ptr<CCacheStatRow> MakeCacheRow(int kind, bool parity, twin::CTextWindow* parent, int lines = 2) {
    const twin::CTextPoint at(5, 0);
    if (kind == 0) return std::make_unique<CReadHitsRow>(at, 73, lines, kStyle, parent, parity);
    if (kind == 1) return std::make_unique<CWriteHitsRow>(at, 73, lines, kStyle, parent, parity);
    return std::make_unique<CDirtyBufRow>(at, 73, lines, kStyle, parent, parity);
}

// Checks which words and which blocks each row kind uses. The hit rows for data count from the
// baseline to the previous block, as in B(14) - 14 = 114, while parity rows and dirty rows count
// up to the current block. The dirty rows show the dirty buffer count itself, 50 or 10, with no
// difference taken.
TEST_F(StatRowsTest, CacheRowsReadTheirWords) {
    CacheBlocks n(false), o(true);
    const CacheCase cases[] = {
        {"read, data", 0, false, false, 25, n.B(14) - 14, n.B(18) - 18, n.B(22) - 22, n.B(21) - 21},
        {"read, data, older record", 0, false, true, 25, o.B(12) - 12, o.B(15) - 15, o.B(17) - 17, o.B(16) - 16},
        {"read, parity", 0, true, false, 25, n.A(36) - 36, n.A(40) - 40, n.A(44) - 44, n.A(43) - 43},
        {"write, data", 1, false, false, 25, n.B(15) - 15, n.B(18) - 18, n.B(22) - 22, n.B(21) - 21},
        {"write, data, older record", 1, false, true, 25, o.B(13) - 13, o.B(15) - 15, o.B(17) - 17, o.B(16) - 16},
        {"write, parity", 1, true, false, 25, n.A(37) - 37, n.A(40) - 40, n.A(44) - 44, n.A(43) - 43},
        {"dirty, data", 2, false, false, 25, 50, n.A(18) - 18, n.A(22) - 22, n.A(21) - 21},
        {"dirty, data, older record", 2, false, true, 25, 50, o.A(15) - 15, o.A(17) - 17, o.A(16) - 16},
        {"dirty, parity", 2, true, false, 25, 10, n.A(40) - 40, n.A(44) - 44, n.A(43) - 43},
    };
    for (const CacheCase& t : cases) {
        SCOPED_TRACE(t.name);
        const CacheBlocks& blocks = t.oldRecord ? o : n;
        auto row = MakeCacheRow(t.row, t.parity, background);
        row->SetSource(&blocks.controller);  // samples once
        EXPECT_EQ(row->Percent(), t.percent);
        EXPECT_EQ(row->shownCount, t.shownCount);
        EXPECT_EQ(row->replacements, t.replacements);
        EXPECT_EQ(row->flushWrites, t.flushWrites);
        EXPECT_EQ(row->cacheWrites, t.cacheWrites);
        EXPECT_EQ(row->TimeWord(), blocks.A(1));
    }
}

// Flags depend on how much of the word a row kind looks at. The values 0x100 and 0x200 have an
// empty low byte, so they are on for a row that tests the whole word and off for one that tests
// the low byte.
TEST_F(StatRowsTest, CacheRowFlagsAndBuffers) {
    CacheBlocks n(false);
    auto read = MakeCacheRow(0, false, background);
    read->SetSource(&n.controller);
    EXPECT_TRUE(read->cacheOn);  // the read hits row takes the whole word
    EXPECT_TRUE(read->delayedWrite);
    EXPECT_EQ(read->usedBuffers, 200u);
    EXPECT_EQ(read->maxBuffers, n.A(7));
    // Widened before multiplying, because buffers * 512 can exceed 32 bits.
    EXPECT_EQ(read->bufferBytes, uint64_t{n.A(6)} * 512);
    auto write = MakeCacheRow(1, false, background);
    write->SetSource(&n.controller);
    EXPECT_FALSE(write->cacheOn);  // the write hits row only the low byte: 0x100 is off
    EXPECT_TRUE(write->delayedWrite);
    auto parityRead = MakeCacheRow(0, true, background);
    parityRead->SetSource(&n.controller);
    EXPECT_TRUE(parityRead->cacheOn);
    EXPECT_TRUE(parityRead->delayedWrite);
    EXPECT_EQ(parityRead->usedBuffers, 40u);
    auto parityDirty = MakeCacheRow(2, true, background);
    parityDirty->SetSource(&n.controller);
    EXPECT_TRUE(parityDirty->cacheOn);
    EXPECT_FALSE(parityDirty->delayedWrite);  // 0x200: nothing in the low byte
}

TEST_F(StatRowsTest, HitRowWithoutReadsShowsZeroAndKeepsItsAverage) {
    CacheBlocks n(false);
    auto row = MakeCacheRow(0, false, background);
    row->SetSource(&n.controller);
    ASSERT_EQ(row->Percent(), 25u);
    ASSERT_EQ(row->Average(), 25u);
    ASSERT_EQ(row->sampleCount, 1u);
    // An interval without reads: Δy = 0.
    n.controller.prevStats = n.controller.stats;
    row->Sample();
    EXPECT_EQ(row->Percent(), 0u);
    // An interval without reads shows 0 % but is left out of the average; counting it would pull
    // the average from 25 down to 12.
    EXPECT_EQ(row->Average(), 25u);
    EXPECT_EQ(row->sampleCount, 1u);
    EXPECT_EQ(row->SecondBar()->Value(), 25u);
    // An interval with every read a hit.
    n.controller.stats.words[14] += 10;
    n.controller.stats.words[12] += 10;
    row->Sample();
    EXPECT_EQ(row->Percent(), 100u);
    // 125 / 2 is truncated to 62. The idle interval is not part of the divisor.
    EXPECT_EQ(row->Average(), (25u + 100u) / 2);
}

// With no buffers in use the percentage is 0 instead of a division by zero. Unlike an idle hit
// row, this counts as a real sample.
TEST_F(StatRowsTest, DirtyRowWithoutUsedBuffersShowsZero) {
    CacheBlocks n(false);
    n.controller.stats.words[10] = 0;
    auto row = MakeCacheRow(2, false, background, 1);
    row->SetSource(&n.controller);
    EXPECT_EQ(row->Percent(), 0u);
    EXPECT_EQ(row->sampleCount, 1u);  // never "no data"
    EXPECT_EQ(row->SecondBar(), nullptr);
}

TEST_F(StatRowsTest, WrappingSampleCountRestartsTheAverage) {
    CacheBlocks n(false);
    auto row = MakeCacheRow(0, false, background);
    row->SetSource(&n.controller);
    // One more sample would wrap the count to 0, which is the divisor of the average. The row
    // starts over with the new value as its only sample, so the average goes from 90 straight to
    // 10.
    row->sampleCount = 0xFFFFFFFFu;
    row->percentTotal = 0xFFFFFFFFull * 90;
    row->SetPercent(10, false);
    EXPECT_EQ(row->sampleCount, 1u);
    EXPECT_EQ(row->percentTotal, 10u);
    EXPECT_EQ(row->Average(), 10u);
    EXPECT_EQ(row->SecondBar()->Value(), 10u);
}

TEST_F(StatRowsTest, CacheRowDraw) {
    CacheBlocks n(false);
    auto row = MakeCacheRow(0, false, background);
    ASSERT_TRUE(row->Show());
    row->SetSource(&n.controller);
    const std::string first = Line(*row, 0);
    // The label takes 12 characters and the count 9, which fills columns 0 to 21 exclusive.
    // Columns are relative to the row's own window, so its position at column 5 of the parent
    // plays no part.
    EXPECT_EQ(first.substr(0, 21), twin::FormatString("Read  Hits: %9lu", n.B(14) - 14));
    EXPECT_EQ(first.substr(73 - 5), " 25% ");
    EXPECT_EQ(Line(*row, 1).substr(0, 21), "Read  Hits: (average)");
    // The bar from column 23, 43 wide, maximum 100: 25 % are 10 cells.
    EXPECT_EQ(row->CellAt(23, 0)->ch, kBarValueChar);
    // 25 * 43 / 100 = 10.75 is cut to 10 cells, so columns 23 to 32 are filled and 33 is the first
    // blank.
    EXPECT_EQ(row->CellAt(32, 0)->ch, kBarValueChar);
    EXPECT_EQ(row->CellAt(33, 0)->ch, ' ');
}

// ---- bars and rulers ----

TEST_F(StatRowsTest, BarDrawsItsPeakUnderTheValueCutAtItsWidth) {
    CStatBar bar(twin::CTextPoint(0, 0), 10, 0x0A, kStyle, background);
    ASSERT_TRUE(bar.Show());
    bar.SetMaximum(100);
    // The peak is kept by SetValue, not by Draw, so 70 is remembered although it was never drawn.
    // On 10 cells the value 30 fills 3, the peak extends 4 more, and 3 stay blank.
    bar.SetValue(70);
    bar.SetValue(30);
    bar.Draw();
    std::string cells;
    for (int x = 0; x < 10; ++x) cells.push_back(static_cast<char>(bar.CellAt(x, 0)->ch));
    EXPECT_EQ(cells, std::string(3, '\xDB') + std::string(4, '\xB1') + std::string(3, ' '));
    EXPECT_EQ(bar.CellAt(0, 0)->attr, 0x0A);
    EXPECT_EQ(bar.Peak(), 70u);
    bar.SetValue(250);  // beyond the maximum: the whole width, no further
    bar.Draw();
    for (int x = 0; x < 10; ++x) EXPECT_EQ(bar.CellAt(x, 0)->ch, kBarValueChar);
    // A maximum of 0 is raised to 1, since the bar length is scaled by dividing by it.
    bar.SetMaximum(0);
    EXPECT_EQ(bar.Maximum(), 1u);
}

TEST_F(StatRowsTest, RowScaleSetsTheBarMaximum) {
    CHostStatRow row(twin::CTextPoint(0, 0), 80, kStyle, background);
    // 58 columns at index 4: 500 KB/s per five columns.
    EXPECT_EQ(row.FirstBar()->width, 58);
    // 500 per five columns is 100 per column, so the full bar stands for 5800. Index 0 has 20 per
    // five columns, hence the factor 4 below. This keeps bar lengths in step with the ruler's
    // ticks.
    EXPECT_EQ(row.FirstBar()->Maximum(), 58u * 100);
    row.SetScale(0);
    EXPECT_EQ(row.SecondBar()->Maximum(), 58u * 4);
    row.SetScale(-1);  // outside the table: a maximum of 0 becomes 1
    EXPECT_EQ(row.FirstBar()->Maximum(), 1u);
}

// Ticks stand at columns 21, 26, 31 and so on, after the 20-character label. SetScale stores the
// index in the global and redraws, so the cells can be read at once.
TEST_F(StatRowsTest, Rulers) {
    struct Case {
        int index;
        std::vector<std::string> steps;  // the values from the second tick on
        const char* unit;
    } cases[] = {
        {0, {"20", "40", "60"}, "KB/s"}, {1, {"50", "100"}, "KB/s"},     {4, {" 0.5", " 1.0", " 1.5"}, "MB/s"},
        {8, {"10", "20"}, "MB/s"},       {11, {" 0.1", " 0.2"}, "GB/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CStatScale scale(twin::CTextPoint(0, 0), 80, kStyle, background);
        ASSERT_TRUE(scale.Show());
        scale.SetScale(c.index);
        EXPECT_EQ(RateScaleIndex, c.index);
        const std::string top = Line(scale, 0);
        const std::string bottom = Line(scale, 1);
        EXPECT_EQ(bottom.substr(0, 20), kScaleLabel);
        EXPECT_EQ(static_cast<uint8_t>(bottom[21]), 195);
        EXPECT_EQ(static_cast<uint8_t>(bottom[22]), 196);
        EXPECT_EQ(static_cast<uint8_t>(bottom[26]), 194);
        EXPECT_EQ(static_cast<uint8_t>(bottom[46]), 197);  // every fifth tick
        const bool decimal = c.steps[0].size() == 4;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Values are placed around their tick: "20" starts at column 25 for the tick at 26. A
            // decimal such as " 0.5" has a leading blank and starts one column earlier, which puts
            // its digits in columns 25 to 27.
            const size_t col = 20 + 5 * (i + 1) - (decimal ? 1 : 0);
            EXPECT_EQ(top.substr(col, c.steps[i].size()), c.steps[i]) << top;
        }
        // Eleven ticks fit: the unit follows the last value.
        EXPECT_EQ(top.substr(20 + 5 * 11 - 1, 4), c.unit) << top;
    }
}

}  // namespace
}  // namespace textconsole
