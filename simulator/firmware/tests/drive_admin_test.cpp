// Drive administration through the driver stand-in: host drives unloaded and loaded again,
// a logical drive's used capacity, array drive numbers exchanged; each kept in the machine
// file and refused, with the machine unchanged, where a controller refuses it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "simulator/event_api.h"
#include "simulator/event_sources.h"
#include "simulator/firmware/config_holds.h"
#include "simulator/firmware/drive_admin.h"
#include "simulator/firmware/tests/config_change_fixture.h"
#include "simulator/sim_api.h"

namespace {

using namespace drvtest;

// These codes go to Fw as its first argument. The second argument is the parameter, and the
// optional fourth is the address word, which can change the meaning of a call: kLoadAll loads the
// drives at address 0 but reads a state byte at a drive's address. kSwap takes one drive number as
// the parameter and the other as a data word.
constexpr uint32_t kUnload = 0xA, kLoadAll = 0xB, kReadCapacity = 0x1E, kSetCapacity = 0x1F, kSwap = 0x10000019;

// RAID-5 array 1 over 1, 2, 3 carrying host drive 1; plain drive 4; RAID-1 drive 5 with
// member 6; pool hot fix drive 7; drive 8 carrying host drive 8.
const std::string kDrives =
    "\n[logical 0 1]\nkind = disk\ndisks = 0:0\n"
    "\n[logical 0 2]\nkind = disk\ndisks = 1:0\n"
    "\n[logical 0 3]\nkind = disk\ndisks = 0:1\n"
    "\n[logical 0 4]\nkind = disk\ndisks = 1:1\n"
    "\n[logical 0 5]\nkind = disk\ndisks = 0:2\nnext = 6\nchain_count = 2\n"
    "\n[logical 0 6]\nkind = disk\ndisks = 1:2\n"
    "\n[logical 0 7]\nkind = disk\ndisks = 0:3\npool_hot_fix = yes\n"
    "\n[logical 0 8]\nkind = disk\ndisks = 1:3\n"
    "\n[array 0 1]\nlevel = 5\nstate = 4\ncomponents = 1 2 3\nname = \"R5\"\n"
    "\n[host 0 1]\nbase = 1\nname = \"ON_R5\"\nsize = 0\nstart = 0\n"
    "\n[host 0 8]\nbase = 8\nname = \"SINGLE\"\nsize = 0\nstart = 0\n";

// The drives with free drive 9 (disk 0:4) as the array's private hot fix drive.
std::string WithHotFix9() {
    // The searched text includes the opening quote, so it matches the array's name line and not
    // the host drive's "ON_R5". The [logical 0 9] section is not added here; a caller has to
    // supply it, or the array names a drive the machine text does not have.
    std::string t = kDrives;
    const std::string name = "name = \"R5\"\n";
    t.replace(t.find(name), name.size(), "hot_fix = 9\n" + name);
    return t;
}

// A hold of another process (pid 1) on a drive, or on the whole controller.
std::string OthersMaintenance(int drive = -1) {
    // The default of -1 leaves the drive key out, which makes the hold cover the controller. Drive
    // 0 would still be written, because the test is for zero or above. The hold ends 60 seconds
    // after kStart, so a test that advances the clock further would no longer meet it.
    return "\n[maintenance 0 0]\n" + (drive >= 0 ? "drive = " + std::to_string(drive) + "\n" : std::string()) +
           "holder = 1\nexpires = " + std::to_string(kStart + 60) + "\n";
}

// Lowest byte first, the order in which Get32 and Put32 handle words: 2048000 is 0x001F4000 and
// becomes 00 40 1F 00.
std::vector<uint8_t> Word(uint32_t w) { return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}; }

// One refused call and the answer it must give. The info word is not simply the parameter echoed:
// it names whatever stands in the way, so unloading host drive 10 on a locked drive 4 expects 4.
struct Refusal {
    const char* what;
    std::string extra;  // machine text added to the drives
    uint32_t sub, parameter;
    std::vector<uint8_t> data;
    uint16_t status;
    uint32_t info;
};

// Tests seed a machine with Use, send commands with Fw, and judge the result by the text of
// DumpMachine. A Reload between the command and the check turns a check of live state into a check
// of what was written out.
class DriveAdmin : public ConfigChangeFixture {
protected:
    // The machine rebuilt from its own file text: only what the machine file keeps survives.
    void Reload() { Use(*sim::DumpMachine()); }
    // Class 9 service 1 (read) or 2 (write) of one block of a host drive; the firmware status.
    uint16_t Block(uint16_t service, uint16_t host, std::vector<uint8_t>& sector) {
        // The request is a 76-byte head followed by the 512-byte sector. The sector bytes are sent
        // for a read as well, so the buffer has the same length in both directions.
        std::vector<uint8_t> block(76 + 512, 0);
        Put16(block, 2, 9);
        Put16(block, 4, 1);
        Put16(block, 12 + 8, service);
        Put16(block, 12 + 10, host);
        Put32(block, 12 + 16, 1);
        std::copy(sector.begin(), sector.end(), block.begin() + 76);
        auto buf = Srb(0x4C0E, block);
        EXPECT_TRUE(Call(h_, buf));
        // The driver call itself must succeed even when the firmware refuses the block; a refusal
        // shows in the returned firmware status alone.
        EXPECT_EQ(ReturnCode(buf), 1u);
        // The caller's sector is overwritten with whatever came back, on a write or a refusal too.
        // A caller that needs known contents before the next call has to fill it again.
        sector.assign(buf.begin() + 28 + 76, buf.end());
        return FirmwareStatus(buf);
    }
    // Reads the capacity twice, with the drive as the parameter and then in the address word with
    // parameter 0, and requires both answers to agree. A number without a drive is answered with
    // success and 0, so a result of 0 can stand for a free number.
    uint32_t Capacity(uint32_t drive) {
        Answer a = Fw(kReadCapacity, drive, std::vector<uint8_t>(4, 0));
        EXPECT_EQ(a.status, sim::FW_SUCCESS);
        Answer byAddress = Fw(kReadCapacity, 0, std::vector<uint8_t>(4, 0), drive);
        EXPECT_EQ(Get32(byAddress.data, 0), Get32(a.data, 0)) << "the drive in the address word reads the same";
        return Get32(a.data, 0);
    }
    // Service 9 events of the controller: {status index, first word, second word}.
    std::vector<std::vector<uint16_t>> Events() {
        std::vector<std::vector<uint16_t>> out;
        // value_or returns the vector by value, so the loop keeps it alive after the optional is
        // gone. When there is no list, the result is an empty one and not a failure.
        for (const auto& e : sim::ListEvents(0).value_or(std::vector<sim::StoredEvent>{})) {
            std::vector<uint8_t> r(e.record.begin(), e.record.end());
            out.push_back({Get16(r, 22), Get16(r, 24), Get16(r, 26)});
        }
        return out;
    }
    // Each refusal on a fresh machine: the status and info word, and nothing changed.
    void ExpectRefusals(uint16_t firmware, const std::vector<Refusal>& rows) {
        // The checks are EXPECTs, so one wrong row does not hide the rows after it, and each row's
        // text in the trace tells which one failed.
        for (const Refusal& r : rows) {
            SCOPED_TRACE(r.what);
            Use(EmptySample(firmware, kDrives + r.extra));
            // The reference is a dump taken after seeding, not the seeded text itself, so both
            // sides of the comparison were written by the same code and differences in layout
            // cannot count as changes.
            const std::string before = *sim::DumpMachine();
            const Answer a = Fw(r.sub, r.parameter, r.data);
            EXPECT_EQ(a.status, r.status);
            EXPECT_EQ(a.info, r.info);
            EXPECT_EQ(*sim::DumpMachine(), before) << "a refused change changes nothing";
        }
    }
    // A plain substring search, so the closing bracket in a pattern matters: "[host 0 1]" does not
    // match "[host 0 10]", while "[drive_admin" without it matches the section of whichever
    // controller.
    static bool Has(const std::string& dump, const std::string& text) { return dump.find(text) != std::string::npos; }
};

// ---- unload ------------------------------------------------------------------------------

TEST_F(DriveAdmin, UnloadedHostDriveIsOffLineUntilAllDrivesAreLoaded) {
    Use(EmptySample(0x0221, kDrives));
    std::vector<uint8_t> sector(512, 0x5A);
    // The pattern has to be on the drive before it is unloaded; reading it back after the load is
    // what proves that unloading kept the data.
    ASSERT_EQ(Block(2, 8, sector), sim::FW_SUCCESS);

    ASSERT_EQ(Fw(kUnload, 8).status, sim::FW_SUCCESS);
    EXPECT_EQ(Events(), (std::vector<std::vector<uint16_t>>{{sim::async9::HOST_DRIVE_OFFLINE, 8, 0}}));
    std::vector<uint8_t> probe(512, 0);
    EXPECT_EQ(Block(1, 8, probe), sim::FW_DRIVE_OFF_LINE);
    EXPECT_EQ(Block(2, 8, probe), sim::FW_DRIVE_OFF_LINE);
    EXPECT_EQ(Block(1, 1, probe), sim::FW_SUCCESS) << "the other host drives stay on line";
    EXPECT_EQ(Fw(kUnload, 8).status, sim::FW_SUCCESS) << "unloading it again is no error";
    EXPECT_EQ(Events().size(), 1u) << "and announces nothing new";
    EXPECT_TRUE(Has(*sim::DumpMachine(), "[host 0 8]")) << "its configuration stays";
    EXPECT_EQ(Fw(kLoadAll, 8, {0}, 8).status, sim::FW_SUCCESS) << "at a drive's address 0xB reads its state byte";
    // The previous call succeeded but loaded nothing, because its address word was 8. The load
    // further down leaves the address out and does bring the drive back.
    EXPECT_EQ(Block(1, 8, probe), sim::FW_DRIVE_OFF_LINE);

    ASSERT_EQ(Fw(kLoadAll, 0, {0}).status, sim::FW_SUCCESS);
    // Earlier calls wrote their answers into probe. Zeroing it ensures that the 0x5A bytes
    // compared next come from this read.
    probe.assign(512, 0);
    EXPECT_EQ(Block(1, 8, probe), sim::FW_SUCCESS);
    EXPECT_EQ(probe, std::vector<uint8_t>(512, 0x5A)) << "its data is still there";
    EXPECT_FALSE(Has(*sim::DumpMachine(), "[drive_admin"));

    // The drive is unloaded a second time because loading removed the section from the machine
    // file; the reload then has an unloaded drive to restore.
    ASSERT_EQ(Fw(kUnload, 8).status, sim::FW_SUCCESS);
    Reload();
    EXPECT_TRUE(Has(*sim::DumpMachine(), "[drive_admin 0]\nunloaded = 8\n"));
    EXPECT_EQ(Block(1, 8, probe), sim::FW_DRIVE_OFF_LINE) << "off line for every process";
}

// In the onFour row the hold is on logical drive 4, one level below host drive 10, so the answer
// names 4. In the last row drive 8 starts out unloaded, which gives the load something it could
// have changed. A hold on the whole controller is reported as drive 8 for an unload, but as
// WholeController for a load of all drives.
TEST_F(DriveAdmin, UnloadIsRefusedWhereAControllerRefusesIt) {
    const std::string foreign = "\n[host 0 3]\nbase = 20\nname = \"THEIRS\"\nsize = 4096\nstart = 0\nforeign = yes\n";
    const std::string onFour =
        "\n[host 0 10]\nbase = 4\nname = \"ON4\"\nsize = 0\nstart = 0\n"
        "\n[lock 0 0]\nkind = 3\ndrive = 4\nholder = 77\nexpires = " +
        std::to_string(kStart + 60) + "\n";
    ExpectRefusals(
        0x0221,
        {
            {"no such host drive", "", kUnload, 9, {}, sim::FW_DRIVE_NOT_EXIST, 9},
            {"number above 254", "", kUnload, 300, {}, sim::FW_DRIVE_NOT_EXIST, 300},
            {"another controller's host drive", foreign, kUnload, 3, {}, sim::FW_DRIVE_NOT_EXIST, 3},
            {"host drive in another's maintenance", OthersMaintenance(8), kUnload, 8, {}, sim::FW_HELD_BY_ANOTHER, 8},
            {"its base drive locked by another", onFour, kUnload, 10, {}, sim::FW_HELD_BY_ANOTHER, 4},
            {"controller in another's maintenance", OthersMaintenance(), kUnload, 8, {}, sim::FW_HELD_BY_ANOTHER, 8},
            {"load all while another holds the controller",
             "\n[drive_admin 0]\nunloaded = 8\n" + OthersMaintenance(),
             kLoadAll,
             0,
             {0},
             sim::FW_HELD_BY_ANOTHER,
             sim::WholeController},
        });
}

// These sections have to fail while the machine text is read, before a command could meet them.
// Another controller's host drive counts as no host drive, a used capacity of 0 is no valid limit,
// and 4294967296 is 2^32, one more than a 32-bit sector count can hold.
TEST_F(DriveAdmin, MalformedAdministrationSectionsAreRefused) {
    const std::string foreign = "\n[host 0 3]\nbase = 20\nname = \"THEIRS\"\nsize = 4096\nstart = 0\nforeign = yes\n";
    const struct {
        std::string section;
        const char* error;
    } rows[] = {
        {"\n[drive_admin 0]\nunloaded = 9\n", "no host drive"},
        {foreign + "\n[drive_admin 0]\nunloaded = 3\n", "no host drive"},
        {"\n[drive_admin 0]\nused_capacity = 4:0\n", "drive:sectors"},
        {"\n[drive_admin 0]\nused_capacity = 4\n", "drive:sectors"},
        {"\n[drive_admin 0]\nused_capacity = 9:100\n", "drive:sectors"},
        {"\n[drive_admin 0]\nused_capacity = 4:4294967296\n", "drive:sectors"},
        {"\n[drive_admin 0]\nunloaded = 8\nunloaded = 1\n", "given twice"},
        {"\n[drive_admin 0]\ncolour = 1\n", "unknown key"},
        {"\n[drive_admin 3]\n", "before its [controller]"},
        {"\n[drive_admin]\n", "expects a controller number"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.section);
        std::string error;
        EXPECT_FALSE(sim::SeedMachineText(EmptySample(0x0221, kDrives + r.section), &error));
        // Just a part of the message is compared, so its wording may grow around these words, but
        // a section refused for a different reason still fails the test.
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
}

// ---- used capacity -----------------------------------------------------------------------

TEST_F(DriveAdmin, UsedCapacityHoldsADriveSmallerWhereverItsSizeCounts) {
    // Drive 4 is used because it is neither in an array or RAID-1 pair, nor a hot fix drive, nor
    // carrying a host drive; any of these would make the firmware refuse the new capacity.
    Use(EmptySample(0x0221, kDrives));
    ASSERT_EQ(Capacity(4), kBig);
    ASSERT_EQ(Fw(kSetCapacity, 4, Word(kBig)).status, sim::FW_SUCCESS);
    EXPECT_FALSE(Has(*sim::DumpMachine(), "used_capacity")) << "the full size is no limit";

    constexpr uint32_t kUsed = 2048000;
    ASSERT_EQ(Fw(kSetCapacity, 4, Word(kUsed)).status, sim::FW_SUCCESS);
    // Rebuilding here means that the capacity, the drive record and the host drive limit checked
    // below come from the used_capacity line and not from memory left by the command.
    Reload();
    EXPECT_TRUE(Has(*sim::DumpMachine(), "used_capacity = 4:2048000"));
    EXPECT_EQ(Capacity(4), kUsed);
    const Answer record = Fw(0x7, 0, std::vector<uint8_t>(57, 0), 4);
    ASSERT_EQ(record.status, sim::FW_SUCCESS);
    EXPECT_EQ(Get32(record.data, 24), kUsed) << "the drive record's capacity";

    // A host drive list gets only the room the drive uses.
    auto list = [](uint32_t size) {
        // A 16-byte head and one 20-byte entry, 36 bytes in all. Within the entry the name starts
        // at byte 16, the size is at byte 24, and the word at byte 28 holds drive 4 in both of its
        // low bytes, 0x0404. The name bytes after "HOST4" stay zero.
        std::vector<uint8_t> d(16 + 20, 0);
        Put32(d, 0, 1);
        Put32(d, 4, 16);
        std::copy_n("HOST4", 5, d.begin() + 16);
        Put32(d, 16 + 8, size);
        Put32(d, 16 + 12, 4 | (4u << 8));
        return d;
    };
    // The two calls bracket the limit: 2048001 sectors are refused and 2048000 accepted, although
    // the disk itself has more room. The refused list must come first, since the accepted one
    // leaves a host drive on the drive.
    EXPECT_EQ(Fw(0x10010003, 4, list(kUsed + 1)).status, sim::FW_COMMON_ERROR);
    ASSERT_EQ(Fw(0x10010003, 4, list(kUsed)).status, sim::FW_SUCCESS);
    EXPECT_EQ(Fw(kSetCapacity, 4, Word(kBig)).status, sim::FW_DRIVE_IN_USE) << "host drives lie on it now";

    // The disks are free again once the drive goes; a new drive there has their full size but
    // the room their format keeps.
    ASSERT_EQ(Fw(0x10010004, 4).status, sim::FW_SUCCESS);
    // The order counts: the host drives on drive 4 go first, then the drive, and then its disk can
    // be used for a new one. Each step is asserted because the next depends on it.
    ASSERT_EQ(Fw(0xF, 4).status, sim::FW_SUCCESS);
    ASSERT_EQ(Fw(0xE, 0,
                 [] {
                     std::vector<uint8_t> d(12 + 8, 0);
                     Put32(d, 0, 4);
                     Put32(d, 4, 1);
                     Put32(d, 16, 0x00120110);  // channel 1, entry 0x110: disk 1:1
                     return d;
                 }())
                  .status,
              sim::FW_SUCCESS);
    // The limit of 2048000 does not carry over to the new drive, even though it has the number 4
    // again.
    EXPECT_EQ(Capacity(4), kBig - kNewFormatReserve);
}

// The info word depends on the reason: a bad size comes back as the sectors asked for, such as 0
// or kBig + 1, while a drive that is absent, in use or held comes back as its number. The size
// rows use drive 4, which has no other ground for refusal.
TEST_F(DriveAdmin, SetCapacityIsRefusedWhereAControllerRefusesIt) {
    ExpectRefusals(
        0x0221, {
                    {"no such drive", "", kSetCapacity, 9, Word(1000), sim::FW_DRIVE_NOT_EXIST, 9},
                    {"no sectors", "", kSetCapacity, 4, Word(0), sim::FW_COMMON_ERROR, 0},
                    {"more than its disks give", "", kSetCapacity, 4, Word(kBig + 1), sim::FW_COMMON_ERROR, kBig + 1},
                    {"a RAID-1 master", "", kSetCapacity, 5, Word(1000), sim::FW_DRIVE_IN_USE, 5},
                    {"a RAID-1 member", "", kSetCapacity, 6, Word(1000), sim::FW_DRIVE_IN_USE, 6},
                    {"an array component", "", kSetCapacity, 2, Word(1000), sim::FW_DRIVE_IN_USE, 2},
                    {"a pool hot fix drive", "", kSetCapacity, 7, Word(1000), sim::FW_DRIVE_IN_USE, 7},
                    {"a drive carrying a host drive", "", kSetCapacity, 8, Word(1000), sim::FW_DRIVE_IN_USE, 8},
                    {"a drive in another's maintenance", OthersMaintenance(4), kSetCapacity, 4, Word(1000),
                     sim::FW_HELD_BY_ANOTHER, 4},
                });
}

// ---- array drive numbers -----------------------------------------------------------------

TEST_F(DriveAdmin, ArrayTakesTheNewNumberWithItsHostDrivesStateAndWork) {
    std::string drives = kDrives;  // the array still being built
    // The nine characters replaced are exactly "state = 4"; the components line is part of the
    // search so that the match is tied to this array.
    drives.replace(drives.find("state = 4\ncomponents = 1 2 3"), 9, "state = 2");
    // The state section and the build job both refer to the array by its number, 1. They are
    // seeded to show that the exchange rewrites these references along with the drive's own
    // section.
    Use(EmptySample(0x0221,
                    drives +
                        "\n[array_state 0 1]\nverify_state = 0\nflags = 0\nparity_faults = 0\nparity_errors = 3\n"
                        "size_limit = 0\nnew_host_drive = 255\n"
                        "\n[job 0 0]\nkind = array_build\ntarget = 1\nstart = " +
                        std::to_string(kStart) + "\nseconds = 100\n"));
    // Number 9 is free, so this is a plain renumbering: the master, its array and everything that
    // points to it move from 1 to 9, and nothing takes the place of 1.
    ASSERT_EQ(Fw(kSwap, 1, Word(9)).status, sim::FW_SUCCESS);
    Reload();
    const std::string dump = *sim::DumpMachine();
    EXPECT_TRUE(Has(dump, "[logical 0 9]\nkind = disk\ndisks = 0:0\n"));
    EXPECT_FALSE(Has(dump, "[logical 0 1]"));
    EXPECT_TRUE(Has(dump, "[array 0 9]\nlevel = 5\nstate = 2\ncomponents = 9 2 3\n"));
    EXPECT_TRUE(Has(dump, "[host 0 1]\nbase = 9\n")) << "the host drive keeps its number on the renumbered array";
    EXPECT_TRUE(Has(dump, "[array_state 0 9]")) << dump;
    EXPECT_TRUE(Has(dump, "kind = array_build\ntarget = 9\n"));
    EXPECT_EQ(Capacity(9), kSmall);
    EXPECT_EQ(Capacity(1), 0u) << "the old number is free";

    // The job was seeded to start at kStart and take 100 seconds, so this step brings it to its
    // end. The event must carry 9, although the job was started for array 1.
    Advance(100);
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().back(), (std::vector<uint16_t>{sim::async9::ARRAY_BUILD_FINISHED, 9, 0}))
        << "the build went on under the new number";
}

// Exchanging 1 and 4 gives the array number 4 with disk 0:0 and the plain drive number 1 with disk
// 1:1, whichever of the two is the parameter. The drive's I/O counters move with it. With firmware
// 0x0221 host drive 1 keeps its number and just gets base 4; with 0x0112 it becomes host drive 4
// as well, while host drive 8, on a drive not involved, stays. Equal numbers succeed and change
// nothing.
TEST_F(DriveAdmin, SwapsFollowEveryDriveThatHadEitherNumber) {
    const struct {
        const char* what;
        uint16_t firmware;
        std::string drives, extra;
        uint32_t drive, to;
        std::vector<std::string> present, absent;
    } rows[] = {
        {"the array's master with a plain drive",
         0x0221,
         kDrives,
         "\n[io 0]\nlogical_1 = 5 6 7 8\n",
         1,
         4,
         {"[array 0 4]\nlevel = 5\nstate = 4\ncomponents = 4 2 3\n", "[logical 0 4]\nkind = disk\ndisks = 0:0\n",
          "[logical 0 1]\nkind = disk\ndisks = 1:1\n", "[host 0 1]\nbase = 4\n", "logical_4 = 5 6 7 8\n"},
         {"[array 0 1]"}},
        {"a plain drive with the array's master",
         0x0221,
         kDrives,
         "",
         4,
         1,
         {"[array 0 4]\nlevel = 5\nstate = 4\ncomponents = 4 2 3\n", "[logical 0 1]\nkind = disk\ndisks = 1:1\n"},
         {"[array 0 1]"}},
        {"a component with a free number",
         0x0221,
         kDrives,
         "",
         2,
         12,
         {"[array 0 1]\nlevel = 5\nstate = 4\ncomponents = 1 12 3\n", "[logical 0 12]\nkind = disk\ndisks = 1:0\n"},
         {"[logical 0 2]"}},
        {"a private hot fix drive with a free number",
         0x0221,
         WithHotFix9(),
         "\n[logical 0 9]\nkind = disk\ndisks = 0:4\n",
         9,
         13,
         {"components = 1 2 3\nhot_fix = 13\n", "[logical 0 13]\nkind = disk\ndisks = 0:4\n"},
         {"[logical 0 9]"}},
        {"below x.19 the host drive numbers go with their drives",
         0x0112,
         kDrives,
         "",
         1,
         4,
         {"[array 0 4]", "[host 0 4]\nbase = 4\nname = \"ON_R5\"\n", "[host 0 8]\nbase = 8\n"},
         {"[host 0 1]"}},
        {"the same number", 0x0221, kDrives, "", 1, 1, {"[array 0 1]\nlevel = 5\nstate = 4\ncomponents = 1 2 3\n"}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Use(EmptySample(r.firmware, r.drives + r.extra));
        ASSERT_EQ(Fw(kSwap, r.drive, Word(r.to)).status, sim::FW_SUCCESS);
        // Without the rebuild, a reference renumbered in memory but written out wrongly could go
        // unnoticed; the text checked below has been written, read and written again.
        Reload();
        const std::string dump = *sim::DumpMachine();
        for (const std::string& p : r.present) EXPECT_TRUE(Has(dump, p)) << p;
        for (const std::string& a : r.absent) EXPECT_FALSE(Has(dump, a)) << a;
    }
}

TEST_F(DriveAdmin, SwapIsRefusedWhereAControllerRefusesIt) {
    // Component 11 has no [logical] section, so its number looks free. The array still lists it as
    // missing, and giving it to another drive would make that drive appear to be the lost
    // component.
    const std::string missing =
        "\n[array 0 4]\nlevel = 0\nstate = 12\ncomponents = 4 11\nname = \"R0\"\nmissing = 11\n";
    // A running expansion blocks the exchange, unlike the array build in the renumbering test,
    // which goes on under the new number.
    const std::string expanding = "\n[job 0 0]\nkind = array_expand\ntarget = 1\nstart = " + std::to_string(kStart) +
                                  "\nseconds = 100\nphase = 1\n";
    // The info word names the number that blocks, which may be either side of the exchange or
    // neither: moving 1 onto 6 reports 6, and moving component 2 reports 1, the array held by the
    // other process. Number 9 can be held although no drive has it.
    ExpectRefusals(0x0221,
                   {
                       {"no such drive", "", kSwap, 20, Word(1), sim::FW_DRIVE_NOT_EXIST, 20},
                       {"number above 254", "", kSwap, 1, Word(255), sim::FW_COMMON_ERROR, 255},
                       {"no array drive involved", "", kSwap, 4, Word(12), sim::FW_COMMON_ERROR, 4},
                       {"a RAID-1 member", "", kSwap, 6, Word(1), sim::FW_DRIVE_IN_USE, 6},
                       {"onto a RAID-1 member's number", "", kSwap, 1, Word(6), sim::FW_DRIVE_IN_USE, 6},
                       {"onto a missing component's number", missing, kSwap, 1, Word(11), sim::FW_DRIVE_IN_USE, 11},
                       {"an expanding array", expanding, kSwap, 1, Word(9), sim::FW_DRIVE_IN_USE, 1},
                       {"onto a number in another's maintenance", OthersMaintenance(9), kSwap, 1, Word(9),
                        sim::FW_HELD_BY_ANOTHER, 9},
                       {"a component of an array in another's maintenance", OthersMaintenance(1), kSwap, 2, Word(12),
                        sim::FW_HELD_BY_ANOTHER, 1},
                   });
}

}  // namespace
