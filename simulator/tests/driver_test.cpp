/*
 * Drives the simulated driver through its open, control and close calls, with requests built as
 * raw bytes and answers read from the same buffer. Nearly every test seeds a named machine first,
 * because the machine decides which devices exist. Results are checked at separate levels: whether
 * the call succeeded, the return code in the header, and for firmware requests the status and info
 * word. The journal is a second witness of what the driver received. It records opens and closes
 * too, so tests that count entries either expect those or clear the journal after opening.
 */
#include <algorithm>

#include "driver_calls.h"

namespace {

using namespace drvtest;
using platform::driver::CloseDevice;
using platform::driver::INVALID_DEVICE_HANDLE;

TEST_F(DriverFixture, DeviceNamesThatExist) {
    Seed("gaps");  // ports 1 and 3
    struct Case {
        const char* name;
        bool opens;
    };
    // Letter case is ignored, but the rest must match exactly: prefix, plain decimal number and
    // closing colon. "Scsi01:" is refused although port 1 exists, and ports 0 and 2 are refused
    // because this machine has nothing there.
    for (const Case& c : {Case{"\\\\.\\Scsi1:", true}, Case{"\\\\.\\Scsi3:", true}, Case{"\\\\.\\SCSI3:", true},
                          Case{"\\\\.\\Scsi0:", false}, Case{"\\\\.\\Scsi2:", false}, Case{"\\\\.\\Scsi15:", false},
                          Case{"\\\\.\\Scsi16:", false}, Case{"\\\\.\\Scsi01:", false}, Case{"\\\\.\\Scsi1", false},
                          Case{"\\\\.\\Scsi:", false}, Case{"\\\\.\\Scsi-1:", false}, Case{"Scsi1:", false},
                          Case{"\\\\.\\riruvi", false}, Case{"", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(c.name) != INVALID_DEVICE_HANDLE, c.opens);
    }
}

TEST_F(DriverFixture, OpenAndCloseAreJournalled) {
    Seed("default");
    auto h = Open("\\\\.\\Scsi0:");
    ASSERT_NE(h, INVALID_DEVICE_HANDLE);
    EXPECT_EQ(Open("\\\\.\\Scsi5:"), INVALID_DEVICE_HANDLE);
    EXPECT_TRUE(CloseDevice(h));
    EXPECT_FALSE(CloseDevice(h)) << "a handle closes once";
    auto j = Journal();
    // The entries are the open, the failed open and the first close. The refused second close adds
    // none.
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[0].kind, sim::EntryKind::Open);
    EXPECT_TRUE(j[0].ok);
    EXPECT_EQ(j[0].handle, h);
    EXPECT_EQ(j[0].port, 0);
    EXPECT_EQ(j[1].kind, sim::EntryKind::Open);
    EXPECT_FALSE(j[1].ok);
    EXPECT_EQ(j[1].device, "\\\\.\\Scsi5:");
    EXPECT_EQ(j[2].kind, sim::EntryKind::Close);
    EXPECT_EQ(j[2].handle, h);
    // The failed open takes a sequence number of its own, hence a distance of 2 between the first
    // open and the close.
    EXPECT_EQ(j[0].sequence + 2, j[2].sequence);
}

TEST_F(DriverFixture, ControllerInfoAnswersOnlyOnTheHostingPort) {
    Seed("gaps");  // port 1 hosts controller 2, port 3 hosts controller 0
    auto p1 = Open("\\\\.\\Scsi1:");
    auto p3 = Open("\\\\.\\Scsi3:");
    ASSERT_NE(p1, INVALID_DEVICE_HANDLE);
    ASSERT_NE(p3, INVALID_DEVICE_HANDLE);
    struct Case {
        platform::driver::DeviceHandle h;
        uint16_t controller;
        uint32_t rc;
    };
    // Port and controller numbers are independent: controller 2 answers on port 1 and is unknown
    // on port 3. A wrong pairing is not a failed call; it returns true with a refusal in the
    // return code.
    for (const Case& c : {Case{p1, 2, 1}, Case{p1, 0, sim::RC_NO_SUCH_CONTROLLER}, Case{p3, 0, 1},
                          Case{p3, 2, sim::RC_NO_SUCH_CONTROLLER}, Case{p3, 1, sim::RC_NO_SUCH_CONTROLLER}}) {
        SCOPED_TRACE(c.controller);
        auto buf = ControllerInfo(c.controller);
        ASSERT_TRUE(Call(c.h, buf));
        EXPECT_EQ(ReturnCode(buf), c.rc);
        if (c.rc == 1) {
            // The answer starts at offset 28, right after the header, and is packed. The one-byte
            // type code puts the later 16-bit fields at odd offsets, such as 28 + 3 = 31, so they
            // are read with Get16 and not through a pointer cast.
            EXPECT_EQ(Get16(buf, 28), c.controller);
            EXPECT_EQ(buf[28 + 2], 0xFE);           // type code
            EXPECT_EQ(Get16(buf, 28 + 3), 0x6120);  // subtype
            EXPECT_EQ(Get16(buf, 28 + 7), 0x0220);  // PCI location
            EXPECT_EQ(Get16(buf, 28 + 11), 0x0001);
            EXPECT_EQ(Get16(buf, 28 + 13), 0x0200);
            EXPECT_EQ(Get16(buf, 28 + 15), 0x0008);
        }
    }
}

TEST_F(DriverFixture, HeaderValidation) {
    Seed("default");
    auto h = Open("\\\\.\\Scsi0:");
    ASSERT_NE(h, INVALID_DEVICE_HANDLE);
    struct Case {
        const char* what;
        // Damages one field of an otherwise sound request, so the return code can be traced to
        // that field. The first case changes nothing and proves that the starting buffer is
        // accepted.
        void (*spoil)(std::vector<uint8_t>&);
        uint32_t rc;
    };
    // Controller info carries 17 data bytes, so a length of 18 is one too many and 16 one too few.
    // The huge length guards against wrap-around: 28 + 0xFFFFFFF0 in 32 bits is 12, which would
    // seem to fit the buffer.
    const Case cases[] = {
        {"sound", [](std::vector<uint8_t>&) {}, 1},
        {"header length 24", [](std::vector<uint8_t>& b) { Put32(b, 0, 24); }, sim::RC_BAD_HEADER_LENGTH},
        {"header length 0", [](std::vector<uint8_t>& b) { Put32(b, 0, 0); }, sim::RC_BAD_HEADER_LENGTH},
        {"signature case", [](std::vector<uint8_t>& b) { b[4] = 'T'; }, sim::RC_BAD_SIGNATURE},
        {"signature without its zero", [](std::vector<uint8_t>& b) { b[11] = ' '; }, sim::RC_BAD_SIGNATURE},
        {"length beyond the buffer", [](std::vector<uint8_t>& b) { Put32(b, 24, 18); }, sim::RC_BAD_LENGTH},
        {"huge length", [](std::vector<uint8_t>& b) { Put32(b, 24, 0xFFFFFFF0); }, sim::RC_BAD_LENGTH},
        {"length too short for the code", [](std::vector<uint8_t>& b) { Put32(b, 24, 16); }, sim::RC_BAD_LENGTH},
        {"unknown control code", [](std::vector<uint8_t>& b) { Put32(b, 16, 0x4C03); }, sim::RC_UNKNOWN_CONTROL_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto buf = ControllerInfo(0);
        c.spoil(buf);
        ASSERT_TRUE(Call(h, buf));
        EXPECT_EQ(ReturnCode(buf), c.rc);
        if (c.rc != 1) {
            // Offset 30 is where a good answer puts the type code 0xFE; zero there means that no
            // answer was written.
            EXPECT_EQ(buf[28 + 2], 0) << "a refused call answers nothing";
        }
    }
    // A buffer too short for the header cannot carry a ReturnCode: the call itself fails.
    std::vector<uint8_t> tiny(27, 0);
    // 27 bytes is one less than the 28-byte header.
    EXPECT_FALSE(Call(h, tiny));
    // An unknown I/O control code fails the call.
    auto buf = ControllerInfo(0);
    // The header in the buffer is valid, so only the I/O control code can make these two calls
    // fail.
    EXPECT_FALSE(Call(h, buf, nullptr, 0x12345));
    EXPECT_FALSE(Call(h, buf, nullptr, platform::driver::IOCTL_PRESENCE_PROBE_9X)) << "no probe on a SCSI port";
}

TEST_F(DriverFixture, DriverVersionAndBytesReturned) {
    Seed("default");
    auto h = Open("\\\\.\\Scsi0:");
    auto buf = Srb(0x4C01, std::vector<uint8_t>(2, 0));
    uint32_t n = 0;
    ASSERT_TRUE(Call(h, buf, &n));
    EXPECT_EQ(ReturnCode(buf), 1u);
    EXPECT_EQ(Get16(buf, 28), 0x0203);
    // Bytes returned count the header as well as the data: 28 + 2 = 30.
    EXPECT_EQ(n, 30u);
}

TEST_F(DriverFixture, UnknownHandleFails) {
    Seed("default");
    auto buf = Srb(0x4C01, std::vector<uint8_t>(2, 0));
    // The request is the one that succeeds on an open handle in the version test, so the failure
    // comes from the handle alone.
    EXPECT_FALSE(Call(12345, buf));
    EXPECT_FALSE(CloseDevice(12345));
}

TEST_F(DriverFixture, OtherControlCodesAreAcceptedAndJournalled) {
    Seed("default");
    auto h = Open("\\\\.\\Scsi0:");
    struct Case {
        uint32_t code;
        std::vector<uint8_t> data;
    };
    // A drive list is a 6-byte head followed by two bytes for each drive, so two drives need 6 + 4
    // = 10 bytes.
    std::vector<uint8_t> suspend(6 + 4, 0);
    suspend[2] = 1;
    suspend[3] = 2;  // two drive numbers
    std::vector<uint8_t> event(302, 0xAA);
    std::fill_n(event.begin(), 4, 0);  // read mode 0: the driver refuses modes it does not have
    const Case cases[] = {{0x4C04, {}},           {0x4C06, suspend},
                          {0x4C07, {0, 0, 1, 3}}, {0x4C0D, std::vector<uint8_t>(22, 0)},
                          {0x4C0F, event},        {0x4C11, {1, 1, 2, 0, 3, 0}}};
    // Drops the entry of the open above, so that journal entry i belongs to case i.
    ASSERT_TRUE(sim::ClearJournal());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto buf = Srb(c.code, c.data);
        ASSERT_TRUE(Call(h, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
    }
    auto j = Journal();
    ASSERT_EQ(j.size(), std::size(cases));
    for (size_t i = 0; i < j.size(); ++i) {
        EXPECT_EQ(j[i].controlCode, cases[i].code);
        EXPECT_EQ(j[i].controller, 0);
        EXPECT_EQ(j[i].returnCode, 1u);
        // std::equal takes no end for its second range, so a wrong size has to stop the test
        // before the bytes are compared.
        ASSERT_EQ(j[i].inputSize, 28 + cases[i].data.size());
        EXPECT_TRUE(std::equal(cases[i].data.begin(), cases[i].data.end(), j[i].input.begin() + 28));
    }
    // A drive list whose count does not match its length is refused.
    suspend[3] = 3;
    auto bad = Srb(0x4C06, suspend);
    ASSERT_TRUE(Call(h, bad));
    EXPECT_EQ(ReturnCode(bad), sim::RC_BAD_LENGTH);
}

TEST_F(DriverFixture, FirmwareRequestsThroughTheDispatcher) {
    Seed("default");
    auto h = Open("\\\\.\\Scsi0:");
    struct Case {
        const char* what;
        uint32_t sub, address, length;
        uint16_t status;
        uint32_t info;
    };
    // All of these pass the driver's own checks, so the return code stays 1 and the refusal shows
    // in the firmware status. The info word then repeats the value objected to: the sub-opcode,
    // the data length or the address. A length of 8 for sub-opcode 0x15, which takes 4, comes back
    // as info 8.
    const Case cases[] = {
        {"capabilities", 0x15, 0xFFFF, 4, sim::FW_SUCCESS, 0},
        {"unknown sub-opcode", 0x7A, 0xFFFF, 4, sim::FW_UNKNOWN_OPERATION, 0x7A},
        {"unknown drive request", 0x80000077, 0xFFFF, 0, sim::FW_UNKNOWN_OPERATION, 0x80000077},
        {"data length too long", 0x15, 0xFFFF, 8, sim::FW_ILLEGAL_OPERATION, 8},
        {"data length too short", 0x16, 0xFFFF, 0, sim::FW_ILLEGAL_OPERATION, 0},
        {"controller-wide address", 0x15, 0x2FFFF, 4, sim::FW_UNKNOWN_DEVICE, 0x2FFFF},
        {"channel address", 0x16, 0x0003FFFF, 1, sim::FW_UNKNOWN_DEVICE, 0x0003FFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto buf = Firmware(0, c.sub, c.address, c.length);
        ASSERT_TRUE(Call(h, buf));
        ASSERT_EQ(ReturnCode(buf), 1u);
        EXPECT_EQ(FirmwareStatus(buf), c.status);
        EXPECT_EQ(FirmwareInfo(buf), c.info);
        if (c.status == sim::FW_SUCCESS) {
            const uint8_t* d = FirmwareData(buf);
            EXPECT_EQ(d[0], 1);     // chaining
            EXPECT_EQ(d[3], 0x33);  // RAID capability
        }
    }
    // The block reads of a machine without host drives name the host drive.
    std::vector<uint8_t> block(76 + 512, 0);
    // This block is filled by hand: class 9 at offset 2, the required 1 at offset 4 and a block
    // count of 1 at offset 20, matched by the 512 bytes after the 76-byte block. The 3 at offset
    // 22 is the drive that the info word names below.
    Put16(block, 2, 9);
    Put16(block, 4, 1);
    Put16(block, 20, 1);
    Put16(block, 22, 3);
    Put32(block, 28, 1);
    auto read = Srb(0x4C0E, block);
    ASSERT_TRUE(Call(h, read));
    EXPECT_EQ(FirmwareStatus(read), sim::FW_DRIVE_NOT_EXIST);
    EXPECT_EQ(FirmwareInfo(read), 3u);
}

TEST_F(DriverFixture, FirmwareFraming) {
    Seed("default");
    auto h = Open("\\\\.\\Scsi0:");
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
        uint32_t rc;
    };
    // The starting request is the capabilities read that succeeds in the dispatcher test, with 4
    // data bytes. A data length of 5 is thus one too many, and a block count of 1 does not fit 4
    // bytes. Offsets are written as 28 + n, the header plus the place in the command block.
    const Case cases[] = {
        {"data length larger than the block", [](std::vector<uint8_t>& b) { Put16(b, 28 + 22, 5); },
         sim::RC_BAD_COMMAND_BLOCK},
        {"class 4", [](std::vector<uint8_t>& b) { Put16(b, 28 + 2, 4); }, sim::RC_BAD_COMMAND_BLOCK},
        {"third word not 1", [](std::vector<uint8_t>& b) { Put16(b, 28 + 4, 0); }, sim::RC_BAD_COMMAND_BLOCK},
        {"another port's controller", [](std::vector<uint8_t>& b) { Put16(b, 28, 1); }, sim::RC_NO_SUCH_CONTROLLER},
        {"block count not matching", [](std::vector<uint8_t>& b) { Put16(b, 28 + 20, 1); }, sim::RC_BAD_COMMAND_BLOCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto buf = Firmware(0, 0x15, 0xFFFF, 4);
        c.spoil(buf);
        ASSERT_TRUE(Call(h, buf));
        EXPECT_EQ(ReturnCode(buf), c.rc);
    }
    // 75 bytes is one short of the command block, so the length is refused before any field of the
    // block matters.
    auto shortBlock = Srb(0x4C0E, std::vector<uint8_t>(75, 0));
    ASSERT_TRUE(Call(h, shortBlock));
    EXPECT_EQ(ReturnCode(shortBlock), sim::RC_BAD_LENGTH);
}

TEST_F(DriverFixture, JournalRecordsTheFirmwareRequest) {
    Seed("default");
    auto h = Open("\\\\.\\Scsi0:");
    // Clearing also restarts the numbering, which is why the entry below has sequence 1.
    ASSERT_TRUE(sim::ClearJournal());
    // The unknown sub-opcode and the unusual parameter give the journal a distinct value for each
    // field, and an info word that is not zero.
    auto buf = Firmware(0, 0x7A, 0xFFFF, 4, 0x1234);
    // Copied before the call, because the answer is written into buf.
    std::vector<uint8_t> sent = buf;
    ASSERT_TRUE(Call(h, buf));
    auto j = Journal();
    ASSERT_EQ(j.size(), 1u);
    const sim::JournalEntry& e = j[0];
    EXPECT_EQ(e.sequence, 1u);
    EXPECT_EQ(e.kind, sim::EntryKind::Control);
    EXPECT_EQ(e.device, "\\\\.\\Scsi0:");
    EXPECT_EQ(e.port, 0);
    EXPECT_EQ(e.handle, h);
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.ioctlCode, platform::driver::IOCTL_SCSI_MINIPORT);
    EXPECT_EQ(e.controlCode, sim::DRV_FIRMWARE_COMMAND);
    // The length excludes the header: 76 bytes of command block and 4 of data. The whole buffer,
    // counted by inputSize, has 28 more.
    EXPECT_EQ(e.srbLength, 80u);
    EXPECT_EQ(e.controller, 0);
    EXPECT_EQ(e.fwClass, 9);
    EXPECT_EQ(e.service, 5);
    EXPECT_EQ(e.subOpcode, 0x7Au);
    EXPECT_EQ(e.parameter, 0x1234u);
    EXPECT_EQ(e.addressWord, 0xFFFFu);
    EXPECT_EQ(e.dataLength, 4u);
    // The entry is ok with return code 1 although the firmware refused the request; the refusal
    // appears only in firmwareStatus and infoWord.
    EXPECT_EQ(e.returnCode, 1u);
    EXPECT_EQ(e.firmwareStatus, sim::FW_UNKNOWN_OPERATION);
    EXPECT_EQ(e.infoWord, 0x7Au);
    EXPECT_EQ(e.input, sent) << "the journal keeps the buffer as it arrived, not the answer";
    EXPECT_EQ(e.inputSize, sent.size());
}

TEST_F(DriverFixture, StoredValueSurvivesAReload) {
    Seed("default");
    auto h = Open("\\\\.\\Scsi0:");
    auto set = Firmware(0, 0x17, 0xFFFF, 1);
    FirmwareData(set)[0] = 2;
    ASSERT_TRUE(Call(h, set));
    ASSERT_EQ(FirmwareStatus(set), sim::FW_SUCCESS);
    // Dumped between the write and the read, so the new value is seen in the machine's text as
    // well as through the driver.
    auto dump = sim::DumpMachine();
    ASSERT_TRUE(dump);
    EXPECT_NE(dump->find("alarm_state = 2"), std::string::npos);
    auto get = Firmware(0, 0x16, 0xFFFF, 1);
    ASSERT_TRUE(Call(h, get));
    EXPECT_EQ(FirmwareData(get)[0], 2);
}

TEST_F(DriverFixture, Windows9xSharedDevice) {
    Seed("win9x");  // controllers 0 and 1
    EXPECT_EQ(Open("\\\\.\\Scsi0:"), INVALID_DEVICE_HANDLE) << "no SCSI port devices on Windows 9x";
    auto a = Open("\\\\.\\riruvi");
    auto b = Open("\\\\.\\RIRUVI");
    ASSERT_NE(a, INVALID_DEVICE_HANDLE);
    ASSERT_NE(b, INVALID_DEVICE_HANDLE);
    // Device names ignore case here too, and opening the same device twice gives two separate
    // handles.
    EXPECT_NE(a, b);
    for (uint8_t c = 0; c < 4; ++c) {
        SCOPED_TRACE(int(c));
        // The probe has no header: one byte goes in as the controller number and comes back as 0
        // if that controller is present. Controller 1 is the telling case, since its 1 must turn
        // into 0.
        std::vector<uint8_t> probe{c};
        uint32_t n = 0;
        ASSERT_TRUE(Call(a, probe, &n, platform::driver::IOCTL_PRESENCE_PROBE_9X));
        EXPECT_EQ(n, 1u);
        EXPECT_EQ(probe[0] == 0, c < 2);
    }
    // The shared device answers for every controller.
    for (uint16_t c : {0, 1}) {
        auto buf = ControllerInfo(c);
        ASSERT_TRUE(Call(a, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
    }
    auto missing = ControllerInfo(2);
    ASSERT_TRUE(Call(a, missing));
    EXPECT_EQ(ReturnCode(missing), sim::RC_NO_SUCH_CONTROLLER);
    // The opens, probes and requests above are journalled, so they are cleared to leave the close
    // on its own.
    ASSERT_TRUE(sim::ClearJournal());
    EXPECT_TRUE(CloseDevice(a));
    EXPECT_FALSE(CloseDevice(a));
    auto j = Journal();
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].kind, sim::EntryKind::Close);
    EXPECT_EQ(j[0].handle, a);
    // The shared device belongs to no SCSI port, which the journal marks with -1.
    EXPECT_EQ(j[0].port, -1);
}

TEST_F(DriverFixture, MachineWithoutControllersHasNoDevices) {
    Seed("none");
    // Covers port numbers 0 to 15.
    for (int p = 0; p < 16; ++p) EXPECT_EQ(Open("\\\\.\\Scsi" + std::to_string(p) + ":"), INVALID_DEVICE_HANDLE);
}

TEST_F(DriverFixture, FirstUseSeedsTheDefaultMachine) {
    // Nothing seeded: the first call creates the default machine.
    auto h = Open("\\\\.\\Scsi0:");
    EXPECT_NE(h, INVALID_DEVICE_HANDLE);
    // Opening a device was enough to write the machine file and the "os" entry under the test's
    // own root. Calling Seed in this test would defeat its purpose.
    EXPECT_TRUE(std::filesystem::exists(root_.Path() / "controllers.txt"));
    EXPECT_TRUE(std::filesystem::exists(root_.Path() / "os"));
}

}  // namespace
