// Hot plug through the driver stand-in: the pause and the driver's suspended I/O, disks
// plugged and pulled while paused, the create and replace requests, rescans that find
// plugged disks, Fibre Channel port bitmaps, and the refusals of each request.

#include "platform/machine/run_program.h"
#include "simulator/background/array_background.h"
#include "simulator/event_api.h"
#include "simulator/hot_plug_api.h"
#include "simulator/tests/ctrlsim_program.h"
#include "simulator/tests/driver_calls.h"
#include "simulator/tests/firmware_call_words.h"

namespace {

using namespace drvtest;

// The low word 0xFFFF addresses the channel itself. With a disk's entry there instead the address
// names that disk: entry 0x0100 gives 0x00110100.
constexpr uint32_t kChannel0 = 0x0011FFFF;  // default sample: channel 0's address

// Helpers that stand in for a console's side of a hot plug. Use must run first, because it seeds
// the sample machine and opens the handle the requests go through. Ask, Status and the Suspend
// helpers then go through the driver, while State, Plug and Dump reach the simulator directly, so
// a test can change or inspect the machine without a firmware request.
class HotPlug : public DriverFixture {
protected:
    void Use(const char* sample) {
        Seed(sample);
        // The sample is seeded before the open. An ASSERT in a helper leaves just the helper, so a
        // test goes on after a failed open and its later calls fail too.
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // A firmware request with the data bytes given; returns the whole buffer.
    std::vector<uint8_t> Ask(uint32_t sub, uint32_t address, uint32_t length, uint32_t parameter = 0,
                             const std::vector<uint8_t>& bytes = {}) {
        auto buf = Firmware(0, sub, address, length, parameter);
        // Bytes past length are dropped and data bytes not given stay as Firmware built them, so a
        // test can state a wrong length on purpose and spell out just the leading fields.
        for (size_t i = 0; i < bytes.size() && i < length; ++i) buf[kData + i] = bytes[i];
        EXPECT_TRUE(Call(h_, buf));
        // Two results come back: the driver's ReturnCode, which must be 1 even for a request the
        // firmware refuses, and the firmware's own status, left to the caller to check.
        EXPECT_EQ(ReturnCode(buf), 1u);
        return buf;
    }
    uint16_t Status(uint32_t sub, uint32_t address, uint32_t length, uint32_t parameter = 0,
                    const std::vector<uint8_t>& bytes = {}) {
        return FirmwareStatus(Ask(sub, address, length, parameter, bytes));
    }
    // The driver's suspend requests; returns the ReturnCode.
    uint32_t SuspendDrives(bool on, const std::vector<uint16_t>& drives) {
        // The flag is at byte 2, the count at byte 3 and the 16-bit drive numbers start at byte 4.
        // Two drives make 6 + 2 * 2 = 10 bytes: the numbers at 4 and 6, with two zero bytes after
        // them.
        std::vector<uint8_t> d(6 + 2 * drives.size(), 0);
        d[2] = on ? 1 : 0;
        d[3] = static_cast<uint8_t>(drives.size());
        for (size_t i = 0; i < drives.size(); ++i) Put16(d, 4 + 2 * i, drives[i]);
        auto srb = Srb(0x4C06, d);
        EXPECT_TRUE(Call(h_, srb));
        return ReturnCode(srb);
    }
    uint32_t SuspendChannel(bool on, uint8_t channel) {
        // Same flag position as in the drive list, but byte 3 is the channel itself and not a
        // count, so one call covers one channel.
        auto srb = Srb(0x4C07, {0, 0, static_cast<uint8_t>(on ? 1 : 0), channel});
        EXPECT_TRUE(Call(h_, srb));
        return ReturnCode(srb);
    }
    sim::HotPlugState State() {
        std::string error;
        auto s = sim::ReadHotPlugState(0, &error);
        EXPECT_TRUE(s.has_value()) << error;
        // A failed read is recorded as a test failure and a default state is returned, so the
        // caller's comparisons still run without touching an empty optional.
        return s.value_or(sim::HotPlugState{});
    }
    // Puts a disk on the simulated bus without telling the firmware. The default is 8388608 blocks
    // of 512 bytes, or 4 GiB. The channel is the simulator's number, which can differ from the
    // firmware channel that Positions takes.
    void Plug(uint8_t channel, uint8_t id, uint32_t blocks = 1u << 23, uint16_t blockSize = 512) {
        sim::PlugSpec spec;
        spec.disk.channel = channel;
        spec.disk.targetId = id;
        spec.disk.capacityBlocks = blocks;
        spec.disk.blockSize = blockSize;
        std::string error;
        ASSERT_TRUE(sim::PlugDisk(spec, &error)) << error;
    }
    uint32_t Positions(uint32_t channelAddress, uint8_t firmwareChannel) {
        // The firmware's channel number goes in the first data byte and the count of listed
        // positions comes back at byte 4. In the default sample channel 0 is asked for as firmware
        // channel 1, and channel 1 as firmware channel 0.
        auto head = Ask(0x20000005, channelAddress, 10, 0, {firmwareChannel});
        EXPECT_EQ(FirmwareStatus(head), sim::FW_SUCCESS);
        return Get32(head, kData + 4);
    }
    std::string Dump() {
        std::string error;
        auto text = sim::DumpMachine(&error);
        EXPECT_TRUE(text.has_value()) << error;
        return text.value_or("");
    }
    // Devices the machine lists on a channel of controller 0.
    size_t Listed(int channel) {
        // The space that ends the key keeps channel 1 from also matching channel 10. The search
        // goes on one character past each hit, so every heading counts once.
        std::string dump = Dump(), key = "[device 0 " + std::to_string(channel) + " ";
        size_t n = 0;
        for (size_t at = dump.find(key); at != std::string::npos; at = dump.find(key, at + 1)) ++n;
        return n;
    }
    static std::vector<uint8_t> Announce(uint8_t channel, uint8_t id, const std::vector<uint8_t>& hosts) {
        // Four bytes of head, the host drives and one closing zero: one host drive makes 6 bytes,
        // none makes 5. The length given to Ask has to agree with this, or the firmware refuses
        // the request.
        std::vector<uint8_t> d(hosts.size() + 5, 0);
        d[0] = channel;
        d[1] = id;
        d[3] = static_cast<uint8_t>(hosts.size());
        for (size_t i = 0; i < hosts.size(); ++i) d[4 + i] = hosts[i];
        return d;
    }
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

// Follows the order of a whole hot plug: I/O is suspended before the pause begins, and the pause
// ends before I/O is resumed.
TEST_F(HotPlug, PauseAndSuspendedIoAreHeldUntilResumed) {
    Use("default");
    EXPECT_EQ(SuspendDrives(true, {0, 1}), 1u);
    EXPECT_EQ(SuspendChannel(true, 0), 1u);
    EXPECT_EQ(SuspendChannel(true, 1), 1u);
    // 0x20 begins the pause and 0x21 ends it; the parameter is the channel.
    EXPECT_EQ(Status(0x20, kCtl, 0, 0), sim::FW_SUCCESS);
    sim::HotPlugState held = State();
    EXPECT_EQ(held.pausedChannel, 0);
    EXPECT_EQ(held.suspendedDrives, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(held.suspendedChannels, (std::vector<uint8_t>{0, 1}));
    // A second pause is refused and names the paused channel.
    auto again = Ask(0x20, kCtl, 0, 1);
    EXPECT_EQ(FirmwareStatus(again), sim::FW_BUSY);
    // The refused request asked for channel 1, so a 0 here is the channel that holds the pause and
    // not an echo of the parameter.
    EXPECT_EQ(FirmwareInfo(again), 0u);

    EXPECT_EQ(Status(0x21, kCtl, 0, 0), sim::FW_SUCCESS);
    EXPECT_EQ(SuspendDrives(false, {0, 1}), 1u);
    EXPECT_EQ(SuspendChannel(false, 0), 1u);
    EXPECT_EQ(SuspendChannel(false, 1), 1u);
    EXPECT_TRUE(State().Idle());
    EXPECT_EQ(Dump().find("[hot_plug"), std::string::npos) << "nothing of a finished hot plug is kept";
    // Ending a pause that is not there is harmless (the resume path always ends it).
    EXPECT_EQ(Status(0x21, kCtl, 0, 0), sim::FW_SUCCESS);
}

TEST_F(HotPlug, SuspendRefusesWhatTheControllerLacks) {
    Use("default");
    // Host drives are numbered apart from logical drives: this sample has a logical drive 7 but no
    // host drive 7. Drive 0 is valid and comes first in the list, so the next check shows that it
    // was not suspended before 7 was refused.
    EXPECT_EQ(SuspendDrives(true, {0, 7}), sim::RC_BAD_SUSPEND) << "host drive 7 is not there";
    EXPECT_TRUE(State().suspendedDrives.empty()) << "a refused list suspends nothing";
    EXPECT_EQ(SuspendChannel(true, 6), sim::RC_BAD_SUSPEND);
    // Two drives would need 10 bytes and this list has 8. The length is refused as such, with
    // another code than a missing drive gets.
    auto shortList = Srb(0x4C06, {0, 0, 1, 2, 0, 0, 0, 0});  // says 2 drives, carries 1
    ASSERT_TRUE(Call(h_, shortList));
    EXPECT_EQ(ReturnCode(shortList), sim::RC_BAD_LENGTH);
}

// The full path of a new disk: pause, announce, plug, detect with 0x23, create with 0x24, end the
// pause. Each step relies on the one before, hence the ASSERTs on the requests.
TEST_F(HotPlug, DiskPluggedWhilePausedBecomesANewDrive) {
    Use("default");
    ASSERT_EQ(Status(0x20, kCtl, 0, 0), sim::FW_SUCCESS);
    ASSERT_EQ(Status(0x10000002, 0xFFFF, 6, 0, Announce(0, 4, {0})), sim::FW_SUCCESS);
    // Nothing is there yet.
    auto none = Ask(0x23, kCtl, 172, 0, {0, 4});
    ASSERT_EQ(FirmwareStatus(none), sim::FW_SUCCESS);
    // Bytes 4 to 7 are the detection flags, 8 to 11 the capacity and 12 to 13 the block size. An
    // empty place is still a successful answer, so a caller has to read the flags and not just the
    // status.
    EXPECT_EQ(std::vector<uint8_t>(none.begin() + kData + 4, none.begin() + kData + 16), std::vector<uint8_t>(12, 0));

    Plug(0, 4, 4000000);
    auto seen = Ask(0x23, kCtl, 172, 0, {0, 4});
    EXPECT_EQ(std::vector<uint8_t>(seen.begin() + kData + 4, seen.begin() + kData + 8),
              (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(Get32(seen, kData + 8), 4000000u);
    EXPECT_EQ(Get16(seen, kData + 12), 512u);
    // Detection itself takes the disk into the channel's list. Its positions ran from 0 to 5, so
    // the new disk is position 6 and the count becomes 7.
    EXPECT_EQ(Positions(kChannel0, 1), 7u) << "found, the disk is listed before a drive is made of it";
    auto list = Ask(0x20000006, kChannel0, 8 + 4 * 7, 0, {1, 0, 0, 0, 7, 0, 0, 0});
    ASSERT_EQ(FirmwareStatus(list), sim::FW_SUCCESS);
    // The list has 8 bytes of head and 4 bytes per position, so 7 positions need 36 bytes and
    // position 6 starts at byte 32.
    const uint32_t entry = Get32(list, kData + 8 + 4 * 6);
    // The entry takes the place of the channel address's low word, which makes it the address of
    // this one disk.
    auto params = Ask(0x20000000, (kChannel0 & 0xFFFF0000u) | entry, 112);
    ASSERT_EQ(FirmwareStatus(params), sim::FW_SUCCESS);
    EXPECT_EQ(std::string(params.begin() + kData, params.begin() + kData + 7), "SIMDISK") << "its inquiry data";
    EXPECT_EQ(params[kData + 57], 4) << "target id";
    EXPECT_EQ(Get32(params, kData + 28), 80000u) << "the rate it negotiated with the channel's 53C895";
    EXPECT_EQ(params[kData + 52], 0x11) << "16-bit data path, single transition";
    EXPECT_EQ(params[kData + 53], 1) << "synchronous";

    // Bytes 2 and 3 are channel and id, and the 16-bit value at byte 4 is the new drive's number.
    // The length must be (number + 3) * 4, so number 9 needs 48 bytes.
    ASSERT_EQ(Status(0x24, kCtl, 12 * 4, 0, {1, 0, 0, 4, 9, 0}), sim::FW_SUCCESS);
    EXPECT_EQ(Positions(kChannel0, 1), 7u) << "the drive takes the listed disk";
    std::string dump = Dump();
    // Disks are named by channel and position, not by id: the disk at id 4 is 0:6.
    EXPECT_NE(dump.find("[logical 0 9]\nkind = disk\ndisks = 0:6\n"), std::string::npos) << dump;
    auto capacity = Ask(0x1E, 9, 4);
    ASSERT_EQ(FirmwareStatus(capacity), sim::FW_SUCCESS);
    // 66736 blocks are held back, which leaves 3933264 of the 4000000 for the drive.
    EXPECT_EQ(Get32(capacity, kData), 4000000u - 66736) << "the new drive leaves the room the disk's format keeps";
    ASSERT_EQ(Status(0x21, kCtl, 0, 0), sim::FW_SUCCESS);
    EXPECT_TRUE(State().Idle());
    // Once a drive is made of it the disk is an ordinary device, so the simulator no longer keeps
    // it among the plugged ones.
    EXPECT_TRUE(State().plugged.empty());
}

// RAID-1 drive 5 -> 6: member 6 (disk 1:2) failed. Removing the failed members drops it
// from the chain and the configuration, so a new disk plugged in its disk's place becomes
// a drive again (under its old number, now free) ready to join the RAID-1 drive.
TEST_F(HotPlug, NewDiskTakesThePlaceOfARemovedFailedRaid1Member) {
    Use("default");
    std::string error;
    ASSERT_TRUE(sim::InjectDiskFailure(0, 1, 2, &error).has_value()) << error;
    // 0x9 on the RAID-1 drive drops its failed members. Without this step number 6 would still be
    // in use and the create below would be refused.
    ASSERT_EQ(Status(0x9, kCtl, 0, 5), sim::FW_SUCCESS);
    auto master = Ask(0x7, 5, 57);
    ASSERT_EQ(FirmwareStatus(master), sim::FW_SUCCESS);
    EXPECT_EQ(Get32(master, kData + 12), 1u) << "RAID-1 members";
    // 0xFFFF ends the chain: drive 5 is now a RAID-1 drive of one member.
    EXPECT_EQ(Get32(master, kData + 36), 0xFFFFu) << "next member";
    auto member = Ask(0x7, 6, 57);
    EXPECT_EQ(FirmwareStatus(member), sim::FW_DRIVE_NOT_EXIST);
    EXPECT_EQ(FirmwareInfo(member), 6u);

    // The failed disk has to leave its place first, since plugging where a device still answers is
    // refused.
    ASSERT_TRUE(sim::PullDisk(0, 1, 2, 0, &error).has_value()) << error;
    Plug(1, 2, 41943040);
    ASSERT_EQ(Status(0x20, kCtl, 0, 1), sim::FW_SUCCESS);
    // No host drive is named, so the announcement is 5 bytes long instead of 6.
    ASSERT_EQ(Status(0x10000002, 0xFFFF, 5, 0, Announce(1, 2, {})), sim::FW_SUCCESS);
    auto seen = Ask(0x23, kCtl, 172, 0, {1, 2});
    ASSERT_EQ(FirmwareStatus(seen), sim::FW_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(seen.begin() + kData + 4, seen.begin() + kData + 8),
              (std::vector<uint8_t>{1, 1, 1, 1}))
        << "answers, spun up, ready and free for a drive";
    EXPECT_EQ(Get32(seen, kData + 8), 41943040u);
    // Number 6 gives (6 + 3) * 4 = 36 bytes.
    auto made = Ask(0x24, kCtl, (6 + 3) * 4, 0, {1, 0, 1, 2, 6, 0});  // n = u16 at 4, here the drive number
    ASSERT_EQ(FirmwareStatus(made), sim::FW_SUCCESS) << std::hex << FirmwareInfo(made);
    const std::string dump = Dump();
    // The text stops after the channel, so the test does not depend on the position the new disk
    // was given.
    const size_t at = dump.find("[logical 0 6]\nkind = disk\ndisks = 1:");
    ASSERT_NE(at, std::string::npos) << dump;
    ASSERT_EQ(Status(0x21, kCtl, 0, 1), sim::FW_SUCCESS);
    // It joins the RAID-1 drive as its new member.
    ASSERT_EQ(Status(0x10, kCtl, 4, 6, {5, 0, 0, 0}), sim::FW_SUCCESS);
    EXPECT_EQ(Get32(Ask(0x7, 5, 57), kData + 36), 6u);
}

// Unlike a create, a replace is tied to an existing drive: 0x10000003 announces the disk for drive
// 4 and 0x10000004 puts it under that drive, which keeps its number.
TEST_F(HotPlug, PulledComponentIsReplacedByThePluggedDisk) {
    Use("default");
    // Disk 1:1 (id 1 on channel 1) is logical drive 4, a component of the RAID-5 array 1.
    std::string error;
    auto events = sim::PullDisk(0, 1, 1, 0, &error);
    ASSERT_TRUE(events.has_value()) << error;
    EXPECT_FALSE(events->empty()) << "losing an array component raises its events";
    // State 6 is the failed array; it becomes 8 while rebuilding and 4 once it is ready.
    EXPECT_NE(Dump().find("[array 0 1]\nlevel = 5\nstate = 6\n"), std::string::npos);
    // The request carries channel and id, and byte 3 of the answer tells whether a device responds
    // there.
    auto gone = Ask(0x20000025, 0x0012FFFF, 4, 0, {1, 1, 0});
    EXPECT_EQ(gone[kData + 3], 0) << "a pulled disk does not answer";

    ASSERT_EQ(Status(0x20, kCtl, 0, 1), sim::FW_SUCCESS);
    ASSERT_EQ(Status(0x10000003, 0xFFFF, 6, 4, Announce(1, 1, {0})), sim::FW_SUCCESS);
    Plug(1, 1);
    // Found where the pulled component was: free for the drive, and listed only by the replace.
    auto found = Ask(0x23, kCtl, 172, 0, {1, 1});
    EXPECT_EQ(std::vector<uint8_t>(found.begin() + kData + 4, found.begin() + kData + 8),
              (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(State().plugged.size(), 1u) << "not yet in the place the drive names";
    // Byte 0 is a free number for the old disk's drive, bytes 1 and 2 are the new disk's channel
    // and id, and byte 6 is the disk format. Number 9 must be unused even though no drive gets it
    // here, the old disk being gone.
    ASSERT_EQ(Status(0x10000004, 0xFFFF, 12, 4, {9, 1, 1, 1, 0, 0, 2}), sim::FW_SUCCESS);
    ASSERT_EQ(Status(0x21, kCtl, 0, 1), sim::FW_SUCCESS);

    std::string dump = Dump();
    EXPECT_NE(dump.find("[logical 0 4]\nkind = disk\ndisks = 1:1\n"), std::string::npos)
        << "the pulled entry is reused";
    EXPECT_EQ(dump.find("[logical 0 9]"), std::string::npos) << "the old disk is gone: no drive keeps it";
    EXPECT_NE(dump.find("[array 0 1]\nlevel = 5\nstate = 8\n"), std::string::npos) << "the array rebuilds";
    // The count stays at 4 because the new disk took over the pulled disk's position instead of
    // adding one.
    EXPECT_EQ(Positions(0x0012FFFF, 0), 4u);
    EXPECT_TRUE(State().Idle());
}

// A component the firmware lost (the record names it, no logical drive has its number) is
// announced and replaced as any other: its drive comes back on the new disk, its record entry
// loses the missing bit and the array rebuilds. A disk smaller than the components that are
// there is refused.
TEST_F(HotPlug, LostComponentComesBackOnThePluggedDisk) {
    Use("scanfixture");
    ASSERT_EQ(Status(0x20, kCtl, 0, 0), sim::FW_SUCCESS);
    ASSERT_EQ(Status(0x10000003, 0xFFFF, 6, 4, Announce(0, 4, {0})), sim::FW_SUCCESS);
    Plug(0, 4, 1000000);
    auto small = Ask(0x10000004, 0xFFFF, 12, 4, {10, 0, 4, 1, 0, 0, 2});
    EXPECT_EQ(FirmwareStatus(small), sim::FW_COMMON_ERROR) << "smaller than the components";
    // 1000000 - 66736 = 933264. The info is the usable size, so a caller can tell how far short
    // the disk falls.
    EXPECT_EQ(FirmwareInfo(small), 1000000u - 66736) << "what the disk gives, less the room its format keeps";
    // The refused replace must not bring drive 4 back halfway.
    EXPECT_EQ(FirmwareStatus(Ask(0x7, 4, 57)), sim::FW_DRIVE_NOT_EXIST);

    // The disk that is too small stays at id 4. The second try uses another place, and the
    // announcement is made again for id 6.
    Plug(0, 6, 41943040);
    ASSERT_EQ(Status(0x10000003, 0xFFFF, 6, 4, Announce(0, 6, {0})), sim::FW_SUCCESS);
    // Number 10 can be given again, because the refused replace did not use it up.
    ASSERT_EQ(Status(0x10000004, 0xFFFF, 12, 4, {10, 0, 6, 1, 0, 0, 2}), sim::FW_SUCCESS);
    ASSERT_EQ(Status(0x21, kCtl, 0, 0), sim::FW_SUCCESS);
    EXPECT_EQ(FirmwareStatus(Ask(0x7, 4, 57)), sim::FW_SUCCESS) << "drive 4 is a logical drive again";
    auto record = Ask(0x10000012, kCtl, 324, 1);
    ASSERT_EQ(FirmwareStatus(record), sim::FW_SUCCESS);
    // Byte 64 of the array record is the component's drive number, and byte 65 is where the
    // missing bit was.
    EXPECT_EQ(record[kData + 40 + 24], 4);
    EXPECT_EQ(record[kData + 41 + 24], 0) << "no longer missing";
    EXPECT_EQ(Get32(record, kData + 20), 0xFFFFFFFFu) << "no failed component";
    // Byte 2 of the record is the array's state, with the same numbers as the dump shows.
    EXPECT_EQ(record[kData + 2], 8) << "the array rebuilds";
    EXPECT_EQ(FirmwareStatus(Ask(0x10000003, 0xFFFF, 6, 11, Announce(0, 4, {0}))), sim::FW_DRIVE_NOT_EXIST)
        << "a number no drive or array entry has";
}

// A disk failure starts a wait for a hot fix drive; the replacement disk ends it: the rebuild
// over the new disk runs at once, its percent rising with the clock, and ends ready.
TEST_F(HotPlug, RebuildOverAReplacedDiskRunsOnTheClock) {
    Use("default");
    // A virtual clock makes the rebuild's progress depend on the AdvanceClock calls below and not
    // on how long the test takes.
    ASSERT_TRUE(sim::SetVirtualClock(1'700'000'000));
    std::string error;
    ASSERT_TRUE(sim::PullDisk(0, 1, 1, 0, &error).has_value()) << error;
    ASSERT_EQ(Status(0x20, kCtl, 0, 1), sim::FW_SUCCESS);
    ASSERT_EQ(Status(0x10000003, 0xFFFF, 6, 4, Announce(1, 1, {0})), sim::FW_SUCCESS);
    Plug(1, 1);
    // Found where the pulled component was: free for the drive, and listed only by the replace.
    auto found = Ask(0x23, kCtl, 172, 0, {1, 1});
    EXPECT_EQ(std::vector<uint8_t>(found.begin() + kData + 4, found.begin() + kData + 8),
              (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(State().plugged.size(), 1u) << "not yet in the place the drive names";
    ASSERT_EQ(Status(0x10000004, 0xFFFF, 12, 4, {9, 1, 1, 1, 0, 0, 2}), sim::FW_SUCCESS);
    ASSERT_EQ(Status(0x21, kCtl, 0, 1), sim::FW_SUCCESS);
    auto percent = [&] {
        auto b = Ask(0x1000001B, kCtl, 4, 1);
        // Little-endian, put together byte by byte. The top byte is widened to uint32_t first,
        // because shifting a value of 128 or more by 24 as an int would reach the sign bit.
        return static_cast<uint32_t>(b[kData] | b[kData + 1] << 8 | b[kData + 2] << 16 | uint32_t{b[kData + 3]} << 24);
    };
    EXPECT_EQ(percent(), 0u);
    ASSERT_TRUE(sim::AdvanceClock(30));
    const uint32_t later = percent();
    EXPECT_GT(later, 0u) << "the rebuild waits";
    // The upper bound matters too: after 30 seconds the rebuild must be under way, not finished in
    // one step.
    EXPECT_LT(later, 100u);
    ASSERT_TRUE(sim::AdvanceClock(100000));
    // The value is dropped on purpose. Moving the clock alone does not finish the job; a request
    // has to follow it before the dump shows the ready state.
    percent();  // the job ends on the next call
    EXPECT_NE(Dump().find("[array 0 1]\nlevel = 5\nstate = 4\n"), std::string::npos) << "the rebuild did not end";
}

// The section of the dump that starts with `head`, up to the next section.
std::string Section(const std::string& dump, const std::string& head) {
    size_t at = dump.find(head);
    // A missing section gives an empty string, so a caller's find fails as an ordinary check and
    // the test can print the dump.
    if (at == std::string::npos) return {};
    // The search starts past the heading itself. The line break just before the next heading is
    // left out, so a section's last line keeps its own line break only if a blank line follows it.
    size_t end = dump.find("\n[", at + 1);
    return dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The counterpart of replacing a pulled disk: here the old disk still answers, so the number in
// byte 0 of the replace is really used, for a drive that keeps the old disk.
TEST_F(HotPlug, ReplaceKeepsAnOldDiskThatIsStillThereAndRebuildsAMirror) {
    Use("default");
    ASSERT_EQ(Status(0x20, kCtl, 0, 0), sim::FW_SUCCESS);
    // Logical drive 7 (disk 0:3) takes the free disk at id 5 (0:4); its old disk stays.
    ASSERT_EQ(Status(0x10000004, 0xFFFF, 12, 7, {9, 0, 5, 1, 0, 0, 1}), sim::FW_SUCCESS);
    std::string dump = Dump();
    EXPECT_NE(Section(dump, "[logical 0 7]").find("disks = 0:4\n"), std::string::npos) << dump;
    std::string left = Section(dump, "[logical 0 9]");
    EXPECT_NE(left.find("disks = 0:3\n"), std::string::npos) << dump;
    // The old disk is kept under number 9 but not as a usable drive.
    EXPECT_NE(left.find("state = 0x01\n"), std::string::npos) << "the old disk's drive is faulted";
    ASSERT_EQ(Status(0x21, kCtl, 0, 0), sim::FW_SUCCESS);

    // The second RAID-1 member (logical 6, disk 1:2) gets a plugged disk and is rebuilt.
    ASSERT_EQ(Status(0x20, kCtl, 0, 1), sim::FW_SUCCESS);
    Plug(1, 5);
    // Number 10 this time, since 9 now belongs to the drive left by the first replace.
    ASSERT_EQ(Status(0x10000004, 0xFFFF, 12, 6, {10, 1, 5, 1, 0, 0, 2}), sim::FW_SUCCESS);
    ASSERT_EQ(Status(0x21, kCtl, 0, 1), sim::FW_SUCCESS);
    dump = Dump();
    std::string member = Section(dump, "[logical 0 6]");
    // Channel 1 had positions 0 to 3, so the disk plugged at id 5 becomes 1:4.
    EXPECT_NE(member.find("disks = 1:4\n"), std::string::npos) << dump;
    EXPECT_NE(member.find("state = 0x02\n"), std::string::npos) << "being built as a RAID-1 member";
    // A RAID-1 member is filled by a mirror build job aimed at drive 6, where a RAID-5 array would
    // go to its rebuild state.
    EXPECT_NE(dump.find("kind = mirror_build\ntarget = 6\n"), std::string::npos) << dump;
    EXPECT_TRUE(State().Idle());
}

// One table for the refusals, with the pause and the plugged disk as switches so that a case can
// fail for the reason it names and not for a missing earlier step.
TEST_F(HotPlug, RequestsAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        bool paused;   // on channel 0
        bool plugged;  // a disk at channel 0 id 4
        uint32_t sub, address, length, parameter;
        std::vector<uint8_t> data;
        uint16_t status;
        // The value the firmware objects to, such as the drive number, the id or the length, or 0
        // where the pause is missing.
        uint32_t info;
    };
    // The lengths are chosen with care. Number 5 needs (5 + 3) * 4 = 32 bytes, so the used number
    // is the one thing wrong there; number 9 needs 48, so 44 is refused for its length. In the
    // same way an announcement with one host drive is 6 bytes, and 7 is refused.
    const Case cases[] = {
        {"add without the pause", false, false, 0x10000002, kCtl, 6, 0, Announce(0, 4, {0}), sim::FW_COMMON_ERROR, 0},
        {"add on the own id", true, false, 0x10000002, kCtl, 6, 0, Announce(0, 7, {0}), sim::FW_COMMON_ERROR, 7},
        {"add naming a missing host drive", true, false, 0x10000002, kCtl, 6, 0, Announce(0, 4, {5}),
         sim::FW_DRIVE_NOT_EXIST, 5},
        {"add with a count the length does not carry", true, false, 0x10000002, kCtl, 7, 0, Announce(0, 4, {0}),
         sim::FW_ILLEGAL_OPERATION, 7},
        {"add to a missing drive", true, false, 0x10000003, kCtl, 6, 20, Announce(0, 4, {0}), sim::FW_DRIVE_NOT_EXIST,
         20},
        {"create without a disk there",
         true,
         false,
         0x24,
         kCtl,
         48,
         0,
         {1, 0, 0, 4, 9, 0},
         sim::FW_UNKNOWN_DEVICE,
         0x0004},
        {"create with a used number", true, true, 0x24, kCtl, 32, 0, {1, 0, 0, 4, 5, 0}, sim::FW_COMMON_ERROR, 5},
        {"create without the pause", false, true, 0x24, kCtl, 48, 0, {1, 0, 0, 4, 9, 0}, sim::FW_COMMON_ERROR, 0},
        {"create on a disk a drive uses",
         true,
         false,
         0x24,
         kCtl,
         48,
         0,
         {1, 0, 0, 0, 9, 0},
         sim::FW_COMMON_ERROR,
         0x0000},
        {"create with a length not from its count",
         true,
         true,
         0x24,
         kCtl,
         44,
         0,
         {1, 0, 0, 4, 9, 0},
         sim::FW_ILLEGAL_OPERATION,
         44},
        {"replace of a missing drive",
         true,
         true,
         0x10000004,
         kCtl,
         12,
         30,
         {9, 0, 4, 1, 0, 0, 2},
         sim::FW_DRIVE_NOT_EXIST,
         30},
        {"replace with a bad disk format",
         true,
         true,
         0x10000004,
         kCtl,
         12,
         7,
         {9, 0, 4, 1, 0, 0, 3},
         sim::FW_COMMON_ERROR,
         3},
        {"replace onto a used number",
         true,
         true,
         0x10000004,
         kCtl,
         12,
         7,
         {8, 0, 4, 1, 0, 0, 2},
         sim::FW_COMMON_ERROR,
         8},
        {"Fibre Channel request on a SCSI channel",
         false,
         false,
         0x20000082,
         kChannel0,
         32,
         0,
         {2, 32},
         sim::FW_UNKNOWN_OPERATION,
         0x20000082},
        {"begin pause on a channel that is not there", false, false, 0x20, kCtl, 0, 2, {}, sim::FW_COMMON_ERROR, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sample is seeded afresh for each case, so a pause or plugged disk from one case does
        // not reach the next and the cases can stand in any order.
        Use("default");
        if (c.paused) {
            ASSERT_EQ(Status(0x20, kCtl, 0, 0), sim::FW_SUCCESS);
        }
        if (c.plugged) Plug(0, 4);
        // Taken after the pause and the plug, so the comparison covers the refused request alone.
        std::string before = Dump();
        auto buf = Ask(c.sub, c.address, c.length, c.parameter, c.data);
        EXPECT_EQ(FirmwareStatus(buf), c.status);
        EXPECT_EQ(FirmwareInfo(buf), c.info);
        EXPECT_EQ(Dump(), before) << "a refused request changes nothing";
    }
}

// Plugging needs no pause, and the firmware's view lags behind the bus until a rescan.
TEST_F(HotPlug, RescanFindsPluggedDisksAndTheIdMapFollows) {
    Use("default");
    Plug(0, 4);
    Plug(1, 5);
    auto map = Ask(0x75, 0, 20, 0, {0});
    // A set bit means the firmware knows no device at that id. Id 4 is bit 4 of the map's first
    // byte, and it clears once the rescan has taken the disk in.
    EXPECT_TRUE(map[kData + 4] & (1u << 4)) << "the firmware does not know the plugged disk yet";
    // This request just looks: the rescan below still counts the disk as new.
    auto presence = Ask(0x20000025, kChannel0, 4, 0, {0, 4, 0});
    EXPECT_EQ(presence[kData + 3], 1) << "but the disk answers on the bus";

    // Id 255 scans the whole channel; a real id, as in the request for channel 1 below, scans that
    // place alone. Byte 3 returns the number of disks found.
    auto one = Ask(0x74, 0, 4, 0, {0, 255, 0});
    ASSERT_EQ(FirmwareStatus(one), sim::FW_SUCCESS);
    EXPECT_EQ(one[kData + 3], 1) << "only channel 0's disk";
    EXPECT_EQ(Positions(kChannel0, 1), 7u);
    map = Ask(0x75, 0, 20, 0, {0});
    EXPECT_FALSE(map[kData + 4] & (1u << 4));
    EXPECT_EQ(Positions(0x0012FFFF, 0), 4u);
    auto other = Ask(0x74, 0, 4, 0, {1, 5, 0});
    EXPECT_EQ(other[kData + 3], 1);
    EXPECT_EQ(Positions(0x0012FFFF, 0), 5u);
    EXPECT_TRUE(State().plugged.empty());
    auto nothing = Ask(0x74, 0, 4, 0, {1, 255, 0});
    EXPECT_EQ(nothing[kData + 3], 0) << "a second rescan finds nothing new";
}

// On this sample the probe both answers and adds the device to the channel's list, unlike the
// presence request in the rescan test.
TEST_F(HotPlug, OlderFirmwareFindsAPluggedDiskByProbingItsId) {
    Use("midfw");
    Plug(0, 4);
    size_t before = Listed(0);
    auto probe = Ask(0x20000014, kChannel0, 4, 0, {0, 4, 0});
    ASSERT_EQ(FirmwareStatus(probe), sim::FW_SUCCESS);
    EXPECT_EQ(probe[kData + 3], 1);
    EXPECT_EQ(Listed(0), before + 1);
}

TEST_F(HotPlug, FibreChannelPortsAreHeldOutAndLetIn) {
    Use("fc");
    std::string dump = Dump();
    size_t at = dump.find("[channel 0 0]");
    ASSERT_NE(at, std::string::npos);
    size_t addr = dump.find("address = ", at);
    // "address = " is 10 characters long, and the 10 after it are taken as 0x and eight hex
    // digits, which stoul accepts in base 16. Setting the low word to 0xFFFF turns the address
    // into that of the channel.
    uint32_t address = static_cast<uint32_t>(std::stoul(dump.substr(addr + 10, 10), nullptr, 16)) | 0xFFFF;
    auto ports = [&](uint8_t mode, const std::vector<uint8_t>& ids = {}) {
        // The mode is byte 0, the request's own length byte 1, and the port bitmap starts at byte
        // 3 with the lowest id in bit 0. Id 20 is bit 4 of byte 5, and 128 ids take 16 bytes.
        std::vector<uint8_t> d(32, 0);
        d[0] = mode;
        d[1] = 32;
        for (uint8_t id : ids) d[3 + id / 8] |= static_cast<uint8_t>(1u << (id % 8));
        auto buf = Ask(0x20000082, address, 32, 0, d);
        EXPECT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS) << int{mode};
        std::vector<int> out;
        for (int id = 0; id < 128; ++id)
            if (buf[kData + 3 + id / 8] & (1u << (id % 8))) out.push_back(id);
        return out;
    };
    // Mode 2 reads the ports that are let in, and mode 1 below reads those present on the loop.
    // Comparing the two shows a port that is held out.
    EXPECT_EQ(ports(2), (std::vector<int>{16, 17, 18, 19}));
    ports(4);  // after the plug announcement: new ports stay out
    Plug(0, 20);
    EXPECT_EQ(ports(2), (std::vector<int>{16, 17, 18, 19}));
    EXPECT_EQ(ports(1), (std::vector<int>{16, 17, 18, 19, 20})) << "the loop has it";
    // Mode 5 ends the hold of mode 4, and port 20 comes in without being plugged again.
    ports(5);
    EXPECT_EQ(ports(2), (std::vector<int>{16, 17, 18, 19, 20}));
    // Mode 3 takes a bitmap of ports to hold out; the others are not touched.
    ports(3, {17});
    EXPECT_EQ(ports(2), (std::vector<int>{16, 18, 19, 20}));
    // The length byte says 31 while 32 bytes are sent, and the request is refused even though mode
    // 2 merely reads.
    auto bad = Ask(0x20000082, address, 32, 0, {2, 31});
    EXPECT_EQ(FirmwareStatus(bad), sim::FW_COMMON_ERROR);
    ASSERT_EQ(Status(0x21, kCtl, 0, 0), sim::FW_SUCCESS);
}

// Checks the simulator's own calls, not firmware requests: a refusal must come with an error text,
// and a pull must tell success without events from failure.
TEST_F(HotPlug, PlugAndPullRefuseWhatCannotBe) {
    Use("default");
    struct Case {
        const char* what;
        int channel, id;
    };
    // Ids on this bus run from 0 to 15, with 7 taken by the controller, so 16 is the first one out
    // of range.
    for (const Case& c : {Case{"a device answers there", 0, 0}, Case{"the controller's own id", 0, 7},
                          Case{"beyond a SCSI bus", 0, 16}, Case{"no such channel", 2, 4}}) {
        SCOPED_TRACE(c.what);
        sim::PlugSpec spec;
        spec.disk.channel = static_cast<uint8_t>(c.channel);
        spec.disk.targetId = static_cast<uint8_t>(c.id);
        std::string error;
        EXPECT_FALSE(sim::PlugDisk(spec, &error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(sim::PullDisk(0, 0, 4, 0, &error).has_value()) << "nothing at id 4";
    Plug(0, 4);
    auto pulled = sim::PullDisk(0, 0, 4, 0, &error);
    ASSERT_TRUE(pulled.has_value()) << error;
    // An empty list is still a success; a failed pull gives no value at all.
    EXPECT_TRUE(pulled->empty()) << "a plugged disk no drive uses goes quietly";
    EXPECT_TRUE(State().plugged.empty());
}

// ctrlsim disk: the user's side of a plug and a pull, while a console keeps the pause.
TEST_F(HotPlug, CtrlsimPlugsAndPullsWhilePaused) {
    Use("default");
    auto run = [](const std::vector<std::string>& args) { return simtest::RunCtrlsim(args); };
    ASSERT_EQ(Status(0x20, kCtl, 0, 0), sim::FW_SUCCESS);
    // The block size of 520 instead of the usual 512 shows that detection reports the disk's real
    // format and does not assume one.
    auto plug = run({"disk", "plug", "0", "0", "4", "--capacity", "1000", "--block-size", "520"});
    ASSERT_EQ(plug.exitCode, 0) << plug.err;
    auto state = run({"disk", "state", "0"});
    EXPECT_NE(state.out.find("paused channel: 0"), std::string::npos) << state.out;
    EXPECT_NE(state.out.find("plugged: channel 0 id 4 lun 0, 1000 blocks of 520"), std::string::npos) << state.out;
    auto seen = Ask(0x23, kCtl, 172, 0, {0, 4});
    EXPECT_EQ(seen[kData + 4], 1);
    EXPECT_EQ(Get32(seen, kData + 8), 1000u);
    EXPECT_EQ(Get16(seen, kData + 12), 520u) << "a console refuses such a disk from this";

    auto pull = run({"disk", "pull", "0", "0", "4"});
    ASSERT_EQ(pull.exitCode, 0) << pull.err;
    // Detection looks at the bus again on each request, so an earlier find is not remembered once
    // the disk has gone.
    EXPECT_EQ(Ask(0x23, kCtl, 172, 0, {0, 4})[kData + 4], 0) << "pulled again after detection";
    auto component = run({"disk", "pull", "0", "0", "0"});
    ASSERT_EQ(component.exitCode, 0) << component.err;
    EXPECT_FALSE(component.out.empty()) << "the handles of the events the array's loss raised";

    // The controller's own id, a missing id, a vendor of 9 characters for a field of 8, a place
    // already emptied above, and an unknown verb. The refused vendor case must leave nothing at id
    // 4, or the pull after it would succeed.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"disk", "plug", "0", "0", "7"}, std::vector<std::string>{"disk", "plug", "0", "0"},
          std::vector<std::string>{"disk", "plug", "0", "0", "4", "--vendor", "NINECHARS"},
          std::vector<std::string>{"disk", "pull", "0", "0", "4"}, std::vector<std::string>{"disk", "eject"}}) {
        auto r = run(bad);
        EXPECT_NE(r.exitCode, 0) << bad.back();
        EXPECT_FALSE(r.err.empty()) << bad.back();
    }
    ASSERT_EQ(Status(0x21, kCtl, 0, 0), sim::FW_SUCCESS);
    EXPECT_TRUE(State().Idle());
}

}  // namespace

namespace {

// A disk plugged where a pulled one still holds the entry a drive names: until the replace
// takes it in, the place's parameter record carries the inquiry data of the disk that
// answers there, the new one.
TEST_F(HotPlug, ThePlaceOfAPulledDiskShowsTheInquiryDataOfTheDiskPluggedThere) {
    Use("default");
    constexpr uint32_t kDisk000 = 0x00110100;  // channel 0, entry of position 0 (id 0)
    std::string error;
    ASSERT_TRUE(sim::PullDisk(0, 0, 0, 0, &error).has_value()) << error;
    auto pulled = Ask(0x20000000, kDisk000, 112);
    ASSERT_EQ(FirmwareStatus(pulled), sim::FW_SUCCESS);
    // The explicit length 8 takes in the closing zero, which a plain literal would lose. With
    // nothing plugged in its place, the record still carries the pulled disk's data.
    EXPECT_EQ(std::string(pulled.begin() + kData, pulled.begin() + kData + 8), std::string("RAIDSIM\0", 8));

    ASSERT_EQ(Status(0x20, kCtl, 0, 0), sim::FW_SUCCESS);
    // Disk 0:0 belongs to logical drive 1, so that is the drive announced for.
    ASSERT_EQ(Status(0x10000003, 0xFFFF, 6, 1, Announce(0, 0, {0})), sim::FW_SUCCESS);
    sim::PlugSpec spec;
    spec.disk.channel = 0;
    spec.disk.targetId = 0;
    // The spec is filled in here because Plug leaves the names at their defaults, and the test
    // needs names that differ from the pulled disk's.
    spec.disk.vendor = "NEWVEND";
    spec.disk.product = "NEWDISK";
    spec.disk.revision = "0042";
    spec.disk.capacityBlocks = 41943040;
    ASSERT_TRUE(sim::PlugDisk(spec, &error)) << error;
    auto found = Ask(0x23, kCtl, 172, 0, {0, 0});
    ASSERT_EQ(FirmwareStatus(found), sim::FW_SUCCESS);
    // The inquiry data starts at byte 16 of the detection answer, with the vendor in the first 8
    // bytes.
    EXPECT_EQ(std::string(found.begin() + kData + 16, found.begin() + kData + 24), std::string("NEWVEND\0", 8));

    const std::vector<uint8_t> r = Ask(0x20000000, kDisk000, 112);
    ASSERT_EQ(FirmwareStatus(r), sim::FW_SUCCESS);
    const std::vector<uint8_t> d(r.begin() + kData, r.end());
    EXPECT_EQ(std::string(d.begin(), d.begin() + 8), std::string("NEWVEND\0", 8));
    // Vendor, product and revision take 8, 16 and 4 bytes. NEWDISK is 7 characters, so 9 zeros
    // fill up its field.
    EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 24), std::string("NEWDISK\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(std::string(d.begin() + 24, d.begin() + 28), "0042");
    EXPECT_EQ(d[46], 0) << "the entry is still the pulled disk's";
    EXPECT_EQ(State().plugged.size(), 1u) << "not taken in before the replace";
}

// In a failed array a replace puts the new disk under its failed component only: not under a
// working one, and not under one that a hot fix drive has taken the place of (a failed drive
// no array names any more).
TEST_F(HotPlug, AReplaceNeedsAFailedComponentOfAFailedArray) {
    Use("default");
    ASSERT_TRUE(sim::SetVirtualClock(1000000));
    // The request stays the same apart from the drive: number 9 for the old disk's drive and the
    // place at channel 0 id 0. The outcome thus depends on the role of the drive named.
    auto replace = [&](uint32_t logical) { return Ask(0x10000004, 0xFFFF, 12, logical, {9, 0, 0, 1, 0, 0, 2}); };
    auto arrayState = [&](uint32_t number) { return Ask(0x10000012, kCtl, 324, number)[kData + 2]; };
    std::string error;
    ASSERT_TRUE(sim::InjectDiskFailure(0, 0, 0, &error).has_value()) << error;
    ASSERT_EQ(arrayState(1), 6);
    ASSERT_EQ(Status(0x20, kCtl, 0, 0), sim::FW_SUCCESS);
    // Drive 2 belongs to the failed array but has not failed itself; the state of the array alone
    // does not allow a replace.
    auto working = replace(2);
    EXPECT_EQ(FirmwareStatus(working), sim::FW_COMMON_ERROR) << "a working component of the failed array";
    EXPECT_EQ(FirmwareInfo(working), 2u);
    ASSERT_EQ(Status(0x21, kCtl, 0, 0), sim::FW_SUCCESS);

    // The pool hot fix drive (logical drive 8) takes the place of the failed master, and the
    // array is known by its number from now on.
    ASSERT_TRUE(sim::AdvanceClock(sim::HotFixDelaySeconds + 1));
    // The two eights differ in meaning: the first is the array's new number, taken from drive 8,
    // the second is the rebuilding state.
    ASSERT_EQ(arrayState(8), 8) << "rebuilding over the hot fix drive";
    const std::string before = Dump();
    ASSERT_EQ(Status(0x20, kCtl, 0, 0), sim::FW_SUCCESS);
    ASSERT_EQ(Status(0x10000003, 0xFFFF, 6, 1, Announce(0, 0, {0})), sim::FW_SUCCESS);
    // Drive 1 did fail, but drive 8 now stands in its place, so a disk put under it would no
    // longer belong to the array.
    auto taken = replace(1);
    EXPECT_EQ(FirmwareStatus(taken), sim::FW_COMMON_ERROR) << "no longer a component";
    EXPECT_EQ(FirmwareInfo(taken), 1u);
    ASSERT_EQ(Status(0x21, kCtl, 0, 0), sim::FW_SUCCESS);
    const std::string after = Dump();
    // The dumps are compared from drive 1's heading on, and text before it may differ. The heading
    // must be in both: find would otherwise give npos, on which substr throws.
    EXPECT_EQ(after.substr(after.find("[logical 0 1]")), before.substr(before.find("[logical 0 1]")));
}

}  // namespace
