// The logical drive's operations that make redundant drives of it: the RAID-1 pairs of a
// RAID-10 array and the array drive build.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/child_index.h"
#include "model/controller/controller.h"
#include "model/drives/array_drive_host_drives.h"
#include "model/drives/array_record.h"
#include "model/drives/drive_change_support.h"
#include "model/drives/logical_drive.h"
#include "model/drives/mirror_pairing.h"

namespace model {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::PutU16;
using ctrlaccess::PutU32;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// Logical drives are combined here into RAID-1 pairs and array drives. CreateArray runs BuildArray
// and then has the array's host drive made; for level 10 BuildArray first calls Create, which
// pairs the single drives. `selected` links the two: Create reads the caller's selection from it
// and replaces it with the masters of the RAID-1 drives, which BuildArray then takes as
// components. The lists here hold indices, while firmware requests take drive numbers, so each
// index is turned into a number before it is sent.
constexpr uint8_t kLevelRaid4 = 4;
constexpr uint8_t kLevelRaid10 = 10;

bool ValidLogical(const CController& c, int32_t index) { return HoldsIndex(c.logicalDrives, index); }

// Channels of a logical drive's disks.
std::set<int32_t> ChannelsOf(const CController& c, const CLogicalDrive& drive) {
    // A set keeps each channel once: disks on channels 1, 1 and 3 give {1, 3}. Indices that name
    // no device are left out.
    std::set<int32_t> channels;
    for (const int32_t d : drive.members)
        if (HoldsIndex(c.devices, d)) channels.insert(c.devices[static_cast<size_t>(d)].channel);
    return channels;
}

// A RAID-1 drive spans channels unless every two of its members share one.
bool MirrorSpansChannels(const CController& c, const CMirrorDrive& mirror) {
    std::vector<std::set<int32_t>> channels;
    for (const int32_t index : mirror.logicalIndices)
        if (ValidLogical(c, index)) channels.push_back(ChannelsOf(c, c.logicalDrives[static_cast<size_t>(index)]));
    // With fewer than two members found there is no pair to compare, and the drive counts as not
    // spanning.
    if (channels.size() < 2) return false;
    for (size_t i = 0; i < channels.size(); ++i)
        for (size_t j = i + 1; j < channels.size(); ++j) {
            // {0, 1} and {1, 2} share channel 1, while {0} and {1} share none. One pair without a
            // common channel is enough for true.
            const bool common = std::any_of(channels[i].begin(), channels[i].end(),
                                            [&](int32_t ch) { return channels[j].count(ch) != 0; });
            if (!common) return true;
        }
    return false;
}

// A RAID-1 drive carries its master's number, so looking that number up among the logical drives
// gives the master's index. The result is -1 when either of the two is not found.
int32_t MasterIndexOf(const CController& c, int32_t mirrorIndex) {
    if (mirrorIndex < 0 || static_cast<size_t>(mirrorIndex) >= c.mirrorDrives.size()) return -1;
    return c.FindLogicalDrive(c.mirrorDrives[static_cast<size_t>(mirrorIndex)].number);
}

}  // namespace

// The address is compared first. An object that is not an element of the controller's list, such
// as a copy, is found by its number instead; -1 means no controller or no such drive.
int32_t CLogicalDrive::OwnIndex() const {
    if (controller == nullptr) return -1;
    for (size_t i = 0; i < controller->logicalDrives.size(); ++i)
        if (&controller->logicalDrives[i] == this) return static_cast<int32_t>(i);
    return controller->FindLogicalDrive(number);
}

namespace {

// The single drives to pair (the drive itself unless it is a RAID-1 member already, then the
// selected single drives) and the RAID-1 drives selected. False for a selection that names
// no logical drive.
bool CollectPairingInput(const CController& c, int32_t self, int32_t ownMirror, const std::vector<int32_t>& selected,
                         std::vector<int32_t>& singles, std::vector<int32_t>& mirrors) {
    // Example: unpaired drive 0 with selection {0, 2, 3, 4}, where 3 and 4 belong to RAID-1 drive
    // 1, gives singles {0, 2} and mirrors {1}. The drive itself comes first and its second mention
    // is dropped.
    if (ownMirror < 0) singles.push_back(self);
    for (const int32_t index : selected) {
        // On false the two lists may be partly filled and must not be used.
        if (!ValidLogical(c, index)) return false;
        const int32_t m = c.logicalDrives[static_cast<size_t>(index)].mirrorIndex;
        if (m < 0) {
            if (std::find(singles.begin(), singles.end(), index) == singles.end()) singles.push_back(index);
        } else if (m != ownMirror && std::find(mirrors.begin(), mirrors.end(), m) == mirrors.end()) {
            mirrors.push_back(m);
        }
    }
    return true;
}

// Whether every RAID-1 drive the array takes as it is (the selected ones and the drive's own)
// spans channels.
bool MirrorsSpanChannels(const CController& c, std::vector<int32_t> mirrors, int32_t ownMirror) {
    // `mirrors` is a copy, so the drive's own RAID-1 drive does not enter the caller's list, where
    // MastersAfterPairing would add its master twice.
    if (ownMirror >= 0) mirrors.push_back(ownMirror);
    for (const int32_t m : mirrors)
        if (const CMirrorDrive* mirror = ChildAt(c.mirrorDrives, m); mirror && !MirrorSpansChannels(c, *mirror))
            return false;
    return true;
}

// The single drives with the channel of their first disk; false when one has no disk.
bool PairingDrivesOf(const CController& c, const std::vector<int32_t>& singles, std::vector<PairingDrive>& drives) {
    // The indices are used unchecked: CollectPairingInput has checked the selected ones, and the
    // drive's own comes from OwnIndex.
    for (const int32_t index : singles) {
        const CLogicalDrive& d = c.logicalDrives[static_cast<size_t>(index)];
        if (d.members.empty() || !HoldsIndex(c.devices, d.members.front())) return false;
        drives.push_back({index, c.devices[static_cast<size_t>(d.members.front())].channel});
    }
    return true;
}

// One RAID-1 drive of each pair, named "LD_nnn" by its place; the masters' indices go to
// `masters`. The first failing request ends it.
ResultCode MakeMirrorPairs(CController& c, uint16_t controllerNo, const Pairing& pairing,
                           std::vector<int32_t>& masters) {
    // A failure returns at once. Pairs already joined stay so, and their masters are in `masters`,
    // but Create then returns before its save.
    for (size_t l = 0; l < pairing.pairs.size(); ++l) {
        // `a` and `b` are copies, so the swap does not touch the pairing. Capacities of 2000 and
        // 1000 make the second drive the master; equal ones keep the order.
        auto [a, b] = pairing.pairs[l];
        // The smaller drive is the master: the RAID-1 drive is no larger than it.
        if (c.logicalDrives[static_cast<size_t>(b)].record.capacity() <
            c.logicalDrives[static_cast<size_t>(a)].record.capacity())
            std::swap(a, b);
        const uint16_t master = c.logicalDrives[static_cast<size_t>(a)].number;
        const uint16_t other = c.logicalDrives[static_cast<size_t>(b)].number;
        // Only the joining drive loses its host drives here. Those of the master are removed by
        // BuildArray before the array is built.
        ResultCode rc = RemoveHostDrivesOn(c, other);
        if (rc != RESULT_OK) return rc;
        auto data = ValueBlock(master);
        rc = ctrlaccess::AddMirrorComponent(controllerNo, other, ADDRESS_CONTROLLER, data);
        if (rc != RESULT_OK) return rc;
        // Numbering starts at 0 in each call: the first pair becomes "LD_000", the second
        // "LD_001".
        auto name = NameField("LD_" + ZeroPadded(static_cast<int32_t>(l), 3));
        rc = ctrlaccess::WriteLogicalDriveName(controllerNo, master, ADDRESS_CONTROLLER, name);
        if (rc != RESULT_OK) return rc;
        masters.push_back(a);
    }
    return RESULT_OK;
}

// The masters of the array's RAID-1 drives: the drive's own RAID-1 drive first, then the new
// pairs, then the selected RAID-1 drives.
std::vector<int32_t> MastersAfterPairing(const CController& c, int32_t ownMirror, const std::vector<int32_t>& masters,
                                         const std::vector<int32_t>& mirrors) {
    // The order matters: BuildArray makes the first entry the array's master and takes the array's
    // number from it.
    std::vector<int32_t> next;
    if (ownMirror >= 0 && MasterIndexOf(c, ownMirror) >= 0) next.push_back(MasterIndexOf(c, ownMirror));
    next.insert(next.end(), masters.begin(), masters.end());
    for (const int32_t m : mirrors)
        if (MasterIndexOf(c, m) >= 0) next.push_back(MasterIndexOf(c, m));
    return next;
}

}  // namespace

// Checks the selection and works out the whole pairing before the first request, so a bad
// selection changes nothing on the controller. RAID-1 drives that exist already are taken over as
// they are.
bool CLogicalDrive::Create(bool& channelRedundant) {
    channelRedundant = true;
    const int32_t self = OwnIndex();
    if (controller == nullptr || self < 0) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CController& c = *controller;
    std::vector<int32_t> singles;
    std::vector<int32_t> mirrors;
    if (!CollectPairingInput(c, self, mirrorIndex, selected, singles, mirrors)) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    channelRedundant = MirrorsSpanChannels(c, mirrors, mirrorIndex);
    std::vector<PairingDrive> drives;
    if (!PairingDrivesOf(c, singles, drives)) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const Pairing pairing = PairForMirrors(drives, self);
    if (pairing.status != RESULT_OK) {
        status = pairing.status;
        return false;
    }
    // Both parts must hold: the RAID-1 drives taken over span channels, and so do the new pairs.
    channelRedundant = channelRedundant && pairing.channelRedundant;

    std::vector<int32_t> masters;
    status = MakeMirrorPairs(c, WireNumber(controllerNumber), pairing, masters);
    if (status != RESULT_OK) return false;
    status = SaveControllerConfiguration(c);
    if (status != RESULT_OK) return false;
    // Replaced only on success; after a failure the caller's selection is still in place.
    selected = MastersAfterPairing(c, mirrorIndex, masters, mirrors);
    return true;
}

// Collects the component numbers, fills the array record, clears the components' host drives and
// sends the build request. It makes no host drive for the array; CreateArray does that afterwards.
bool CLogicalDrive::BuildArray(uint8_t level, bool& channelRedundant, uint16_t& arrayNumber, uint32_t stripe) {
    channelRedundant = true;
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CController& c = *controller;
    // `level` carries option bits beside the RAID level. The mask leaves the level alone, and the
    // options are tested on the unmasked value further down.
    const uint8_t code = level & ARRAY_BUILD_LEVEL_MASK;
    const uint32_t serial = c.info.serialNumber();

    std::vector<uint16_t> components;
    if (code == kLevelRaid10) {
        // The drive's own number is not added for level 10: Create has already put the master of
        // its RAID-1 drive into `selected`.
        if (!Create(channelRedundant)) return false;
        for (const int32_t index : selected)
            if (ValidLogical(c, index)) components.push_back(c.logicalDrives[static_cast<size_t>(index)].number);
    } else {
        // For the other levels this drive comes first and so becomes the array's master.
        components.push_back(number);
        for (const int32_t index : selected) {
            if (!ValidLogical(c, index)) {
                status = AbsResult(ABS_INVALID_PARAMETER);
                return false;
            }
            components.push_back(c.logicalDrives[static_cast<size_t>(index)].number);
        }
    }
    // The record holds so many component entries and no more.
    if (components.empty() || components.size() > ARRAY_MAX_COMPONENTS) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }

    ArrayRecord arrayRecord;
    const uint16_t master = components.front();
    arrayRecord.setLevel(code);
    // RAID 4 keeps its parity on one component: five components give a data count of 4. The other
    // levels record the full component count.
    const size_t dataCount = code == kLevelRaid4 ? components.size() - 1 : components.size();
    arrayRecord.setDataCount(static_cast<uint8_t>(dataCount));
    arrayRecord.setMasterNumber(static_cast<uint8_t>(master));
    arrayRecord.setArrayWord(serial);
    arrayRecord.setStripe(stripe);
    arrayRecord.setNameField(NameField("RAID" + std::to_string(code)));
    // Every entry first gets this drive's number and the controller's serial number, so those
    // beyond the components are not left unset. The real components then overwrite the front.
    for (size_t i = 0; i < ARRAY_MAX_COMPONENTS; ++i) {
        arrayRecord.SetComponentNumber(i, static_cast<uint8_t>(number));
        arrayRecord.SetComponentWord(i, serial);
    }
    for (size_t i = 0; i < components.size(); ++i)
        arrayRecord.SetComponentNumber(i, static_cast<uint8_t>(components[i]));
    // With three components, entry 3 becomes the end entry and its word is cleared. When every
    // entry is in use there is no room for one, and only the component count tells the length.
    if (components.size() < ARRAY_MAX_COMPONENTS) {
        arrayRecord.SetEndEntry(components.size());
        arrayRecord.SetComponentWord(components.size(), 0);
    }
    arrayRecord.setComponentCount(static_cast<uint16_t>(components.size()));
    if ((level & ARRAY_BUILD_PROGRESS_33) != 0) arrayRecord.setArrayFlags(ARRAY_FLAG_PROGRESS_33);

    // Host drives are removed only after the selection has passed its checks and the record is
    // complete, so a refused selection does not cost any host drive in this loop.
    for (const uint16_t component : components) {
        status = RemoveHostDrivesOn(c, component);
        if (status != RESULT_OK) return false;
    }
    status = ctrlaccess::BuildArrayDrive(WireNumber(controllerNumber), master, arrayRecord.Span());
    if (status != RESULT_OK) return false;
    // Set only once the build has succeeded; on failure the caller's value is unchanged.
    arrayNumber = master;
    return true;
}

// False does not prove that no array exists: when the build succeeds and the host drive or the
// rescan fails, the array stays and `arrayNumber` holds its number.
bool CLogicalDrive::CreateArray(uint8_t level, bool& channelRedundant, uint16_t& arrayNumber, uint32_t stripe,
                                bool rescan) {
    if (!BuildArray(level, channelRedundant, arrayNumber, stripe)) return false;
    return CreateArrayHostDriveFor(arrayNumber, rescan);
}

}  // namespace model
