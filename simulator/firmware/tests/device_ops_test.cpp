// Device operations and the settings store through the driver stand-in: the surface check
// over the machine clock, lock, unlock, deinitialisation, the usage record, the store that
// asks for flash preparation, cache parameter sets, and their machine-file sections.
#include "simulator/hot_plug_api.h"
#include "simulator/tests/driver_calls.h"
#include "simulator/tests/firmware_call_words.h"

namespace {

using namespace drvtest;

// Default sample, channel 0 (address 0x0011xxxx): position 4 (entry 0x150) is a free disk
// of 17849976 blocks (a drive of 17783240 and the room its format keeps); position 0 (entry
// 0x100) is logical drive 1, a component of array 1.
constexpr uint32_t kFreeDisk = 0x00110150;
constexpr uint32_t kArrayDisk = 0x00110100;
constexpr uint32_t kFreeBlocks = 17849976;

// Holds one open handle to the controller and layers the calls over it: Ask sends a firmware
// command and checks the driver's own answer, Status and Record build on Ask. Start must run
// before the first of these, since h_ is an invalid handle until then.
class DeviceOps : public DriverFixture {
protected:
    // May be called several times in one test: each call replaces the machine and opens the
    // controller again, so cases in a loop do not see what an earlier case changed.
    void Use(const char* sample) {
        Seed(sample);
        Start();
    }
    // Returns void because a fatal gtest assertion can only leave a void function. It leaves this
    // helper alone, so the test body goes on after a failure here.
    void Start() {
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // The default machine with extra machine-file text after it.
    void UseWith(const std::string& extra) {
        auto text = sim::SampleText("default");
        ASSERT_TRUE(text.has_value());
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(*text + extra, &error)) << error;
        Start();
    }
    // The answer comes back in the buffer that carried the request, so the caller reads status,
    // info and data from the returned vector. Return code 1 is the driver's result and is expected
    // even when the firmware refuses; the firmware status is left to the caller.
    std::vector<uint8_t> Ask(uint32_t sub, uint32_t address, uint32_t length, uint32_t parameter = 0,
                             const std::vector<uint8_t>& bytes = {}) {
        auto buf = Firmware(0, sub, address, length, parameter);
        // The length given decides the size of the data area, not the number of bytes supplied.
        // With length 37 and 38 bytes the last byte is dropped; with length 539 and 529 bytes the
        // last ten keep what Firmware put there. The tests for wrong lengths rely on this.
        for (size_t i = 0; i < bytes.size() && i < length; ++i) buf[kData + i] = bytes[i];
        EXPECT_TRUE(Call(h_, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
        return buf;
    }
    // For tests that need no more than the firmware's verdict. The default length of 0 sends a
    // command without a data area, which some commands require and others refuse.
    uint16_t Status(uint32_t sub, uint32_t address, uint32_t length = 0, uint32_t parameter = 0,
                    const std::vector<uint8_t>& bytes = {}) {
        return FirmwareStatus(Ask(sub, address, length, parameter, bytes));
    }
    // Cuts off everything before the data, so an index into the result is the byte number within
    // the 112-byte parameter record. A failed status is reported, but the bytes are still
    // returned.
    std::vector<uint8_t> Record(uint32_t address) {
        auto buf = Ask(0x20000000, address, 112);
        EXPECT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS);
        return std::vector<uint8_t>(buf.begin() + kData, buf.end());
    }
    // Moves the clock on by a number of seconds relative to now, so successive calls add up: 8 and
    // then 9 seconds make 17.
    void Advance(int64_t seconds) {
        std::string error;
        ASSERT_TRUE(sim::AdvanceClock(seconds, &error)) << error;
    }
    // Gives the machine as text that SeedMachineText takes back, which is how the tests check that
    // state survives in the machine file. A failed dump is reported and yields an empty string.
    std::string Dump() {
        std::string error;
        auto text = sim::DumpMachine(&error);
        EXPECT_TRUE(text.has_value()) << error;
        return text.value_or("");
    }
    // Replaced at each Start. Tests that seed a dump directly through SeedMachineText do not call
    // Start again and go on with the handle they already have.
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

// The offset counts from the start of the vector passed in: a plain record offset for a Record
// result, but kData plus the offset for a whole Ask answer.
uint32_t U32(const std::vector<uint8_t>& r, size_t off) { return Get32(r, off); }

// Follows one disk through a finished check and a stopped one. In the parameter record byte 73 is
// 1 while a check runs, byte 72 is the percentage, byte 64 tells how the check ended (0 finished,
// 2 stopped) and the word at 68 holds the blocks checked.
TEST_F(DeviceOps, SurfaceCheckRunsOverTheClock) {
    Use("default");
    std::string error;
    // A fixed starting time makes the percentages below exact, because progress is worked out from
    // the machine clock.
    ASSERT_TRUE(sim::SetVirtualClock(1'000'000, &error)) << error;
    auto idle = Record(kFreeDisk);
    EXPECT_EQ(idle[73], 0);
    EXPECT_EQ(idle[72], 0) << "never checked";

    ASSERT_EQ(Status(0x20000013, kFreeDisk), sim::FW_SUCCESS);
    auto started = Record(kFreeDisk);
    EXPECT_EQ(started[73], 1);
    EXPECT_EQ(started[72], 0);
    auto twice = Ask(0x20000013, kFreeDisk, 0);
    EXPECT_EQ(FirmwareStatus(twice), sim::FW_BUSY) << "a start while one runs is refused";
    // The info word of the busy answer names the disk being checked by its full address.
    EXPECT_EQ(FirmwareInfo(twice), kFreeDisk);

    // 17849976 blocks: a second per whole 2^20 blocks, 17 seconds.
    Advance(8);
    // 8 of 17 seconds is 47.05 percent, and the fraction is dropped.
    auto half = Record(kFreeDisk);
    EXPECT_EQ(half[73], 1);
    EXPECT_EQ(half[72], 47);
    // This brings the total to exactly 17 seconds, so the check has to be finished at its last
    // second and not one later.
    Advance(9);
    auto done = Record(kFreeDisk);
    EXPECT_EQ(done[73], 0);
    EXPECT_EQ(done[72], 100);
    EXPECT_EQ(done[64], 0) << "finished";
    EXPECT_EQ(U32(done, 68), kFreeBlocks);

    // Stopped after 4 of its 17 seconds: 235 thousandths of the disk checked.
    ASSERT_EQ(Status(0x20000013, kFreeDisk), sim::FW_SUCCESS);
    Advance(4);
    ASSERT_EQ(Status(0x20000018, kFreeDisk), sim::FW_SUCCESS);
    auto stopped = Record(kFreeDisk);
    EXPECT_EQ(stopped[73], 0);
    // The percentage reads 100 as soon as a check is over, even one stopped early. Byte 64 and the
    // word at 68 are what tell a stopped check from a complete one.
    EXPECT_EQ(stopped[72], 100);
    EXPECT_EQ(stopped[64], 2);
    // 17849976 * 235 / 1000 is 4194744.36, cut to whole blocks.
    EXPECT_EQ(U32(stopped, 68), 4194744u);
    EXPECT_EQ(Status(0x20000018, kFreeDisk), sim::FW_COMMON_ERROR) << "nothing left to stop";
    // 60 seconds goes well past the 17 the check would have taken, so a stop that left the check
    // pending would show up as finished here.
    Advance(60);
    EXPECT_EQ(Record(kFreeDisk)[64], 2) << "a stopped check never finishes";
}

// Saves the machine in the middle of a check, loads it again and expects the progress to carry on
// from where it was.
TEST_F(DeviceOps, SurfaceCheckIsKeptInTheMachineFile) {
    Use("default");
    std::string error;
    ASSERT_TRUE(sim::SetVirtualClock(2'000'000, &error)) << error;
    ASSERT_EQ(Status(0x20000013, kFreeDisk), sim::FW_SUCCESS);
    Advance(4);
    std::string dump = Dump();
    ASSERT_TRUE(sim::SeedMachineText(dump, &error)) << error;
    // Dumping the reloaded machine must give the same text, so nothing of the running check is
    // lost or altered by loading it.
    EXPECT_EQ(Dump(), dump);
    // 4 * 100 / 17 is 23.5, cut to 23.
    EXPECT_EQ(Record(kFreeDisk)[72], 23) << "4 of 17 seconds";
}

TEST_F(DeviceOps, LockNeedsALockableMedium) {
    Use("default");
    // The default sample's disk has no removable medium, so the same request that succeeds below
    // is refused here.
    EXPECT_EQ(Status(0x2000000E, kFreeDisk), sim::FW_COMMON_ERROR);
    UseWith("\n[device_state 0 0 4]\nremovable = 0x05\n");
    EXPECT_EQ(Record(kFreeDisk)[49], 5);
    ASSERT_EQ(Status(0x2000000E, kFreeDisk), sim::FW_SUCCESS);
    // The search string includes the section header, so the lock must be recorded as the first
    // line of this very disk's section.
    EXPECT_NE(Dump().find("[device_state 0 0 4]\nlocked = yes\n"), std::string::npos);
    ASSERT_EQ(Status(0x2000000D, kFreeDisk), sim::FW_SUCCESS);
    // An unlocked medium is written by leaving the line out, not by a "locked = no".
    EXPECT_EQ(Dump().find("locked = yes"), std::string::npos);
}

// Parameter record byte 49: bit 0 a removable medium, bit 2 its lock open. Lock (0x2000000E)
// clears bit 2, unlock (0x2000000D) sets it; a disk without a removable medium has nothing
// to lock and is refused with its byte.
TEST_F(DeviceOps, LockAndUnlockShowInByte49) {
    // One request and what it must lead to: the firmware status and the value of byte 49 read
    // afterwards. For refused requests that value equals the one before.
    struct Step {
        uint32_t sub;
        uint16_t status;
        uint8_t after;
    };
    // A null removable means the plain default sample, without a device_state section for the
    // disk.
    struct Case {
        const char* what;
        const char* removable;
        uint8_t before;
        std::vector<Step> steps;
    };
    // Worked through for 0x05, which is bits 0 and 2: locking clears bit 2 and leaves 1, locking
    // again succeeds and leaves 1, unlocking sets bit 2 and gives 5. With 0x04 bit 0 is missing,
    // so both requests are refused and the 4 stays.
    const Case cases[] = {
        {"open medium",
         "0x05",
         5,
         {{0x2000000E, sim::FW_SUCCESS, 1}, {0x2000000E, sim::FW_SUCCESS, 1}, {0x2000000D, sim::FW_SUCCESS, 5}}},
        {"medium whose lock is closed",
         "0x01",
         1,
         {{0x2000000D, sim::FW_SUCCESS, 5}, {0x2000000E, sim::FW_SUCCESS, 1}}},
        {"lock bit without a removable medium",
         "0x04",
         4,
         {{0x2000000E, sim::FW_COMMON_ERROR, 4}, {0x2000000D, sim::FW_COMMON_ERROR, 4}}},
        {"fixed disk", nullptr, 0, {{0x2000000E, sim::FW_COMMON_ERROR, 0}, {0x2000000D, sim::FW_COMMON_ERROR, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.removable) {
            UseWith(std::string("\n[device_state 0 0 4]\nremovable = ") + c.removable + "\n");
        } else {
            Use("default");
        }
        // Fatal, because the steps would prove nothing if the disk did not start from the value
        // the case names.
        ASSERT_EQ(Record(kFreeDisk)[49], c.before);
        for (const Step& s : c.steps) {
            auto answer = Ask(s.sub, kFreeDisk, 0);
            EXPECT_EQ(FirmwareStatus(answer), s.status) << std::hex << s.sub;
            if (s.status != sim::FW_SUCCESS) {
                // Comparing with the value at the start of the case works because a case with
                // refusals has nothing but refusals, so the byte never moves within it.
                EXPECT_EQ(FirmwareInfo(answer), c.before);
            }
            EXPECT_EQ(Record(kFreeDisk)[49], s.after) << std::hex << s.sub;
        }
    }
    // A locked medium stays locked in the machine file.
    UseWith("\n[device_state 0 0 4]\nremovable = 0x05\n");
    ASSERT_EQ(Status(0x2000000E, kFreeDisk), sim::FW_SUCCESS);
    std::string error;
    // The dump is loaded without reopening the controller, and the record then has to show the
    // closed lock: 5 without bit 2 is 1.
    ASSERT_TRUE(sim::SeedMachineText(Dump(), &error)) << error;
    EXPECT_EQ(Record(kFreeDisk)[49], 1);
    // A machine file that says locked over an open lock bit reads locked.
    UseWith("\n[device_state 0 0 4]\nlocked = yes\nremovable = 0x05\n");
    EXPECT_EQ(Record(kFreeDisk)[49], 1);
    // Taking a locked medium out opens its lock: the device (target 5) leaves unlocked.
    UseWith("\n[device_state 0 0 4]\nremovable = 0x05\n");
    ASSERT_EQ(Status(0x2000000E, kFreeDisk), sim::FW_SUCCESS);
    // PullDisk takes the device's target, 5, while the machine-file section names the same disk by
    // its position, 4.
    ASSERT_TRUE(sim::PullDisk(0, 0, 5, 0, &error).has_value()) << error;
    const std::string pulled = Dump();
    EXPECT_EQ(pulled.find("locked = yes"), std::string::npos);
    // The removable byte must be back at 0x05, with bit 2 set again, and not left at the 0x01 of
    // the locked state.
    EXPECT_NE(pulled.find("removable = 0x05"), std::string::npos) << pulled;
}

// Byte 47 of the parameter record is 1 for a disk with the controller's initialisation. It is
// checked before and after each request, so a refusal that still changed the disk would be
// noticed.
TEST_F(DeviceOps, DeinitializeTakesOnlyAFreeDisk) {
    Use("default");
    ASSERT_EQ(Record(kFreeDisk)[47], 1);
    ASSERT_EQ(Status(0x20000008, kFreeDisk), sim::FW_SUCCESS);
    EXPECT_EQ(Record(kFreeDisk)[47], 0);
    auto used = Ask(0x20000008, kArrayDisk, 0);
    EXPECT_EQ(FirmwareStatus(used), sim::FW_COMMON_ERROR);
    EXPECT_EQ(FirmwareInfo(used), 1u) << "names the logical drive on the disk";
    EXPECT_EQ(Record(kArrayDisk)[47], 1);
    EXPECT_EQ(Status(0x20000008, 0x00110160), sim::FW_COMMON_ERROR) << "the processor device is no disk";
}

// Writing the parameters of a disk without the controller's initialisation initialises it in
// the disk format of write byte 80; read byte 103 marks the old format (1). An initialised
// disk keeps its format.
TEST_F(DeviceOps, ParametersInitialiseADiskInTheFormatWritten) {
    // The machine is seeded once for the whole table, so the cases build on each other: the write
    // in the first case initialises the free disk again, which gives the second case an
    // initialised disk to start from.
    Use("default");
    struct Case {
        const char* what;
        uint32_t address;
        bool deinitialiseFirst;
        uint8_t format, read103;
    };
    const Case cases[] = {
        {"old format", kFreeDisk, true, 1, 1},
        {"new format", kFreeDisk, true, 2, 0},
        {"an initialised disk keeps its format", kArrayDisk, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.deinitialiseFirst) {
            ASSERT_EQ(Status(0x20000008, c.address), sim::FW_SUCCESS);
        }
        // Read after the deinitialisation, so the bytes written back are those of the disk in its
        // present state and byte 80 is the one deliberate choice.
        std::vector<uint8_t> write = Record(c.address);
        write[80] = c.format;
        // For the array disk this asks for the old format, 1, yet byte 103 must go on reading 0,
        // because the disk is already initialised.
        ASSERT_EQ(Status(0x20000002, c.address, 112, 0, write), sim::FW_SUCCESS);
        const auto read = Record(c.address);
        EXPECT_EQ(read[47], 1);
        EXPECT_EQ(read[103], c.read103);
    }
    // A fresh machine is needed for the dump check, as the loop left the free disk in the new
    // format.
    Use("default");
    ASSERT_EQ(Status(0x20000008, kFreeDisk), sim::FW_SUCCESS);
    std::vector<uint8_t> write = Record(kFreeDisk);
    write[80] = 1;
    ASSERT_EQ(Status(0x20000002, kFreeDisk, 112, 0, write), sim::FW_SUCCESS);
    EXPECT_NE(Dump().find("old_format = yes"), std::string::npos) << "kept in the machine file";
}

// Formatting takes the initialisation away and, depending on bit 0 of its data byte, the grown
// defects as well. A disk in use, a missing data byte and a running surface check each have their
// own refusal.
TEST_F(DeviceOps, FormatTakesOnlyAFreeDiskAndMayDropItsGrownDefects) {
    auto text = sim::SampleText("default");
    ASSERT_TRUE(text.has_value());
    const size_t at = text->find("[device 0 0 4]\n");
    ASSERT_NE(at, std::string::npos);
    // The header "[device 0 0 4]" and its newline are 15 characters, so the new line lands as the
    // first entry of that section. A changed header string needs a changed offset.
    text->insert(at + 15, "grown_defects = 5\n");
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(*text, &error)) << error;
    Start();
    // Asks the firmware anew at each call, so it shows the count after the latest format. The
    // count is the first word of the eight data bytes.
    auto grown = [&] { return U32(Ask(0x20000015, kFreeDisk, 8, 8), kData); };
    ASSERT_EQ(grown(), 5u);
    ASSERT_EQ(Record(kFreeDisk)[47], 1);
    ASSERT_EQ(Status(0x20000012, kFreeDisk, 1, 0, {0}), sim::FW_SUCCESS) << "keeping the defect list";
    EXPECT_EQ(Record(kFreeDisk)[47], 0) << "no longer initialised";
    EXPECT_EQ(grown(), 5u);
    ASSERT_EQ(Status(0x20000012, kFreeDisk, 1, 0, {1}), sim::FW_SUCCESS);
    EXPECT_EQ(grown(), 0u) << "bit 0 deletes the grown defects";

    auto used = Ask(0x20000012, kArrayDisk, 1, 0, {1});
    EXPECT_EQ(FirmwareStatus(used), sim::FW_COMMON_ERROR);
    EXPECT_EQ(FirmwareInfo(used), 1u) << "names the logical drive on the disk";
    // The refused format must leave the disk initialised, since it carries a logical drive's data.
    EXPECT_EQ(Record(kArrayDisk)[47], 1);
    EXPECT_EQ(Status(0x20000012, kFreeDisk, 0), sim::FW_ILLEGAL_OPERATION) << "the data byte is required";
    // The check is started last because it blocks formatting for as long as it runs.
    ASSERT_EQ(Status(0x20000013, kFreeDisk), sim::FW_SUCCESS);
    EXPECT_EQ(Status(0x20000012, kFreeDisk, 1, 0, {0}), sim::FW_BUSY) << "not under a surface check";
}

// The 16-byte usage answer has the logical drive at 4, the host drive figure at 8 and the kind of
// use at 12. A disk that no logical drive uses reads 0xFFFF at 4.
TEST_F(DeviceOps, UsageNamesWhatUsesEachDisk) {
    Use("default");
    struct Case {
        const char* what;
        uint32_t address;
        uint32_t logical, hosts, kind;
    };
    // The two RAID-1 disks share kind 3 but report logical drives 5 and 6, so the answer names the
    // drive on the disk itself and not the one of the mirror. The hot fix disk belongs to a
    // logical drive but to no host drive.
    const Case cases[] = {
        {"free disk", kFreeDisk, 0xFFFF, 0, 0},     {"array component", kArrayDisk, 1, 1, 2},
        {"RAID-1 master", 0x00110120, 5, 1, 3},     {"RAID-1 second member", 0x00120120, 6, 1, 3},
        {"single-disk drive", 0x00110130, 7, 1, 1}, {"pool hot fix drive", 0x00120130, 8, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> in(4);
        // The disk asked about travels in the data, low byte first: 0x00110150 becomes 50 01 11
        // 00. The address of the command itself is 0xFFFFFFFF.
        for (int i = 0; i < 4; ++i) in[i] = static_cast<uint8_t>(c.address >> (8 * i));
        auto buf = Ask(0x10010007, 0xFFFFFFFF, 16, 0, in);
        ASSERT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS);
        EXPECT_EQ(Get32(buf, kData + 4), c.logical);
        EXPECT_EQ(Get32(buf, kData + 8), c.hosts);
        EXPECT_EQ(Get32(buf, kData + 12), c.kind);
    }
    // These bytes spell 0x00110170, where there is no device.
    EXPECT_EQ(Status(0x10010007, 0xFFFFFFFF, 16, 0, {0x70, 0x01, 0x11, 0}), sim::FW_UNKNOWN_DEVICE);
    // The disk named here exists; what makes the request fail is the command address 0xFFFF in
    // place of 0xFFFFFFFF.
    EXPECT_EQ(Status(0x10010007, 0xFFFF, 16, 0, {0x50, 0x01, 0x11, 0}), sim::FW_UNKNOWN_DEVICE);
}

// A write-protected disk reads byte 50 of its parameter record as 1; a disk another
// controller holds reads the usage record's u16 at 6 as 1 beside its logical drive here.
TEST_F(DeviceOps, WriteProtectionAndUseElsewhereComeFromTheDeviceState) {
    UseWith("\n[device_state 0 0 4]\nwrite_protected = yes\nused_elsewhere = yes\n");
    // Returns just the 16-byte record, so the offsets below count from its start.
    auto usage = [&](uint32_t address) {
        std::vector<uint8_t> in(4);
        for (int i = 0; i < 4; ++i) in[i] = static_cast<uint8_t>(address >> (8 * i));
        auto buf = Ask(0x10010007, 0xFFFFFFFF, 16, 0, in);
        EXPECT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS);
        return std::vector<uint8_t>(buf.begin() + kData, buf.begin() + kData + 16);
    };
    EXPECT_EQ(Record(kFreeDisk)[50], 1);
    EXPECT_EQ(Record(kArrayDisk)[50], 0);
    const std::vector<uint8_t> held = usage(kFreeDisk), own = usage(kArrayDisk);
    // Bytes 4 and 5 are the logical drive, 6 and 7 the use elsewhere. Read as one word at 4 this
    // disk would give 0x0001FFFF, so the two halves are compared byte by byte.
    EXPECT_EQ((std::vector<uint8_t>(held.begin() + 4, held.begin() + 8)), (std::vector<uint8_t>{0xFF, 0xFF, 1, 0}));
    EXPECT_EQ(Get32(held, 12), 0u) << "no use on this controller";
    EXPECT_EQ((std::vector<uint8_t>(own.begin() + 4, own.begin() + 8)), (std::vector<uint8_t>{1, 0, 0, 0}));
    const std::string dump = Dump();
    EXPECT_NE(dump.find("[device_state 0 0 4]\nwrite_protected = yes\nused_elsewhere = yes\n"), std::string::npos);
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(dump, &error)) << error;
    EXPECT_EQ(Dump(), dump);
}

// The smallest record the preparation command accepts in these tests. Byte 0 repeats the record's
// length of 44, and the store test shows that a different value there is refused.
std::vector<uint8_t> PreparationRecord() {
    std::vector<uint8_t> r(44, 0);
    r[0] = 44;
    r[4] = 1;
    return r;
}

// A parameter write that changes one setting changes that setting and nothing else of the
// record read back: the write carries level, disconnect, sync, caches, tagged queues at 52
// to 56, the read level, sync, disconnect, tagged queues, cache flags; a new rate reads at
// 28 and as the rate the disk is set to at 32.
TEST_F(DeviceOps, ParameterWriteOfOneFieldChangesOnlyThatField) {
    // The write and the read record put the same setting at different bytes, so a case names both:
    // writeAt in the order of the write, changes in the order of the read.
    struct Case {
        const char* what;
        const char* sample;
        size_t writeAt;                                   // write record byte that changes
        uint32_t value;                                   // its new value (u32 at 28 and 76, else a byte)
        std::vector<std::pair<size_t, uint8_t>> changes;  // read record bytes that change
    };
    // Rates are stored low byte first and appear twice: 40000 is 0x9C40, so 0x40 0x9C 0 0 is
    // expected at 28 and again at 32. An empty changes list means the write is accepted but the
    // record must read back exactly as before.
    const Case cases[] = {
        {"level", "default", 52, 1, {{52, 1}}},
        {"disconnect", "default", 53, 0, {{54, 0}}},
        {"sync", "default", 54, 0, {{53, 0}}},
        {"read cache off (write cache stays)", "default", 55, 4, {{56, 0x08}}},
        {"write cache off (read cache stays)", "default", 55, 16, {{56, 0x20}}},
        {"tagged queues", "default", 56, 0, {{55, 0}}},
        {"rate",
         "default",
         28,
         40000,
         {{28, 0x40}, {29, 0x9C}, {30, 0}, {31, 0}, {32, 0x40}, {33, 0x9C}, {34, 0}, {35, 0}}},
        {"domain validation flags", "default", 76, 0x0C, {{76, 0x0C}}},
        {"below x.19 one cache bit, the others kept", "scan_fw18", 55, 1, {{56, 0x29}}},
        {"below x.19 the split bits mean nothing", "scan_fw18", 55, 16 | 4, {}},
        {"middle layout: no transfer settings", "midfw", 52, 1, {}},
        {"middle layout: the rate",
         "midfw",
         28,
         10000,
         {{28, 0x10}, {29, 0x27}, {30, 0}, {31, 0}, {32, 0x10}, {33, 0x27}, {34, 0}, {35, 0}}},
        {"oldest layout: no transfer settings", "oldfw", 54, 0, {}},
        {"oldest layout: the rate",
         "oldfw",
         28,
         5000,
         {{28, 0x88}, {29, 0x13}, {30, 0}, {31, 0}, {32, 0x88}, {33, 0x13}, {34, 0}, {35, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.sample);
        const auto before = Record(kFreeDisk);
        const bool split = std::string(c.sample) == "default";
        // The write a console makes of the record as read, in the write's order.
        std::vector<uint8_t> write = before;
        // Write bytes 53 and 54 are disconnect and sync, while the read record has sync at 53 and
        // disconnect at 54. Sending the record back unconverted would swap the two and change
        // settings the case does not mean to touch.
        if (std::string(c.sample) == "default" || std::string(c.sample) == "scan_fw18") {
            write[52] = before[52];
            write[53] = before[54];
            write[54] = before[53];
            // Translates the cache flags: read bit 0x20 becomes write bit 16 and read bit 0x08
            // becomes write bit 4. With both caches on, 0x28 turns into 20, so writing 4 alone
            // switches off the read cache. Below x.19 only bit 0 is carried over.
            write[55] = split ? static_cast<uint8_t>((before[56] & 0x20 ? 16 : 0) | (before[56] & 0x08 ? 4 : 0))
                              : static_cast<uint8_t>(before[56] & 1);
            write[56] = before[55];
        }
        // Applied after the conversion, which would otherwise overwrite a new value at bytes 52 to
        // 56. The fields at 28 and 76 are four bytes wide, the rest one.
        if (c.writeAt == 28 || c.writeAt == 76) Put32(write, c.writeAt, c.value);
        else write[c.writeAt] = static_cast<uint8_t>(c.value);
        ASSERT_EQ(Status(0x20000002, kFreeDisk, 112, 0, write), sim::FW_SUCCESS);
        std::vector<uint8_t> expected = before;
        for (auto [at, v] : c.changes) expected[at] = v;
        // The whole record is compared, so a side effect on a byte the case does not list fails
        // the test too.
        EXPECT_EQ(Record(kFreeDisk), expected);
    }
}

// The maintenance requests: device state patch (529 bytes at a disk), log hold and clear,
// fault bus test, enclosure configuration removal; each checks its record first.
TEST_F(DeviceOps, MaintenanceRequestsCheckTheirRecords) {
    // An acceptable patch record: 1 at byte 8, 14 at byte 12 and zeros elsewhere. The table then
    // spoils one byte at a time, so each refusal has a single cause.
    std::vector<uint8_t> patch(529);
    patch[8] = 1;
    patch[12] = 14;
    // Takes the record by value, so the shared patch and test records stay as they are for the
    // other cases.
    auto with = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    // All zeros is the stop request of the fault bus test; byte 0 selects what the command does.
    std::vector<uint8_t> test(38);
    struct Case {
        const char* what;
        uint32_t sub, address, length;
        std::vector<uint8_t> bytes;
        uint16_t status;
    };
    // The statuses follow a pattern: a wrong data length gives FW_ILLEGAL_OPERATION, a wrong value
    // inside a record of the right length FW_COMMON_ERROR, and an address without a disk
    // FW_UNKNOWN_DEVICE.
    const Case cases[] = {
        {"patch of a disk", 0x20000027, kFreeDisk, 529, patch, sim::FW_SUCCESS},
        {"patch in the older format", 0x20000027, kFreeDisk, 529, with(patch, 12, 1), sim::FW_COMMON_ERROR},
        {"patch of two", 0x20000027, kFreeDisk, 529, with(patch, 8, 2), sim::FW_COMMON_ERROR},
        {"patch with a nonzero word", 0x20000027, kFreeDisk, 529, with(patch, 4, 1), sim::FW_COMMON_ERROR},
        {"patch with byte 13 set", 0x20000027, kFreeDisk, 529, with(patch, 13, 1), sim::FW_COMMON_ERROR},
        {"patch of the processor", 0x20000027, 0x00110160, 529, patch, sim::FW_UNKNOWN_DEVICE},
        {"patch of no device", 0x20000027, 0x00110170, 529, patch, sim::FW_UNKNOWN_DEVICE},
        {"patch of the wrong length", 0x20000027, kFreeDisk, 539, patch, sim::FW_ILLEGAL_OPERATION},
        {"log hold", 0x2000002E, 0x2FFFF, 0, {}, sim::FW_SUCCESS},
        {"log hold with data", 0x2000002E, 0x2FFFF, 4, {}, sim::FW_ILLEGAL_OPERATION},
        {"log clear", 0x7E, kCtl, 4, {}, sim::FW_SUCCESS},
        {"log clear without its word", 0x7E, kCtl, 0, {}, sim::FW_ILLEGAL_OPERATION},
        {"fault bus test stop", 0x51, kCtl, 38, test, sim::FW_SUCCESS},
        {"fault bus test start: no fault bus", 0x51, kCtl, 38, with(test, 0, 1), sim::FW_COMMON_ERROR},
        {"fault bus test mode 2", 0x51, kCtl, 38, with(test, 0, 2), sim::FW_COMMON_ERROR},
        {"fault bus test short", 0x51, kCtl, 37, test, sim::FW_ILLEGAL_OPERATION},
        {"remove SAF-TE configuration", 0x20025, kCtl, 1, {1}, sim::FW_SUCCESS},
        {"remove other enclosure configuration", 0x20025, kCtl, 1, {2}, sim::FW_SUCCESS},
        {"remove an unknown configuration", 0x20025, kCtl, 1, {3}, sim::FW_COMMON_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use("default");
        EXPECT_EQ(Status(c.sub, c.address, c.length, 0, c.bytes), c.status);
    }
}

// Writing the settings (0x2B) and storing them (0x2C) are separate steps, and 0x2A reads the
// stored copy. It must still differ after the write and match only after the store.
TEST_F(DeviceOps, StoreCopiesTheWrittenSettings) {
    Use("default");
    std::vector<uint8_t> settings(380);
    // The values run 1, 4, 7 and so on, wrapping at 256. Neighbouring bytes always differ, so a
    // copy shifted by a byte would not compare equal.
    for (size_t i = 0; i < settings.size(); ++i) settings[i] = static_cast<uint8_t>(i * 3 + 1);
    ASSERT_EQ(Status(0x2B, kCtl, 380, 0, settings), sim::FW_SUCCESS);
    auto saved = Ask(0x2A, kCtl, 380);
    EXPECT_NE(std::vector<uint8_t>(saved.begin() + kData, saved.end()), settings) << "not stored yet";
    ASSERT_EQ(Status(0x2C, kCtl, 4), sim::FW_SUCCESS);
    saved = Ask(0x2A, kCtl, 380);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + kData, saved.end()), settings);
    EXPECT_EQ(Status(0x2D, kCtl, 4), sim::FW_SUCCESS);
    // The same command succeeded above without a value in its four bytes; with a 1 in the first of
    // them it is refused.
    EXPECT_EQ(Status(0x2C, kCtl, 4, 0, {1}), sim::FW_COMMON_ERROR);
    EXPECT_EQ(Status(0x2D, kCtl, 4, 0, {1}), sim::FW_COMMON_ERROR);
}

// A preparation is good for one store: the store that follows it uses it up, and the next one asks
// again.
TEST_F(DeviceOps, StoreAsksForFlashPreparationEveryTime) {
    UseWith("\n[settings_store 0]\nneeds_preparation = yes\n");
    auto first = Ask(0x2C, kCtl, 4);
    EXPECT_EQ(FirmwareStatus(first), sim::FW_NEEDS_PREPARATION);
    std::vector<uint8_t> bad = PreparationRecord();
    // The only change from the accepted record is the length in byte 0, 40 in place of 44.
    bad[0] = 40;
    EXPECT_EQ(Status(0x2E, kCtl, 44, 0, bad), sim::FW_COMMON_ERROR);
    EXPECT_EQ(Status(0x2C, kCtl, 4), sim::FW_NEEDS_PREPARATION) << "a refused preparation prepares nothing";
    ASSERT_EQ(Status(0x2E, kCtl, 44, 0, PreparationRecord()), sim::FW_SUCCESS);
    EXPECT_EQ(Status(0x2C, kCtl, 4), sim::FW_SUCCESS) << "the retry after preparing succeeds";
    EXPECT_EQ(Status(0x2C, kCtl, 4), sim::FW_NEEDS_PREPARATION) << "each store needs its own preparation";
}

TEST_F(DeviceOps, CacheParameterSetsAreKeptApart) {
    Use("default");  // a RAID controller: sets 50 (active) to 65
    // Fills all 72 bytes with one value and then puts the set number at byte 4, so each set can be
    // told apart by its fill.
    auto record = [](uint8_t set, uint8_t fill) {
        std::vector<uint8_t> r(72, fill);
        r[4] = set;
        return r;
    };
    // The set wanted goes into byte 4 of the request, the same place where the record carries its
    // own number.
    auto read = [&](uint8_t set) {
        auto buf = Ask(0x31, kCtl, 72, 0, {0, 0, 0, 0, set});
        EXPECT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS);
        return std::vector<uint8_t>(buf.begin() + kData, buf.end());
    };
    // The active set is written first, because its fill of 0xA0 is what sets without parameters of
    // their own are expected to show later.
    ASSERT_EQ(Status(0x32, kCtl, 72, 0, record(50, 0xA0)), sim::FW_SUCCESS);
    ASSERT_EQ(Status(0x32, kCtl, 72, 0, record(53, 0xB3)), sim::FW_SUCCESS);
    EXPECT_EQ(read(53), record(53, 0xB3));
    EXPECT_EQ(read(50), record(50, 0xA0));
    // The contents come from set 50 but byte 4 still reads 54, the number asked for.
    EXPECT_EQ(read(54), record(54, 0xA0)) << "a set never written reads as the active set";

    std::string dump = Dump(), error;
    EXPECT_NE(dump.find("[cache_set 0 53]\n"), std::string::npos);
    ASSERT_TRUE(sim::SeedMachineText(dump, &error)) << error;
    EXPECT_EQ(read(53), record(53, 0xB3)) << "kept in the machine file";

    // 0x33 drops the set's own parameters, so set 53 falls back to the active set's 0xA0 fill and
    // no longer shows 0xB3.
    ASSERT_EQ(Status(0x33, kCtl, 72, 0, record(53, 0)), sim::FW_SUCCESS);
    EXPECT_EQ(read(53), record(53, 0xA0));
    // 66 lies just above the last set, 65, and 3 far below the first, 50.
    EXPECT_EQ(Status(0x32, kCtl, 72, 0, record(66, 0)), sim::FW_COMMON_ERROR);
    EXPECT_EQ(Status(0x33, kCtl, 72, 0, record(3, 0)), sim::FW_COMMON_ERROR);
}

TEST_F(DeviceOps, MalformedSectionsAreRefused) {
    // Each entry is added alone to a sample that loads by itself, so the refusal is due to that
    // entry. Among them are values out of range, an unknown key, a key given twice, a missing
    // channel and a vendor of nine characters, one more than the eight of a SCSI vendor name.
    const char* cases[] = {
        "[hot_plug 0]\npaused = 2\n",
        "[hot_plug 0]\nsuspended_drives = 9\n",
        "[hot_plug 0]\nexpected = 0\n",
        "[hot_plug 0]\nbypassed = 0:200\n",
        "[hot_plug 0]\nmystery = 1\n",
        "[hot_plug 0 1]\n",
        "[hot_plug 3]\n",
        "[plugged 0 1]\nchannel = 0\ntarget = 4\n",
        "[plugged 0 0]\ntarget = 4\n",
        "[plugged 0 0]\nchannel = 0\ntarget = 128\n",
        "[plugged 0 0]\nchannel = 0\ntarget = 4\nvendor = \"NINECHARS\"\n",
        "[device_state 0 0 9]\nlocked = yes\n",
        "[device_state 0 0 0]\nlocked = maybe\n",
        "[device_state 0 0 0]\nlocked = yes\nlocked = no\n",
        "[device_state 0 0 0]\nwrite_protected = 2\n",
        "[device_state 0 0 0]\nused_elsewhere = maybe\n",
        "[settings_store 0]\nneeds_preparation = 2\n",
        "[cache_set 0 50]\nrecord = 00\n",
        "[cache_set 0 53]\nrecord = 00\n",
        "[cache_set 0 53]\n",
    };
    auto base = sim::SampleText("default");
    ASSERT_TRUE(base.has_value());
    for (const char* extra : cases) {
        SCOPED_TRACE(extra);
        std::string error;
        EXPECT_FALSE(sim::SeedMachineText(*base + "\n" + extra, &error));
        // The message must also point to a line of the text, so that someone editing a machine
        // file can find the mistake.
        EXPECT_NE(error.find("line "), std::string::npos) << error;
    }
}

// Loads a machine with many of the hot plug, plugged device, device state and store entries set,
// then checks that dumping and loading it again loses nothing.
TEST_F(DeviceOps, HotPlugStateRoundTripsThroughTheMachineFile) {
    UseWith(
        "\n[hot_plug 0]\npaused = 1\nexpected = 1:5\nexpected_drive = 7\nsuspended_drives = 0 2\n"
        "suspended_channels = 1\nbypass_new = 0\nbypassed = 0:3 1:9\n"
        "\n[plugged 0 0]\nchannel = 1\ntarget = 5\nlun = 2\nvendor = \"V\"\nproduct = \"P\"\nrevision = \"R\"\n"
        "serial = \"S1\"\ncapacity = 1000\nblock_size = 520\n"
        "\n[device_state 0 1 0]\npresent = no\nremovable = 0x04\nsurface_ran = yes\nsurface_completion = 2\n"
        "surface_word = 77\n"
        "\n[settings_store 0]\nneeds_preparation = yes\nprepared = yes\n");
    std::string dump = Dump(), error;
    // Searching for the keys is needed besides the comparison below: an entry left out of both
    // dumps would leave them equal and go unnoticed.
    for (const char* key : {"paused = 1", "expected = 1:5", "expected_drive = 7", "suspended_drives = 0 2",
                            "suspended_channels = 1", "bypass_new = 0", "bypassed = 0:3 1:9", "lun = 2",
                            "block_size = 520", "present = no", "surface_word = 77", "prepared = yes"})
        EXPECT_NE(dump.find(key), std::string::npos) << key;
    ASSERT_TRUE(sim::SeedMachineText(dump, &error)) << error;
    EXPECT_EQ(Dump(), dump);
}

}  // namespace
