#pragma once
// The lowest layer of the text console: rectangles of cells on the screen, the cursor, the
// keyboard and the clock the screens poll with. Everything goes through one console and one
// key source (the terminal, or a fake screen and a key script that a test binds); nothing
// here touches the terminal itself.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/console/cell.h"
#include "platform/console/console.h"
#include "platform/console/key_codes.h"

namespace twin {

using platform::console::Cell;
using platform::console::Point;
using platform::console::Rect;
// The key codes, as twin::KEY_*.
using platform::console::KEY_ALT_DEL;
using platform::console::KEY_ALT_DOWN;
using platform::console::KEY_ALT_END;
using platform::console::KEY_ALT_F1;
using platform::console::KEY_ALT_F11;
using platform::console::KEY_ALT_F12;
using platform::console::KEY_ALT_HOME;
using platform::console::KEY_ALT_INS;
using platform::console::KEY_ALT_LEFT;
using platform::console::KEY_ALT_PGDN;
using platform::console::KEY_ALT_PGUP;
using platform::console::KEY_ALT_RIGHT;
using platform::console::KEY_ALT_UP;
using platform::console::KEY_BACKSPACE;
using platform::console::KEY_CTRL_DEL;
using platform::console::KEY_CTRL_DOWN;
using platform::console::KEY_CTRL_END;
using platform::console::KEY_CTRL_F1;
using platform::console::KEY_CTRL_F11;
using platform::console::KEY_CTRL_F12;
using platform::console::KEY_CTRL_F2;
using platform::console::KEY_CTRL_F4;
using platform::console::KEY_CTRL_HOME;
using platform::console::KEY_CTRL_INS;
using platform::console::KEY_CTRL_LEFT;
using platform::console::KEY_CTRL_P;
using platform::console::KEY_CTRL_PGDN;
using platform::console::KEY_CTRL_PGUP;
using platform::console::KEY_CTRL_RIGHT;
using platform::console::KEY_CTRL_T;
using platform::console::KEY_CTRL_UP;
using platform::console::KEY_CTRL_Y;
using platform::console::KEY_DEL;
using platform::console::KEY_DOWN;
using platform::console::KEY_END;
using platform::console::KEY_ENTER;
using platform::console::KEY_ESC;
using platform::console::KEY_EXTENDED;
using platform::console::KEY_F1;
using platform::console::KEY_F10;
using platform::console::KEY_F11;
using platform::console::KEY_F12;
using platform::console::KEY_F2;
using platform::console::KEY_F3;
using platform::console::KEY_F4;
using platform::console::KEY_F5;
using platform::console::KEY_F6;
using platform::console::KEY_F7;
using platform::console::KEY_F8;
using platform::console::KEY_F9;
using platform::console::KEY_HOME;
using platform::console::KEY_INS;
using platform::console::KEY_LEFT;
using platform::console::KEY_PGDN;
using platform::console::KEY_PGUP;
using platform::console::KEY_RIGHT;
using platform::console::KEY_SHIFT_F1;
using platform::console::KEY_SHIFT_F11;
using platform::console::KEY_SHIFT_F12;
using platform::console::KEY_SHIFT_TAB;
using platform::console::KEY_TAB;
using platform::console::KEY_UP;

// Use `console` and `keys` (not owned) for everything below; a null console returns to the
// real terminal. Without a key source no key waits and a read gives Esc.
void InstallConsole(platform::console::Console* console, platform::console::KeySource* keys);
platform::console::Console* CurrentConsole();

// Binds a console and its key source for the lifetime of the object; the ones bound before
// come back at its end.
class ScopedConsole {
public:
    ScopedConsole(platform::console::Console& console, platform::console::KeySource& keys);
    ~ScopedConsole();
    ScopedConsole(const ScopedConsole&) = delete;
    ScopedConsole& operator=(const ScopedConsole&) = delete;

private:
    platform::console::Console* previousConsole_;
    platform::console::KeySource* previousKeys_;
};

// Opens the terminal unless a console was installed. False when the terminal cannot be
// used as the screen (no terminal, smaller than 80 x 25); `why` says which.
bool OpenScreen(std::string* why = nullptr);
void CloseScreen();

// The screen size now (a resized terminal reports its new size).
void GetScreenSize(int& width, int& height);

// `handler` hears of every change of the screen size (width, height), on the console in use
// now and on any installed later; null for none.
void SetScreenResizeHandler(std::function<void(int, int)> handler);
// While held, cell writes do not reach the screen (a notice stands there); the windows
// keep their cells, to be shown again when the hold ends.
void HoldScreenWrites(bool hold);
bool ScreenWritesHeld();
// A redraw of the whole screen: what is drawn from ComposeScreen on reaches the terminal as
// one frame, at PresentScreen or when the program next waits for a key or sleeps.
void ComposeScreen();
void PresentScreen();

// Cell transfer of a rectangle of the screen; the part outside the screen is skipped.
// `cells` holds rect.width * rect.height cells row by row.
void ReadScreenRect(const Rect& rect, std::span<Cell> cells);
void WriteScreenRect(const Rect& rect, std::span<const Cell> cells);

Point GetCursorPosition();
void SetCursorPosition(Point p);  // clamped to the screen
int DefaultCursorSize();
int GetCursorSize();
bool SetCursorSize(int size);
void HideConsoleCursor();
void ShowConsoleCursor();
bool IsCursorVisible();

bool IsKeyPressed();
int ReadKey();
void FlushKeys();

// Teletype output for texts shown before or after the screen (see PrintConsole).
void WriteConsoleText(std::string_view text);
// Column at which the next teletype character lands.
int TeletypeColumn();

// Milliseconds of a monotonic clock and a sleep on it (the fake console's clock in tests).
uint64_t TickCount();
void SleepMs(unsigned ms);

}  // namespace twin
