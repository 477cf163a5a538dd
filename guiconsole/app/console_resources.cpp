/*
 * Builds the program's user interface from constant tables and hands them to the framework's
 * resource registry, where windows look them up by id. The window kinds contribute through their
 * own modules: some supply a pop-up for the shared menu, and each has a register call at the end.
 * The same id ties entries of different tables together, so IDR_MAINFRAME names a title, a menu, a
 * toolbar and the accelerators. Registration has to come before the first string, menu or frame is
 * asked for.
 */
#include "guiconsole/app/console_resources.h"

#include "guiconsole/app/console_pictures.h"
#include "guiconsole/events/event_resources.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/physical/phys_resources.h"
#include "guiconsole/selection/selection_resources.h"
#include "guiconsole/shared/resource_ids.h"
#include "guiconsole/statistics/stat_resources.h"
#include "platform/gui/frame_wnd.h"
#include "platform/gui/resources.h"

namespace guiconsole {
namespace {

// Newlines split a string into parts. For a command, the status bar's prompt comes first and the
// tooltip second. The text of IDR_EVENTTYPE holds the window title, two empty parts, the file
// filter's name and its extension; the empty parts keep the later ones in position.
const StringResource kStrings[] = {
    {AFX_IDS_APP_TITLE, "brimlet+"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {IDR_MAINFRAME, "brimlet+"},
    {IDS_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
    {IDS_OLE_INIT_FAILED, "Failed to initialize Object Linking and Embedding."},
    {IDS_REQUIRES_WINDOWS, "This program requires Microsoft Windows NT/95."},
    {IDR_CONTRTYPE, "Select Controller"},
    {IDR_PHYSTYPE, "Physical Configuration"},
    {IDR_LOGTYPE, "Logical Configuration"},
    {IDR_STATTYPE, "Statistics"},
    {IDR_EVENTTYPE, "Controller Events\n\n\nEvent log (*.evt)\n.evt"},
    {ID_VIEW_CONTROLLER, "Select Controller\nSelect Controller"},
    {ID_VIEW_PHYSICAL, "Physical Configuration\nPhysical Configuration"},
    {ID_VIEW_LOGICAL, "Logical Configuration\nLogical Configuration"},
    {ID_VIEW_STATISTICS, "Statistics\nStatistics"},
    {ID_VIEW_EVENTS, "Events\nEvents"},
    {ID_APP_ABOUT, "Show the program's version\nAbout"},
    {ID_APP_EXIT, "End the program\nExit"},
    {ID_HELP_FINDER, "Show the help topics\nHelp Topics"},
    {ID_HELP, "Show help for the current task\nHelp"},
    {ID_CONTEXT_HELP, "Show help for the next button or menu item clicked\nHelp"},
    {ID_WINDOW_CASCADE, "Arrange the windows so that they overlap\nCascade Windows"},
    {ID_WINDOW_TILE_HORZ, "Arrange the windows side by side\nTile Windows"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToolbar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nStatus Bar"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
};

std::vector<MenuItemResource> FilePopup() { return {MenuCommand(ID_APP_EXIT, "E&xit")}; }

// CMainFrame greys and checks the first five items through OnUpdateViewWindow; a window kind added
// here also needs its template and placement key there.
std::vector<MenuItemResource> ViewPopup() {
    return {MenuCommand(ID_VIEW_CONTROLLER, "Select &Controller"),
            MenuCommand(ID_VIEW_PHYSICAL, "&Physical Configuration"),
            MenuCommand(ID_VIEW_LOGICAL, "&Logical Configuration"),
            MenuCommand(ID_VIEW_STATISTICS, "St&atistics"),
            MenuCommand(ID_VIEW_EVENTS, "&Events"),
            MenuSeparator(),
            MenuCommand(ID_VIEW_TOOLBAR, "&Toolbar"),
            MenuCommand(ID_VIEW_STATUS_BAR, "&Status Bar")};
}

std::vector<MenuItemResource> WindowPopup() {
    return {MenuCommand(ID_WINDOW_CASCADE, "&Cascade"), MenuCommand(ID_WINDOW_TILE_HORZ, "&Tile")};
}

std::vector<MenuItemResource> HelpPopup() {
    return {MenuCommand(ID_HELP_FINDER, "&Help Topics"), MenuSeparator(),
            MenuCommand(ID_APP_ABOUT, "&About Varno\u00AE Zarvex Plus...")};
}

// The shared pop-ups, with the window kind's own pop-up before Help.
MenuResource SharedMenu(UINT id, const char* extra = nullptr, std::vector<MenuItemResource> extraItems = {}) {
    // The order is fixed by these pushes: IDR_STATTYPE gets File, View, Chart, Window, Help, while
    // IDR_MAINFRAME, with a null extra, gets the four shared pop-ups alone.
    MenuResource menu{id, {MenuPopup("&File", FilePopup()), MenuPopup("&View", ViewPopup())}};
    if (extra) menu.items.push_back(MenuPopup(extra, std::move(extraItems)));
    menu.items.push_back(MenuPopup("&Window", WindowPopup()));
    menu.items.push_back(MenuPopup("&Help", HelpPopup()));
    return menu;
}

// ID_SEPARATOR marks a gap, so the nine entries make seven buttons in two gaps' worth of groups:
// three, two and two.
const ToolBarResource kToolBars[] = {
    {IDR_MAINFRAME,
     16,
     15,
     {ID_VIEW_CONTROLLER, ID_VIEW_PHYSICAL, ID_VIEW_LOGICAL, ID_SEPARATOR, ID_VIEW_STATISTICS, ID_VIEW_EVENTS,
      ID_SEPARATOR, ID_APP_ABOUT, ID_CONTEXT_HELP}}};

// The first flag is Shift: plain F1 sends ID_HELP and Shift+F1 sends ID_CONTEXT_HELP, as the help
// text tells the user.
const AcceleratorTable kAccelerators[] = {
    {IDR_MAINFRAME, {{VK_F1, false, false, ID_HELP}, {VK_F1, true, false, ID_CONTEXT_HELP}}}};

}  // namespace

void RegisterConsoleResources() {
    // The flag is set before the work starts, so a later call returns at once and no table is
    // registered twice.
    static bool done = false;
    if (done) return;
    done = true;
    // Static, so the menus outlive this call; they are built when control first gets here because
    // their pop-ups come from functions.
    static const MenuResource menus[] = {
        SharedMenu(IDR_MAINFRAME),
        SharedMenu(IDR_CONTRTYPE),
        SharedMenu(IDR_PHYSTYPE, "&Configuration", PhysConfigurationPopup()),
        SharedMenu(IDR_LOGTYPE, "&Configuration", LogConfigurationPopup()),
        SharedMenu(IDR_STATTYPE, "&Chart", ChartPopup()),
        SharedMenu(IDR_EVENTTYPE),
    };
    static const DialogResource dialogs[] = {{IDD_ABOUTBOX,
                                              "About Varno\u00AE Zarvex Plus",
                                              {{ControlKind::Picture, 0, "", false, IDB_PROGRAM_ICON},
                                               {ControlKind::Label, 0, "Varno\u00AE Zarvex Plus Version 3.01"},
                                               {ControlKind::Button, IDOK, "OK"}}}};
    // InitInstance reads AFX_IDS_APP_TITLE straight after this function to name the profile:
    // "brimlet+" becomes "brimlet+.INI".
    resources::RegisterStrings(kStrings);
    resources::RegisterMenus(menus);
    resources::RegisterToolBars(kToolBars);
    resources::RegisterAccelerators(kAccelerators);
    resources::RegisterDialogs(dialogs);
    resources::RegisterBitmaps(ConsolePictures());
    RegisterPhysResources();
    RegisterLogResources();
    RegisterStatResources();
    RegisterSelectionResources();
    RegisterEventResources();
}

// The text names menu items and keys from the tables above, so a change to the View menu or to
// kAccelerators belongs here too.
std::string ConsoleHelpText() {
    return "brimlet+ configures and watches the RAID controllers of this machine or of a machine on the network.\n\n"
           "View > Select Controller chooses the machine and the controller. The other windows of the View menu "
           "show the physical and logical configuration, the statistics chart and the controller events of the "
           "selected controller; each opens and closes with its menu item or toolbar button.\n\n"
           "Shift+F1, then a click on a button or menu item, shows what that item does.";
}

}  // namespace guiconsole
