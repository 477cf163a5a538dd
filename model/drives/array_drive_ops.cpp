// Array drive operations that leave the configuration as it is: the name, the hot fix pool
// access, parity verify and recalculation, build and rebuild progress, the error
// information, identification and the queries on the array's components and host drives.
#include <array>
#include <thread>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/config_change.h"
#include "model/controller/controller.h"
#include "model/drives/array_drive.h"
#include "model/drives/parity_verify.h"

namespace model {

namespace {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::RESULT_OK;

constexpr size_t kNameLength = 8;

// The percent of a progress answer, or 100 when the read failed: a progress that cannot be
// read is taken as done rather than as an error.
int32_t PercentOrDone(ResultCode rc, std::span<const uint8_t> answer) {
    return rc == RESULT_OK ? answer[ProgressAnswer::kPercentAt] : parity_verify::kPercentDone;
}

}  // namespace

// Built on the first call and returned by reference, so a change made through it reaches each
// later ParityVerify and RecalculateParity call.
ArrayPollPolicy& ArrayPolling() {
    static ArrayPollPolicy policy;
    return policy;
}

// The result is that of the final Refresh, so false can also come back after the name was written.
// An empty name is accepted and writes eight zero bytes.
bool CArrayDrive::SetName(std::string_view name) {
    if (name.size() > kNameLength) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    // Zeroed first, so a short name is padded: a 3-character name leaves five zero bytes. A name
    // of 8 characters fills the field and has no terminator.
    std::array<uint8_t, kNameLength> field{};
    for (size_t i = 0; i < name.size(); ++i) field[i] = static_cast<uint8_t>(name[i]);
    status =
        ctrlaccess::WriteArrayDriveName(static_cast<uint16_t>(controllerNumber), number, ADDRESS_CONTROLLER, field);
    if (status != RESULT_OK) return false;
    return Refresh();
}

// Both directions end in a Refresh, so that the record follows the change; a refused request
// returns before it and leaves its code in status.
bool CArrayDrive::SetHotFixPoolAccess(bool on) {
    const auto c = static_cast<uint16_t>(controllerNumber);
    status = on ? ctrlaccess::EnableArrayHotFixAccess(c, number, ADDRESS_CONTROLLER)
                : ctrlaccess::DisableArrayHotFixAccess(c, number, ADDRESS_CONTROLLER);
    if (status != RESULT_OK) return false;
    return Refresh();
}

// One parity verify command; `percent` gets byte 2 of the answer.
static ResultCode SendVerifyCommand(uint16_t controller, uint16_t drive, uint32_t command, int32_t& percent) {
    // One buffer serves as request and answer: the command goes in before the call and the percent
    // is read from it afterwards. On failure `percent` keeps the value it had.
    std::array<uint8_t, parity_verify::kRequestSize> value{};
    ctrlaccess::PutU32(value, parity_verify::kCommandAt, command);
    const ResultCode rc = ctrlaccess::WriteArrayOp1C(controller, drive, ADDRESS_CONTROLLER, value);
    if (rc == RESULT_OK) percent = value[parity_verify::kPercentAt];
    return rc;
}

// Start and abort send their command and then wait until the refreshed record shows the effect; a
// poll asks once and returns. Early returns leave `p` as it was.
bool CArrayDrive::ParityVerify(ProgressRecord& p) {
    const auto c = static_cast<uint16_t>(controllerNumber);
    // A copy, so attempts and delay stay the same for the whole call even if the shared policy is
    // changed meanwhile.
    const ArrayPollPolicy policy = ArrayPolling();
    int32_t percent = 0;
    bool ok = false;

    // Polls and refreshes until `reached` holds, at most policy.attempts times. A failing
    // request ends the wait with its result; a change that never shows gives
    // ABS_ALREADY_ACTIVE, so that a refused start or abort cannot hold the caller.
    auto waitFor = [&](auto reached) {
        for (int32_t attempt = 0; attempt < policy.attempts; ++attempt) {
            // The first poll goes out at once; 3 attempts make three polls with two pauses between
            // them.
            if (attempt > 0) std::this_thread::sleep_for(policy.delay);
            status = SendVerifyCommand(c, number, parity_verify::kPoll, percent);
            if (status != RESULT_OK) return false;
            // The poll's answer brings only the percent; the verify state that `reached` tests
            // comes from the refreshed record.
            if (!Refresh()) return false;
            if (reached()) return true;
        }
        status = AbsResult(ABS_ALREADY_ACTIVE);
        return false;
    };

    switch (p.mode) {
        case PROGRESS_START:
            if (parity_verify::Runs(record.verifyState())) {
                status = AbsResult(ABS_ALREADY_ACTIVE);
                return false;
            }
            status = SendVerifyCommand(c, number, parity_verify::kStart, percent);
            if (status != RESULT_OK) return false;
            percent = 0;
            // A short verify can end before a poll sees it running, so a percent at the done mark
            // also counts as started.
            ok = waitFor(
                [&] { return parity_verify::Runs(record.verifyState()) || percent >= parity_verify::kPercentDone; });
            if (ok) progress = 0;
            break;
        case PROGRESS_POLL: {
            const ResultCode rc = SendVerifyCommand(c, number, parity_verify::kPoll, percent);
            // The poll path goes through SetLockedStatus and LockedRecord, as BuildProgress and
            // RebuildProgress do, while start and abort use status and record directly. Keep to
            // the locked accessors when changing this case.
            SetLockedStatus(rc);
            if (rc != RESULT_OK) return false;
            if (!Refresh()) return false;
            // Both must hold: the percent is below done and the record shows a running verify. A
            // finished verify therefore returns false with ABS_ALREADY_ACTIVE, but `p` still gets
            // the last percent and state.
            ok = percent < parity_verify::kPercentDone && parity_verify::Runs(LockedRecord().verifyState());
            if (!ok) SetLockedStatus(AbsResult(ABS_ALREADY_ACTIVE));
            p.percent = percent;
            p.state = LockedRecord().verifyState();
            return ok;
        }
        case PROGRESS_ABORT:
            // Only state 2 can be aborted, and the wait below ends as soon as the record shows
            // another state.
            if (record.verifyState() != 2) {
                status = AbsResult(ABS_ALREADY_ACTIVE);
                return false;
            }
            status = SendVerifyCommand(c, number, parity_verify::kAbort, percent);
            if (status != RESULT_OK) return false;
            ok = waitFor([&] { return record.verifyState() != 2; });
            if (ok) progress = -4;
            break;
        default: status = AbsResult(ABS_INVALID_PARAMETER); return false;
    }
    // Reached after a wait that ran out too, so `p` then holds the last known percent and state
    // although the result is false.
    p.percent = percent;
    p.state = record.verifyState();
    return ok;
}

// Writes the array's record back with an idle state and cleared component states, then waits for
// the refreshed record to leave the ready state.
bool CArrayDrive::RecalculateParity(ProgressRecord& p) {
    if (p.mode != PROGRESS_START) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const auto c = static_cast<uint16_t>(controllerNumber);
    // The edits go into a copy, so a failed write leaves the object's own record untouched.
    ArrayRecord changed = record;
    changed.setState(ARRAY_STATE_IDLE);
    // Only the first dataCount entries are cleared, and no more than the record lists: a data
    // count of 4 with 6 components clears entries 0 to 3 and leaves 4 and 5.
    const size_t data = std::min<size_t>(changed.dataCount(), changed.Components());
    for (size_t i = 0; i < data; ++i) changed.SetComponentState(i, 0);
    status = ctrlaccess::WriteArrayDriveInfo(c, number, ADDRESS_CONTROLLER, changed.Span());
    if (status != RESULT_OK) return false;

    std::array<uint8_t, ProgressAnswer::kSize> answer{};
    // Read once, before the wait, so the percent belongs to that moment. A failed read gives 100
    // and neither ends the operation nor changes status.
    p.percent = PercentOrDone(ctrlaccess::ReadArrayProgressOp1A(c, number, ADDRESS_CONTROLLER, answer), answer);
    const ArrayPollPolicy policy = ArrayPolling();
    for (int32_t attempt = 0; attempt < policy.attempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(policy.delay);
        if (!Refresh()) return false;
        // Any state but ready ends the wait with success; `p.state` tells the caller which one it
        // was.
        if (record.state() != ARRAY_STATE_READY) {
            p.state = record.state();
            return true;
        }
    }
    p.state = record.state();
    status = AbsResult(ABS_ALREADY_ACTIVE);
    return false;
}

bool CArrayDrive::BuildProgress(ProgressRecord& p) {
    if (p.mode != PROGRESS_POLL) {
        SetLockedStatus(AbsResult(ABS_INVALID_PARAMETER));
        return false;
    }
    // One snapshot supplies state, level and flags, so the choice of request below rests on a
    // single version of the record.
    const ArrayRecord now = LockedRecord();
    if (now.state() != ARRAY_STATE_BUILD) {
        SetLockedStatus(AbsResult(ABS_ALREADY_ACTIVE));
        return false;
    }
    const auto c = static_cast<uint16_t>(controllerNumber);
    std::array<uint8_t, ProgressAnswer::kSize> answer{};
    ResultCode rc;
    // The level is tested first, so a level 10 array uses this request even with the progress flag
    // set. For other levels the flag decides: flags 0x21 contain 0x20 and select Op33.
    if (now.level() == 10) {
        rc = ctrlaccess::ReadArrayProgressOp09(c, number, ADDRESS_CONTROLLER, answer);
    } else if ((now.arrayFlags() & ARRAY_FLAG_PROGRESS_33) != 0) {
        rc = ctrlaccess::ReadArrayProgressOp33(c, number, ADDRESS_CONTROLLER, answer);
    } else {
        rc = ctrlaccess::ReadArrayProgressOp1A(c, number, ADDRESS_CONTROLLER, answer);
    }
    p.percent = PercentOrDone(rc, answer);
    // The result depends on this Refresh alone. A failed progress read shows up only as 100
    // percent, so 100 together with true does not prove that the build has finished.
    const bool ok = Refresh();
    p.state = LockedRecord().state();
    return ok;
}

bool CArrayDrive::RebuildProgress(ProgressRecord& p) {
    if (p.mode != PROGRESS_POLL) {
        SetLockedStatus(AbsResult(ABS_INVALID_PARAMETER));
        return false;
    }
    const uint8_t state = LockedRecord().state();
    // The state is checked before any request is sent; outside the two rebuild states `p` stays
    // unchanged.
    if (state != ARRAY_STATE_REBUILD && state != ARRAY_STATE_REBUILD_2) {
        SetLockedStatus(AbsResult(ABS_ALREADY_ACTIVE));
        return false;
    }
    std::array<uint8_t, ProgressAnswer::kSize> answer{};
    p.percent = PercentOrDone(
        ctrlaccess::ReadArrayProgressOp1B(static_cast<uint16_t>(controllerNumber), number, ADDRESS_CONTROLLER, answer),
        answer);
    // The state is taken after the refresh, so it can already be the one that follows the rebuild,
    // while the percent was read just before.
    const bool ok = Refresh();
    p.state = LockedRecord().state();
    return ok;
}

bool CArrayDrive::ReadErrorInfo(std::span<uint8_t> out) {
    // Guarantees that the count field lies within the buffer and that the subtraction for `room`
    // below cannot wrap around.
    if (out.size() < ErrorInfoLayout::kHeadSize) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    status = ctrlaccess::ReadArrayOp32(static_cast<uint16_t>(controllerNumber), number, out);
    if (status != RESULT_OK) return false;
    // An answer that counts more entries than the caller's record holds is cut to what it holds.
    const size_t room = (out.size() - ErrorInfoLayout::kHeadSize) / ErrorInfoLayout::kEntrySize;
    // A 60-byte buffer has room for (60 - 24) / 12 = 3 entries, so a count of 5 becomes 3. A
    // caller can then loop up to the count without leaving its buffer.
    if (ctrlaccess::GetU16(out, ErrorInfoLayout::kEntryCountAt) > room)
        ctrlaccess::PutU16(out, ErrorInfoLayout::kEntryCountAt, static_cast<uint16_t>(room));
    return true;
}

// The disks of the array's components: a logical drive's members, and for a RAID-1
// component the members of every logical drive of its chain.
static std::vector<int32_t> ComponentDisks(const CArrayDrive& a) {
    // Disk indices are collected as they stand, repeats included, so users of the list must check
    // each one against the controller's devices.
    std::vector<int32_t> disks;
    if (a.controller == nullptr) return disks;
    const CController& c = *a.controller;
    for (const int32_t li : a.logicalIndices) {
        if (li < 0 || static_cast<size_t>(li) >= c.logicalDrives.size()) continue;
        const CLogicalDrive& d = c.logicalDrives[static_cast<size_t>(li)];
        // A drive whose mirror index is out of range is treated as a plain logical drive and gives
        // its own members.
        if (d.mirrorIndex >= 0 && static_cast<size_t>(d.mirrorIndex) < c.mirrorDrives.size()) {
            for (const int32_t member : c.mirrorDrives[static_cast<size_t>(d.mirrorIndex)].logicalIndices)
                if (member >= 0 && static_cast<size_t>(member) < c.logicalDrives.size())
                    for (const int32_t disk : c.logicalDrives[static_cast<size_t>(member)].members)
                        disks.push_back(disk);
        } else {
            for (const int32_t disk : d.members) disks.push_back(disk);
        }
    }
    return disks;
}

// Identification lights each disk of each component (the request a device sends for
// itself); every disk is tried, and the first failure is the result.
bool CArrayDrive::Identify() {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    ResultCode first = RESULT_OK;
    for (const int32_t di : ComponentDisks(*this)) {
        // An index without a device is passed over and does not count as a failure; an array with
        // no usable disks therefore ends with RESULT_OK.
        if (di < 0 || static_cast<size_t>(di) >= controller->devices.size()) continue;
        const CDevice& dev = controller->devices[static_cast<size_t>(di)];
        std::array<uint8_t, DEVICE_IDENTIFY_SIZE> request{};
        PutIdentifyHead(request, 1);
        PutIdentifyEntry(request, 0, dev.channel, dev.targetId, dev.lun);
        const ResultCode rc = ctrlaccess::ReadDeviceOp54(static_cast<uint16_t>(controllerNumber), request);
        if (rc != RESULT_OK && first == RESULT_OK) first = rc;
    }
    status = first;
    return status == RESULT_OK;
}

// Turns a position in logicalIndices into the index of the matching record entry, by drive number,
// since the two lists need not share an order. If position 0 is drive 7 and the record lists 3, 7,
// the result is 1.
int32_t CArrayDrive::FindComponent(int32_t position) const {
    if (controller == nullptr || position < 0 || static_cast<size_t>(position) >= logicalIndices.size()) return -1;
    const int32_t li = logicalIndices[static_cast<size_t>(position)];
    if (li < 0 || static_cast<size_t>(li) >= controller->logicalDrives.size()) return -1;
    // A record entry holds its drive number in one byte, so the number is narrowed to the same
    // width for the comparison.
    const auto drive = static_cast<uint8_t>(controller->logicalDrives[static_cast<size_t>(li)].number);
    for (size_t i = 0; i < record.Components(); ++i)
        if (record.ComponentNumber(i) == drive) return static_cast<int32_t>(i);
    return -1;
}

// The first host drive on the array, or null.
static const CHostDrive* FirstHostDrive(const CArrayDrive& a) {
    // Only the front entry is looked at. The pointer leads into the controller's hostDrives, so it
    // must not be kept across a change of that list.
    if (a.controller == nullptr || a.hostDrives.empty()) return nullptr;
    const int32_t hi = a.hostDrives.front();
    if (hi < 0 || static_cast<size_t>(hi) >= a.controller->hostDrives.size()) return nullptr;
    return &a.controller->hostDrives[static_cast<size_t>(hi)];
}

// An array without a valid first host drive is not a cluster drive.
bool CArrayDrive::IsClusterDrive() const {
    const CHostDrive* h = FirstHostDrive(*this);
    return h != nullptr && h->clusterType == CLUSTER_SHARED;
}

bool CArrayDrive::IsConfigAllowed() const {
    // Without cluster data the host drive's cluster fields are not consulted and the change is
    // allowed. With it, only a shared drive that is not mounted here is refused.
    if (!HasClusterData(FirmwareMinorOf(controller))) return true;
    const CHostDrive* h = FirstHostDrive(*this);
    return !(h != nullptr && h->clusterType == CLUSTER_SHARED && h->mountedHere == 0);
}

// Tests mountedByOwner, where IsConfigAllowed tests mountedHere, and answers false when the
// firmware has no cluster data.
bool CArrayDrive::IsForeignUnmounted() const {
    if (!HasClusterData(FirmwareMinorOf(controller))) return false;
    const CHostDrive* h = FirstHostDrive(*this);
    return h != nullptr && h->clusterType == CLUSTER_SHARED && h->mountedByOwner == 0;
}

bool CArrayDrive::HasOldDiskFormat() const {
    // Three cases by firmware: without cluster data, or without a controller, the old format is
    // assumed; builds below the threshold answer false; from the threshold on, one disk that
    // reports the old format is enough for true.
    if (controller == nullptr || !HasClusterData(FirmwareMinorOf(controller))) return true;
    if (FirmwareBuild(*controller) < FIRMWARE_BUILD_DISK_FORMAT) return false;
    for (const int32_t di : ComponentDisks(*this))
        if (di >= 0 && static_cast<size_t>(di) < controller->devices.size() &&
            controller->devices[static_cast<size_t>(di)].params.oldDiskFormat() == 1)
            return true;
    return false;
}

// Takes a position in `selected` and returns the logical index stored there, or -1 when out of
// range. With 4, 9, 2 selected, position 1 returns 9 and leaves 4, 2, so positions held for later
// entries move down by one.
int32_t CArrayDrive::UnselectDrive(int32_t position) {
    if (position < 0 || static_cast<size_t>(position) >= selected.size()) return -1;
    const int32_t logicalIndex = selected[static_cast<size_t>(position)];
    selected.erase(selected.begin() + position);
    return logicalIndex;
}

}  // namespace model
