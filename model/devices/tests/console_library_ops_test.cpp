// The library operations only the graphical console asks for: the maintenance preparation
// walk over a host drive's drive tree, the hot plug replace with its disk format choice and
// the low-level format of a device.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/controller/child_array_access.h"
#include "model/controller/controller.h"
#include "model/testing/scripted_fixture.h"

namespace model::testing {
namespace {

using ctrlaccess::ResultCode;

// The status the scripted drive command fails with. It must not be 0, and the walk test expects it
// back unchanged in the controller's status.
constexpr ResultCode kOpRefused = 0x0100FFF1;
// A number that no test gives to a logical drive; the ones they add are numbered 2 to 6.
constexpr int32_t kFreeLogicalNumber = 9;

// Each test calls Use first, which installs scripted answers and builds the controller on them,
// and then adds drives and disks straight into its arrays. Indices in these helpers are positions
// in those arrays, while requests carry drive numbers, so the tests keep the two different.
class ConsoleLibraryOps : public ScriptedFixture {
protected:
    // A scripted controller; `failing` is the drive number whose drive command fails.
    void Use(uint32_t firmwareBuild = 0x021E0105, int32_t failing = -1) {
        ControllerScript script;
        script.firmwareBuild = firmwareBuild;
        ScriptedController c = BuildController(script);
        // The drive number travels as the request's address. The default of -1 matches none of the
        // numbers used, so each drive command succeeds.
        c.answers[Firmware(0x12)] = [failing](const ScriptedRequest& r, std::span<uint8_t>, uint32_t&) -> ResultCode {
            return int32_t(r.address) == failing ? kOpRefused : 0;
        };
        // The detection answer. Bytes 4 to 7 are the four flags of HotPlugDiskLayout: the disk
        // answers, has spun up, is ready and is free for a drive.
        c.answers[Firmware(0x23)] = [](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) -> ResultCode {
            for (size_t i = 4; i < 8 && i < data.size(); ++i) data[i] = 1;
            data[9] = 0x10;  // a million blocks
            data[13] = 2;    // of 512 bytes
            return 0;
        };
        c.answers[Firmware(0x10000004)] = Reply({});
        c.answers[Firmware(0x20000012)] = Reply({});
        InstallControllers({c});
        ctl_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        // A fatal assertion leaves only this helper, not the calling test, which would then go on
        // with a controller that did not start properly.
        ASSERT_EQ(ctl_->status, 0u);
        ctl_->builders.emplace_back(0, kFreeLogicalNumber, ctl_.get());
        // Drops whatever the constructor sent, so that the exact request lists compared later hold
        // only the test's own requests.
        ScriptedTransport::ClearLog();
    }
    // `disk` is a position in the devices array, not a target id; -1 leaves the drive without
    // members.
    CLogicalDrive& AddLogical(uint16_t number, int32_t disk = -1) {
        CLogicalDrive& l = model::Editable(ctl_->logicalDrives).emplace_back();
        l.number = number;
        l.controller = ctl_.get();
        if (disk >= 0) l.members = {disk};
        return l;
    }
    CDevice& AddDisk(int32_t channel, int32_t id, uint8_t oldFormat) {
        CDevice& d = ctl_->devices.emplace_back();
        d.channel = channel;
        d.targetId = id;
        d.index = id;
        d.controller = ctl_.get();
        // The one byte by which the disks of the format test differ: 1 for an old format disk, 0
        // for a new one.
        d.params.SetU8(103, oldFormat);
        return d;
    }
    // Host drive 0 on array drive 0 of logical drive 3 and RAID-1 drive 0 (members 4 and 5).
    void BuildTree() {
        // Positions 0, 1 and 2 get the numbers 3, 4 and 5.
        AddLogical(3).arrayIndex = 0;
        CLogicalDrive& master = AddLogical(4);
        // The RAID-1 master carries no array index of its own; the array reaches it through its
        // component list.
        master.arrayIndex = -1;
        master.mirrorIndex = 0;
        AddLogical(5).mirrorIndex = 0;
        CArrayDrive& a = Editable(ctl_->arrayDrives).emplace_back();
        // Position 1 is the RAID-1 master, so the walk sends 3 for the first component, then goes
        // down into the mirror for 4 and 5.
        a.logicalIndices = {0, 1};
        CMirrorDrive& m = Editable(ctl_->mirrorDrives).emplace_back();
        m.logicalIndices = {1, 2};
        model::Editable(ctl_->hostDrives).emplace_back().logicalIndex = 0;
    }
    static std::vector<uint32_t> DriveCommands() {
        std::vector<uint32_t> out;
        for (const ScriptedRequest& r : RequestsOf(Firmware(0x12))) out.push_back(r.address);
        return out;
    }

    std::unique_ptr<CController> ctl_;
};

TEST_F(ConsoleLibraryOps, MaintenancePreparationWalksToEveryLogicalDriveInTreeOrder) {
    Use();
    BuildTree();
    EXPECT_TRUE(ctl_->PrepareHostDriveForMaintenance(ctl_->hostDrives[0]));
    EXPECT_EQ(DriveCommands(), (std::vector<uint32_t>{3, 4, 5})) << "through the RAID-1 component to its members";
    EXPECT_EQ(ctl_->status, 0u);
    for (const ScriptedRequest& r : RequestsOf(Firmware(0x12))) EXPECT_EQ(r.parameter, 0u);

    // A host drive without a logical drive sends nothing.
    ScriptedTransport::ClearLog();
    CHostDrive lonely;
    EXPECT_FALSE(ctl_->PrepareHostDriveForMaintenance(lonely));
    EXPECT_TRUE(ScriptedTransport::Requests().empty());
}

TEST_F(ConsoleLibraryOps, AFailedDriveCommandIsKeptButTheWalkGoesOn) {
    // Drive 4 is the middle one of three, so a success follows the failure and would overwrite the
    // status if the walk did not keep it.
    Use(0x021E0105, 4);
    BuildTree();
    EXPECT_FALSE(ctl_->PrepareHostDriveForMaintenance(ctl_->hostDrives[0]));
    EXPECT_EQ(ctl_->status, kOpRefused) << "the first failure, not the last command's success";
    EXPECT_EQ(DriveCommands(), (std::vector<uint32_t>{3, 4, 5})) << "the third is still sent";
}

TEST_F(ConsoleLibraryOps, HotPlugReplaceChoosesTheDiskFormatOfTheDriveTree) {
    struct Case {
        const char* what;
        uint32_t build;
        int owner;  // 0 plain logical drive, 1 array component, 2 RAID-1 member, 3 no logical drive
        uint8_t oldFormat;
        uint32_t expected;
    };
    // The build and the disks decide together. The first and fifth rows have the same array with
    // an old disk, yet build 0x021E0105 gives the new format and 0x02210000 the old one.
    const Case cases[] = {
        {"old build, old disks", 0x021E0105, 1, 1, DISK_FORMAT_NEW},
        {"no logical drive", 0x02210000, 3, 1, DISK_FORMAT_NEW},
        {"plain drive, new disks", 0x02210000, 0, 0, DISK_FORMAT_NEW},
        {"plain drive, old disk", 0x02210000, 0, 1, DISK_FORMAT_OLD},
        {"array with an old disk", 0x02210000, 1, 1, DISK_FORMAT_OLD},
        {"array with new disks", 0x02210000, 1, 0, DISK_FORMAT_NEW},
        {"RAID-1 with an old disk", 0x02210000, 2, 1, DISK_FORMAT_OLD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.build);
        AddDisk(0, 0, c.oldFormat);
        AddDisk(1, 0, 0);
        // Its own disk, at position 1, is new in each row. In the array and RAID-1 rows an old
        // format can therefore only come from the partner's disk at position 0, which shows that
        // the whole tree is searched.
        CLogicalDrive& l = AddLogical(2, 1);  // the drive whose disk is replaced
        CLogicalDrive& partner = AddLogical(6, 0);
        if (c.owner == 1) {
            l.arrayIndex = partner.arrayIndex = 0;
            Editable(ctl_->arrayDrives).emplace_back().logicalIndices = {0, 1};
            ctl_->arrayDrives[0].controller = ctl_.get();
        } else if (c.owner == 2) {
            l.mirrorIndex = partner.mirrorIndex = 0;
            Editable(ctl_->mirrorDrives).emplace_back().logicalIndices = {0, 1};
            ctl_->mirrorDrives[0].controller = ctl_.get();
        } else if (c.owner == 0) {
            // Without a partner the drive has to hold the varied disk itself, or the old format
            // flag would have no effect.
            l.members = {0};
        }
        const int32_t logical = c.owner == 3 ? -1 : 0;
        EXPECT_EQ(ctl_->HotPlugDiskFormat(logical), c.expected);
        if (logical < 0) continue;
        int32_t id = 3;
        ASSERT_TRUE(ctl_->HotPlugDetectAndReplace(0, id, logical, 0, false)) << std::hex << ctl_->status;
        // Exactly the detection and then the replace: choosing the format, here and in the direct
        // call above, sends nothing.
        EXPECT_EQ(Keys(), (std::vector<RequestKey>{Firmware(0x23), Firmware(0x10000004)}));
        const auto replace = RequestsOf(Firmware(0x10000004));
        ASSERT_EQ(replace.size(), 1u);
        // The call names the drive by position 0 and the request must carry its number 2, so
        // mixing up the two would show.
        EXPECT_EQ(replace[0].parameter, 2u) << "the replaced drive's number";
        // Guards the reads of bytes 2 (target id) and 6 (disk format) below.
        ASSERT_GE(replace[0].data.size(), 7u);
        EXPECT_EQ(replace[0].data[2], 3) << "the id the detection left";
        EXPECT_EQ(replace[0].data[6], c.expected);
        ScriptedTransport::Uninstall();
    }
}

TEST_F(ConsoleLibraryOps, ADetectionThatFindsNoDiskReplacesNothing) {
    Use(0x02210000);
    ControllerScript script;
    AddDisk(0, 0, 0);
    AddLogical(2, 0);
    // Only the answers are exchanged; the controller built by Use stays, with the disk and the
    // drive just added.
    ScriptedTransport::Uninstall();
    ScriptedController c = BuildController(script);
    c.answers[Firmware(0x23)] = Reply({});  // nothing at the id
    // The replace would be answered as in the successful cases, so the false result has to come
    // from the detection.
    c.answers[Firmware(0x10000004)] = Reply({});
    InstallControllers({c});
    int32_t id = 3;
    EXPECT_FALSE(ctl_->HotPlugDetectAndReplace(0, id, 0, 0, false));
    EXPECT_TRUE(RequestsOf(Firmware(0x10000004)).empty());
}

}  // namespace
}  // namespace model::testing
