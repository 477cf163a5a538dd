/*
 * Counts a simulated controller's I/O, derives its statistics time stamp and converts the counts
 * to and from the text of an [io N] section. CountHostIo takes one host drive's load and Spread
 * carries it down through array, RAID-1 chain and logical drive to the devices, adding to the maps
 * in the controller's `io` on the way. Reading fills a scratch IoStatistics that replaces the
 * target only when the section has parsed to its end. Writer and parser must agree on the key
 * names and on the order of the four counts.
 */
#include "simulator/machine/io_statistics.h"

#include <algorithm>
#include <sstream>

#include "simulator/machine/machine.h"
#include "simulator/machine/section_reader.h"
#include "simulator/text_fields.h"

namespace sim {
namespace {

// `blocks` is the size of one request, so 3 requests of 8 blocks add 3 to the requests and 24 to
// the blocks.
void Add(IoCounts& n, bool write, uint64_t blocks, uint64_t requests) {
    (write ? n.writes : n.reads) += requests;
    (write ? n.blocksWritten : n.blocksRead) += blocks * requests;
}

// Shares of `blocks` over `parts`: the first ones get the remainder.
uint64_t BlockShare(uint64_t blocks, size_t parts, size_t i) { return blocks / parts + (i < blocks % parts ? 1 : 0); }

// Block numbers passed between these methods are per request; the request count is multiplied in
// only by Add. The remainder of an uneven split therefore falls on the same first components for
// every request.
class Spread {
public:
    Spread(Controller& c, bool write, uint64_t requests) : c_(c), write_(write), requests_(requests) {}

    void Drive(int drive, uint64_t blocks, size_t depth = 0) {
        // A share of 0 ends the branch here, so a component that gets no blocks counts no request
        // either.
        if (blocks == 0 || depth > 2) return;  // array over RAID-1 over logical drives at most
        // An array has the number of its first component, so one number can be in both maps. At
        // depth 0 it means the array; Array passes depth 1 so that the component is taken as a
        // logical drive instead of entering the array again.
        if (auto a = c_.arrayDrives.find(drive); a != c_.arrayDrives.end() && depth == 0)
            return Array(a->second, blocks);
        auto it = c_.logicalDrives.find(drive);
        if (it == c_.logicalDrives.end()) return;
        if (it->second.next != 0xFFFF) return Mirror(drive, blocks);
        Logical(drive, blocks);
    }

private:
    void Array(const ArrayDrive& a, uint64_t blocks) {
        const size_t n = a.components.size();
        const bool parity = a.level == 4 || a.level == 5;
        // With 4 components at level 5, data is 3: a write of 10 blocks puts 4 on each of the
        // four, while a read of 10 is split 3, 3, 2, 2.
        const size_t data = parity && n > 1 ? n - 1 : n;
        for (size_t i = 0; i < n; ++i) {
            // A parity write touches every component with the largest data share.
            uint64_t share = write_ && parity ? BlockShare(blocks, data, 0) : BlockShare(blocks, n, i);
            Drive(a.components[i], share, 1);
        }
    }
    void Mirror(int master, uint64_t blocks) {
        int at = master;
        // The bound on steps ends the walk even if the `next` links form a ring.
        for (size_t steps = 0; steps <= c_.logicalDrives.size() && at != 0xFFFF; ++steps) {
            auto it = c_.logicalDrives.find(at);
            if (it == c_.logicalDrives.end()) return;
            Logical(at, blocks);
            if (!write_) return;  // reads come from the master
            at = it->second.next;
        }
    }
    void Logical(int drive, uint64_t blocks) {
        // at() throws for an unknown number, so callers look the drive up first, as Drive and
        // Mirror do.
        const LogicalDrive& d = c_.logicalDrives.at(drive);
        Add(c_.io.logicalDrives[drive], write_, blocks, requests_);
        for (size_t i = 0; i < d.disks.size(); ++i) {
            uint64_t share = BlockShare(blocks, d.disks.size(), i);
            // Two blocks over three disks leave the third with no share, and its request count
            // stays as it was.
            if (share)
                Add(c_.io.devices[static_cast<uint16_t>(d.disks[i].channel << 8 | d.disks[i].position)], write_, share,
                    requests_);
        }
    }

    Controller& c_;
    bool write_;
    uint64_t requests_;
};

std::optional<IoCounts> ParseCounts(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    uint64_t v[4];
    for (uint64_t& x : v) {
        if (!(in >> word)) return std::nullopt;
        // Half the 64-bit range is the limit, which leaves a loaded count room to grow before it
        // could wrap.
        auto n = ParseUnsigned(word, UINT64_MAX >> 1);
        if (!n) return std::nullopt;
        x = *n;
    }
    if (in >> word) return std::nullopt;
    // The words fill IoCounts in member order, the order CountsText writes.
    return IoCounts{v[0], v[1], v[2], v[3]};
}

std::string CountsText(const IoCounts& n) {
    return std::to_string(n.reads) + " " + std::to_string(n.writes) + " " + std::to_string(n.blocksRead) + " " +
           std::to_string(n.blocksWritten);
}

// The counts a counter key names (controller, host_H, logical_L, device_C_P); null for a key
// that names none.
IoCounts* CountsOf(std::string_view key, IoStatistics& io) {
    auto suffix = [&](std::string_view prefix) -> std::optional<std::string_view> {
        if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
        return key.substr(prefix.size());
    };
    if (key == "controller") return &io.controller;
    // The number is checked before operator[] runs, because that inserts an entry for a drive not
    // seen yet.
    if (auto h = suffix("host_"); h && ParseUnsigned(*h, 254))
        return &io.hostDrives[static_cast<int>(*ParseUnsigned(*h, 254))];
    if (auto l = suffix("logical_"); l && ParseUnsigned(*l, 254))
        return &io.logicalDrives[static_cast<int>(*ParseUnsigned(*l, 254))];
    if (auto d = suffix("device_"); d && d->find('_') != std::string_view::npos) {
        auto ch = ParseUnsigned(d->substr(0, d->find('_')), MaxChannels - 1);
        auto pos = ParseUnsigned(d->substr(d->find('_') + 1), MaxPositions - 1);
        // device_1_3 gives 1 << 8 | 3 = 259; WriteIoStatistics splits it again into 259 >> 8 = 1
        // and 259 & 0xFF = 3.
        if (ch && pos) return &io.devices[static_cast<uint16_t>(*ch << 8 | *pos)];
    }
    return nullptr;
}

// The series whose statistics clock wraps at its rate's period: type 253, and type 254 of
// the 0x61 and 0x62 subtypes (high byte of the subtype word).
bool NewerSeries(const ControllerIdentity& id) {
    if (id.type == 0xFD) return true;
    const int series = id.subtype >> 8;
    return id.type == 0xFE && (series == 0x61 || series == 0x62);
}

}  // namespace

uint64_t IoCounts::Counter(uint32_t k) const {
    switch (k) {
        case 0: return reads;
        case 1: return writes;
        case 2: return blocksRead;
        case 3: return blocksWritten;
    }
    return 0;
}

bool CountHostIo(Controller& c, int host, bool write, uint32_t blocks, uint32_t requests) {
    auto it = c.hostDrives.find(host);
    if (it == c.hostDrives.end() || it->second.foreign) return false;
    Add(c.io.controller, write, blocks, requests);
    Add(c.io.hostDrives[host], write, blocks, requests);
    // Controller and host drive have the whole load by now. With 0 blocks they still count the
    // requests, but nothing below them does.
    Spread(c, write, requests).Drive(it->second.base, blocks);
    return true;
}

uint64_t StampPeriod(const Controller& c) {
    constexpr uint64_t kFullCount = uint64_t{1} << 32;
    if (c.io.stampPeriod) return *c.io.stampPeriod ? *c.io.stampPeriod : kFullCount;
    if (!NewerSeries(c.identity)) return kFullCount;
    constexpr uint32_t kTicksPerRateUnit = 8;
    if (c.clockRate < kTicksPerRateUnit || c.clockRate == 0xFFFFFFFF) return kFullCount;
    // A clock rate of 80 gives 4294967295 / 80 = 53687091, times 8 = 429496728 ticks.
    return uint64_t{0xFFFFFFFFu / c.clockRate} * kTicksPerRateUnit;
}

uint32_t StatisticsStamp(const Controller& c, int64_t now) {
    const uint64_t ticks = static_cast<uint64_t>(now) * kStatisticsTicksPerSecond;
    // The period is neither 0 nor above 2^32, so the remainder fits 32 bits: with the full period,
    // second 4295 gives 4295000000 - 4294967296 = 32704.
    return static_cast<uint32_t>(ticks % StampPeriod(c));
}

bool ParseIoSection(const TextSection& s, IoStatistics& out, std::string& error) {
    // Starting from empty statistics means that counters the section leaves out end up at zero,
    // not at what `out` held before.
    IoStatistics io;
    SectionReader r(s, error);
    r.Value("stamp_period", [&](std::string_view v) -> std::optional<std::string> {
        auto n = ParseUnsigned(v, 0xFFFFFFFF);
        if (!n) return "a number of ticks";
        io.stampPeriod = static_cast<uint32_t>(*n);
        return std::nullopt;
    });
    r.Family("", [&](std::string_view key, std::string_view value, bool& known) -> std::optional<std::string> {
        IoCounts* counts = key == "stamp_period" ? nullptr : CountsOf(key, io);
        known = counts != nullptr;
        auto read = known ? ParseCounts(std::string(value)) : std::nullopt;
        if (known && !read) return "four counts";
        if (read) *counts = *read;
        return std::nullopt;
    });
    if (!r.Finish()) return false;
    out = io;
    return true;
}

bool ReadIoSection(const TextSection& s, Machine& m, std::string& error) {
    auto number = s.args.size() == 1 ? ParseUnsigned(s.args[0], MaxControllers - 1) : std::nullopt;
    Controller* c = number ? m.Find(static_cast<int>(*number)) : nullptr;
    if (!c) {
        error = LineError(s.line, "[io] expects the number of a controller listed before it");
        return false;
    }
    return ParseIoSection(s, c->io, error);
}

uint64_t CountedRequests(const Machine& m) {
    uint64_t n = 0;
    // Only the controller's own counts are summed, since the drives and devices below count the
    // same requests again.
    for (const auto& [number, c] : m.controllers) n += c.io.controller.reads + c.io.controller.writes;
    return n;
}

std::string WriteIoStatistics(int controller, const IoStatistics& io) {
    if (io == IoStatistics{}) return {};
    std::string t = "\n[io " + std::to_string(controller) + "]\n";
    if (io.stampPeriod) t += "stamp_period = " + std::to_string(*io.stampPeriod) + "\n";
    if (!(io.controller == IoCounts{})) t += "controller = " + CountsText(io.controller) + "\n";
    // Map entries are written even when their counts are all 0, so reading the section back
    // restores the same entries.
    for (const auto& [n, k] : io.hostDrives) t += "host_" + std::to_string(n) + " = " + CountsText(k) + "\n";
    for (const auto& [n, k] : io.logicalDrives) t += "logical_" + std::to_string(n) + " = " + CountsText(k) + "\n";
    for (const auto& [n, k] : io.devices)
        t += "device_" + std::to_string(n >> 8) + "_" + std::to_string(n & 0xFF) + " = " + CountsText(k) + "\n";
    return t;
}

}  // namespace sim
