#pragma once
// The templates of the controller dialogs: Controller Settings (121), the controller
// information (139) and Advanced Cache Settings (171).

namespace guiconsole {

void RegisterCtrlDialogResources();

}  // namespace guiconsole
