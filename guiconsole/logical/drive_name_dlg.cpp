/*
 * Keeps the drive name as UTF-8 in the edit field but measures and hands it over as Latin-1, one
 * byte per character. The dialog only checks the length; whether a name is acceptable is decided
 * by ControllerDriveName.
 */
#include "guiconsole/logical/drive_name_dlg.h"

#include "guiconsole/shared/latin1_text.h"
#include "platform/gui/ddx.h"
#include "platform/gui/edit_control.h"
#include "platform/gui/resources.h"

namespace guiconsole {

BOOL CDriveNameDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    LimitEditText(*this, IDC_DRIVE_NAME, kDriveNameCharacters);
    return TRUE;
}

void CDriveNameDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_DRIVE_NAME, m_name);
    // Seven controller characters; a Latin-1 letter takes two bytes of UTF-8.
    const std::optional<std::string> latin1 = Utf8ToLatin1(m_name);
    // Seven letters "ä" are 14 bytes of UTF-8 but 7 of Latin-1, so they pass. A name that cannot
    // be converted counts as empty here and is turned down by ControllerDriveName.
    DDV_MaxChars(dx, latin1 ? *latin1 : std::string(), kDriveNameCharacters);
}

std::optional<std::string> ControllerDriveName(const std::string& utf8) {
    // The empty test must come first, since front() needs a character.
    if (utf8.empty() || utf8.front() == ' ') return std::nullopt;
    return Utf8ToLatin1(utf8);
}

void RegisterDriveNameDialog() {
    static bool done = false;
    if (done) return;
    done = true;
    static const DialogResource dialogs[] = {{IDD_DRIVE_NAME,
                                              "Drive Name",
                                              {{ControlKind::Label, 0, "Name:"},
                                               {ControlKind::Edit, IDC_DRIVE_NAME},
                                               {ControlKind::Button, IDOK, "OK"},
                                               {ControlKind::Button, IDCANCEL, "Cancel"}}}};
    resources::RegisterDialogs(dialogs);
}

}  // namespace guiconsole
