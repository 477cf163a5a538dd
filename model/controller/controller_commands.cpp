// The controller's commands that belong to no drive: alarm, channel and id rescans, free ids,
// the enclosure tables and the raw command of the console's Execute Command dialog.
#include "model/controller/controller_commands.h"

#include <algorithm>
#include <array>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/direct_requests.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "access/raw_command.h"
#include "model/abs_codes.h"
#include "model/controller/child_index.h"
#include "model/controller/config_change.h"
#include "model/controller/controller.h"
#include "model/controller/controller_execute.h"
#include "model/devices/enclosure_status.h"

namespace model {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// The controller's own I/O processor is always there; any other device is when the
// controller's presence answer says so.
bool DevicePresent(const CController& c, const CDevice& device) {
    if (device.IsIoProcessor()) return true;
    std::array<uint8_t, DevicePresenceRecord::kSize> record{};
    record[DevicePresenceRecord::kChannelAt] = static_cast<uint8_t>(device.channel);
    record[DevicePresenceRecord::kTargetIdAt] = static_cast<uint8_t>(device.targetId);
    record[DevicePresenceRecord::kLunAt] = static_cast<uint8_t>(device.lun);
    return ctrlaccess::ReadDeviceOp25(static_cast<uint16_t>(c.number), record) == RESULT_OK &&
           record[DevicePresenceRecord::kPresentAt] != 0;
}

// One probe of a channel, id and lun for a device that is not known yet.
ResultCode ProbePosition(const CController& c, int32_t channel, int32_t id, int32_t lun) {
    std::array<uint8_t, 4> record{static_cast<uint8_t>(channel), static_cast<uint8_t>(id), static_cast<uint8_t>(lun),
                                  0};
    const auto controller = static_cast<uint16_t>(c.number);
    if (FirmwareMinor(c) >= FIRMWARE_MINOR_CHANNEL_RESCAN)
        return ctrlaccess::RescanChannelIds(controller, ADDRESS_CONTROLLER, record);
    return ctrlaccess::RescanDeviceId(controller, record);
}

}  // namespace

bool CController::SetAlarm(bool on) {
    std::array<uint8_t, 1> state{static_cast<uint8_t>(on ? 1 : 0)};
    status = ctrlaccess::SetAlarmState(static_cast<uint16_t>(number), 0, state);
    return status == RESULT_OK;
}

bool CController::GetAlarm(bool& on) {
    std::array<uint8_t, 1> state{};
    status = ctrlaccess::ReadAlarmState(static_cast<uint16_t>(number), 0, state);
    if (status != RESULT_OK) return false;
    on = state[0] != 0;
    return true;
}

// Below x.23 every id but the controller's own is probed, lun by lun; an id the controller
// refuses does not keep the others from being probed, and the first refusal is the result.
bool CController::RescanChannel(int32_t channel, bool rescan) {
    if (!ValidChannel(*this, channel)) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    ResultCode first = RESULT_OK;
    if (FirmwareMinor(*this) >= FIRMWARE_MINOR_CHANNEL_RESCAN) {
        std::array<uint8_t, 4> record{static_cast<uint8_t>(channel), RESCAN_ALL_IDS, 0, 0};
        first = ctrlaccess::RescanChannelIds(static_cast<uint16_t>(number), ADDRESS_CONTROLLER, record);
    } else {
        const int32_t ownId = settings.ownId(static_cast<size_t>(channel));
        for (int32_t id = 0; id < RESCAN_IDS; ++id) {
            if (id == ownId) continue;
            if (!RescanId(channel, id, false) && first == RESULT_OK) first = status;
        }
    }
    status = first;
    if (first != RESULT_OK) return false;
    return !rescan || Rescan();
}

bool CController::RescanId(int32_t channel, int32_t id, bool rescan) {
    if (!ValidChannel(*this, channel) || id < 0 || id >= RESCAN_IDS) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    status = RESULT_OK;
    for (int32_t lun = 0; lun < RESCAN_LUNS; ++lun) {
        if (FindDevice(channel, id, lun) >= 0) continue;
        const ResultCode rc = ProbePosition(*this, channel, id, lun);
        if (rc != RESULT_OK) {
            status = rc;
            return false;
        }
    }
    return !rescan || Rescan();
}

bool CController::GetFreeIds(FreeIdRecord& record) {
    const size_t examined = std::min<size_t>(record.examined(), FreeIdRecord::kMaxIds);
    for (size_t i = 0; i < FreeIdRecord::kMaxIds / 8; ++i) record.SetU8(FreeIdRecord::kMapAt + i, 0xFF);
    if (FirmwareMinor(*this) >= FIRMWARE_MINOR_CHANNEL_RESCAN) {
        // The map only: the caller's head stays as it was given.
        FreeIdRecord answer = record;
        if (ctrlaccess::ReadChannelIdMap(static_cast<uint16_t>(number), ADDRESS_CONTROLLER, answer.Span()) ==
            RESULT_OK) {
            for (size_t i = 0; i < FreeIdRecord::kMaxIds / 8; ++i)
                record.SetU8(FreeIdRecord::kMapAt + i, answer.U8(FreeIdRecord::kMapAt + i));
        }
    }
    for (size_t id = 0; id < examined; ++id) {
        const int32_t at = FindDevice(record.channel(), static_cast<int32_t>(id), 0);
        if (at >= 0 && DevicePresent(*this, devices[static_cast<size_t>(at)])) record.SetFree(id, false);
    }
    return true;
}

// The 8-byte head {selector, entry count}. A count above the `enclosureWord` slots is a
// failed read: it would size the record read that follows.
bool CController::ReadEnclosure(std::span<uint8_t> head) {
    status = ctrlaccess::ReadEnclosureInfo(static_cast<uint16_t>(number), head);
    if (status != RESULT_OK) return false;
    const uint32_t slots = enclosureWord > 0 ? static_cast<uint32_t>(enclosureWord) : 0;
    if (head.size() < ENCLOSURE_INFO_HEAD_SIZE || ctrlaccess::GetU32(head, ENCLOSURE_INFO_COUNT_AT) > slots)
        status = AbsResult(ABS_PROTOCOL_ERROR);
    return status == RESULT_OK;
}

bool CController::ReadEnclosureSlots(std::span<uint8_t> table) {
    status = ctrlaccess::ReadEnclosureSlotTable(static_cast<uint16_t>(number), table);
    return status == RESULT_OK;
}

bool CController::WriteEnclosure(std::span<uint8_t> data) {
    status = ctrlaccess::WriteEnclosureOp20(static_cast<uint16_t>(number), data);
    return status == RESULT_OK;
}

bool CController::WriteEnclosureSlots(std::span<uint8_t> data) {
    status = ctrlaccess::WriteEnclosureOp24(static_cast<uint16_t>(number), data);
    return status == RESULT_OK;
}

bool CController::RemoveEnclosureConfig(uint8_t enclosure) {
    std::array<uint8_t, 1> data{enclosure};
    status = ctrlaccess::WriteEnclosureOp25(static_cast<uint16_t>(number), data);
    return status == RESULT_OK;
}

bool CController::ExecuteCommand(std::span<uint8_t> record) {
    if (record.size() < 2) {
        status = ABS_LAYER_BITS | ABS_NOT_SUPPORTED;
        return false;
    }
    const auto rest = record.subspan(RAW_BODY_AT);
    const uint8_t type = record[RAW_TYPE_AT];
    const uint8_t direction = record[RAW_DIRECTION_AT];
    if (type == RAW_TYPE_HOST_DRIVE && direction == RAW_HOST_DRIVE_READ) status = ctrlaccess::ReadHostDriveBlocks(rest);
    else if (type == RAW_TYPE_HOST_DRIVE && direction == RAW_HOST_DRIVE_WRITE)
        status = ctrlaccess::WriteHostDriveBlocks(rest);
    else if (type == RAW_TYPE_SCSI) status = ctrlaccess::SendRawCommand(rest);
    else status = ABS_LAYER_BITS | ABS_NOT_SUPPORTED;
    return status == ctrlaccess::RESULT_OK;
}

}  // namespace model
