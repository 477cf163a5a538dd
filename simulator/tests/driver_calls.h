/*
 * Tests build a request with Srb, or with one of the helpers that fill a data block and wrap it in
 * Srb, and send it with Call on a handle from DriverFixture::Open. The answer comes back in the
 * same vector, which ReturnCode and the firmware readers then take apart. A firmware request is
 * laid out as a 28-byte header, a 76-byte command block and the data. The fixture owns the machine
 * directory and the opened handles; a test seeds the machine before it opens devices.
 */
#pragma once
// Builds driver buffers the way the suite's callers do (byte by byte, little-endian) and
// reads the answers, for the tests of the driver stand-in.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/driver/driver.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace drvtest {

inline void Put16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
    // An access outside the buffer is reported as a test failure and leaves the buffer alone, so
    // the test goes on. The readers below do the same and return 0.
    if (off + 2 > b.size()) return ADD_FAILURE() << "write beyond the buffer at " << off;
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
    if (off + 4 > b.size()) return ADD_FAILURE() << "write beyond the buffer at " << off;
    // The lowest byte goes first: 0x4C0E is stored as 0E 4C 00 00.
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t Get16(const std::vector<uint8_t>& b, size_t off) {
    if (off + 2 > b.size()) {
        ADD_FAILURE() << "read beyond the buffer at " << off;
        return 0;
    }
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t off) {
    if (off + 4 > b.size()) {
        ADD_FAILURE() << "read beyond the buffer at " << off;
        return 0;
    }
    // The top byte is widened to unsigned before the shift, since a value of 0x80 or more would
    // reach the sign bit of an int.
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

// SRB_IO_CONTROL header followed by `data`.
inline std::vector<uint8_t> Srb(uint32_t controlCode, const std::vector<uint8_t>& data) {
    // The zero fill also leaves the ReturnCode at offset 20 as 0, which is not the success value
    // 1.
    std::vector<uint8_t> b(28 + data.size(), 0);
    Put32(b, 0, 28);
    // Eight bytes take in the terminating zero, which is part of the signature.
    std::memcpy(b.data() + 4, "tezx000", 8);
    Put32(b, 12, 60);
    Put32(b, 16, controlCode);
    // The length leaves out the header: a firmware request with 4 data bytes has 80 here and 108
    // bytes in all.
    Put32(b, 24, static_cast<uint32_t>(data.size()));
    if (!data.empty()) std::memcpy(b.data() + 28, data.data(), data.size());
    return b;
}

inline uint32_t ReturnCode(const std::vector<uint8_t>& srb) { return Get32(srb, 20); }

// A DRV_FIRMWARE_COMMAND of class 9 service 5.
inline std::vector<uint8_t> Firmware(uint16_t controller, uint32_t subOpcode, uint32_t address, uint32_t dataLength,
                                     uint32_t parameter = 0) {
    std::vector<uint8_t> block(76 + dataLength, 0);
    Put16(block, 0, controller);
    Put16(block, 2, 9);
    Put16(block, 4, 1);
    Put32(block, 12, parameter);
    Put16(block, 20, 5);
    // This field has 16 bits while the buffer grows by the full length, so `dataLength` must stay
    // below 65536.
    Put16(block, 22, static_cast<uint16_t>(dataLength));
    Put32(block, 24, subOpcode);
    Put32(block, 28, address);
    return Srb(0x4C0E, block);
}
// A DRV_FIRMWARE_COMMAND of class 9, service 1 (read) or 2 (write) of host drive blocks on
// controller 0, for `count` blocks, with room for `dataBlocks` of them.
inline std::vector<uint8_t> HostBlocks(uint16_t service, uint16_t hostDrive, uint32_t first, uint32_t count,
                                       uint32_t dataBlocks) {
    // `dataBlocks` sets the real room and `count` only what the request claims, so a test can make
    // the two disagree. The product is computed in size_t to avoid 32-bit overflow.
    std::vector<uint8_t> block(76 + 512 * size_t{dataBlocks}, 0);
    Put16(block, 0, 0);
    Put16(block, 2, 9);
    Put16(block, 4, 1);
    Put16(block, 12 + 8, service);
    Put16(block, 12 + 10, hostDrive);
    Put32(block, 12 + 12, first);
    Put32(block, 12 + 16, count);
    return Srb(0x4C0E, block);
}
inline uint16_t FirmwareStatus(const std::vector<uint8_t>& srb) { return Get16(srb, 28 + 6); }
inline uint32_t FirmwareInfo(const std::vector<uint8_t>& srb) { return Get32(srb, 28 + 8); }
// Points to byte 104 of the vector without a bounds check; it needs a request with data and is
// invalid once the vector reallocates.
inline uint8_t* FirmwareData(std::vector<uint8_t>& srb) { return srb.data() + 28 + 76; }

inline bool Call(platform::driver::DeviceHandle h, std::vector<uint8_t>& buf, uint32_t* returned = nullptr,
                 uint32_t code = platform::driver::IOCTL_SCSI_MINIPORT) {
    uint32_t n = 0;
    // The same buffer serves as input and output, so the answer overwrites the request; keep a
    // copy if it is needed later.
    bool ok = platform::driver::DeviceIoControl(h, code, buf.data(), static_cast<uint32_t>(buf.size()),
                                                static_cast<uint32_t>(buf.size()), &n);
    if (returned) *returned = n;
    return ok;
}

inline std::vector<uint8_t> ControllerInfo(uint16_t controller) {
    std::vector<uint8_t> d(17, 0);
    Put16(d, 0, controller);
    return Srb(0x4C02, d);
}

// A fresh machine directory seeded from a sample.
class DriverFixture : public ::testing::Test {
protected:
    void Seed(const char* sample) {
        std::string error;
        ASSERT_TRUE(sim::SeedSample(sample, &error)) << error;
    }
    platform::driver::DeviceHandle Open(const std::string& name) {
        auto h = platform::driver::OpenDevice(name);
        // Only valid handles are kept, because TearDown closes everything in this list; a test
        // must not close such a handle itself.
        if (h != platform::driver::INVALID_DEVICE_HANDLE) opened_.push_back(h);
        return h;
    }
    void TearDown() override {
        for (auto h : opened_) platform::driver::CloseDevice(h);
    }
    std::vector<sim::JournalEntry> Journal() {
        std::string error;
        auto j = sim::ReadJournal(&error);
        EXPECT_TRUE(j.has_value()) << error;
        // A failed read is reported and gives an empty list, so check for entries before using
        // back().
        return j.value_or(std::vector<sim::JournalEntry>{});
    }
    platform::machine::ScopedMachineRoot root_;
    std::vector<platform::driver::DeviceHandle> opened_;
};

}  // namespace drvtest
