#pragma once
// A small program on the framework for its own tests: one main frame with a menu, a toolbar
// and one document template whose view counts what reaches it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/dc.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/document.h"
#include "platform/gui/frame_wnd.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/message_box.h"
#include "platform/gui/rect_tracker.h"
#include "platform/gui/resources.h"
#include "platform/gui/view.h"
#include "platform/gui/win_app.h"
#include "platform/machine/test_root.h"

namespace guitest::fixture {

inline constexpr UINT kFrameResource = 200;
inline constexpr UINT kDocResource = 201;
inline constexpr UINT kProbeCommand = 40001;  // handled by the view or the document
inline constexpr UINT kFrameCommand = 40002;  // handled by the main frame
inline constexpr UINT kAppCommand = 40003;    // handled by the application
inline constexpr UINT kOpenCommand = 40004;   // opens a document window
inline constexpr UINT kUnhandled = 40005;     // no handler anywhere

struct Log {
    std::vector<std::string> events;
    int updateRuns = 0;
    std::vector<UINT> keys;
    std::vector<CPoint> clicks;
    std::vector<intptr_t> hints;                    // update hints the views received
    CRectTracker tracker;                           // drawn by the view when its style is set
    std::function<void(CView*, CPoint)> pressHook;  // run by the view's left-button press
};

inline Log& TheLog() {
    static Log log;
    return log;
}

class ProbeDoc : public CDocument {
public:
    ProbeDoc() {
        MapCommand(kProbeCommand, [] { TheLog().events.push_back("doc"); });
    }
    BOOL OnNewDocument() override {
        if (!CDocument::OnNewDocument()) return FALSE;
        SetTitle("Probe");
        return TRUE;
    }
};

class ProbeView : public CScrollView {
public:
    explicit ProbeView(bool takesCommand) {
        if (takesCommand) MapCommand(kProbeCommand, [] { TheLog().events.push_back("view"); });
    }
    void OnInitialUpdate() override { SetScrollSizes({1000, 1000}); }
    void OnUpdate(CView* sender, intptr_t hint, void* hintObject) override {
        TheLog().hints.push_back(hint);
        CScrollView::OnUpdate(sender, hint, hintObject);
    }
    void OnDraw(CDC* dc) override {
        dc->FillSolidRect({0, 0, 1000, 1000}, RGB(255, 255, 255));
        if (TheLog().tracker.m_nStyle) TheLog().tracker.Draw(dc);
    }
    void OnKeyDown(UINT nChar, UINT, UINT) override { TheLog().keys.push_back(nChar); }
    void OnLButtonDown(UINT, CPoint point) override {
        TheLog().clicks.push_back(point);
        if (TheLog().pressHook) TheLog().pressHook(this, point);
    }
};

class ProbeFrame : public CMDIFrameWnd {
public:
    ProbeFrame() {
        MapCommand(kFrameCommand, [] { TheLog().events.push_back("frame"); });
    }
    int OnCreate() override { return CreateToolBar(kFrameResource) ? 0 : -1; }
};

class ProbeApp : public CWinApp {
public:
    ProbeApp() {
        MapCommand(kAppCommand, [] { TheLog().events.push_back("app"); });
        MapUpdate(kAppCommand, [](CCmdUI* ui) {
            ++TheLog().updateRuns;
            ui->Enable(true);
        });
        MapCommand(kOpenCommand, [this] { Templates().front()->OpenDocumentFile(nullptr); });
    }
};

// One toolbar strip of two 16x15 cells: red and blue, made at run time.
std::vector<uint8_t> MakeStripPng();

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ProbeFrame& Frame() { return *frame_; }
    CDocTemplate& Template() { return *template_; }

    platform::machine::ScopedMachineRoot root_;
    MessageBoxRecorder boxes_;
    std::unique_ptr<ProbeApp> app_;
    ProbeFrame* frame_ = nullptr;
    CDocTemplate* template_ = nullptr;
    bool viewTakesCommand_ = true;
};

}  // namespace guitest::fixture
