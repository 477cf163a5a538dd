#pragma once
// The settings dialog: poll interval in minutes and the four outputs; OK applies them (log
// file name, workstation and recipient lists, mail session) and writes mavrel.cnf.

namespace notifier {

class CMavrelWnd;

// IDOK when the settings were taken over, IDCANCEL when nothing changed.
int SettingsDlgProc(CMavrelWnd& window);

}  // namespace notifier
