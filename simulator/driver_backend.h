#pragma once
// The simulated controllers as the driver stand-in's backend.

#include <functional>

#include "simulator/driver_engine.h"

namespace sim {

// Makes the simulated controllers the driver backend of this process
// (platform/driver/driver_backend.h). Every program that runs on the simulated machine calls
// it at start-up, before it starts threads. False when another backend came first.
bool RegisterAsDriverBackend();

// Tests only: runs before every control call's work, inside it, in this process (null: none).
void SetControlHookForTesting(std::function<void(Machine&)> hook);

}  // namespace sim
