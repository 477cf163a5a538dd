#pragma once
// The fields of a controller that the firmware update reads, gathered in one record so the
// update works on any controller description: CController fills one from its own members
// (number, remote flag, identity, classification, information, board and selector records).

#include <array>
#include <cstdint>
#include <string_view>

namespace model {

inline constexpr size_t BOARD_RECORD_SIZE = 237;
inline constexpr size_t SELECTOR_RECORD_SIZE = 16;

struct FirmwareTarget {
    uint16_t number = 0;  // controller number on its host
    bool remote = false;  // reached over the network
    uint8_t typeCode = 0;
    uint16_t subtype = 0;
    uint16_t identityWord3 = 0;
    int32_t family = 255;          // classification, mode 1
    int32_t firmwareFamily = 255;  // classification, mode 2 (firmware family index)
    uint32_t firmwareBuild = 0;    // information record word at byte 24
    uint8_t infoFlag = 0;          // information record byte 19
    uint32_t driverWord = 0;
    // Board record as read; its last byte is 255 when the controller did not fill it.
    std::array<uint8_t, BOARD_RECORD_SIZE> board = UnsetBoard();
    std::array<uint8_t, SELECTOR_RECORD_SIZE> sel1Record{};  // main flash area
    std::array<uint8_t, SELECTOR_RECORD_SIZE> sel2Record{};  // second flash area

    // The build compared with the thresholds of the update: the low 24 bits.
    uint32_t Build() const { return firmwareBuild & 0xFFFFFF; }

    uint8_t BoardByte() const { return board[BOARD_RECORD_SIZE - 1]; }
    uint32_t FlashExtensionWord() const { return BoardU32(108); }  // second area, in KB
    uint32_t BoardModelWord() const { return BoardU32(184); }      // 263 names a model with stricter rules
    uint32_t BoardFirmwareWord() const { return BoardU32(216); }   // oldest firmware the board takes
    std::string_view FileStem() const;                             // text at byte 220

    uint32_t MainAreaSize() const { return SelectorU32(sel1Record, 4); }
    uint32_t MainAreaBase() const { return SelectorU32(sel1Record, 8); }
    uint32_t SecondStoreWord() const { return SelectorU32(sel1Record, 12); }  // nonzero: a second store
    uint32_t SecondAreaBase() const { return SelectorU32(sel2Record, 8); }

    static std::array<uint8_t, BOARD_RECORD_SIZE> UnsetBoard() {
        std::array<uint8_t, BOARD_RECORD_SIZE> b{};
        b[BOARD_RECORD_SIZE - 1] = 255;
        return b;
    }

private:
    uint32_t BoardU32(size_t at) const;
    static uint32_t SelectorU32(const std::array<uint8_t, SELECTOR_RECORD_SIZE>& r, size_t at);
};

}  // namespace model
