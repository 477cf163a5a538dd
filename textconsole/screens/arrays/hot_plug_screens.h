#pragma once
// The add-a-drive back end of the configuration screens: free logical drives, free disks
// made into single-disk drives on the spot, and the hot plug of a new disk at a free
// channel position.

#include <cstdint>
#include <optional>
#include <vector>

#include "model/controller/controller.h"

namespace textconsole::screens {

// What a new drive is for. The object is found again by its number after each change.
struct TargetRecord {
    enum class Kind { Array = 0, Mirror = 1, Logical = 2 };
    Kind kind = Kind::Logical;
    int number = -1;
};

struct Candidate {
    enum class Kind { Drive = 1, Disk = 2, HotPlug = 8 };
    Kind kind = Kind::Disk;
    int index = -1;  // logical drive or device index
};

// Flags of SelectDriveToAdd and ChooseComponentDrive.
inline constexpr int kOfferDrives = 0x01;
inline constexpr int kOfferDisks = 0x02;
inline constexpr int kOfferHotPlug = 0x08;

// Positions where a new disk may be plugged: high byte the channel, low byte the id (0 and
// any id on a Fibre Channel channel).
std::vector<uint16_t> CollectFreeTargets(model::CController& c, int presetChannel, int presetId, bool clusterOnly);
bool SelectFreeTarget(model::CController& c, int& channel, int& targetId, bool clusterOnly);
// The new logical drive's number into `driveNumber`.
[[nodiscard]] bool HotPlugNewDisk(model::CController& c, bool nameIt, int& driveNumber, int channel, int targetId);

uint32_t TargetCapacity(const model::CController& c, const TargetRecord& target);
bool TargetHasOldFormat(const model::CController& c, const TargetRecord& target);
int TargetNumber(const TargetRecord& target);
[[nodiscard]] bool EnterTargetMaintenance(model::CController& c, const TargetRecord& target);
[[nodiscard]] bool LeaveTargetMaintenance(model::CController& c, const TargetRecord& target);

std::vector<Candidate> CollectFreeDrives(const model::CController& c, uint32_t minimumSectors);
std::vector<Candidate> CollectFreeDisks(model::CController& c, uint32_t minimumSectors, int format);
bool SelectDriveToAdd(model::CController& c, const TargetRecord& target, Candidate& choice, int flags);

// A single-disk logical drive of device `deviceIndex` from builder `builder`; its number
// into `driveNumber`.
[[nodiscard]] bool MakeDiskDrive(model::CController& c, int deviceIndex, int& driveNumber, bool refresh, int builder,
                                 int format);
// The drive to add, asked for but not yet made: a free logical drive (or a drive a stopped
// change left, taken as it is), a free disk or the hot plug line. Nothing when cancelled.
std::optional<Candidate> ChooseComponent(model::CController& c, const TargetRecord& target, int flags, bool ask);
// Makes the chosen disk or plugged disk a drive (a chosen drive is given back as it is): its
// logical drive index, -1 when that failed; with `replaceIndex` as for ChooseComponentDrive.
int MakeChosenComponent(model::CController& c, const TargetRecord& target, const Candidate& choice,
                        int replaceIndex = -1);
// Whether MakeChosenComponent makes a new drive for `choice`: that drive goes again when the
// change it was made for does not happen.
inline bool MakesNewDrive(const Candidate& choice) { return choice.kind != Candidate::Kind::Drive; }
// Both in one: the logical drive index of the drive to add, -1 when cancelled. With `replaceIndex` (the
// logical drive to replace) the hot plug line replaces its disk: kReplacedByHotPlug then.
inline constexpr int kReplacedByHotPlug = -2;
int ChooseComponentDrive(model::CController& c, const TargetRecord& target, int flags, bool ask, int replaceIndex = -1);
// A drive made of a free disk is linked to the host drive it got only by a scan: scans the
// configuration and gives the drive's index after it (-1 when gone; `added` below 0 is
// given back as it is).
int RescanForChosenDrive(model::CController& c, int added);

bool FibreChannel(const model::CController& c, int channel);

}  // namespace textconsole::screens
