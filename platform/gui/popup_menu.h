#pragma once
// Popup (context) menus from a menu resource: the pop-up at one position of the menu bar of
// that resource. Its update rules run as it opens; the chosen command runs through the main
// frame's routing. While a PopupMenuScript exists no menu is shown: the script sees the items
// with their state and picks one (or none).

#include <deque>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"

class CMDIFrameWnd;

struct PopupItemState {
    UINT id = 0;
    std::string text;  // without "&"
    bool enabled = false;
    bool checked = false;
    bool separatorBefore = false;  // the menu resource puts a separator between this item and the one before
};

// Shows the pop-up at a screen point; the command chosen (already run), 0 for none.
UINT TrackPopupMenu(UINT menuResource, int popupIndex, CPoint screenPoint, CMDIFrameWnd& frame);
// The same for the pop-up at position `subIndex` inside that pop-up.
UINT TrackPopupMenu(UINT menuResource, int popupIndex, int subIndex, CPoint screenPoint, CMDIFrameWnd& frame);

class PopupMenuScript {
public:
    PopupMenuScript();
    ~PopupMenuScript();
    PopupMenuScript(const PopupMenuScript&) = delete;
    PopupMenuScript& operator=(const PopupMenuScript&) = delete;

    // The command to choose from the next popup (0: close it without a choice).
    void Choose(UINT id) { choices_.push_back(id); }
    // The items of each popup shown, as they stood when it opened.
    const std::vector<std::vector<PopupItemState>>& Shown() const { return shown_; }

    static PopupMenuScript* Active();
    UINT Take(std::vector<PopupItemState> items);

private:
    std::deque<UINT> choices_;
    std::vector<std::vector<PopupItemState>> shown_;
    PopupMenuScript* previous_;
};
