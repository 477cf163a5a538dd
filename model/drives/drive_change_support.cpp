#include "model/drives/drive_change_support.h"

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/config_change.h"
#include "model/controller/controller.h"
#include "model/drives/drive_geometry.h"
#include "model/drives/host_drive_list.h"

namespace model {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

constexpr uint16_t kNoSuchDrive = 9;  // firmware status: the drive is not there

constexpr size_t kNewListSize = HOST_LIST_HEAD_SIZE + HOST_LIST_ENTRY_SIZE;

}  // namespace

std::array<uint8_t, DRIVE_NAME_SIZE> NameField(std::string_view name) {
    std::array<uint8_t, DRIVE_NAME_SIZE> field{};
    for (size_t i = 0; i < field.size() && i < name.size(); ++i) field[i] = static_cast<uint8_t>(name[i]);
    return field;
}

std::string ZeroPadded(int32_t value, size_t width) {
    std::string digits = std::to_string(value < 0 ? 0 : value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::array<uint8_t, VALUE_BLOCK_SIZE> ValueBlock(uint32_t value) {
    std::array<uint8_t, VALUE_BLOCK_SIZE> block{};
    ctrlaccess::PutU32(block, VALUE_BLOCK_WORD_AT, value);
    return block;
}

// The host drive commands the agent's SET path runs read it while the controller's monitor
// may be swapping the description in.
bool HasHostDriveLists(const CController& c) { return HasHostDriveLists(FirmwareMinorUnderLock(c)); }

ResultCode SaveControllerConfiguration(const CController& c) {
    return ctrlaccess::SaveConfiguration(WireNumber(c.number), 0, ADDRESS_CONTROLLER);
}

ResultCode RemoveHostDrivesOn(const CController& c, uint16_t drive, bool unscanned) {
    if (!HasHostDriveLists(c)) return RESULT_OK;
    const uint16_t controllerNo = WireNumber(c.number);
    // The logical drive's own list of the host drives the scan linked to it; an entry the
    // controller has no record of stands for the host drive of the drive's number.
    std::vector<int32_t> found;
    if (const int32_t l = c.FindLogicalDrive(drive); l >= 0)
        for (const int32_t hi : c.logicalDrives[static_cast<size_t>(l)].hostDriveIndices) {
            const bool known = hi >= 0 && static_cast<size_t>(hi) < c.hostDrives.size();
            const int32_t n = known ? c.hostDrives[static_cast<size_t>(hi)].number : drive;
            if (std::find(found.begin(), found.end(), n) == found.end()) found.push_back(n);
        }
    if (found.empty()) {
        // Nothing to guess from when the number is a host drive the scan saw elsewhere.
        if (unscanned && c.FindHostDrive(drive) < 0)
            (void)ctrlaccess::RemoveHostDrive(controllerNo, drive, ADDRESS_CONTROLLER);
        return RESULT_OK;
    }
    for (const int32_t n : found) {
        const ResultCode rc = ctrlaccess::RemoveHostDrive(controllerNo, static_cast<uint32_t>(n), ADDRESS_CONTROLLER);
        if (rc != RESULT_OK && rc != ctrlaccess::ControllerResult(kNoSuchDrive)) return rc;
    }
    return RESULT_OK;
}

ResultCode RescanAfterChange(CController& c, bool configurationOnly) {
    const bool ok = configurationOnly ? c.ScanConfiguration() : c.Rescan();
    if (ok) return RESULT_OK;
    // The failure the scan published; the controller's monitor may be swapping it.
    const ResultCode failure = DescriptionUnderLock(c, [](const ControllerDescription& d) { return d.status; });
    return failure != RESULT_OK ? failure : AbsResult(ABS_NO_MEMORY);
}

uint32_t HostDriveReserve(const CController& c, bool oldDiskFormat) {
    const uint32_t build = FirmwareBuild(c);
    if (build < FIRMWARE_BUILD_HOST_RESERVE) return 0;
    if (build >= FIRMWARE_BUILD_DISK_FORMAT && oldDiskFormat) return 0;
    return c.board.hostDriveReserve() >> 9;
}

uint8_t NewHostDriveClusterByte(const CController& c) {
    if (!HasClusterData(FirmwareMinor(c))) return CLUSTER_NONE;
    return c.board.clusterFeatures() ? CLUSTER_PRIVATE : CLUSTER_NONE;
}

std::vector<uint8_t> HostDriveListOf(std::string_view name, uint32_t geometrySectors, uint32_t start, uint32_t size,
                                     uint8_t hostNumber, uint8_t base, uint8_t cluster) {
    std::vector<uint8_t> list(kNewListSize, 0);
    const DriveGeometry geometry = ComputeGeometry(geometrySectors);
    ctrlaccess::PutU32(list, HOST_LIST_COUNT_AT, 1);
    ctrlaccess::PutU32(list, HOST_LIST_ENTRY_WORD_AT, HOST_LIST_ENTRY_WORD);
    list[HOST_LIST_HEADS_AT] = geometry.heads;
    list[HOST_LIST_SECTORS_AT] = geometry.sectors;
    list[HOST_LIST_CLUSTER_TYPE_AT] = cluster;
    HostDriveEntry entry;
    entry.setName(name);
    entry.setSize(size);
    entry.setHostNumber(hostNumber);
    entry.setBaseNumber(base);
    entry.setStart(start);
    std::copy(entry.bytes.begin(), entry.bytes.end(), list.begin() + HOST_LIST_HEAD_SIZE);
    return list;
}

std::vector<uint8_t> NewHostDriveList(const CController& c, std::string_view name, uint32_t capacity, uint32_t reserve,
                                      uint8_t hostNumber, uint8_t base) {
    return HostDriveListOf(name, capacity, reserve, capacity - reserve, hostNumber, base, NewHostDriveClusterByte(c));
}

ResultCode WriteNewHostDrive(const CController& c, std::string_view name, uint32_t capacity, uint32_t reserve,
                             uint8_t hostNumber, uint16_t base) {
    // A drive no larger than the room its start leaves has no sectors to give.
    if (capacity <= reserve) return AbsResult(ABS_NO_FREE_SPACE);
    std::vector<uint8_t> list = NewHostDriveList(c, name, capacity, reserve, hostNumber, static_cast<uint8_t>(base));
    return ctrlaccess::WriteHostDriveList(WireNumber(c.number), base, ADDRESS_CONTROLLER, list);
}

}  // namespace model
