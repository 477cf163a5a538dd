/*
 * Routes cell transfers, cursor, keys and time to one console: the installed one if there is one,
 * otherwise the terminal that OpenScreen opened. Con and Keys make that choice anew on each call,
 * so installing or closing a console takes effect at once. With neither present, size and cursor
 * position read as zero, cell writes are dropped, ReadKey answers Esc and text goes to standard
 * output. The state sits in plain globals without locking.
 */
#include "textconsole/twin/screen.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/console/cp437.h"
#include "platform/console/terminal_console.h"

namespace twin {
namespace {

platform::console::Console* g_installed = nullptr;
platform::console::KeySource* g_installedKeys = nullptr;
std::unique_ptr<platform::console::TerminalConsole> g_terminal;
bool g_cursorVisible = true;
int g_teletypeColumn = 0;  // column of standard output while no screen is open

std::function<void(int, int)> g_resizeHandler;
bool g_writesHeld = false;

platform::console::Console* Con() {
    if (g_installed) return g_installed;
    return g_terminal.get();
}

platform::console::KeySource* Keys() {
    // Tests the console and not the key source: a console installed without keys gives null here
    // instead of falling back to the terminal's keyboard.
    if (g_installed) return g_installedKeys;
    return g_terminal.get();
}

void PassResizes(platform::console::Console* c) {
    if (!c) return;
    if (g_resizeHandler)
        c->SetResizeHandler([](platform::console::Size s) {
            // Looked up again at call time, since a console not in use at the moment may still
            // hold this callback after the handler was cleared.
            if (g_resizeHandler) g_resizeHandler(s.width, s.height);
        });
    else c->SetResizeHandler(nullptr);
}

}  // namespace

void InstallConsole(platform::console::Console* console, platform::console::KeySource* keys) {
    g_installed = console;
    g_installedKeys = console ? keys : nullptr;
    g_cursorVisible = console ? console->IsCursorShown() : true;
    PassResizes(console);
}

void SetScreenResizeHandler(std::function<void(int, int)> handler) {
    g_resizeHandler = std::move(handler);
    PassResizes(Con());
}

// Holds back WriteScreenRect only; reads, cursor moves and WriteConsoleText still go through.
void HoldScreenWrites(bool hold) { g_writesHeld = hold; }
bool ScreenWritesHeld() { return g_writesHeld; }

void ComposeScreen() {
    if (auto* c = Con()) c->ComposeScreen();
}

void PresentScreen() {
    if (auto* c = Con()) c->PresentScreen();
}

platform::console::Console* CurrentConsole() { return Con(); }

ScopedConsole::ScopedConsole(platform::console::Console& console, platform::console::KeySource& keys)
    : previousConsole_(g_installed), previousKeys_(g_installedKeys) {
    InstallConsole(&console, &keys);
}

// Nested scopes must end in reverse order, since each puts back the pair it found at its start.
ScopedConsole::~ScopedConsole() { InstallConsole(previousConsole_, previousKeys_); }

bool OpenScreen(std::string* why) {
    // An installed console wins and the terminal stays unopened; a terminal already open is
    // reused.
    if (g_installed) return true;
    if (!g_terminal) g_terminal = platform::console::TerminalConsole::Open(why);
    if (!g_terminal) return false;
    // The handler may have been set before there was a terminal to pass it to.
    PassResizes(g_terminal.get());
    g_cursorVisible = g_terminal->IsCursorShown();
    return true;
}

void CloseScreen() {
    g_terminal.reset();
    g_cursorVisible = true;
}

void GetScreenSize(int& width, int& height) {
    width = height = 0;
    if (auto* c = Con()) {
        const auto s = c->GetSize();
        width = s.width;
        height = s.height;
    }
}

void ReadScreenRect(const Rect& rect, std::span<Cell> cells) {
    // A buffer too small for the rectangle is refused as a whole, and its cells stay as they were.
    if (rect.Empty() || cells.size() < static_cast<size_t>(rect.width) * rect.height) return;
    if (auto* c = Con()) c->ReadRect(rect, cells);
}

void WriteScreenRect(const Rect& rect, std::span<const Cell> cells) {
    if (g_writesHeld || rect.Empty() || cells.size() < static_cast<size_t>(rect.width) * rect.height) return;
    if (auto* c = Con()) c->WriteRect(rect, cells);
}

Point GetCursorPosition() {
    auto* c = Con();
    return c ? c->GetCursor() : Point{0, 0};
}

void SetCursorPosition(Point p) {
    if (auto* c = Con()) c->SetCursor(p);
}

int DefaultCursorSize() { return 100; }

int GetCursorSize() {
    auto* c = Con();
    return c ? c->GetCursorSize() : 0;
}

bool SetCursorSize(int size) {
    auto* c = Con();
    // Only the low 16 bits are passed on: 0x10064 arrives as 100.
    return c && c->SetCursorSize(size & 0xFFFF);
}

void HideConsoleCursor() {
    auto* c = Con();
    // The console is told only when the state changes. Without a console the flag stays as it is,
    // so it does not record a change that never took place.
    if (g_cursorVisible && c) {
        c->ShowCursor(false);
        g_cursorVisible = false;
    }
}

void ShowConsoleCursor() {
    auto* c = Con();
    if (!g_cursorVisible && c) {
        c->ShowCursor(true);
        g_cursorVisible = true;
    }
}

bool IsCursorVisible() { return g_cursorVisible; }

bool IsKeyPressed() {
    auto* k = Keys();
    return k && k->KeyWaiting();
}

int ReadKey() {
    auto* k = Keys();
    // Esc, so that a loop that ends on Esc does not run forever when there is no key source.
    return k ? k->ReadKey() : KEY_ESC;
}

void FlushKeys() {
    auto* k = Keys();
    while (k && k->KeyWaiting()) k->ReadKey();
}

void WriteConsoleText(std::string_view text) {
    if (auto* c = Con()) {
        c->WriteText(text);
        return;
    }
    // No screen: standard output, the column kept for the tab expansion of PrintConsole.
    std::string out;
    for (char ch : text) {
        // Counted per character before the conversion, as one CP437 character can become several
        // UTF-8 bytes. Starting anywhere, "ab\nc" leaves column 1.
        if (ch == '\n') g_teletypeColumn = 0;
        else ++g_teletypeColumn;
        platform::console::AppendCp437AsUtf8(out, static_cast<uint8_t>(ch));
    }
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
        if (n <= 0) break;
        // A short write goes on from where it stopped.
        done += static_cast<size_t>(n);
    }
}

uint64_t TickCount() {
    // Chooses its clock by the same test as SleepMs, so that time measured here moves with the
    // sleeps made there.
    if (auto* c = Con()) return c->NowMs();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(unsigned ms) {
    if (auto* c = Con()) {
        c->SleepMs(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Exposed for PrintConsole, which needs the column while no screen is open.
int TeletypeColumn() {
    if (auto* c = Con()) return c->GetCursor().x;
    return g_teletypeColumn;
}

}  // namespace twin
