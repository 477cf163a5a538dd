/*
 * Builds host drive objects and reads their partition tables. The constructor takes over the setup
 * values, finds the drive's place in its base drive's list and then calls Refresh. Refresh goes
 * through ReadPartitionsInto, which hands the partition chain reader a callback that fetches one
 * sector at a time with ReadHostDriveSector, and then works out the free space. What a refresh
 * produces is kept together in HostDriveState, so it can be filled and exchanged as one piece; the
 * remaining fields are carried between objects by CopyFields.
 */
#include "model/drives/host_drive.h"

#include <algorithm>
#include <array>
#include <vector>

#include "access/byte_order.h"
#include "access/direct_requests.h"
#include "model/controller/controller.h"
#include "model/drives/drive_table.h"

namespace model {

namespace {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

ResultCode ReadPartitionsInto(uint16_t controllerNo, uint8_t hostNumber, const PartitionGeometry& geometry,
                              const HostOsVersion& os, HostDriveState& s) {
    const SectorReader read = [&](uint32_t sector, std::span<uint8_t> out) -> ResultCode {
        HostDriveSector block;
        const ResultCode rc = ReadHostDriveSector(controllerNo, hostNumber, sector, block);
        if (rc != RESULT_OK) return rc;
        // A caller's span longer than a sector is filled only for its first SECTOR_SIZE bytes, and
        // a shorter one gets just the start of the sector.
        std::copy_n(block.Sector().begin(), std::min(out.size(), SECTOR_SIZE), out.begin());
        return RESULT_OK;
    };
    PartitionChain chain;
    const ResultCode rc = ReadPartitionChain(read, geometry, chain);
    // The tables are stored before the result is checked, so whatever the chain holds after a
    // failure still reaches `s`; `freeSpace` is then left as the caller set it.
    s.partitions = chain.primary;
    s.extendedTables = std::move(chain.extended);
    s.logicalPartitions = chain.logicalCount;
    if (rc != RESULT_OK) return rc;
    // `chain.extended` was moved from above, so the chain is put together again from the fields of
    // `s`.
    s.freeSpace = ComputeFreeSpace(PartitionChain{s.partitions, s.extendedTables, s.logicalPartitions}, geometry, os);
    return RESULT_OK;
}

}  // namespace

ResultCode ReadHostDriveSector(uint16_t controller, uint16_t hostNumber, uint32_t sector, HostDriveSector& out) {
    // Zeroing the whole record keeps the head and data of an earlier sector out of the request
    // when `out` is reused.
    out.record.fill(0);
    ctrlaccess::PutU16(out.record, ctrlaccess::BLOCK_RECORD_CONTROLLER_AT, controller);
    ctrlaccess::PutU16(out.record, ctrlaccess::BLOCK_RECORD_HOST_DRIVE_AT, hostNumber);
    ctrlaccess::PutU32(out.record, ctrlaccess::BLOCK_RECORD_FIRST_BLOCK_AT, sector);
    // The record has room for exactly one sector after its head, so the count must stay 1.
    ctrlaccess::PutU32(out.record, ctrlaccess::BLOCK_RECORD_COUNT_AT, 1);
    return ctrlaccess::ReadHostDriveBlocks(out.record);
}

// The list need not be sorted, because each entry is compared with this drive's own. For starts 0,
// 500, 500 and the third entry as self, the first counts as lower and the second wins the tie by
// list order, which gives 2.
int32_t SplitPosition(const std::vector<HostDriveEntry>& entries, uint8_t hostNumber) {
    const auto self = std::find_if(entries.begin(), entries.end(),
                                   [&](const HostDriveEntry& e) { return e.hostNumber() == hostNumber; });
    if (self == entries.end()) return 0;
    int32_t position = 0;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it == self) continue;
        if (it->start() < self->start() || (it->start() == self->start() && it < self)) ++position;
    }
    return position;
}

// `logicalIndex` is not part of the setup and stays -1 here, so IsSplit answers false until it is
// set.
CHostDrive::CHostDrive(int32_t ownerNumber, const HostDriveSetup& setup, CController* owner)
    : CThreadPool(kSlotCount),
      number(setup.entry.hostNumber()),
      baseKind(setup.baseKind),
      entry(setup.entry),
      cylinders(setup.cylinders),
      heads(setup.heads),
      sectors(setup.sectors),
      clusterType(setup.clusterType),
      ownerWord(setup.ownerWord),
      mountedHere(setup.mountedHere),
      mountedByOwner(setup.mountedByOwner),
      clusterOwner(setup.clusterOwner),
      entryWord(setup.entryWord),
      controller(owner),
      controllerNumber(ownerNumber) {
    PlaceAmongNeighbours();
    static_cast<void>(Refresh());  // a constructor cannot answer: a failure stays in `status`
}

void CHostDrive::PlaceAmongNeighbours() {
    // Below x.19 the firmware has no host drive lists: a drive is its base drive's only one.
    if (controller != nullptr && (controller->firmwareVersion & 0xFF) < FIRMWARE_MINOR_HOST_DRIVES) {
        splitCount = 1;
        splitIndex = 0;
        return;
    }
    HostDriveList list;
    status = ReadSmallHostDriveList(static_cast<uint16_t>(controllerNumber), entry.baseNumber(), list);
    // On failure `splitCount` and `splitIndex` keep what they held, which is 0 in a newly built
    // object.
    if (status != RESULT_OK) return;
    splitCount = static_cast<int32_t>(list.entries.size());
    splitIndex = SplitPosition(list.entries, entry.hostNumber());
}

CHostDrive::CHostDrive(const CHostDrive& source) : CThreadPool(source) {
    CopyConstructed(source, [&] { CopyFields(source); });
}

CHostDrive& CHostDrive::operator=(const CHostDrive& source) {
    Assigned(source, [&] { CopyFields(source); });
    return *this;
}

// Serves both the copy constructor and the assignment. A field added to the class must be added
// here too, or copies silently go without it; fields of HostDriveState are covered by the first
// assignment.
void CHostDrive::CopyFields(const CHostDrive& source) {
    static_cast<HostDriveState&>(*this) = static_cast<const HostDriveState&>(source);
    number = source.number;
    baseKind = source.baseKind;
    entry = source.entry;
    cylinders = source.cylinders;
    heads = source.heads;
    sectors = source.sectors;
    clusterType = source.clusterType;
    ownerWord = source.ownerWord;
    mountedHere = source.mountedHere;
    mountedByOwner = source.mountedByOwner;
    clusterOwner = source.clusterOwner;
    entryWord = source.entryWord;
    stats = source.stats;
    prevStats = source.prevStats;
    baseStats = source.baseStats;
    // An atomic cannot be assigned from another one, so the value is loaded and stored.
    refreshInterval.store(source.refreshInterval.load());
    splitCount = source.splitCount;
    splitIndex = source.splitIndex;
    // Only the pointer is copied: the copy refers to the same controller as its source.
    controller = source.controller;
    logicalIndex = source.logicalIndex;
    controllerNumber = source.controllerNumber;
}

bool CHostDrive::Refresh() {
    // Another node owns the drive: its sectors are not ours to read.
    if (clusterType == CLUSTER_SHARED && ownerWord != 0) return false;
    const auto controllerNo = static_cast<uint16_t>(controllerNumber);
    const auto hostNumber = static_cast<uint8_t>(number);
    const PartitionGeometry geometry{cylinders, heads, sectors};
    HostOsVersion os;
    // Declared outside the block below so that the text lives as long as `os`, which is built from
    // it. Without an owner both keep their defaults.
    std::string osText;
    if (const CController* owner = OwnerUnderLock(*this); owner != nullptr) {
        osText = std::string(FixedTextView(owner->hostInfo.os.osText));
        os = HostOsVersion{osText, owner->hostInfo.os.osMajor, owner->hostInfo.os.osMinor};
    }
    return RefreshAndSwap(static_cast<HostDriveState&>(*this), [&](HostDriveState& s) {
        // Old results are cleared first because ReadPartitionsInto returns before it sets
        // `freeSpace` when the chain read fails; stale free space would otherwise stay beside the
        // new status.
        s.partitions = PartitionTable{};
        s.extendedTables.clear();
        s.logicalPartitions = 0;
        s.freeSpace = FreeSpace{};
        s.status = ReadPartitionsInto(controllerNo, hostNumber, geometry, os, s);
        return s.status == RESULT_OK;
    });
}

bool CHostDrive::IsSplit() const {
    // The answer comes from the logical drive's own host drive indices, not from `splitCount`, so
    // it needs a controller and a valid index; without them the drive counts as not split.
    if (controller == nullptr || logicalIndex < 0 ||
        static_cast<size_t>(logicalIndex) >= controller->logicalDrives.size())
        return false;
    return controller->logicalDrives[static_cast<size_t>(logicalIndex)].hostDriveIndices.size() > 1;
}

}  // namespace model
