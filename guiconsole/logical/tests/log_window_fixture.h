#pragma once
// brimlet+ started on a simulated machine with its physical and logical configuration windows
// open; dialogs, message boxes, popups and drags are scripted as for the physical window.

#include "guiconsole/logical/log_view.h"
#include "guiconsole/testing/phys_window_fixture.h"
#include "model/devices/device.h"

namespace guiconsole::testing {

class LogWindowTest : public PhysWindowTest {
protected:
    // Opens both windows on the sample; `logRefreshTime`, when given, is the stored LogRefresh
    // RefreshTime.
    void OpenLog(const std::string& sample = "default", const std::string& logRefreshTime = {}) {
        if (!logRefreshTime.empty()) {
            ProfileFile p(root_.Path() / "brimlet+.INI");
            ASSERT_TRUE(p.Write("LogRefresh", "RefreshTime", logRefreshTime));
        }
        Open(sample);
        ShowLog();
    }
    // Opens the logical window of the running program.
    void ShowLog() {
        ASSERT_TRUE(Frame().SendCommand(ID_VIEW_LOGICAL));
        guitest::ProcessEvents();
        for (CMDIChildWnd* child : Frame().Children())
            if (auto* v = dynamic_cast<CLogView*>(child->GetActiveView())) log_ = v;
        ASSERT_NE(log_, nullptr);
        logDoc_ = log_->GetDocument();
        ASSERT_NE(logDoc_, nullptr);
    }
    // The client point at the middle of a node's icon.
    CPoint NodeMiddle(size_t node) const {
        const CRect& r = logDoc_->m_items[node].iconRect;
        const CPoint scroll = log_->GetDeviceScrollPosition();
        return {(r.left + r.right) / 2 - scroll.x, (r.top + r.bottom) / 2 - scroll.y};
    }
    // The node titled so; -1 when none.
    int32_t NodeTitled(const std::string& title) const {
        for (size_t i = 0; i < logDoc_->m_items.Count(); ++i)
            if (logDoc_->m_items[i].title == title) return int32_t(i);
        return -1;
    }

    // Starts a surface check on the disk at `channel` and `id` of the selected controller.
    static bool StartSurfaceCheck(int32_t channel, int32_t id) {
        const int32_t d = SelectedController ? SelectedController->FindDevice(channel, id, 0) : -1;
        if (d < 0) return false;
        model::SurfaceCheckProgress start;
        start.mode = model::SURFACE_START;
        return SelectedController->devices[size_t(d)].CheckSurface(start);
    }

    CLogView* log_ = nullptr;
    CLogDoc* logDoc_ = nullptr;
};

}  // namespace guiconsole::testing
