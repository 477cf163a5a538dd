#pragma once
// A screen of brimlet for a test: binds a console and a key source to the toolkit, takes the
// screen size from the console and shows the shaded background window as the screen's, for
// the lifetime of the object. The screen globals come back empty at its end.

#include <memory>

#include "platform/console/console.h"
#include "textconsole/console_globals.h"
#include "textconsole/twin/screen.h"
#include "textconsole/twin/text_window.h"

namespace textconsole::testing {

class ScopedScreen {
public:
    ScopedScreen(platform::console::Console& console, platform::console::KeySource& keys) : bound_(console, keys) {
        const platform::console::Size size = console.GetSize();
        ScreenWidth = size.width;
        ScreenHeight = size.height;
        background_ = std::make_unique<twin::CTextWindow>(twin::CTextRect(0, 0, ScreenWidth, ScreenHeight),
                                                          twin::WindowStyle{0, 0x00, 0x78, 0x78, 176});
        shown_ = background_->Show();
        BackgroundWindow = background_.get();
    }
    ~ScopedScreen() {
        if (BackgroundWindow == background_.get()) BackgroundWindow = nullptr;
        background_.reset();
    }
    ScopedScreen(const ScopedScreen&) = delete;
    ScopedScreen& operator=(const ScopedScreen&) = delete;

    bool Shown() const { return shown_; }
    twin::CTextWindow& Background() { return *background_; }

private:
    twin::ScopedConsole bound_;
    std::unique_ptr<twin::CTextWindow> background_;
    bool shown_ = false;
};

}  // namespace textconsole::testing
