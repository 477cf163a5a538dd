#pragma once
// The real console: the controlling terminal in raw mode on the alternate screen, drawn
// with ANSI sequences from a front and back cell buffer (one write per flush), code page 437
// shown as UTF-8, keys decoded from the terminal's sequences. A composed redraw goes out as
// one frame: at PresentScreen, or before a key is awaited, a sleep or teletype text; a resize
// is composed with the redraw its handler makes.
//
// The terminal is restored when the object goes away and also when the process is ended
// by SIGINT, SIGTERM or SIGHUP, or stopped by SIGTSTP (raw mode and the screen come back on
// SIGCONT). A resize is picked up while keys are awaited and when the size is asked for. Only one terminal
// console exists at a time.

#include <memory>
#include <string>

#include "platform/console/composed_screen.h"
#include "platform/console/console.h"
#include "platform/console/key_decoder.h"

namespace platform::console {

class TerminalConsole final : public Console, public KeySource {
public:
    static constexpr Size kMinimumSize{80, 25};

    // Null, with the reason in `why`, when standard input or output is no terminal, the
    // terminal is smaller than kMinimumSize, or another terminal console is open.
    static std::unique_ptr<TerminalConsole> Open(std::string* why = nullptr);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    Size GetSize() override;
    void ReadRect(const Rect& rect, std::span<Cell> cells) override;
    void WriteRect(const Rect& rect, std::span<const Cell> cells) override;
    Point GetCursor() override { return screen_.Cursor().position; }
    void SetCursor(Point p) override;
    bool IsCursorShown() override { return screen_.Cursor().shown; }
    void ShowCursor(bool shown) override;
    int GetCursorSize() override { return screen_.Cursor().size; }
    bool SetCursorSize(int percent) override;
    bool KeyWaiting() override;
    int ReadKey() override;
    void WriteText(std::string_view text) override;
    uint64_t NowMs() override;
    void SleepMs(unsigned ms) override;
    void ComposeScreen() override { screen_.Compose(); }
    void PresentScreen() override { screen_.Present(); }

private:
    TerminalConsole(int inFd, int outFd);
    bool ReadInput(int timeoutMs);  // false when the wait ran out with nothing read
    void CheckResumed();
    void CheckSize();  // a new terminal size: the renderer follows and the handler hears of it

    int inFd_;
    int outFd_;
    ComposedScreen screen_;
    KeyDecoder decoder_;
};

}  // namespace platform::console
