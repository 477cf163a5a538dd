#pragma once
// For tests of programs on the framework: an offscreen Qt application (no X server), input
// sent through Qt's own event delivery, and windows rendered into pixels read as COLORREF.
// No Qt type appears here, so tests include no Qt header.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/gui_types.h"

class CWnd;
class CMDIFrameWnd;
class CBitmap;
class CDialog;

namespace guitest {

// Creates the application once per process (QT_QPA_PLATFORM=offscreen unless set otherwise).
void EnsureApplication();
// Delivers pending events (posted events, deferred deletions, timers due); bounded.
void ProcessEvents();
// A main window closed by an earlier test asked the application to quit, which makes every
// modal loop of the toolkit (its own dialogs) return at once: this forgets the request.
void ClearQuitRequest();

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * size_t(width) + size_t(x)]
                                                           : 0xFFFFFFFFu;
    }
    // Pixels of one colour inside a rectangle.
    int Count(COLORREF colour, CRect box) const;
    int Count(COLORREF colour) const { return Count(colour, CRect{0, 0, width, height}); }
};

// The window's drawing area (a view's canvas) or the whole window, as shown now.
Picture Render(CWnd& window);
Picture FromBitmap(const CBitmap& bitmap);
// A main frame's client area (the space of its child windows), as shown now.
Picture RenderClientArea(CMDIFrameWnd& frame);
// Where the picture occurs exactly in the other, as top-left corners.
std::vector<CPoint> FindPicture(const Picture& small, const Picture& large);

// Mouse and keys, in the window's client coordinates.
void Click(CWnd& window, CPoint point);
void DoubleClick(CWnd& window, CPoint point);
void RightClick(CWnd& window, CPoint point);
void MoveMouse(CWnd& window, CPoint point);
// A drag with the left button: pressed at `from`, moved along `path`, released at its last
// point (or Esc pressed before the release). The moves and the release are queued before the
// press, so that a handler tracking the mouse inside the press (CRectTracker) receives them.
void DragMouse(CWnd& window, CPoint from, const std::vector<CPoint>& path, bool escapeBeforeRelease = false);
void PressKey(CWnd& window, UINT virtualKey, bool shift = false);
// Shows the window and closes it as its title bar's close button does.
void PressTitleBarClose(CWnd& window);

struct MenuItemState {
    bool found = false;
    bool enabled = false;
    bool checked = false;
};
// Opens a pop-up of the menu bar as a user would (its update rules run), reads one item and
// closes it again. Item texts without "&".
MenuItemState OpenMenuAndRead(CMDIFrameWnd& frame, std::string_view menu, std::string_view item);
// Opens the pop-up and chooses the item; false when it is missing or greyed.
bool ChooseMenuItem(CMDIFrameWnd& frame, std::string_view menu, std::string_view item);
// The texts of a pop-up's items after it opened (separators as "-").
std::vector<std::string> MenuItems(CMDIFrameWnd& frame, std::string_view menu);
// The same for the submenu `submenu` of that menu.
std::vector<std::string> SubmenuItems(CMDIFrameWnd& frame, std::string_view menu, std::string_view submenu);
// Clicks a toolbar button with the mouse; false when there is none or it is greyed.
bool ClickToolBarButton(CMDIFrameWnd& frame, UINT command);
std::optional<bool> ToolBarButtonEnabled(CMDIFrameWnd& frame, UINT command);
// The tooltip and the fly-by status prompt of a toolbar button (empty when there is none).
std::pair<std::string, std::string> ToolBarButtonTexts(CMDIFrameWnd& frame, UINT command);
// Moves the mouse over a toolbar button, as a user pointing at it.
void HoverToolBarButton(CMDIFrameWnd& frame, UINT command);
// Delivers a drag of the data to a view through Qt's drag events (enter, move, drop); the
// effect the drop was accepted with, or DROPEFFECT_NONE.
unsigned DeliverDrop(CWnd& view, const std::map<UINT, std::vector<uint8_t>>& data, unsigned allowed, CPoint point);
// What a file dialog showed when it was answered.
struct ShownFileDialog {
    bool answered = false;
    bool save = false;
    std::string title;
    std::vector<std::string> filters;  // the file types as the user reads them in the dialog
    std::string name;                  // the name field as it opened
    std::string shot;                  // set before: the picture's name for SaveShot (the box's: NAME_question)
    // The box the dialog showed over itself after the name was typed (whether to replace a
    // file, a file not found), empty when none; answered Yes when `replace`, else No or OK.
    std::string question;
    bool replace = false;  // set before
};
// The next real file dialog (CFileDialog without a FileDialogScript) that opens within a few
// seconds is answered through its own widgets as a user would: `name` typed into its name
// field and Enter, or Esc when `name` is empty; a box it then shows is read and answered
// (see ShownFileDialog::question). Call before the code that opens it.
void AnswerNextFileDialog(std::string name, ShownFileDialog* shown);

// Faults of an open dialog's layout, laid out at its own size: the dialog larger than
// `screen`, a control reaching outside the dialog, a label, button, group title or field
// narrower than its text, a list box that cuts a line or needs a horizontal scroll bar.
// Empty when there are none.
std::vector<std::string> DialogLayoutFaults(CDialog& dialog, CSize screen);
// The title of the group box a control of the dialog sits in; empty when it sits in none.
std::string GroupBoxTitle(CDialog& dialog, UINT id);
// Where the label or button showing `text` stands in an open dialog, in the dialog's
// coordinates, laid out at the dialog's own size; an empty rectangle when none shows it.
CRect TextPlace(CDialog& dialog, const std::string& text);
// The same for the control `id`.
CRect ControlPlace(CDialog& dialog, UINT id);

// With RAIDSUITE_SHOTS naming a folder, saves a picture of the window as NAME.png there (the
// screenshots a run under an X server leaves to be looked at); false when nothing was saved.
bool SaveShot(CWnd& window, const std::string& name);

// Sends a key combination to the main frame window (accelerators).
void PressFrameKey(CMDIFrameWnd& frame, UINT virtualKey, bool shift = false);

// Makes the frame the active window, as the user's switch to it does, and types the key
// into whatever then holds the keyboard focus. False when nothing holds it.
bool PressKeyWhereFocused(CMDIFrameWnd& frame, UINT virtualKey);

}  // namespace guitest
