/*
 * Builds the 294-byte event records and turns a disk failure into new drive states plus the events
 * that go with them. The builders stack: EventRecord fills the common words, StatusEvent adds
 * service and index, and the public builders put drive numbers or text on top. FailDisk marks the
 * disk's logical drive faulty first, then leaves the consequences to a Reaction, which reads those
 * states to decide how far the array drive or RAID-1 chain above it falls. Events enter the ring
 * through RaiseDriveEvent in call order, and their handles collect in the DiskFailure result.
 */
#include "simulator/event_sources.h"

#include <algorithm>

#include "simulator/le_bytes.h"

namespace sim {
namespace {

constexpr size_t kDataBytes = EventRecordBytes - EventDataOffset;

// A view into the record itself, so writes through it change `r`; data offset 4, for example, is
// record byte 22.
std::span<uint8_t> Data(EventBytes& r) { return std::span<uint8_t>(r).subspan(EventDataOffset); }

// The time words stay zero because the ring keeps the times. Driver and test events use the record
// exactly as built here, with their code as the service word.
EventBytes EventRecord(uint16_t type, uint16_t service, uint16_t adapter) {
    EventBytes r{};
    Put16(r, event_record::CountAt, 1);
    Put16(r, event_record::TypeAt, type);
    Put16(r, event_record::ServiceAt, service);
    Put16(r, event_record::FlagAt, 1);
    Put16(Data(r), event_record::DataAdapterAt, adapter);
    return r;
}

// The service is stored twice, in the header at record byte 12 and in the event data at record
// byte 20.
EventBytes StatusEvent(uint16_t type, uint16_t adapter, uint16_t service, uint16_t index) {
    EventBytes r = EventRecord(type, service, adapter);
    Put16(Data(r), event_record::DataServiceAt, service);
    Put16(Data(r), event_record::DataIndexAt, index);
    return r;
}

// Only bit 0 of the state means faulty: states 1 and 3 are, state 2 is not.
bool IsFaulty(const LogicalDrive& d) { return (d.state & 1) != 0; }

// The first member of the RAID-1 chain `drive` belongs to (itself when it is none's next).
int ChainMaster(const Controller& c, int drive) {
    int at = drive;
    // With 2 -> 5 -> 7, a start at 7 finds 5, then 2, then no predecessor, and returns 2. The pass
    // limit exceeds the longest possible chain, so using it up means a loop.
    for (size_t steps = 0; steps <= c.logicalDrives.size(); ++steps) {
        auto prev = std::find_if(c.logicalDrives.begin(), c.logicalDrives.end(),
                                 [&](const auto& kv) { return kv.second.next == at; });
        if (prev == c.logicalDrives.end()) return at;
        at = prev->first;
    }
    return drive;  // a loop: the machine check refuses those, stay put
}

// Members in chain order, starting at `master`. The walk ends at the chain end, at a number the
// controller lacks or at a repeated member, so each number returned exists in logicalDrives and
// may be looked up with at().
std::vector<int> ChainMembers(const Controller& c, int master) {
    std::vector<int> out;
    for (int at = master; at != kChainEnd && out.size() <= c.logicalDrives.size();) {
        auto it = c.logicalDrives.find(at);
        if (it == c.logicalDrives.end() || std::find(out.begin(), out.end(), at) != out.end()) break;
        out.push_back(at);
        at = it->second.next;
    }
    return out;
}

bool IsChain(const Controller& c, int master) { return ChainMembers(c, master).size() > 1; }

// A drive (logical drive or RAID-1 chain) whose data is gone: every member faulty.
bool DriveLost(const Controller& c, int drive) {
    // A number the controller lacks gives an empty chain and so counts as lost.
    for (int n : ChainMembers(c, drive))
        if (!IsFaulty(c.logicalDrives.at(n))) return false;
    return true;
}

// Also true when all members are faulty, so a lost drive counts as degraded too.
bool DriveDegraded(const Controller& c, int drive) {
    for (int n : ChainMembers(c, drive))
        if (IsFaulty(c.logicalDrives.at(n))) return true;
    return false;
}

// A pool hot fix drive that can stand in for a component of `capacity` sectors.
bool PoolHotFixFor(const Controller& c, uint32_t capacity) {
    for (const auto& [n, d] : c.logicalDrives)
        if (d.poolHotFix && !IsFaulty(d) && LogicalCapacity(c, d) >= capacity) return true;
    return false;
}

// Holds references only, so it must not outlive the machine, the controller or the result it
// fills.
class Reaction {
public:
    Reaction(Machine& m, Controller& c, DiskFailure& out) : m_(m), c_(c), out_(out) {}

    void Raise(uint16_t index, uint16_t first, uint16_t second = 0) {
        if (auto h = RaiseDriveEvent(m_, c_, index, first, second)) out_.events.push_back(*h);
    }

    // `base` is what the host drive sits on: an array drive, a RAID-1 master or a single logical
    // drive. Each matching host drive gets its own event.
    void HostsOffline(int base) {
        for (const auto& [h, host] : c_.hostDrives)
            if (host.base == base && !host.foreign) Raise(async9::HOST_DRIVE_OFFLINE, static_cast<uint16_t>(h));
    }

    void ArrayComponentFailed(int number, ArrayDrive& a, int logical) {
        Raise(async9::ARRAY_LOGICAL_FAILED, static_cast<uint16_t>(number), static_cast<uint16_t>(logical));
        // The failed drive already carries its fault bit and is counted here. With level 5 on
        // three single drives and parity built, one fault gives lost 1 and the array goes to
        // ArrayFail; a second gives lost 2 and ends in ArrayError.
        size_t lost = 0, degraded = 0;
        uint32_t smallest = UINT32_MAX;
        for (uint8_t k : a.components) {
            if (!c_.logicalDrives.count(k)) {  // a missing (lost) component holds no data
                ++lost;
                ++degraded;
                continue;
            }
            lost += DriveLost(c_, k);
            degraded += DriveDegraded(c_, k);
            smallest = std::min(smallest, LogicalCapacity(c_, c_.logicalDrives.at(k)));
        }
        const bool parity = a.level == 4 || a.level == 5;
        // An array that a migration from level 0 gives parity holds none until its build:
        // it loses data as a level 0 array does.
        const bool noParityYet = a.state == 2 || a.background.buildAfterExpand;
        const bool dataGone = a.level == 0 || noParityYet || (parity ? lost > 1 : lost > 0) || (parity && degraded > 1);
        if (a.state == ArrayError) return;  // nothing left to lose
        // The old state decides which unfinished job is reported as failed, so this test and the
        // one for states 8 and 10 must come before the state is overwritten.
        if (a.state == 2) Raise(async9::ARRAY_PARITY_BUILD_FAILED, static_cast<uint16_t>(number));
        if (dataGone) {
            a.state = ArrayError;
            Raise(async9::ARRAY_ERROR_STATE, static_cast<uint16_t>(number));
            HostsOffline(number);
            return;
        }
        if (a.state == 8 || a.state == 10) Raise(async9::ARRAY_REBUILD_FAILED, static_cast<uint16_t>(number));
        // An array already in this state raises no second event for it, but the hot fix check
        // below still runs.
        if (a.state != ArrayFail) {
            a.state = ArrayFail;
            Raise(async9::ARRAY_FAIL_STATE, static_cast<uint16_t>(number));
        }
        const bool privateFix = std::any_of(a.hotFix.begin(), a.hotFix.end(), [&](uint8_t h) {
            auto it = c_.logicalDrives.find(h);
            return it != c_.logicalDrives.end() && !IsFaulty(it->second);
        });
        if (!privateFix && !(a.hotFixAccess && PoolHotFixFor(c_, smallest)))
            Raise(async9::ARRAY_NO_POOL_HOT_FIX, static_cast<uint16_t>(number));
    }

    void MirrorMemberFailed(int master, int logical) {
        Raise(async9::RAID1_DRIVE_FAILED, static_cast<uint16_t>(logical));
        // The last working member has just failed, so the host drives go offline and a missing hot
        // fix no longer matters.
        if (DriveLost(c_, master)) return HostsOffline(master);
        const LogicalDrive& m = c_.logicalDrives.at(master);
        if (!(m.hotFixAccess && PoolHotFixFor(c_, LogicalCapacity(c_, c_.logicalDrives.at(logical)))))
            Raise(async9::RAID1_NO_POOL_HOT_FIX, static_cast<uint16_t>(master));
    }

    static constexpr uint8_t ArrayFail = 6, ArrayError = 12;

private:
    Machine& m_;
    Controller& c_;
    DiskFailure& out_;
};

}  // namespace

EventBytes AsyncEvent(uint16_t adapter, uint16_t service, uint16_t index) {
    return StatusEvent(EventAsync, adapter, service, index);
}

EventBytes SyncEvent(uint16_t adapter, uint16_t service, uint16_t index) {
    return StatusEvent(EventSync, adapter, service, index);
}

EventBytes DriverEvent(uint16_t adapter, uint16_t code) { return EventRecord(EventDriver, code, adapter); }

EventBytes TestEvent(uint16_t adapter, uint16_t code) { return EventRecord(EventTest, code, adapter); }

EventBytes OwnTextEvent(uint16_t adapter, uint32_t severity, uint16_t index, std::string_view text) {
    EventBytes r = StatusEvent(EventAsync, adapter, SERVICE_OWN_TEXT, index);
    // StatusEvent has set the flag to 1; 0 marks a record that carries its own text.
    Put16(r, event_record::FlagAt, 0);
    Put32(Data(r), event_record::DataSeverityAt, severity);
    // The limit is 294 - 38 - 1 = 255 bytes, which leaves the last record byte as the terminating
    // zero.
    text = text.substr(0, MaxOwnTextBytes);
    std::copy(text.begin(), text.end(), r.begin() + EventTextOffset);
    return r;  // the zero after the text is already there
}

EventBytes DriveEvent(uint16_t adapter, uint16_t index, uint16_t first, uint16_t second) {
    EventBytes r = AsyncEvent(adapter, SERVICE_FIRMWARE, index);
    Put16(Data(r), event_record::DataFirstAt, first);
    Put16(Data(r), event_record::DataSecondAt, second);
    return r;
}

bool PutEventValue(EventBytes& record, size_t dataOffset, uint32_t value, size_t size) {
    // The offset is compared before the subtraction, which would otherwise wrap around. With 276
    // data bytes, offset 274 takes a size of 2 but not 4. A refused value leaves the record
    // untouched.
    if ((size != 1 && size != 2 && size != 4) || dataOffset > kDataBytes || kDataBytes - dataOffset < size)
        return false;
    auto d = Data(record);
    // Lowest byte first: 0x0102 with size 2 is stored as 02 01. Higher bytes that do not fit
    // `size` are dropped.
    for (size_t i = 0; i < size; ++i) d[dataOffset + i] = static_cast<uint8_t>(value >> (8 * i));
    return true;
}

std::optional<uint32_t> RaiseDriveEvent(Machine& m, Controller& c, uint16_t index, uint16_t first, uint16_t second) {
    return RaiseEvent(m, c.number, DriveEvent(static_cast<uint16_t>(c.number), index, first, second));
}

DiskFailure FailDisk(Machine& m, Controller& c, DiskRef disk) {
    DiskFailure out;
    // The channel must be checked first, since the second test indexes with it. Both error returns
    // come before anything is changed.
    if (disk.channel >= c.channels.size() || disk.position >= c.channels[disk.channel].devices.size()) {
        out.error = "controller " + std::to_string(c.number) + " has no device at channel " +
                    std::to_string(disk.channel) + " position " + std::to_string(disk.position);
        return out;
    }
    PhysicalDevice& device = c.channels[disk.channel].devices[disk.position];
    if (device.type != DeviceType::Disk) {
        out.error = "the device at channel " + std::to_string(disk.channel) + " position " +
                    std::to_string(disk.position) + " is not a disk";
        return out;
    }
    out.ok = true;
    device.lastStatus = 2;  // check condition
    auto owner = std::find_if(c.logicalDrives.begin(), c.logicalDrives.end(), [&](const auto& kv) {
        return std::find(kv.second.disks.begin(), kv.second.disks.end(), disk) != kv.second.disks.end();
    });
    // These cases still return ok, with no events: the disk's own status has changed, but nothing
    // above it does.
    if (owner == c.logicalDrives.end() || IsFaulty(owner->second))
        return out;  // a free disk, or its drive failed already
    const int logical = owner->first;
    // Must precede the Reaction calls, which find out what is lost by reading this bit.
    owner->second.state |= 1;
    owner->second.lastStatus = 2;

    Reaction react(m, c, out);
    if (owner->second.poolHotFix) {
        react.Raise(async9::HOT_FIX_TEST_FAILED, 0, static_cast<uint16_t>(logical));
        return out;
    }
    const int master = ChainMaster(c, logical);
    const bool mirrored = IsChain(c, master);
    // Arrays list a RAID-1 chain by its master. If drive 5 fails in the chain 2 -> 5, the arrays
    // are searched for 2, while the events still name 5.
    const int component = mirrored ? master : logical;
    for (auto& [number, a] : c.arrayDrives) {
        if (std::find(a.components.begin(), a.components.end(), component) != a.components.end()) {
            if (mirrored) react.Raise(async9::RAID1_DRIVE_FAILED, static_cast<uint16_t>(logical));
            react.ArrayComponentFailed(number, a, logical);
            return out;
        }
        // Hot fix lists are searched for the failed drive's own number, not for its chain master.
        if (std::find(a.hotFix.begin(), a.hotFix.end(), logical) != a.hotFix.end()) {
            react.Raise(async9::HOT_FIX_TEST_FAILED, 0, static_cast<uint16_t>(logical));
            return out;
        }
    }
    // Reached only when no array uses the drive, so host drives can sit directly on it or on its
    // chain.
    if (mirrored) react.MirrorMemberFailed(master, logical);
    else react.HostsOffline(logical);
    return out;
}

}  // namespace sim
