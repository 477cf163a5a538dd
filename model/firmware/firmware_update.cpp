/*
 * Loads a firmware image, plans where its sections go in the controller's flash and writes them
 * there block by block. Opening does the checks, reads back a section the controller keeps and
 * builds the plan; downloading writes or programs the image; closing releases the flash handle and
 * the buffers. The calls share their state through FirmwareFile, and transfers of flash data pass
 * through its single transfer buffer. On a local controller with a build up to
 * FIRMWARE_BUILD_FLASH_AREAS the image is already sent while opening, and the download step then
 * programs it. Otherwise the download step does the writing.
 */
#include "model/firmware/firmware_update.h"

#include <algorithm>
#include <new>

#include "access/byte_order.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/drives/drive_change_support.h"

namespace model {

using ctrlaccess::GetU16;
using ctrlaccess::GetU32;
using ctrlaccess::PutU16;
using ctrlaccess::PutU32;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// A block is one byte longer than its head and data together. That last byte lies outside the
// payload and is sent as zero.
constexpr uint32_t kBlockOverhead = TRANSFER_HEAD_SIZE + 1;

// Area numbers are passed to the controller as selectors, and they also decide which base address
// SendFirmwareBlock adds to an offset.
constexpr uint8_t kMainArea = 1;
constexpr uint8_t kSecondArea = 2;

// Section ids with a place of their own.
constexpr uint8_t kBootSectionId = 9;  // moved to the top of the main area, patched
// Counts as late only for these two firmware families, whereas section 27 is late for every
// family.
constexpr uint8_t kLateSectionA = 21;  // late section of firmware families 0 and 1
constexpr uint8_t kLateSectionB = 27;
// Smallest data length PlaceSection accepts for the boot section, whose last bytes
// PatchBootSection later overwrites with the trailer.
constexpr uint32_t kBootMinLength = 64;

bool Failed(ResultCode rc) { return rc != RESULT_OK; }

bool IsLateSection(const FirmwareTarget& target, uint8_t id) {
    return (id == kLateSectionA && (target.firmwareFamily == 0 || target.firmwareFamily == 1)) || id == kLateSectionB;
}

}  // namespace

// Builds the record shared by the close and program requests. Fields not set here stay zero, and
// the handle travels in the selector field.
FlashRecord MakeFlashRecord(uint32_t driverWord, int32_t handle) {
    FlashRecord r{};
    PutU32(r, TransferBlock::kTotalLengthAt, FLASH_RECORD_SIZE);
    PutU32(r, TransferBlock::kOneAt, 1);
    PutU32(r, TransferBlock::kDriverWordAt, driverWord);
    PutU32(r, TransferBlock::kSelectorAt, static_cast<uint32_t>(handle));
    return r;
}

// Sends one request of at most FIRMWARE_BLOCK_SIZE data bytes. For the reading kinds data is the
// destination, for the others the source. The selector's meaning depends on the kind: an area
// number, a section id or a flash handle. An empty span is valid and is what OpenArea uses.
ResultCode SendFirmwareBlock(const FirmwareTarget& target, FirmwareFile& file, BlockKind kind, uint32_t offset,
                             std::span<uint8_t> data, uint32_t selector) {
    if (data.size() > FIRMWARE_BLOCK_SIZE) return AbsResult(ABS_INVALID_PARAMETER);
    // ReleaseImage drops this buffer, so it is made again here if a call finds it too small.
    if (file.transfer.size() < TRANSFER_BUFFER_SIZE) {
        try {
            file.transfer.assign(TRANSFER_BUFFER_SIZE, 0);
        } catch (const std::bad_alloc&) {
            return AbsResult(ABS_NO_MEMORY);
        }
    }
    const auto length = static_cast<uint32_t>(data.size());
    const std::span<uint8_t> block = std::span(file.transfer).first(length + kBlockOverhead);
    // The buffer is reused from block to block. Clearing it keeps fields that this kind does not
    // set from carrying values of the previous request.
    std::fill(block.begin(), block.end(), 0);
    PutU32(block, TransferBlock::kTotalLengthAt, length + kBlockOverhead);
    PutU32(block, TransferBlock::kOneAt, 1);
    PutU32(block, TransferBlock::kDriverWordAt, target.driverWord);
    PutU32(block, TransferBlock::kDataOffsetAt, TRANSFER_HEAD_SIZE);
    PutU32(block, TransferBlock::kOffsetAt, offset);
    PutU32(block, TransferBlock::kLengthAt, length);
    block[TransferBlock::kFlagAt] = 1;
    const std::span<uint8_t> payload = block.subspan(TRANSFER_HEAD_SIZE, length);

    const bool reading = kind == BlockKind::ReadFlash || kind == BlockKind::ReadSection;
    // A write carries the sum of its payload. For a read the sum field stays zero here and is
    // compared after the answer has come back in the same block.
    if (!reading) {
        std::copy(data.begin(), data.end(), payload.begin());
        PutU32(block, TransferBlock::kSumAt, Checksum(payload, CHECKSUM_BYTE_SUM));
    }

    ResultCode rc = RESULT_OK;
    switch (kind) {
        case BlockKind::ReadFlash:
            // The offset goes out as given, without a base added. RunDownload therefore passes the
            // main area's base itself.
            PutU32(block, TransferBlock::kSelectorAt, selector);
            rc = ctrlaccess::DownloadFirmwareOp40(target.number, 0, block);
            break;
        case BlockKind::ReadSection:
            PutU32(block, TransferBlock::kSectionIdAt, selector);
            rc = ctrlaccess::DownloadFirmwareOp42(target.number, 0, block);
            break;
        case BlockKind::Write:
            // Above this build the controller is addressed by area, so the area's base is added:
            // offset 0x40 with base 0x1000 becomes 0x1040. Up to it, the selector argument is
            // ignored, the offset stays relative and the open flash handle takes the selector's
            // place.
            if (target.Build() > FIRMWARE_BUILD_FLASH_AREAS) {
                const uint32_t base = selector == kSecondArea ? target.SecondAreaBase() : target.MainAreaBase();
                PutU32(block, TransferBlock::kSelectorAt, selector);
                PutU32(block, TransferBlock::kOffsetAt, offset + base);
                rc = ctrlaccess::DownloadFirmwareOp41(target.number, 0, block);
            } else {
                PutU32(block, TransferBlock::kSelectorAt, static_cast<uint32_t>(file.flashHandle));
                rc = ctrlaccess::DownloadFirmwareOp46(target.number, 0, block);
            }
            break;
        case BlockKind::OpenArea:
            PutU32(block, TransferBlock::kSelectorAt, selector);
            rc = ctrlaccess::DownloadFirmwareOp4C(target.number, 0, block);
            break;
        case BlockKind::WriteSecondStore:
            // Uses the same request as an older build's Write, but whatever the build, and with
            // the handle supplied by the caller as selector.
            PutU32(block, TransferBlock::kSelectorAt, selector);
            rc = ctrlaccess::DownloadFirmwareOp46(target.number, 0, block);
            break;
    }
    if (Failed(rc)) return rc;
    if (reading) {
        // The caller's buffer is filled only after the sum agrees, so a failed read leaves data as
        // it was.
        if (Checksum(payload, CHECKSUM_BYTE_SUM) != GetU32(block, TransferBlock::kSumAt))
            return AbsResult(ABS_CHECKSUM);
        std::copy(payload.begin(), payload.end(), data.begin());
    }
    return RESULT_OK;
}

// Gets the handle that later writes, programming and closing need. On failure handle is not
// changed, so the caller's initial value remains.
ResultCode OpenFlashAccess(const FirmwareTarget& target, int32_t& handle) {
    // The flash state comes back in a value block: its word is the handle.
    auto state = ValueBlock(0);
    ResultCode rc = ctrlaccess::ReadFlashStateOp44(target.number, 0, state);
    // Just this one status leads to a second try, with 0xFFFFFFFF as the argument instead of 0.
    // Other errors are returned at once, and the second result is final.
    if (rc == ctrlaccess::ControllerResult(FLASH_STATE_RETRY_STATUS)) {
        state.fill(0);
        rc = ctrlaccess::ReadFlashStateOp44(target.number, 0xFFFFFFFF, state);
    }
    if (!Failed(rc)) handle = static_cast<int32_t>(GetU32(state, VALUE_BLOCK_WORD_AT));
    return rc;
}

ResultCode CloseFlashAccess(const FirmwareTarget& target, int32_t handle) {
    FlashRecord r = MakeFlashRecord(target.driverWord, handle);
    return ctrlaccess::FlashAccessOp48(target.number, 0, r);
}

// Programs what was sent under the handle. The second request is tried only if the controller
// itself refused the first and the caller supplied a record; DownloadFirmware passes none, so
// there the first result stands.
ResultCode ProgramFlash(const FirmwareTarget& target, int32_t handle, const FlashRecord* record) {
    FlashRecord r = MakeFlashRecord(target.driverWord, handle);
    ResultCode rc = ctrlaccess::FlashAccessOp47(target.number, 0, r);
    if (Failed(rc) && ctrlaccess::ResultLayer(rc) == ctrlaccess::LAYER_CONTROLLER && record != nullptr) {
        // Works on a copy, so the caller's const record stays unchanged.
        FlashRecord given = *record;
        rc = ctrlaccess::FlashAccessOp4F(target.number, 0, given);
    }
    return rc;
}

// Builds the header to be written from the one now in flash, so fields not replaced below keep the
// controller's values. The file supplies the flash word, bytes 18 and 22 and the version.
FirmwareHeader MakeFlashHeader(const FirmwareHeader& current, const FirmwareHeader& file, uint8_t infoFlag) {
    FirmwareHeader h = current;
    // Clears bit 0 of the file's flash word: 7 becomes 6. Bit 2 is left for WriteImage to clear in
    // its last step.
    PutU16(h.bytes, image_header::kFlashWord, static_cast<uint16_t>(file.FlashWord() & ~1u));
    h.bytes[image_header::kFlashByte18] = file.bytes[image_header::kFlashByte18];
    h.bytes[image_header::kFlashByte22] = file.bytes[image_header::kFlashByte22];
    h.bytes[image_header::kFlashByte21] = 255;
    PutU32(h.bytes, image_header::kVersion, file.Version());
    uint32_t word4 = GetU32(h.bytes, image_header::kWord4);
    // Changes the one flag bit to match infoFlag and keeps the other bits of the word.
    word4 = infoFlag != 0 ? (word4 | image_header::kInfoFlagBit) : (word4 & ~image_header::kInfoFlagBit);
    PutU32(h.bytes, image_header::kWord4, word4);
    return h;
}

namespace {

// Reads back the section the controller keeps (flag 0): its head, then its data.
ResultCode ReadKeptSection(const FirmwareTarget& target, FirmwareFile& file) {
    // In the flag tables only section 13 is ever marked as kept, and board rows 0 to 5 mark none,
    // in which case this loop sends nothing.
    for (size_t id = 0; id < FIRMWARE_SECTION_IDS; ++id) {
        if ((file.flags[id] & ~SECTION_SECOND_AREA) != SECTION_KEEP) continue;
        // FirmwareFile has room for one kept section, so a second one is refused rather than
        // overwriting the first.
        if (file.hasKept) return AbsResult(ABS_NO_FREE_SPACE);
        std::array<uint8_t, SECTION_HEAD_SIZE> head{};
        if (const ResultCode rc =
                SendFirmwareBlock(target, file, BlockKind::ReadSection, 0, head, static_cast<uint32_t>(id));
            Failed(rc))
            return rc;
        // The controller's answer is checked like the file's heads.
        const uint32_t headerLength = head[section_head::kHeaderLength];
        // The distance runs from this head to the next and includes the header: distance 1064 with
        // header length 64 means 1000 data bytes. The last section has no next head, so its own
        // length field is used. A distance below the header length would wrap the subtraction and
        // is refused first.
        const uint32_t distance = GetU32(head, section_head::kDistance);
        if (headerLength < SECTION_HEAD_SIZE) return AbsResult(ABS_PROTOCOL_ERROR);
        uint32_t length = 0;
        if (distance == LAST_SECTION_DISTANCE) {
            length = GetU32(head, section_head::kLength);
        } else {
            if (distance < headerLength) return AbsResult(ABS_PROTOCOL_ERROR);
            length = distance - headerLength;
        }
        // The data is read with a single request, which can carry no more than one block.
        if (length > FIRMWARE_BLOCK_SIZE) return AbsResult(ABS_NO_FREE_SPACE);
        std::vector<uint8_t> data(length);
        if (length > 0) {
            if (const ResultCode rc = SendFirmwareBlock(target, file, BlockKind::ReadSection, headerLength, data,
                                                        static_cast<uint32_t>(id));
                Failed(rc))
                return rc;
        }
        file.keptHead = head;
        file.keptData = std::move(data);
        file.keptHeaderLength = headerLength;
        file.hasKept = true;
        // From here on the section counts as handled: PlanLayout will not place a copy from the
        // file, and its final check for kept or required sections passes.
        file.flags[id] = SECTION_SKIP;
    }
    return RESULT_OK;
}

// The sections of a layout being planned, by where they go, and the cursors of both areas.
struct LayoutLists {
    // Sections are gathered by destination first, because places at the end of the main area can
    // be given out only once the sizes of all others are known.
    std::vector<PlannedSection> regular, boot, late, store;
    // Both cursors start behind the firmware header that WriteImage puts at offset 0 of each area.
    // They are 64 bits wide so that adding extents cannot wrap before the size checks.
    uint64_t mainCursor = FIRMWARE_HEADER_SIZE;
    uint64_t secondCursor = FIRMWARE_HEADER_SIZE;
    uint64_t secondSize = 0;
};

// The sizes of the main area and, on firmware that has one, of the second area.
void PlanAreaSizes(const FirmwareTarget& target, FirmwareFile& file, LayoutLists& lists) {
    // A second area is used only if the main area is at most 0x80000 bytes (512 KB) and both the
    // running build and the file's version are new enough. Otherwise secondSize stays 0 and every
    // section is kept out of it. The extension word counts KB: 512 gives 524288 bytes.
    const uint32_t mainSize = target.MainAreaSize();
    if (mainSize <= 0x80000 && target.Build() > FIRMWARE_BUILD_FLASH_AREAS && file.header.Version24() >= 0x170001)
        lists.secondSize = static_cast<uint64_t>(target.FlashExtensionWord()) * 1024;
    file.mainAreaSize = mainSize;
    file.secondAreaSize = static_cast<uint32_t>(std::min<uint64_t>(lists.secondSize, UINT32_MAX));
}

// The bytes a section downloads: the parts section compacted to this board's parts.
ResultCode SectionBytes(const FirmwareTarget& target, const FirmwareFile& file, const FirmwareSection& s,
                        std::vector<uint8_t>& bytes) {
    // A remote controller gets the parts section whole. For a local one the load address must lie
    // in the parts range, and placement then counts the compacted bytes, not the section's extent
    // in the file.
    if (s.id == PARTS_SECTION_ID && !target.remote) {
        if (s.loadAddress < PARTS_LOAD_FIRST || s.loadAddress > PARTS_LOAD_LAST)
            return AbsResult(ABS_COMPONENT_MISSING);
        const PartIdentity identity{target.typeCode, target.subtype, target.identityWord3};
        return CompactPartsSection(file.image, s, identity, bytes);
    }
    // Relies on the offset and extent staying inside the image, so the section chain must have
    // been parsed successfully before.
    const auto from = file.image.begin() + s.offset;
    bytes.assign(from, from + s.Extent());
    return RESULT_OK;
}

// Puts one section in its list: the second store, the end of the main area, the second
// area while it fits, or the main area in file order.
ResultCode PlaceSection(const FirmwareTarget& target, const FirmwareSection& s, uint8_t flag, PlannedSection p,
                        LayoutLists& lists) {
    // The tests below run from special to general. A late section goes to the second store if the
    // controller has one, and only otherwise to the end of the main area.
    const uint64_t extent = p.bytes.size();
    if (IsLateSection(target, s.id) && target.SecondStoreWord() != 0) {
        p.role = PlannedSection::Role::SecondStore;
        lists.store.push_back(std::move(p));
    } else if (s.id == kBootSectionId || IsLateSection(target, s.id)) {
        if (s.id == kBootSectionId && (s.dataLength < kBootMinLength || s.dataLength > FIRMWARE_BLOCK_SIZE))
            return AbsResult(ABS_FILE_IO);
        p.role = PlannedSection::Role::AtMainEnd;
        (s.id == kBootSectionId ? lists.boot : lists.late).push_back(std::move(p));
    } else if ((flag & SECTION_SECOND_AREA) != 0 && lists.secondSize > 0 &&
               lists.secondCursor + extent <= lists.secondSize) {
        // A section that does not fit falls through to the main area, but the cursor stays, so a
        // smaller one later in the file can still be placed here.
        p.area = kSecondArea;
        p.offset = static_cast<uint32_t>(lists.secondCursor);
        lists.secondCursor += extent;
        lists.regular.push_back(std::move(p));
    } else {
        p.area = kMainArea;
        // Clamping hides no overflow: mainCursor keeps the full value, and PlaceAtMainEnd refuses
        // any layout whose cursor passes the 32-bit area size.
        p.offset = static_cast<uint32_t>(std::min<uint64_t>(lists.mainCursor, UINT32_MAX));
        lists.mainCursor += extent;
        lists.regular.push_back(std::move(p));
    }
    return RESULT_OK;
}

// The boot section takes the top of the main area, the late sections go below it; the
// sections in file order must end below them.
ResultCode PlaceAtMainEnd(FirmwareFile& file, LayoutLists& lists) {
    // Works downwards from the area's end. With 524288 bytes, a boot section of 4096 gets offset
    // 520192 and a late one of 8192 gets 512000, which becomes mainAreaEnd. The cursor may equal
    // that value but not pass it.
    uint64_t mainEnd = file.mainAreaSize;
    for (auto* list : {&lists.boot, &lists.late}) {
        for (PlannedSection& p : *list) {
            if (p.bytes.size() > mainEnd) return AbsResult(ABS_NO_FREE_SPACE);
            mainEnd -= p.bytes.size();
            p.offset = static_cast<uint32_t>(mainEnd);
        }
    }
    if (lists.mainCursor > mainEnd) return AbsResult(ABS_NO_FREE_SPACE);
    file.mainAreaEnd = static_cast<uint32_t>(mainEnd);
    return RESULT_OK;
}

// Decides where every section goes and checks that the image fits: sections that may use
// the second area go there while they fit, the boot section and the late sections to the end
// of the main area (or the late ones to the second store), all others in file order.
ResultCode PlanLayout(const FirmwareTarget& target, FirmwareFile& file) {
    // Sends nothing to the controller, so a layout that fails leaves the flash untouched.
    // ReadKeptSection must have run before, as a flag still marked as kept is reported as a
    // missing component.
    LayoutLists lists;
    PlanAreaSizes(target, file, lists);
    // Sections are ticked off in a copy; file.flags takes the result only once the whole plan has
    // succeeded.
    SectionFlags flags = file.flags;
    for (size_t i = 0; i < file.sections.size(); ++i) {
        const FirmwareSection& s = file.sections[i];
        const uint8_t flag = flags[s.id];
        const uint8_t use = flag & ~SECTION_SECOND_AREA;
        if (use != SECTION_REQUIRED && use != SECTION_OPTIONAL) continue;
        flags[s.id] = SECTION_SKIP;  // a second copy of an id is not downloaded

        PlannedSection p;
        p.section = i;
        p.headerLength = s.headerLength;
        if (const ResultCode rc = SectionBytes(target, file, s, p.bytes); Failed(rc)) return rc;
        if (const ResultCode rc = PlaceSection(target, s, flag, std::move(p), lists); Failed(rc)) return rc;
    }

    // Known before anything is written: a required section the file lacks.
    for (uint8_t flag : flags) {
        // Placed sections have become SECTION_SKIP by now. An optional section the file lacks
        // still holds its flag and is accepted.
        const uint8_t use = flag & ~SECTION_SECOND_AREA;
        if (use == SECTION_KEEP || use == SECTION_REQUIRED) return AbsResult(ABS_COMPONENT_MISSING);
    }
    // The kept section follows the regular ones in the main area. It must be added before
    // PlaceAtMainEnd, or its bytes would be left out of the fit check.
    if (file.hasKept) {
        file.keptOffset = static_cast<uint32_t>(std::min<uint64_t>(lists.mainCursor, UINT32_MAX));
        lists.mainCursor += file.keptHeaderLength + file.keptData.size();
    }
    if (const ResultCode rc = PlaceAtMainEnd(file, lists); Failed(rc)) return rc;

    // The order matters to WriteImage, which follows the plan: late sections are written before
    // the boot section.
    file.plan.clear();
    for (auto* list : {&lists.regular, &lists.late, &lists.boot, &lists.store})
        for (PlannedSection& p : *list) file.plan.push_back(std::move(p));
    file.flags = flags;
    return RESULT_OK;
}

// A section's head at `offset` of its area, then its data in blocks from the header length on.
ResultCode WriteSectionBytes(const FirmwareTarget& target, FirmwareFile& file, BlockKind kind, std::span<uint8_t> bytes,
                             uint32_t headerLength, uint32_t selector, uint32_t offset) {
    // Needs at least headerLength bytes, and a header no shorter than SECTION_HEAD_SIZE. Header
    // bytes beyond that size are not sent.
    if (const ResultCode rc = SendFirmwareBlock(target, file, kind, offset, bytes.first(SECTION_HEAD_SIZE), selector);
        Failed(rc))
        return rc;
    const std::span<uint8_t> data = bytes.subspan(headerLength);
    // Two and a half blocks of data take three sends, the last one shorter. Empty data sends the
    // head alone.
    for (size_t at = 0; at < data.size(); at += FIRMWARE_BLOCK_SIZE) {
        const size_t n = std::min(FIRMWARE_BLOCK_SIZE, data.size() - at);
        if (const ResultCode rc = SendFirmwareBlock(
                target, file, kind, offset + headerLength + static_cast<uint32_t>(at), data.subspan(at, n), selector);
            Failed(rc))
            return rc;
    }
    return RESULT_OK;
}

// The trailer the boot section carries at its end, from the header written to the flash.
void PatchBootSection(const FirmwareTarget& target, const FirmwareFile& file, const FirmwareHeader& header,
                      PlannedSection& p) {
    // The span looks into p.bytes, so the trailer replaces the section's last bytes and its size
    // stays the same.
    std::span<uint8_t> t = std::span(p.bytes).last(BootTrailer::kSize);
    t[BootTrailer::kTwoAt] = 2;
    t[BootTrailer::kOneAt] = 1;
    t[BootTrailer::kHeaderByte23At] = header.bytes[image_header::kFlashByte23];
    t[BootTrailer::kHeaderByte20At] = header.bytes[image_header::kFlashByte20];
    PutU32(t, BootTrailer::kTagAt, BootTrailer::kTag);
    // Packs two fields into one word: word 0 in the low half and the low 16 bits of word 4 in the
    // high half, so 0x1234 and 0xABCD give 0xABCD1234.
    PutU32(t, BootTrailer::kHeaderWordsAt,
           GetU16(header.bytes, image_header::kWord0) | (GetU32(header.bytes, image_header::kWord4) << 16));
    PutU16(t, BootTrailer::kTypeCodeAt, static_cast<uint16_t>(target.typeCode >> 4));
    PutU16(t, BootTrailer::kHeaderWord8At, GetU16(header.bytes, image_header::kWord8));
    // Distance from mainAreaEnd to the end of this section, so the layout must be final. Offset
    // 520192 plus 4096 bytes, less a mainAreaEnd of 512000, gives 12288.
    PutU32(t, BootTrailer::kEndOffsetAt, p.offset + static_cast<uint32_t>(p.bytes.size()) - file.mainAreaEnd);
}

// Writes in a fixed order: open the areas, regular sections, the kept section, the headers, the
// sections at the main area's end, and last the flash word. Each step returns on its first error,
// and RunDownload then restores the old main header.
ResultCode WriteImage(const FirmwareTarget& target, FirmwareFile& file, const FirmwareHeader& header) {
    if (target.Build() >= FIRMWARE_BUILD_FLASH_AREAS || target.remote) {
        for (uint8_t area : {kMainArea, kSecondArea}) {
            if (area == kSecondArea && file.secondAreaSize == 0) continue;
            if (const ResultCode rc = SendFirmwareBlock(target, file, BlockKind::OpenArea, 0, {}, area); Failed(rc))
                return rc;
        }
    }
    for (PlannedSection& p : file.plan) {
        if (p.role != PlannedSection::Role::Regular) continue;
        if (const ResultCode rc =
                WriteSectionBytes(target, file, BlockKind::Write, p.bytes, p.headerLength, p.area, p.offset);
            Failed(rc))
            return rc;
    }
    if (file.hasKept) {
        // Rebuilds the section as one run of bytes, with the data starting at its header length,
        // because WriteSectionBytes expects that shape.
        std::vector<uint8_t> kept(file.keptHeaderLength + file.keptData.size(), 0);
        std::copy(file.keptHead.begin(), file.keptHead.end(), kept.begin());
        std::copy(file.keptData.begin(), file.keptData.end(), kept.begin() + file.keptHeaderLength);
        if (const ResultCode rc = WriteSectionBytes(target, file, BlockKind::Write, kept, file.keptHeaderLength,
                                                    kMainArea, file.keptOffset);
            Failed(rc))
            return rc;
    }

    FirmwareHeader main = header;
    if (const ResultCode rc = SendFirmwareBlock(target, file, BlockKind::Write, 0, main.bytes, kMainArea); Failed(rc))
        return rc;
    if (file.secondAreaSize > 0) {
        // Only the second area's header carries the area size and the magic value; the main header
        // goes out without these changes.
        FirmwareHeader copy = header;
        PutU32(copy.bytes, image_header::kSecondAreaSize, file.secondAreaSize);
        PutU32(copy.bytes, image_header::kSecondAreaMagic, SECOND_AREA_MAGIC);
        if (const ResultCode rc = SendFirmwareBlock(target, file, BlockKind::Write, 0, copy.bytes, kSecondArea);
            Failed(rc))
            return rc;
    }

    for (PlannedSection& p : file.plan) {
        if (p.role != PlannedSection::Role::AtMainEnd) continue;
        const bool bootSection = file.sections[p.section].id == kBootSectionId;
        PlannedSection patched;
        PlannedSection* out = &p;
        if (bootSection) {
            // The trailer goes into a copy, so the plan keeps the bytes prepared from the file.
            patched = p;
            PatchBootSection(target, file, header, patched);
            out = &patched;
        }
        if (const ResultCode rc = WriteSectionBytes(target, file, BlockKind::Write, out->bytes, out->headerLength,
                                                    kMainArea, out->offset);
            Failed(rc))
            return rc;
    }

    // The last write marks the new header complete: its flash word, written in place.
    if (target.Build() >= FIRMWARE_BUILD_FLASH_AREAS) {
        FirmwareHeader complete = header;
        // Clears bit 2 and nothing else: a word of 6 becomes 2. The header written earlier still
        // had the bit as the file gave it, so an interrupted download never reaches this state.
        PutU16(complete.bytes, image_header::kFlashWord, static_cast<uint16_t>(header.FlashWord() & ~4u));
        const std::span<uint8_t> word = std::span(complete.bytes).subspan(image_header::kFlashWord, sizeof(uint16_t));
        for (uint8_t area : {kMainArea, kSecondArea}) {
            if (area == kSecondArea && file.secondAreaSize == 0) continue;
            if (const ResultCode rc =
                    SendFirmwareBlock(target, file, BlockKind::Write, image_header::kFlashWord, word, area);
                Failed(rc))
                return rc;
        }
    }
    return RESULT_OK;
}

// Reads the current header before writing anything, both as the base of the new one and as the
// copy to put back. If that read fails, the flash has not been touched.
ResultCode RunDownload(const FirmwareTarget& target, FirmwareFile& file) {
    FirmwareHeader current;
    if (const ResultCode rc =
            SendFirmwareBlock(target, file, BlockKind::ReadFlash, target.MainAreaBase(), current.bytes, kMainArea);
        Failed(rc))
        return rc;
    const FirmwareHeader header = MakeFlashHeader(current, file.header, target.infoFlag);
    const ResultCode rc = WriteImage(target, file, header);
    if (Failed(rc)) {
        // Put the old header back so the controller still starts its old firmware; the
        // first error is the one reported.
        static_cast<void>(SendFirmwareBlock(target, file, BlockKind::Write, 0, current.bytes, kMainArea));
        return rc;
    }
    file.downloaded = true;
    return RESULT_OK;
}

// Sends the sections planned for the second store through the flash handle, each at offset 0, and
// then issues one closing request. Finding none in the plan is an error, since the caller comes
// here only if the controller has such a store.
ResultCode WriteSecondStore(const FirmwareTarget& target, FirmwareFile& file) {
    bool any = false;
    for (PlannedSection& p : file.plan) {
        if (p.role != PlannedSection::Role::SecondStore) continue;
        any = true;
        if (const ResultCode rc = WriteSectionBytes(target, file, BlockKind::WriteSecondStore, p.bytes, p.headerLength,
                                                    static_cast<uint32_t>(file.flashHandle), 0);
            Failed(rc))
            return rc;
    }
    if (!any) return AbsResult(ABS_COMPONENT_MISSING);
    auto word = ValueBlock(target.driverWord);
    return ctrlaccess::ReadFlashOp4D(target.number, word);
}

// Leaves flashHandle alone, so a handle must be closed before or it stays open at the controller.
// The path, header, flags and refusal text also survive.
void ReleaseImage(FirmwareFile& file) {
    file.open = false;
    file.downloaded = false;
    file.image.clear();
    file.image.shrink_to_fit();
    file.sections.clear();
    file.transfer.clear();
    file.transfer.shrink_to_fit();
    file.plan.clear();
    file.hasKept = false;
    file.keptHead.fill(0);
    file.keptData.clear();
    file.keptHeaderLength = 0;
    file.keptOffset = 0;
    file.mainAreaSize = 0;
    file.secondAreaSize = 0;
    file.mainAreaEnd = 0;
}

}  // namespace

// Checks the file completely before the new image causes any request to the controller. A failure
// after OpenFlashAccess leaves the handle in file, so the caller must still call CloseFirmwareFile
// to release it.
ResultCode OpenFirmwareFile(const FirmwareTarget& target, FirmwareFile& file) {
    static_cast<void>(CloseFirmwareFile(target, file));  // a fresh start: what an earlier file left is let go
    file.refusal.clear();
    if (!ChooseSectionFlags(target.BoardByte(), target.family, file.flags)) return AbsResult(ABS_NOT_SUPPORTED);
    try {
        file.transfer.assign(TRANSFER_BUFFER_SIZE, 0);
    } catch (const std::bad_alloc&) {
        return AbsResult(ABS_NO_MEMORY);
    }
    std::string reason;
    // Records a message with the file's name for faults of the file itself. Controller errors
    // further down return their code with refusal left empty.
    auto refuse = [&](ResultCode rc, const std::string& why) {
        file.refusal = file.Name() + ": " + why;
        return rc;
    };
    if (const ResultCode rc = ReadFirmwareImage(file.path, file.image, &reason); Failed(rc))
        return reason.empty() ? rc : refuse(rc, reason);
    if (!file.header.Load(file.image)) return refuse(AbsResult(ABS_FILE_OPEN), ShortHeaderText());
    if (!ImageChecksumValid(file.image))
        return refuse(AbsResult(ABS_CHECKSUM),
                      "the image's checksum is not the one its header gives: the file is damaged");
    if (const ResultCode rc = ParseSectionChain(file.image, file.sections, reason); Failed(rc))
        return refuse(rc, reason);

    if (!target.remote) {
        auto word = ValueBlock(target.driverWord);
        if (const ResultCode rc = ctrlaccess::WriteDeviceOp2F(target.number, word); Failed(rc)) return rc;
    }
    // Must precede PlanLayout, which needs the kept section's size to reserve room for it.
    if (const ResultCode rc = ReadKeptSection(target, file); Failed(rc)) return rc;
    if (const ResultCode rc = PlanLayout(target, file); Failed(rc)) return rc;
    if (!target.remote) {
        int32_t handle = NO_FLASH_HANDLE;
        if (const ResultCode rc = OpenFlashAccess(target, handle); Failed(rc)) return rc;
        // Stored before the download below, because writes on these builds take the handle from
        // file.
        file.flashHandle = handle;
        if (target.Build() <= FIRMWARE_BUILD_FLASH_AREAS) {
            if (const ResultCode rc = RunDownload(target, file); Failed(rc)) return rc;
        }
    }
    // Set only after every step has succeeded; DownloadFirmware refuses to run without it.
    file.open = true;
    return RESULT_OK;
}

ResultCode DownloadFirmware(const FirmwareTarget& target, FirmwareFile& file) {
    if (!file.open) return AbsResult(ABS_INVALID_PARAMETER);
    ResultCode rc = RESULT_OK;
    // The second branch has no image to write: RunDownload already ran while the file was opened,
    // so programming is all that remains.
    if (target.remote || target.Build() > FIRMWARE_BUILD_FLASH_AREAS) rc = RunDownload(target, file);
    else rc = ProgramFlash(target, file.flashHandle, nullptr);
    if (Failed(rc)) return rc;
    // Reached only when the main flash has succeeded.
    if (target.SecondStoreWord() != 0) rc = WriteSecondStore(target, file);
    return rc;
}

// May be called at any time, also on a file never opened: without a handle it sends nothing and
// returns RESULT_OK. The buffers are released even if the controller refuses the close, and that
// error is returned.
ResultCode CloseFirmwareFile(const FirmwareTarget& target, FirmwareFile& file) {
    ResultCode rc = RESULT_OK;
    if (file.flashHandle != NO_FLASH_HANDLE) {
        // The handle is forgotten either way: a second close could not release it either.
        rc = CloseFlashAccess(target, file.flashHandle);
        file.flashHandle = NO_FLASH_HANDLE;
    }
    ReleaseImage(file);
    return rc;
}

}  // namespace model
