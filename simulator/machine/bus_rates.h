#pragma once
// What a disk negotiates on a channel: its synchronous rate and the width byte of its
// parameter record (byte 52: bit 0 the SCSI level, bit 4 the 16-bit data path, bit 5 double
// transition clocking), by the channel's I/O chip.

#include <cstdint>

namespace sim {

struct DiskTransfer {
    uint32_t rateKBs = 0;
    uint8_t widthByte = 0x01;
    bool synchronous = true;
};

// 53C700 to 53C770: fast narrow SCSI-2, 10 MB/s; 53C825: fast wide, 20 MB/s; 53C860: Ultra
// narrow, 20 MB/s; 53C875: Ultra wide, 40 MB/s; 53C895: Ultra2 wide, 80 MB/s; 53C10x0 and
// AIC7899: Ultra160, 160 MB/s double transition; loop chips: 100 MB/s serial, no
// synchronous transfer to negotiate.
inline DiskTransfer DiskTransferFor(uint8_t chip) {
    switch (chip) {
        case 4: return {20000, 0x11};
        case 5: return {20000, 0x01};
        case 6: return {40000, 0x11};
        case 7: return {80000, 0x11};
        case 8:
        case 9:
        case 10: return {160000, 0x31};
        case 32:
        case 33:
        case 34: return {100000, 0x01, false};
        default: return {10000, 0x01};
    }
}

}  // namespace sim
