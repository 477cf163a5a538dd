#pragma once
// mavrel's application object: creates the window minimised and runs its message loop.

#include "platform/gui/win_app.h"

namespace notifier {

class CMavrelApp : public CWinApp {
public:
    CMavrelApp() : CWinApp("Mavrel") {}
    BOOL InitInstance() override;
};

}  // namespace notifier
