// A new host drive straight from free disks: the disk and type choice, the build of any
// RAID type the controller supports, the automatic enclosure slots and the cluster type.

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>
#include <string>

#include "access/byte_order.h"
#include "model/abs_codes.h"
#include "model/controller/child_index.h"
#include "model/controller/controller_description.h"
#include "model/controller/controller_records.h"
#include "model/controller/firmware_builds.h"
#include "model/drives/drive_builder.h"
#include "textconsole/con_menu.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/arrays/left_over_drives.h"
#include "textconsole/screens/arrays/overtaken_change.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/disk_selection.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/inquiry_name.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/menu_states.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/host_drives/host_drive_screens.h"

namespace textconsole::screens {
namespace {

constexpr int kHighestHostNumber = 253;

const DialogItem kTypeItems[] = {
    {"&Single Disk", 0},
    {"&Chaining", 1},
    {"RAID &0", 2},
    {"RAID &1", 3},
    {"RAID 1 + &HotFix", 4},
    {"RAID &4", 5},
    {"RAID 4 + H&otFix", 6},
    {"RAID &5", 7},
    {"RAID 5 + Ho&tFix", 8},
    {"RAI&D 10", 9},
    {"RAID 10 + Hot&Fix", 10},
};
// Right of the free-disk list (at the screen's left edge, 60 wide), over the list's shadow
// column: so the menu's frame ends in the last column of an 80-column screen.
constexpr int kTypeMenuX = 0 + 60 + 2;
constexpr int kTypeMenuY = 8;
constexpr int kTypeMenuWidth = 18;  // its frame round the longest item
const MenuTemplate kTypeMenu{kTypeMenuX, kTypeMenuY, 0, " Choose Type ", nullptr, kTypeItems};

const DialogItem kStripeItems[] = {
    {"   16 KB   ", 32}, {"   32 KB   ", 64}, {"   64 KB   ", 128}, {"  128 KB   ", 256}};
const MenuTemplate kStripeMenu{0, 0, 0, "Strip. Size", nullptr, kStripeItems};

const DialogItem kBuildItems[] = {{"&Non-destructive    Build", 0}, {"&Destructive (fast) Build", 1}};
const MenuTemplate kBuildMenu{0, 0, 0, " Choose Build Type ", nullptr, kBuildItems};

int HighestHostNumber(const model::CController& c) {
    int highest = -1;
    for (const model::CHostDrive& h : c.hostDrives) highest = std::max(highest, h.number);
    return highest;
}

std::set<int> HostNumbers(const model::CController& c) {
    std::set<int> s;
    for (const model::CHostDrive& h : c.hostDrives) s.insert(h.number);
    return s;
}

// The lower bound of a capacity prompt, in MB.
long LowestCapacityMB() { return 1; }

// The capacity prompt of `fullMB`: the chosen MB, or `fullMB` on Esc.
long AskCapacityPerDrive(long fullMB) {
    const std::string prompt =
        twin::FormatString("Used Capacity per Drive (%ld..%ld MB): ", LowestCapacityMB(), fullMB);
    return AskNumber(prompt, 6, LowestCapacityMB(), fullMB, fullMB).value_or(fullMB);
}

bool PrepareDisk(model::CController& c, int deviceIndex) {
    model::CDevice* disk = model::ChildAt(c.devices, deviceIndex);
    if (!disk) return false;
    model::CDevice& d = *disk;
    if (IsInitialised(d) && (FirmwareBuild(c) < model::FIRMWARE_BUILD_DISK_FORMAT || NonBuildMode(c))) return true;
    if (IsInitialised(d) && HasOldFormat(d)) {
        // Whether the disk lost its format is read back: the check after the read decides.
        static_cast<void>(d.Deinitialize());
        static_cast<void>(d.Refresh());
        if (IsInitialised(d)) return true;
    }
    if (d.SetParameters(EncodeSettings(NewDriveDefaults(c, d)))) return true;
    const std::string refused = Message("M4052", FormatInquiryName(d), ChannelLabel(c, d.channel), d.targetId);
    // A refusal of a disk that another program took since the list was read says so.
    if (!SayDisksTaken(c, {deviceIndex})) ShowMessage(refused);
    return false;
}

int ArrayLevelOf(HostDriveType type) {
    switch (type) {
        case HostDriveType::kRaid0: return 0;
        case HostDriveType::kRaid4:
        case HostDriveType::kRaid4HotFix: return 4;
        case HostDriveType::kRaid5:
        case HostDriveType::kRaid5HotFix: return 5;
        default: return 10;
    }
}

// The data disks of an array of `drives` drives.
uint32_t DataDrives(int level, uint32_t drives) {
    if (level == 0) return drives;
    if (level == 10) return std::max<uint32_t>(drives / 2, 1);
    return drives > 1 ? drives - 1 : 1;
}

// The drive builders each disk of a per-disk build takes: the chosen one for the smallest disk
// (at `smallestAt`), the first unused ones for the others. False, with M4035 shown, when too few.
bool AssignBuilders(const model::CController& c, size_t diskCount, size_t smallestAt, int builderIndex,
                    std::vector<int>& builderOf) {
    builderOf.assign(diskCount, -1);
    std::set<int> used = {builderIndex};
    builderOf[smallestAt] = builderIndex;
    for (size_t i = 0; i < diskCount; ++i) {
        if (i == smallestAt) continue;
        int next = -1;
        for (size_t b = 0; b < c.builders.size() && next < 0; ++b)
            if (!used.count(static_cast<int>(b))) next = static_cast<int>(b);
        if (next < 0) {
            ShowMessage(GetMessageText("M4035"));
            return false;
        }
        used.insert(next);
        builderOf[i] = next;
    }
    return true;
}

// The smallest disk of a RAID-1 type: a single-disk drive whose used capacity is asked.
bool CreateMirrorMasterDisk(model::CDriveBuilder& b, bool last) {
    uint32_t sectors = 0, copy = 0;
    bool ok = b.Create(model::BUILD_KIND_DISK) && b.GetCapacity(sectors, copy);
    if (ok) {
        const long fullMB = static_cast<long>(sectors / 2048);
        const long mb = AskCapacityPerDrive(fullMB);
        if (mb != fullMB) ok = b.SetCapacity(static_cast<uint32_t>(mb) * 2048);
    }
    return ok && b.NameNewDisk(last);
}

// Every disk becomes a single-disk drive, the smallest with the chosen builder; their drive
// numbers, in the order of `devices`, into `numbers`, and those made so far into `made`.
bool CreateSingleDisks(model::CController& c, const std::vector<int>& devices, HostDriveType type, size_t smallestAt,
                       int builderIndex, std::vector<int>& numbers, std::vector<int>& made) {
    std::vector<int> builderOf;
    if (!AssignBuilders(c, devices.size(), smallestAt, builderIndex, builderOf)) return false;
    // Builders are read before the last disk's rescan rebuilds the array of them.
    numbers.assign(devices.size(), -1);
    for (size_t i = 0; i < devices.size(); ++i) {
        const model::CDriveBuilder* b = model::ChildAt(c.builders, builderOf[i]);
        if (!b) {
            ShowMessage(GetMessageText("M4035"));
            return false;
        }
        numbers[i] = b->number;
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        model::CDriveBuilder* builder = model::ChildAt(c.builders, builderOf[i]);
        if (!builder) {
            ShowMessage(GetMessageText("M4035"));
            return false;
        }
        model::CDriveBuilder& b = *builder;
        b.AddDevice(devices[i]);
        const bool last = i + 1 == devices.size();
        const bool ok = IsMirrorType(type) && i == smallestAt
                            ? CreateMirrorMasterDisk(b, last)
                            : Busy([&] { return b.CreateAndName(model::BUILD_KIND_DISK, last); });
        if (!ok) {
            // The disks made drives before are no longer free: only the others are looked at.
            const ctrlaccess::ResultCode status = b.status;
            if (!SayDisksTaken(c, {devices.begin() + static_cast<std::ptrdiff_t>(i), devices.end()})) ErrorBox(status);
            return false;
        }
        made.push_back(numbers[i]);
    }
    return true;
}

// The single-disk drives a build made before its next request was refused: each goes again,
// so that its disk is free, unless the build took it in after all.
void RemoveMadeDrives(model::CController& c, const std::vector<int>& numbers) {
    for (int n : numbers) RemoveUnjoinedDrive(c, static_cast<uint16_t>(n));
}

// The single-disk drives an array or RAID-1 is made of: the first (the smallest disk's), the
// hot fix a hot fix type keeps apart (the last disk, or the one before when the last is the
// smallest), and the others.
struct ComponentNumbers {
    int first = -1;
    int hotFix = -1;
    std::vector<int> others;
};

ComponentNumbers SplitComponents(const std::vector<int>& numbers, HostDriveType type, size_t smallestAt) {
    ComponentNumbers parts;
    parts.first = numbers[smallestAt];
    const size_t n = numbers.size();
    size_t hotFixAt = n;
    if (IsHotFixType(type)) hotFixAt = smallestAt == n - 1 ? n - 2 : n - 1;
    for (size_t i = 0; i < n; ++i) {
        if (i == smallestAt) continue;
        if (i == hotFixAt) parts.hotFix = numbers[i];
        else parts.others.push_back(numbers[i]);
    }
    return parts;
}

// The box of a drive the build has just made that the rescan does not show. The lookup is no
// request, so the controller's status says nothing about it.
void MissingDriveBox() { ErrorBox(model::AbsResult(model::ABS_COMPONENT_MISSING)); }

// The RAID-1 of the master and the others, and for RAID 1 + HotFix the hot fix drive.
bool BuildMirror(model::CController& c, model::CLogicalDrive& master, HostDriveType type,
                 const ComponentNumbers& parts) {
    if (!Busy([&] { return master.AddMirrorComponents(true); })) {
        ErrorBox(master.status);
        return false;
    }
    if (type != HostDriveType::kRaid1HotFix) return true;
    model::CMirrorDrive* mirror = model::ChildAt(c.mirrorDrives, c.FindMirrorDrive(static_cast<uint16_t>(parts.first)));
    if (!mirror) {
        MissingDriveBox();
        return false;
    }
    mirror->SelectDrive(c.FindLogicalDrive(static_cast<uint16_t>(parts.hotFix)));
    if (!Busy([&] { return mirror->AddHotFix(true); })) {
        ErrorBox(mirror->status);
        return false;
    }
    return true;
}

// The build type menu where the firmware builds RAID 4 and 5 destructively: the level with the
// destructive bit when that is chosen.
uint8_t AskDestructiveBuild(const model::CController& c, HostDriveType type, uint8_t level) {
    const bool parityType = type >= HostDriveType::kRaid4 && type <= HostDriveType::kRaid5HotFix;
    if (level == 10 || !DestructiveOption || FirmwareBuild(c) <= model::FIRMWARE_BUILD_SAFE_BUILD_ONLY || !parityType ||
        NonBuildMode(c))
        return level;
    int build = 1;
    RunSimpleMenu(kBuildMenu, build);
    if (build != 1) return level;
    ShowMessage(GetMessageText("M5041"));
    return static_cast<uint8_t>(level | model::ARRAY_BUILD_PROGRESS_33);
}

// Firmware from minor 19 on: the array is built, its used capacity per drive asked, then its
// host drive created, each a request of its own.
bool BuildArrayInSteps(model::CLogicalDrive& master, size_t diskCount, HostDriveType type, uint8_t level,
                       uint32_t stripe) {
    bool redundant = false;
    uint16_t arrayNumber = 0;
    if (!Busy([&] { return master.BuildArray(level, redundant, arrayNumber, stripe); })) {
        ErrorBox(master.status);
        return false;
    }
    uint32_t reachable = 0, current = 0;
    if (master.GetArrayCapacity(reachable, current)) {
        const uint32_t drives = static_cast<uint32_t>(diskCount - (IsHotFixType(type) ? 1 : 0));
        const uint32_t data = DataDrives(level & model::ARRAY_BUILD_LEVEL_MASK, drives);
        const long fullMB = static_cast<long>(reachable / data / 2048);
        const long mb = AskCapacityPerDrive(fullMB);
        if (mb != fullMB && !master.SetArrayCapacity(static_cast<uint32_t>(mb) * 2048 * data)) {
            ErrorBox(master.status);
            return false;
        }
    }
    if (!Busy([&] { return master.CreateArrayHostDrive(true); })) {
        ErrorBox(master.status);
        return false;
    }
    return true;
}

// The level code (with the build type) and stripe size of a new array.
struct ArrayBuildChoice {
    uint8_t level = 0;
    int stripe = 0;
};

// The stripe size and build type of an array type, asked before any disk is made a drive: a
// console left at either question leaves the disks free.
ArrayBuildChoice AskArrayBuild(const model::CController& c, HostDriveType type) {
    ArrayBuildChoice choice{static_cast<uint8_t>(ArrayLevelOf(type)),
                            FirmwareMinor(c) < model::FIRMWARE_MINOR_LARGE_STRIPE ? 64 : 256};
    if (AdvancedMenu) RunSimpleMenu(kStripeMenu, choice.stripe);
    if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_HOST_DRIVES)
        choice.level = AskDestructiveBuild(c, type, choice.level);
    return choice;
}

// The array of the master and the others, and for a hot fix type its hot fix drive.
bool BuildArray(model::CController& c, model::CLogicalDrive& master, size_t diskCount, HostDriveType type,
                const ComponentNumbers& parts, const ArrayBuildChoice& choice) {
    const uint8_t level = choice.level;
    const int stripe = choice.stripe;
    if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_HOST_DRIVES) {
        if (!BuildArrayInSteps(master, diskCount, type, level, static_cast<uint32_t>(stripe))) return false;
    } else {
        bool redundant = false;
        uint16_t arrayNumber = 0;
        if (!Busy([&] {
                return master.CreateArray(level, redundant, arrayNumber, static_cast<uint32_t>(stripe), true);
            })) {
            ErrorBox(master.status);
            return false;
        }
    }
    if (!IsHotFixType(type)) return true;
    model::CArrayDrive* array = model::ChildAt(c.arrayDrives, c.FindArrayDrive(static_cast<uint16_t>(parts.first)));
    if (!array) {
        MissingDriveBox();
        return false;
    }
    array->SelectDrive(c.FindLogicalDrive(static_cast<uint16_t>(parts.hotFix)));
    if (!Busy([&] { return array->AddHotFix(false, false); })) {
        ErrorBox(array->status);
        return false;
    }
    return true;
}

// Builds the drive from prepared disks; the new drive's number into `newNumber`. On failure
// an error box has been shown: the failing object's, or M4035 when builders run short.
bool BuildDrive(model::CController& c, const std::vector<int>& devices, HostDriveType type, int builderIndex,
                const ArrayBuildChoice& choice, int& newNumber) {
    MarkChanged(c);
    const bool arrayStripe = (c.raidFlags & model::RAID_FLAG_RAID0) != 0;
    model::CDriveBuilder* builder = model::ChildAt(c.builders, builderIndex);
    if (!builder) {
        ShowMessage(GetMessageText("M4035"));
        return false;
    }
    model::CDriveBuilder& first = *builder;
    newNumber = first.number;
    if (type == HostDriveType::kChaining || (type == HostDriveType::kRaid0 && !arrayStripe)) {
        for (int d : devices) first.AddDevice(d);
        const uint16_t kind = type == HostDriveType::kChaining ? model::BUILD_KIND_CHAIN : model::BUILD_KIND_STRIPE;
        if (!Busy([&] { return first.CreateAndName(kind, true); })) {
            const ctrlaccess::ResultCode status = first.status;
            if (!SayDisksTaken(c, devices)) ErrorBox(status);
            return false;
        }
        return true;
    }
    // The disks were prepared just before: a missing one counts as empty.
    auto blocks = [&](int d) {
        const model::CDevice* disk = model::ChildAt(c.devices, d);
        return disk ? disk->params.capacityBlocks() : 0;
    };
    const auto smallest =
        std::min_element(devices.begin(), devices.end(), [&](int a, int b) { return blocks(a) < blocks(b); });
    const size_t smallestAt = static_cast<size_t>(smallest - devices.begin());
    std::vector<int> numbers, made;
    if (!CreateSingleDisks(c, devices, type, smallestAt, builderIndex, numbers, made)) {
        RemoveMadeDrives(c, made);
        return false;
    }
    if (type == HostDriveType::kSingleDisk) return true;

    const ComponentNumbers parts = SplitComponents(numbers, type, smallestAt);
    model::CLogicalDrive* masterAt =
        model::ChildAt(c.logicalDrives, c.FindLogicalDrive(static_cast<uint16_t>(parts.first)));
    if (!masterAt) {
        ErrorBox(c.status);
        return false;
    }
    model::CLogicalDrive& master = *masterAt;
    for (int n : parts.others) master.SelectDrive(c.FindLogicalDrive(static_cast<uint16_t>(n)));
    const bool built = IsMirrorType(type) ? BuildMirror(c, master, type, parts)
                                          : BuildArray(c, master, devices.size(), type, parts, choice);
    if (!built) RemoveMadeDrives(c, numbers);
    return built;
}

// The menu of types with the items `n` disks allow.
// Whether the menu fits beside the list on this screen (its 11 items, frame and shadow).
bool TypeMenuFitsBeside() { return ScreenWidth >= kTypeMenuX + kTypeMenuWidth && ScreenHeight >= kTypeMenuY + 14; }

std::unique_ptr<CConMenu> TypeMenuFor(const model::CController& c, int n) {
    auto menu = std::make_unique<CConMenu>(kTypeMenu, TypeMenuFitsBeside());
    for (const DialogItem& item : kTypeItems)
        if (!HostDriveTypeEnabled(c, item.id, n)) menu->DisableItem(item.id);
    if (!menu->Open()) return nullptr;
    return menu;
}

// The type menu drawn, not run, beside the disk list while disks are marked.
std::shared_ptr<void> ShowTypesBeside(const model::CController& c, int n) {
    if (!TypeMenuFitsBeside()) return nullptr;
    std::shared_ptr<CConMenu> menu = TypeMenuFor(c, n);
    if (menu) {
        menu->Run(PreselectedHostDriveType(n), {}, DIALOG_ESC);
        menu->SetHighlight(false);
        menu->Redraw();
    }
    return menu;
}

// The menu of types for `n` disks; the chosen type, or -1.
int ChooseHostDriveType(const model::CController& c, int n) {
    const std::unique_ptr<CConMenu> menu = TypeMenuFor(c, n);
    if (!menu) {
        SayDialogUnusable();
        return -1;
    }
    const DialogResult r = menu->Run(PreselectedHostDriveType(n));
    return r.ByKey() ? -1 : r.value;
}

}  // namespace

bool BuildHostDrive(model::CController& c, const std::vector<int>& devices, int typeId) {
    const auto type = static_cast<HostDriveType>(typeId);
    const size_t n = devices.size();
    // Every disk of the array types becomes a drive of its own; so does each disk of a
    // RAID-0 built through the array path.
    const bool perDiskDrives =
        type >= HostDriveType::kRaid1 || (type == HostDriveType::kRaid0 && (c.raidFlags & model::RAID_FLAG_RAID0) != 0);
    if (c.builders.empty() || (perDiskDrives && c.builders.size() < n)) {
        ShowMessage(GetMessageText("M4035"));
        return false;
    }
    const bool nonBuildQuestion =
        NonBuildMode(c) && type >= HostDriveType::kRaid4 && type <= HostDriveType::kRaid5HotFix;
    if (!AskYesNo(nonBuildQuestion ? GetMessageText("M3041") : Message("M3006", "Host"))) return false;
    const int highest = HighestHostNumber(c);
    int builder = -1;
    for (size_t b = 0; b < c.builders.size() && builder < 0; ++b)
        if (c.builders[b].number > highest) builder = static_cast<int>(b);
    if (builder < 0) {
        ShowMessage(GetMessageText("M4035"));
        return false;
    }
    const ArrayBuildChoice choice = perDiskDrives && !IsMirrorType(type) ? AskArrayBuild(c, type) : ArrayBuildChoice{};
    const std::set<int> hostsBefore = HostNumbers(c);
    int newNumber = -1;
    bool ok = false;
    bool entered = c.EnterMaintenanceMode(-1);
    if (!entered) {
        static_cast<void>(c.LeaveMaintenanceMode(-1));  // the lock is released whatever the leave answers
        entered = c.EnterMaintenanceMode(-1);
    }
    if (!entered) {
        ShowMaintenanceRefusal(c);
    } else {
        ok = std::all_of(devices.begin(), devices.end(), [&](int d) { return PrepareDisk(c, d); }) &&
             BuildDrive(c, devices, type, builder, choice, newNumber);
        if (ok) {
            for (model::CHostDrive& h : c.hostDrives) {
                if (hostsBefore.count(h.number)) continue;
                uint8_t onCluster = 0;
                // A default of the new drive, not part of making it.
                if (h.IsOnClusterChannel(onCluster) && onCluster != 0) static_cast<void>(h.SetWriteBack(false, false));
            }
            if (type > HostDriveType::kRaid0) ConfigureAutoHotPlug(c, devices);
            int newHost = -1;
            for (const model::CHostDrive& h : c.hostDrives)
                if (!hostsBefore.count(h.number)) newHost = h.number;
            const int level = IsMirrorType(type) ? 1 : type >= HostDriveType::kRaid0 ? ArrayLevelOf(type) : 0;
            AskClusterDrive(c, devices, level, newHost);
        }
        if (!Busy([&] { return c.Rescan(); })) ErrorBox(c.status);
    }
    if (!Busy([&] { return c.LeaveMaintenanceMode(-1); })) ErrorBox(c.status);
    // The driver's notice: the change itself is made and shown.
    static_cast<void>(c.NotifyConfigChange(newNumber, false));
    return ok;
}

bool ConfigureAutoHotPlug(model::CController& c, const std::vector<int>& devices) {
    using Table = model::EnclosureTableLayout;
    // The disks may come from before the build's rescan: one gone leaves nothing to configure.
    std::vector<const model::CDevice*> disks;
    for (int d : devices) {
        const model::CDevice* disk = model::ChildAt(c.devices, d);
        if (!disk) return false;
        disks.push_back(disk);
    }
    model::CDevice* processor = nullptr;
    for (model::CDevice& d : c.devices)
        if (!processor && d.isEnclosure != 0) processor = &d;
    if (processor) {
        model::CDevice& sep = *processor;
        const bool allLinked =
            std::all_of(disks.begin(), disks.end(), [](const model::CDevice* d) { return d->enclosureIndex >= 0; });
        if (allLinked) return false;
        std::vector<model::SepSlot> slots(std::max<size_t>(sep.enclosureConfig.slotCount(), 1));
        size_t count = 0;
        bool possible = std::all_of(disks.begin(), disks.end(),
                                    [&](const model::CDevice* d) { return d->channel == sep.channel; }) &&
                        sep.enclosureConfig.slotCount() >= devices.size() && sep.ReadSepSlots(slots, count);
        slots.resize(count);
        for (size_t k = 0; possible && k < devices.size(); ++k) {
            const model::CDevice& d = *disks[k];
            auto slot = std::find_if(slots.begin(), slots.end(),
                                     [&](const model::SepSlot& s) { return s.inUse == 0 && s.slotId == d.targetId; });
            if (slot == slots.end()) {
                possible = false;
                break;
            }
            slot->inUse = 1;
            slot->deviceIndex = devices[k];
        }
        if (!possible) {
            ShowMessage(GetMessageText("M4051"));
            return false;
        }
        if (!Ask("M3075")) return false;
        if (!sep.WriteSepSlots(slots)) {
            ErrorBox(sep.status);
            return false;
        }
        return true;
    }
    for (const model::CDevice* disk : disks)
        if (disk->slotWord != -1 || OnFibreChannel(c, *disk)) return false;
    if (c.enclosureCount == 0 || c.enclosureWord == 0) return false;
    if (!Ask("M3076")) return false;
    int i = 0;
    for (; i < c.enclosureCount; ++i) {
        std::array<uint8_t, 8> head{};
        ctrlaccess::PutU32(head, Table::kSelectorAt, Table::kSelectorBase + static_cast<uint32_t>(i));
        if (!c.ReadEnclosure(head)) {
            ErrorBox(c.status);
            return false;
        }
        if (ctrlaccess::GetU32(head, Table::kVendorAt) == 0) break;
    }
    if (i == c.enclosureWord) return false;
    std::vector<uint8_t> record(Table::kHeadSize + Table::kEntrySize * devices.size(), 0);
    ctrlaccess::PutU32(record, Table::kSelectorAt, Table::kSelectorBase + static_cast<uint32_t>(i));
    const std::string vendor = "Varno";
    std::copy(vendor.begin(), vendor.end(), record.begin() + Table::kVendorAt);
    const std::string name = twin::FormatString("ENCL_%d", i).substr(0, Table::kTextSize);
    std::copy(name.begin(), name.end(), record.begin() + Table::kNameAt);
    ctrlaccess::PutU32(record, Table::kEntryCountAt, static_cast<uint32_t>(devices.size()));
    for (size_t j = 0; j < devices.size(); ++j) {
        const model::CDevice& d = *disks[j];
        const size_t at = Table::kEntriesAt + Table::kEntrySize * j;
        ctrlaccess::PutU32(record, at + Table::kEntryEnclosureAt, static_cast<uint32_t>(i));
        record[at + Table::kEntryKindAt] = Table::kEntryKindDisk;
        record[at + Table::kEntryChannelAt] = static_cast<uint8_t>(d.channel);
        record[at + Table::kEntryTargetAt] = static_cast<uint8_t>(d.targetId);
        record[at + Table::kEntrySlotAt] = static_cast<uint8_t>(j);
    }
    if (!c.WriteEnclosure(record)) {
        ErrorBox(c.status);
        return false;
    }
    ShowMessage(GetMessageText("M5064"));
    return true;
}

bool AskClusterDrive(model::CController& c, const std::vector<int>& devices, int levelCode, int hostNumber) {
    if (!HasClusterFeatures(c)) return true;
    model::CHostDrive* host =
        hostNumber < 0 ? nullptr : model::ChildAt(c.hostDrives, c.FindHostDrive(static_cast<uint16_t>(hostNumber)));
    if (!host) return true;
    model::CHostDrive& h = *host;
    const uint32_t clusterChannels = c.settings.clusterChannels();
    bool qualifies = std::all_of(devices.begin(), devices.end(), [&](int d) {
        const model::CDevice* disk = model::ChildAt(c.devices, d);
        if (!disk) return false;
        const int ch = disk->channel;
        return ch >= 0 && ch < c.channelCount && ch < 32 && (clusterChannels & (1u << ch)) != 0;
    });
    if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER && (levelCode == 1 || levelCode == 10) &&
        FirmwareBuild(c) < model::FIRMWARE_BUILD_CLUSTER_MIRROR)
        qualifies = false;
    if (qualifies) {
        if (Ask("M3105") && !Busy([&] { return h.SetClusterType(model::CLUSTER_SHARED, true); })) ErrorBox(c.status);
    } else if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER) {
        if (!Busy([&] { return h.SetClusterType(model::CLUSTER_PRIVATE, true); })) ErrorBox(c.status);
    }
    return true;
}

bool CreateHostDrive(model::CController& c) {
    const int highest = HighestHostNumber(c);
    if (highest > kHighestHostNumber) {
        ShowMessage(Message("M5060", 254));
        return false;
    }
    // A disk a stopped build made a drive of is not free: the drive is named first.
    OfferToFreeLeftOverDisks(c);
    auto mayMark = [&](int deviceIndex) {
        const model::CDevice* d = model::ChildAt(c.devices, deviceIndex);
        if (!d) return false;
        if (FirmwareBuild(c) >= model::FIRMWARE_BUILD_DISK_FORMAT && AdvancedMenu && IsInitialised(*d) &&
            !NonBuildMode(c) && HasOldFormat(*d))
            return Ask("M3109");
        return true;
    };
    return SelectFreeDisks(
        c, mayMark,
        [&](const std::vector<int>& marked) {
            const int type = ChooseHostDriveType(c, static_cast<int>(marked.size()));
            return type >= 0 && BuildHostDrive(c, marked, type);
        },
        [&](int n) { return ShowTypesBeside(c, n); },
        TypeMenuFitsBeside() ? kFreeDiskListTemplate : kDeviceListTemplate);
}

}  // namespace textconsole::screens
