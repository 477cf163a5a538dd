// A program that registers no driver backend runs as on a machine without the controller
// driver: no device opens, and the machine check has no controllers to load.

#include <string>

#include <gtest/gtest.h>

#include "platform/driver/driver.h"

namespace {

namespace drv = platform::driver;

TEST(DriverAbsent, NoDeviceOpens) {
    for (const char* name : {"\\\\.\\Scsi0:", "\\\\.\\Scsi3:", "\\\\.\\Scsi15:", "\\\\.\\riruvi", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(drv::OpenDevice(name), drv::INVALID_DEVICE_HANDLE);
    }
}

TEST(DriverAbsent, CallsOnAnyHandleFail) {
    uint8_t byte = 0;
    uint32_t returned = 7;
    for (drv::DeviceHandle h : {drv::INVALID_DEVICE_HANDLE, drv::DeviceHandle{0x100}, drv::DeviceHandle{0x101}}) {
        SCOPED_TRACE(h);
        EXPECT_FALSE(drv::DeviceIoControl(h, drv::IOCTL_PRESENCE_PROBE_9X, &byte, 1, 1, &returned));
        EXPECT_EQ(returned, 0u);
        EXPECT_FALSE(drv::CloseDevice(h));
    }
}

TEST(DriverAbsent, MachineCheckPassesWithNothingToLoad) {
    std::string error;
    EXPECT_TRUE(drv::CheckMachineReady(error)) << error;
    EXPECT_TRUE(error.empty()) << error;
}

}  // namespace
