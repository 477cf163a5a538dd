/*
 * Fills the console with dots in attribute 0x07, so that anything drawn or left behind by the code
 * under test stands out. SetUp connects the console and TearDown disconnects it while it still
 * exists.
 */
#pragma once
// Test fixture: a fresh machine directory and an in-memory console installed as the screen.

#include <gtest/gtest.h>

#include <string>

#include "platform/console/fake_console.h"
#include "platform/machine/test_root.h"
#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/input_line.h"
#include "textconsole/twin/message_popup.h"
#include "textconsole/twin/screen.h"

namespace twin::testing {

class FakeScreen : public ::testing::Test {
protected:
    explicit FakeScreen(platform::console::Size size = {80, 25}) : con(size, platform::console::Cell{'.', 0x07}) {}
    void SetUp() override {
        InstallConsole(&con, &con.Keys());
        // Both flags are shared state; a value left by one test would change the next.
        AlternateColours = false;
        InsertMode = false;
    }
    void TearDown() override {
        // Removing a popup restores screen cells, so it has to come before the console is taken
        // away.
        CMessagePopup::Remove();
        InstallConsole(nullptr, nullptr);
        EXPECT_EQ(con.ExhaustedReads(), 0) << "the key script ran short";
    }
    // Takes the row first, whereas Attr and Ch take the column first.
    std::string Row(int y, int x = 0, int n = -1) const { return con.RowText(y, x, n); }
    uint8_t Attr(int x, int y) const { return con.At(x, y).attr; }
    uint8_t Ch(int x, int y) const { return con.At(x, y).ch; }

    platform::machine::ScopedMachineRoot root;
    platform::console::FakeConsole con;
};

}  // namespace twin::testing
