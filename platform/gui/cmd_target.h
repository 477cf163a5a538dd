#pragma once
// Command routing: every window, document, template and the application map command ids to
// handlers. A command travels from the active view to its document and template, then to the
// child frame, the main frame and the application, and stops at the first handler. An update
// rule (CCmdUI) travels the same road when a menu or popup is about to open.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"

// The state an update rule gives one menu item or toolbar button.
class CCmdUI {
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}
    void Enable(bool on = true) { enabled = on; }
    void SetCheck(int state = 1) { checked = state; }
    void SetText(std::string itemText) { text = std::move(itemText); }

    UINT m_nID;
    bool enabled = true;
    int checked = 0;
    std::optional<std::string> text;
};

enum class CmdCode { Command, Update, Probe };

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Command: runs the handler. Update: runs the update rule. Probe: only asks whether a
    // command handler exists. True when this target (or one it routes to) took it.
    virtual bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui);

protected:
    void MapCommand(UINT id, std::function<void()> handler);
    void MapCommandRange(UINT first, UINT last, std::function<void(UINT)> handler);
    void MapUpdate(UINT id, std::function<void(CCmdUI*)> rule);
    void MapUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> rule);

    // This target's own map, without routing.
    bool OwnCmdMsg(UINT id, CmdCode code, CCmdUI* ui);

private:
    struct CommandEntry {
        UINT first;
        UINT last;
        std::function<void(UINT)> handler;
    };
    struct UpdateEntry {
        UINT first;
        UINT last;
        std::function<void(CCmdUI*)> rule;
    };
    std::vector<CommandEntry> commands_;
    std::vector<UpdateEntry> updates_;
};
