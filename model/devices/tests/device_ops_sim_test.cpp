// The device operations against the simulated controller, each read back from the machine
// file, a fresh read of the device or the journal: transfer parameters, defect counts, the
// medium lock, deinitialisation, the usage record, the enclosure controls and the slot
// links of enclosure processors. A refused request's status is the result, and a refusal
// leaves the machine as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_requests.h"
#include "access/result_code.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/devices/device.h"
#include "model/devices/enclosure_status.h"
#include "model/testing/config_sim_fixture.h"
#include "simulator/hot_plug_api.h"

namespace model::testing {
namespace {

constexpr uint16_t kBadValue = 0xFFF1;
constexpr uint16_t kBusy = 0xFFF7;

class DeviceOpsSim : public ConfigSimFixture {
protected:
    void Scan(std::string_view sample, std::vector<std::pair<std::string, std::string>> edits = {}) {
        Open(sample, std::move(edits));
        ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
        ASSERT_TRUE(sim::ClearJournal());
    }
    // The device at channel index and target id (lun 0).
    CDevice& At(int32_t channel, int32_t target) {
        const int32_t i = controller_->FindDevice(channel, target, 0);
        EXPECT_GE(i, 0) << channel << ":" << target;
        return controller_->devices.at(static_cast<size_t>(std::max(i, 0)));
    }
    CDevice& IoProcessor() {
        for (CDevice& d : controller_->devices)
            if (d.IsIoProcessor()) return d;
        ADD_FAILURE() << "no I/O processor entry";
        return controller_->devices.front();
    }
    CDevice& Enclosure(size_t n = 0) {
        for (CDevice& d : controller_->devices)
            if (!d.IsIoProcessor() && d.isEnclosure != 0 && n-- == 0) return d;
        ADD_FAILURE() << "no enclosure";
        return controller_->devices.front();
    }

    static std::string Dump() {
        std::string error;
        auto text = sim::DumpMachine(&error);
        EXPECT_TRUE(text.has_value()) << error;
        return text.value_or("");
    }
    // The value of `key` in `section` (e.g. "device 0 0 4") of the machine file, nullopt
    // when the section or the key is not written.
    static std::optional<std::string> Value(const std::string& text, const std::string& section,
                                            const std::string& key) {
        size_t at = text.find("[" + section + "]\n");
        if (at == std::string::npos) return std::nullopt;
        at = text.find('\n', at) + 1;
        while (at < text.size() && text[at] != '[') {
            const size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            if (line.rfind(key + " = ", 0) == 0) return line.substr(key.size() + 3);
            at = end + 1;
        }
        return std::nullopt;
    }

    // How many of these firmware requests went out.
    static size_t DeviceRequests(std::initializer_list<uint32_t> subs) {
        size_t n = 0;
        for (const uint32_t s : subs) n += Firmware(s).size();
        return n;
    }
};

// ---- transfer parameters ----------------------------------------------------------------

TEST_F(DeviceOpsSim, SetParametersWritesTheTransferFieldsAndKeepsTheRestOfTheRecord) {
    struct Case {
        const char* what;
        std::array<uint8_t, 5> transfer;  // as entered: SCSI level, disconnect, sync, caches, tagged queues
        uint32_t syncRate, flags;
        uint8_t mode, writtenMode;
        std::array<uint8_t, 5> readBack;  // as read: SCSI level, sync, disconnect, tagged queues, cache flags
    };
    const Case cases[] = {
        {"SCSI-II, everything on, mode 1", {1, 1, 1, 20, 1}, 40000, 0x0C, 1, 1, {1, 1, 1, 1, 0x28}},
        {"SCSI-III held on the first write", {17, 1, 0, 16, 1}, 80000, 0x02, 2, 2, {17, 0, 1, 1, 0x20}},
        {"everything off, mode 0 taken as 2", {0, 0, 0, 0, 0}, 0, 0, 0, 2, {0, 0, 0, 0, 0}},
        {"mode 7 taken as 2", {1, 0, 1, 4, 0}, 10000, 0, 7, 2, {1, 1, 0, 0, 0x08}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scan("default");
        CDevice& disk = At(0, 5);  // the free disk
        const DeviceParameters before = disk.params;
        DeviceParameterInput in;
        for (size_t i = 0; i < 5; ++i) in.SetU8(i, c.transfer[i]);
        in.SetU32(8, c.syncRate);
        in.SetU32(12, c.flags);
        in.SetU8(16, c.mode);
        ASSERT_TRUE(disk.SetParameters(in)) << std::hex << disk.status;
        EXPECT_EQ(disk.status, 0u);

        const auto writes = Firmware(0x20000002);
        ASSERT_EQ(writes.size(), 1u) << "a level the disk holds is written once";
        const auto record = DataOf(writes[0]);
        ASSERT_EQ(record.size(), 112u);
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(record[52 + i], c.transfer[i]) << i;
        EXPECT_EQ(ctrlaccess::GetU32(record, 28), c.syncRate);
        EXPECT_EQ(ctrlaccess::GetU32(record, 76), c.flags);
        EXPECT_EQ(record[80], c.writtenMode);
        for (size_t i = 0; i < 52; ++i) {
            if (i >= 28 && i < 32) continue;  // the synchronous rate
            EXPECT_EQ(record[i], before.U8(i)) << "byte " << i << " goes back as read";
        }

        // The device reads the new values back in the read record's places, and the machine
        // keeps them.
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(disk.params.U8(52 + i), c.readBack[i]) << i;
        EXPECT_EQ(disk.params.U32(28), c.syncRate);
        EXPECT_EQ(disk.params.U32(76), c.flags);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x", c.readBack[0], c.readBack[1], c.readBack[2],
                      c.readBack[3], c.readBack[4]);
        EXPECT_EQ(Value(Dump(), "device 0 0 4", "transfer"), hex);
        TearDown();
    }
}

TEST_F(DeviceOpsSim, SetParametersRefusedChangesNothing) {
    Scan("default");
    CDevice& disk = At(0, 5);
    const auto before = Value(Dump(), "device 0 0 4", "transfer");
    const DeviceParameters params = disk.params;
    DeviceParameterInput in;
    for (size_t i = 0; i < 5; ++i) in.SetU8(i, 1);
    in.SetU8(16, 1);

    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x20000002, kBadValue, 0x52));
    EXPECT_FALSE(disk.SetParameters(in));
    EXPECT_EQ(disk.status, ctrlaccess::ControllerResult(kBadValue));
    EXPECT_EQ(Value(Dump(), "device 0 0 4", "transfer"), before);
    EXPECT_EQ(disk.params.Span()[52], params.Span()[52]) << "the record is not refreshed with half a change";

    ASSERT_TRUE(sim::ClearFaults());
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x20000000, kBadValue, 0x53));
    ASSERT_TRUE(sim::ClearJournal());
    EXPECT_FALSE(disk.SetParameters(in)) << "the record that is changed cannot be read";
    EXPECT_EQ(disk.status, ctrlaccess::ControllerResult(kBadValue));
    EXPECT_TRUE(Firmware(0x20000002).empty()) << "nothing is written blind";

    CDevice& io = IoProcessor();
    ASSERT_TRUE(sim::ClearJournal());
    EXPECT_FALSE(io.SetParameters(in));
    EXPECT_EQ(io.status, AbsResult(ABS_NOT_SUPPORTED));
    EXPECT_TRUE(Controls().empty()) << "the I/O processor entry is never sent to";
}

// A disk that takes the SCSI-III level only on a second write: the first write is answered
// as done but not carried out, so the record read back still shows the old level. The second
// write carries every setting as entered, not the record's read order: the disk had each
// setting other than entered, so a setting taken from the wrong place shows.
TEST_F(DeviceOpsSim, SetParametersWritesTheScsi3LevelAgainWhenTheDiskDidNotTakeIt) {
    Scan("default",
         {{"serial = \"RS40005\"\ncapacity = 17849976\nblock_size = 512\nsync_rate = 80000\ntransfer = 1101010128",
           "serial = \"RS40005\"\ncapacity = 17849976\nblock_size = 512\nsync_rate = 80000\ntransfer = 0100000128"}});
    CDevice& disk = At(0, 5);
    ASSERT_EQ(disk.params.U8(52), 1) << "a SCSI-II disk";
    ASSERT_EQ(disk.params.U32(76), 0u);
    DeviceParameterInput in;
    in.SetU8(0, 17);
    in.SetU8(1, 1);   // disconnect
    in.SetU8(2, 1);   // sync transfer
    in.SetU8(3, 16);  // read cache only
    in.SetU8(4, 0);   // no tagged queues
    in.SetU32(8, 40000);
    in.SetU32(12, 0x0C);
    in.SetU8(16, 1);
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x20000002, 1, 0));
    ASSERT_TRUE(disk.SetParameters(in)) << std::hex << disk.status;

    const auto writes = Firmware(0x20000002);
    ASSERT_EQ(writes.size(), 2u);
    const auto first = DataOf(writes[0]);
    const auto second = DataOf(writes[1]);
    ASSERT_EQ(first.size(), 112u);
    ASSERT_EQ(second.size(), 112u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(second[52 + i], in.U8(i)) << "transfer byte " << i << " as entered";
    EXPECT_EQ(ctrlaccess::GetU32(second, 28), 40000u);
    EXPECT_EQ(ctrlaccess::GetU32(second, 76), 0x0Cu);
    EXPECT_EQ(second[80], 1);
    EXPECT_EQ(second, first) << "the same write once more";
    EXPECT_EQ(disk.params.U8(52), 17) << "the refreshed record";
    EXPECT_EQ(disk.params.U32(28), 40000u);
    // Read back: level 17, sync and disconnect on, no tagged queues, the read cache alone.
    EXPECT_EQ(Value(Dump(), "device 0 0 4", "transfer"), "1101010020");
}

// ---- defect counts ----------------------------------------------------------------------

TEST_F(DeviceOpsSim, DefectCountsComeFromTheDisksListsAndAreZeroWhereThereIsNone) {
    Scan("default", {{"serial = \"RS40005\"", "serial = \"RS40005\"\ngrown_defects = 7\nprimary_defects = 321"}});
    struct Case {
        const char* what;
        int32_t channel, target;
        int32_t grown, primary;
        bool asks;  // the controller is asked
    };
    const Case cases[] = {
        {"disk with both lists", 0, 5, 7, 321, true},
        {"disk without defects", 0, 3, 0, 0, true},
        {"processor device", 0, 6, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDevice& d = At(c.channel, c.target);
        ASSERT_TRUE(sim::ClearJournal());
        EXPECT_EQ(d.GetGrownDefects(), c.grown);
        EXPECT_EQ(d.GetPrimaryDefects(), c.primary);
        const auto reads = Firmware(0x20000015);
        ASSERT_EQ(reads.size(), c.asks ? 2u : 0u);
        if (c.asks) {
            EXPECT_EQ(reads[0].parameter, DEFECT_LIST_GROWN);
            EXPECT_EQ(reads[1].parameter, DEFECT_LIST_PRIMARY);
        }
    }

    CDevice& disk = At(0, 5);
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x20000015, kBadValue, 8));
    EXPECT_EQ(disk.GetGrownDefects(), 0) << "a refused read counts nothing";
    EXPECT_EQ(disk.status, ctrlaccess::ControllerResult(kBadValue));
    EXPECT_EQ(disk.GetPrimaryDefects(), 321);

    // A pulled disk's data is not valid: its lists are not read.
    ASSERT_TRUE(sim::PullDisk(0, 0, 5).has_value());
    ASSERT_TRUE(disk.Refresh());
    ASSERT_EQ(disk.params.ready(), 0);
    ASSERT_TRUE(sim::ClearJournal());
    EXPECT_EQ(disk.GetGrownDefects(), 0);
    EXPECT_EQ(disk.GetPrimaryDefects(), 0);
    EXPECT_TRUE(Firmware(0x20000015).empty());
}

// ---- medium lock ------------------------------------------------------------------------

// Each is tried on a fresh read of the record, as the consoles offer them: Lock on an open
// medium, Unlock on a locked one.
TEST_F(DeviceOpsSim, LockAndUnlockEachActOnTheMediumStateTheyChange) {
    struct Case {
        const char* what;
        const char* removable;  // the device state's removable byte, nullptr for none
        bool lockSent, lockDone;
        bool unlockSent, unlockDone;
    };
    const Case cases[] = {
        {"open removable medium", "0x05", true, true, true, true},
        {"locked removable medium", "0x01", false, false, true, true},
        {"open bit without a removable medium", "0x04", true, false, false, false},
        {"fixed disk", nullptr, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> edits;
        if (c.removable != nullptr)
            edits.emplace_back("\n[array 0 1]",
                               std::string("\n[device_state 0 0 4]\nremovable = ") + c.removable + "\n\n[array 0 1]");
        Scan("default", edits);
        CDevice& disk = At(0, 5);
        const uint8_t before = disk.params.U8(49);

        EXPECT_EQ(disk.Lock(), c.lockDone);
        EXPECT_EQ(Firmware(0x2000000E).size(), c.lockSent ? 1u : 0u);
        if (c.lockSent && !c.lockDone) {
            EXPECT_EQ(disk.status, ctrlaccess::ControllerResult(sim::FW_COMMON_ERROR));
        }
        if (!c.lockSent) {
            EXPECT_EQ(disk.status, AbsResult(ABS_NOT_SUPPORTED));
        }
        ASSERT_TRUE(disk.Refresh());
        if (c.lockDone) {
            EXPECT_EQ(disk.params.U8(49), before & ~DEVICE_MEDIUM_OPEN) << "a locked medium reads bit 2 clear";
            EXPECT_EQ(Value(Dump(), "device_state 0 0 4", "locked"), std::optional<std::string>("yes"));
        }

        EXPECT_EQ(disk.Unlock(), c.unlockDone);
        EXPECT_EQ(Firmware(0x2000000D).size(), c.unlockSent ? 1u : 0u);
        if (!c.unlockSent) {
            EXPECT_EQ(disk.status, AbsResult(ABS_NOT_SUPPORTED));
        }
        ASSERT_TRUE(disk.Refresh());
        EXPECT_EQ(Value(Dump(), "device_state 0 0 4", "locked"), std::nullopt);
        if (c.unlockDone) {
            EXPECT_EQ(disk.params.U8(49), DEVICE_REMOVABLE_MEDIUM | DEVICE_MEDIUM_OPEN);
        } else {
            EXPECT_EQ(disk.params.U8(49), before);
        }
        TearDown();
    }
}

TEST_F(DeviceOpsSim, ARefusedLockLeavesTheMediumUnlocked) {
    Scan("default", {{"\n[array 0 1]", "\n[device_state 0 0 4]\nremovable = 0x04\n\n[array 0 1]"}});
    CDevice& disk = At(0, 5);
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x2000000E, kBadValue, 4));
    EXPECT_FALSE(disk.Lock());
    EXPECT_EQ(disk.status, ctrlaccess::ControllerResult(kBadValue));
    EXPECT_EQ(Value(Dump(), "device_state 0 0 4", "locked"), std::nullopt);

    CDevice& io = IoProcessor();
    EXPECT_FALSE(io.Lock());
    EXPECT_EQ(io.status, AbsResult(ABS_NOT_SUPPORTED));
    EXPECT_FALSE(io.Unlock());
    EXPECT_EQ(io.status, AbsResult(ABS_NOT_SUPPORTED));
}

// ---- deinitialisation -------------------------------------------------------------------

TEST_F(DeviceOpsSim, DeinitializeTakesTheInitialisationOffAFreeDiskOnly) {
    struct Case {
        const char* what;
        int32_t channel, target;
        const char* section;
        bool surfaceCheck;  // one runs on the disk
        ResultCode status;
    };
    const Case cases[] = {
        {"free disk", 0, 5, "device 0 0 4", false, 0},
        {"disk of the single-disk drive 7", 0, 3, "device 0 0 3", false, ctrlaccess::ControllerResult(kBadValue)},
        {"array component", 1, 0, "device 0 1 0", false, ctrlaccess::ControllerResult(kBadValue)},
        {"free disk under a surface check", 0, 5, "device 0 0 4", true, ctrlaccess::ControllerResult(kBusy)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scan("default");
        CDevice& disk = At(c.channel, c.target);
        ASSERT_EQ(disk.params.U8(47), 1);
        if (c.surfaceCheck) {
            SurfaceCheckProgress p;
            p.mode = SURFACE_START;
            ASSERT_TRUE(disk.CheckSurface(p)) << std::hex << disk.status;
        }
        const std::string before = Dump();
        const bool ok = disk.Deinitialize();
        EXPECT_EQ(ok, c.status == 0);
        EXPECT_EQ(disk.status, c.status) << std::hex << disk.status;
        if (ok) {
            EXPECT_EQ(Value(Dump(), c.section, "initialized"), "no");
            EXPECT_EQ(disk.params.U8(47), 0) << "the refreshed record shows it";
        } else {
            EXPECT_EQ(Dump(), before);
            EXPECT_EQ(disk.params.U8(47), 1);
        }
        TearDown();
    }

    Scan("default");
    for (CDevice* d : {&At(0, 6), &IoProcessor()}) {
        EXPECT_FALSE(d->Deinitialize());
        EXPECT_EQ(d->status, AbsResult(ABS_NOT_SUPPORTED));
    }
    EXPECT_TRUE(Firmware(0x20000008).empty());
}

// ---- usage ------------------------------------------------------------------------------

// The default server: RAID-5 array 1 over logical drives 1 to 4 (0:0, 1:0, 0:1, 1:1) with
// host drive 0, RAID-1 drive 5 -> 6 (0:2, 1:2) with host drive 1, single drive 7 (0:3) with
// host drive 2, pool hot fix drive 8 (1:3), and the free disk 0:5.
TEST_F(DeviceOpsSim, ReadUsageTellsWhatUsesEachDisk) {
    Scan("default");
    struct Case {
        int32_t channel, target;
        uint32_t drive, hostDrives, use;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 2},      {1, 1, 4, 1, 2},  // array components
        {0, 2, 5, 1, 3},      {1, 2, 6, 1, 3},  // RAID-1 master and member
        {0, 3, 7, 1, 1},                        // single disk
        {1, 3, 8, 0, 4},                        // pool hot fix drive
        {0, 5, 0xFFFF, 0, 0},                   // free
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.channel << ":" << c.target);
        CDevice& d = At(c.channel, c.target);
        ASSERT_TRUE(d.ReadUsage()) << std::hex << d.status;
        EXPECT_EQ(d.usage.U32(4), c.drive);
        EXPECT_EQ(d.usage.U32(8), c.hostDrives);
        EXPECT_EQ(d.usage.U32(12), c.use);
    }

    CDevice& disk = At(0, 0);
    const auto kept = disk.usage;
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x10010007, kBadValue, 0));
    EXPECT_FALSE(disk.ReadUsage());
    EXPECT_EQ(disk.status, ctrlaccess::ControllerResult(kBadValue));
    EXPECT_EQ(disk.usage.U32(4), kept.U32(4)) << "a refused read keeps the record last read";
    EXPECT_EQ(disk.usage.U32(12), kept.U32(12));

    CDevice& io = IoProcessor();
    EXPECT_FALSE(io.ReadUsage());
    EXPECT_EQ(io.status, AbsResult(ABS_NOT_SUPPORTED));
}

// ---- enclosure controls -----------------------------------------------------------------

TEST_F(DeviceOpsSim, EnclosureControlSetsTheAlarmOrTheDoorLock) {
    struct Case {
        const char* what;
        const char* edit;  // a key added to the enclosure section, or nullptr
        int32_t selector;
        uint8_t value;
        const char* key;  // what changes in the machine file
        ResultCode status;
    };
    const Case cases[] = {
        {"alarm on", nullptr, 0, 1, "alarm_on", 0},
        {"door unlocked", nullptr, 1, 0, "door_locked", 0},
        {"any other selector is the door", nullptr, 9, 0, "door_locked", 0},
        {"value out of range", nullptr, 0, 2, "alarm_on", ctrlaccess::ControllerResult(kBadValue)},
        {"no alarm fitted", "alarm = no\n", 0, 1, "alarm_on", ctrlaccess::ControllerResult(kBadValue)},
        {"no door lock fitted", "door_lock = no\n", 1, 0, "door_locked", ctrlaccess::ControllerResult(kBadValue)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> edits;
        if (c.edit != nullptr)
            edits.emplace_back("power_supplies = 0 0\n", std::string("power_supplies = 0 0\n") + c.edit);
        Scan("enclosure", edits);
        CDevice& enclosure = Enclosure();
        const auto before = Value(Dump(), "enclosure 0 0", c.key);
        ASSERT_TRUE(before.has_value());
        const bool ok = enclosure.SetEnclosureControl(c.selector, c.value);
        EXPECT_EQ(ok, c.status == 0);
        EXPECT_EQ(enclosure.status, c.status) << std::hex << enclosure.status;
        const auto after = Value(Dump(), "enclosure 0 0", c.key);
        if (!ok) {
            EXPECT_EQ(after, before);
            TearDown();
            continue;
        }
        EXPECT_EQ(after, std::to_string(c.value));
        EXPECT_NE(after, before) << "the case changes the value";
        // The status read reports it: the alarm byte, the door lock byte plus one.
        std::vector<int32_t> values(EnclosureStatusCount(enclosure.enclosureConfig));
        size_t count = 0;
        ASSERT_TRUE(enclosure.ReadEnclosureStatus(values, count)) << std::hex << enclosure.status;
        if (c.selector == 0) EXPECT_EQ(values[0], c.value);
        else EXPECT_EQ(values[1], c.value + 1);
        TearDown();
    }

    Scan("enclosure");
    CDevice& disk = At(0, 0);
    EXPECT_FALSE(disk.SetEnclosureControl(0, 1));
    EXPECT_EQ(disk.status, AbsResult(ABS_NOT_SUPPORTED));
    EXPECT_TRUE(Firmware(0x20002).empty());
}

// ---- slot links -------------------------------------------------------------------------

// Slots read, changed and written back; the machine's slots and a rescan's links follow,
// and every link a disk reads back is the record written for it, byte for byte where the
// link names its slot and processor.
TEST_F(DeviceOpsSim, WriteSepSlotsLinksTheDisksAndTheLinksReadBackAsWritten) {
    struct Change {
        size_t slot;
        int32_t inUse;
        int32_t channel, target;  // the disk, -1 none
    };
    struct Case {
        const char* what;
        const char* sample;
        size_t enclosure;
        std::vector<Change> changes;
        std::vector<std::string> slots;  // afterwards
    };
    const Case cases[] = {
        {"slot emptied", "enclosure", 0, {{2, 0, 0, 2}}, {"0:0 0:1 - 0:3 0:4 -"}},
        {"disk moved to the empty slot", "enclosure", 0, {{4, 0, -1, -1}, {5, 1, 0, 5}}, {"0:0 0:1 0:2 0:3 - 0:4"}},
        {"in use without a disk is emptied", "enclosure", 0, {{0, 1, -1, -1}}, {"- 0:1 0:2 0:3 0:4 -"}},
        {"second enclosure", "enclosure_drives", 1, {{1, 0, -1, -1}}, {"0:0 0:1 0:2 0:3 0:4 -", "1:0 - 1:2 1:3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scan(c.sample);
        CDevice& enclosure = Enclosure(c.enclosure);
        const size_t slotCount = enclosure.enclosureConfig.slotCount();
        std::vector<SepSlot> slots(slotCount);
        size_t count = 0;
        ASSERT_TRUE(enclosure.ReadSepSlots(slots, count)) << std::hex << enclosure.status;
        ASSERT_EQ(count, slotCount);
        for (const Change& ch : c.changes) {
            slots[ch.slot].inUse = ch.inUse;
            slots[ch.slot].deviceIndex = ch.channel < 0 ? -1 : controller_->FindDevice(ch.channel, ch.target, 0);
        }
        ASSERT_TRUE(sim::ClearJournal());
        ASSERT_TRUE(enclosure.WriteSepSlots(slots)) << std::hex << enclosure.status;
        EXPECT_EQ(enclosure.status, 0u);
        EXPECT_EQ(SlotLines(), c.slots);

        // One link record a slot, in slot order; each disk's link reads back as written.
        std::vector<std::vector<uint8_t>> written;
        std::vector<bool> linked;  // written with 0x20010, else cleared
        for (const auto& e : Controls()) {
            if (e.subOpcode != 0x20010 && e.subOpcode != 0x20012) continue;
            written.push_back(DataOf(e));
            linked.push_back(e.subOpcode == 0x20010);
        }
        ASSERT_EQ(written.size(), slotCount);
        for (size_t s = 0; s < slotCount; ++s) {
            SCOPED_TRACE(::testing::Message() << "slot " << s);
            const auto& w = written[s];
            ASSERT_EQ(w.size(), SEP_LINK_RECORD_SIZE);
            EXPECT_EQ(w[40], s);
            EXPECT_EQ(w[41], enclosure.channel);
            EXPECT_EQ(w[42], enclosure.targetId);
            const bool held = slots[s].inUse != 0 && slots[s].deviceIndex >= 0;
            EXPECT_EQ(linked[s], held);
            if (!held) continue;
            std::array<uint8_t, SEP_LINK_RECORD_SIZE> link{};
            ctrlaccess::PutU32(link, 4, ctrlaccess::GetU32(w, 4));
            link[45] = 1;
            link[46] = 48;
            ASSERT_EQ(ctrlaccess::ReadDeviceEnclosureLink(0, link), 0u);
            EXPECT_EQ(ctrlaccess::GetU32(link, 8), ctrlaccess::GetU32(w, 8)) << "identity words";
            EXPECT_EQ(ctrlaccess::GetU32(link, 12), ctrlaccess::GetU32(w, 12));
            EXPECT_EQ(std::vector<uint8_t>(link.begin() + 40, link.begin() + 47),
                      std::vector<uint8_t>(w.begin() + 40, w.begin() + 47))
                << "slot, processor, enclosure and markers";
        }

        // A rescan finds the disks where they were written.
        ASSERT_TRUE(controller_->Rescan());
        CDevice& again = Enclosure(c.enclosure);
        std::vector<SepSlot> back(slotCount);
        ASSERT_TRUE(again.ReadSepSlots(back, count));
        for (size_t s = 0; s < slotCount; ++s) {
            const bool held = slots[s].inUse != 0 && slots[s].deviceIndex >= 0;
            EXPECT_EQ(back[s].inUse, held ? 1 : 0) << s;
            EXPECT_EQ(back[s].deviceIndex, held ? slots[s].deviceIndex : -1) << s;
        }
        TearDown();
    }
}

TEST_F(DeviceOpsSim, ARefusedSlotWriteStopsWithItsStatusAndNothingIsHalfDone) {
    struct Case {
        const char* what;
        bool staleDisk;    // slot 4 names a disk the controller no longer lists at its place
        bool refuseClear;  // the clearing of slot 2, the third link, is refused
        size_t linksSent;
    };
    const Case cases[] = {
        {"a disk that cannot be resolved", true, false, 0},
        {"a refused link write", false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scan("enclosure");
        CDevice& enclosure = Enclosure();
        std::vector<SepSlot> slots(6);
        size_t count = 0;
        ASSERT_TRUE(enclosure.ReadSepSlots(slots, count));
        const auto before = SlotLines();
        slots[2].inUse = 0;  // empties a slot before the stale disk, and is the only clearing before slot 5
        if (c.staleDisk) At(0, 5).index = 40;
        if (c.refuseClear) {
            ASSERT_TRUE(sim::SetNextFirmwareStatus(0x20012, kBadValue, 2));
        }
        ASSERT_TRUE(sim::ClearJournal());
        EXPECT_FALSE(enclosure.WriteSepSlots(slots));
        EXPECT_NE(enclosure.status, 0u);
        if (c.refuseClear) {
            EXPECT_EQ(enclosure.status, ctrlaccess::ControllerResult(kBadValue));
        }
        const size_t sent = Firmware(0x20010).size() + Firmware(0x20012).size();
        EXPECT_EQ(sent, c.linksSent) << "no link after the refusal";
        EXPECT_EQ(SlotLines(), before) << "no slot changes";
        TearDown();
    }

    Scan("enclosure");
    std::vector<SepSlot> slots(6);
    CDevice& disk = At(0, 0);
    EXPECT_FALSE(disk.WriteSepSlots(slots));
    EXPECT_EQ(disk.status, AbsResult(ABS_NOT_SUPPORTED));
    EXPECT_TRUE(Firmware(0x20010).empty());
    EXPECT_TRUE(Firmware(0x20012).empty());
}

}  // namespace
}  // namespace model::testing
