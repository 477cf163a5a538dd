#include "platform/gui/display_check.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace platform::gui {
namespace {

// About two seconds in all: long enough for a display that regenerates, short enough that a
// wrong DISPLAY is reported at once to the user's eye.
constexpr int kAttempts = 10;
constexpr auto kPause = std::chrono::milliseconds(200);

// Qt's X platform is used unless another one is named, or a Wayland session is there.
bool UsesX() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return std::string_view(platform).substr(0, 3) == "xcb";
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(wayland && *wayland);
}

// An open connection to the display, or null when it does not answer.
xcb_connection_t* Connect(const char* display) {
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(connection) == 0) return connection;
    xcb_disconnect(connection);
    return nullptr;
}

}  // namespace

DisplayCheck::DisplayCheck() {
    if (!UsesX()) return;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        problem_ = "no display to show its windows on (DISPLAY is not set)";
        return;
    }
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        connection_ = Connect(display);
        if (connection_) return;
        if (attempt < kAttempts) std::this_thread::sleep_for(kPause);
    }
    problem_ = std::string("could not connect to display ") + display + " (no X server answers there)";
}

DisplayCheck::~DisplayCheck() { Close(); }

void DisplayCheck::Close() {
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
}

}  // namespace platform::gui
