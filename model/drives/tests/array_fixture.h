/*
 * Builds the scripted controller and the array that the array tests work on. Use() fills a shared
 * FakeArray, ties the answers to it, installs the script, constructs the controller, refreshes the
 * array and clears the request log, so a test sees only its own requests. The answers look at the
 * FakeArray when a request arrives, so a test can change its record or callback through fake_
 * later on. Use() has to run before Array() or AddLogical(), and a further call starts over with a
 * new controller.
 */
#pragma once
// An array drive of a scripted controller whose record the test owns: the array record
// read answers with `array`, the pool access read with 0, and the parity verify command is
// answered by `verify`, which sees the command word and may change the record.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "access/byte_order.h"
#include "model/abs_codes.h"
#include "model/controller/child_array_access.h"
#include "model/controller/controller.h"
#include "model/drives/array_drive.h"
#include "model/testing/scripted_fixture.h"

namespace model::testing {

// Tests compare these numbers with a request's subOpcode through Ops(); wrapped in Firmware() they
// select scripted answers and logged requests.
inline constexpr uint32_t OP_READ_ARRAY = 0x10000012;
inline constexpr uint32_t OP_WRITE_ARRAY = 0x10000028;
inline constexpr uint32_t OP_ARRAY_NAME = 0x10000013;
inline constexpr uint32_t OP_POOL_ACCESS = 0x1000000A;
inline constexpr uint32_t OP_VERIFY = 0x1000001C;
inline constexpr uint32_t OP_ADD_ARRAY_HOT_FIX = 0x10000015;
inline constexpr uint32_t OP_REMOVE_ARRAY_HOT_FIX = 0x10000016;
inline constexpr uint32_t OP_ADD_POOL_HOT_FIX = 0x60;
inline constexpr uint32_t OP_REMOVE_HOST_DRIVE = 0x10010004;
inline constexpr uint32_t OP_WRITE_HOST_LIST = 0x10010003;
inline constexpr uint32_t OP_REACHABLE = 0x1000002C;
inline constexpr uint32_t OP_SET_CAPACITY = 0x1000002D;
inline constexpr uint32_t OP_MIGRATE_FROM_0 = 0x1000002E;
inline constexpr uint32_t OP_MIGRATE = 0x1000002A;
inline constexpr uint32_t OP_EXPAND_PROGRESS = 0x1000002B;
inline constexpr uint32_t OP_BUILD_PROGRESS = 0x1000001A;
inline constexpr ctrlaccess::ResultCode kFirmwareRefusal = 0x0100FFF9;

struct FakeArray {
    ArrayRecord record;
    std::function<ctrlaccess::ResultCode(uint32_t command, std::span<uint8_t> answer)> verify;
};

class ArrayFixture : public ScriptedFixture {
protected:
    // The polling policy is shared state outside the fixture. Five attempts 1 ms apart keep the
    // bounded waits short, and TearDown() must put the default back for tests that follow.
    void SetUp() override { ArrayPolling() = ArrayPollPolicy{5, std::chrono::milliseconds(1)}; }
    void TearDown() override {
        ArrayPolling() = ArrayPollPolicy{};
        // The controller is destroyed before the base fixture takes down its own state.
        controller_.reset();
        ScriptedFixture::TearDown();
    }

    // Level `level`, state `state`, components 10, 11, 12 (`dataCount` data ones).
    static ArrayRecord Record(uint8_t level, uint8_t state, uint32_t capacity = 300000, uint8_t dataCount = 2) {
        ArrayRecord r;
        r.SetU8(0, level);
        r.SetU8(1, dataCount);
        r.SetU8(2, state);
        r.SetU8(3, 10);
        r.SetU32(4, 0xA0A1A2A3);
        r.SetU32(8, capacity);
        const char name[] = "RAID5";
        // The bound leaves out the terminating null, so just the five letters are written from
        // offset 24.
        for (size_t i = 0; i + 1 < sizeof name; ++i) r.SetU8(24 + i, static_cast<uint8_t>(name[i]));
        for (uint8_t i = 0; i < 3; ++i) r.SetU8(ArrayRecord::ComponentAt(i), static_cast<uint8_t>(10 + i));
        // The end entry closes the list right after the three components; the count at 316 has to
        // agree with it.
        r.SetU8(ArrayRecord::ComponentAt(3), ARRAY_END_ENTRY);
        r.SetU8(ArrayRecord::ComponentAt(3) + 1, ARRAY_END_ENTRY);
        r.SetU16(316, 3);
        return r;
    }

    // A controller of firmware x.`minor`; `change` adds or replaces answers.
    void Use(const ArrayRecord& record, uint8_t minor = 0x21,
             const std::function<void(ScriptedController&)>& change = {}) {
        // A new object for each call keeps changes of an earlier case out. The answers hold their
        // own shared pointer, so it lives as long as they do.
        fake_ = std::make_shared<FakeArray>();
        fake_->record = record;
        fake_->verify = [](uint32_t, std::span<uint8_t>) { return ctrlaccess::ResultCode{0}; };
        ControllerScript script;
        // The minor is the low byte: the default 0x21 gives version 0x0221.
        script.firmwareVersion = 0x0200u | minor;
        ScriptedController c = BuildController(script);
        std::shared_ptr<FakeArray> fake = fake_;
        c.answers[Firmware(OP_READ_ARRAY)] = [fake](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
            const auto bytes = fake->record.Span();
            std::copy(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(std::min(bytes.size(), data.size())),
                      data.begin());
            return ctrlaccess::ResultCode{0};
        };
        c.answers[Firmware(OP_POOL_ACCESS)] = Reply({0, 0, 0, 0});
        c.answers[Firmware(OP_VERIFY)] = [fake](const ScriptedRequest& r, std::span<uint8_t> data, uint32_t&) {
            return fake->verify(ctrlaccess::GetU32(r.data, 0), data);
        };
        for (uint32_t op :
             {OP_WRITE_ARRAY, OP_ARRAY_NAME, OP_ADD_ARRAY_HOT_FIX, OP_REMOVE_ARRAY_HOT_FIX, OP_ADD_POOL_HOT_FIX,
              OP_REMOVE_HOST_DRIVE, OP_WRITE_HOST_LIST, OP_SET_CAPACITY, OP_MIGRATE_FROM_0, OP_MIGRATE})
            c.answers[Firmware(op)] = Reply({});
        // `change` runs after the defaults, so it can replace them, and before the script is
        // installed, so the constructor already meets its answers.
        if (change) change(c);
        InstallControllers({c});
        controller_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        // A failed ASSERT here leaves only Use(), not the test that called it.
        ASSERT_EQ(controller_->status, 0u);
        // The components become logical drives 0 to 2, matching logicalIndices below. Each gets
        // half the capacity, 150000 sectors of the default 300000.
        for (uint16_t n = 10; n < 13; ++n) AddLogical(n, record.capacity() / 2, false);
        CArrayDrive& a = Editable(controller_->arrayDrives).emplace_back();
        a.number = 10;
        a.controller = controller_.get();
        a.controllerNumber = 0;
        a.logicalIndices = {0, 1, 2};
        ASSERT_TRUE(a.Refresh());
        ScriptedTransport::ClearLog();
    }

    // A logical drive as the scan leaves it; returns its index.
    int32_t AddLogical(uint16_t number, uint32_t capacity, bool hostDrive, uint32_t kind = LOGICAL_KIND_DISK) {
        CLogicalDrive& d = model::Editable(controller_->logicalDrives).emplace_back();
        d.number = number;
        d.kind = kind;
        d.record.SetU32(24, capacity);
        d.controller = controller_.get();
        // The index is set without creating a host drive; a test that needs the object adds it to
        // the controller itself.
        if (hostDrive) d.hostDriveIndices = {0};
        return static_cast<int32_t>(controller_->logicalDrives.size()) - 1;
    }

    CArrayDrive& Array() { return controller_->arrayDrives.front(); }
    // Keeps the low 16 bits, so kFirmwareRefusal gives 0xFFF9.
    static uint16_t Code(ctrlaccess::ResultCode rc) { return static_cast<uint16_t>(rc & 0xFFFF); }
    static std::vector<uint32_t> Ops() {
        std::vector<uint32_t> out;
        for (const ScriptedRequest& r : ScriptedTransport::Requests()) out.push_back(r.subOpcode);
        return out;
    }
    static size_t Count(uint32_t op) { return RequestsOf(Firmware(op)).size(); }

    std::shared_ptr<FakeArray> fake_;
    std::unique_ptr<CController> controller_;
};

}  // namespace model::testing
