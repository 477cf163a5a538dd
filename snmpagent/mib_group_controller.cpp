// Group 1: the controller table.

#include "model/controller/controller_class.h"
#include "model/controller/controller_description.h"
#include "model/controller/processor_type_table.h"
#include "model/events/statistics_block.h"
#include "snmpagent/mib_groups.h"
#include "snmpagent/mib_statistics.h"
#include "snmpagent/monitor_interval.h"

#include <cstdio>
#include <string>

namespace snmpagent {

namespace {

using model::StatisticsBlock;

constexpr uint8_t kMemoryTypes = 7;

// Each part but the last brings its own trailing space, so a controller with just RAID 0 and RAID
// 1 yields "0 1 " with a space at the end.
std::string RaidCapabilities(const model::CController& c) {
    std::string text;
    if (c.chaining) text += "C ";
    if (c.raid0) text += "0 ";
    if (c.raid1) text += "1 ";
    // The whole mask must be set: "4 5" is one entry, and a controller with part of these bits
    // does not get it. RAID 10 needs just its own bit.
    if ((c.raidFlags & model::RAID_FLAGS_RAID45) == model::RAID_FLAGS_RAID45) text += "4 5 ";
    if (c.raidFlags & model::RAID_FLAG_RAID10) text += "10";
    return text;
}

// The high byte is the major part and the low byte is printed in decimal with at least two digits:
// 0x0105 gives "1.05" and 0x010A gives "1.10".
std::string VersionText(uint16_t version) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u.%02u", unsigned{version} >> 8, unsigned{version} & 0xFFu);
    return buffer;
}

// Padded to eight hex digits, so 0x1A2B gives "00001A2B".
std::string SerialText(uint32_t serial) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(serial));
    return buffer;
}

// Unsigned subtraction stays right across one wrap of the counter: from 0xFFFFFFF0 to 0x10 the
// difference is 0x20.
uint32_t Difference(const StatisticsBlock& a, const StatisticsBlock& b, size_t word) {
    return a.words[word] - b.words[word];
}

uint32_t PercentSince(const StatisticsBlock& current, const StatisticsBlock& since, size_t numerator,
                      size_t denominator) {
    return Percentage(Difference(current, since, numerator), Difference(current, since, denominator));
}

// Expects the controller's read lock to be held, since it combines the current block with the
// previous one or the baseline. The baseline moves when a column from 19 to 23 is written.
void ReadStatisticsColumn(uint32_t column, const model::CController& c, CMibValue& out) {
    const StatisticsBlock& cur = c.stats;
    // The data cache: its dirty share (16), the read and write hit rates since the last
    // reading (17, 18) and since the start (19, 20), and three counters since the start.
    const model::CacheStatisticsWords& w = model::DataCacheWords(cur);
    switch (column) {
        case 16:
            // The product is formed in 64 bits because dirty * 100 no longer fits 32 bits from
            // 42949673 on. A maximum of 0 gives 0 instead of a division by zero; 50 dirty of 200
            // gives 25.
            out = CMibValue(
                CMibValue::Gauge32,
                cur.words[w.maximum] == 0 ? 0 : ClampGauge(uint64_t{cur.words[w.dirty]} * 100 / cur.words[w.maximum]));
            break;
        case 17: out = CMibValue(CMibValue::Gauge32, PercentSince(cur, c.prevStats, w.readHits, w.reads)); break;
        case 18: out = CMibValue(CMibValue::Gauge32, PercentSince(cur, c.prevStats, w.writeHits, w.writes)); break;
        case 19: out = CMibValue(CMibValue::Gauge32, PercentSince(cur, c.baseStats, w.readHits, w.reads)); break;
        case 20: out = CMibValue(CMibValue::Gauge32, PercentSince(cur, c.baseStats, w.writeHits, w.writes)); break;
        case 21: out = CMibValue(CMibValue::Counter32, Difference(cur, c.baseStats, w.replacements)); break;
        case 22: out = CMibValue(CMibValue::Counter32, Difference(cur, c.baseStats, w.cacheWrites)); break;
        case 23: out = CMibValue(CMibValue::Counter32, Difference(cur, c.baseStats, w.flushWrites)); break;
        default: break;
    }
}

// A fresh baseline for the words `column` reads; the others keep theirs. The words come from
// a reading taken now: the current block may be old (no monitor reads the counters) or be
// the baseline an earlier reset of the same request made, and a baseline from before the
// counters moved on (wrapped, or started again) would give hit rates above 100 %.
bool ResetStatisticsColumn(model::CController& c, uint32_t column) {
    // Runs before the read lock is taken. When the refresh fails, the old baseline stays and the
    // write reports failure.
    if (!c.RefreshStatus(false)) return false;
    StatisticsBlock block;
    {
        auto lock = c.ReadLock();
        const model::CacheStatisticsWords& w = model::DataCacheWords(c.stats);
        // Starts from the full old baseline, so the words not taken below are handed back
        // unchanged.
        block = c.baseStats;
        auto take = [&](size_t word) { block.words[word] = c.stats.words[word]; };
        // A hit rate is a quotient, so its hits and its accesses are renewed together; a new
        // baseline for just one of them would mix two periods.
        if (column == 19) {
            take(w.readHits);
            take(w.reads);
        } else if (column == 20) {
            take(w.writeHits);
            take(w.writes);
        } else {
            // The last branch stands for column 23 and relies on the caller passing 19 to 23.
            take(column == 21 ? w.replacements : column == 22 ? w.cacheWrites : w.flushWrites);
        }
    }
    // Called after the scope above has released the read lock; `block` is a private copy and needs
    // no lock.
    c.SetStatistics(block, true);
    return true;
}

}  // namespace

// The lock is held through the whole switch, including the statistics columns reached by the
// default case. A column neither switch knows leaves `out` unchanged.
void ReadControllerCell(uint32_t column, const MibCell& cell, CMibValue& out) {
    const model::CController& c = cell.controller;
    auto lock = c.ReadLock();
    switch (column) {
        case 1: out = CMibValue(static_cast<int32_t>(cell.controllerK)); break;
        case 2: out = CMibValue(model::FixedTextView(c.name)); break;
        case 3: out = CMibValue(model::FixedTextView(c.pciText)); break;
        case 4: out = CMibValue(VersionText(c.driverVersion)); break;
        case 5: out = CMibValue(model::FixedTextView(c.firmwareText)); break;
        case 6: out = CMibValue(RaidCapabilities(c)); break;
        case 7: out = CMibValue(int32_t{c.info.hardwareLevel()}); break;
        case 8: out = CMibValue(SerialText(c.info.serialNumber())); break;
        case 9: out = CMibValue(model::ProcessorTypeName(c.info.processorCode())); break;
        case 10: out = CMibValue(c.channelCount); break;
        case 11: out = CMibValue(static_cast<int32_t>(c.info.memoryBytes() / 1024)); break;
        case 12: {
            int32_t type = 1;
            if (c.GetClass(model::CLASS_MODE_BUS) == model::CLASS_BUS_PCI) {
                const uint8_t index = c.board.memoryType();
                // Codes 0 to 6 become 1 to 7 and higher codes 0. A controller that is not on PCI
                // keeps the 1 set above, the same value as PCI code 0.
                type = index < kMemoryTypes ? index + 1 : 0;
            }
            out = CMibValue(type);
            break;
        }
        case 13: out = CMibValue(c.refreshInterval.load()); break;
        case 14: out = CMibValue(c.statusInterval.load()); break;
        // 0 is cache off, 1 cache on, 2 cache on with delayed writes. Delayed write is ignored
        // while the cache is off; the write of this column uses the same numbers.
        case 15: out = CMibValue(c.cacheOn == 0 ? 0 : c.delayedWrite != 0 ? 2 : 1); break;
        default: ReadStatisticsColumn(column, c, out); break;
    }
}

bool WriteControllerCell(uint32_t column, const MibCell& cell, const CMibValue& in) {
    model::CController& c = cell.controller;
    switch (column) {
        case 13:
            // The two interval columns share one procedure and differ in the current value they
            // pass and in the setter it is given.
            return ChangeMonitorInterval(c.refreshInterval.load(), in.intValue,
                                         [&](int32_t s) { return c.SetRefreshInterval1(s); });
        case 14:
            return ChangeMonitorInterval(c.statusInterval.load(), in.intValue,
                                         [&](int32_t s) { return c.SetRefreshInterval2(s); });
        case 15:
            // Values other than 1 and 2 switch both the cache and delayed writing off.
            return in.intValue == 2   ? c.SetCacheMode(true, true)
                   : in.intValue == 1 ? c.SetCacheMode(true, false)
                                      : c.SetCacheMode(false, false);
        case 19:
        case 20:
        case 21:
        case 22:
        // The value written is not looked at: a write to one of these columns resets that column's
        // baseline. Columns 16 to 18 have no baseline to reset and are refused.
        case 23: return ResetStatisticsColumn(c, column);
        default: return false;
    }
}

}  // namespace snmpagent
