#pragma once
// Test fixture for the dialog layer: a fresh machine directory, an in-memory console and a
// shown background window as the screen's, with every dialog and option flag reset. The
// console keeps a copy of the screen at every key read, so a test can see what stood on the
// screen while the program waited for the user.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/fake_console.h"
#include "platform/machine/test_root.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_state.h"
#include "textconsole/message_box.h"
#include "textconsole/tests/scoped_screen.h"
#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/message_popup.h"
#include "textconsole/twin/screen.h"

namespace textconsole::testing {

// A FakeConsole that records the screen's rows each time a key is read.
class RecordingConsole final : public platform::console::Console, public platform::console::KeySource {
public:
    explicit RecordingConsole(platform::console::Size size) : fake(size) {}

    // The attribute of the cell at 5,1 (inside the title window) at each key read.
    std::vector<uint8_t> titleAttrs;
    // The rows of the screen at each key read, in order.
    std::vector<std::vector<std::string>> screens;
    // Whether any recorded screen held `text` (in row `row`, or anywhere for -1).
    bool EverShown(const std::string& text, int row = -1) const {
        for (const auto& s : screens)
            for (size_t y = 0; y < s.size(); ++y)
                if ((row < 0 || static_cast<int>(y) == row) && s[y].find(text) != std::string::npos) return true;
        return false;
    }
    // The first key read (from `from` on) whose screen held `text`; -1 when none.
    int FirstReadShowing(const std::string& text, size_t from = 0) const {
        for (size_t i = from; i < screens.size(); ++i)
            for (const auto& row : screens[i])
                if (row.find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    // The screen at the last key read.
    std::string LastScreenRow(int y) const {
        return screens.empty() ? std::string() : screens.back()[static_cast<size_t>(y)];
    }

    platform::console::Size GetSize() override { return fake.GetSize(); }
    void ReadRect(const platform::console::Rect& r, std::span<platform::console::Cell> c) override {
        fake.ReadRect(r, c);
    }
    void WriteRect(const platform::console::Rect& r, std::span<const platform::console::Cell> c) override {
        fake.WriteRect(r, c);
    }
    platform::console::Point GetCursor() override { return fake.GetCursor(); }
    void SetCursor(platform::console::Point p) override { fake.SetCursor(p); }
    bool IsCursorShown() override { return fake.IsCursorShown(); }
    void ShowCursor(bool shown) override { fake.ShowCursor(shown); }
    int GetCursorSize() override { return fake.GetCursorSize(); }
    bool SetCursorSize(int percent) override { return fake.SetCursorSize(percent); }
    bool KeyWaiting() override { return fake.KeyWaiting(); }
    // Called before each key read with the number of reads so far (a resize, say).
    std::function<void(size_t)> beforeRead;
    int ReadKey() override {
        if (beforeRead) beforeRead(screens.size());
        std::vector<std::string> rows;
        for (int y = 0; y < fake.GetSize().height; ++y) rows.push_back(fake.RowText(y));
        screens.push_back(std::move(rows));
        titleAttrs.push_back(fake.GetSize().height > 1 && fake.GetSize().width > 5 ? fake.At(5, 1).attr : 0);
        return fake.ReadKey();
    }
    void WriteText(std::string_view text) override { fake.WriteText(text); }
    uint64_t NowMs() override { return fake.NowMs(); }
    // Called after each sleep (the code under test waiting on the clock).
    std::function<void()> afterSleep;
    void SleepMs(unsigned ms) override {
        fake.SleepMs(ms);
        if (afterSleep) afterSleep();
    }

    // The terminal resized to `size`: the screen keeps what overlaps, and the handler hears of it.
    void Resize(platform::console::Size size) {
        fake.SetSize(size);
        NotifyResize(size);
    }

    platform::console::FakeConsole fake;
};

class DialogFixture : public ::testing::Test {
protected:
    explicit DialogFixture(platform::console::Size size = {80, 25}) : rec(size), con(rec.fake) {}
    void SetUp() override {
        ResetConsoleGlobals();
        ResetDialogState();
        screen = std::make_unique<ScopedScreen>(rec, rec);
        ASSERT_TRUE(screen->Shown());
        background = &screen->Background();
    }
    void TearDown() override {
        HideBusy();
        twin::CMessagePopup::Remove();
        background = nullptr;
        screen.reset();
        EXPECT_EQ(DialogDepth, 0) << "a dialog object outlived its test";
        EXPECT_EQ(con.ExhaustedReads(), 0) << "the key script ran short";
    }
    std::string Row(int y, int x = 0, int n = -1) const { return con.RowText(y, x, n); }
    // The background's own cells (what the next flush would show).
    std::string BackgroundRow(int y) const {
        std::string s;
        for (int x = 0; x < background->width; ++x) s.push_back(static_cast<char>(background->CellAt(x, y)->ch));
        return s;
    }

    platform::machine::ScopedMachineRoot root;
    RecordingConsole rec;
    platform::console::FakeConsole& con;
    std::unique_ptr<ScopedScreen> screen;
    twin::CTextWindow* background = nullptr;
};

}  // namespace textconsole::testing
