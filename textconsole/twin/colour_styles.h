#pragma once
// Colour data shared by every window of the text console: window styles, frame characters,
// the six colour schemes and the style records of the screen and statistics windows. Each
// comes as a normal and an alternate (monochrome-friendly) half; AlternateColours picks.

#include <array>
#include <cstdint>

namespace twin {

struct WindowStyle {
    int32_t frameStyle = 0;  // 0 = none, 1..15 index FrameStyleTable
    uint8_t frameAttr = 0x07;
    uint8_t fillAttr = 0x07;
    uint8_t textAttr = 0x07;
    uint8_t fillChar = ' ';
};

// Per frame style: left side, top-left, top side, top-right, bottom-left, bottom side,
// bottom-right, right side.
enum FramePart {
    FRAME_LEFT,
    FRAME_TOP_LEFT,
    FRAME_TOP,
    FRAME_TOP_RIGHT,
    FRAME_BOTTOM_LEFT,
    FRAME_BOTTOM,
    FRAME_BOTTOM_RIGHT,
    FRAME_RIGHT
};
extern const std::array<std::array<uint8_t, 8>, 15> FrameStyleTable;
// The character of one part of a frame style; blank for style 0 or one beyond the table.
uint8_t FrameChar(int32_t style, FramePart part);

struct ColourSet {
    uint8_t activeFrame, fill, text, selected, hotKey, disabled, prompt, header, inactiveFrame;
};
inline constexpr int kColourSchemeCount = 6;
extern const std::array<ColourSet, kColourSchemeCount * 2> ColourSchemes;

// Use the alternate half of every colour set and style pair; set by the BOOK option and
// toggled by F10.
extern bool AlternateColours;

// The colour set of a scheme (0..5) in the current half; scheme 0 for one out of range.
const ColourSet& GetColourSet(int scheme);

struct StylePair {
    WindowStyle normal;
    WindowStyle alternate;
    const WindowStyle& Current() const { return AlternateColours ? alternate : normal; }
};
extern const StylePair TitleStyle;
extern const StylePair StatusLineStyle;
extern const StylePair DriveStatStyle;
extern const StylePair CacheStatStyle;

struct RowColourPair {
    std::array<uint8_t, 5> normal;
    std::array<uint8_t, 5> alternate;
    const std::array<uint8_t, 5>& Current() const { return AlternateColours ? alternate : normal; }
};
extern const RowColourPair StatRowColours;
extern const RowColourPair CacheRowColoursA;
extern const RowColourPair CacheRowColoursB;
extern const RowColourPair CacheRowColoursC;

}  // namespace twin
