#pragma once
// The simulated controllers as the driver stand-in's backend: the device calls, run against
// the machine of the current machine directory under its lock and journalled. The handle
// numbers belong to the caller; they are only recorded here.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "simulator/driver_engine.h"

namespace sim {

// Makes the simulated controllers the driver backend of this process
// (platform/driver/driver_backend.h). Every program that runs on the simulated machine calls
// it at start-up, before it starts threads. False when another backend came first.
bool RegisterAsDriverBackend();

// The device `name` opens, nullopt when the machine has none (or cannot be loaded).
std::optional<Device> BackendOpen(std::string_view name, bool win9xPlatform, int64_t handle);
void BackendClose(const Device& dev, int64_t handle, bool known);
// Loads the machine (seeding the default sample into an empty machine directory); false
// with `error` when its file cannot be used.
bool BackendCheck(std::string* error);

// A fault of the simulator itself inside a call (an exception) fails the call: the journal
// records it and the machine keeps what it was before the call.
bool BackendControl(const Device& dev, int64_t handle, uint32_t ioctlCode, void* buffer, uint32_t inSize,
                    uint32_t outSize, uint32_t* bytesReturned);

// Tests only: runs before every control call's work, inside it, in this process (null: none).
void SetControlHookForTesting(std::function<void(Machine&)> hook);

}  // namespace sim
