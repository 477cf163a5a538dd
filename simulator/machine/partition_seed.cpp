/*
 * Builds master boot records and writes them to the start of host drives. The seeding loop takes
 * the geometry from the base drive's capacity but the partition's length from the host drive's own
 * size, then writes the record at the host drive's start sector within the base drive's file.
 */
#include "simulator/machine/partition_seed.h"

#include <algorithm>

#include "simulator/le_bytes.h"
#include "simulator/machine/sector_store.h"
#include "simulator/record_layouts_disk.h"

namespace sim {
namespace {

constexpr uint32_t kLargestChsCylinder = 1023;

// A cylinder/head/sector address as a partition entry holds it: head, sector with the
// cylinder's bits 8-9 in its top bits, the cylinder's low byte. Cylinders beyond what the
// fields can hold read as the largest address.
void PutChs(std::span<uint8_t> e, size_t at, uint32_t cylinder, uint32_t head, uint32_t sector) {
    if (cylinder > kLargestChsCylinder) cylinder = kLargestChsCylinder;
    Put8(e, at, static_cast<uint8_t>(head));
    // Cylinder 677 (0x2A5) with sector 63 gives 0xBF here, 0x80 from the cylinder and 0x3F from
    // the sector, and 0xA5 in the next byte.
    Put8(e, at + 1, static_cast<uint8_t>((sector & 0x3F) | ((cylinder >> 2) & 0xC0)));
    Put8(e, at + 2, static_cast<uint8_t>(cylinder & 0xFF));
}

}  // namespace

HostGeometry HostDriveGeometry(uint32_t baseSectors) {
    if (baseSectors >= (1u << 21)) return {255, 63};
    return {64, 32};
}

std::array<uint8_t, 512> MasterBootRecord(uint32_t driveSectors, HostGeometry g, uint8_t type, bool active,
                                          uint32_t diskSignature) {
    using namespace master_boot_record;
    std::array<uint8_t, Bytes> mbr{};
    Put32(mbr, kSignatureAt, diskSignature);
    Put8(mbr, MarkAt, Mark0);
    Put8(mbr, MarkAt + 1, Mark1);
    const uint32_t cylinderSectors = uint32_t{g.heads} * g.sectors;
    const uint32_t cylinders = cylinderSectors ? driveSectors / cylinderSectors : 0;
    const uint32_t first = g.sectors;  // the first track stays for the boot record
    // Without room past the first track the subtraction below would wrap or give an empty
    // partition. The record still carries its signature and mark.
    if (type == 0 || cylinders == 0 || uint64_t{cylinders} * cylinderSectors <= first) return mbr;
    // With 64 heads of 32 sectors, a drive of 100000 sectors has 48 whole cylinders, so the count
    // is 98304 - 32 = 98272.
    const uint32_t count = cylinders * cylinderSectors - first;
    const std::span<uint8_t> e = std::span<uint8_t>(mbr).subspan(kEntriesAt, EntryBytes);
    Put8(e, BootAt, active ? Bootable : 0x00);
    PutChs(e, FirstChsAt, 0, 1, 1);
    Put8(e, TypeAt, type);
    PutChs(e, LastChsAt, cylinders - 1, g.heads - 1u, g.sectors);
    Put32(e, FirstSectorAt, first);
    Put32(e, SectorsAt, count);
    return mbr;
}

bool SeedPartitionTables(const Machine& m, const std::filesystem::path& root, std::string* error) {
    for (const auto& [number, c] : m.controllers) {
        for (const auto& [n, h] : c.hostDrives) {
            if (h.partitionType == 0 || h.foreign) continue;
            const uint32_t base = BaseCapacity(c, h.base);
            // Size 0 means the rest of the base drive after the start; a start at or past its end
            // gives 0 instead of wrapping.
            const uint32_t size = h.size ? h.size : (base > h.start ? base - h.start : 0);
            // Controller 1, drive 2 gives 0x5AD10102.
            const uint32_t signature = 0x5AD10000u | (static_cast<uint32_t>(number) << 8) | static_cast<uint32_t>(n);
            const auto mbr =
                MasterBootRecord(size, HostDriveGeometry(base), h.partitionType, h.partitionActive, signature);
            // The first failure ends the run, and records written before it stay.
            if (!WriteSectors(SectorFile(root, number, h.base), h.start, mbr, error)) return false;
        }
    }
    return true;
}

}  // namespace sim
