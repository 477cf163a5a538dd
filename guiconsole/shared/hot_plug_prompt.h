#pragma once
// What a hot plug tells the user once the controller paused for it: with the lock option the
// channels and host drives stopped (M2009), then where to plug the disk. With the lock option
// the disk must be plugged (OK only); without it the user may still cancel.

#include <cstdint>
#include <string>

#include "model/controller/controller.h"

namespace guiconsole {

// The labels of the controller's hot plug channels joined by ", ".
std::string HotPlugChannels(const model::CController& c);
// The numbers of its hot plug host drives joined by ", "; "-" for none.
std::string HotPlugDrives(const model::CController& c);

// True when the user pressed OK at the plug-in box (the disk is plugged).
bool HotPlugPrompt(const model::CController& c, int32_t channel, int32_t targetId, bool lock);

}  // namespace guiconsole
