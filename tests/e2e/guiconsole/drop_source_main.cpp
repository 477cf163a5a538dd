// drop_source: a window of its own that offers one disk of the local machine's controller 0 as a
// DropData record when the mouse is pressed in it, so that the window test drags with the real
// mouse from another program onto brimlet+'s statistics chart.
//   drop_source CHANNEL ID LUN
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "guiconsole/app/reconnect.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/drop_data.h"
#include "model/controller/controller.h"
#include "platform/gui/dc.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/document.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/frame_wnd.h"
#include "platform/gui/resources.h"
#include "platform/gui/view.h"
#include "platform/gui/win_app.h"
#include "platform/machine/usage.h"
#include "simulator/driver_backend.h"

namespace {

constexpr UINT kFrameId = 1;
constexpr UINT kSourceId = 2;
// Set by main before the window opens and only read afterwards; -1 means no disk was found.
int32_t g_device = -1;

class CSourceView : public CView {
public:
    void OnDraw(CDC* dc) override {
        dc->FillSolidRect(GetClientRect(), RGB(255, 255, 192));
        dc->TextOut(10, 10, "Disk " + std::to_string(g_device) + ": press and drag");
    }
    // The record is cached before the drag starts, because DoDragDrop returns only when the drag
    // has ended, by a drop or a cancel. The cast to unsigned keeps the index intact, as main exits
    // on a negative one.
    void OnLButtonDown(UINT, CPoint) override {
        COleDataSource source;
        source.CacheData(RegisterClipboardFormat(guiconsole::kDropDataFormat),
                         guiconsole::EncodeDropData({guiconsole::ITEM_DEVICE, static_cast<uint32_t>(g_device)}));
        const DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_LINK);
        std::printf("drop effect %u\n", effect);
        // Flushed at once, so that a test reading through a pipe sees the result while the window
        // is still open.
        std::fflush(stdout);
    }
};

class CSourceApp : public CWinApp {
public:
    CSourceApp() : CWinApp("drop_source") {}
    BOOL InitInstance() override {
        static const StringResource strings[] = {
            {AFX_IDS_APP_TITLE, "Drop source"}, {kFrameId, "Drop source"}, {kSourceId, "Disk"}};
        static const MenuResource menus[] = {{kFrameId, {MenuPopup("&File", {MenuCommand(ID_APP_EXIT, "E&xit")})}},
                                             {kSourceId, {MenuPopup("&File", {MenuCommand(ID_APP_EXIT, "E&xit")})}}};
        // Strings and menus are registered before LoadFrame and the document template, which refer
        // to them by kFrameId and kSourceId.
        resources::RegisterStrings(strings);
        resources::RegisterMenus(menus);
        auto* frame = new CMDIFrameWnd();
        if (!frame->LoadFrame(kFrameId)) return FALSE;
        m_pMainWnd = frame;
        auto* t = new CDocTemplate(
            kSourceId, [] { return std::make_unique<CDocument>(); }, [] { return std::make_unique<CMDIChildWnd>(); },
            [] { return std::make_unique<CSourceView>(); });
        AddDocTemplate(t);
        frame->ShowWindow(SW_SHOW);
        // A null path opens a new, empty document, which brings up the child window with the view
        // in it.
        if (CDocument* doc = t->OpenDocumentFile(nullptr)) doc->SetTitle("Disk");
        if (CMDIChildWnd* child = frame->MDIGetActive()) child->MDIMaximize();
        return TRUE;
    }
};

// The application object has to exist before AfxWinMain runs, so it is a global and is constructed
// before main.
CSourceApp theApp;

// Reconnect leaves its choice in the global SelectedController, which stays null if nothing could
// be selected; the result is then -1, as it is when the session does not open.
int32_t FindDisk(int channel, int id, int lun) {
    model::CSession session;
    if (!session.Open(1) || !session.ListTransports()) return -1;
    guiconsole::Reconnect(session, guiconsole::ReconnectRequest{"(Win. 9x/NT/2k)", "Local_Sys", "", 0, 0}, nullptr);
    const int32_t index =
        guiconsole::SelectedController ? guiconsole::SelectedController->FindDevice(channel, id, lun) : -1;
    // The session is local to this function, so the global selection is cleared before the session
    // is destroyed.
    guiconsole::ClearSelection();
    return index;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: drop_source CHANNEL ID LUN   a window offering that disk of controller 0 for a drag\n";
    if (platform::machine::AsksForHelp(argc, argv)) return platform::machine::PrintUsage(kUsage);
    if (argc != 4) return platform::machine::UsageError(kUsage);
    // The disk is found on the simulated controllers of the machine.
    sim::RegisterAsDriverBackend();
    g_device = FindDisk(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));
    if (g_device < 0) {
        std::fprintf(stderr, "drop_source: no such device\n");
        return 1;
    }
    std::printf("device index %d\n", g_device);
    std::fflush(stdout);
    // The count of 1 keeps CHANNEL, ID and LUN from the framework, which could otherwise take them
    // for its own command line.
    const int code = AfxWinMain(1, argv);
    guiconsole::ResetAppSession();
    return code;
}
