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

bool Answers(const char* display) {
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

}  // namespace

std::string DisplayProblem() {
    if (!UsesX()) return {};
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return "no display to show its windows on (DISPLAY is not set)";
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (Answers(display)) return {};
        if (attempt < kAttempts) std::this_thread::sleep_for(kPause);
    }
    return std::string("could not connect to display ") + display + " (no X server answers there)";
}

}  // namespace platform::gui
