// The controller records: where the simulated firmware puts each field and where the object
// library reads it.

#include <gtest/gtest.h>

#include "model/controller/controller_records.h"
#include "model/controller/controller_settings.h"
#include "model/controller/settings_block.h"
#include "model/firmware/firmware_update.h"
#include "simulator/record_layouts.h"
#include "simulator/record_layouts_enclosures.h"
#include "simulator/sim_codes.h"
#include "tests/layouts/same_value.h"

namespace {

// Holds the simulated firmware and the object library to the same numbers for the controller's
// records: information, board, settings, cache, capabilities, parameters, enclosures and flash
// transfer. Each test gathers pairs in a local table, with the simulator's constant on the left
// and the library's on the right, and gives the table to a common comparison. Besides offsets,
// some tables hold sizes, bit masks and status or type codes that both sides must agree on. The
// tests are independent of each other and touch no controller, real or simulated.
TEST(ControllerRecordsTest, InformationRecordIsTheSame) {
    using Info = model::ControllerInfoRecord;
    namespace ir = sim::info_record;
    // All rows here are field offsets within one record. They fix where each field begins; they
    // say nothing about how wide it is or where the record ends.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(ir::SerialNumberAt, Info::kSerialNumberAt),
        SAME_VALUE(ir::ProcessorCodeAt, Info::kProcessorCodeAt),
        SAME_VALUE(ir::MemoryBytesAt, Info::kMemoryBytesAt),
        SAME_VALUE(ir::MemoryBanksAt, Info::kMemoryBanksAt),
        SAME_VALUE(ir::ChannelCountAt, Info::kChannelCountAt),
        SAME_VALUE(ir::InfoFlagAt, Info::kInfoFlagAt),
        SAME_VALUE(ir::ModulesAt, Info::kModulesAt),
        SAME_VALUE(ir::FirmwareBuildAt, Info::kFirmwareBuildAt),
        SAME_VALUE(ir::FirmwareSuffixAt, Info::kFirmwareSuffixAt),
        SAME_VALUE(ir::NameAt, Info::kNameAt),
        SAME_VALUE(ir::FaultBusAt, Info::kFaultBusAt),
        SAME_VALUE(ir::HardwareLevelValidAt, Info::kHardwareLevelValidAt),
        SAME_VALUE(ir::HardwareLevelAt, Info::kHardwareLevelAt),
    };
    // Equal offsets do not show that a field is decoded correctly: width and byte order are not
    // part of a pair, so a change to either passes this test unnoticed.
    layouts::ExpectSameValues(pairs);
}

// The board record is the longest table in this group and, unlike the information record, is also
// checked at its end.
TEST(ControllerRecordsTest, BoardRecordIsTheSame) {
    using Board = model::BoardRecord;
    namespace br = sim::board_record;
    // BoardByteAt appears twice. The first row compares the field's position; the second adds 1,
    // since the field is a single byte that closes the record, and expects the library's total
    // size. If that byte were at offset 99, the size would have to be 100. Appending a field after
    // it therefore means rewriting the second row. The last row is not an offset but the code
    // stored for SDRAM memory, which both sides must spell with the same number.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(br::EnclosuresAt, Board::kEnclosuresAt),
        SAME_VALUE(br::FaultBusAt, Board::kFaultBusAt),
        SAME_VALUE(br::FeaturesAt, Board::kFeaturesAt),
        SAME_VALUE(br::MemoryTypeAt, Board::kMemoryTypeAt),
        SAME_VALUE(br::MemoryCheckAt, Board::kMemoryCheckAt),
        SAME_VALUE(br::MemorySpeedAt, Board::kMemorySpeedAt),
        SAME_VALUE(br::BoardId1At, Board::kBoardId1At),
        SAME_VALUE(br::BoardId2At, Board::kBoardId2At),
        SAME_VALUE(br::ClockRateAt, Board::kClockRateAt),
        SAME_VALUE(br::TextAt, Board::kTextAt),
        SAME_VALUE(br::BaseFlashKbAt, Board::kBaseFlashKbAt),
        SAME_VALUE(br::ExtensionFlashKbAt, Board::kExtensionFlashKbAt),
        SAME_VALUE(br::SdramParametersAt, Board::kSdramParametersAt),
        SAME_VALUE(br::BusWidthsAt, Board::kBusWidthsAt),
        SAME_VALUE(br::AcpiAt, Board::kAcpiAt),
        SAME_VALUE(br::PciSpeedsAt, Board::kPciSpeedsAt),
        SAME_VALUE(br::BatteryPresentAt, Board::kBatteryPresentAt),
        SAME_VALUE(br::BatteryStateAt, Board::kBatteryStateAt),
        SAME_VALUE(br::BatteryDimmAt, Board::kBatteryDimmAt),
        SAME_VALUE(br::StemAt, Board::kStemAt),
        SAME_VALUE(br::BoardByteAt, Board::kBoardByteAt),
        SAME_VALUE(br::BoardByteAt + 1, Board::kSize),
        SAME_VALUE(br::MemoryTypeSdram, model::MEMORY_TYPE_SDRAM),
    };
    layouts::ExpectSameValues(pairs);
}

// Two records are checked together here: the settings block and the cache settings, each with its
// own simulator namespace and library type.
TEST(ControllerRecordsTest, SettingsAndCacheRecordsAreTheSame) {
    using Settings = model::SettingsBlock;
    using Cache = model::CacheSettingsRecord;
    namespace sb = sim::settings_block;
    namespace cr = sim::cache_record;
    // Some simulator values are compared with two library constants. Size must equal both kLength
    // and kSize, and ClusterMaskAt must equal both the record's field and a free-standing
    // constant, so those library constants are also tied to each other and have to change
    // together. OwnIdMask and TerminationOn are bit patterns applied to a byte, not positions.
    // Names often differ across a row, as with TunablesAt and kNumSetsAt; it is the number that
    // has to match, so a row should not be dropped because its names look unrelated.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(sb::Size, Settings::kLength),
        SAME_VALUE(sb::Size, Settings::kSize),
        SAME_VALUE(sb::LengthAt, Settings::kLengthAt),
        SAME_VALUE(sb::VersionAt, Settings::kVersionAt),
        SAME_VALUE(sb::BiosModeAt, Settings::kBiosModeAt),
        SAME_VALUE(sb::OwnIdAt, Settings::kOwnIdAt),
        SAME_VALUE(sb::OwnIdMask, model::SETTINGS_OWN_ID_MASK),
        SAME_VALUE(sb::TerminationOn, model::SETTINGS_TERMINATION_BIT),
        SAME_VALUE(sb::TerminationValidAt, Settings::kTerminationValidAt),
        SAME_VALUE(sb::ClusterMaskAt, Settings::kClusterChannelsAt),
        SAME_VALUE(sb::ClusterMaskAt, model::SETTINGS_CLUSTER_MASK_AT),
        SAME_VALUE(sb::ClusterByteAt, model::SETTINGS_CLUSTER_TAIL_AT),
        SAME_VALUE(cr::Size, Cache::kSize),
        SAME_VALUE(cr::SetAt, Cache::kSetAt),
        SAME_VALUE(cr::SwitchesAt, Cache::kEventHitAt),
        SAME_VALUE(cr::UseXorEngineAt, Cache::kUseXorEngineAt),
        SAME_VALUE(cr::TunablesAt, Cache::kNumSetsAt),
        SAME_VALUE(cr::RaidSetBase, model::CACHE_SET_RAID_OFFSET),
    };
    layouts::ExpectSameValues(pairs);
}

// Collects the records too small for a test of their own, then the flash transfer block and two
// values used when settings are stored.
TEST(ControllerRecordsTest, SmallRecordsAndTheFlashBlockAreTheSame) {
    using Capabilities = model::ControllerCapabilitiesRecord;
    using Parameters = model::ControllerParametersRecord;
    using Count = model::EnclosureCountRecord;
    using Table = model::EnclosureTableLayout;
    using Transfer = model::TransferBlock;
    namespace fb = sim::flash_block;
    // The transfer block has two separate length fields, TotalLengthAt and LengthAt, and each must
    // stay paired with its namesake. FLASH_RECORD_SIZE is the partner of two simulator values, the
    // flash record's size and the length used for preparing the settings store, so raising one of
    // them without the other makes a row fail. The final row compares a status code: the
    // simulator's answer that preparation is needed must be the number the library tests for.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(sim::capabilities::ChainingAt, Capabilities::kChainingAt),
        SAME_VALUE(sim::capabilities::Raid0At, Capabilities::kRaid0At),
        SAME_VALUE(sim::capabilities::Raid1At, Capabilities::kRaid1At),
        SAME_VALUE(sim::capabilities::RaidFlagsAt, Capabilities::kRaidFlagsAt),
        SAME_VALUE(sim::parameter_block::VersionAt, Parameters::kVersionWordAt),
        SAME_VALUE(sim::parameter_block::CacheOnAt, Parameters::kCacheOnAt),
        SAME_VALUE(sim::parameter_block::DelayedWriteAt, Parameters::kDelayedWriteAt),
        SAME_VALUE(sim::enclosure_count::SelectorAt, Count::kSelectorAt),
        SAME_VALUE(sim::enclosure_count::CountAt, Count::kCountAt),
        SAME_VALUE(sim::enclosure_count::SlotsAt, Count::kWordAt),
        SAME_VALUE(sim::plain_enclosure_record::SelectorAt, Table::kSelectorAt),
        SAME_VALUE(sim::plain_enclosure_record::VendorAt, Table::kVendorAt),
        SAME_VALUE(sim::plain_enclosure_record::NameAt, Table::kNameAt),
        SAME_VALUE(fb::TotalLengthAt, Transfer::kTotalLengthAt),
        SAME_VALUE(fb::OneAt, Transfer::kOneAt),
        SAME_VALUE(fb::DataOffsetAt, Transfer::kDataOffsetAt),
        SAME_VALUE(fb::SectionAt, Transfer::kSectionIdAt),
        SAME_VALUE(fb::SelectorAt, Transfer::kSelectorAt),
        SAME_VALUE(fb::OffsetAt, Transfer::kOffsetAt),
        SAME_VALUE(fb::LengthAt, Transfer::kLengthAt),
        SAME_VALUE(fb::SumAt, Transfer::kSumAt),
        SAME_VALUE(fb::FlagAt, Transfer::kFlagAt),
        SAME_VALUE(fb::RecordBytes, model::FLASH_RECORD_SIZE),
        SAME_VALUE(sim::settings_store::PrepareLength, model::FLASH_RECORD_SIZE),
        SAME_VALUE(sim::FW_NEEDS_PREPARATION, model::SETTINGS_STATUS_PREPARE_FLASH),
    };
    layouts::ExpectSameValues(pairs);
}

}  // namespace
