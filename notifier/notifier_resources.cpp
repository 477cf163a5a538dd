/*
 * Declares the program's strings, menu and dialog layouts as tables and hands them, with the
 * pictures, to the resource registry. Dialog code refers to them by the ids in the header, so a
 * control listed here and the code that reads it must use the same id.
 */
#include "notifier/notifier_resources.h"

#include "notifier/notifier_pictures.h"
#include "platform/gui/resources.h"

namespace notifier {

void RegisterNotifierResources() {
    // Static tables live until the program ends, so what the registry may keep of them stays
    // valid. The IDM_ strings share their ids with the menu commands below.
    static const StringResource strings[] = {
        {AFX_IDS_APP_TITLE, kTitle},
        {IDM_SETTINGS, "Possible Mavrel settings"},
        {IDM_ABOUT, "About box"},
        {IDM_EXIT, "Exits Mavrel"},
    };
    static const MenuResource menus[] = {
        {IDR_MAVREL_MENU,
         {MenuPopup("&Mavrel", {MenuCommand(IDM_SETTINGS, "&Settings"), MenuCommand(IDM_ABOUT, "&About"),
                                MenuSeparator(), MenuCommand(IDM_EXIT, "&Exit")})}},
    };
    // The minutes field and the two name boxes carry no text here: their dialogs fill them on
    // opening. The recipient and workstation dialogs have the same five controls, as one class,
    // CNameListDlg, runs both.
    static const DialogResource dialogs[] = {
        {IDD_ABOUT,
         kTitle,
         {{ControlKind::Label, IDC_ABOUT_NAME, "Mavrel Utility"},
          {ControlKind::Label, IDC_ABOUT_VERSION, "Version 2.01"},
          {ControlKind::Button, IDOK, "OK"}}},
        {IDD_SETTINGS,
         kTitle,
         {{ControlKind::Label, IDC_EVERY_LABEL, "Look for events every"},
          {ControlKind::Edit, IDC_MINUTES},
          {ControlKind::Label, IDC_MINUTES_LABEL, "minutes."},
          {ControlKind::Group, IDC_OUTPUT_GROUP, "Event output to:"},
          {ControlKind::Check, IDC_LOCAL_SYSTEM, "&Local system"},
          {ControlKind::Check, IDC_LOG_FILE, "Log &file"},
          {ControlKind::Check, IDC_REMOTE_SYSTEM, "&Remote system"},
          {ControlKind::Check, IDC_MAIL, "&Mail"},
          {ControlKind::Button, IDOK, "OK"},
          {ControlKind::Button, IDCANCEL, "Cancel"}}},
        {IDD_RECIPIENTS,
         "Mail Recipient Names",
         {{ControlKind::EditCombo, IDC_RECIPIENT_NAMES},
          {ControlKind::Button, IDC_RECIPIENT_ADD, "&Add"},
          {ControlKind::Button, IDC_RECIPIENT_DELETE, "&Delete"},
          {ControlKind::Button, IDOK, "OK"},
          {ControlKind::Button, IDCANCEL, "Cancel"}}},
        {IDD_WORKSTATIONS,
         "Workstation Names",
         {{ControlKind::EditCombo, IDC_WORKSTATION_NAMES},
          {ControlKind::Button, IDC_WORKSTATION_ADD, "&Add"},
          {ControlKind::Button, IDC_WORKSTATION_DELETE, "&Delete"},
          {ControlKind::Button, IDOK, "OK"},
          {ControlKind::Button, IDCANCEL, "Cancel"}}},
    };
    static bool done = false;
    if (done) return;
    // Set before the calls below, so a second call returns early and no table is registered twice.
    done = true;
    resources::RegisterStrings(strings);
    resources::RegisterMenus(menus);
    resources::RegisterDialogs(dialogs);
    resources::RegisterBitmaps(NotifierPictures());
}

}  // namespace notifier
