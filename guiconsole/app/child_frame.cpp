/*
 * Restores an MDI child's placement when it is created and saves it on destruction once the main
 * frame has set SavePlacements to 1.
 */
#include "guiconsole/app/child_frame.h"

#include "guiconsole/app/main_frame.h"
#include "guiconsole/app/window_placement.h"

namespace guiconsole {

int CChildFrame::OnCreate() {
    if (CMDIChildWnd::OnCreate() == -1) return -1;
    auto* main = dynamic_cast<CMainFrame*>(GetMDIFrame());
    if (!main) return 0;
    // The key is fixed now: at destruction the document may be gone or another key current.
    key_ = PlacementKeyOf(GetTemplate());
    if (!key_) key_ = main->PlacementKey;
    WINDOWPLACEMENT placement;
    // The place is read under the main frame's current key, not key_, so PlacementKey has to be
    // set before the window is opened.
    if (LoadWindowPlacement(&placement, main->PlacementKey)) SetWindowPlacement(placement);
    return 0;
}

void CChildFrame::OnDestroy() {
    CMDIChildWnd::OnDestroy();
    auto* main = dynamic_cast<CMainFrame*>(GetMDIFrame());
    if (!main || main->SavePlacements != 1 || !key_) return;
    WINDOWPLACEMENT placement;
    if (!GetWindowPlacement(&placement)) return;
    placement.flags = IsZoomed() ? WPF_RESTORETOMAXIMIZED : 0;
    main->PlacementKey = key_;
    SaveWindowPlacement(placement, key_);
}

}  // namespace guiconsole
