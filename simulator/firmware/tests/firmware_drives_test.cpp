// The drive configuration records of the default sample.
#include <atomic>
#include <thread>

#include "simulator/event_api.h"
#include "simulator/tests/driver_calls.h"

namespace {

using namespace drvtest;

// Seeds a machine, asks controller 0 for its logical drive, array, host drive and hot fix records,
// and compares the answers with what the machine text describes. Use seeds a sample and opens the
// handle; Ask sends a request over it, copies the answer's data area into the shared data_ and
// returns the whole buffer for the status checks. Data must therefore be read before the next Ask
// replaces it. Later tests seed edited machine text, feed in malformed text that must be refused,
// and send requests from several threads at once.
class FirmwareDrives : public DriverFixture {
protected:
    // Can be called again within a test to change machines; the handle is replaced each time. The
    // ASSERT leaves only this helper, so after a failed open the calling test still runs on.
    void Use(const char* sample) {
        Seed(sample);
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // The drive or array number travels in the address for some sub-opcodes and in the parameter
    // for others: 0x7 takes the drive as address, 0x10000012 the array as parameter.
    std::vector<uint8_t> Ask(uint32_t sub, uint32_t address, uint32_t length, uint32_t parameter = 0,
                             const std::vector<std::pair<size_t, uint32_t>>& words = {}) {
        auto buf = Firmware(0, sub, address, length, parameter);
        for (auto [off, v] : words) Put32(buf, 28 + 76 + off, v);
        EXPECT_TRUE(Call(h_, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
        // Drops the first 104 bytes, so offsets in the tests are record offsets: data_[12] is byte
        // 116 of the buffer. The copy is made for refused requests too, so check the status before
        // trusting it.
        data_ = std::vector<uint8_t>(buf.begin() + 28 + 76, buf.end());
        return buf;
    }
    std::vector<uint8_t> data_;
    // Stays invalid until Use runs or a test that seeds its own text opens the port itself.
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

// Drive 6 is missing from the list because it is the second member of the mirror that starts at
// drive 5. Seven numbers need 28 bytes; 24 hold only six, and the request is refused instead of
// being cut short.
TEST_F(FirmwareDrives, DriveNumbersLeaveOutLaterRaid1Members) {
    Use("default");
    Ask(0x1, 0xFFFF, 4);
    ASSERT_EQ(Get32(data_, 0), 7u);
    auto list = Ask(0x2, 0xFFFF, 28);
    ASSERT_EQ(FirmwareStatus(list), sim::FW_SUCCESS);
    const uint32_t golden[] = {1, 2, 3, 4, 5, 7, 8};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Get32(data_, 4 * i), golden[i]) << i;
    auto tooSmall = Ask(0x2, 0xFFFF, 24);
    EXPECT_EQ(FirmwareStatus(tooSmall), sim::FW_ILLEGAL_OPERATION);
}

TEST_F(FirmwareDrives, DriveTableMarksArrayComponents) {
    Use("default");
    // Entries 0 to 127 with the newer two-part read.
    auto part = Ask(0x10000034, 0xFFFFFFFF, 1552, 0, {{0, 128}, {8, 0}, {12, 16}});
    ASSERT_EQ(FirmwareStatus(part), sim::FW_SUCCESS);
    // Entries are 12 bytes each after a 16-byte head, so 128 of them fill 16 + 1536 = 1552 bytes.
    // Entry 9 covers bytes 124 to 135.
    auto entry = [&](int n) { return std::vector<uint8_t>(data_.begin() + 16 + 12 * n, data_.begin() + 28 + 12 * n); };
    // Byte 4 is set for drives that exist, byte 5 for those in the array, and byte 6 tells the
    // master from the other components.
    EXPECT_EQ(entry(1), (std::vector<uint8_t>{1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0})) << "array master";
    EXPECT_EQ(entry(3), (std::vector<uint8_t>{3, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0})) << "array component";
    EXPECT_EQ(entry(7), (std::vector<uint8_t>{7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})) << "single drive";
    EXPECT_EQ(entry(9), std::vector<uint8_t>(12, 0)) << "no drive";
    // The head is checked.
    auto bad = Ask(0x10000034, 0xFFFFFFFF, 1552, 0, {{0, 200}, {8, 100}, {12, 16}});
    EXPECT_EQ(FirmwareStatus(bad), sim::FW_COMMON_ERROR);
    // The info returns the 100 that was sent in the word at 8.
    EXPECT_EQ(FirmwareInfo(bad), 100u);
}

// Follows the mirror from drive 5 to its next member 6, then checks a drive without a next member
// and a number that does not exist.
TEST_F(FirmwareDrives, LogicalDriveRecord) {
    Use("default");
    auto rec = Ask(0x7, 5, 57);
    ASSERT_EQ(FirmwareStatus(rec), sim::FW_SUCCESS);
    EXPECT_EQ(std::string(data_.begin(), data_.begin() + 7), "MIRROR1");
    EXPECT_EQ(Get32(data_, 12), 2u);         // RAID-1 members
    EXPECT_EQ(Get32(data_, 24), 17783240u);  // capacity
    EXPECT_EQ(Get32(data_, 28), 512u);
    EXPECT_EQ(Get32(data_, 32), 1u);  // disks
    EXPECT_EQ(Get32(data_, 36), 6u);  // next member
    EXPECT_EQ(Get32(data_, 40), 0u);  // kind disk
    EXPECT_EQ(std::string(data_.begin() + 48, data_.begin() + 54), "LD_005");
    Ask(0x7, 8, 57);
    EXPECT_EQ(data_[23], 1) << "pool hot fix flag";
    // 0xFFFF ends the member chain; 0 is not used for that.
    EXPECT_EQ(Get32(data_, 36), 0xFFFFu);
    auto missing = Ask(0x7, 9, 57);
    EXPECT_EQ(FirmwareStatus(missing), sim::FW_DRIVE_NOT_EXIST);
    // For a drive that does not exist, the info repeats the number asked for.
    EXPECT_EQ(FirmwareInfo(missing), 9u);
    auto members = Ask(0x80000005, 6, 8);
    ASSERT_EQ(FirmwareStatus(members), sim::FW_SUCCESS);
    // The disk parameter test below goes the other way: it asks for address 0x00120120 and gets
    // drive 6.
    EXPECT_EQ(Get32(data_, 4), 0x00120120u) << "channel 1 address with the entry of position 2";
}

TEST_F(FirmwareDrives, ArrayRecord) {
    Use("default");
    auto rec = Ask(0x10000012, 0xFFFF, 324, 1);
    ASSERT_EQ(FirmwareStatus(rec), sim::FW_SUCCESS);
    EXPECT_EQ(data_[0], 5);
    EXPECT_EQ(data_[1], 4);  // data components: RAID-5 spreads its parity over all four
    EXPECT_EQ(data_[2], 4);  // ready
    EXPECT_EQ(data_[3], 1);  // master
    // Four components, but the capacity of three: one drive's worth goes to parity even though
    // byte 1 counts all four as data components.
    EXPECT_EQ(Get32(data_, 8), 3u * 17783240u);
    // 256 sectors of 512 bytes are 131072 bytes, which is 128 KB.
    EXPECT_EQ(Get32(data_, 12), 256u) << "the sample's 128 KB stripes, in sectors";
    EXPECT_EQ(std::string(data_.begin() + 24, data_.begin() + 29), "RAID5");
    // Component entries start at byte 40, 8 bytes each, with the drive number first. Four of them
    // end at 72, where the end entry stands.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(data_[40 + 8 * i], i + 1);
    EXPECT_EQ(data_[40 + 32], 0xFF) << "end entry";
    EXPECT_EQ(Get16(data_, 316), 4);
    auto none = Ask(0x10000012, 0xFFFF, 324, 5);
    EXPECT_EQ(FirmwareStatus(none), sim::FW_DRIVE_NOT_EXIST);
    Use("scanfixture");  // an array of no stripe size given: the firmware's 64 KB
    ASSERT_EQ(FirmwareStatus(Ask(0x10000012, 0xFFFF, 324, 1)), sim::FW_SUCCESS);
    EXPECT_EQ(Get32(data_, 12), 128u);
}

// Entry byte 1 carries the component's state bits: bit 0 for a component whose drive
// failed, bit 1 for one the firmware lost (the record names it, no logical drive has its
// number); u32 at 20 the position of the first of them (0xFFFFFFFF none).
TEST_F(FirmwareDrives, ArrayRecordMarksFailedAndMissingComponents) {
    struct Case {
        const char* what;
        const char* sample;
        int failChannel, failPosition;  // -1: no disk fails
        // Expected byte 1 of the four component entries, in record order.
        std::vector<uint8_t> states;
        uint32_t firstFailed;
    };
    // The position counts from 0: drive 3 is the third component, so its failure gives state 1 at
    // index 2 and a first failed position of 2.
    const Case cases[] = {
        {"all working", "default", -1, -1, {0, 0, 0, 0}, 0xFFFFFFFFu},
        {"drive 3 (disk 0:1) failed", "default", 0, 1, {0, 0, 1, 0}, 2},
        {"drive 4 lost", "scanfixture", -1, -1, {0, 0, 0, 2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case seeds its own machine, so the disk failed in the second case plays no part in
        // the third.
        Use(c.sample);
        std::string error;
        // The failure must be injected after seeding and before the record is read, since the
        // record is expected to show it.
        if (c.failChannel >= 0) {
            ASSERT_TRUE(sim::InjectDiskFailure(0, c.failChannel, c.failPosition, &error).has_value()) << error;
        }
        ASSERT_EQ(FirmwareStatus(Ask(0x10000012, 0xFFFF, 324, 1)), sim::FW_SUCCESS);
        std::vector<uint8_t> states;
        for (size_t i = 0; i < 4; ++i) states.push_back(data_[41 + 8 * i]);
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(Get32(data_, 20), c.firstFailed);
    }
}

// A private hot fix drive is an entry of its array's record after the components, its
// state 0 while it can stand in and 2 (missing) once its drive failed; the array itself
// stays ready and keeps its data component count.
TEST_F(FirmwareDrives, ArrayRecordListsPrivateHotFixDrives) {
    std::string machine = sim::SampleText("default").value();
    const std::string name = "name = \"RAID5\"\n";
    // Adds the hot_fix line directly after the array's name. The sample must contain that name
    // line exactly; if find returned npos, replace would throw.
    machine.replace(machine.find(name), name.size(), name + "hot_fix = 9\n");
    // Drive 9 is put on channel 0 position 4, the disk the parameter test below finds free in this
    // sample.
    machine += "\n[logical 0 9]\nkind = disk\ndisks = 0:4\n";
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(machine, &error)) << error;
    // Use takes only sample names, so edited text is seeded by hand and the port opened
    // afterwards.
    h_ = Open("\\\\.\\Scsi0:");
    ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    auto entries = [&] {
        std::vector<std::vector<uint8_t>> out;
        // Six entries cover bytes 40 to 87: four components, the hot fix drive and the end entry.
        for (size_t i = 0; i < 6; ++i) out.emplace_back(data_.begin() + 40 + 8 * i, data_.begin() + 48 + 8 * i);
        return out;
    };
    auto entry = [](uint8_t drive, uint8_t state) { return std::vector<uint8_t>{drive, state, 0, 0, 0, 0, 0, 0}; };
    ASSERT_EQ(FirmwareStatus(Ask(0x10000012, 0xFFFF, 324, 1)), sim::FW_SUCCESS);
    // Taken from the record because each used entry must repeat it in its bytes 4 to 7, low byte
    // first. The end entry does not carry it.
    const uint32_t serial = Get32(data_, 4);
    auto withSerial = [&](std::vector<uint8_t> e) {
        for (int b = 0; b < 4; ++b) e[4 + b] = static_cast<uint8_t>(serial >> (8 * b));
        return e;
    };
    const std::vector<uint8_t> end = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        uint8_t hotFixState;
    };
    // The order counts: both rounds use the same machine, and the failure injected in the second
    // is never undone.
    for (const Case& c : {Case{"working", 0}, Case{"its disk failed", 2}}) {
        SCOPED_TRACE(c.what);
        if (c.hotFixState != 0) {
            ASSERT_TRUE(sim::InjectDiskFailure(0, 0, 4, &error).has_value()) << error;
        }
        ASSERT_EQ(FirmwareStatus(Ask(0x10000012, 0xFFFF, 324, 1)), sim::FW_SUCCESS);
        const auto got = entries();
        for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(got[i], withSerial(entry(i + 1, 0))) << "component " << int(i);
        EXPECT_EQ(got[4], withSerial(entry(9, c.hotFixState))) << "the private hot fix drive";
        EXPECT_EQ(got[5], end);
        // The hot fix drive is included in this count, while the data component count in byte 1
        // stays at 4.
        EXPECT_EQ(Get16(data_, 316), 5u);
        EXPECT_EQ(data_[1], 4) << "data components";
        EXPECT_EQ(data_[2], 4) << "the array stays ready";
    }
    // The drive table marks it as the array's private hot fix drive.
    ASSERT_EQ(FirmwareStatus(Ask(0x10000034, 0xFFFFFFFF, 1552, 0, {{0, 128}, {8, 0}, {12, 16}})), sim::FW_SUCCESS);
    // Drive 9's disk has already failed at this point, and its entry still stands. Byte 5 is 0
    // because it is no component; byte 8 carries the hot fix mark.
    EXPECT_EQ(std::vector<uint8_t>(data_.begin() + 16 + 12 * 9, data_.begin() + 28 + 12 * 9),
              (std::vector<uint8_t>{9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}

// A private hot fix drive the firmware lost is no logical drive: the record still names it
// after the components, missing (2), and the drive table has no entry for it.
TEST_F(FirmwareDrives, ArrayRecordNamesALostHotFixDriveMissing) {
    std::string machine = sim::SampleText("default").value();
    const std::string name = "name = \"RAID5\"\n";
    // Drive 20 is named as the hot fix drive and listed missing, with no logical section for it.
    machine.replace(machine.find(name), name.size(), name + "hot_fix = 20\nmissing = 20\n");
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(machine, &error)) << error;
    h_ = Open("\\\\.\\Scsi0:");
    ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    ASSERT_EQ(FirmwareStatus(Ask(0x10000012, 0xFFFF, 324, 1)), sim::FW_SUCCESS);
    // Byte 72 is 40 + 8 * 4, the first entry after the four components; the end entry moves to 80.
    EXPECT_EQ(std::vector<uint8_t>(data_.begin() + 72, data_.begin() + 74), (std::vector<uint8_t>{20, 2}));
    EXPECT_EQ(std::vector<uint8_t>(data_.begin() + 80, data_.begin() + 82), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(Get16(data_, 316), 5u);
    EXPECT_EQ(Get32(data_, 20), 0xFFFFFFFFu) << "no component failed";
    EXPECT_EQ(data_[2], 4) << "the array stays ready";
    ASSERT_EQ(FirmwareStatus(Ask(0x10000034, 0xFFFFFFFF, 1552, 0, {{0, 128}, {8, 0}, {12, 16}})), sim::FW_SUCCESS);
    // Entry 20 starts at 16 + 12 * 20 = 256 and has to be all zero.
    EXPECT_EQ(std::vector<uint8_t>(data_.begin() + 16 + 12 * 20, data_.begin() + 28 + 12 * 20),
              std::vector<uint8_t>(12, 0));
    // Listed missing while it is a logical drive: refused.
    std::string wrong = sim::SampleText("default").value();
    wrong.replace(wrong.find(name), name.size(), name + "hot_fix = 8\nmissing = 8\n");
    // Drive 8 is the sample's pool hot fix drive. Its flag line, 19 characters with the newline,
    // is removed so that the missing list is the conflict being tested.
    wrong.replace(wrong.find("pool_hot_fix = yes\n"), 19, "");
    EXPECT_FALSE(sim::SeedMachineText(wrong, &error));
    EXPECT_NE(error.find("hot fix drive 8 is listed missing but is a logical drive"), std::string::npos) << error;
}

TEST_F(FirmwareDrives, HostDriveLists) {
    Use("default");
    // The length follows from the two words sent: a head of 16 and 255 entries of 20 bytes make
    // 5116. The 2016 below are 16 + 100 * 20 in the same way.
    auto one = Ask(0x10010001, 0xFFFF, 5116, 1, {{0, 255}, {4, 16}});
    ASSERT_EQ(FirmwareStatus(one), sim::FW_SUCCESS);
    EXPECT_EQ(Get32(data_, 0), 1u);
    EXPECT_EQ(data_[8], 255);
    EXPECT_EQ(data_[9], 63);
    EXPECT_EQ(std::string(data_.begin() + 16, data_.begin() + 19), "HD0");
    EXPECT_EQ(Get32(data_, 24), 3u * 17783240u);
    // The low byte is the host drive and the next byte its base drive; 0x00000501 below is host
    // drive 1 on logical drive 5.
    EXPECT_EQ(Get32(data_, 28), 0x00000100u) << "host drive 0 on drive 1";
    auto all = Ask(0x10010002, 0xFFFF, 2016, 0, {{0, 100}, {4, 16}});
    ASSERT_EQ(FirmwareStatus(all), sim::FW_SUCCESS);
    EXPECT_EQ(Get32(data_, 0), 3u);
    EXPECT_EQ(Get32(data_, 16 + 20 + 12), 0x00000501u);
    EXPECT_EQ(Get32(data_, 16 + 40 + 12), 0x00000702u);
    // 200 entries would need 16 + 200 * 20 = 4016 bytes.
    auto small = Ask(0x10010002, 0xFFFF, 2016, 0, {{0, 200}, {4, 16}});
    EXPECT_EQ(FirmwareStatus(small), sim::FW_ILLEGAL_OPERATION) << "room for 200 entries claimed in 2016 bytes";
}

TEST_F(FirmwareDrives, HotFixPoolAccessSharesItsSubOpcode) {
    Use("default");
    struct Case {
        uint32_t sub, drive, sent, answer;
    };
    // The rows must run in this order, as each answer depends on what earlier rows set. 0 and 1
    // switch the access, while 0xFFFFFFFF or 7 only returns the current state.
    const Case cases[] = {
        {0x1000000A, 1, 0xFFFFFFFF, 1},  // read: on
        {0x1000000A, 1, 0, 0},           // off
        {0x1000000A, 1, 0xFFFFFFFF, 0},  // read: off
        {0x1000000A, 1, 7, 0},           // any other value reads
        {0x1000000A, 1, 1, 1},           // on
        {0x63, 5, 0xFFFFFFFF, 1},       {0x63, 5, 0, 0}, {0x63, 5, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        // The sub-opcode is printed in decimal, so 0x63 shows up as 99 in a failure message.
        SCOPED_TRACE(std::to_string(c.sub) + " " + std::to_string(c.sent));
        auto buf = Ask(c.sub, 0xFFFF, 4, c.drive, {{0, c.sent}});
        ASSERT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS);
        EXPECT_EQ(Get32(data_, 0), c.answer);
    }
    // Drive 7 exists but is no mirror, and 0x63 answers as if there were no such drive.
    auto notMirror = Ask(0x63, 0xFFFF, 4, 7, {{0, 0xFFFFFFFF}});
    EXPECT_EQ(FirmwareStatus(notMirror), sim::FW_DRIVE_NOT_EXIST);
    // The last write through 0x63 was 0, and it must appear in the dumped machine text, not just
    // in later answers.
    auto dump = sim::DumpMachine();
    ASSERT_TRUE(dump);
    EXPECT_NE(dump->find("hot_fix_access = 0"), std::string::npos) << "the RAID-1 access stays off";
}

// Position and device entry do not follow one formula: position 2 on channel 1 is entry 0x120, yet
// position 4 on channel 0 is 0x150. Take addresses from the firmware's lists instead of computing
// them.
TEST_F(FirmwareDrives, DiskParametersNameTheirDrive) {
    Use("default");
    Ask(0x20000000, 0x00120120, 112);  // channel 1 position 2: in logical drive 6
    EXPECT_EQ(Get32(data_, 36), 6u);
    Ask(0x20000000, 0x00110150, 112);  // channel 0 position 4: free
    EXPECT_EQ(Get32(data_, 36), 0xFFFFu);
}

TEST(DriveConfiguration, MalformedDrivesAreRefused) {
    auto base = sim::SampleText("empty");
    ASSERT_TRUE(base);
    struct Case {
        std::string extra;
        // A fragment the error text must contain, so a refusal for some other reason does not
        // pass.
        const char* says;
    };
    // Each text breaks one rule on top of the empty sample. In the size case the host drive is as
    // long as the whole disk but starts at 1, so 1 + 17849976 ends past the base drive.
    const Case cases[] = {
        {"[logical 0 1]\nkind = disk\ndisks = 0:9\n", "no disk at channel 0 position 9"},
        {"[logical 0 1]\nkind = disk\ndisks = 0:5\n", "no disk at channel 0 position 5"},  // the processor
        {"[logical 0 1]\nkind = disk\ndisks = 0:0 0:1\n", "a disk drive has one disk"},
        {"[logical 0 1]\nkind = disk\ndisks = 0:0\n[logical 0 2]\nkind = disk\ndisks = 0:0\n",
         "belongs to logical drive 1"},
        {"[logical 0 1]\nkind = stripe\n", "has no disks"},
        {"[logical 0 1]\nkind = disk\ndisks = 0:0\nnext = 3\n", "next RAID-1 member 3"},
        {"[logical 0 1]\nkind = disk\ndisks = 0;0\n", "channel:position"},
        {"[logical 0 255]\nkind = disk\ndisks = 0:0\n", "0 to 254"},
        {"[logical 0 1]\nkind = disk\ndisks = 0:0\n[array 0 1]\nlevel = 5\ncomponents = 1 2\n",
         "component 2 is no logical drive"},
        {"[logical 0 1]\nkind = disk\ndisks = 0:0\n[logical 0 2]\nkind = disk\ndisks = 0:1\n[array 0 2]\nlevel = 5\n"
         "components = 1 2\n",
         "master"},
        {"[logical 0 1]\nkind = disk\ndisks = 0:0\n[logical 0 2]\nkind = disk\ndisks = 0:1\n[array 0 1]\nlevel = 3\n"
         "components = 1 2\n",
         "level is 0, 4, 5 or 10"},
        {"[logical 0 1]\nkind = disk\ndisks = 0:0\n[host 0 0]\nbase = 2\n", "base drive 2 does not exist"},
        {"[logical 0 1]\nkind = disk\ndisks = 0:0\n[host 0 0]\nbase = 1\nsize = 17849976\nstart = 1\n",
         "beyond its base"},  // the whole disk
        {"[host 0 0]\nbase = 1\n[logical 0 1]\nkind = disk\ndisks = 0:0\n[host 0 0]\nbase = 1\n", "described twice"},
        {"[logical 3 1]\nkind = disk\ndisks = 0:0\n", "before its [controller] section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        // Made anew inside the loop, so each case has a machine root of its own that ends with the
        // iteration.
        platform::machine::ScopedMachineRoot root;
        std::string error;
        EXPECT_FALSE(sim::SeedMachineText(*base + "\n" + c.extra, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}  // namespace

namespace {

using namespace drvtest;

// Same drive as in the newer record, but with the fields closer together: members at 8 instead of
// 12, capacity at 16 instead of 24, next member at 24 instead of 36, name at 32 instead of 48. The
// bytes from 41 to the requested 57 must be zero.
TEST_F(FirmwareDrives, OldestLogicalDriveRecordLayout) {
    Use("oldfw");
    Ask(0x7, 5, 57);
    EXPECT_EQ(std::string(data_.begin(), data_.begin() + 7), "MIRROR1");
    EXPECT_EQ(Get32(data_, 8), 2u);          // RAID-1 members
    EXPECT_EQ(Get32(data_, 16), 17783240u);  // capacity
    EXPECT_EQ(Get32(data_, 20), 1u);         // disks
    EXPECT_EQ(Get32(data_, 24), 6u);         // next member
    EXPECT_EQ(std::string(data_.begin() + 32, data_.begin() + 38), "LD_005");
    for (size_t i = 41; i < 57; ++i) EXPECT_EQ(data_[i], 0) << i;
}

TEST_F(FirmwareDrives, DriveTableBeforeFirmware25) {
    Use("fw118");
    auto part = Ask(0x10000034, 0xFFFFFFFF, 1552, 0, {{0, 128}, {8, 0}, {12, 16}});
    EXPECT_EQ(FirmwareStatus(part), sim::FW_NOT_INSTALLED);
    // The info gives the firmware's version, 0x0118, which is minor 24 in decimal.
    EXPECT_EQ(FirmwareInfo(part), 0x0118u);
    // This older read has no head: entry n starts at 12 * n, and 420 bytes hold 35 entries. Bytes
    // 5 and 6 mean the same as in the two-part read.
    auto table = Ask(0x1000000F, 0xFFFF, 420);
    ASSERT_EQ(FirmwareStatus(table), sim::FW_SUCCESS);
    EXPECT_EQ(data_[12 * 1], 1);
    EXPECT_EQ(data_[12 * 1 + 6], 1) << "drive 1 is the array's master";
    EXPECT_EQ(data_[12 * 2 + 5], 1);
    EXPECT_EQ(data_[12 * 2 + 6], 0);
}

TEST_F(FirmwareDrives, ThreadsShareOneMachine) {
    Use("default");
    // Clears what came before, so that the journal holds only the threads' requests and its
    // numbering can be compared from 1.
    ASSERT_TRUE(sim::ClearJournal());
    constexpr int kThreads = 4, kCalls = 25;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it while threads are
        // running; the rest is shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                auto buf = Firmware(0, 0x17, 0xFFFF, 1);
                buf[28 + 76] = static_cast<uint8_t>(t);
                uint32_t n = 0;
                // Calls the driver directly, since Ask would have all threads writing to the one
                // data_. Failures go to an atomic counter for the same reason.
                if (!platform::driver::DeviceIoControl(h_, platform::driver::IOCTL_SCSI_MINIPORT, buf.data(),
                                                       static_cast<uint32_t>(buf.size()),
                                                       static_cast<uint32_t>(buf.size()), &n) ||
                    Get16(buf, 28 + 6) != 1)
                    ++failures;
            }
        });
    }
    // All threads must have ended before the counter and the journal are read.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    auto j = sim::ReadJournal();
    ASSERT_TRUE(j);
    ASSERT_EQ(j->size(), static_cast<size_t>(kThreads * kCalls));
    // With 4 * 25 = 100 entries, the numbers must run from 1 to 100 in order, so a lost or doubled
    // one under concurrent calls would show.
    for (size_t i = 0; i < j->size(); ++i) EXPECT_EQ((*j)[i].sequence, i + 1);
}

}  // namespace
