// Freeing the enclosure slots of a drive's disks before the drive goes: the slots of the
// enclosure processors that hold them, then the records of the enclosures without processor.
#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "access/byte_order.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/controller/controller_records.h"
#include "model/devices/enclosure_status.h"
#include "model/drives/array_drive.h"
#include "model/drives/mirror_drive.h"

namespace model {

using ctrlaccess::GetU32;
using ctrlaccess::PutU32;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

bool Contains(const std::vector<int32_t>& disks, int32_t device) {
    return std::find(disks.begin(), disks.end(), device) != disks.end();
}

void AddDisksOf(const CController& c, int32_t logicalIndex, std::vector<int32_t>& disks) {
    if (logicalIndex < 0 || static_cast<size_t>(logicalIndex) >= c.logicalDrives.size()) return;
    for (const int32_t d : c.logicalDrives[static_cast<size_t>(logicalIndex)].members)
        if (d >= 0 && static_cast<size_t>(d) < c.devices.size() && !Contains(disks, d)) disks.push_back(d);
}

void AddMirrorDisks(const CController& c, const CMirrorDrive& m, std::vector<int32_t>& disks) {
    for (const int32_t member : m.logicalIndices) AddDisksOf(c, member, disks);
}

// The slots of one enclosure processor: the entries of `disks` become empty and the table
// is written back when one was there. The disks' links follow.
ResultCode ClearProcessorSlots(CController& c, size_t enclosure, const std::vector<int32_t>& disks) {
    CDevice& processor = c.devices[enclosure];
    std::vector<SepSlot> slots(processor.enclosureConfig.slotCount());
    size_t count = 0;
    if (!processor.ReadSepSlots(slots, count)) return processor.status;
    slots.resize(count);
    bool cleared = false;
    for (SepSlot& s : slots) {
        if (s.deviceIndex < 0 || !Contains(disks, s.deviceIndex)) continue;
        s.deviceIndex = -1;
        s.inUse = 0;
        cleared = true;
    }
    if (!cleared) return RESULT_OK;
    if (!processor.WriteSepSlots(slots)) return processor.status;
    for (const int32_t d : disks) {
        CDevice& disk = c.devices[static_cast<size_t>(d)];
        if (disk.enclosureIndex == static_cast<int32_t>(enclosure)) disk.enclosureIndex = disk.enclosureSlot = -1;
    }
    return RESULT_OK;
}

// The record of enclosure without processor `n`: the old record goes back first, then the
// record without the entries of `disks`, with the new count. The old record has released
// every entry it names by then, so when the new one is refused the old one is written
// again (the refusal stays the result) rather than leaving the enclosure with no entries.
ResultCode ClearTableSlots(CController& c, uint32_t n, const std::vector<int32_t>& disks) {
    const uint32_t selector = EnclosureTableLayout::kSelectorBase | n;
    std::array<uint8_t, ENCLOSURE_INFO_HEAD_SIZE> head{};
    PutU32(head, ENCLOSURE_INFO_SELECTOR_AT, selector);
    if (!c.ReadEnclosure(head)) return c.status;
    const uint32_t entries = GetU32(head, ENCLOSURE_INFO_COUNT_AT);
    if (entries == 0) return RESULT_OK;

    std::vector<uint8_t> record(EnclosureTableLayout::kHeadSize + EnclosureTableLayout::kEntrySize * entries, 0);
    PutU32(record, EnclosureTableLayout::kSelectorAt, selector);
    PutU32(record, EnclosureTableLayout::kEntryCountAt, entries);
    if (!c.ReadEnclosureSlots(record)) return c.status;
    const uint32_t answered = std::min(GetU32(record, EnclosureTableLayout::kEntryCountAt), entries);
    record.resize(EnclosureTableLayout::kHeadSize + EnclosureTableLayout::kEntrySize * answered);
    PutU32(record, EnclosureTableLayout::kSelectorAt, selector);
    PutU32(record, EnclosureTableLayout::kEntryCountAt, answered);

    std::vector<uint8_t> kept(record.begin(), record.begin() + EnclosureTableLayout::kEntriesAt);
    std::vector<int32_t> freed;
    for (uint32_t k = 0; k < answered; ++k) {
        const auto entry = std::span<const uint8_t>(record).subspan(
            EnclosureTableLayout::kEntriesAt + EnclosureTableLayout::kEntrySize * k, EnclosureTableLayout::kEntrySize);
        const int32_t device =
            c.FindDevice(entry[EnclosureTableLayout::kEntryChannelAt], entry[EnclosureTableLayout::kEntryTargetAt], 0);
        if (device >= 0 && Contains(disks, device)) {
            freed.push_back(device);
            continue;
        }
        kept.insert(kept.end(), entry.begin(), entry.end());
    }
    if (freed.empty()) return RESULT_OK;
    kept.resize(kept.size() + EnclosureTableLayout::kHeadSize - EnclosureTableLayout::kEntriesAt, 0);

    if (!c.WriteEnclosureSlots(record)) return c.status;
    PutU32(kept, EnclosureTableLayout::kEntryCountAt,
           static_cast<uint32_t>((kept.size() - EnclosureTableLayout::kHeadSize) / EnclosureTableLayout::kEntrySize));
    if (!c.WriteEnclosure(kept)) {
        const ResultCode refused = c.status;
        static_cast<void>(c.WriteEnclosure(record));  // putting the old table back: the refusal is the answer
        c.status = refused;
        return refused;
    }
    for (const int32_t d : freed) {
        CDevice& disk = c.devices[static_cast<size_t>(d)];
        disk.slotWord = disk.slotByte = -1;
    }
    return RESULT_OK;
}

// Frees the slots of `disks` (device indices): each enclosure processor that holds one of
// them, one at a time, then every record of an enclosure without processor. The first
// failing request ends it with its status.
ResultCode ClearSlotsOf(CController& c, const std::vector<int32_t>& disks) {
    if (disks.empty()) return RESULT_OK;
    for (size_t e = 0; e < c.devices.size(); ++e) {
        const CDevice& processor = c.devices[e];
        if (processor.isEnclosure == 0 || processor.IsIoProcessor()) continue;
        const bool holds = std::any_of(disks.begin(), disks.end(), [&](int32_t d) {
            return c.devices[static_cast<size_t>(d)].enclosureIndex == static_cast<int32_t>(e);
        });
        if (!holds) continue;
        if (const ResultCode rc = ClearProcessorSlots(c, e, disks); rc != RESULT_OK) return rc;
    }
    for (int32_t n = 0; n < c.enclosureCount; ++n)
        if (const ResultCode rc = ClearTableSlots(c, static_cast<uint32_t>(n), disks); rc != RESULT_OK) return rc;
    // No slot holds them now, also where a table entry went with the processor's slot.
    for (const int32_t d : disks) {
        CDevice& disk = c.devices[static_cast<size_t>(d)];
        disk.enclosureIndex = disk.enclosureSlot = disk.slotWord = disk.slotByte = -1;
    }
    return RESULT_OK;
}

// Runs `collect` to gather the disks, then frees their slots; no exception leaves it.
template <class Collect>
ResultCode ClearSlotsGuarded(CController* c, Collect collect) {
    if (c == nullptr) return AbsResult(ABS_INVALID_PARAMETER);
    try {
        std::vector<int32_t> disks;
        collect(*c, disks);
        return ClearSlotsOf(*c, disks);
    } catch (const std::bad_alloc&) {
        return AbsResult(ABS_NO_MEMORY);
    }
}

}  // namespace

// The disks of every component; a RAID-1 component gives those of all its members.
bool CArrayDrive::ClearEnclosureSlots() {
    status = ClearSlotsGuarded(controller, [this](const CController& c, std::vector<int32_t>& disks) {
        for (const int32_t li : logicalIndices) {
            if (li < 0 || static_cast<size_t>(li) >= c.logicalDrives.size()) continue;
            const int32_t mirror = c.logicalDrives[static_cast<size_t>(li)].mirrorIndex;
            if (mirror >= 0 && static_cast<size_t>(mirror) < c.mirrorDrives.size())
                AddMirrorDisks(c, c.mirrorDrives[static_cast<size_t>(mirror)], disks);
            else AddDisksOf(c, li, disks);
        }
    });
    return status == RESULT_OK;
}

bool CMirrorDrive::ClearEnclosureSlots() {
    status = ClearSlotsGuarded(
        controller, [this](const CController& c, std::vector<int32_t>& disks) { AddMirrorDisks(c, *this, disks); });
    return status == RESULT_OK;
}

}  // namespace model
