#pragma once
// A transport for the firmware update tests, registered in entry 1 of the transport table:
// one controller with a flash store in memory. It answers the flash and download requests
// as a strict controller would (block lengths and byte sums checked, writes only inside an
// opened area), keeps the sections the controller holds for read-back, records every
// request, and can fail the Nth write or any sub-opcode.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "access/result_code.h"

namespace model::testing {

struct FlashRequest {
    uint32_t subOpcode = 0;
    uint32_t parameter = 0;
    uint32_t address = 0;
    std::vector<uint8_t> data;  // the data block as sent, before the answer

    bool IsWrite() const { return subOpcode == 0x41 || subOpcode == 0x46; }
    uint32_t Word(size_t at) const;
};

struct FlashArea {
    uint32_t base = 0;
    std::vector<uint8_t> bytes;  // erased flash reads 0xFF
    bool opened = false;
};

// Firmware statuses the store answers with.
inline constexpr uint16_t FLASH_BAD_ADDRESS = 0x0F01;
inline constexpr uint16_t FLASH_NO_SECTION = 0x0F02;
inline constexpr uint16_t FLASH_BAD_BLOCK = 0x0F03;
inline constexpr uint16_t FLASH_NOT_OPENED = 0x0F04;
inline constexpr uint16_t FLASH_BAD_HANDLE = 0x0F05;
inline constexpr uint16_t FLASH_UNKNOWN_REQUEST = 0x0F06;
inline constexpr uint16_t FLASH_WRITE_FAILED = 0x0F07;

struct FlashStore {
    FlashArea main;
    FlashArea second;
    std::vector<uint8_t> handleStore;                  // writes through the flash handle
    std::map<uint32_t, std::vector<uint8_t>> held;     // section id -> head and data
    int32_t handle = 7;
    int failWriteAt = 0;          // 1-based number of the write that fails; 0 none
    ctrlaccess::ResultCode writeFailure = ctrlaccess::ControllerResult(FLASH_WRITE_FAILED);
    std::map<uint32_t, ctrlaccess::ResultCode> failSubOpcode;
    bool corruptReadSum = false;  // answer reads with a wrong byte sum
    int writes = 0;
    std::vector<FlashRequest> requests;

    // Sets an area of `size` bytes at `base`, erased.
    void SetMain(uint32_t base, uint32_t size);
    void SetSecond(uint32_t base, uint32_t size);
    std::vector<uint8_t> MainBytes(uint32_t offset, size_t n) const;
    std::vector<uint8_t> SecondBytes(uint32_t offset, size_t n) const;
    size_t Count(uint32_t subOpcode) const;
    size_t WriteCount() const;
};

class FlashTransport {
public:
    // Resets the transport table and the store, registers the transport in entry 1 and
    // connects to it. Returns the connect result.
    static ctrlaccess::ResultCode Install();
    static FlashStore& Store();
};

}  // namespace model::testing
