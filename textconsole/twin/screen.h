#pragma once
// The lowest layer of the text console: rectangles of cells on the screen, the cursor, the
// keyboard and the clock the screens poll with. Everything goes through one console (the
// terminal, or a fake that a test installs); nothing here touches the terminal itself.

#include <cstdint>
#include <span>
#include <string>

#include "platform/console/cell.h"
#include "platform/console/console.h"
#include "platform/console/key_codes.h"

namespace twin {

using platform::console::Cell;
using platform::console::Point;
using platform::console::Rect;
using namespace platform::console;  // the key codes

// Use `console` (not owned) for everything below; null returns to the real terminal.
void InstallConsole(platform::console::Console* console);
platform::console::Console* CurrentConsole();

// Opens the terminal unless a console was installed. False when the terminal cannot be
// used as the screen (no terminal, smaller than 80 x 25); `why` says which.
bool OpenScreen(std::string* why = nullptr);
void CloseScreen();

// The screen size now (a resized terminal reports its new size).
void GetScreenSize(int& width, int& height);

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
