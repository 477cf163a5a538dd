#pragma once
// CAboutDlg: the program's name, version and icon.

#include "platform/gui/dialog.h"

namespace guiconsole {

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
};

}  // namespace guiconsole
