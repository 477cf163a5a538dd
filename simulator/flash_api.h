#pragma once
// A controller's flash store for tests and tools: read it back after a firmware download,
// or set it up beforehand (a header already in the flash, the section the controller keeps,
// the board's flag table row, a write that is to fail). Like sim_api.h, every call takes the
// machine's lock, so another process on the same directory sees the change.

#include <functional>
#include <optional>
#include <string>

#include "simulator/machine/flash_store.h"

namespace sim {

// A copy of controller `controller`'s flash store.
std::optional<FlashStore> ReadFlashStore(int controller, std::string* error = nullptr);

// Runs `edit` on the controller's flash store and keeps the result.
bool EditFlashStore(int controller, const std::function<void(FlashStore&)>& edit, std::string* error = nullptr);

}  // namespace sim
