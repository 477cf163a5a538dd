// The driver stand-in over a backend of the test's own: every call reaches the registered
// backend unchanged, the caller's buffer itself with its sizes, and the backend's answer comes
// back as it gave it.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/driver/driver.h"
#include "platform/driver/driver_backend.h"

namespace {

namespace drv = platform::driver;

// Keeps the opened name, so that the device the driver hands back with a later Close or Control
// call can be told apart from others.
struct FakeDevice final : drv::BackendDevice {
    explicit FakeDevice(std::string n) : name(std::move(n)) {}
    std::string name;
};

// Opens the names in `devices`; each control call writes `answer` over the buffer's start.
class FakeBackend final : public drv::DriverBackend {
public:
    // The attempt is recorded before the name is looked up, so a refused open appears in `opens`
    // too. The null result is what OpenDevice turns into INVALID_DEVICE_HANDLE.
    std::shared_ptr<const drv::BackendDevice> Open(std::string_view name, bool, drv::DeviceHandle handle) override {
        opens.push_back({std::string(name), handle});
        for (const auto& d : devices)
            if (d == name) return std::make_shared<const FakeDevice>(d);
        return nullptr;
    }
    // The downcast holds because Open creates no other kind of device than FakeDevice.
    void Close(const drv::BackendDevice& device, drv::DeviceHandle handle) override {
        closes.push_back({static_cast<const FakeDevice&>(device).name, handle});
    }
    bool CheckMachine(std::string* error) override {
        ++checks;
        if (!checkError.empty()) *error = checkError;
        return checkError.empty();
    }
    bool Control(const drv::BackendDevice& device, drv::DeviceHandle handle, uint32_t controlCode, void* buffer,
                 uint32_t inSize, uint32_t outSize, uint32_t* bytesReturned) override {
        Call c{static_cast<const FakeDevice&>(device).name, handle, controlCode, buffer, inSize, outSize, {}};
        // The input must be copied before the answer is written: both use the same buffer, and the
        // record would otherwise show answer bytes.
        c.input.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + inSize);
        controls.push_back(c);
        // No more than the caller's buffer holds; an empty answer writes nothing.
        const size_t written = std::min<size_t>(answer.size(), outSize);
        // data() of an empty vector may be null, which memcpy must not be given even for zero
        // bytes.
        if (written > 0) std::memcpy(buffer, answer.data(), written);
        if (bytesReturned) *bytesReturned = static_cast<uint32_t>(written);
        return succeed;
    }

    struct Named {
        std::string name;
        drv::DeviceHandle handle;
    };
    struct Call {
        std::string device;
        drv::DeviceHandle handle;
        uint32_t code;
        // Kept only to compare addresses; the bytes that went in are in `input`.
        void* buffer;
        uint32_t inSize, outSize;
        std::vector<uint8_t> input;
    };
    std::vector<std::string> devices;
    std::vector<Named> opens, closes;
    std::vector<Call> controls;
    std::vector<uint8_t> answer;
    std::string checkError;
    int checks = 0;
    bool succeed = true;
};

// Created on first use and never deleted, because the driver keeps a plain pointer to the
// registered backend until the process ends.
FakeBackend& Backend() {
    static FakeBackend* backend = new FakeBackend;
    return *backend;
}

class DriverBackendTest : public ::testing::Test {
protected:
    // Every test registers the same object, which the driver accepts again. The state is then
    // reset by assignment, which keeps the object's address; a newly created backend would be
    // refused from the second test on.
    void SetUp() override {
        ASSERT_TRUE(drv::RegisterDriverBackend(Backend()));
        Backend() = FakeBackend{};
        Backend().devices = {"\\\\.\\Scsi2:", "\\\\.\\riruvi"};
    }
};

// A handle number is taken before the backend is asked, so the refused open uses one up too: if h
// is 0x100, the Scsi3 attempt gets 0x101 and `again` is 0x102.
TEST_F(DriverBackendTest, OpenGoesToTheBackendWithTheHandleItWillHave) {
    const drv::DeviceHandle h = drv::OpenDevice("\\\\.\\Scsi2:");
    ASSERT_NE(h, drv::INVALID_DEVICE_HANDLE);
    EXPECT_EQ(drv::OpenDevice("\\\\.\\Scsi3:"), drv::INVALID_DEVICE_HANDLE) << "a device the backend lacks";
    const drv::DeviceHandle again = drv::OpenDevice("\\\\.\\Scsi2:");
    EXPECT_NE(again, h) << "each open gives a handle of its own";
    ASSERT_EQ(Backend().opens.size(), 3u);
    EXPECT_EQ(Backend().opens[0].name, "\\\\.\\Scsi2:");
    EXPECT_EQ(Backend().opens[0].handle, h);
    EXPECT_EQ(Backend().opens[1].name, "\\\\.\\Scsi3:");
    EXPECT_EQ(Backend().opens[2].handle, again);
    EXPECT_TRUE(drv::CloseDevice(h));
    EXPECT_TRUE(drv::CloseDevice(again));
}

TEST_F(DriverBackendTest, ControlHandsOverTheCallersBufferAndItsAnswer) {
    const drv::DeviceHandle h = drv::OpenDevice("\\\\.\\riruvi");
    ASSERT_NE(h, drv::INVALID_DEVICE_HANDLE);
    std::vector<uint8_t> buffer = {1, 2, 3, 4, 5, 6, 7, 8};
    Backend().answer = {0xA0, 0xA1, 0xA2};
    uint32_t returned = 99;
    EXPECT_TRUE(drv::DeviceIoControl(h, drv::IOCTL_SCSI_MINIPORT, buffer.data(), 5, 8, &returned));
    ASSERT_EQ(Backend().controls.size(), 1u);
    // This reference points into the `controls` vector, so no further control call may be made
    // while it is in use: the push_back could move the elements.
    const FakeBackend::Call& c = Backend().controls[0];
    EXPECT_EQ(c.device, "\\\\.\\riruvi");
    EXPECT_EQ(c.handle, h);
    EXPECT_EQ(c.code, drv::IOCTL_SCSI_MINIPORT);
    EXPECT_EQ(c.buffer, buffer.data()) << "the caller's buffer itself, not a copy";
    EXPECT_EQ(c.inSize, 5u);
    EXPECT_EQ(c.outSize, 8u);
    EXPECT_EQ(c.input, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // The answer has 3 bytes and outSize is 8, so min(3, 8) = 3 bytes are overwritten and 4 to 8
    // stay as they were.
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(returned, 3u);
    EXPECT_TRUE(drv::CloseDevice(h));
}

// The backend's false comes back through DeviceIoControl although the call did reach it, and the
// handle stays open, so it can still be closed afterwards.
TEST_F(DriverBackendTest, AFailedCallIsTheCallersFailure) {
    const drv::DeviceHandle h = drv::OpenDevice("\\\\.\\Scsi2:");
    ASSERT_NE(h, drv::INVALID_DEVICE_HANDLE);
    Backend().succeed = false;
    uint8_t byte = 0;
    uint32_t returned = 0;
    EXPECT_FALSE(drv::DeviceIoControl(h, drv::IOCTL_PRESENCE_PROBE_9X, &byte, 1, 1, &returned));
    EXPECT_EQ(Backend().controls.size(), 1u);
    EXPECT_TRUE(drv::CloseDevice(h));
}

TEST_F(DriverBackendTest, UnknownAndClosedHandlesNeverReachTheBackend) {
    const drv::DeviceHandle h = drv::OpenDevice("\\\\.\\Scsi2:");
    ASSERT_NE(h, drv::INVALID_DEVICE_HANDLE);
    EXPECT_TRUE(drv::CloseDevice(h));
    ASSERT_EQ(Backend().closes.size(), 1u);
    EXPECT_EQ(Backend().closes[0].name, "\\\\.\\Scsi2:");
    EXPECT_EQ(Backend().closes[0].handle, h);
    uint8_t byte = 0;
    // Starts at a nonzero value to show that DeviceIoControl clears the count before it looks up
    // the handle.
    uint32_t returned = 7;
    // Handles count up by one from 0x100, so the few opens of this program never get to 12345.
    for (drv::DeviceHandle unknown : {h, drv::INVALID_DEVICE_HANDLE, drv::DeviceHandle{12345}}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(drv::DeviceIoControl(unknown, drv::IOCTL_SCSI_MINIPORT, &byte, 1, 1, &returned));
        EXPECT_EQ(returned, 0u);
        EXPECT_FALSE(drv::CloseDevice(unknown));
    }
    EXPECT_TRUE(Backend().controls.empty());
    EXPECT_EQ(Backend().closes.size(), 1u) << "a handle closes once";
}

// CheckMachineReady looks at the machine directory first and asks the backend only when that
// passes, so this test needs a usable directory. The count going from 1 to 2 shows that the result
// is not cached.
TEST_F(DriverBackendTest, MachineCheckAsksTheBackend) {
    std::string error;
    EXPECT_TRUE(drv::CheckMachineReady(error)) << error;
    EXPECT_EQ(Backend().checks, 1);
    Backend().checkError = "machine.txt: line 3: bad value";
    EXPECT_FALSE(drv::CheckMachineReady(error));
    EXPECT_EQ(error, "machine.txt: line 3: bad value");
    EXPECT_EQ(Backend().checks, 2);
}

// `other` lives on the stack, so the driver must not keep its address past this test. It offers
// the same device name as the first backend, so a successful open alone would not tell which one
// answered; the two `opens` lists do.
TEST_F(DriverBackendTest, OneBackendPerProcess) {
    FakeBackend other;
    other.devices = {"\\\\.\\Scsi2:"};
    EXPECT_TRUE(drv::RegisterDriverBackend(Backend())) << "the same backend again";
    EXPECT_FALSE(drv::RegisterDriverBackend(other)) << "a second backend";
    const drv::DeviceHandle h = drv::OpenDevice("\\\\.\\Scsi2:");
    ASSERT_NE(h, drv::INVALID_DEVICE_HANDLE);
    EXPECT_EQ(Backend().opens.size(), 1u);
    EXPECT_TRUE(other.opens.empty()) << "the first backend stays";
    EXPECT_TRUE(drv::CloseDevice(h));
}

}  // namespace
