// Flash requests of a firmware update: the flash access handle (state read, program,
// close), area opening, and the transfer blocks that read and write the flash.
//
// Transfer block: u32 0 total length = data length + 44 | u32 4 = 1 | u32 12 = 43 (data
// offset) | u32 16 section id | u32 24 area or flash handle | u32 28 flash offset | u32 32
// data length | u32 36 byte sum of the data | byte 40 = 1 | data from byte 43. The 44-byte
// records of program, close and area opening are such blocks without data {44, 1, driver
// word, ...}: the handle or area in the selector word at 24.
//
// Builds up to 0x130000 have no area writes: the update loads the main area's image through
// the flash handle (0x46, offsets in the main area) and the program request (0x47, or 0x4F
// with the caller's record) has the controller write it into the main area. Handle writes
// after the program, and every handle write of a later build, go to the second store.
#include <algorithm>

#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/machine/flash_store.h"
#include "simulator/record_layouts.h"

namespace sim {
namespace {

using flash_block::DataAt, flash_block::RecordBytes;
constexpr uint32_t kMaxData = 2048;

// The block's own length words must agree with the buffer; false (and the call failed)
// otherwise. `length` gets the data length.
bool BlockConsistent(FirmwareCall& c, uint32_t& length) {
    std::span<const uint8_t> b = c.data;
    using namespace flash_block;
    length = b.size() >= RecordBytes ? Get32(b, LengthAt) : 0;
    if (b.size() < RecordBytes || Get32(b, TotalLengthAt) != b.size() || length + RecordBytes != b.size() ||
        Get32(b, OneAt) != 1 || Get32(b, DataOffsetAt) != DataAt || b[FlagAt] != 1) {
        c.Fail(FW_FLASH_BAD_BLOCK, static_cast<uint32_t>(b.size()));
        return false;
    }
    return true;
}

// The handle in a 44-byte record must be the open one.
bool HandleMatches(FirmwareCall& c, uint32_t given) {
    const auto& h = c.controller.flash.handle;
    if (!h || static_cast<uint32_t>(*h) != given) {
        c.Fail(FW_FLASH_BAD_HANDLE, given);
        return false;
    }
    return true;
}

void ReadFlashState(FirmwareCall& c) {
    FlashStore& f = c.controller.flash;
    if (!f.handle) {
        f.loaded.clear();  // a new access starts with nothing loaded or programmed
        f.accessProgrammed = false;
        f.handle = f.nextHandle++;
        c.changed = true;
    }
    Put32(c.data, flash_block::StateHandleAt, static_cast<uint32_t>(*f.handle));
}

// With no image loaded the only thing to program is a settings store prepared for it
// (firmware_handlers_settings.cpp); anything else is a program out of sequence.
void Program(FirmwareCall& c) {
    const uint32_t given = Get32(c.data, flash_block::SelectorAt);
    if (!HandleMatches(c, given)) return;
    FlashStore& f = c.controller.flash;
    if (f.loaded.empty()) {
        if (!c.controller.settingsStore.prepared) return c.Fail(FW_FLASH_NOT_LOADED, given);
    } else if (!f.ProgramLoaded()) {
        return c.Fail(FW_FLASH_BAD_ADDRESS, f.loaded.rbegin()->first);
    }
    ++f.programmed;
    c.changed = true;
}

void CloseAccess(FirmwareCall& c) {
    if (!HandleMatches(c, Get32(c.data, flash_block::SelectorAt))) return;
    c.controller.flash.EndAccess();
    c.changed = true;
}

// A handle write of an older build before its program: part of the main area's image.
void LoadImage(FirmwareCall& c, uint32_t offset, std::span<const uint8_t> in) {
    FlashStore& f = c.controller.flash;
    if (static_cast<uint64_t>(offset) + in.size() > f.mainSize) return c.Fail(FW_FLASH_BAD_ADDRESS, offset);
    size_t added = 0;
    for (size_t i = 0; i < in.size(); ++i) added += f.loaded.count(offset + static_cast<uint32_t>(i)) ? 0 : 1;
    if (!f.RoomFor(added)) return c.Fail(FW_FLASH_BAD_ADDRESS, offset);
    for (size_t i = 0; i < in.size(); ++i) f.loaded[offset + static_cast<uint32_t>(i)] = in[i];
    c.changed = true;
}

void OpenArea(FirmwareCall& c) {
    const uint32_t area = Get32(c.data, flash_block::SelectorAt);
    if (area != 1 && area != 2) return c.Fail(FW_FLASH_BAD_ADDRESS, area);
    c.controller.flash.areaOpen[area] = true;
    c.changed = true;
}

void ReadBlock(FirmwareCall& c) {
    uint32_t length = 0;
    if (!BlockConsistent(c, length)) return;
    const uint32_t offset = Get32(c.data, flash_block::OffsetAt);
    std::span<uint8_t> out = c.data.subspan(DataAt, length);
    FlashStore& f = c.controller.flash;
    if (c.subOpcode == 0x40) {
        if (static_cast<uint64_t>(offset) + length > FlashStore::kFlashLimit)
            return c.Fail(FW_FLASH_BAD_ADDRESS, offset);
        const std::vector<uint8_t> got = f.Read(offset, length);
        std::copy(got.begin(), got.end(), out.begin());
    } else {
        auto it = f.held.find(Get32(c.data, flash_block::SectionAt));
        if (it == f.held.end()) return c.Fail(FW_FLASH_NO_SECTION, Get32(c.data, flash_block::SectionAt));
        if (static_cast<uint64_t>(offset) + length > it->second.size()) return c.Fail(FW_FLASH_BAD_ADDRESS, offset);
        std::copy_n(it->second.begin() + offset, length, out.begin());
    }
    uint32_t sum = FlashByteSum(out);
    if (f.badSumReadIn > 0) {
        c.changed = true;  // the countdown moved
        if (--f.badSumReadIn == 0) ++sum;
    }
    Put32(c.data, flash_block::SumAt, sum);
}

void WriteBlock(FirmwareCall& c) {
    uint32_t length = 0;
    if (!BlockConsistent(c, length)) return;
    const uint32_t offset = Get32(c.data, flash_block::OffsetAt);
    const uint32_t selector = Get32(c.data, flash_block::SelectorAt);
    std::span<const uint8_t> in = std::span<const uint8_t>(c.data).subspan(DataAt, length);
    if (FlashByteSum(in) != Get32(c.data, flash_block::SumAt))
        return c.Fail(FW_FLASH_BAD_BLOCK, Get32(c.data, flash_block::SumAt));
    if (static_cast<uint64_t>(offset) + length > FlashStore::kFlashLimit) return c.Fail(FW_FLASH_BAD_ADDRESS, offset);
    FlashStore& f = c.controller.flash;
    if (f.failWriteIn > 0 && --f.failWriteIn == 0) {
        c.changed = true;
        return c.Fail(f.failStatus, offset);
    }
    if (c.subOpcode == 0x41) {
        if (selector != 1 && selector != 2) return c.Fail(FW_FLASH_BAD_ADDRESS, selector);
        if (!f.areaOpen[selector]) return c.Fail(FW_FLASH_NOT_OPENED, selector);
        if (!f.RoomFor(length)) return c.Fail(FW_FLASH_BAD_ADDRESS, offset);
        f.Write(offset, in);
    } else {
        if (!HandleMatches(c, selector)) return;
        if (LoadsThroughHandle(c.controller.firmwareBuild) && !f.accessProgrammed) return LoadImage(c, offset, in);
        if (static_cast<uint64_t>(offset) + length > FlashStore::kSecondStoreLimit)
            return c.Fail(FW_FLASH_BAD_ADDRESS, offset);
        if (f.secondStore.size() < offset + length) f.secondStore.resize(offset + length, 0xFF);
        std::copy(in.begin(), in.end(), f.secondStore.begin() + offset);
    }
    c.changed = true;
}

// Ends the second store's writes of the open access; the 4 bytes (the driver word) come back
// as they were sent.
void EndSecondStore(FirmwareCall& c) {
    if (!c.controller.flash.handle) return c.Fail(FW_FLASH_BAD_HANDLE, 0);
}

constexpr FirmwareHandler kFlashHandlers[] = {
    {.subOpcode = 0x40,
     .name = "read flash",
     .minLength = RecordBytes,
     .maxLength = RecordBytes + kMaxData,
     .address = kCtl,
     .run = ReadBlock},
    {.subOpcode = 0x41,
     .name = "write flash area",
     .minLength = RecordBytes,
     .maxLength = RecordBytes + kMaxData,
     .address = kCtl,
     .run = WriteBlock},
    {.subOpcode = 0x42,
     .name = "read held section",
     .minLength = RecordBytes,
     .maxLength = RecordBytes + kMaxData,
     .address = kCtl,
     .run = ReadBlock},
    {.subOpcode = 0x44,
     .name = "read flash state",
     .minLength = 4,
     .maxLength = 4,
     .address = kCtl,
     .run = ReadFlashState},
    {.subOpcode = 0x46,
     .name = "write through flash handle",
     .minLength = RecordBytes,
     .maxLength = RecordBytes + kMaxData,
     .address = kCtl,
     .run = WriteBlock},
    {.subOpcode = 0x47,
     .name = "program flash",
     .minLength = RecordBytes,
     .maxLength = RecordBytes,
     .address = kCtl,
     .run = Program},
    {.subOpcode = 0x48,
     .name = "close flash access",
     .minLength = RecordBytes,
     .maxLength = RecordBytes,
     .address = kCtl,
     .run = CloseAccess},
    {.subOpcode = 0x4C,
     .name = "open flash area",
     .minLength = RecordBytes,
     .maxLength = RecordBytes,
     .address = kCtl,
     .run = OpenArea},
    {.subOpcode = 0x4D,
     .name = "end second store",
     .minLength = 4,
     .maxLength = 4,
     .address = kCtl,
     .run = EndSecondStore},
    {.subOpcode = 0x4F,
     .name = "program flash from record",
     .minLength = RecordBytes,
     .maxLength = RecordBytes,
     .address = kCtl,
     .run = Program},
};

}  // namespace

std::span<const FirmwareHandler> FlashHandlers() { return kFlashHandlers; }

}  // namespace sim
