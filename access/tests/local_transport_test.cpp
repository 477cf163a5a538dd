// The local driver transport against the simulated driver: opening and controller
// discovery, the driver buffer of every command, firmware request framing and retries,
// and the result mapping.

#include "access/local_transport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/driver_buffer.h"
#include "access/firmware_request.h"
#include "access/request_record.h"
#include "access/result_code.h"
#include "access/system_records.h"
#include "sim_fixture.h"

namespace ctrlaccess {
namespace {

namespace drv = platform::driver;

// Gives each test a simulated system and a journal of the driver calls made. The transport's
// handle slots outlive a single test, so the fixture closes them at the end.
class LocalTransportTest : public testing::SimFixture {
protected:
    // The sample has to be in place before LocalOpen, which discovers the controllers. The journal
    // is cleared afterwards so that a test sees its own calls and not the probing. The checks are
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    SystemHandle Open(std::string_view sample) {
        Seed(sample);
        uint8_t access = 99;
        SystemHandle handle = NO_SYSTEM;
        EXPECT_EQ(LocalOpen(LOCAL_SYSTEM_NAME, access, handle, "", ""), RESULT_OK);
        EXPECT_EQ(access, 0);
        ClearJournal();
        return handle;
    }
    void TearDown() override {
        (void)LocalClose(LOCAL_HANDLE_NT);  // a test may have closed it already
        SimFixture::TearDown();
    }
    // The data bytes after the SRB header of a journal entry.
    static std::vector<uint8_t> DataOf(const sim::JournalEntry& e) {
        // The offset is clamped so that an input shorter than the header gives an empty vector
        // instead of an iterator past the end.
        return std::vector<uint8_t>(e.input.begin() + std::min<size_t>(SRB_HEADER_SIZE, e.input.size()), e.input.end());
    }
};

// Builds a request with a single data block. The record holds a span and no copy, so the caller's
// array must live until the request is done. dataLength follows the span's size; tests that need
// the two to disagree change it afterwards.
RequestRecord Direct(uint16_t command, uint8_t cls, uint32_t parameter, std::span<uint8_t> data) {
    RequestRecord r;
    r.command = command;
    r.requestClass = cls;
    r.parameter = parameter;
    r.dataLength = static_cast<uint16_t>(data.size());
    r.data = data;
    return r;
}

// Keeps the body beside the record because record.data is a span into body. A copied FirmwareCall
// would still point into the original, so MakeFirmware fills the caller's object in place.
struct FirmwareCall {
    FirmwareRequest body;
    RequestRecord record;
};

// A class 9 service 5 request on the controller itself.
void MakeFirmware(FirmwareCall& call, uint32_t subOpcode, std::span<uint8_t> data, uint32_t parameter = 0) {
    call.body =
        FirmwareRequest::ForFirmware(parameter, static_cast<uint16_t>(data.size()), subOpcode, ADDRESS_CONTROLLER);
    call.record = RequestRecord{};
    call.record.command = REQ_FIRMWARE;
    call.record.requestClass = CLASS_FIRMWARE;
    call.record.dataLength = FIRMWARE_REQUEST_SIZE;
    call.record.data = call.body.Span();
    // The same block carries the data to the controller and receives the answer, so its contents
    // change after a successful call.
    call.record.block1 = data;
}

TEST_F(LocalTransportTest, SystemNameIsComparedWithoutCase) {
    struct Case {
        const char* name;
        ResultCode rc;
        SystemHandle handle;
    };
    // The whole name must match apart from case: a prefix such as "Local" or a trailing blank is
    // refused.
    const Case cases[] = {
        {"Local_Sys", RESULT_OK, LOCAL_HANDLE_NT}, {"local_sys", RESULT_OK, LOCAL_HANDLE_NT},
        {"LOCAL_SYS", RESULT_OK, LOCAL_HANDLE_NT}, {"Local", 0x80000001, NO_SYSTEM},
        {"Local_Sys ", 0x80000001, NO_SYSTEM},     {"", 0x80000001, NO_SYSTEM},
    };
    Seed("default");
    for (const Case& c : cases) {
        uint8_t access = 7;
        // Starts at a value that is neither result, so the check proves that a refused open also
        // writes the handle and sets it to NO_SYSTEM.
        SystemHandle handle = 42;
        EXPECT_EQ(LocalOpen(c.name, access, handle, "user", "pw"), c.rc) << c.name;
        EXPECT_EQ(handle, c.handle) << c.name;
        if (c.rc == RESULT_OK) {
            uint32_t count = 0;
            EXPECT_EQ(LocalControllerCount(handle, count), RESULT_OK);
            EXPECT_EQ(count, 1u) << c.name;
            EXPECT_EQ(LocalClose(handle), RESULT_OK);
        }
    }
}

TEST_F(LocalTransportTest, MachineWithoutControllersOpensWithNone) {
    const SystemHandle h = Open("none");
    EXPECT_EQ(h, LOCAL_HANDLE_NT);
    uint32_t count = 99;
    EXPECT_EQ(LocalControllerCount(h, count), RESULT_OK);
    EXPECT_EQ(count, 0u);
    // Gives the empty span a real address; the request must fail because slot 0 has no controller.
    uint8_t byte = 0;
    RequestRecord r = Direct(REQ_DRIVER_VERSION, 0, 0, std::span<uint8_t>(&byte, 0));
    EXPECT_EQ(LocalRequest(h, 0, r), 0x80000001u);
}

// Slots are filled without gaps although the driver's numbers have one: driver controllers 0 and 2
// become library controllers 0 and 1. A request therefore has to translate its controller number
// through the slot before it reaches the driver.
TEST_F(LocalTransportTest, ControllersTakeSlotsInDriverOrder) {
    const SystemHandle h = Open("gaps");  // driver controllers 0 (port 3) and 2 (port 1)
    const auto slots = LocalHandleSlots();
    EXPECT_EQ(slots[0].driverController, 0);
    EXPECT_EQ(slots[1].driverController, 2);
    EXPECT_NE(slots[0].handle, drv::INVALID_DEVICE_HANDLE);
    EXPECT_NE(slots[1].handle, drv::INVALID_DEVICE_HANDLE);
    EXPECT_EQ(slots[2].handle, drv::INVALID_DEVICE_HANDLE);
    uint32_t count = 0;
    EXPECT_EQ(LocalControllerCount(h, count), RESULT_OK);
    EXPECT_EQ(count, 2u);

    std::array<uint8_t, 16> id{};
    RequestRecord r = Direct(REQ_CONTROLLER_IDENTITY, 0, 0, id);
    ASSERT_EQ(LocalRequest(h, 1, r), RESULT_OK);
    const auto calls = Controls(DRV_CONTROLLER_INFO);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].controller, 2) << "library controller 1 is driver controller 2";
    // Driver controller 2 sits on port 1, so the device name follows the port and not either of
    // the controller numbers.
    EXPECT_EQ(calls[0].device, "\\\\.\\Scsi1:");

    // Slot 2 is the first empty one. Higher numbers, up to 0xFFFF, must give the same result as an
    // empty slot.
    for (uint16_t missing : {uint16_t{2}, uint16_t{15}, uint16_t{16}, uint16_t{0xFFFF}}) {
        RequestRecord again = Direct(REQ_CONTROLLER_IDENTITY, 0, 0, id);
        EXPECT_EQ(LocalRequest(h, missing, again), 0x80000001u) << missing;
    }
    EXPECT_EQ(LocalRequest(NO_SYSTEM, 0, r), 0x80000001u);

    // Closed: the caller's handle still says NT, but nothing answers.
    EXPECT_EQ(LocalClose(h), RESULT_OK);
    // Counting still succeeds after the close, with 0, because the handle value names the kind of
    // system while the slots hold what is open. NO_SYSTEM, in contrast, is refused.
    EXPECT_EQ(LocalControllerCount(h, count), RESULT_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(LocalRequest(h, 0, r), 0x80000001u);
    EXPECT_EQ(LocalClose(NO_SYSTEM), 0x80000001u);
    EXPECT_EQ(LocalControllerCount(NO_SYSTEM, count), 0x80000001u);
}

TEST_F(LocalTransportTest, UnknownPlatformFailsTheOpen) {
    struct Case {
        const char* os;
    };
    // Two ways to end up without a known platform: one that is not supported, and a version query
    // that fails. Both must give 0x80000003 and leave no slot open.
    for (const Case c : {Case{"platform = win32s\n"}, Case{"platform = nt\nfail = version\n"}}) {
        Seed("default");
        // Must follow Seed, so that this text is the operating system description in force when
        // LocalOpen runs.
        WriteOsFile(c.os);
        uint8_t access = 0;
        SystemHandle handle = 5;
        EXPECT_EQ(LocalOpen("Local_Sys", access, handle, "", ""), 0x80000003u) << c.os;
        EXPECT_EQ(handle, NO_SYSTEM);
        for (const HandleSlot& s : LocalHandleSlots()) EXPECT_EQ(s.handle, drv::INVALID_DEVICE_HANDLE);
    }
}

// On this platform both controllers are reached through one device handle, which the slots share.
// Closing slot by slot would close that handle twice, so LocalClose has to recognise the repeated
// value.
TEST_F(LocalTransportTest, Windows9xSharesOneDeviceAndClosesItOnce) {
    Seed("win9x");
    uint8_t access = 1;
    SystemHandle h = NO_SYSTEM;
    ASSERT_EQ(LocalOpen("Local_Sys", access, h, "", ""), RESULT_OK);
    EXPECT_EQ(h, LOCAL_HANDLE_9X);
    const auto slots = LocalHandleSlots();
    EXPECT_EQ(slots[0].driverController, 0);
    EXPECT_EQ(slots[1].driverController, 1);
    EXPECT_NE(slots[0].handle, drv::INVALID_DEVICE_HANDLE);
    EXPECT_EQ(slots[0].handle, slots[1].handle);
    EXPECT_EQ(slots[2].handle, drv::INVALID_DEVICE_HANDLE);

    size_t opens = 0;
    for (const auto& e : Journal())
        if (e.kind == sim::EntryKind::Open && e.ok) ++opens;
    EXPECT_EQ(opens, 1u);
    // The sixteen probes go through the one device opened above, which is why there are many
    // control calls but a single open.
    size_t probes = Controls().size();
    EXPECT_EQ(probes, 16u) << "every driver controller number is probed once";

    ClearJournal();
    ASSERT_EQ(LocalClose(h), RESULT_OK);
    size_t closes = 0;
    for (const auto& e : Journal())
        if (e.kind == sim::EntryKind::Close) {
            ++closes;
            EXPECT_TRUE(e.ok);
        }
    EXPECT_EQ(closes, 1u);
}

TEST_F(LocalTransportTest, ReopeningClosesTheEarlierHandles) {
    const SystemHandle h = Open("gaps");
    // The handles are noted before the second open so that they can be looked for among the closes
    // it makes.
    const auto before = LocalHandleSlots();
    uint8_t access = 0;
    SystemHandle again = NO_SYSTEM;
    ASSERT_EQ(LocalOpen("Local_Sys", access, again, "", ""), RESULT_OK);
    // Probing opens and closes ports too; the slots' own handles must be among the closed.
    for (int slot : {0, 1}) {
        size_t closes = 0;
        for (const auto& e : Journal())
            if (e.kind == sim::EntryKind::Close && e.ok && e.handle == before[slot].handle) ++closes;
        // Zero closes would mean that a handle was left open, two that it was closed again after
        // it had been released.
        EXPECT_EQ(closes, 1u) << "slot " << slot;
    }
    uint32_t count = 0;
    EXPECT_EQ(LocalControllerCount(h, count), RESULT_OK);
    EXPECT_EQ(count, 2u);
}

// The class byte combines the kind of lock in its low bits with 0x80 for release. Kind 0 succeeds
// without a driver call in both directions.
TEST_F(LocalTransportTest, LockMapsTheReturnCodeAndKindZeroSendsNothing) {
    const SystemHandle h = Open("default");
    uint8_t none = 0;
    RequestRecord release0 = Direct(REQ_LOCK, 0x80, 0x12345678, std::span<uint8_t>(&none, 0));
    EXPECT_EQ(LocalRequest(h, 0, release0), RESULT_OK);
    RequestRecord lock0 = Direct(REQ_LOCK, 0x00, 0x12345678, std::span<uint8_t>(&none, 0));
    EXPECT_EQ(LocalRequest(h, 0, lock0), RESULT_OK);
    EXPECT_TRUE(Controls().empty());

    // The address word travels as it is: seconds in its low half, the drive in its high half.
    struct Case {
        uint8_t cls;
        std::array<uint8_t, 6> sent;
    };
    // The driver gets the kind, then 1 for lock or 0 for release, then the parameter with its low
    // byte first. Class 0x83 is kind 3 with the release bit, hence 3, 0; the parameter 0x00055678
    // becomes 78 56 05 00, which is 0x5678 seconds and drive 5.
    const Case cases[] = {
        {0x03, {0x03, 1, 0x78, 0x56, 0x05, 0x00}},
        {0x83, {0x03, 0, 0x78, 0x56, 0x05, 0x00}},
        {0x02, {0x02, 1, 0x78, 0x56, 0x05, 0x00}},
    };
    for (const Case& c : cases) {
        ClearJournal();
        RequestRecord r = Direct(REQ_LOCK, c.cls, 0x00055678, std::span<uint8_t>(&none, 0));
        EXPECT_EQ(LocalRequest(h, 0, r), RESULT_OK);
        const auto calls = Controls(DRV_LOCK);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(DataOf(calls[0]), std::vector<uint8_t>(c.sent.begin(), c.sent.end()));
    }

    // A driver refusal is reported, as for every other request.
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::ReturnCode, 1, 0x0042, -1, DRV_LOCK}));
    // Uses kind 1, because kind 0 would return before the driver and never meet the injected
    // fault. A return code of 0x42 is added to 0x10000000, while a call that fails altogether
    // gives 0xFFFF in the low half.
    RequestRecord refused = Direct(REQ_LOCK, 0x01, 0, std::span<uint8_t>(&none, 0));
    EXPECT_EQ(LocalRequest(h, 0, refused), 0x10000042u);
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::FailCall, 1, 0, -1, DRV_LOCK}));
    EXPECT_EQ(LocalRequest(h, 0, refused), 0x1000FFFFu);
}

// Five is the total number of tries, not the number of repeats after the first. Four failures
// therefore still end in success on the fifth call, and five failures use up all tries.
TEST_F(LocalTransportTest, FirmwareCallIsTriedFiveTimes) {
    struct Case {
        uint32_t failures;
        ResultCode rc;
        size_t calls;
    };
    const Case cases[] = {
        {0, RESULT_OK, 1}, {1, RESULT_OK, 2}, {4, RESULT_OK, 5}, {5, 0x1000FFFF, 5}, {7, 0x1000FFFF, 5}};
    const SystemHandle h = Open("default");
    for (const Case& c : cases) {
        // Faults that were not used up stay armed: with 7 injected and 5 tries made, 2 remain and
        // would hit the next firmware request.
        ASSERT_TRUE(sim::ClearFaults());
        ClearJournal();
        if (c.failures > 0) {
            ASSERT_TRUE(
                sim::InjectDriverFault({sim::DriverFaultKind::FailCall, c.failures, 0, -1, DRV_FIRMWARE_COMMAND}));
        }
        std::array<uint8_t, 4> caps{};
        FirmwareCall call;
        MakeFirmware(call, 0x15, caps);
        EXPECT_EQ(LocalRequest(h, 0, call.record), c.rc) << c.failures;
        const auto calls = Controls(DRV_FIRMWARE_COMMAND);
        EXPECT_EQ(calls.size(), c.calls) << c.failures;
        for (const auto& e : calls)  // every try sends the same request
            EXPECT_EQ(e.input, calls.front().input);
        if (c.rc == RESULT_OK) {
            // The answer must arrive in the caller's block also when earlier tries failed.
            EXPECT_EQ(caps, (std::array<uint8_t, 4>{1, 1, 1, 0x33}));
        }
    }
    // A call that executed and then failed is tried again too.
    ASSERT_TRUE(sim::ClearFaults());
    // The first two tries are carried out and then reported as failed, and the third succeeds. The
    // controller can thus execute one request several times, which matters for commands that
    // change something.
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::ExecuteThenFail, 2, 0, -1, DRV_FIRMWARE_COMMAND}));
    std::array<uint8_t, 4> caps{};
    FirmwareCall call;
    MakeFirmware(call, 0x15, caps);
    EXPECT_EQ(LocalRequest(h, 0, call.record), RESULT_OK);
}

// Status 1 is the success value; any other, 0 included, becomes 0x01000000 plus the status. With
// 0xFFFD the result is 0x0100FFFD.
TEST_F(LocalTransportTest, FirmwareStatusOtherThanOneIsAControllerError) {
    struct Case {
        uint16_t status;
        uint32_t info;
        ResultCode rc;
    };
    const Case cases[] = {{1, 0x55, RESULT_OK},
                          {0, 0xAABBCCDD, 0x01000000},
                          {0xFFFD, 0x16, 0x0100FFFD},
                          {9, 7, 0x01000009},
                          {2, 0, 0x01000002}};
    const SystemHandle h = Open("default");
    for (const Case& c : cases) {
        ASSERT_TRUE(sim::SetNextFirmwareStatus(0x16, c.status, c.info));
        std::array<uint8_t, 1> alarm{};
        FirmwareCall call;
        MakeFirmware(call, 0x16, alarm);
        // A marker for the parameter: on success it must survive, on a controller error it is
        // replaced by the firmware's info value, such as 0x16 for status 0xFFFD.
        call.record.parameter = 0x5A5A5A5A;
        EXPECT_EQ(LocalRequest(h, 0, call.record), c.rc) << c.status;
        EXPECT_EQ(call.record.parameter, c.rc == RESULT_OK ? 0x5A5A5A5Au : c.info) << c.status;
    }
    // The driver's own refusal comes first.
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::ReturnCode, 1, 0x1234, -1, DRV_FIRMWARE_COMMAND}));
    std::array<uint8_t, 1> alarm{};
    FirmwareCall call;
    MakeFirmware(call, 0x16, alarm);
    EXPECT_EQ(LocalRequest(h, 0, call.record), 0x10001234u);
}

TEST_F(LocalTransportTest, FirmwareBlockSizesAndTheBufferLimit) {
    const SystemHandle h = Open("default");
    // Larger than the biggest buffer, so that at 65432 bytes the refusal comes from the size limit
    // and not from a block that is too short.
    std::vector<uint8_t> big(70000, 0);
    // length1: the data length (service 5), the block count (services 1 and 2) or the
    // first block's length (class 3).
    struct Case {
        const char* what;
        uint8_t cls;
        uint16_t service;
        uint32_t length1;
        uint32_t length2;
        ResultCode rc;
        bool sent;
    };
    // Block counts stand for 512 bytes each: 0x00800000 blocks are 2^32 bytes, which is 0 in 32
    // bits, and one block more gives 512. Likewise 0xFFFFFFF0 + 0x20 gives 16. A sum kept in 32
    // bits would pass the limit, so the size must be worked out in a wider type. The size result
    // also comes ahead of the one for blocks that are too short, 0x10000001.
    const Case cases[] = {
        // 28 + 76 + 65431 = 65535 bytes is the largest buffer.
        {"service 5 at the limit", 9, 5, 65431, 0, 0, true},
        {"service 5 one past", 9, 5, 65432, 0, 0x80000003, false},
        {"block count wrapping to 0", 9, 1, 0x00800000, 0, 0x80000003, false},
        {"block count wrapping to 512", 9, 2, 0x00800001, 0, 0x80000003, false},
        {"two blocks wrapping to 16", 3, 2, 0xFFFFFFF0, 0x20, 0x80000003, false},
        {"two blocks, second large", 3, 2, 0x10, 0xFFFFFFF8, 0x80000003, false},
        {"service without data", 9, 4, 0, 0, 0, true},
        {"service 10", 9, 10, 0, 0, 0, true},
        {"service 3", 9, 3, 0, 0, 0x80000003, false},
        {"service 0", 9, 0, 0, 0, 0x80000003, false},
        {"raw service 1", 3, 1, 0, 0, 0x80000003, false},
        {"class 5", 5, 5, 0, 0, 0x80000003, false},
    };
    for (const Case& c : cases) {
        ClearJournal();
        FirmwareRequest body;
        body.SetService(c.service);
        // Where length1 goes depends on class and service: the 16-bit data length for service 5,
        // the 32-bit count at byte 16 for other class 9 services, and the first block's length for
        // the remaining classes.
        if (c.cls == 9 && c.service == 5) {
            body.SetDataLength(static_cast<uint16_t>(c.length1));
            body.SetSubOpcode(0x7F);
            body.SetAddress(ADDRESS_CONTROLLER);
        } else if (c.cls == 9) {
            PutU32(body.bytes, 16, c.length1);  // the block count of services 1 and 2
        } else {
            body.SetBlock1Length(c.length1);
            body.SetBlock2Length(c.length2);
        }
        RequestRecord r;
        r.command = REQ_FIRMWARE;
        r.requestClass = c.cls;
        r.dataLength = 64;
        r.data = body.Span();
        r.block1 = big;
        r.block2 = big;
        const ResultCode rc = LocalRequest(h, 0, r);
        if (c.sent) {
            // The controller may still reject these requests, so the result need not be RESULT_OK;
            // it must merely not come from the transport's own checks.
            EXPECT_NE(ResultLayer(rc), LAYER_TRANSPORT) << c.what << " rc " << std::hex << rc;
            const auto calls = Controls(DRV_FIRMWARE_COMMAND);
            ASSERT_EQ(calls.size(), 1u) << c.what;
            // The 76 bytes are a 12-byte command head and the 64-byte body. The driver header's 28
            // bytes count in the input size but not in this length.
            EXPECT_EQ(calls[0].srbLength, 76 + c.length1 + c.length2) << c.what;
            EXPECT_EQ(calls[0].inputSize, 28 + 76 + c.length1 + c.length2) << c.what;
        } else {
            EXPECT_EQ(rc, c.rc) << c.what;
            EXPECT_TRUE(Controls().empty()) << c.what;
        }
    }
}

TEST_F(LocalTransportTest, FirmwareBlocksMustHoldWhatTheBodySays) {
    const SystemHandle h = Open("default");
    std::array<uint8_t, 3> small{};
    FirmwareCall call;
    // The body announces 4 data bytes while the block holds 3. The request must be refused before
    // the driver is called, since copying 4 bytes would read past the block.
    call.body = FirmwareRequest::ForFirmware(0, 4, 0x15, ADDRESS_CONTROLLER);
    call.record.command = REQ_FIRMWARE;
    call.record.requestClass = CLASS_FIRMWARE;
    call.record.dataLength = 64;
    call.record.data = call.body.Span();
    call.record.block1 = small;
    EXPECT_EQ(LocalRequest(h, 0, call.record), 0x10000001u);
    EXPECT_TRUE(Controls().empty());
}

// The second block follows the first directly, without padding: after the 76 bytes of command head
// and body come 3 bytes of one and 2 of two.
TEST_F(LocalTransportTest, RawCommandSendsBothBlocksInOrderAndCopiesThemBack) {
    const SystemHandle h = Open("default");
    std::array<uint8_t, 3> one = {0xA1, 0xA2, 0xA3};
    std::array<uint8_t, 2> two = {0xB1, 0xB2};
    FirmwareRequest body;
    body.SetService(2);
    body.SetBlock1Length(3);
    body.SetBlock2Length(2);
    body.bytes[40] = 0xC7;  // raw command bytes travel untouched
    RequestRecord r;
    r.command = REQ_FIRMWARE;
    r.requestClass = CLASS_RAW_COMMAND;
    r.dataLength = 64;
    r.data = body.Span();
    r.block1 = one;
    r.block2 = two;
    (void)LocalRequest(h, 0, r);  // what is sent is under test, not the answer
    const auto calls = Controls(DRV_FIRMWARE_COMMAND);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fwClass, 3);
    EXPECT_EQ(calls[0].dataLength, 3u);
    EXPECT_EQ(calls[0].dataLength2, 2u);
    const auto data = DataOf(calls[0]);
    ASSERT_EQ(data.size(), 76u + 5u);
    EXPECT_EQ(data[2], 3);
    // The body starts 12 bytes into the data, so its byte 40 is found at 52.
    EXPECT_EQ(data[12 + 40], 0xC7);
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 76, data.end()),
              (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xB1, 0xB2}));
}

TEST_F(LocalTransportTest, FirmwareBodyShorterThanSixtyFourBytes) {
    const SystemHandle h = Open("default");
    FirmwareRequest body = FirmwareRequest::ForFirmware(0xFFFFFFFF, 0, 0x7F, ADDRESS_CONTROLLER);
    // Lies beyond the 20 bytes that are sent, so the driver must see 0 here. The body keeps its
    // place of 64 bytes in the buffer and the part not covered by dataLength is zero.
    body.bytes[50] = 0xEE;
    RequestRecord r;
    r.command = REQ_FIRMWARE;
    r.requestClass = CLASS_FIRMWARE;
    r.dataLength = 20;  // only the head up to the address word is sent
    r.data = body.Span();
    (void)LocalRequest(h, 0, r);  // what is sent is under test, not the answer
    const auto calls = Controls(DRV_FIRMWARE_COMMAND);
    ASSERT_EQ(calls.size(), 1u);
    const auto data = DataOf(calls[0]);
    EXPECT_EQ(calls[0].subOpcode, 0x7Fu);
    EXPECT_EQ(data[12 + 50], 0);
}

// Fixes the complete driver buffer byte by byte. A change in field order, width or byte order
// shows up here even if the simulated driver would still accept the request.
TEST_F(LocalTransportTest, GoldenFirmwareBuffer) {
    const SystemHandle h = Open("default");
    std::array<uint8_t, 1> alarm = {0xA5};
    FirmwareCall call;
    MakeFirmware(call, 0x16, alarm, 0x11223344);
    ASSERT_EQ(LocalRequest(h, 0, call.record), RESULT_OK);
    std::vector<uint8_t> golden = {
        28,   0,    0,    0,    't',  'e',  'z', 'x', '0', '0', '0', 0,               // header length, signature
        60,   0,    0,    0,    0x0E, 0x4C, 0,   0,   0,   0,   0,   0, 77, 0, 0, 0,  // timeout, code, return, length
        0,    0,    9,    0,    1,    0,    0,   0,   0,   0,   0,   0,   // controller, class, 1, status, info
        0x44, 0x33, 0x22, 0x11, 0,    0,    0,   0,   5,   0,   1,   0,   // parameter, reserved, service, length
        0x16, 0,    0,    0,    0xFF, 0xFF, 0,   0,   0,   0,   0,   0};  // sub-opcode, address, data pointer
    // Fills the rest of the 64-byte body with zeros. The single data byte then lands at offset
    // 104, and 76 + 1 = 77 is the length in the header above.
    golden.resize(28 + 76, 0);
    golden.push_back(0xA5);
    const auto calls = Controls(DRV_FIRMWARE_COMMAND);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].input, golden);
    EXPECT_EQ(calls[0].subOpcode, 0x16u);
    EXPECT_EQ(calls[0].addressWord, 0xFFFFu);
    EXPECT_EQ(calls[0].parameter, 0x11223344u);
    // Was 0xA5 before the call, so the 0 can only have come from the answer copied back.
    EXPECT_EQ(alarm[0], 0) << "the firmware's answer comes back";
}

// Expected buffer of an identity request: the 28-byte header announces 17 data bytes, which start
// with the driver's controller number, low byte first, and are zero after that.
std::vector<uint8_t> IdentityGolden(uint16_t driverController) {
    std::vector<uint8_t> g = {28, 0, 0,    0,    't', 'e', 'z', 'x', '0', '0', '0', 0, 60, 0,
                              0,  0, 0x02, 0x4C, 0,   0,   0,   0,   0,   0,   17,  0, 0,  0};
    g.push_back(static_cast<uint8_t>(driverController));
    g.push_back(static_cast<uint8_t>(driverController >> 8));
    g.resize(28 + 17, 0);
    return g;
}

TEST_F(LocalTransportTest, GoldenIdentityBufferWithAndWithoutTheFixUp) {
    struct Case {
        const char* word13;
        std::array<uint8_t, 16> identity;
    };
    // The word itself appears in bytes 12 and 13 as 00 02 or 00 06. The answers differ further in
    // byte 2 and in bytes 10 and 11, although the request sent is the same in both cases.
    const Case cases[] = {
        {"word13 = 0x0200", {0x20, 0x02, 0xFE, 0, 0x20, 0x61, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x02, 0x08, 0x00}},
        {"word13 = 0x0600", {0x20, 0x02, 0xFD, 0, 0x20, 0x61, 0, 0, 0, 0, 0x08, 0x60, 0x00, 0x06, 0x08, 0x00}},
    };
    for (const Case& c : cases) {
        SeedEdited("default", "word13 = 0x0200", c.word13);
        uint8_t access = 0;
        SystemHandle h = NO_SYSTEM;
        ASSERT_EQ(LocalOpen("Local_Sys", access, h, "", ""), RESULT_OK);
        ClearJournal();
        std::array<uint8_t, 16> id;
        // A fill that differs from the expected answers, so a byte that is not written is noticed.
        id.fill(0xEE);
        RequestRecord r = Direct(REQ_CONTROLLER_IDENTITY, 0, 0, id);
        ASSERT_EQ(LocalRequest(h, 0, r), RESULT_OK);
        EXPECT_EQ(id, c.identity) << c.word13;
        const auto calls = Controls(DRV_CONTROLLER_INFO);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].input, IdentityGolden(0)) << c.word13;
        (void)LocalClose(h);  // each case opens its own handle
    }
}

TEST_F(LocalTransportTest, FixedAnswersNeedRoomAndWriteNothingWithout) {
    const SystemHandle h = Open("default");
    struct Case {
        uint16_t command;
        size_t room;
    };
    // Apart from the last, each room is one byte short of what the command's answer needs: 16, 16,
    // 294, 69 and 15 bytes. The check comes before the driver call, so a refused request has no
    // effect there and leaves the caller's bytes alone.
    const Case cases[] = {{REQ_CONTROLLER_IDENTITY, 15}, {REQ_DRIVER_STATISTICS, 15},
                          {REQ_READ_EVENT, 293},         {REQ_OS_INFO, 68},
                          {REQ_SYSTEM_INFO, 14},         {REQ_CONTROLLER_IDENTITY, 0}};
    for (const Case& c : cases) {
        ClearJournal();
        std::vector<uint8_t> data(c.room, 0xCC);
        RequestRecord r = Direct(c.command, 0, 0, data);
        EXPECT_EQ(LocalRequest(h, 0, r), 0x10000001u) << c.command << " with " << c.room;
        EXPECT_EQ(data, std::vector<uint8_t>(c.room, 0xCC));
        EXPECT_TRUE(Controls().empty());
    }
    // A record that claims more than its block holds is refused the same way.
    std::vector<uint8_t> data(10, 0xCC);
    RequestRecord r = Direct(REQ_CONTROLLER_IDENTITY, 0, 0, data);
    // The claimed length would be enough but the span holds 10 bytes. Both have to be checked, or
    // the answer would be written past the block.
    r.dataLength = 16;
    EXPECT_EQ(LocalRequest(h, 0, r), 0x10000001u);
    EXPECT_EQ(data, std::vector<uint8_t>(10, 0xCC));
}

// The platform byte is 4 for NT and 5 for Windows 9x, while the text is the same for both. Byte
// 68, the last of the record, has to be zero.
TEST_F(LocalTransportTest, OsInfoFromTheOperatingSystem) {
    struct Case {
        const char* sample;
        uint8_t platform;
        uint8_t major;
        uint8_t minor;
        uint16_t build;
    };
    for (const Case c : {Case{"default", 4, 5, 0, 2195}, Case{"win9x", 5, 4, 10, 2222}}) {
        const SystemHandle h = Open(c.sample);
        std::vector<uint8_t> data(69, 0xCC);
        RequestRecord r = Direct(REQ_OS_INFO, 0, 0, data);
        ASSERT_EQ(LocalRequest(h, 0, r), RESULT_OK) << c.sample;
        const OsInfo info = DecodeOsInfo(data);
        EXPECT_EQ(info, (OsInfo{c.platform, c.major, c.minor, c.build, "Windows 9x/NT/2000"})) << c.sample;
        EXPECT_EQ(data[68], 0);
        EXPECT_TRUE(Controls().empty()) << "answered without the driver";
        (void)LocalClose(h);  // each case opens its own handle
    }
    const SystemHandle h = Open("default");
    // Written after the open, which would itself fail with 0x80000003 if the version could not be
    // read. At this point the same failure is reported by the request, as 0x1000FFFF.
    WriteOsFile("platform = nt\nfail = version\n");
    std::vector<uint8_t> data(69, 0);
    RequestRecord r = Direct(REQ_OS_INFO, 0, 0, data);
    EXPECT_EQ(LocalRequest(h, 0, r), 0x1000FFFFu);
}

// processorCount reports the processors of the machine, while the number of entries also depends
// on the room: two processors give one entry in 15 bytes and two in 22. Spare room adds no
// entries, as the case with 40 bytes and one processor shows.
TEST_F(LocalTransportTest, SystemInfoDescribesAsManyProcessorsAsFit) {
    struct Case {
        const char* os;
        size_t room;
        uint16_t count;
        size_t entries;
        ProcessorEntry entry;
    };
    const char* base = "platform = nt\nmemory_kb = 524288\n";
    // Architecture 0 becomes kind 1. Its level 0 is replaced by one taken from the type, so 486
    // gives 4, and levels 2 and 15 both give 6. Other architectures keep the low byte of the
    // level: 0x1234 gives 0x34. The revision is split into its two bytes, 0xABCD into 0xAB and
    // 0xCD, and the unknown architecture 9 becomes kind 0.
    const Case cases[] = {
        {"processors = 2\narchitecture = 0\ntype = 586\nlevel = 6\nrevision = 0x0801\n", 15, 2, 1, {1, 6, 0, 8, 1}},
        {"processors = 2\narchitecture = 0\ntype = 586\nlevel = 6\nrevision = 0x0801\n", 22, 2, 2, {1, 6, 0, 8, 1}},
        {"processors = 1\narchitecture = 0\ntype = 586\nlevel = 6\nrevision = 0x0801\n", 40, 1, 1, {1, 6, 0, 8, 1}},
        {"processors = 1\narchitecture = 0\ntype = 586\nlevel = 0\nrevision = 0\n", 15, 1, 1, {1, 5, 0, 0, 0}},
        {"processors = 1\narchitecture = 0\ntype = 486\nlevel = 0\nrevision = 0\n", 15, 1, 1, {1, 4, 0, 0, 0}},
        {"processors = 1\narchitecture = 0\ntype = 386\nlevel = 0\nrevision = 0\n", 15, 1, 1, {1, 3, 0, 0, 0}},
        {"processors = 1\narchitecture = 0\ntype = 586\nlevel = 15\nrevision = 0\n", 15, 1, 1, {1, 6, 0, 0, 0}},
        {"processors = 1\narchitecture = 0\ntype = 586\nlevel = 2\nrevision = 0\n", 15, 1, 1, {1, 6, 0, 0, 0}},
        {"processors = 1\narchitecture = 2\ntype = 21064\nlevel = 0x1234\nrevision = 0xABCD\n",
         15,
         1,
         1,
         {2, 0x34, 0, 0xAB, 0xCD}},
        {"processors = 1\narchitecture = 1\nlevel = 4\nrevision = 0\n", 15, 1, 1, {4, 4, 0, 0, 0}},
        {"processors = 1\narchitecture = 3\nlevel = 7\nrevision = 0\n", 15, 1, 1, {3, 7, 0, 0, 0}},
        {"processors = 1\narchitecture = 9\nlevel = 7\nrevision = 0\n", 15, 1, 1, {0, 7, 0, 0, 0}},
    };
    const SystemHandle h = Open("default");
    for (const Case& c : cases) {
        // The system is opened once and this file is rewritten for each case, so the request must
        // query the operating system anew and not use values kept from the open.
        WriteOsFile(std::string(base) + c.os);
        std::vector<uint8_t> data(c.room, 0xCC);
        RequestRecord r = Direct(REQ_SYSTEM_INFO, 0, 0, data);
        ASSERT_EQ(LocalRequest(h, 0, r), RESULT_OK) << c.os;
        const SystemInfo info = DecodeSystemInfo(data);
        EXPECT_EQ(info.memoryKb, 524288u);
        EXPECT_EQ(info.processorCount, c.count) << c.os;
        ASSERT_EQ(info.processors.size(), c.entries) << c.os;
        for (const ProcessorEntry& p : info.processors) EXPECT_EQ(p, c.entry) << c.os;
        // Both bytes held 0xCC before the call, so the transport has to write zeros there and may
        // not skip them.
        EXPECT_EQ(data[11], 0);
        EXPECT_EQ(data[14], 0);
    }
}

TEST_F(LocalTransportTest, CommandsNoTransportServes) {
    const SystemHandle h = Open("default");
    // These numbers must be refused as unknown commands, with 0x80000003, before the driver is
    // involved.
    for (uint16_t command : {uint16_t{4}, uint16_t{5}, uint16_t{0}, uint16_t{0x13}, uint16_t{0x16}, uint16_t{0x21}}) {
        std::array<uint8_t, 24> data{};
        RequestRecord r = Direct(command, 0, 0, data);
        EXPECT_EQ(LocalRequest(h, 0, r), 0x80000003u) << command;
    }
    EXPECT_TRUE(Controls().empty());
}

TEST_F(LocalTransportTest, DriverBlocksOfTheDirectCommands) {
    const SystemHandle h = Open("default");
    // Two drive numbers, 1 and 2, as 16-bit words with the low byte first.
    std::array<uint8_t, 4> drives = {0x01, 0x00, 0x02, 0x00};
    std::array<uint8_t, 16> stats{};
    std::array<uint8_t, 294> event{};
    struct Case {
        const char* what;
        uint16_t command;
        uint8_t cls;
        uint32_t parameter;
        std::span<uint8_t> data;
        uint32_t controlCode;
        std::vector<uint8_t> sent;  // the data after the header; empty: check only the length
        uint32_t length;
    };
    std::vector<uint8_t> eventSent = {2,    0,    0,    0,
                                      0x78, 0x56, 0x34, 0x12};  // read mode 2: the driver refuses modes it lacks
    // Eight bytes of read mode and handle plus the 294 bytes of the record, which are zero because
    // the event array is.
    eventSent.resize(302, 0);
    // Class 2 comes first, then the lower three bytes of the parameter from high to low, AB CD EF,
    // then its low word with the low byte first, EF CD. With 16 bytes of room for the answer this
    // makes 22.
    std::vector<uint8_t> statsSent = {2, 0xAB, 0xCD, 0xEF, 0xEF, 0xCD};
    statsSent.resize(22, 0);
    // Shows how much of class and parameter each command passes on. The version request sends the
    // low word, so 0x00019876 becomes 76 98; suspending a channel sends the low byte of 0x0102;
    // the configuration notice sends neither and has no data at all.
    const Case cases[] = {
        {"version", REQ_DRIVER_VERSION, 0, 0x00019876, {}, DRV_VERSION, {0x76, 0x98}, 2},
        {"suspend drives", REQ_SUSPEND_DRIVES, 1, 0, drives, DRV_SUSPEND_DRIVES, {0, 0, 1, 2, 1, 0, 2, 0, 0, 0}, 10},
        {"suspend channel", REQ_SUSPEND_CHANNEL, 0, 0x0102, {}, DRV_SUSPEND_CHANNEL, {0, 0, 0, 0x02}, 4},
        {"statistics", REQ_DRIVER_STATISTICS, 2, 0x00ABCDEF, stats, DRV_STATISTICS, statsSent, 22},
        {"event", REQ_READ_EVENT, 2, 0x12345678, event, DRV_READ_EVENT, eventSent, 302},
        {"config changed", REQ_CONFIG_CHANGED, 9, 0x1234, {}, DRV_CONFIG_CHANGED, {}, 0},
    };
    for (const Case& c : cases) {
        ClearJournal();
        RequestRecord r = Direct(c.command, c.cls, c.parameter, c.data);
        EXPECT_EQ(LocalRequest(h, 0, r), RESULT_OK) << c.what;
        const auto calls = Controls(c.controlCode);
        ASSERT_EQ(calls.size(), 1u) << c.what;
        EXPECT_EQ(calls[0].srbLength, c.length) << c.what;
        EXPECT_EQ(DataOf(calls[0]), c.sent) << c.what;
    }
}

// The driver's 16-bit version comes back in the request's parameter and is widened as a signed
// number: 0x0203 stays as it is, but 0x8001 has its top bit set and becomes 0xFFFF8001.
TEST_F(LocalTransportTest, DriverVersionIsSignExtended) {
    struct Case {
        const char* line;
        uint32_t parameter;
    };
    for (const Case c : {Case{"driver_version = 0x0203", 0x0203}, Case{"driver_version = 0x8001", 0xFFFF8001}}) {
        SeedEdited("default", "driver_version = 0x0203", c.line);
        uint8_t access = 0;
        SystemHandle h = NO_SYSTEM;
        ASSERT_EQ(LocalOpen("Local_Sys", access, h, "", ""), RESULT_OK);
        RequestRecord r = Direct(REQ_DRIVER_VERSION, 0, 0, {});
        ASSERT_EQ(LocalRequest(h, 0, r), RESULT_OK);
        EXPECT_EQ(r.parameter, c.parameter) << c.line;
        (void)LocalClose(h);  // each case opens its own handle
    }
    const SystemHandle h = Open("default");
    // A return code wider than 16 bits is cut to its low half before 0x10000000 is added. The
    // parameter must keep 0x77, since a failed request delivers no version.
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::ReturnCode, 1, 0x00070005, -1, DRV_VERSION}));
    RequestRecord r = Direct(REQ_DRIVER_VERSION, 0, 0x77, {});
    EXPECT_EQ(LocalRequest(h, 0, r), 0x10000005u) << "the low half of the return code";
    EXPECT_EQ(r.parameter, 0x77u);
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::FailCall, 1, 0, -1, DRV_VERSION}));
    EXPECT_EQ(LocalRequest(h, 0, r), 0x1000FFFFu);
    // Two requests, two calls: the failed one was not repeated, unlike a firmware command.
    EXPECT_EQ(Controls(DRV_VERSION).size(), 2u) << "only firmware commands are tried again";
}

TEST_F(LocalTransportTest, EventRecordComesBackWithTimes) {
    const SystemHandle h = Open("default");
    std::array<uint8_t, 294> event;
    // Makes sure the zeros checked below were written by the request and were not there before.
    event.fill(0x11);
    RequestRecord r = Direct(REQ_READ_EVENT, 0, 0x0000CAFE, event);
    ASSERT_EQ(LocalRequest(h, 0, r), RESULT_OK);
    // The simulated buffer is empty: a record without times comes back as it is.
    EXPECT_EQ(event, (std::array<uint8_t, 294>{}));
    EXPECT_EQ(r.parameter, 0x0000CAFEu);
}

// The driver gives the age of an event, and the time is now minus that age: 25 at 1000 becomes
// 975. An age of 0 means that there is no time and must stay 0, otherwise an empty record would
// seem to have happened now.
TEST(EventAgesTest, NonZeroAgesBecomeTimes) {
    struct Case {
        uint32_t first;
        uint32_t second;
        uint32_t now;
        uint32_t timeFirst;
        uint32_t timeSecond;
    };
    const Case cases[] = {{0, 0, 1000, 0, 0},
                          {10, 0, 1000, 990, 0},
                          {0, 25, 1000, 0, 975},
                          {1, 2, 1000, 999, 998},
                          {1000, 0, 1000, 0, 0}};
    for (const Case& c : cases) {
        std::array<uint8_t, 294> record;
        // The bytes after the two times must keep this fill, which shows that the conversion
        // touches the first 8 bytes and nothing behind them.
        record.fill(0x5C);
        PutU32(record, 0, c.first);
        PutU32(record, 4, c.second);
        EventAgesToTimes(record, c.now);
        EXPECT_EQ(GetU32(record, 0), c.timeFirst);
        EXPECT_EQ(GetU32(record, 4), c.timeSecond);
        EXPECT_EQ(record[8], 0x5C);
        EXPECT_EQ(record[293], 0x5C);
    }
}

// count goes in as the room in the array and comes out as the number of systems found, which is 1
// even if there was no room for it. A caller must therefore not take the returned count as the
// number of entries written.
TEST(LocalEnumerateTest, OneLocalSystemWhateverTheRoom) {
    std::array<SystemEntry, 3> entries;
    // Old contents in the first entry, so the test shows that both the name and the answered flag
    // are overwritten.
    entries[0].SetName("someone");
    entries[0].answeredFlag = 1;
    uint32_t count = 3;
    EXPECT_EQ(LocalEnumerateSystems(entries, count), RESULT_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(entries[0].localFlag, 1);
    EXPECT_EQ(entries[0].answeredFlag, 0);
    EXPECT_EQ(entries[0].Name(), "Local_Sys");
    // With no room the entry must stay as it was, although the array passed in does have space.
    count = 0;
    entries[0].SetName("untouched");
    EXPECT_EQ(LocalEnumerateSystems(entries, count), RESULT_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(entries[0].Name(), "untouched");
}

}  // namespace
}  // namespace ctrlaccess
