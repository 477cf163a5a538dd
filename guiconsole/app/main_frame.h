#pragma once
// CMainFrame: brimlet+'s MDI main window with toolbar, status bar and the View commands that
// switch the five window kinds on and off; it keeps the windows' places in section Settings.

#include <string>

#include "platform/gui/frame_wnd.h"

class CDocTemplate;

namespace guiconsole {

// Placement keys of section Settings.
inline constexpr char kMainWindowKey[] = "WindowPos";
inline constexpr char kContrWindowKey[] = "ContrWindowPos";
inline constexpr char kPhysWindowKey[] = "PhysWindowPos";
inline constexpr char kLogWindowKey[] = "LogWindowPos";
inline constexpr char kEventWindowKey[] = "EventWindowPos";
inline constexpr char kStatWindowKey[] = "StatWindowPos";

// The placement key of a template's window kind, or null for any other template.
const char* PlacementKeyOf(const CDocTemplate* docTemplate);

class CMainFrame : public CMDIFrameWnd {
public:
    CMainFrame();

    int OnCreate() override;
    void OnDestroy() override;
    void OnClose() override;
    void OnMenuOpening() override;

    void OnViewWindow(UINT id);
    void OnUpdateViewWindow(CCmdUI* ui);
    void SetPlacementKey(const CDocTemplate* docTemplate);
    void ReopenWindows();

    const char* PlacementKey = nullptr;
    int SavePlacements = 0;

protected:
    std::string HelpText() const override;
};

}  // namespace guiconsole
