// The configuration scan against a fixture controller answered from the firmware's side.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/scan/tests/scan_fixture.h"
#include "model/testing/scripted_controller.h"
#include "platform/machine/test_root.h"

namespace model::testing {
namespace {

// These tests scan a scripted controller whose answers come from a configuration held in config_,
// and check both the model and the requests sent. Scan installs the transport, makes the
// controller and runs the first scan; a test changes the configuration before it to shape that
// scan, or afterwards and calls Rescan on the same controller. The second way works because the
// answers read the shared configuration at each request. The parameterised tests repeat one check
// for several firmware versions.
constexpr uint32_t kDriveCount = 0x1;
constexpr uint32_t kDriveTable = 0x1000000F;
constexpr uint32_t kDriveTablePart = 0x10000034;
constexpr uint32_t kHostList = 0x10010001;
constexpr uint32_t kHostListAll = 0x10010002;
constexpr uint32_t kClusterData = 0x10010006;
constexpr uint32_t kLogicalInfo = 0x7;

class ScanTest : public ::testing::Test {
protected:
    // Each test gets its own copy of the golden configuration, so its changes do not reach other
    // tests.
    void SetUp() override { config_ = std::make_shared<FxConfig>(GoldenFixture()); }
    void TearDown() override { ScriptedTransport::Uninstall(); }

    // The controller takes its firmware version from the configuration here, so a test has to set
    // the version before this call. The outcome goes into scanned_ instead of being asserted,
    // because a function that returns a reference cannot use ASSERT; tests check it themselves.
    CController& Scan() {
        InstallFixture(config_);
        controller_ = MakeController(*config_);
        scanned_ = controller_->Rescan();
        return *controller_;
    }

    platform::machine::ScopedMachineRoot root_;
    std::shared_ptr<FxConfig> config_;
    std::unique_ptr<CController> controller_;
    bool scanned_ = false;
};

// Returns an empty string when the file cannot be opened, which the caller reports together with
// the dump.
std::string ReadGolden(const std::string& name) {
    std::ifstream in(std::string(SCAN_GOLDEN_DIR) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ScanTest, FixtureControllerDumpEqualsGolden) {
    const CController& c = Scan();
    ASSERT_TRUE(scanned_) << std::hex << c.status;
    const std::string dump = DumpModel(c);
    const std::string golden = ReadGolden("scan_fixture.txt");
    ASSERT_FALSE(golden.empty()) << "golden file missing; the model reads:\n" << dump;
    EXPECT_EQ(dump, golden) << dump;
}

// Links are indices into the controller's arrays, not drive numbers. Each one is followed and the
// target must point back to where it came from; a one-sided link would lead later lookups to the
// wrong object.
TEST_F(ScanTest, LinksPointBothWays) {
    const CController& c = Scan();
    ASSERT_TRUE(scanned_);
    for (size_t l = 0; l < c.logicalDrives.size(); ++l) {
        const CLogicalDrive& ld = c.logicalDrives[l];
        for (int32_t d : ld.members) EXPECT_EQ(c.devices[static_cast<size_t>(d)].logicalIndex, static_cast<int32_t>(l));
        // A negative index means the drive belongs to no RAID-1 drive.
        if (ld.mirrorIndex >= 0) {
            const auto& members = c.mirrorDrives[static_cast<size_t>(ld.mirrorIndex)].logicalIndices;
            EXPECT_NE(std::find(members.begin(), members.end(), static_cast<int32_t>(l)), members.end());
        }
        for (int32_t h : ld.hostDriveIndices) EXPECT_EQ(c.hostDrives[static_cast<size_t>(h)].logicalIndex, int32_t(l));
    }
    for (size_t a = 0; a < c.arrayDrives.size(); ++a) {
        const CArrayDrive& ad = c.arrayDrives[a];
        ASSERT_FALSE(ad.logicalIndices.empty());
        // The master component comes first.
        EXPECT_EQ(c.logicalDrives[static_cast<size_t>(ad.logicalIndices.front())].number, ad.record.masterNumber());
        for (int32_t l : ad.logicalIndices) EXPECT_EQ(c.logicalDrives[static_cast<size_t>(l)].arrayIndex, int32_t(a));
    }
    for (size_t i = 1; i < c.hostDrives.size(); ++i) {
        // The golden firmware supplies cluster data, so own host drives have an owner and only
        // foreign ones carry -1 in both fields. Foreign drives stand outside the ascending order.
        if (c.hostDrives[i].clusterOwner == -1 && c.hostDrives[i].ownerWord == -1) continue;  // foreign ones follow
        EXPECT_LT(c.hostDrives[i - 1].number, c.hostDrives[i].number);
    }
}

// Disks stay configured; only the drives on them are removed.
TEST_F(ScanTest, EmptyControllerGivesABuilderForEveryNumber) {
    config_->logical.clear();
    config_->arrays.clear();
    config_->hosts.clear();
    config_->listed.clear();
    const CController& c = Scan();
    ASSERT_TRUE(scanned_);
    EXPECT_TRUE(c.logicalDrives.empty());
    EXPECT_TRUE(c.mirrorDrives.empty());
    EXPECT_TRUE(c.arrayDrives.empty());
    EXPECT_TRUE(c.hostDrives.empty());
    // Numbers 0 to 254 are all free, and 255 is not offered.
    ASSERT_EQ(c.builders.size(), 255u);
    for (size_t i = 0; i < c.builders.size(); ++i) {
        EXPECT_EQ(c.builders[i].number, static_cast<int32_t>(i));
        EXPECT_EQ(c.builders[i].controller, &c);
    }
    // A count of 0 asks for neither the numbers nor the table.
    EXPECT_TRUE(RequestsWith(0x2).empty());
    EXPECT_TRUE(RequestsWith(kDriveTablePart).empty());
    // With no number in use, 0xFFFF picks 0.
    EXPECT_EQ(c.PickDriveGroup(0xFFFF), 0);
}

// Marks every object with recognisable values, changes the configuration and scans again.
// Statistics have to follow the objects that are still there, while progress is taken from the new
// answers and new objects start empty.
TEST_F(ScanTest, RescanKeepsWhatSurvivesAndStartsNewObjectsEmpty) {
    CController& c = Scan();
    ASSERT_TRUE(scanned_);
    const DeviceStatistics deviceStats{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const DriveStatistics driveStats{11, 12, 13, 14, 15, 16, 17};
    for (CDevice& d : c.devices) {
        d.stats = deviceStats;
        d.baseStats = deviceStats;
        d.progress = 40;
    }
    for (CLogicalDrive& l : c.logicalDrives) l.prevStats = driveStats;
    for (CHostDrive& h : c.hostDrives) h.stats = driveStats;
    c.arrayDrives[0].progress = 30;
    config_->arrays[0].state = 4;  // ready: its verify progress is polled
    config_->arrays[0].verifyState = 2;
    config_->arrays[0].verifyPercent = 55;

    // A new disk on channel 1 and a new single drive with a host drive on it.
    const size_t disk = config_->AddDisk(1, 9);
    FxLogical added;
    added.number = 9;
    added.disks = {disk};
    added.name = "NEW";
    config_->logical.push_back(added);
    // The drive number list is separate from the drive descriptions, so the new drive is entered
    // in both.
    config_->listed.push_back(9);
    // Host drive 9 lies on logical drive 9, is 0x1000 sectors long, starts at 0 and is not
    // foreign.
    config_->hosts.push_back({9, 9, "NEW", 0x1000, 0, false});
    config_->disks[0].surfacePercent = 100;  // the check on disk A0 finished meanwhile
    config_->disks[0].surfaceCompletion = 0;

    ASSERT_TRUE(c.Rescan());
    for (const CDevice& d : c.devices) {
        if (d.IsIoProcessor()) continue;
        if (d.channel == 1 && d.targetId == 9) {
            EXPECT_EQ(d.stats, DeviceStatistics{});
            EXPECT_EQ(d.progress, PROGRESS_NONE);
        } else {
            EXPECT_EQ(d.stats, deviceStats) << d.channel << ":" << d.targetId;
            EXPECT_EQ(d.baseStats, deviceStats);
            // The 40 set above must not remain: disk A0 reports 100 percent with completion 0 and
            // becomes finished, and the other old disks go to 0.
            EXPECT_EQ(d.progress, d.channel == 0 && d.targetId == 0 ? PROGRESS_FINISHED : 0);
        }
    }
    for (const CLogicalDrive& l : c.logicalDrives) {
        // A missing component is expected with empty statistics after each scan, just like the new
        // drive 9.
        const bool fresh = l.number == 9 || l.IsMissing();
        EXPECT_EQ(l.prevStats, fresh ? DriveStatistics{} : driveStats) << l.number;
    }
    for (const CHostDrive& h : c.hostDrives)
        EXPECT_EQ(h.stats, h.number == 9 ? DriveStatistics{} : driveStats) << h.number;
    // The controller's verify percentage replaces the 30 set above.
    EXPECT_EQ(c.arrayDrives[0].progress, 55);
}

// The first scan succeeds and fills the arrays, so finding them empty afterwards shows that a
// failed scan clears the old model instead of leaving part of it. The firmware's result code
// reaches status unchanged.
TEST_F(ScanTest, FailingDriveCountEmptiesEveryArray) {
    CController& c = Scan();
    ASSERT_TRUE(scanned_);
    ASSERT_FALSE(c.hostDrives.empty());
    config_->failing[kDriveCount] = 0x01000009;
    EXPECT_FALSE(c.Rescan());
    EXPECT_EQ(c.status, 0x01000009u);
    EXPECT_TRUE(c.devices.empty());
    EXPECT_TRUE(c.builders.empty());
    EXPECT_TRUE(c.logicalDrives.empty());
    EXPECT_TRUE(c.mirrorDrives.empty());
    EXPECT_TRUE(c.arrayDrives.empty());
    EXPECT_TRUE(c.hostDrives.empty());
}

TEST_F(ScanTest, FailingDeviceCountsEmptyEveryArray) {
    CController& c = Scan();
    ASSERT_TRUE(scanned_);
    // The scan has to give up here as well: drives must not remain when the devices under them
    // could not be read.
    config_->failing[0x20000005] = 0x01000004;
    EXPECT_FALSE(c.Rescan());
    EXPECT_EQ(c.status, 0x01000004u);
    EXPECT_TRUE(c.devices.empty());
    EXPECT_TRUE(c.logicalDrives.empty());
    EXPECT_TRUE(c.builders.empty());
}

// What each firmware generation asks for.
struct VersionCase {
    uint32_t version;
    size_t tableReads;  // one read of the small table
    size_t tableParts;
    bool hostLists;  // per drive and the whole list
    bool clusterData;
};

class ScanVersionTest : public ScanTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ScanVersionTest, AsksWhatTheFirmwareHas) {
    const VersionCase v = GetParam();
    // Set before Scan, which copies the version into the controller.
    config_->firmwareVersion = v.version;
    const CController& c = Scan();
    ASSERT_TRUE(scanned_) << std::hex << c.status;
    EXPECT_EQ(RequestsWith(kDriveTable).size(), v.tableReads);
    for (const ScriptedRequest& r : RequestsWith(kDriveTable)) EXPECT_EQ(r.data.size(), 420u);
    const auto parts = RequestsWith(kDriveTablePart);
    ASSERT_EQ(parts.size(), v.tableParts);
    if (v.tableParts == 2) {
        // The two parts differ in size, so their order in the log is checked too.
        EXPECT_EQ(parts[0].data.size(), 1540u);
        EXPECT_EQ(parts[1].data.size(), 1552u);
    }
    EXPECT_EQ(!RequestsWith(kHostList).empty(), v.hostLists);
    EXPECT_EQ(RequestsWith(kHostListAll).size(), v.hostLists ? 1u : 0u);
    EXPECT_EQ(!RequestsWith(kClusterData).empty(), v.clusterData);
    // The cluster data read names the drive the host drives lie on, not a host drive.
    for (const ScriptedRequest& r : RequestsWith(kClusterData)) {
        bool base = false;
        for (const CHostDrive& h : c.hostDrives) base = base || h.baseNumber() == r.address;
        EXPECT_TRUE(base) << "address " << r.address;
    }

    // Every generation finds the same drives; lists come from the controller from x.19,
    // else one host drive is made up per drive that can carry one.
    EXPECT_EQ(c.logicalDrives.size(), 9u);  // drive 3 as a missing component
    EXPECT_EQ(c.mirrorDrives.size(), 1u);
    EXPECT_EQ(c.arrayDrives.size(), 1u);
    // The lists give the array, the RAID-1 drive, two host drives on the split drive and the
    // foreign one: five. Made-up host drives are one per drive and take its name, and the foreign
    // one stays unknown: three.
    if (v.hostLists) {
        ASSERT_EQ(c.hostDrives.size(), 5u);
        EXPECT_EQ(c.hostDrives.back().number, 20);  // the foreign one
    } else {
        ASSERT_EQ(c.hostDrives.size(), 3u);  // the array, the RAID-1 drive, the single drive 8
        EXPECT_EQ(c.hostDrives[0].number, 0);
        EXPECT_EQ(c.hostDrives[0].entry.name(), "RAID5");
        EXPECT_EQ(c.hostDrives[1].number, 4);
        EXPECT_EQ(c.hostDrives[1].entry.name(), "MIRROR");
        EXPECT_EQ(c.hostDrives[2].entry.name(), "SPLIT");
    }
    for (const CHostDrive& h : c.hostDrives) {
        // Cluster data is expected only on the controller's own host drives.
        if (h.ownerWord == -1) continue;
        EXPECT_EQ(h.clusterOwner, v.clusterData ? 0x11 : -1);
        EXPECT_EQ(h.mountedHere, v.clusterData ? 1 : 0);
    }
}

// The low byte of the version is the number after the point: 0x21E ends in 0x1E, which is 30. The
// pairs 18 and 19, and 24 and 25, sit on both sides of a change in what is asked.
INSTANTIATE_TEST_SUITE_P(Generations, ScanVersionTest,
                         ::testing::Values(VersionCase{0x112, 1, 0, false, false},  // x.18
                                           VersionCase{0x213, 1, 0, true, false},   // x.19
                                           VersionCase{0x218, 1, 0, true, false},   // x.24
                                           VersionCase{0x219, 0, 2, true, false},   // x.25
                                           VersionCase{0x21E, 0, 2, true, true},    // x.30
                                           VersionCase{0x221, 0, 2, true, true}));  // x.33

// Without a check for members already seen, the walk along the chain would not end.
TEST_F(ScanTest, CyclicRaid1ChainStopsAtAMemberAlreadySeen) {
    // 4 -> 5 -> 6 -> 4 -> ...: each member is built once.
    for (FxLogical& l : config_->logical)
        if (l.number == 6) l.next = 4;
    const CController& c = Scan();
    ASSERT_TRUE(scanned_);
    size_t fours = 0;
    for (const CLogicalDrive& l : c.logicalDrives) fours += l.number == 4 ? 1 : 0;
    EXPECT_EQ(fours, 1u);
    ASSERT_EQ(c.mirrorDrives.size(), 1u);
    EXPECT_EQ(c.mirrorDrives[0].logicalIndices.size(), 3u);
    EXPECT_EQ(RequestsWith(kLogicalInfo).size() > 0, true);
}

TEST_F(ScanTest, MemberCountBelowTheMembersFoundGivesNoMissingMembers) {
    for (FxLogical& l : config_->logical)
        if (l.number == 4) l.chainCount = 2;  // the firmware counts fewer than the chain has
    const CController& c = Scan();
    ASSERT_TRUE(scanned_);
    ASSERT_EQ(c.mirrorDrives.size(), 1u);
    // The firmware counts 2 but the chain has 3 members; the difference of -1 has to become 0.
    EXPECT_EQ(c.mirrorDrives[0].missingCount, 0);
    // This is index 3, not drive number 3. The count is now 5 with 3 members found, so 2 are
    // missing.
    config_->logical[3].chainCount = 5;  // drive 4: two members absent
    ASSERT_TRUE(controller_->Rescan());
    EXPECT_EQ(controller_->mirrorDrives[0].missingCount, 2);
    EXPECT_EQ(FixedTextView(controller_->mirrorDrives[0].stateText), "fail");
}

// When the controller refuses the large list request, the scan has to repeat it with a 2016-byte
// buffer and still find all five host drives.
TEST_F(ScanTest, RefusedLargeHostListIsReadInTheSmallSize) {
    config_->refuseLargeLists = true;
    const CController& c = Scan();
    ASSERT_TRUE(scanned_);
    EXPECT_EQ(c.hostDrives.size(), 5u);
    bool small = false;
    for (const ScriptedRequest& r : RequestsWith(kHostList)) small = small || r.data.size() == 2016;
    EXPECT_TRUE(small);
}

TEST_F(ScanTest, HostDriveGeometryFromTheListOrComputed) {
    config_->listHeads = 16;
    // One zero makes the whole pair unusable: the heads are computed as well, giving 127 and not
    // the 16 from the list.
    config_->listSectors = 0;  // no usable geometry: computed
    CController& c = Scan();
    ASSERT_TRUE(scanned_);
    ASSERT_EQ(c.hostDrives[0].number, 0);
    EXPECT_EQ(c.hostDrives[0].heads, 127);  // 0x300000 sectors
    EXPECT_EQ(c.hostDrives[0].sectors, 63);
    config_->listSectors = 32;
    ASSERT_TRUE(c.Rescan());
    EXPECT_EQ(c.hostDrives[0].heads, 16);
    // 3145728 / 16 / 32 gives 6144 cylinders.
    EXPECT_EQ(c.hostDrives[0].cylinders, 0x300000u / 16 / 32);
}

TEST_F(ScanTest, LookupsFindTheFirstMatchOrNone) {
    const CController& c = Scan();
    ASSERT_TRUE(scanned_);
    EXPECT_EQ(c.logicalDrives[static_cast<size_t>(c.FindLogicalDrive(7))].number, 7);
    EXPECT_EQ(c.FindLogicalDrive(200), -1);
    // A RAID-1 drive is found by its first member, 4; the later member 5 does not lead to it.
    EXPECT_EQ(c.FindMirrorDrive(4), 0);
    EXPECT_EQ(c.FindMirrorDrive(5), -1);
    EXPECT_EQ(c.FindArrayDrive(0), 0);
    EXPECT_EQ(c.hostDrives[static_cast<size_t>(c.FindHostDrive(12))].entry.name(), "SPLIT_B");
    // The low byte of 0x10C is 12, a host drive that exists, so a comparison cut to one byte would
    // wrongly find it.
    EXPECT_EQ(c.FindHostDrive(0x10C), -1);  // compared as u16, not cut to a byte
    const int32_t d = c.FindDevice(1, 2, 0);
    // Has to stop the test on -1, which would become a huge index in the next line.
    ASSERT_GE(d, 0);
    EXPECT_EQ(c.devices[static_cast<size_t>(d)].params.product(), "DISK-B2");
    EXPECT_EQ(c.FindDevice(1, 2, 1), -1);
    // Drives 0 to 8 are taken, so a request for 0 moves up to 9, and 12 moves to 13. The value
    // 0xFFFF gives 21, just past the foreign host drive 20, although 9 is free.
    EXPECT_EQ(c.PickDriveGroup(0), 9);
    EXPECT_EQ(c.PickDriveGroup(12), 13);
    EXPECT_EQ(c.PickDriveGroup(0xFFFF), 21);
}

}  // namespace
}  // namespace model::testing
