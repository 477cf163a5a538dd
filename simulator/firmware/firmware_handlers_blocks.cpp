// Host drive block reads and writes (class 9, services 1 and 2). The request names the host
// drive (u16 at request byte 10), the first block (u32 at 12) and the block count (u32 at
// 16); the blocks travel in the data block. Sectors live in the base drive's sparse file at
// the host drive's start offset (sector_store.h).
#include "platform/machine/machine_root.h"
#include "simulator/firmware/drive_admin.h"
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/machine/sector_store.h"
#include "simulator/record_layouts_driver.h"

namespace sim {
namespace {

constexpr uint32_t kMaxBlocks = 2048;  // 1 MB a request, more than any caller moves at once

struct Extent {
    int base = 0;
    uint64_t first = 0;  // on the base drive
};

// Checks the request against the host drive; false (the call failed) when it does not fit.
bool LocateExtent(FirmwareCall& c, Extent& out) {
    using namespace firmware_request;
    uint16_t number = Get16(c.request, HostDriveAt);
    uint32_t first = Get32(c.request, FirstBlockAt), count = Get32(c.request, BlockCountAt);
    auto it = c.controller.hostDrives.find(number);
    if (it == c.controller.hostDrives.end() || it->second.foreign) {
        c.Fail(FW_DRIVE_NOT_EXIST, number);
        return false;
    }
    const HostDrive& h = it->second;
    if (h.unloaded) {  // off line for the server (drive_admin.h)
        c.Fail(FW_DRIVE_OFF_LINE, number);
        return false;
    }
    if (count == 0 || count > kMaxBlocks) {
        c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
        return false;
    }
    uint64_t base = BaseCapacity(c.controller, h.base);
    uint64_t size = h.size ? h.size : (base > h.start ? base - h.start : 0);
    if (uint64_t{first} + count > size) {
        c.Fail(FW_COMMON_ERROR, first);
        return false;
    }
    out.base = h.base;
    out.first = uint64_t{h.start} + first;
    return true;
}

// Counted into the statistics (io_statistics.h). The store keeps the counts apart from the
// machine file, so a block transfer leaves the machine unchanged.
void CountBlocks(FirmwareCall& c, bool write) {
    CountHostIo(c.controller, Get16(c.request, firmware_request::HostDriveAt), write,
                Get32(c.request, firmware_request::BlockCountAt));
}

void ReadBlocks(FirmwareCall& c) {
    Extent e;
    if (!LocateExtent(c, e)) return;
    auto file = SectorFile(platform::machine::MachineRoot(), c.controller.number, e.base);
    if (!ReadSectors(file, e.first, c.data))
        return c.Fail(FW_COMMON_ERROR, Get32(c.request, firmware_request::FirstBlockAt));
    CountBlocks(c, false);
}

void WriteBlocks(FirmwareCall& c) {
    Extent e;
    if (!LocateExtent(c, e)) return;
    auto file = SectorFile(platform::machine::MachineRoot(), c.controller.number, e.base);
    if (!WriteSectors(file, e.first, c.data))
        return c.Fail(FW_COMMON_ERROR, Get32(c.request, firmware_request::FirstBlockAt));
    CountBlocks(c, true);
}

constexpr FirmwareHandler kBlockHandlers[] = {
    {.service = SVC_READ_BLOCKS,
     .name = "read host drive blocks",
     .minLength = 0,
     .maxLength = 0xFFFFFFFF,
     .address = AddressKind::Any,
     .run = ReadBlocks},
    {.service = SVC_WRITE_BLOCKS,
     .name = "write host drive blocks",
     .minLength = 0,
     .maxLength = 0xFFFFFFFF,
     .address = AddressKind::Any,
     .run = WriteBlocks},
};

}  // namespace

std::span<const FirmwareHandler> BlockHandlers() { return kBlockHandlers; }

}  // namespace sim
