/*
 * Binds the about box to its dialog resource, IDD_ABOUTBOX.
 */
#include "guiconsole/about_dlg.h"

#include "guiconsole/resource_ids.h"

namespace guiconsole {

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

}  // namespace guiconsole
