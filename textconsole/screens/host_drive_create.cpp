// A new host drive straight from free disks: the disk and type choice, the build of any
// RAID type the controller supports, the automatic enclosure slots and the cluster type.

#include <algorithm>
#include <array>
#include <set>

#include "access/byte_order.h"
#include "model/controller_description.h"
#include "textconsole/con_menu.h"
#include "textconsole/console_globals.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/device_fields.h"
#include "textconsole/screens/disk_selection.h"
#include "textconsole/screens/drive_texts.h"
#include "textconsole/screens/inquiry_name.h"
#include "textconsole/screens/menu_states.h"
#include "textconsole/screens/screen_support.h"
#include "textconsole/screens/screens.h"

namespace textconsole::screens {
namespace {

// Takes a set of free disks and a type from 0 to 10 and turns them into a host drive.
// CreateHostDrive lets the user mark disks and pick the type; BuildHostDrive then checks that
// enough drive builders exist, enters maintenance mode, prepares the disks and lets BuildDrive do
// the steps of that type. After a success come the enclosure slots and the cluster type, and at
// the end a rescan and the leaving of maintenance mode. Drives are tracked by number across these
// steps, because a rescan in between rebuilds the array of builders.
constexpr int kHighestHostNumber = 253;
constexpr uint32_t kNewFormatBuild = 0x210000;
// One below kNewFormatBuild and compared with >, so both constants draw the line at the same
// build.
constexpr uint32_t kOldFormatQuestionBuild = 0x20FFFF;
constexpr uint32_t kDestructiveBuild = 0x180002;
constexpr uint32_t kClusterLevelBuild = 0x1F0000;
constexpr uint16_t kKindChain = 32;
constexpr uint16_t kKindStripe = 16;
constexpr uint16_t kKindDisk = 0;
constexpr uint8_t kDestructiveBit = 0x80;

const DialogItem kTypeItems[] = {
    {"&Single Disk", 0}, {"&Chaining", 1},         {"RAID &0", 2},          {"RAID &1", 3},
    {"RAID 1 + &HotFix", 4}, {"RAID &4", 5},        {"RAID 4 + H&otFix", 6}, {"RAID &5", 7},
    {"RAID 5 + Ho&tFix", 8}, {"RAI&D 10", 9},       {"RAID 10 + Hot&Fix", 10},
};
// Right of the free-disk list (at the screen's left edge, 60 wide), over the list's shadow
// column: so the menu's frame ends in the last column of an 80-column screen.
constexpr int kTypeMenuX = 0 + 60 + 2;
constexpr int kTypeMenuY = 8;
constexpr int kTypeMenuWidth = 18;  // its frame round the longest item
const MenuTemplate kTypeMenu{kTypeMenuX, kTypeMenuY, 0, " Choose Type ", nullptr, kTypeItems};

// The ids are the stripe size in 512-byte blocks: 16 KB is 32, 128 KB is 256.
const DialogItem kStripeItems[] = {{"   16 KB   ", 32}, {"   32 KB   ", 64}, {"   64 KB   ", 128}, {"  128 KB   ", 256}};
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
    const std::string prompt = twin::FormatString("Used Capacity per Drive (%ld..%ld MB): ", LowestCapacityMB(), fullMB);
    return AskNumber(prompt, 6, LowestCapacityMB(), fullMB, fullMB).value_or(fullMB);
}

// Makes one disk usable for a build; false, after a message, if its parameters cannot be set. An
// initialised disk is taken as it is on builds below 0x210000 or in non-build mode.
bool PrepareDisk(model::CController& c, int deviceIndex) {
    model::CDevice& d = c.devices[static_cast<size_t>(deviceIndex)];
    if (IsInitialised(d) && (FirmwareBuild(c) < kNewFormatBuild || NonBuildMode(c))) return true;
    // An old format is removed first. If the disk still counts as initialised after the refresh,
    // it is used as it stands; otherwise the defaults are written below as on a new disk.
    if (IsInitialised(d) && HasOldFormat(d)) {
        d.Deinitialize();
        d.Refresh();
        if (IsInitialised(d)) return true;
    }
    if (d.SetParameters(EncodeSettings(NewDriveDefaults(c, d)))) return true;
    ShowMessage(Message("M4052", FormatInquiryName(d), ChannelLabel(c, d.channel), d.targetId));
    return false;
}

// Types 9 and 10 reach the last line. The mirror types 3 and 4 would get 10 as well, so both
// callers handle them before calling.
int ArrayLevelOf(int type) {
    if (type == 2) return 0;
    if (type == 5 || type == 6) return 4;
    if (type == 7 || type == 8) return 5;
    return 10;
}

bool HotFixType(int type) { return type == 4 || type == 6 || type == 8 || type == 10; }

// The data disks of an array of `drives` drives.
uint32_t DataDrives(int level, uint32_t drives) {
    if (level == 0) return drives;
    // Four drives give four data disks at level 0, two at level 10 and three at levels 4 and 5.
    // The floor of 1 matters because BuildDrive divides by the result.
    if (level == 10) return std::max<uint32_t>(drives / 2, 1);
    return drives > 1 ? drives - 1 : 1;
}

// Builds the drive from prepared disks; the new drive's number into `newNumber`. On failure
// the failing object's error box has been shown.
bool BuildDrive(model::CController& c, std::vector<int> devices, int type, int builderIndex, int& newNumber) {
    MarkChanged(c);
    const bool arrayStripe = (c.raidFlags & model::RAID_FLAG_RAID0) != 0;
    model::CDriveBuilder& first = c.builders[static_cast<size_t>(builderIndex)];
    newNumber = first.number;
    // Chains, and stripes without the RAID-0 flag, need a single builder that takes all the disks.
    // With the flag a stripe goes the array way below, where each disk needs its own builder.
    if (type == 1 || (type == 2 && !arrayStripe)) {
        for (int d : devices) first.AddDevice(d);
        if (!Busy([&] { return first.CreateAndName(type == 1 ? kKindChain : kKindStripe, true); })) {
            ErrorBox(first.status);
            return false;
        }
        return true;
    }
    // Every disk becomes a single-disk drive; the smallest takes the chosen builder.
    const auto smallest = std::min_element(devices.begin(), devices.end(), [&](int a, int b) {
        return c.devices[static_cast<size_t>(a)].params.capacityBlocks() <
               c.devices[static_cast<size_t>(b)].params.capacityBlocks();
    });
    const size_t smallestAt = static_cast<size_t>(smallest - devices.begin());
    std::vector<int> builderOf(devices.size(), -1);
    std::vector<int> numbers(devices.size(), -1);
    std::set<int> used = {builderIndex};
    builderOf[smallestAt] = builderIndex;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (i == smallestAt) continue;
        int next = -1;
        // Takes the lowest free builder, and the set stops two disks from sharing one. Running out
        // ends the build before a drive has been created.
        for (size_t b = 0; b < c.builders.size() && next < 0; ++b)
            if (!used.count(static_cast<int>(b))) next = static_cast<int>(b);
        if (next < 0) {
            ShowMessage(GetMessageText("M4035"));
            return false;
        }
        used.insert(next);
        builderOf[i] = next;
    }
    // Builders are read before the last disk's rescan rebuilds the array of them.
    for (size_t i = 0; i < devices.size(); ++i) numbers[i] = c.builders[static_cast<size_t>(builderOf[i])].number;
    for (size_t i = 0; i < devices.size(); ++i) {
        model::CDriveBuilder& b = c.builders[static_cast<size_t>(builderOf[i])];
        b.AddDevice(devices[i]);
        const bool last = i + 1 == devices.size();
        bool ok = true;
        // A mirror's capacity is set on the smallest disk's drive while it is being made, so
        // creation, capacity and naming are separate calls here, each run only if the one before
        // succeeded.
        if ((type == 3 || type == 4) && i == smallestAt) {
            uint32_t sectors = 0, copy = 0;
            ok = b.Create(kKindDisk) && b.GetCapacity(sectors, copy);
            if (ok) {
                // 2048 blocks make one MB, rounded down: 2,049,000 blocks become 1000 MB. An
                // unchanged answer skips SetCapacity, which keeps the 1000 blocks that the
                // division dropped.
                const long fullMB = static_cast<long>(sectors / 2048);
                const long mb = AskCapacityPerDrive(fullMB);
                if (mb != fullMB) ok = b.SetCapacity(static_cast<uint32_t>(mb) * 2048);
            }
            ok = ok && b.NameNewDisk(last);
        } else {
            ok = Busy([&] { return b.CreateAndName(kKindDisk, last); });
        }
        if (!ok) {
            ErrorBox(b.status);
            return false;
        }
    }
    if (type == 0) return true;

    // The smallest disk's drive is the first; a hot fix type keeps the last disk apart.
    const int firstNumber = numbers[smallestAt];
    int hotFixNumber = -1;
    std::vector<int> others;
    size_t hotFixAt = devices.size();
    // The last disk becomes the hot fix, unless it is the smallest, which already serves as the
    // first drive; then the one before it is taken. With three disks and the smallest at 2, disk 1
    // is the hot fix and disk 0 the partner. Needs at least two disks.
    if (HotFixType(type)) hotFixAt = smallestAt == devices.size() - 1 ? devices.size() - 2 : devices.size() - 1;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (i == smallestAt) continue;
        if (i == hotFixAt) hotFixNumber = numbers[i];
        else others.push_back(numbers[i]);
    }
    auto logical = [&](int number) -> model::CLogicalDrive* {
        const int i = c.FindLogicalDrive(static_cast<uint16_t>(number));
        return i >= 0 ? &c.logicalDrives[static_cast<size_t>(i)] : nullptr;
    };
    model::CLogicalDrive* master = logical(firstNumber);
    if (!master) {
        ErrorBox(c.status);
        return false;
    }
    // The hot fix is left out of this selection, because it is added on its own once the mirror or
    // array exists.
    for (int n : others) master->SelectDrive(c.FindLogicalDrive(static_cast<uint16_t>(n)));

    if (type == 3 || type == 4) {
        if (!Busy([&] { return master->AddMirrorComponents(true); })) {
            ErrorBox(master->status);
            return false;
        }
        if (type == 4) {
            const int m = c.FindMirrorDrive(static_cast<uint16_t>(firstNumber));
            if (m < 0) return false;
            model::CMirrorDrive& mirror = c.mirrorDrives[static_cast<size_t>(m)];
            mirror.SelectDrive(c.FindLogicalDrive(static_cast<uint16_t>(hotFixNumber)));
            if (!Busy([&] { return mirror.AddHotFix(true); })) {
                ErrorBox(mirror.status);
                return false;
            }
        }
        return true;
    }

    uint8_t level = static_cast<uint8_t>(ArrayLevelOf(type));
    // The default is 64 blocks (32 KB) below minor version 24 and 256 blocks (128 KB) from there
    // on; the menu to change it appears with AdvancedMenu.
    int stripe = FirmwareMinor(c) < 24 ? 64 : 256;
    if (AdvancedMenu) RunSimpleMenu(kStripeMenu, stripe);
    bool redundant = false;
    uint16_t arrayNumber = 0;
    if (FirmwareMinor(c) >= 19) {
        // The choice exists for types 5 to 8, RAID 4 and 5 with or without hot fix. It travels in
        // the top bit of the level, so the level has to be masked with 0x7F before it is used as a
        // RAID level again.
        if (level != 10 && DestructiveOption && FirmwareBuild(c) > kDestructiveBuild && type >= 5 && type <= 8 &&
            !NonBuildMode(c)) {
            int build = 1;
            RunSimpleMenu(kBuildMenu, build);
            if (build == 1) {
                level |= kDestructiveBit;
                ShowMessage(GetMessageText("M5041"));
            }
        }
        // From minor version 19 on the array is built, sized and turned into a host drive in
        // separate calls; older firmware takes the single CreateArray in the else branch, without
        // a capacity prompt.
        if (!Busy([&] { return master->BuildArray(level, redundant, arrayNumber, static_cast<uint32_t>(stripe)); })) {
            ErrorBox(master->status);
            return false;
        }
        uint32_t reachable = 0, current = 0;
        if (master->GetArrayCapacity(reachable, current)) {
            // The array capacity covers the data disks together, so it is divided for the prompt
            // and multiplied back after it. RAID 5 + HotFix on five disks has four drives, three
            // of them for data: 6,144,000 blocks show as 1000 MB, and a choice of 500 sets 500 *
            // 2048 * 3 = 3,072,000.
            const uint32_t drives = static_cast<uint32_t>(devices.size() - (HotFixType(type) ? 1 : 0));
            const uint32_t data = DataDrives(level & 0x7F, drives);
            const long fullMB = static_cast<long>(reachable / data / 2048);
            const long mb = AskCapacityPerDrive(fullMB);
            if (mb != fullMB && !master->SetArrayCapacity(static_cast<uint32_t>(mb) * 2048 * data)) {
                ErrorBox(master->status);
                return false;
            }
        }
        if (!Busy([&] { return master->CreateArrayHostDrive(true); })) {
            ErrorBox(master->status);
            return false;
        }
    } else if (!Busy([&] {
                   return master->CreateArray(level, redundant, arrayNumber, static_cast<uint32_t>(stripe), true);
               })) {
        ErrorBox(master->status);
        return false;
    }
    if (HotFixType(type)) {
        const int a = c.FindArrayDrive(static_cast<uint16_t>(firstNumber));
        if (a < 0) return false;
        model::CArrayDrive& array = c.arrayDrives[static_cast<size_t>(a)];
        array.SelectDrive(c.FindLogicalDrive(static_cast<uint16_t>(hotFixNumber)));
        if (!Busy([&] { return array.AddHotFix(false, false); })) {
            ErrorBox(array.status);
            return false;
        }
    }
    return true;
}

// The menu of types with the items `n` disks allow.
// Whether the menu fits beside the list on this screen (its 11 items, frame and shadow).
bool TypeMenuFitsBeside() { return ScreenWidth >= kTypeMenuX + kTypeMenuWidth && ScreenHeight >= kTypeMenuY + 14; }

// Used for both the menu drawn beside the list and the one that is run, so the two offer the same
// types. Null when the menu cannot be opened, which both callers check.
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
        ShowMessage(GetMessageText("M4000"));
        return -1;
    }
    const DialogResult r = menu->Run(PreselectedHostDriveType(n));
    return r.ByKey() ? -1 : r.value;
}

}  // namespace

// Checks and questions come before maintenance mode is entered. The result tells whether the drive
// itself was built; trouble in the slot, cluster or rescan steps afterwards does not turn it
// false.
bool BuildHostDrive(model::CController& c, const std::vector<int>& devices, int type) {
    const size_t n = devices.size();
    // Every disk of the array types becomes a drive of its own; so does each disk of a
    // RAID-0 built through the array path.
    const bool perDiskDrives = type >= 3 || (type == 2 && (c.raidFlags & model::RAID_FLAG_RAID0) != 0);
    if (c.builders.empty() || (perDiskDrives && c.builders.size() < n)) {
        ShowMessage(GetMessageText("M4035"));
        return false;
    }
    const bool nonBuildQuestion = NonBuildMode(c) && type >= 5 && type <= 8;
    if (!AskYesNo(nonBuildQuestion ? GetMessageText("M3041") : Message("M3006", "Host"))) return false;
    const int highest = HighestHostNumber(c);
    int builder = -1;
    // The new drive gets a number above those of the present host drives, so a builder with a
    // lower number is passed over. With a highest number of 3 and builders 1, 4 and 5, the one
    // numbered 4 is taken.
    for (size_t b = 0; b < c.builders.size() && builder < 0; ++b)
        if (c.builders[b].number > highest) builder = static_cast<int>(b);
    if (builder < 0) {
        ShowMessage(GetMessageText("M4035"));
        return false;
    }
    const std::set<int> hostsBefore = HostNumbers(c);
    int newNumber = -1;
    bool ok = false;
    bool entered = c.EnterMaintenanceMode(-1);
    // A refused entry is tried a second time after an explicit leave; if that fails as well, the
    // disks are not touched.
    if (!entered) {
        c.LeaveMaintenanceMode(-1);
        entered = c.EnterMaintenanceMode(-1);
    }
    if (!entered) {
        ShowMaintenanceRefusal(c);
    } else {
        // all_of stops at the first disk that cannot be prepared, and && then keeps BuildDrive
        // from running.
        ok = std::all_of(devices.begin(), devices.end(), [&](int d) { return PrepareDisk(c, d); }) &&
             BuildDrive(c, devices, type, builder, newNumber);
        if (ok) {
            for (model::CHostDrive& h : c.hostDrives) {
                if (hostsBefore.count(h.number)) continue;
                uint8_t onCluster = 0;
                if (h.IsOnClusterChannel(onCluster) && onCluster != 0) h.SetWriteBack(false, false);
            }
            if (type > 2) ConfigureAutoHotPlug(c, devices);
            int newHost = -1;
            for (const model::CHostDrive& h : c.hostDrives)
                if (!hostsBefore.count(h.number)) newHost = h.number;
            // The level code is 0 for types 0 to 2, 1 for the mirrors 3 and 4, and otherwise 4, 5
            // or 10 from ArrayLevelOf.
            AskClusterDrive(c, devices, type >= 2 && type != 3 && type != 4 ? ArrayLevelOf(type) : (type >= 3 ? 1 : 0),
                            newHost);
        }
        // Also runs after a failed build, since some of the drives may exist by then and the model
        // has to match the controller again.
        if (!Busy([&] { return c.Rescan(); })) ErrorBox(c.status);
    }
    // Reached after success, failure and refusal alike, so that maintenance mode does not stay on.
    Busy([&] { return c.LeaveMaintenanceMode(-1); });
    c.NotifyConfigChange(newNumber, false);
    return ok;
}

// Works in two ways: with an enclosure processor among the devices, the disks are entered in its
// free slots; without one, a new enclosure record is written. True means that one of these writes
// succeeded; false also covers a declined question and the cases with nothing to do.
bool ConfigureAutoHotPlug(model::CController& c, const std::vector<int>& devices) {
    int processor = -1;
    for (size_t i = 0; i < c.devices.size() && processor < 0; ++i)
        if (c.devices[i].isEnclosure != 0) processor = static_cast<int>(i);
    if (processor >= 0) {
        model::CDevice& sep = c.devices[static_cast<size_t>(processor)];
        const bool allLinked = std::all_of(devices.begin(), devices.end(),
                                           [&](int d) { return c.devices[static_cast<size_t>(d)].enclosureIndex >= 0; });
        if (allLinked) return false;
        std::vector<model::SepSlot> slots(std::max<size_t>(sep.enclosureConfig.slotCount(), 1));
        size_t count = 0;
        bool possible = std::all_of(devices.begin(), devices.end(),
                                    [&](int d) { return c.devices[static_cast<size_t>(d)].channel == sep.channel; }) &&
                        sep.enclosureConfig.slotCount() >= devices.size() && sep.ReadSepSlots(slots, count);
        slots.resize(count);
        for (size_t k = 0; possible && k < devices.size(); ++k) {
            const model::CDevice& d = c.devices[static_cast<size_t>(devices[k])];
            // A disk fits the free slot whose slot ID equals its target ID. Marking the slot in
            // the local copy at once keeps a second disk out of it, and nothing is written to the
            // processor until M3075 is accepted.
            auto slot = std::find_if(slots.begin(), slots.end(), [&](const model::SepSlot& s) {
                return s.inUse == 0 && s.slotId == d.targetId;
            });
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
    for (int d : devices) {
        const model::CDevice& disk = c.devices[static_cast<size_t>(d)];
        if (disk.slotWord != -1 || OnFibreChannel(c, disk)) return false;
    }
    if (c.enclosureCount == 0 || c.enclosureWord == 0) return false;
    if (!Ask("M3076")) return false;
    int i = 0;
    // Looks for the first free record. The word at offset 0 carries 0x30000 plus the record
    // number, and a zero word at offset 4 means unused; the vendor text written below starts at
    // that same offset.
    for (; i < c.enclosureCount; ++i) {
        std::array<uint8_t, 8> head{};
        ctrlaccess::PutU32(head, 0, 0x30000u + static_cast<uint32_t>(i));
        if (!c.ReadEnclosure(head)) {
            ErrorBox(c.status);
            return false;
        }
        if (ctrlaccess::GetU32(head, 4) == 0) break;
    }
    if (i == c.enclosureWord) return false;
    // A 32-byte head, 8 bytes for each disk and 8 more that stay zero: two disks make 56 bytes,
    // with entries at 32 and 40. The name at 16 is cut to 12 characters so that it ends before the
    // disk count at 28.
    std::vector<uint8_t> record(40 + 8 * devices.size(), 0);
    ctrlaccess::PutU32(record, 0, 0x30000u + static_cast<uint32_t>(i));
    const std::string vendor = "Varno";
    std::copy(vendor.begin(), vendor.end(), record.begin() + 4);
    const std::string name = twin::FormatString("ENCL_%d", i).substr(0, 12);
    std::copy(name.begin(), name.end(), record.begin() + 16);
    ctrlaccess::PutU32(record, 28, static_cast<uint32_t>(devices.size()));
    for (size_t j = 0; j < devices.size(); ++j) {
        const model::CDevice& d = c.devices[static_cast<size_t>(devices[j])];
        ctrlaccess::PutU32(record, 32 + 8 * j, static_cast<uint32_t>(i));
        record[36 + 8 * j] = 3;
        record[37 + 8 * j] = static_cast<uint8_t>(d.channel);
        record[38 + 8 * j] = static_cast<uint8_t>(d.targetId);
        record[39 + 8 * j] = static_cast<uint8_t>(j);
    }
    if (!c.WriteEnclosure(record)) {
        ErrorBox(c.status);
        return false;
    }
    ShowMessage(GetMessageText("M5064"));
    return true;
}

// If each disk sits on a cluster channel, the user is asked about sharing the drive; otherwise
// firmware from minor version 30 on gets it marked private without a question. A failed command
// shows its box, and the result is true on all paths.
bool AskClusterDrive(model::CController& c, const std::vector<int>& devices, int levelCode, int hostNumber) {
    if (!HasClusterFeatures(c)) return true;
    // A host number of -1 would turn into 65535 in this cast, so the next test checks the sign as
    // well as the index.
    const int hostIndex = c.FindHostDrive(static_cast<uint16_t>(hostNumber));
    if (hostNumber < 0 || hostIndex < 0) return true;
    model::CHostDrive& h = c.hostDrives[static_cast<size_t>(hostIndex)];
    const uint32_t clusterChannels = c.settings.clusterChannels();
    bool qualifies = std::all_of(devices.begin(), devices.end(), [&](int d) {
        const int ch = c.devices[static_cast<size_t>(d)].channel;
        // One bit stands for each channel: a mask of 0x3 admits channels 0 and 1. The limit of 32
        // keeps the shift defined.
        return ch >= 0 && ch < c.channelCount && ch < 32 && (clusterChannels & (1u << ch)) != 0;
    });
    if (FirmwareMinor(c) >= 30 && (levelCode == 1 || levelCode == 10) && FirmwareBuild(c) < kClusterLevelBuild)
        qualifies = false;
    if (qualifies) {
        if (Ask("M3105") && !Busy([&] { return h.SetClusterType(model::CLUSTER_SHARED, true); })) ErrorBox(c.status);
    } else if (FirmwareMinor(c) >= 30) {
        if (!Busy([&] { return h.SetClusterType(model::CLUSTER_PRIVATE, true); })) ErrorBox(c.status);
    }
    return true;
}

// True once the disk selection has run, also when no drive was built; false means that the highest
// host number is 254 or more, or that no disk is free.
bool CreateHostDrive(model::CController& c) {
    const int highest = HighestHostNumber(c);
    if (highest > kHighestHostNumber) {
        ShowMessage(Message("M5060", 254));
        return false;
    }
    const std::vector<int> candidates = CandidateDisks(c);
    if (candidates.empty()) {
        ShowMessage(GetMessageText("M5003"));
        return false;
    }
    // The question about an old format comes while the disk is being marked, before PrepareDisk
    // removes that format. Without AdvancedMenu it is not asked, and the disk may be marked.
    auto mayMark = [&](int deviceIndex) {
        const model::CDevice& d = c.devices[static_cast<size_t>(deviceIndex)];
        if (FirmwareBuild(c) > kOldFormatQuestionBuild && AdvancedMenu && IsInitialised(d) && !NonBuildMode(c) &&
            HasOldFormat(d))
            return Ask("M3109");
        return true;
    };
    bool built = false;
    RunDiskSelection(c, candidates, mayMark, [&](const std::vector<int>& marked) {
        const int type = ChooseHostDriveType(c, static_cast<int>(marked.size()));
        if (type < 0) return false;
        built = BuildHostDrive(c, marked, type);
        return built;
    }, [&](int n) { return ShowTypesBeside(c, n); }, TypeMenuFitsBeside() ? kFreeDiskListTemplate : kDeviceListTemplate);
    return true;
}

}  // namespace textconsole::screens
