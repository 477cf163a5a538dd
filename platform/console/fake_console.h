#pragma once
// In-memory console for tests: a grid of cells, a cursor, scripted keys and a clock that
// moves only when the code under test sleeps (or the test advances it).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/key_script.h"

namespace platform::console {

class FakeConsole final : public Console, public KeySource {
public:
    explicit FakeConsole(Size size = {80, 25}, Cell fill = Cell{' ', 0x07});

    // Its keyboard: a key script on the console's clock.
    KeyScript& Keys() { return keys_; }
    void PushKey(int key, uint64_t atMs = 0) { keys_.PushKey(key, atMs); }
    void PushKeys(std::initializer_list<int> keys) { keys_.PushKeys(keys); }
    void PushText(std::string_view text) { keys_.PushText(text); }
    size_t KeysLeft() const { return keys_.KeysLeft(); }
    int ExhaustedReads() const { return keys_.ExhaustedReads(); }

    // Inspection.
    const Cell& At(int x, int y) const { return cells_[static_cast<size_t>(y) * size_.width + x]; }
    std::string RowText(int y, int x = 0, int count = -1) const;  // the characters of a row
    int WriteCount() const { return writes_; }
    const std::string& Teletype() const { return teletype_; }
    void SetSize(Size size);  // a "resize": contents kept where they overlap
    void AdvanceMs(uint64_t ms) { now_ += ms; }

    // Console.
    Size GetSize() override { return size_; }
    void ReadRect(const Rect& rect, std::span<Cell> cells) override;
    void WriteRect(const Rect& rect, std::span<const Cell> cells) override;
    Point GetCursor() override { return cursor_; }
    void SetCursor(Point p) override;
    bool IsCursorShown() override { return shown_; }
    void ShowCursor(bool shown) override;
    int GetCursorSize() override { return cursorSize_; }
    bool SetCursorSize(int percent) override;
    bool KeyWaiting() override { return keys_.KeyWaiting(); }
    int ReadKey() override { return keys_.ReadKey(); }
    void WriteText(std::string_view text) override;
    uint64_t NowMs() override { return now_; }
    void SleepMs(unsigned ms) override { now_ += ms; }

    int CursorShowChanges() const { return showChanges_; }

private:
    Size size_;
    Cell fill_;
    std::vector<Cell> cells_;
    Point cursor_;
    bool shown_ = true;
    int cursorSize_ = 25;
    int showChanges_ = 0;
    KeyScript keys_{*this};
    int writes_ = 0;
    std::string teletype_;
    uint64_t now_ = 0;
};

}  // namespace platform::console
