#pragma once
// Whether the windows of a program can be shown. Qt ends a program that cannot reach its X
// display with an abort (a core dump and no word a user can act on); the programs ask here
// first, and say why instead.

#include <string>

struct xcb_connection_t;

namespace platform::gui {

// Asks once, when made. Problem() is empty when the platform Qt will use needs no display
// (offscreen, a test platform) or the display answers; else the reason, for the user. A
// display that does not answer is asked again for a moment, as one regenerating after its
// last client left comes back by itself.
//
// The connection that found the display answering stays open until Close() (or the end of
// the check): the caller closes it once Qt has its own. Closed at once, it would be the
// last client of a server that regenerates when its last client leaves (an Xvfb without
// -noreset), and Qt's connection, made during that regeneration, would be refused.
class DisplayCheck {
public:
    DisplayCheck();
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    const std::string& Problem() const { return problem_; }
    void Close();

private:
    xcb_connection_t* connection_ = nullptr;
    std::string problem_;
};

}  // namespace platform::gui
