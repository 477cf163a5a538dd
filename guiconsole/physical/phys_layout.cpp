/*
 * Computes where the controller, its channels and their devices are drawn, and the texts beside
 * them. BuildPhysLayout appends the controller, then one item per channel, then the devices, and
 * last the cluster targets. RowState carries the next free x position of each row between the
 * calls of PlaceInRow, so the order of placing decides the order on screen. Building also changes
 * the devices: DeviceStatusLine clears the surface check progress of a disk that belongs to a
 * logical drive.
 */
#include "guiconsole/physical/phys_layout.h"

#include <algorithm>
#include <array>

#include "guiconsole/shared/device_fields.h"
#include "guiconsole/shared/resource_ids.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

constexpr int kRowHeight = 92;
constexpr int kTop = 20;
constexpr int kFirstDeviceX = 254;
constexpr int kDeviceStep = 117;

// Channel 0 starts at 20 and channel 2 at 20 + 92 * 2 = 204.
int RowTop(int channel) { return kTop + kRowHeight * channel; }

bool IsClusterTarget(const model::CDevice& d) {
    // Only the leading characters are compared, so padding or further text after them does not
    // matter.
    return d.params.deviceType() == model::DEVICE_TYPE_PROCESSOR && d.params.vendor().substr(0, 3) == "ULO" &&
           d.params.product().substr(0, 11) == "CLUSTER TGT";
}

// The two arrays have no initial values; BuildPhysLayout must fill them before anything is placed.
struct RowState {
    std::array<int, kMaxLayoutChannels> nextX;
    std::array<int32_t, kMaxLayoutChannels> clusterTarget;
    int width = kFirstDeviceX;
};

// Places an item at the end of its channel's row.
void PlaceInRow(PhysItem& item, int channel, RowState& rows) {
    // The channel indexes the row arrays unchecked, so the caller must have limited it to the rows
    // laid out. The first item has its icon at 254 and its cell from 169 to 286. The next icon is
    // at 371, and its cell begins at 371 - 85 = 286, so neighbouring cells meet and the connectors
    // form one line.
    const int x = rows.nextX[size_t(channel)];
    const int y = RowTop(channel);
    item.iconRect = {x, y, x + 32, y + 32};
    item.cellRect = {x - 85, y, x + 32, y + kRowHeight};
    item.connector = {LineSegment{{x - 85, y + 16}, {x, y + 16}}, LineSegment{}};
    rows.nextX[size_t(channel)] = x + kDeviceStep;
    rows.width = std::max(rows.width, x + kDeviceStep);
}

void SetIdentity(PhysItem& item, const model::CDevice& d) {
    item.channel = d.channel;
    item.targetId = d.targetId;
    item.lun = d.lun;
}

std::string AddressLine(const model::CController& c, const model::CDevice& d) {
    CString s;
    s.Format("%s ID: %d LUN: %d", devfield::ChannelLabel(c, d.channel).c_str(), d.targetId, d.lun);
    return s;
}

PhysItem ControllerItem(const model::CController& c, int n) {
    PhysItem item{
        ITEM_CONTROLLER, -1, IDB_PHYS_CONTROLLER, {20, 20, 52, 52}, {20, 20, 94, kRowHeight * n + 52}, {}, {}};
    // The second segment is the vertical trunk that the channels hang from. It ends level with the
    // last channel's connector: for two channels 92 * 2 - 56 = 128, which is RowTop(1) + 16.
    item.connector = {LineSegment{{52, 36}, {94, 36}}, LineSegment{{94, 36}, {94, kRowHeight * n - 56}}};
    CString name;
    name.Format("%s", std::string(model::FixedTextView(c.name)).c_str());
    item.lines[0] = name;
    return item;
}

PhysItem ChannelItem(const model::CController& c, int ch) {
    const int y = RowTop(ch);
    PhysItem item{
        ITEM_CHANNEL, ch, ChannelBitmap(devfield::ChipCode(c, ch)), {137, y, 168, y + 32}, {95, y, 168, y + kRowHeight},
        {},           {}};
    item.connector = {LineSegment{{95, y + 16}, {137, y + 16}}, LineSegment{}};
    CString id;
    id.Format("%s ID: %d", devfield::ChannelLabel(c, ch).c_str(), c.settings.ownId(size_t(ch)));
    item.lines[0] = id;
    item.lines[1] = std::string(devfield::IsFibre(c, ch) ? "FC" : "SCSI") + " I/O Processor";
    return item;
}

PhysItem DeviceItem(model::CController& c, int32_t index, RowState& rows) {
    model::CDevice& d = c.devices[size_t(index)];
    const uint8_t type = d.params.deviceType();
    // Both tests are needed: a processor device without the enclosure mark remains an ordinary
    // device item.
    const bool enclosure = type == model::DEVICE_TYPE_PROCESSOR && d.isEnclosure == 1;
    PhysItem item{enclosure ? ITEM_ENCLOSURE : ITEM_DEVICE,
                  index,
                  DeviceBitmap(type, devfield::Byte(d, devfield::kRemovableAt)),
                  {},
                  {},
                  {},
                  {}};
    PlaceInRow(item, d.channel, rows);
    // CPhysDoc::DeviceOf compares these three values with the device at the item's index before
    // the item is used again.
    SetIdentity(item, d);
    item.lines = {AddressLine(c, d), devfield::TrimmedField(d.params.vendor()),
                  devfield::TrimmedField(d.params.product()), DeviceStatusLine(d)};
    return item;
}

}  // namespace

UINT ChannelBitmap(uint8_t chipCode) {
    // Chip 5 gets the SCSI picture, chip 8 the Ultra one and chip 32 the FC one.
    return chipCode < 7 ? IDB_PHYS_CHANNEL_SCSI : chipCode < 32 ? IDB_PHYS_CHANNEL_ULTRA : IDB_PHYS_CHANNEL_FC;
}

UINT ClusterTargetBitmap(uint8_t chipCode) {
    // The limits are those of ChannelBitmap, and from 32 on the channel's own picture is used.
    return chipCode < 7 ? IDB_PHYS_CLUSTER_SCSI : chipCode < 32 ? IDB_PHYS_CLUSTER_ULTRA : IDB_PHYS_CHANNEL_FC;
}

UINT DeviceBitmap(uint8_t deviceType, uint8_t removable) {
    switch (deviceType) {
        // The removable byte matters only for type 0, where any nonzero value selects the
        // removable picture.
        case 0: return removable ? IDB_REMOVABLE_DISK : IDB_DISK;
        case 1: return IDB_PHYS_TAPE;
        case 2: return IDB_PHYS_PRINTER;
        case 3: return IDB_PHYS_PROCESSOR;
        case 4:
        case 5: return IDB_PHYS_OPTICAL;
        case 6: return IDB_PHYS_SCANNER;
        default: return IDB_PHYS_OTHER;
    }
}

std::string DeviceStatusLine(model::CDevice& d) {
    CString line;
    const uint32_t drive = d.params.logicalDrive();
    if (drive != devfield::kNoLogicalDrive) {
        line.Format("(to Log. Drive %ld)", long(drive));
        // Clearing the progress keeps the surface check text below from replacing the drive
        // number, and it drops an old result for good.
        d.progress = model::PROGRESS_NONE;
    } else if (devfield::Byte(d, devfield::kFragmentAt) != 0) {
        line = "(Fragment)";
    }
    // A check result replaces "(Fragment)", since the line holds a single text.
    if (d.params.deviceType() == model::DEVICE_TYPE_DISK && d.progress != model::PROGRESS_NONE) {
        // Values from 0 up are a percentage, so 45 gives "Check Surface: 45%". Negative values are
        // states, and one that is neither stopped nor finished reads as an error.
        if (d.progress >= 0) line.Format("Check Surface: %d%%", int(d.progress));
        else
            line.Format("Check Surface: %s", d.progress == model::PROGRESS_STOPPED    ? "aborted"
                                             : d.progress == model::PROGRESS_FINISHED ? "ok"
                                                                                      : "error");
    }
    return line;
}

void BuildPhysLayout(model::CController& c, PhysLayout& out) {
    out.items.SetSize(0);
    RowState rows;
    rows.nextX.fill(kFirstDeviceX);
    rows.clusterTarget.fill(-1);
    // The rows hold at most six channels; a controller reporting more lays out the first six.
    const int n = std::clamp<int>(c.channelCount, 0, kMaxLayoutChannels);
    out.items.Append(ControllerItem(c, n));
    for (int ch = 0; ch < n; ++ch) out.items.Append(ChannelItem(c, ch));
    for (size_t i = 0; i < c.devices.size(); ++i) {
        model::CDevice& d = c.devices[i];
        if (d.IsIoProcessor()) continue;
        // A device on a channel the rows do not hold is left out.
        if (d.channel < 0 || d.channel >= n) continue;
        if (IsClusterTarget(d)) {
            // Held back so that the target lands at the end of its row wherever it stands in the
            // device array. There is one slot per channel, and a later target takes the place of
            // an earlier one.
            rows.clusterTarget[size_t(d.channel)] = int32_t(i);
            continue;
        }
        // The item keeps the index into c.devices, not its position among the items, because
        // skipped devices make the two differ.
        out.items.Append(DeviceItem(c, int32_t(i), rows));
    }
    for (int ch = 0; ch < n; ++ch) {
        const int32_t target = rows.clusterTarget[size_t(ch)];
        if (target < 0) continue;
        const model::CDevice& d = c.devices[size_t(target)];
        PhysItem item{ITEM_CLUSTER_TARGET, target, ClusterTargetBitmap(devfield::ChipCode(c, ch)), {}, {}, {}, {}};
        PlaceInRow(item, ch, rows);
        SetIdentity(item, d);
        item.lines = {AddressLine(c, d), "ULO", "Cluster Target", ""};
        out.items.Append(item);
    }
    // With one device in the longest row the width is 254 + 117 - 42 = 329, which leaves 43 to the
    // right of its icon.
    out.width = rows.width - 42;
    out.height = kRowHeight * n - 10;
}

}  // namespace guiconsole
