/*
 * Keeps flash contents as a sparse map in which an absent address reads as erased, and moves an
 * image loaded by offset into the main area when it is programmed.
 */
#include "simulator/machine/flash_store.h"

namespace sim {

uint8_t FlashStore::At(uint32_t address) const {
    auto it = bytes.find(address);
    return it == bytes.end() ? 0xFF : it->second;
}

void FlashStore::Write(uint32_t address, std::span<const uint8_t> data) {
    for (size_t i = 0; i < data.size(); ++i) bytes[address + static_cast<uint32_t>(i)] = data[i];
}

std::vector<uint8_t> FlashStore::Read(uint32_t address, size_t n) const {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = At(address + static_cast<uint32_t>(i));
    return out;
}

bool FlashStore::ProgramLoaded() {
    if (uint64_t{mainBase} + mainSize > kFlashLimit) return false;
    // The map is ordered, so its last key is the highest offset: with mainSize 0x80000, 0x7FFFF
    // passes and 0x80000 does not.
    if (!loaded.empty() && loaded.rbegin()->first >= mainSize) return false;
    for (const auto& [offset, b] : loaded) bytes[mainBase + offset] = b;
    loaded.clear();
    accessProgrammed = true;
    return true;
}

void FlashStore::EndAccess() {
    handle.reset();
    areaOpen[1] = areaOpen[2] = false;
    loaded.clear();
    accessProgrammed = false;
}

bool LoadsThroughHandle(uint32_t firmwareBuild) {
    // Only the low 24 bits count, so 0x01130000 compares as 0x130000 and still loads through the
    // handle.
    return (firmwareBuild & 0xFFFFFF) <= FLASH_LOAD_THROUGH_HANDLE_BUILD;
}

bool FlashStore::Fresh() const { return *this == FlashStore{}; }

uint32_t FlashByteSum(std::span<const uint8_t> data) {
    uint32_t s = 0;
    for (uint8_t b : data) s += b;
    return s;
}

}  // namespace sim
