#pragma once
// A console whose screen is drawn exactly as the terminal console draws its terminal (the
// same composed frames and ANSI bytes), with the bytes counted instead of written, scripted
// keys and a clock that moves only when the program sleeps. For tests and benchmarks that
// measure what a terminal receives.

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/console/composed_screen.h"
#include "platform/console/console.h"
#include "platform/console/key_script.h"

namespace platform::console {

class CapturingConsole final : public Console, public KeySource {
public:
    explicit CapturingConsole(Size size = {80, 25});

    KeyScript& Keys() { return keys_; }
    // What the terminal received: bytes, and the cells written (all, on one cell).
    uint64_t Bytes() const { return bytes_; }
    uint64_t CellsWritten() const { return screen_.Renderer().CellsWritten(); }
    uint32_t WritesOn(int x, int y) const { return screen_.Renderer().WritesOn(x, y); }
    uint32_t MostWritesOnACell() const;
    void ResetCounts();
    // Frames sent (each write call of the terminal console).
    uint64_t Frames() const { return frames_; }
    // The cell as the program last wrote it.
    Cell Shown(int x, int y) const { return screen_.Renderer().At(x, y); }
    bool Composing() const { return screen_.Composing(); }
    // The terminal made `size`: composed with the redraw the resize handler makes.
    void Resize(Size size);
    // Called at each key read, before the key is taken.
    std::function<void()> beforeRead;

    Size GetSize() override { return screen_.GetSize(); }
    void ReadRect(const Rect& rect, std::span<Cell> cells) override { screen_.Read(rect, cells); }
    void WriteRect(const Rect& rect, std::span<const Cell> cells) override { screen_.Write(rect, cells); }
    Point GetCursor() override { return screen_.Cursor().position; }
    void SetCursor(Point p) override { screen_.SetCursor(p); }
    bool IsCursorShown() override { return screen_.Cursor().shown; }
    void ShowCursor(bool shown) override { screen_.ShowCursor(shown); }
    int GetCursorSize() override { return screen_.Cursor().size; }
    bool SetCursorSize(int percent) override;
    bool KeyWaiting() override;
    int ReadKey() override;
    void WriteText(std::string_view text) override { screen_.WriteText(text); }
    uint64_t NowMs() override { return now_; }
    void SleepMs(unsigned ms) override;
    void ComposeScreen() override { screen_.Compose(); }
    void PresentScreen() override { screen_.Present(); }

private:
    ComposedScreen screen_;
    KeyScript keys_{*this};
    uint64_t bytes_ = 0;
    uint64_t frames_ = 0;
    uint64_t now_ = 0;
};

}  // namespace platform::console
