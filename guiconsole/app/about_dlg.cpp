/*
 * Builds the about box from IDD_ABOUTBOX, which RegisterConsoleResources must have registered.
 */
#include "guiconsole/app/about_dlg.h"

#include "guiconsole/shared/resource_ids.h"

namespace guiconsole {

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

}  // namespace guiconsole
