// The channel, device, hot plug and statistics records: where the simulated firmware puts
// each field and where the access and object libraries read it.

#include <gtest/gtest.h>

#include "access/composite_requests.h"
#include "model/devices/device.h"
#include "model/devices/hot_plug.h"
#include "model/events/drive_statistics.h"
#include "model/events/statistics_block.h"
#include "simulator/record_layouts_channels.h"
#include "simulator/record_layouts_hotplug.h"
#include "simulator/record_layouts_statistics.h"
#include "tests/layouts/same_value.h"

namespace {

namespace ca = ctrlaccess;

// Cross-checks two independent descriptions of the same byte records: the constants with which the
// simulated firmware fills channel, device, hot plug and statistics replies, and the constants
// with which the access and object libraries read them. Each test builds a local table of pairs,
// the simulator's value first and the library's second, and passes it to one shared comparison.
// The tests share no state and can run in any order. No record is built or parsed; only numbers
// are compared, so a layout change made on one side alone shows up here as a differing pair.
TEST(ChannelRecordsTest, ChannelAndDeviceRecordsAreTheSame) {
    using Newest = ca::DeviceParametersLayout;
    using Middle = ca::DeviceParametersMiddleLayout;
    namespace cd = sim::channel_description;
    namespace pr = sim::params;
    // The device list head has two forms. The oldest has its own length, while the newer head
    // length is checked against both the library's entry offset and its head size, so entries must
    // start directly after the head, with no gap. Device parameters come in generations too: the
    // newest layout has six offsets compared, the middle one four, and the oldest only its total
    // size. A field moved in one generation must not be copied blindly into another.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(cd::MarkAt, ca::CHANNEL_DESCRIPTION_MARK_AT),
        SAME_VALUE(cd::Mark, ca::CHANNEL_DESCRIPTION_MARK),
        SAME_VALUE(cd::WantedAt, ca::CHANNEL_DESCRIPTION_WANTED_AT),
        SAME_VALUE(cd::FirstAt, ca::CHANNEL_DESCRIPTION_FIRST_AT),
        SAME_VALUE(cd::LastAt, ca::CHANNEL_DESCRIPTION_LAST_AT),
        SAME_VALUE(cd::CountAt, ca::CHANNEL_DESCRIPTION_COUNT_AT),
        SAME_VALUE(cd::HeadBytes, ca::CHANNEL_DESCRIPTION_HEAD_SIZE),
        SAME_VALUE(cd::EntryBytes, ca::CHANNEL_ENTRY_SIZE),
        SAME_VALUE(cd::EntryAddressAt, ca::ChannelEntry::kAddressAt),
        SAME_VALUE(cd::EntryKindAt, ca::ChannelEntry::kKindAt),
        SAME_VALUE(cd::EntryFirmwareNumberAt, ca::ChannelEntry::kFirmwareChannelAt),
        SAME_VALUE(cd::EntryPortWordAt, ca::ChannelEntry::kPortWordAt),
        SAME_VALUE(sim::channel_head::FirmwareNumberAt, ca::CHANNEL_HEAD_CHANNEL_AT),
        SAME_VALUE(sim::channel_head::PositionsAt, ca::CHANNEL_HEAD_POSITIONS_AT),
        SAME_VALUE(sim::channel_head::OwnIdAt, ca::CHANNEL_HEAD_FURTHER_AT),
        SAME_VALUE(sim::device_list::FirmwareNumberAt, ca::DEVICE_LIST_CHANNEL_AT),
        SAME_VALUE(sim::device_list::CountAt, ca::DEVICE_LIST_COUNT_AT),
        SAME_VALUE(sim::device_list::OldestHeadBytes, ca::DEVICE_LIST_OLDEST_ENTRIES_AT),
        SAME_VALUE(sim::device_list::HeadBytes, ca::DEVICE_LIST_ENTRIES_AT),
        SAME_VALUE(sim::device_list::HeadBytes, ca::DEVICE_LIST_HEAD_SIZE),
        SAME_VALUE(sim::device_list::EntryBytes, ca::DEVICE_ENTRY_SIZE),
        SAME_VALUE(pr::kOldestBytes, ca::DEVICE_PARAMETERS_OLDEST_SIZE),
        SAME_VALUE(pr::kMiddleHeadBytes, ca::DEVICE_PARAMETERS_MIDDLE_PREFIX),
        SAME_VALUE(pr::kLastStatus, Newest::kLastStatusAt),
        SAME_VALUE(pr::kSurfaceCompletion, Newest::kSurfaceCompletionAt),
        SAME_VALUE(pr::kSurfacePercent, Newest::kSurfacePercentAt),
        SAME_VALUE(pr::kSurfaceRunning, Newest::kSurfaceRunningAt),
        SAME_VALUE(pr::kFlags, Newest::kTransferFlagsAt),
        SAME_VALUE(pr::kWriteFormat, Newest::kTransferModeAt),
        SAME_VALUE(pr::kMiddleLastStatus, Middle::kLastStatusAt),
        SAME_VALUE(pr::kMiddleSurfaceCompletion, Middle::kSurfaceCompletionAt),
        SAME_VALUE(pr::kMiddleSurfacePercent, Middle::kSurfacePercentAt),
        SAME_VALUE(pr::kMiddleSurfaceRunning, Middle::kSurfaceRunningAt),
    };
    // The table has no written length and none is passed here, so a row added above needs no
    // change to this call.
    layouts::ExpectSameValues(pairs);
}

// Covers what is sent and read when disks are plugged, created or replaced, together with the
// Fibre Channel port request. Create and replace share one simulator namespace but have separate
// library layouts, so like-named fields such as the channel are compared once for each operation.
TEST(ChannelRecordsTest, HotPlugRecordsAreTheSame) {
    using Disk = model::HotPlugDiskLayout;
    using Create = model::HotPlugCreateLayout;
    using Replace = model::HotPlugReplaceLayout;
    namespace hd = sim::hot_plug_disk;
    namespace hc = sim::hot_plug_change;
    // Most rows are byte offsets, but the simulator gives the replace head in 32-bit words and the
    // library gives its size in bytes, hence the factor of 4: a head of 10 words, for instance,
    // would have to match a size of 40. In the port request, LengthAt is where the length field
    // sits, while Length is the size of the whole request; swapping them would compare a position
    // with a size.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(hd::ChannelIndexAt, Disk::kChannelAt),
        SAME_VALUE(hd::IdAt, Disk::kTargetAt),
        SAME_VALUE(hd::SetFrom, Disk::kFlagsAt),
        SAME_VALUE(hd::CapacityAt, Disk::kSectorsAt),
        SAME_VALUE(hd::BlockSizeAt, Disk::kBlockSizeAt),
        SAME_VALUE(hc::CreateOpAt, Create::kOneAt),
        SAME_VALUE(hc::CreateChannelIndexAt, Create::kChannelAt),
        SAME_VALUE(hc::CreateIdAt, Create::kTargetAt),
        SAME_VALUE(hc::CreateNumberAt, Create::kDriveAt),
        SAME_VALUE(hc::ReplaceFreeAt, Replace::kDriveAt),
        SAME_VALUE(hc::ReplaceChannelIndexAt, Replace::kChannelAt),
        SAME_VALUE(hc::ReplaceIdAt, Replace::kTargetAt),
        SAME_VALUE(hc::ReplaceOneAt, Replace::kOneAt),
        SAME_VALUE(hc::ReplaceFormatAt, Replace::kFormatAt),
        SAME_VALUE(hc::HeadWords * 4, Replace::kSize),
        SAME_VALUE(sim::fc_port_request::ModeAt, model::FcPortRequestLayout::kModeAt),
        SAME_VALUE(sim::fc_port_request::LengthAt, model::FcPortRequestLayout::kSizeAt),
        SAME_VALUE(sim::fc_port_request::MapAt, model::FC_PORT_BITMAP_AT),
        SAME_VALUE(sim::fc_port_request::Length, model::FC_PORT_REQUEST_SIZE),
    };
    layouts::ExpectSameValues(pairs);
}

// Compares four statistics layouts: controller, drive, device and combined. One simulator
// namespace holds them all, so the prefix of each constant decides which library type it belongs
// with.
TEST(ChannelRecordsTest, StatisticsRecordsAreTheSame) {
    using Controller = model::ControllerStatisticsRecord;
    using Combined = model::CombinedStatisticsRecord;
    using Drives = model::DriveStatisticsRequest;
    using Devices = model::DeviceStatisticsRequest;
    namespace st = sim::statistics_record;
    // The drive and device rows include head and entry sizes because repeated entries are found by
    // stepping, not by fixed offsets. With a head of 12 bytes and entries of 20, entry 2 would
    // start at 12 + 2 * 20 = 52, so a wrong entry size does more harm the further along the list a
    // reader goes. The combined record likewise needs both the start of its channel part and the
    // size of one channel.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(st::TimeStampAt, Controller::kStampAt),
        SAME_VALUE(st::ControllerCountersAt, Controller::kFirstCountersAt),
        SAME_VALUE(st::DriveCountAt, Drives::kCountAt),
        SAME_VALUE(st::DriveHeadBytes, Drives::kHeadSize),
        SAME_VALUE(st::DriveEntryBytes, Drives::kEntrySize),
        SAME_VALUE(st::DriveEntryCountersAt, Drives::kEntryCountersAt),
        SAME_VALUE(st::DeviceChannelIndexAt, Devices::kChannelAt),
        SAME_VALUE(st::DeviceCountByteAt, Devices::kCountAt),
        SAME_VALUE(st::DeviceHeadBytes, Devices::kHeadSize),
        SAME_VALUE(st::DeviceEntryBytes, Devices::kEntrySize),
        SAME_VALUE(st::CombinedLogicalAt, Combined::kLogicalAt),
        SAME_VALUE(st::CombinedHostAt, Combined::kHostAt),
        SAME_VALUE(st::CombinedMoreCountersAt, Combined::kSecondCountersAt),
        SAME_VALUE(st::CombinedChannelsAt, Combined::kChannelsAt),
        SAME_VALUE(st::CombinedChannelBytes, Combined::kChannelSize),
        SAME_VALUE(st::CombinedDrives, Combined::kDriveEntries),
    };
    layouts::ExpectSameValues(pairs);
}

}  // namespace
