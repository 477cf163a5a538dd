// The configuration scan: the controller's child arrays rebuilt from its answers, linked by
// index, with the program's own values (statistics, progress) carried over to the objects
// that are still there.
#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/child_array_access.h"
#include "model/controller/controller.h"
#include "model/controller/controller_class.h"
#include "model/controller/controller_records.h"
#include "model/devices/enclosure_status.h"
#include "model/drives/drive_table.h"
#include "model/drives/host_drive_list.h"
#include "model/scan/host_cluster_record.h"
#include "model/scan/refresh_interval_carry.h"

namespace model {

namespace {

using ctrlaccess::GetU16;
using ctrlaccess::GetU32;
using ctrlaccess::PutU32;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

constexpr size_t kDriveNumberCapacity = 255;  // a 1020-byte buffer of u32 numbers
constexpr uint16_t kLastDriveNumber = 254;

uint8_t MinorOf(const CController& c) { return static_cast<uint8_t>(c.firmwareVersion & 0xFF); }

template <class T>
const T* OldWithNumber(const std::deque<T>& old, uint16_t number) {
    for (const T& o : old)
        if (static_cast<uint16_t>(o.number) == number) return &o;
    return nullptr;
}

template <class T>
void CopyStatistics(T& to, const T* from) {
    if (from == nullptr) return;
    to.stats = from->stats;
    to.prevStats = from->prevStats;
    to.baseStats = from->baseStats;
}

// The geometry of a host drive: the list's when it gives one that can be divided by, else
// the computed one.
void PlaceGeometry(HostDriveSetup& setup, uint8_t heads, uint8_t sectors) {
    if (heads != 0 && sectors != 0) {
        setup.heads = heads;
        setup.sectors = sectors;
        setup.cylinders = setup.entry.size() / heads / sectors;
        return;
    }
    const DriveGeometry g = ComputeGeometry(setup.entry.size());
    setup.heads = g.heads;
    setup.sectors = g.sectors;
    setup.cylinders = g.cylinders;
}

// The cluster bits and owner of the host drives on a drive (firmware x.30 and later): the
// request names the drive they lie on.
void ReadClusterData(uint16_t controller, uint8_t baseNumber, HostDriveSetup& setup) {
    std::array<uint8_t, HostClusterRecord::kSize> data{};
    if (ctrlaccess::ReadHostDriveOp06(controller, baseNumber, data) != RESULT_OK) return;
    const uint8_t flags = data[HostClusterRecord::kMountFlagsAt];
    setup.mountedHere = (flags & HostClusterRecord::kMountedHere) != 0 ? 1 : 0;
    setup.mountedByOwner = (flags & HostClusterRecord::kMountedByOwner) != 0 ? 1 : 0;
    setup.clusterOwner = static_cast<int32_t>(GetU32(data, HostClusterRecord::kOwnerAt));
}

// Builds a fresh array in place of `live` and hands back what it held.
template <class T>
std::deque<T> TakeOld(std::deque<T>& live) {
    std::deque<T> old;
    old.swap(live);
    return old;
}

template <class T>
std::deque<T> TakeOld(ChildArray<T>& live) {
    return TakeOld(Editable(live));
}

template <class T>
void ForgetIntervals(std::deque<T>& children) {
    for (T& child : children) child.refreshInterval.store(0);
}

template <class T>
void ForgetIntervals(ChildArray<T>& children) {
    ForgetIntervals(Editable(children));
}

}  // namespace

std::unique_ptr<CController> CController::ScanScratch() const {
    // No slots of its own: the scratch never runs a monitor, nor do its children. The old
    // children are copied only for what the scan carries over from them (statistics,
    // progress, the devices' links), while the scan reads them without their locks.
    auto scratch = std::make_unique<CController>();
    auto lock = ReadLock();
    scratch->status = status;
    scratch->CopyFields(*this);
    {
        const FieldsOnlyCopies noMonitors;
        scratch->AssignChildren(*this);
    }
    // An interval names a running monitor: the objects the scratch publishes (the devices of a
    // configuration scan) get theirs from the carry-over, as new objects do.
    ForgetIntervals(scratch->logicalDrives);
    ForgetIntervals(scratch->mirrorDrives);
    ForgetIntervals(scratch->arrayDrives);
    ForgetIntervals(scratch->hostDrives);
    ForgetIntervals(scratch->devices);
    ForgetIntervals(scratch->indexLists);
    return scratch;
}

void CController::PublishScan(CController& scratch, bool withDevices, bool withDrives) {
    {
        auto lock = WriteLock();
        if (withDevices) {
            devices.swap(scratch.devices);
            // What the device scan learns about the channels.
            for (size_t ch = 0; ch < CONTROLLER_CHANNELS; ++ch) {
                channels[ch].channelFlag = scratch.channels[ch].channelFlag;
                settings.setChannelOwnId(ch, scratch.settings.channelOwnId(ch));
            }
        }
        if (withDrives) {
            builders.swap(scratch.builders);
            Editable(logicalDrives).swap(Editable(scratch.logicalDrives));
            Editable(mirrorDrives).swap(Editable(scratch.mirrorDrives));
            Editable(arrayDrives).swap(Editable(scratch.arrayDrives));
            Editable(hostDrives).swap(Editable(scratch.hostDrives));
        }
        status = scratch.status;
        PointChildrenHere();
    }
    // The old arrays, now the scratch's, are freed by the caller after the lock is let go.
}

bool CController::ScanThroughScratch(bool (CController::*scan)(), bool withDrives) {
    try {
        const std::unique_ptr<CController> scratch = ScanScratch();
        const bool ok = ((*scratch).*scan)();
        PublishScan(*scratch, true, withDrives);
        CarryRefreshIntervals(*this, *scratch, withDrives);
        return ok;
    } catch (const std::bad_alloc&) {
        auto lock = WriteLock();
        status = AbsResult(ABS_NO_MEMORY);
        return false;
    }
}

bool CController::Rescan() { return ScanThroughScratch(&CController::RescanInPlace, true); }

bool CController::ScanDevices() { return ScanThroughScratch(&CController::ScanDevicesInPlace, false); }

// The devices carry their links to the new logical drives, so they are published too.
bool CController::ScanConfiguration() { return ScanThroughScratch(&CController::ScanConfigurationInPlace, true); }

bool CController::RescanInPlace() {
    if (ScanDevicesInPlace() && ScanConfigurationInPlace()) return true;
    // No half-built arrays and no links into them survive a failed scan.
    builders.clear();
    Editable(logicalDrives).clear();
    Editable(mirrorDrives).clear();
    Editable(arrayDrives).clear();
    Editable(hostDrives).clear();
    devices.clear();
    return false;
}

namespace {

// A device found again keeps its counters and its surface check progress.
void KeepDeviceHistory(CDevice& d, const std::deque<CDevice>& old) {
    for (const CDevice& o : old) {
        if (o.IsIoProcessor() || o.channel != d.channel || o.targetId != d.targetId || o.lun != d.lun) continue;
        d.stats = o.stats;
        d.prevStats = o.prevStats;
        d.baseStats = o.baseStats;
        d.progress = SettleSurfaceProgress(o.progress, d.params);
        return;
    }
}

// The devices of every channel, and the channel's own id as its processor device.
ResultCode ReadChannelDevices(CController& c, const std::deque<CDevice>& old) {
    const auto controllerNo = static_cast<uint16_t>(c.number);
    const auto channelTotal =
        static_cast<size_t>(std::clamp<int32_t>(c.channelCount, 0, static_cast<int32_t>(CONTROLLER_CHANNELS)));
    std::array<uint8_t, ctrlaccess::CHANNEL_COUNTS_ENTRY_SIZE * CONTROLLER_CHANNELS> counts{};
    if (const ResultCode rc = ctrlaccess::ReadChannelDeviceCounts(controllerNo, counts); rc != RESULT_OK) return rc;
    const bool fibreFamily = c.GetClass(CLASS_MODE_FAMILY) == CLASS_FAMILY_FIBRE;
    for (size_t ch = 0; ch < channelTotal; ++ch) {
        const size_t at = ctrlaccess::CHANNEL_COUNTS_ENTRY_SIZE * ch;
        const uint16_t positions = GetU16(counts, at + ctrlaccess::CHANNEL_COUNTS_POSITIONS_AT);
        const uint8_t ownId = counts[at + ctrlaccess::CHANNEL_COUNTS_OWN_ID_AT];
        const uint8_t flag = counts[at + ctrlaccess::CHANNEL_COUNTS_FLAG_AT];
        for (uint16_t h = 0; h < positions; ++h)
            KeepDeviceHistory(c.devices.emplace_back(c.number, static_cast<int32_t>(ch), h, false, &c, true), old);
        c.channels[ch].channelFlag = flag == 0 ? 1 : 0;
        c.devices.emplace_back(c.number, static_cast<int32_t>(ch), ownId, true, &c, false);
        if (fibreFamily) {
            const uint8_t keep = c.settings.channelOwnId(ch) & static_cast<uint8_t>(~SETTINGS_OWN_ID_MASK);
            c.settings.setChannelOwnId(ch, static_cast<uint8_t>(keep | (ownId & SETTINGS_OWN_ID_MASK)));
        }
    }
    return RESULT_OK;
}

// Each disk's enclosure (by the enclosure's identity words) and slot in it.
ResultCode LinkDisksToEnclosures(CController& c) {
    const auto controllerNo = static_cast<uint16_t>(c.number);
    for (CDevice& d : c.devices) d.enclosureIndex = d.enclosureSlot = d.slotWord = d.slotByte = -1;
    for (CDevice& d : c.devices) {
        if (!d.IsDisk() || d.IsIoProcessor()) continue;
        ctrlaccess::ResolvedDevice resolved;
        const ctrlaccess::DeviceLocation location{controllerNo, 0, static_cast<uint8_t>(d.channel),
                                                  static_cast<uint16_t>(d.index)};
        if (const ResultCode rc = ctrlaccess::ResolveDeviceAddress(location, resolved); rc != RESULT_OK) return rc;
        using Link = SepLinkRecord;
        std::array<uint8_t, SEP_LINK_RECORD_SIZE> link{};
        PutU32(link, Link::kDiskAddressAt, resolved.Address());
        std::copy(std::begin(Link::kFixed), std::end(Link::kFixed), link.begin() + Link::kFixedAt);
        if (ctrlaccess::ReadDeviceEnclosureLink(controllerNo, link) != RESULT_OK) continue;
        for (size_t e = 0; e < c.devices.size(); ++e) {
            const CDevice& enclosure = c.devices[e];
            if (enclosure.isEnclosure == 0) continue;
            if (enclosure.enclosureInfo.identityWord1() != GetU32(link, Link::kIdentityWordsAt) ||
                enclosure.enclosureInfo.identityWord2() != GetU32(link, Link::kIdentityWordsAt + sizeof(uint32_t)))
                continue;
            d.enclosureIndex = static_cast<int32_t>(e);
            d.enclosureSlot = link[Link::kSlotAt];
            break;
        }
    }
    return RESULT_OK;
}

// Records of the enclosures without processor: each entry links its disk.
void LinkEnclosureSlotTables(CController& c) {
    const auto controllerNo = static_cast<uint16_t>(c.number);
    for (int32_t n = 0; n < c.enclosureCount; ++n) {
        const uint32_t selector = EnclosureTableLayout::kSelectorBase | static_cast<uint32_t>(n);
        std::array<uint8_t, ENCLOSURE_INFO_HEAD_SIZE> head{};
        PutU32(head, ENCLOSURE_INFO_SELECTOR_AT, selector);
        if (ctrlaccess::ReadEnclosureInfo(controllerNo, head) != RESULT_OK) continue;
        // A count above the slots is a failed read: it would size the record read.
        const uint32_t entries = GetU32(head, ENCLOSURE_INFO_COUNT_AT);
        if (entries == 0 || entries > static_cast<uint32_t>(std::max(c.enclosureWord, 0))) continue;
        std::vector<uint8_t> record(EnclosureTableLayout::kHeadSize + EnclosureTableLayout::kEntrySize * entries, 0);
        PutU32(record, EnclosureTableLayout::kSelectorAt, selector);
        PutU32(record, EnclosureTableLayout::kEntryCountAt, entries);
        if (ctrlaccess::ReadEnclosureSlotTable(controllerNo, record) != RESULT_OK) continue;
        const uint32_t answered = std::min(GetU32(record, EnclosureTableLayout::kEntryCountAt), entries);
        for (uint32_t k = 0; k < answered; ++k) {
            const size_t at = EnclosureTableLayout::kEntriesAt + EnclosureTableLayout::kEntrySize * k;
            const int32_t found = c.FindDevice(record[at + EnclosureTableLayout::kEntryChannelAt],
                                               record[at + EnclosureTableLayout::kEntryTargetAt], 0);
            if (found < 0) continue;
            CDevice& d = c.devices[static_cast<size_t>(found)];
            d.slotWord = static_cast<int32_t>(GetU32(record, at + EnclosureTableLayout::kEntryEnclosureAt));
            d.slotByte = record[at + EnclosureTableLayout::kEntrySlotAt];
        }
    }
}

}  // namespace

bool CController::ScanDevicesInPlace() {
    try {
        const std::deque<CDevice> old = TakeOld(devices);
        ResultCode rc = ReadChannelDevices(*this, old);
        if (rc == RESULT_OK) rc = LinkDisksToEnclosures(*this);
        if (rc != RESULT_OK) {
            status = rc;
            return false;
        }
        LinkEnclosureSlotTables(*this);
        status = RESULT_OK;
        return true;
    } catch (const std::bad_alloc&) {
        status = AbsResult(ABS_NO_MEMORY);
        return false;
    }
}

namespace {

// One chain of the drive list being built: its first member and the members so far.
struct ChainWalk {
    uint16_t first = 0;
    bool inChain = false;
    uint32_t masterMembers = 0;
    int32_t ready = 0;
    int32_t building = 0;
    std::vector<int32_t> readyIndices;
    std::vector<int32_t> buildingIndices;
};

// The phases of one configuration scan of a (scratch) controller, with what they share: the
// old drives whose program values carry over and the drive table.
class ConfigurationScan {
public:
    explicit ConfigurationScan(CController& c)
        : c_(c),
          controllerNo_(static_cast<uint16_t>(c.number)),
          minor_(MinorOf(c)),
          oldLogical_(TakeOld(c.logicalDrives)),
          oldArrays_(TakeOld(c.arrayDrives)),
          oldHosts_(TakeOld(c.hostDrives)) {
        c.builders.clear();
        Editable(c.mirrorDrives).clear();
    }

    // The whole scan; the first failing read's result.
    ResultCode Run();

private:
    // The drives the drive list names, with their arrays, RAID-1 drives and host drives.
    ResultCode ScanDrives();
    // The chain that starts at drive number `first`; `built` holds the numbers built so far.
    void AddChain(uint32_t first, std::set<uint16_t>& built);
    // Chain member `drive` with what hangs on it; `next` gets the chain's next member. False
    // when its disks cannot be linked: the chain ends there.
    bool AddMember(ChainWalk& walk, uint16_t drive, uint32_t& next);
    void AddArray(uint16_t drive);
    void AddMirrorDrive(const ChainWalk& walk);
    void AddOwnHostDrives(const CLogicalDrive& ld, uint16_t drive, const ChainWalk& walk, bool arrayHead);
    // The host drives of one list; `baseKind` says what they lie on.
    void AddHostDrives(const HostDriveList& list, int32_t baseKind, bool foreign);
    // Components an array names that the drive list no longer has.
    void AddMissingComponents();
    // Host drives of other controllers (of a cluster), known from the whole list.
    void AddForeignHostDrives();
    void AddBuilders();

    CController& c_;
    const uint16_t controllerNo_;
    const uint8_t minor_;
    const std::deque<CLogicalDrive> oldLogical_;
    const std::deque<CArrayDrive> oldArrays_;
    const std::deque<CHostDrive> oldHosts_;
    std::unique_ptr<DriveTable> table_ = std::make_unique<DriveTable>();
};

ResultCode ConfigurationScan::Run() {
    std::array<uint8_t, DRIVE_COUNT_BLOCK_SIZE> countBlock{};
    const ResultCode rc = ctrlaccess::ReadDriveCount(controllerNo_, 0, ctrlaccess::ADDRESS_CONTROLLER, countBlock);
    if (rc != RESULT_OK) return rc;
    if (GetU32(countBlock, DRIVE_COUNT_AT) != 0) {
        const ResultCode drives = ScanDrives();
        if (drives != RESULT_OK) return drives;
    }
    AddForeignHostDrives();
    AddBuilders();
    return RESULT_OK;
}

ResultCode ConfigurationScan::ScanDrives() {
    std::array<uint32_t, kDriveNumberCapacity> numbers{};
    size_t listed = 0;
    ResultCode rc = ctrlaccess::ReadDriveNumbers(controllerNo_, numbers, listed);
    if (rc != RESULT_OK) return rc;
    rc = ReadDriveTableOf(controllerNo_, minor_, *table_);
    if (rc != RESULT_OK) return rc;

    // Every drive number is built once: a chain that leads back into itself or into another
    // chain stops there, and no chain is longer than the numbers there are.
    std::set<uint16_t> built;
    for (size_t i = 0; i < listed; ++i) AddChain(numbers[i], built);
    AddMissingComponents();

    for (size_t a = 0; a < c_.arrayDrives.size(); ++a) c_.LinkArrayComponents(static_cast<int32_t>(a));
    c_.SortHostDrives();
    for (size_t h = 0; h < c_.hostDrives.size(); ++h) c_.LinkHostDrive(static_cast<int32_t>(h));
    return RESULT_OK;
}

void ConfigurationScan::AddChain(uint32_t first, std::set<uint16_t>& built) {
    ChainWalk walk;
    walk.first = static_cast<uint16_t>(first);
    uint32_t member = first;
    while (member <= kLastDriveNumber && built.insert(static_cast<uint16_t>(member)).second) {
        if (!AddMember(walk, static_cast<uint16_t>(member), member)) break;
    }
    if (walk.inChain) AddMirrorDrive(walk);
}

bool ConfigurationScan::AddMember(ChainWalk& walk, uint16_t drive, uint32_t& next) {
    const DriveTableEntry entry = table_->Entry(walk.inChain ? DRIVE_TABLE_CHAIN_ENTRY : drive);
    CLogicalDrive& ld = Editable(c_.logicalDrives).emplace_back(c_.number, drive, entry, &c_, true);
    const auto ldIndex = static_cast<int32_t>(c_.logicalDrives.size()) - 1;
    CopyStatistics(ld, OldWithNumber(oldLogical_, drive));
    if (!c_.LinkLogicalDriveDevices(ldIndex, c_.number, drive)) return false;

    const bool building = (ld.record.driveState() & LOGICAL_STATE_BUILDING) != 0;
    (building ? walk.building : walk.ready)++;

    bool arrayHead = false;
    bool arrayComponentOnly = false;
    if (!walk.inChain) {
        if (ld.HeadsChain()) {
            walk.inChain = true;
            walk.masterMembers = ld.record.memberCount();
        }
        const bool marksArray = entry[DRIVE_ENTRY_ARRAY_COMPONENT] != 0;
        const bool marksHosts = entry[DRIVE_ENTRY_MASTER] != 0;
        if (marksArray && marksHosts) {
            AddArray(drive);
            arrayHead = true;
        } else if (marksArray) {
            arrayComponentOnly = true;
        }
    }
    if (!arrayComponentOnly && !ld.IsPoolHotFix()) AddOwnHostDrives(ld, drive, walk, arrayHead);

    if (walk.inChain) (building ? walk.buildingIndices : walk.readyIndices).push_back(ldIndex);
    next = ld.record.nextMember();
    return true;
}

void ConfigurationScan::AddArray(uint16_t drive) {
    CArrayDrive& a = Editable(c_.arrayDrives).emplace_back(c_.number, drive, &c_, false);
    if (const CArrayDrive* o = OldWithNumber(oldArrays_, drive)) a.progress = o->progress;
    static_cast<void>(a.Refresh());  // as the other drives' reads: a failure stays in the drive's `status`
}

void ConfigurationScan::AddMirrorDrive(const ChainWalk& walk) {
    const int64_t missing = walk.masterMembers != 0 ? int64_t{walk.masterMembers} - walk.ready - walk.building : 0;
    Editable(c_.mirrorDrives)
        .emplace_back(c_.number, walk.first, walk.ready, walk.building,
                      static_cast<int32_t>(std::max<int64_t>(missing, 0)), &c_);
    std::vector<int32_t> members = walk.readyIndices;
    members.insert(members.end(), walk.buildingIndices.begin(), walk.buildingIndices.end());
    c_.LinkMirrorComponents(static_cast<int32_t>(c_.mirrorDrives.size()) - 1, members);
}

void ConfigurationScan::AddOwnHostDrives(const CLogicalDrive& ld, uint16_t drive, const ChainWalk& walk,
                                         bool arrayHead) {
    // Later members of a RAID-1 chain carry no host drives of their own.
    const bool laterMember = walk.inChain && drive != walk.first;
    const int32_t baseKind = arrayHead ? HOST_BASE_ARRAY : walk.inChain ? HOST_BASE_MIRROR : HOST_BASE_LOGICAL;
    HostDriveList list;
    if (HasHostDriveLists(minor_)) {
        if (ReadHostDriveListOf(controllerNo_, drive, false, list) != RESULT_OK) list = {};
    } else if (!laterMember) {
        // Before host drive lists every drive is its own host drive.
        HostDriveEntry made;
        if (arrayHead) {
            made.setName(c_.arrayDrives.back().record.name());
            made.setSize(c_.arrayDrives.back().record.capacity());
        } else {
            made.setName(walk.inChain ? ld.record.chainName() : ld.record.name());
            made.setSize(ld.record.capacity());
        }
        made.setHostNumber(static_cast<uint8_t>(drive));
        made.setBaseNumber(static_cast<uint8_t>(drive));
        list.entries.push_back(made);
    }
    AddHostDrives(list, baseKind, false);
}

void ConfigurationScan::AddHostDrives(const HostDriveList& list, int32_t baseKind, bool foreign) {
    for (const HostDriveEntry& e : list.entries) {
        if (foreign && c_.FindHostDrive(e.hostNumber()) >= 0) continue;
        HostDriveSetup setup;
        setup.entry = e;
        setup.baseKind = baseKind;
        setup.entryWord = list.entryWord;
        PlaceGeometry(setup, list.heads, list.sectors);
        if (foreign) {
            setup.clusterType = CLUSTER_SHARED;
            setup.ownerWord = -1;
        } else {
            setup.clusterType = list.clusterType;
            setup.ownerWord = static_cast<int32_t>(list.ownerWord);
            if (HasClusterData(minor_)) ReadClusterData(controllerNo_, e.baseNumber(), setup);
        }
        CHostDrive& h = Editable(c_.hostDrives).emplace_back(c_.number, setup, &c_);
        CopyStatistics(h, OldWithNumber(oldHosts_, e.hostNumber()));
    }
}

void ConfigurationScan::AddMissingComponents() {
    for (const CArrayDrive& a : c_.arrayDrives) {
        const size_t components = a.record.Components();
        for (size_t i = 0; i < components; ++i) {
            const uint8_t component = a.record.ComponentNumber(i);
            if (c_.FindLogicalDrive(component) >= 0) continue;
            const bool dataPosition = i < a.record.dataCount() || (a.record.level() == 4 && i == a.record.dataCount());
            table_->SetEntryByte(component, DRIVE_ENTRY_PRIVATE_HOT_FIX, dataPosition ? 0 : 1);
            Editable(c_.logicalDrives).emplace_back(c_.number, component, table_->Entry(component), &c_, false);
        }
    }
}

void ConfigurationScan::AddForeignHostDrives() {
    if (!HasHostDriveLists(minor_)) return;
    HostDriveList whole;
    if (ReadHostDriveListOf(controllerNo_, 0, true, whole) == RESULT_OK) AddHostDrives(whole, HOST_BASE_LOGICAL, true);
}

void ConfigurationScan::AddBuilders() {
    for (uint16_t n = 0; n <= kLastDriveNumber; ++n) {
        if (c_.FindLogicalDrive(n) < 0 && c_.FindHostDrive(n) < 0) c_.builders.emplace_back(c_.number, n, &c_);
    }
}

}  // namespace

bool CController::ScanConfigurationInPlace() {
    auto fail = [this](ResultCode rc) {
        // No half-linked drive survives a failed scan.
        builders.clear();
        Editable(logicalDrives).clear();
        Editable(mirrorDrives).clear();
        Editable(arrayDrives).clear();
        Editable(hostDrives).clear();
        status = rc;
        return false;
    };
    try {
        ConfigurationScan scan(*this);
        const ResultCode rc = scan.Run();
        if (rc != RESULT_OK) return fail(rc);
        status = RESULT_OK;
        return true;
    } catch (const std::bad_alloc&) {
        return fail(AbsResult(ABS_NO_MEMORY));
    }
}

void CController::SortHostDrives() {
    if (hostDrives.size() < 2) return;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (size_t i = 0; i + 1 < hostDrives.size(); ++i) {
            if (hostDrives[i].number > hostDrives[i + 1].number) {
                // Copies, not moves: the drives are objects with their own threads and locks.
                CHostDrive keep(hostDrives[i]);
                hostDrives[i] = hostDrives[i + 1];
                hostDrives[i + 1] = keep;
                swapped = true;
            }
        }
    }
}

bool CController::LinkLogicalDriveDevices(int32_t logicalIndex, int32_t controllerNumber, uint16_t driveNumber) {
    if (logicalIndex < 0 || static_cast<size_t>(logicalIndex) >= logicalDrives.size()) return false;
    CLogicalDrive& ld = logicalDrives[static_cast<size_t>(logicalIndex)];
    if (ld.IsMissing()) return true;
    // The controller sizes the answer by its member count; the record's count sizes the
    // buffer, and the request refuses an answer that would not fit it.
    std::vector<uint8_t> locations(size_t{ld.record.diskCount()} * ctrlaccess::MEMBER_LOCATION_SIZE, 0);
    const ResultCode rc =
        ctrlaccess::ReadLogicalDriveMemberLocations(static_cast<uint16_t>(controllerNumber), driveNumber, locations);
    if (rc != RESULT_OK) {
        ld.status = rc;
        return false;
    }
    for (size_t m = 0; m < ld.record.diskCount(); ++m) {
        const uint16_t channel = GetU16(locations, ctrlaccess::MEMBER_LOCATION_SIZE * m + 2);
        const uint16_t position = GetU16(locations, ctrlaccess::MEMBER_LOCATION_SIZE * m + 4);
        for (size_t d = 0; d < devices.size(); ++d) {
            CDevice& disk = devices[d];
            if (disk.IsIoProcessor() || disk.channel != channel || disk.index != position) continue;
            ld.members.push_back(static_cast<int32_t>(d));
            disk.logicalIndex = logicalIndex;
        }
    }
    return true;
}

void CController::LinkMirrorComponents(int32_t mirrorIndex, const std::vector<int32_t>& indices) {
    if (mirrorIndex < 0 || static_cast<size_t>(mirrorIndex) >= mirrorDrives.size()) return;
    CMirrorDrive& m = mirrorDrives[static_cast<size_t>(mirrorIndex)];
    for (int32_t l : indices) {
        if (l < 0 || static_cast<size_t>(l) >= logicalDrives.size()) continue;
        m.logicalIndices.push_back(l);
        logicalDrives[static_cast<size_t>(l)].mirrorIndex = mirrorIndex;
    }
}

void CController::LinkArrayComponents(int32_t arrayIndex) {
    if (arrayIndex < 0 || static_cast<size_t>(arrayIndex) >= arrayDrives.size()) return;
    CArrayDrive& a = arrayDrives[static_cast<size_t>(arrayIndex)];
    const size_t components = a.record.Components();
    for (size_t i = 0; i < components; ++i) {
        const uint8_t component = a.record.ComponentNumber(i);
        for (size_t l = 0; l < logicalDrives.size(); ++l) {
            if (logicalDrives[l].number != component) continue;
            a.logicalIndices.push_back(static_cast<int32_t>(l));
            logicalDrives[l].arrayIndex = arrayIndex;
        }
        for (CMirrorDrive& m : mirrorDrives)
            if (m.number == component) m.arrayIndex = arrayIndex;
    }
    const auto master = std::find_if(a.logicalIndices.begin(), a.logicalIndices.end(), [&](int32_t l) {
        return logicalDrives[static_cast<size_t>(l)].number == a.record.masterNumber();
    });
    if (master != a.logicalIndices.end()) std::iter_swap(a.logicalIndices.begin(), master);
}

void CController::LinkHostDrive(int32_t hostDriveIndex) {
    if (hostDriveIndex < 0 || static_cast<size_t>(hostDriveIndex) >= hostDrives.size()) return;
    CHostDrive& h = hostDrives[static_cast<size_t>(hostDriveIndex)];
    const uint8_t base = h.baseNumber();
    if (const int32_t a = FindArrayDrive(base); a >= 0) {
        arrayDrives[static_cast<size_t>(a)].hostDrives.push_back(hostDriveIndex);
    } else if (const int32_t m = FindMirrorDrive(base); m >= 0) {
        mirrorDrives[static_cast<size_t>(m)].hostDrives.push_back(hostDriveIndex);
    }
    if (const int32_t l = FindLogicalDrive(base); l >= 0) {
        h.logicalIndex = l;
        logicalDrives[static_cast<size_t>(l)].hostDriveIndices.push_back(hostDriveIndex);
    }
}

}  // namespace model
