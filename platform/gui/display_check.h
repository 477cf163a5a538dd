#pragma once
// Whether the windows of a program can be shown. Qt ends a program that cannot reach its X
// display with an abort (a core dump and no word a user can act on); the programs ask here
// first, and say why instead.

#include <string>

namespace platform::gui {

// Empty when the platform Qt will use needs no display (offscreen, a test platform) or the
// display answers; else the reason, for the user. A display that does not answer is asked
// again for a moment, as one regenerating after its last client left comes back by itself.
std::string DisplayProblem();

}  // namespace platform::gui
