/*
 * Numbers the keys so that one int can carry either a character or a key without one: characters
 * fit in a byte, and the 256 offset puts the others above that range. The key decoder computes
 * function key codes from the first key of a run, so the runs must stay consecutive; the cursor
 * and editing keys it looks up by name.
 */
#pragma once
// Key codes handed to the console program. A plain key is its character code (code page 437
// for printable characters); an extended key is 256 plus the PC keyboard's second code, the
// form the console's unbuffered key read returned for keys without a character.

namespace platform::console {

// The plain keys have their ASCII control codes, so the decoder can pass such bytes through
// unchanged: Ctrl-P is 'P' (80) less 64, which gives 16.
inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_TAB = 9;
inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_CTRL_P = 16;
inline constexpr int KEY_CTRL_T = 20;
inline constexpr int KEY_CTRL_Y = 25;
inline constexpr int KEY_ESC = 27;

inline constexpr int KEY_EXTENDED = 256;

inline constexpr int KEY_SHIFT_TAB = 256 + 15;
inline constexpr int KEY_F1 = 256 + 59;  // F1..F10 are consecutive: 315..324
inline constexpr int KEY_F2 = KEY_F1 + 1;
inline constexpr int KEY_F3 = KEY_F1 + 2;
inline constexpr int KEY_F4 = KEY_F1 + 3;
inline constexpr int KEY_F5 = KEY_F1 + 4;
inline constexpr int KEY_F6 = KEY_F1 + 5;
inline constexpr int KEY_F7 = KEY_F1 + 6;
inline constexpr int KEY_F8 = KEY_F1 + 7;
inline constexpr int KEY_F9 = KEY_F1 + 8;
inline constexpr int KEY_F10 = KEY_F1 + 9;
inline constexpr int KEY_HOME = 256 + 71;
inline constexpr int KEY_UP = 256 + 72;
inline constexpr int KEY_PGUP = 256 + 73;
inline constexpr int KEY_LEFT = 256 + 75;
inline constexpr int KEY_RIGHT = 256 + 77;
inline constexpr int KEY_END = 256 + 79;
inline constexpr int KEY_DOWN = 256 + 80;
inline constexpr int KEY_PGDN = 256 + 81;
inline constexpr int KEY_INS = 256 + 82;
inline constexpr int KEY_DEL = 256 + 83;
// The Shift, Ctrl and Alt runs adjoin: 340..349, 350..359 and 360..369. An eleventh key counted
// from KEY_SHIFT_F1 would be 350, which is Ctrl-F1, so F11 and F12 need codes of their own.
inline constexpr int KEY_SHIFT_F1 = 256 + 84;  // ..Shift-F10 = 349
inline constexpr int KEY_CTRL_F1 = 256 + 94;   // ..Ctrl-F10 = 359
inline constexpr int KEY_CTRL_F2 = KEY_CTRL_F1 + 1;
inline constexpr int KEY_CTRL_F4 = KEY_CTRL_F1 + 3;
inline constexpr int KEY_ALT_F1 = 256 + 104;  // ..Alt-F10 = 369
// The Ctrl codes follow no fixed offset from the plain keys, so each has to be listed.
inline constexpr int KEY_CTRL_LEFT = 256 + 115;
inline constexpr int KEY_CTRL_RIGHT = 256 + 116;
inline constexpr int KEY_CTRL_END = 256 + 117;
inline constexpr int KEY_CTRL_PGDN = 256 + 118;
inline constexpr int KEY_CTRL_HOME = 256 + 119;
inline constexpr int KEY_CTRL_PGUP = 256 + 132;
// F11 and F12 come in pairs per modifier: plain 389, Shift 391, Ctrl 393, Alt 395.
inline constexpr int KEY_F11 = 256 + 133;
inline constexpr int KEY_F12 = 256 + 134;
inline constexpr int KEY_SHIFT_F11 = 256 + 135;
inline constexpr int KEY_SHIFT_F12 = 256 + 136;
inline constexpr int KEY_CTRL_F11 = 256 + 137;
inline constexpr int KEY_CTRL_F12 = 256 + 138;
inline constexpr int KEY_ALT_F11 = 256 + 139;
inline constexpr int KEY_ALT_F12 = 256 + 140;
inline constexpr int KEY_CTRL_UP = 256 + 141;
inline constexpr int KEY_CTRL_DOWN = 256 + 145;
inline constexpr int KEY_CTRL_INS = 256 + 146;
inline constexpr int KEY_CTRL_DEL = 256 + 147;
// From here each code is the plain key's plus 80: Home 327 gives 407.
inline constexpr int KEY_ALT_HOME = 256 + 151;
inline constexpr int KEY_ALT_UP = 256 + 152;
inline constexpr int KEY_ALT_PGUP = 256 + 153;
inline constexpr int KEY_ALT_LEFT = 256 + 155;
inline constexpr int KEY_ALT_RIGHT = 256 + 157;
inline constexpr int KEY_ALT_END = 256 + 159;
inline constexpr int KEY_ALT_DOWN = 256 + 160;
inline constexpr int KEY_ALT_PGDN = 256 + 161;
inline constexpr int KEY_ALT_INS = 256 + 162;
inline constexpr int KEY_ALT_DEL = 256 + 163;

}  // namespace platform::console
