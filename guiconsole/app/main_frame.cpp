/*
 * Runs the main window and the switching of its five child window kinds. Two switch tables map
 * each View command to a document template and to a placement key. OnViewWindow sets PlacementKey
 * and opens the document, and the new CChildFrame reads its place under that key. On closing, the
 * keys are emptied and the child frames still open fill theirs again, so a key with text means
 * "open at exit", which ReopenWindows relies on at the next start.
 */
#include "guiconsole/app/main_frame.h"

#include "guiconsole/app/event_file_window.h"
#include "platform/gui/file_drop.h"

#include "guiconsole/app/console_app.h"
#include "guiconsole/app/console_resources.h"
#include "guiconsole/app/window_placement.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/busy_flag.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/resource_ids.h"
#include "platform/gui/doc_template.h"

namespace guiconsole {
namespace {

CDocTemplate* TemplateOfCommand(UINT id) {
    auto* app = dynamic_cast<CConsoleApp*>(AfxGetApp());
    if (!app) return nullptr;
    switch (id) {
        case ID_VIEW_CONTROLLER: return app->ContrTemplate;
        case ID_VIEW_PHYSICAL: return app->PhysTemplate;
        case ID_VIEW_LOGICAL: return app->LogTemplate;
        case ID_VIEW_STATISTICS: return app->StatTemplate;
        case ID_VIEW_EVENTS: return app->EventTemplate;
        default: return nullptr;
    }
}

const char* KeyOfCommand(UINT id) {
    switch (id) {
        case ID_VIEW_CONTROLLER: return kContrWindowKey;
        case ID_VIEW_PHYSICAL: return kPhysWindowKey;
        case ID_VIEW_LOGICAL: return kLogWindowKey;
        case ID_VIEW_STATISTICS: return kStatWindowKey;
        case ID_VIEW_EVENTS: return kEventWindowKey;
        default: return nullptr;
    }
}

constexpr UINT kViewCommands[] = {ID_VIEW_CONTROLLER, ID_VIEW_PHYSICAL, ID_VIEW_LOGICAL, ID_VIEW_STATISTICS,
                                  ID_VIEW_EVENTS};

}  // namespace

const char* PlacementKeyOf(const CDocTemplate* docTemplate) {
    // Without this test a null argument would match the first command whose template is not yet
    // made, and return that command's key.
    if (!docTemplate) return nullptr;
    for (UINT id : kViewCommands)
        if (TemplateOfCommand(id) == docTemplate) return KeyOfCommand(id);
    return nullptr;
}

CMainFrame::CMainFrame() {
    // An id in this range that has no template is ignored, because TemplateOfCommand returns null
    // for it.
    MapCommandRange(ID_VIEW_CONTROLLER, ID_VIEW_EVENTS, [this](UINT id) { OnViewWindow(id); });
    MapUpdateRange(ID_VIEW_CONTROLLER, ID_VIEW_EVENTS, [this](CCmdUI* ui) { OnUpdateViewWindow(ui); });
}

std::string CMainFrame::HelpText() const { return ConsoleHelpText(); }

int CMainFrame::OnCreate() {
    if (CMDIFrameWnd::OnCreate() == -1) return -1;
    if (!CreateToolBar(IDR_MAINFRAME)) return -1;
    if (!CreateStatusBar({ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL})) return -1;
    WINDOWPLACEMENT placement;
    // With no stored placement the window keeps the one it was created with.
    if (LoadWindowPlacement(&placement, kMainWindowKey)) SetWindowPlacement(placement);
    DragAcceptFiles(*this, OpenDroppedEventFiles);
    return 0;
}

void CMainFrame::OnDestroy() {
    CMDIFrameWnd::OnDestroy();
    WINDOWPLACEMENT placement;
    if (!GetWindowPlacement(&placement)) return;
    // Remembers that the window was maximized, so that restoring it from minimized maximizes it
    // again.
    placement.flags = IsZoomed() ? WPF_RESTORETOMAXIMIZED : 0;
    SaveWindowPlacement(placement, kMainWindowKey);
}

void CMainFrame::OnMenuOpening() {
    // The items' update rules read the controller: one that left and came back since the last
    // request is opened anew first, so that neither they nor the command chosen use its dead
    // handle. An action that runs holds the controller's objects and opens access anew itself.
    if (BusyFlagScope::AnyActive()) return;
    ConfirmSelectedControllerAccessQuietly();
}

void CMainFrame::OnClose() {
    // Both steps must come before the base class closes the window: the child frames read
    // SavePlacements as they are destroyed, and emptying the keys later would wipe what they
    // saved. If only the statistics window is open, only kStatWindowKey ends up with text.
    SavePlacements = 1;
    if (CWinApp* app = AfxGetApp())
        for (const char* key : {kContrWindowKey, kPhysWindowKey, kLogWindowKey, kEventWindowKey, kStatWindowKey})
            app->WriteProfileString("Settings", key, "");
    CMDIFrameWnd::OnClose();
}

void CMainFrame::OnViewWindow(UINT id) {
    CDocTemplate* docTemplate = TemplateOfCommand(id);
    if (!docTemplate) return;
    // The command is a toggle: a window kind that is open gets closed, and nothing is saved for it
    // then, as SavePlacements is still 0.
    if (docTemplate->HasOpenDocument()) {
        docTemplate->CloseAllDocuments(false);
        return;
    }
    // Has to precede OpenDocumentFile, during which CChildFrame::OnCreate reads the key.
    PlacementKey = KeyOfCommand(id);
    docTemplate->OpenDocumentFile(nullptr, true);
}

void CMainFrame::OnUpdateViewWindow(CCmdUI* ui) {
    // With no controller selected, only the selection window can be opened, since it is where one
    // is chosen.
    if (!SelectedController && ui->m_nID != ID_VIEW_CONTROLLER) {
        ui->Enable(false);
        return;
    }
    ui->Enable(true);
    CDocTemplate* docTemplate = TemplateOfCommand(ui->m_nID);
    ui->SetCheck(docTemplate && docTemplate->HasOpenDocument() ? 1 : 0);
}

void CMainFrame::SetPlacementKey(const CDocTemplate* docTemplate) {
    // A template of no known window kind leaves the current key as it was.
    if (const char* key = PlacementKeyOf(docTemplate)) PlacementKey = key;
}

// Call it after Reconnect and while no child window is open: OnViewWindow toggles, so it would
// close a window already there.
void CMainFrame::ReopenWindows() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    const auto present = [app](const char* key) { return !app->GetProfileString("Settings", key).empty(); };
    if (present(kContrWindowKey)) OnViewWindow(ID_VIEW_CONTROLLER);
    // The selection window comes back even when the reconnect failed; the other four need a
    // controller.
    if (!SelectedController) return;
    if (present(kPhysWindowKey)) OnViewWindow(ID_VIEW_PHYSICAL);
    if (present(kLogWindowKey)) OnViewWindow(ID_VIEW_LOGICAL);
    if (present(kEventWindowKey)) OnViewWindow(ID_VIEW_EVENTS);
    if (present(kStatWindowKey)) OnViewWindow(ID_VIEW_STATISTICS);
}

}  // namespace guiconsole
