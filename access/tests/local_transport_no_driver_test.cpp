// The local transport in a program that registered no driver backend: the local system opens
// with no controllers, as on a machine without the controller driver (or with a driver that
// finds none), and no request reaches a controller.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

#include "access/local_transport.h"
#include "access/request_record.h"
#include "access/result_code.h"
#include "access/transport.h"

namespace ctrlaccess {
namespace {

TEST(LocalTransportWithoutDriver, OpensWithNoControllers) {
    uint8_t access = 0xFF;
    SystemHandle h = NO_SYSTEM;
    ASSERT_EQ(LocalOpen(LOCAL_SYSTEM_NAME, access, h, "", ""), RESULT_OK);
    EXPECT_EQ(h, LOCAL_HANDLE_NT);
    EXPECT_EQ(access, 0);
    uint32_t count = 99;
    EXPECT_EQ(LocalControllerCount(h, count), RESULT_OK);
    EXPECT_EQ(count, 0u);
    for (const auto& slot : LocalHandleSlots()) EXPECT_EQ(slot.handle, platform::driver::INVALID_DEVICE_HANDLE);
    uint8_t byte = 0;
    RequestRecord r;
    r.command = REQ_DRIVER_VERSION;
    r.data = std::span<uint8_t>(&byte, 0);
    EXPECT_EQ(LocalRequest(h, 0, r), 0x80000001u);
    EXPECT_EQ(LocalClose(h), RESULT_OK);
}

}  // namespace
}  // namespace ctrlaccess
