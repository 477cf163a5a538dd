/*
 * Copies a controller's flash store out of the machine, or edits it in place, inside a
 * MachineStore update callback.
 */
#include "simulator/flash_api.h"

#include "simulator/machine_store.h"

namespace sim {

std::optional<FlashStore> ReadFlashStore(int controller, std::string* error) {
    std::optional<FlashStore> out;
    const bool ok = MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            if (const Controller* c = m.Find(controller)) out = c->flash;
            // False because a read alters nothing; the edit below returns true once it has run.
            return false;
        },
        error);
    if (ok && !out && error) *error = "no controller " + std::to_string(controller);
    return ok ? out : std::nullopt;
}

bool EditFlashStore(int controller, const std::function<void(FlashStore&)>& edit, std::string* error) {
    bool found = false;
    const bool ok = MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            Controller* c = m.Find(controller);
            if (!c) return false;
            found = true;
            edit(c->flash);
            return true;
        },
        error);
    // Only a completed update that found no controller gets this message, so an error from Update
    // itself is not overwritten.
    if (ok && !found && error) *error = "no controller " + std::to_string(controller);
    return ok && found;
}

}  // namespace sim
