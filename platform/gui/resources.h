#pragma once
// The program's resources as tables: strings, menus, toolbars, accelerators, bitmaps (PNG
// bytes compiled into the program) and dialog templates. A program registers its tables once
// at start-up; the framework looks them up by id.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"

struct StringResource {
    UINT id;
    const char* text;
};

// A menu entry: a command (id, text), a separator (id 0, no text) or a pop-up (items).
struct MenuItemResource {
    UINT id = 0;
    const char* text = nullptr;
    std::vector<MenuItemResource> popup;
    bool isPopup = false;
};
MenuItemResource MenuCommand(UINT id, const char* text);
MenuItemResource MenuSeparator();
MenuItemResource MenuPopup(const char* text, std::vector<MenuItemResource> items);
// Marks the pop-up that lists the open child windows.
inline constexpr UINT kWindowListPopup = 0xFFFF;

struct MenuResource {
    UINT id;
    std::vector<MenuItemResource> items;
};

// Buttons left to right, ID_SEPARATOR for a gap; the pictures come from the bitmap of the
// same id, one cell of buttonWidth x buttonHeight per button, in button order.
struct ToolBarResource {
    UINT id;
    int buttonWidth;
    int buttonHeight;
    std::vector<UINT> buttons;
};

struct AccelResource {
    UINT key;  // virtual key
    bool shift;
    bool control;
    UINT command;
};
struct AcceleratorTable {
    UINT id;
    std::vector<AccelResource> keys;
};

struct BitmapResource {
    UINT id;
    std::span<const uint8_t> png;
};

enum class ControlKind {
    Label,         // static text; one before a field or a radio group stands left of it, the
                   // radios of that group in one row; one right after such a field that begins
                   // no row of its own stands right of the field, on its line
    Edit,          // one-line edit box
    ReadOnlyEdit,  // edit box shown but not editable
    Check,         // check box
    Radio,         // radio button; a radio with groupStart begins a new group
    Button,        // push button (IDOK and IDCANCEL go to the bottom row; one with groupStart
                   // stands at the left end of that row)
    Combo,         // drop-down list
    ListBox,
    ListReport,  // list control in report view
    ListIcon,    // list control in icon view
    Group,       // group box: the controls up to the next group box sit inside it; with
                 // groupStart it stands beside the group box before it
    Picture,     // a bitmap resource (text is ignored; `bitmap` names it)
    Progress,
    EditCombo,  // combo box with an edit field (the edit text is the control's text)
};

struct ControlResource {
    ControlKind kind;
    UINT id;
    const char* text = "";
    bool groupStart = false;
    UINT bitmap = 0;
    bool multiple = false;  // list controls: several items selectable
    // List controls: the least room they take, in average characters and lines; edits: the
    // least width in average characters (0: the toolkit's default).
    int columns = 0;
    int lines = 0;
};

struct DialogResource {
    UINT id;
    const char* caption;
    std::vector<ControlResource> controls;
};

namespace resources {

void RegisterStrings(std::span<const StringResource> strings);
void RegisterMenus(std::span<const MenuResource> menus);
void RegisterToolBars(std::span<const ToolBarResource> toolbars);
void RegisterAccelerators(std::span<const AcceleratorTable> tables);
void RegisterBitmaps(std::span<const BitmapResource> bitmaps);
void RegisterDialogs(std::span<const DialogResource> dialogs);

std::optional<std::string> String(UINT id);
const MenuResource* Menu(UINT id);
const ToolBarResource* ToolBar(UINT id);
const AcceleratorTable* Accelerators(UINT id);
std::optional<std::span<const uint8_t>> Bitmap(UINT id);
const DialogResource* Dialog(UINT id);
// The ids of every dialog registered, in order.
std::vector<UINT> DialogIds();

// The two halves of a command string "prompt\ntooltip"; a string without "\n" is both.
std::string CommandPrompt(UINT id);
std::string CommandTooltip(UINT id);

}  // namespace resources

// The string resource, or an empty string when the id has none.
std::string LoadStringResource(UINT id);
