// Hot plug: the channel is paused (with the lock option the driver's I/O for every host
// drive and channel concerned is suspended too), the firmware is told which disk comes,
// the user plugs it, the new disk is found and either replaces a failed component or
// becomes a new drive, and the pause ends. Fibre Channel loops have their ports saved,
// bypassed and enabled again around the plug. A disk plugged for a logical drive is detected
// in the disk format of the drive tree it joins.
//
// The drive requests of hot plug (add, replace, create) go to the request functions of the
// access library directly: they are the firmware's own hot plug requests, not the drive
// objects' operations.

#include <algorithm>
#include <array>
#include <span>
#include <thread>
#include <vector>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/direct_requests.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/child_array_access.h"
#include "model/controller/child_index.h"
#include "model/controller/config_change.h"
#include "model/controller/controller.h"
#include "model/controller/firmware_builds.h"

namespace model {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

constexpr uint16_t kNoSuchDrive = 9;  // the firmware status for a drive number it does not know

bool ValidLogical(const CController& c, int32_t logicalIndex) { return HoldsIndex(c.logicalDrives, logicalIndex); }

bool IsFibre(const CController& c, int32_t channel) {
    return ValidChannel(c, channel) && c.channels[static_cast<size_t>(channel)].kind == CHANNEL_KIND_FIBRE;
}

// Host drives lie on the top of a drive's hierarchy: the array, else the RAID-1 drive,
// else the logical drive itself.
std::vector<int32_t> HostDrivesOver(const CController& c, int32_t logicalIndex) {
    std::vector<int32_t> out;
    if (!ValidLogical(c, logicalIndex)) return out;
    const CLogicalDrive& l = c.logicalDrives[static_cast<size_t>(logicalIndex)];
    auto add = [&](const std::vector<int32_t>& list) { out.insert(out.end(), list.begin(), list.end()); };
    int32_t array = l.arrayIndex;
    if (const CMirrorDrive* m = ChildAt(c.mirrorDrives, l.mirrorIndex)) {
        add(m->hostDrives);
        if (array < 0) array = m->arrayIndex;
    }
    if (const CArrayDrive* a = ChildAt(c.arrayDrives, array)) add(a->hostDrives);
    add(l.hostDriveIndices);
    return out;
}

const CDevice* DeviceAt(const CController& c, int32_t deviceIndex) { return ChildAt(c.devices, deviceIndex); }

}  // namespace

ResultCode CController::SendFcPortRequest(int32_t channel, uint8_t mode, PortBitmap& bitmap) {
    if (!ValidChannel(*this, channel)) return AbsResult(ABS_INVALID_PARAMETER);
    const ChannelRecord& ch = channels[static_cast<size_t>(channel)];
    std::array<uint8_t, FC_PORT_REQUEST_SIZE> request{};
    request[FcPortRequestLayout::kModeAt] = mode;
    request[FcPortRequestLayout::kSizeAt] = static_cast<uint8_t>(FC_PORT_REQUEST_SIZE);
    request[FcPortRequestLayout::kPortAt] = ch.port;
    std::copy(bitmap.begin(), bitmap.end(), request.begin() + FC_PORT_BITMAP_AT);
    const ResultCode rc = ctrlaccess::SendFcPortRequest(WireNumber(number), ch.address | ADDRESS_CONTROLLER, request);
    if (rc == RESULT_OK) std::copy_n(request.begin() + FC_PORT_BITMAP_AT, FC_PORT_BITMAP_SIZE, bitmap.begin());
    return rc;
}

namespace {

// The port bitmap of a channel, read again while it fails (the loop settles after a plug).
ResultCode ReadPortBitmap(CController& c, int32_t channel, PortBitmap& out) {
    ResultCode rc = RESULT_OK;
    for (int attempt = 0; attempt < FC_PORT_TRIES; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(c.hotPlug->portRetryPause);
        PortBitmap map{};
        rc = c.SendFcPortRequest(channel, FC_PORT_READ_BITMAP, map);
        if (rc == RESULT_OK) {
            out = map;
            return rc;
        }
    }
    return rc;
}

}  // namespace

bool CController::CollectHotPlugTargets(int32_t channel, int32_t logicalIndex, bool noDrive) {
    HotPlugArea& hp = Editable(hotPlug);
    hp.driveCount = 0;
    hp.channelCount = 0;
    hp.channelPrimary.fill(0);
    hp.portState = {};

    auto addDrive = [&](int32_t hostIndex) {
        if (hostIndex < 0 || static_cast<size_t>(hostIndex) >= hostDrives.size()) return;
        const auto n = static_cast<uint16_t>(hostDrives[static_cast<size_t>(hostIndex)].number);
        const auto end = hp.driveList.begin() + hp.driveCount;
        if (std::find(hp.driveList.begin(), end, n) != end || hp.driveCount >= HOT_PLUG_MAX_DRIVES) return;
        hp.driveList[hp.driveCount++] = n;
    };
    auto addChannel = [&](int32_t ch, bool primary) {
        if (ch < 0) return;
        const auto n = static_cast<uint16_t>(ch);
        const auto end = hp.channelList.begin() + hp.channelCount;
        if (std::find(hp.channelList.begin(), end, n) != end || hp.channelCount >= HOT_PLUG_MAX_CHANNELS) return;
        hp.channelPrimary[hp.channelCount] = primary ? 1 : 0;
        hp.channelList[hp.channelCount++] = n;
    };

    for (size_t l = 0; l < logicalDrives.size(); ++l) {
        const auto& members = logicalDrives[l].members;
        const bool onChannel = std::any_of(members.begin(), members.end(), [&](int32_t m) {
            const CDevice* d = DeviceAt(*this, m);
            return d != nullptr && d->channel == channel;
        });
        if (onChannel)
            for (int32_t h : HostDrivesOver(*this, static_cast<int32_t>(l))) addDrive(h);
    }
    if (!noDrive)
        for (int32_t h : HostDrivesOver(*this, logicalIndex)) addDrive(h);

    addChannel(channel, true);
    if (!noDrive && ValidLogical(*this, logicalIndex)) {
        for (int32_t m : logicalDrives[static_cast<size_t>(logicalIndex)].members)
            if (const CDevice* d = DeviceAt(*this, m)) addChannel(d->channel, false);
    }

    if (!IsFibre(*this, channel)) return true;
    PortBitmap loop{};
    if ((status = SendFcPortRequest(channel, FC_PORT_READ_LOOP, loop)) != RESULT_OK) return false;
    for (size_t i = 0; i < hp.channelCount; ++i) {
        // Only Fibre Channel loops have ports; a SCSI channel of the list has nothing to save.
        if (!IsFibre(*this, hp.channelList[i])) continue;
        if ((status = ReadPortBitmap(*this, hp.channelList[i], hp.portState[i])) != RESULT_OK) return false;
    }
    return true;
}

bool CController::SuspendHotPlugIo(bool on) {
    IdleHook();
    const uint16_t controller = WireNumber(number);
    const auto flag = static_cast<uint8_t>(on ? 1 : 0);
    ResultCode rc = ctrlaccess::SuspendDriverDrives(
        controller, flag, std::span<const uint16_t>(hotPlug->driveList.data(), hotPlug->driveCount));
    if (rc == RESULT_OK || !on) {
        // Resuming goes on through every channel whatever one of them answers.
        for (size_t i = 0; i < hotPlug->channelCount; ++i) {
            const ResultCode r = ctrlaccess::SuspendDriverChannel(controller, flag, hotPlug->channelList[i]);
            if (r == RESULT_OK) continue;
            if (rc == RESULT_OK) rc = r;
            if (on) break;
        }
    }
    IdleHook();
    if (on) status = rc;
    return rc == RESULT_OK;
}

namespace {

void ReleaseHotPlugLock(CController& c) {
    (void)ctrlaccess::SetControllerLock(WireNumber(c.number), static_cast<uint8_t>(LOCK_HOT_PLUG | LOCK_RELEASE), 0, 0);
}

// Undoes the lock option's steps after a failure before the pause began.
void UndoLockOption(CController& c, bool resumeIo) {
    if (resumeIo) static_cast<void>(c.SuspendHotPlugIo(false));  // the failure being undone is the answer
    ReleaseHotPlugLock(c);
    Editable(c.hotPlug).ioSuspended = 0;
}

}  // namespace

bool CController::HotPlugPause(int32_t channel, int32_t logicalIndex, bool noDrive, bool lockOption) {
    if (!ValidChannel(*this, channel) || (logicalIndex != -1 && !ValidLogical(*this, logicalIndex))) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const uint16_t controller = WireNumber(number);
    Editable(hotPlug).ioSuspended = lockOption ? 1 : 0;
    if (lockOption) {
        (void)ctrlaccess::SetControllerLock(controller, LOCK_HOT_PLUG, LOCK_TIMEOUT_SECONDS, 0);
        if (!CollectHotPlugTargets(channel, logicalIndex, noDrive)) {
            UndoLockOption(*this, false);
            return false;
        }
        if (!SuspendHotPlugIo(true)) {
            const ResultCode failure = status;
            UndoLockOption(*this, true);
            status = failure;
            return false;
        }
    } else {
        // Without the lock nothing is suspended, but a Fibre Channel plug still needs the hot
        // plug channel listed and its ports saved to find the new disk afterwards.
        if (!CollectHotPlugTargets(channel, -1, true)) return false;
        Editable(hotPlug).driveCount = 0;
    }

    const auto wireChannel = static_cast<uint32_t>(channel);
    ResultCode rc = ctrlaccess::BeginHotPlugPause(controller, wireChannel);
    if (rc != RESULT_OK) {
        (void)ctrlaccess::EndHotPlugPause(controller, wireChannel);
        rc = ctrlaccess::BeginHotPlugPause(controller, wireChannel);
    }
    status = rc;
    if (rc != RESULT_OK) {
        if (lockOption) {
            UndoLockOption(*this, true);
            status = rc;
        }
        return false;
    }
    Editable(hotPlug).pausedChannel = channel;
    return true;
}

bool CController::HotPlugResume() {
    const uint16_t controller = WireNumber(number);
    if (hotPlug->pausedChannel >= 0) {
        (void)ctrlaccess::EndHotPlugPause(controller, static_cast<uint32_t>(hotPlug->pausedChannel));
        Editable(hotPlug).pausedChannel = -1;
    }
    if (hotPlug->ioSuspended != 0) {
        const ResultCode keep = status;
        static_cast<void>(SuspendHotPlugIo(false));  // the lock released next ends the suspension anyway
        ReleaseHotPlugLock(*this);
        Editable(hotPlug).ioSuspended = 0;
        status = keep;
    }
    return true;
}

bool CController::HotPlugStart(int32_t channel, int32_t targetId, int32_t logicalIndex, bool noDrive, bool lockOption) {
    if (targetId < 0 || targetId > 127) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    if (!HotPlugPause(channel, logicalIndex, noDrive, lockOption)) return false;
    const uint16_t controller = WireNumber(number);

    std::vector<uint8_t> record = {static_cast<uint8_t>(channel), static_cast<uint8_t>(targetId), 0,
                                   static_cast<uint8_t>(hotPlug->driveCount)};
    for (size_t i = 0; i < hotPlug->driveCount; ++i) record.push_back(static_cast<uint8_t>(hotPlug->driveList[i]));
    record.push_back(0);
    ResultCode rc;
    if (logicalIndex == -1) {
        rc = ctrlaccess::AddHotPlugDisk(controller, 0, ADDRESS_CONTROLLER, record);
    } else {
        const CLogicalDrive& l = logicalDrives[static_cast<size_t>(logicalIndex)];
        rc = ctrlaccess::AddHotPlugDiskToDrive(controller, l.number, ADDRESS_CONTROLLER, record);
        if (rc == RESULT_OK && !l.IsMissing() && !l.members.empty()) {
            const CDevice* first = DeviceAt(*this, l.members.front());
            if (first != nullptr && IsFibre(*this, first->channel)) {
                PortBitmap bypass{};
                SetPortBit(bypass, first->targetId);
                rc = SendFcPortRequest(first->channel, FC_PORT_BYPASS, bypass);
            }
        }
    }
    if (rc == RESULT_OK && IsFibre(*this, channel)) {
        for (size_t i = 0; i < hotPlug->channelCount && rc == RESULT_OK; ++i) {
            if (hotPlug->channelPrimary[i] == 0) continue;
            PortBitmap ports = hotPlug->portState[i];
            rc = SendFcPortRequest(hotPlug->channelList[i], FC_PORT_BYPASS_AFTER_PLUG, ports);
        }
    }
    status = rc;
    if (rc != RESULT_OK) {
        HotPlugResume();
        return false;
    }
    return true;
}

bool CController::HotPlugDetectDisk(int32_t channel, int32_t& targetId, uint32_t minimumSectors,
                                    [[maybe_unused]] uint32_t value) {
    const uint16_t controller = WireNumber(number);
    ResultCode rc = RESULT_OK;
    if (!ValidChannel(*this, channel)) rc = AbsResult(ABS_INVALID_PARAMETER);

    if (rc == RESULT_OK && IsFibre(*this, channel)) {
        std::vector<int32_t> found;
        for (size_t i = 0; i < hotPlug->channelCount && rc == RESULT_OK; ++i) {
            if (hotPlug->channelPrimary[i] == 0) continue;
            PortBitmap enable = hotPlug->portState[i];
            (void)SendFcPortRequest(hotPlug->channelList[i], FC_PORT_ENABLE, enable);
            PortBitmap now{};
            rc = ReadPortBitmap(*this, hotPlug->channelList[i], now);
            if (rc != RESULT_OK) break;
            for (int32_t id = 0; id < 128; ++id) {
                const bool candidate = id == targetId || !PortBit(hotPlug->portState[i], id);
                if (candidate && PortBit(now, id)) found.push_back(id);
            }
        }
        if (rc == RESULT_OK) {
            const bool expectedFound = std::find(found.begin(), found.end(), targetId) != found.end();
            if (found.empty()) {
                rc = AbsResult(ABS_DISK_NOT_FOUND);
            } else if (found.size() == 1) {
                targetId = found.front();
            } else if (found.size() == 2 && expectedFound) {
                targetId = found.front() == targetId ? found.back() : found.front();
            } else {
                rc = AbsResult(ABS_MULTIPLE_DISKS);
                targetId = -1;
            }
        }
    }

    if (rc == RESULT_OK && (targetId < 0 || targetId > 255)) rc = AbsResult(ABS_INVALID_PARAMETER);
    if (rc == RESULT_OK) {
        using Disk = HotPlugDiskLayout;
        std::array<uint8_t, HOT_PLUG_DISK_RECORD_SIZE> disk{};
        disk[Disk::kChannelAt] = static_cast<uint8_t>(channel);
        disk[Disk::kTargetAt] = static_cast<uint8_t>(targetId);
        rc = ctrlaccess::ReadHotPlugOp23(controller, 0, disk);
        if (rc == RESULT_OK) {
            const auto states = std::span<const uint8_t>(disk).subspan(Disk::kFlagsAt, Disk::kFlagCount);
            const bool present = std::find(states.begin(), states.end(), 0) == states.end();
            const uint32_t sectors = ctrlaccess::GetU32(disk, Disk::kSectorsAt);
            const uint16_t blockSize = ctrlaccess::GetU16(disk, Disk::kBlockSizeAt);
            if (!present) rc = AbsResult(ABS_DISK_NOT_FOUND);
            else if (blockSize != HOT_PLUG_BLOCK_SIZE || (minimumSectors != 0 && sectors < minimumSectors))
                rc = AbsResult(ABS_CAPACITY_TOO_LOW);
        }
    }
    status = rc;
    if (rc != RESULT_OK) {
        HotPlugResume();
        return false;
    }
    return true;
}

bool CController::HotPlugReplaceDrive(int32_t channel, int32_t targetId, int32_t logicalIndex, bool rescan) {
    // Without a valid drive there is nothing to replace: the request would name a drive
    // number made of -1. Refused, and the pause still ends.
    ResultCode rc = RESULT_OK;
    if (!ValidLogical(*this, logicalIndex) || !ValidChannel(*this, channel) || targetId < 0 || targetId > 255)
        rc = AbsResult(ABS_INVALID_PARAMETER);
    else if (builders.empty()) rc = AbsResult(ABS_NO_FREE_SPACE);
    if (rc != RESULT_OK) {
        status = rc;
        HotPlugResume();
        return false;
    }

    const auto format = static_cast<uint8_t>(HotPlugDiskFormat(logicalIndex));
    using Replace = HotPlugReplaceLayout;
    std::array<uint8_t, Replace::kSize> record{};
    record[Replace::kDriveAt] = static_cast<uint8_t>(builders.front().number);
    record[Replace::kChannelAt] = static_cast<uint8_t>(channel);
    record[Replace::kTargetAt] = static_cast<uint8_t>(targetId);
    record[Replace::kOneAt] = 1;
    record[Replace::kFormatAt] = format;
    const uint16_t drive = logicalDrives[static_cast<size_t>(logicalIndex)].number;
    rc = ctrlaccess::ReplaceHotPlugDisk(WireNumber(number), drive, ADDRESS_CONTROLLER, record);
    status = rc;
    HotPlugResume();
    if (rescan) static_cast<void>(Rescan());  // the plug's answer is the result; the next rescan retries
    status = rc;
    return rc == RESULT_OK;
}

bool CController::HotPlugCreateDrive(int32_t channel, int32_t targetId, int32_t& driveNumber, bool maintenance,
                                     bool rescan, uint32_t value) {
    ResultCode rc = RESULT_OK;
    if (!ValidChannel(*this, channel) || targetId < 0 || targetId > 255) rc = AbsResult(ABS_INVALID_PARAMETER);
    else if (builders.empty()) rc = AbsResult(ABS_NO_FREE_SPACE);
    if (rc != RESULT_OK) {
        status = rc;
        HotPlugResume();
        return false;
    }

    const uint16_t controller = WireNumber(number);
    const auto newNumber = static_cast<uint16_t>(builders.front().number);
    // The request's length follows from the word its drive number and value bytes make, as
    // the firmware reads it.
    using Create = HotPlugCreateLayout;
    static_assert(Create::kDriveAt == ctrlaccess::HOT_PLUG_WORD_COUNT_AT && Create::kValueAt == Create::kDriveAt + 1);
    std::array<uint8_t, Create::kFieldsSize> fields{};
    fields[Create::kOneAt] = 1;
    fields[Create::kChannelAt] = static_cast<uint8_t>(channel);
    fields[Create::kTargetAt] = static_cast<uint8_t>(targetId);
    fields[Create::kDriveAt] = static_cast<uint8_t>(newNumber);
    fields[Create::kValueAt] = static_cast<uint8_t>(value);
    const size_t wordCount =
        size_t{ctrlaccess::GetU16(fields, ctrlaccess::HOT_PLUG_WORD_COUNT_AT)} + ctrlaccess::HOT_PLUG_WORD_COUNT_HEAD;
    std::vector<uint8_t> record(wordCount * ctrlaccess::HOT_PLUG_WORD_SIZE, 0);
    std::copy(fields.begin(), fields.end(), record.begin());
    rc = ctrlaccess::WriteHotPlugOp24(controller, 0, record);
    status = rc;
    HotPlugResume();

    if (rc == RESULT_OK && maintenance) {
        // The disk was wanted as a plain disk: the drive the firmware made of it goes again.
        // A removal that fails is reported, since the drive is then still there.
        if (!EnterMaintenanceMode(newNumber)) {
            rc = status;
        } else {
            rc = ctrlaccess::RemoveLogicalDrive(controller, newNumber, ADDRESS_CONTROLLER);
            if (rc == RESULT_OK) rc = ctrlaccess::SaveConfiguration(controller, 0, ADDRESS_CONTROLLER);
            const bool left = LeaveMaintenanceMode(newNumber);
            // Once the drive is removed the controller no longer knows its number: that
            // answer to the leave is the removal's success, not a failure of the add.
            const bool gone =
                rc == RESULT_OK && status == ctrlaccess::MakeResult(ctrlaccess::LAYER_CONTROLLER, kNoSuchDrive);
            if (rc == RESULT_OK && !left && !gone) rc = status;
        }
    } else if (rc == RESULT_OK) {
        driveNumber = newNumber;
    }
    if (rescan) static_cast<void>(Rescan());  // the plug's answer is the result; the next rescan retries
    status = rc;
    return rc == RESULT_OK;
}

bool CController::HotPlugAddDisk(HotPlugAddRecord& record) {
    if (!HotPlugDetectDisk(record.channel, record.targetId, 0, record.value)) return false;
    return HotPlugCreateDrive(record.channel, record.targetId, record.driveNumber, record.maintenance, record.rescan,
                              record.value);
}

uint32_t CController::HotPlugDiskFormat(int32_t logicalIndex) const {
    if ((info.firmwareBuild() & 0xFFFFFF) < FIRMWARE_BUILD_DISK_FORMAT || !ValidLogical(*this, logicalIndex))
        return DISK_FORMAT_NEW;
    const CLogicalDrive& logical = logicalDrives[static_cast<size_t>(logicalIndex)];
    // The drive that owns the logical drive decides: its array drive, else its RAID-1 drive.
    bool old = false;
    if (const CArrayDrive* array = ChildAt(arrayDrives, logical.arrayIndex)) old = array->HasOldDiskFormat();
    else if (const CMirrorDrive* mirror = ChildAt(mirrorDrives, logical.mirrorIndex)) old = mirror->HasOldDiskFormat();
    else old = logical.HasOldDiskFormat();
    return old ? DISK_FORMAT_OLD : DISK_FORMAT_NEW;
}

bool CController::HotPlugDetectAndReplace(int32_t channel, int32_t& targetId, int32_t logicalIndex,
                                          uint32_t minimumSectors, bool rescan) {
    if (!HotPlugDetectDisk(channel, targetId, minimumSectors, HotPlugDiskFormat(logicalIndex))) return false;
    return HotPlugReplaceDrive(channel, targetId, logicalIndex, rescan);
}

}  // namespace model
