/*
 * Stores command handlers and update rules as inclusive id ranges in two lists, searched in the
 * order they were mapped, so the earliest entry that covers an id wins.
 */
#include "platform/gui/cmd_target.h"

void CCmdTarget::MapCommand(UINT id, std::function<void()> handler) {
    // The wrapper drops the id, so that single commands and ranges share one handler type.
    commands_.push_back({id, id, [h = std::move(handler)](UINT) { h(); }});
}

void CCmdTarget::MapCommandRange(UINT first, UINT last, std::function<void(UINT)> handler) {
    commands_.push_back({first, last, std::move(handler)});
}

void CCmdTarget::MapUpdate(UINT id, std::function<void(CCmdUI*)> rule) {
    updates_.push_back({id, id, std::move(rule)});
}

void CCmdTarget::MapUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> rule) {
    updates_.push_back({first, last, std::move(rule)});
}

bool CCmdTarget::OwnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) {
    if (code == CmdCode::Update) {
        for (auto& entry : updates_)
            if (id >= entry.first && id <= entry.last && ui) {
                entry.rule(ui);
                return true;
            }
        // Also reached when `ui` is null, since no entry matches without one.
        return false;
    }
    for (auto& entry : commands_)
        if (id >= entry.first && id <= entry.last) {
            // A Probe skips the handler but still reports true for a mapped id.
            if (code == CmdCode::Command) {
                // The handler may end this object (a closing window): copy it first.
                auto handler = entry.handler;
                handler(id);
            }
            return true;
        }
    return false;
}

bool CCmdTarget::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) { return OwnCmdMsg(id, code, ui); }
