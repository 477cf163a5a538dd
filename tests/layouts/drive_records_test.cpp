// The drive configuration records: where the simulated firmware puts each field and where
// the access and object libraries read it.

#include <gtest/gtest.h>

#include "access/composite_requests.h"
#include "model/drives/array_record.h"
#include "model/drives/drive_table.h"
#include "model/drives/hot_fix_access.h"
#include "model/drives/parity_verify.h"
#include "model/drives/partition_table.h"
#include "model/scan/host_cluster_record.h"
#include "simulator/record_layouts_disk.h"
#include "simulator/record_layouts_drives.h"
#include "tests/layouts/same_value.h"

namespace {

namespace ca = ctrlaccess;

// Compares the drive configuration records as the simulated firmware lays them out with the way
// the access and object libraries read them: logical drives, the drive table, arrays, error lists,
// host drive clusters and the master boot record. Each test fills a local table with the
// simulator's constant first and the library's second, then has the whole table compared in one
// call. Two library namespaces take part, ctrlaccess for request layouts and model for the object
// library's records, and one table may draw on both. No state passes between the tests.
TEST(DriveRecordsTest, LogicalDriveRecordsAreTheSame) {
    using Newest = ca::LogicalDriveInfoLayout;
    using Oldest = ca::LogicalDriveInfoOldestLayout;
    namespace lr = sim::logical_record;
    namespace lo = sim::logical_record_oldest;
    // The newest logical drive record and the oldest one are separate layouts and must be kept
    // apart, even where fields share a name. Last status, flags, block size and component status
    // are compared for the newest layout only. StateAt + 1 stands for the end of the newest
    // record, as its state is one closing byte: a state at offset 57 would mean a size of 58. The
    // build rows place a device's address by head size, entry size and inner offset; with 12, 8
    // and 4, the second device's address would be at 12 + 8 + 4 = 24.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(lr::ChainNameAt, Newest::kChainNameAt),
        SAME_VALUE(lr::NameBytes, ca::LogicalDriveRecordLayout::kNameSize),
        SAME_VALUE(lr::ChainCountAt, Newest::kMemberCountAt),
        SAME_VALUE(lr::LastStatusAt, Newest::kLastStatusAt),
        SAME_VALUE(lr::RemovableAt, Newest::kRemovableAt),
        SAME_VALUE(lr::ReadOnlyAt, Newest::kReadOnlyAt),
        SAME_VALUE(lr::FlagsAt, Newest::kDriveFlagsAt),
        SAME_VALUE(lr::CapacityAt, Newest::kCapacityAt),
        SAME_VALUE(lr::BlockSizeAt, Newest::kBlockSizeAt),
        SAME_VALUE(lr::DisksAt, Newest::kDiskCountAt),
        SAME_VALUE(lr::NextAt, Newest::kNextMemberAt),
        SAME_VALUE(lr::KindAt, Newest::kKindAt),
        SAME_VALUE(lr::ComponentStatusAt, Newest::kComponentStatusAt),
        SAME_VALUE(lr::NameAt, Newest::kNameAt),
        SAME_VALUE(lr::StateAt, Newest::kDriveStateAt),
        SAME_VALUE(lr::StateAt + 1, ca::LOGICAL_DRIVE_INFO_SIZE),
        SAME_VALUE(lo::ChainNameAt, Oldest::kChainNameAt),
        SAME_VALUE(lo::ChainCountAt, Oldest::kMemberCountAt),
        SAME_VALUE(lo::RemovableAt, Oldest::kRemovableAt),
        SAME_VALUE(lo::ReadOnlyAt, Oldest::kReadOnlyAt),
        SAME_VALUE(lo::CapacityAt, Oldest::kCapacityAt),
        SAME_VALUE(lo::DisksAt, Oldest::kDiskCountAt),
        SAME_VALUE(lo::NextAt, Oldest::kNextMemberAt),
        SAME_VALUE(lo::KindAt, Oldest::kKindAt),
        SAME_VALUE(lo::NameAt, Oldest::kNameAt),
        SAME_VALUE(lo::StateAt, Oldest::kDriveStateAt),
        SAME_VALUE(sim::drive_members::AddressAt, ca::LOGICAL_DRIVE_MEMBER_ADDRESS_AT),
        SAME_VALUE(sim::logical_build::NumberAt, ca::BUILD_DRIVE_AT),
        SAME_VALUE(sim::logical_build::CountAt, ca::BUILD_COUNT_AT),
        SAME_VALUE(sim::logical_build::KindAt, ca::BUILD_VALUE_AT),
        SAME_VALUE(sim::logical_build::HeadBytes, ca::BUILD_HEAD_SIZE),
        SAME_VALUE(sim::logical_build::EntryBytes, ca::BUILD_DEVICE_SIZE),
        SAME_VALUE(sim::logical_build::EntryAddressAt, ca::BUILD_DEVICE_ADDRESS_AT),
    };
    // When a layout really changes, both constants of a row have to move together; altering just
    // one to make its own side work is what this comparison catches.
    layouts::ExpectSameValues(pairs);
}

// Covers the list of drive numbers, the drive table, the array record and the error list, whose
// entries are all repeated and so need an entry size as well as offsets.
TEST(DriveRecordsTest, DriveTableAndArrayRecordAreTheSame) {
    using Array = model::ArrayRecord;
    using Errors = model::ErrorInfoLayout;
    namespace dt = sim::drive_table;
    namespace ar = sim::array_record;
    namespace ei = sim::error_info;
    // Offsets here have different starting points. The array's name, level and capacity count from
    // the start of the record, while the drive table's component, master, parity and private hot
    // fix rows count from the start of one table entry, as do the error entry's drive, channel, id
    // and LUN. MasterAt exists in both the table and the array namespace with these different
    // meanings, so the prefix matters. EntryFailed and EntryMissing are state values rather than
    // positions. NewHostDriveAt comes from the simulator's change request, yet its partner lives
    // in the library's array record.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(sim::drive_numbers::CountAt, model::DRIVE_COUNT_AT),
        SAME_VALUE(sim::drive_numbers::EntryBytes, ca::DRIVE_NUMBER_SIZE),
        SAME_VALUE(dt::EntryBytes, model::DRIVE_TABLE_ENTRY_SIZE),
        SAME_VALUE(dt::ComponentAt, model::DRIVE_ENTRY_ARRAY_COMPONENT),
        SAME_VALUE(dt::MasterAt, model::DRIVE_ENTRY_MASTER),
        SAME_VALUE(dt::ParityAt, model::DRIVE_ENTRY_PARITY),
        SAME_VALUE(dt::PrivateHotFixAt, model::DRIVE_ENTRY_PRIVATE_HOT_FIX),
        SAME_VALUE(dt::PartCountAt, model::DriveTablePartHead::kCountAt),
        SAME_VALUE(dt::PartFirstAt, model::DriveTablePartHead::kFirstAt),
        SAME_VALUE(dt::PartHeadLengthAt, model::DriveTablePartHead::kEntriesAt),
        SAME_VALUE(dt::PartHeadBytes, model::DriveTablePartHead::kSize),
        SAME_VALUE(ar::LevelAt, Array::kLevelAt),
        SAME_VALUE(ar::DataComponentsAt, Array::kDataCountAt),
        SAME_VALUE(ar::StateAt, Array::kStateAt),
        SAME_VALUE(ar::MasterAt, Array::kMasterNumberAt),
        SAME_VALUE(ar::ArrayWordAt, Array::kArrayWordAt),
        SAME_VALUE(ar::CapacityAt, Array::kCapacityAt),
        SAME_VALUE(ar::StripeAt, Array::kStripeAt),
        SAME_VALUE(ar::NameAt, Array::kNameAt),
        SAME_VALUE(ar::NameBytes, Array::kNameSize),
        SAME_VALUE(ar::EntriesAt, model::ARRAY_COMPONENTS_AT),
        SAME_VALUE(ar::EntryBytes, model::ARRAY_COMPONENT_SIZE),
        SAME_VALUE(ar::EntryCountAt, model::ARRAY_COMPONENT_COUNT_AT),
        SAME_VALUE(ar::VerifyStateAt, Array::kVerifyStateAt),
        SAME_VALUE(ar::BackgroundFlagsAt, Array::kArrayFlagsAt),
        SAME_VALUE(ar::ExpandPhaseAt, Array::kExpandPhaseAt),
        SAME_VALUE(ar::EntryFailed, model::ARRAY_COMPONENT_FAILED),
        SAME_VALUE(ar::EntryMissing, model::ARRAY_COMPONENT_MISSING),
        SAME_VALUE(sim::array_change::NewHostDriveAt, Array::kMigrationHostAt),
        SAME_VALUE(ei::HeadBytes, Errors::kHeadSize),
        SAME_VALUE(ei::CountAt, Errors::kEntryCountAt),
        SAME_VALUE(ei::EntryBytes, Errors::kEntrySize),
        SAME_VALUE(ei::EntryDriveAt, Errors::kEntryLogicalAt),
        SAME_VALUE(ei::EntryFailedAt, Errors::kEntryErrorAt),
        SAME_VALUE(ei::EntryChannelIndexAt, Errors::kEntryChannelAt),
        SAME_VALUE(ei::EntryIdAt, Errors::kEntryTargetAt),
        SAME_VALUE(ei::EntryLunAt, Errors::kEntryLunAt),
    };
    layouts::ExpectSameValues(pairs);
}

// Joins the short drive requests with the master boot record, whose layout is set by the PC
// partitioning standard and not by the controller's firmware.
TEST(DriveRecordsTest, SmallDriveRecordsAndTheBootRecordAreTheSame) {
    using Cluster = model::HostClusterRecord;
    using Entry = model::PartitionEntryLayout;
    namespace mbr = sim::master_boot_record;
    // The simulator keeps the boot mark as two bytes, while the library compares one 16-bit
    // little-endian value, so the second byte is shifted up by 8 before the two are joined. With
    // the standard marks 0x55 and 0xAA this gives 0x55 | 0xAA00 = 0xAA55; swapping the bytes would
    // give 0x55AA and fail. SECTOR_SIZE is matched twice, by the boot record's length and by the
    // logical drive's block size, so the simulator cannot report another block size without
    // breaking the last row.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(sim::host_drive_cluster::BitsAt, Cluster::kMountFlagsAt),
        SAME_VALUE(sim::host_drive_cluster::OwnerAt, Cluster::kOwnerAt),
        SAME_VALUE(sim::hot_fix_access::ValueAt, model::kHotFixAccessAt),
        SAME_VALUE(sim::parity_verify::CommandAt, model::parity_verify::kCommandAt),
        SAME_VALUE(sim::parity_verify::PercentAt, model::parity_verify::kPercentAt),
        SAME_VALUE(mbr::Bytes, model::SECTOR_SIZE),
        SAME_VALUE(mbr::kEntriesAt, model::PARTITION_ENTRIES_AT),
        SAME_VALUE(mbr::EntryBytes, model::PARTITION_ENTRY_SIZE),
        SAME_VALUE(mbr::MarkAt, model::PARTITION_SIGNATURE_AT),
        SAME_VALUE(mbr::Mark0 | (mbr::Mark1 << 8), model::PARTITION_SIGNATURE),
        SAME_VALUE(mbr::BootAt, Entry::kBootFlagAt),
        SAME_VALUE(mbr::TypeAt, Entry::kTypeAt),
        SAME_VALUE(mbr::FirstSectorAt, Entry::kFirstSectorAt),
        SAME_VALUE(mbr::SectorsAt, Entry::kSectorCountAt),
        SAME_VALUE(mbr::Bootable, model::PARTITION_ACTIVE),
        SAME_VALUE(sim::logical_record::BlockSize, model::SECTOR_SIZE),
    };
    // Partition offsets such as the type and first sector are relative to one partition entry; the
    // entry table's start and the mark are relative to the sector.
    layouts::ExpectSameValues(pairs);
}

}  // namespace
