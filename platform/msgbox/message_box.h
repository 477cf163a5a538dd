#pragma once
// Message boxes for programs without windows. On a terminal the box shows its title, text
// and buttons and waits for a key: O for OK, C for Cancel, Enter for the default button,
// Esc for Cancel (for OK in a box without Cancel). Without a terminal the answers come from
// the machine directory's file msgbox.answers, one a line ("OK" or "Cancel"), each box taking
// the first. A box that gets no answer is closed as Esc would close it. Every box is appended
// to msgbox.log in the machine directory: title, text, flags and answer.

#include <cstdint>
#include <string_view>

namespace platform::msgbox {

// The flags of a box (the Windows values).
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_TYPEMASK = 0xF;
inline constexpr uint32_t MB_ICONSTOP = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_ICONMASK = 0xF0;
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFMASK = 0xF00;

// The answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Shows a box on the terminal of standard input and output, or answers it from the answers
// file. The button chosen; 0 for flags that name buttons other than OK and OK/Cancel.
// `owner` is the window the box belongs to; programs without windows pass null.
int MessageBox(void* owner, std::string_view text, std::string_view title, uint32_t flags);

// The same with the terminal given as descriptors (-1 for none).
int MessageBoxOn(int terminalIn, int terminalOut, std::string_view text, std::string_view title, uint32_t flags);

}  // namespace platform::msgbox
