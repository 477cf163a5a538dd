#pragma once
// brimlet+ with its logical window open on a simulated machine, for the host drive commands:
// the physical commands' helpers (machine edits, journal, command state, boxes) and the nodes.

#include <string>
#include <vector>

#include "guiconsole/logical/host_drive_dlgs.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/logical/log_view.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/testing/phys_commands_fixture.h"

namespace guiconsole::testing {

// The controller status the host drive tests inject, and the text the library gives it.
inline constexpr uint16_t kRefused = 0xFFF1;
inline std::string RefusedText() {
    return LibraryErrorText(ctrlaccess::MakeResult(ctrlaccess::LAYER_CONTROLLER, kRefused)).value();
}

class LogCommandsTest : public PhysCommandsTest {
protected:
    void OpenLog(const std::string& sample) {
        Open(sample);
        ShowLog();
    }
    void OpenLogText(const std::string& text) {
        OpenText(text);
        ShowLog();
    }
    void ShowLog() {
        ASSERT_TRUE(Frame().SendCommand(ID_VIEW_LOGICAL));
        guitest::ProcessEvents();
        for (CMDIChildWnd* child : Frame().Children())
            if (auto* v = dynamic_cast<CLogView*>(child->GetActiveView())) logDoc_ = v->GetDocument();
        ASSERT_NE(logDoc_, nullptr);
    }
    int32_t NodeTitled(const std::string& title) const {
        for (size_t i = 0; i < logDoc_->m_items.Count(); ++i)
            if (logDoc_->m_items[i].title == title) return int32_t(i);
        return -1;
    }
    void SelectNode(const std::string& title) {
        logDoc_->m_selected = NodeTitled(title);
        ASSERT_GE(logDoc_->m_selected, 0) << title;
    }
    // The New Host Drive dialog answered: the first `disks` list items chosen, then `level`
    // checked (-1: the preselection kept) and OK.
    void ChooseDisks(int disks, int level) {
        dialogs_.Expect([disks, level](CDialog& d) {
            CListCtrl list;
            ASSERT_TRUE(list.Attach(d, IDC_NEW_HOST_DISKS));
            ASSERT_GE(list.GetItemCount(), disks);
            for (int i = 0; i < disks; ++i) list.SetItemState(i, true);
            if (level >= 0) d.SetCheckedRadio(IDC_LEVEL_SINGLE, level);
            ASSERT_TRUE(DialogDriver::PressOK(d));
        });
    }
    // Create New with the disks and level, M3006 answered Yes, and each of `more` pressing OK
    // (true) or Escape (false) in the dialogs that follow.
    void CreateNew(int disks, int level, std::vector<bool> more = {}) {
        SelectNode("New Host Drive");
        ASSERT_TRUE(Enabled(ID_HOST_DRIVE_CREATE));
        ChooseDisks(disks, level);
        for (bool ok : more)
            dialogs_.Expect([ok](CDialog& d) {
                if (!ok) return DialogDriver::PressCancel(d);
                ASSERT_TRUE(DialogDriver::PressOK(d));
            });
        boxes_.Answer(IDYES);
        Send(ID_HOST_DRIVE_CREATE);
    }
    // A machine text whose controller 0 takes the cluster sample's features and settings
    // (version 0x60000, its second channel shared).
    static std::string WithClusterFeatures(std::string text) {
        const std::string cluster = sim::SampleText("cluster").value_or("");
        const size_t from = cluster.find("features = ");
        const size_t saved = cluster.find("saved_settings = ", from);
        const size_t head = text.find("[controller 0]\n");
        EXPECT_TRUE(from != std::string::npos && saved != std::string::npos && head != std::string::npos);
        if (from == std::string::npos || saved == std::string::npos || head == std::string::npos) return text;
        return text.insert(head + 15, cluster.substr(from, cluster.find('\n', saved) + 1 - from));
    }
    bool InMaintenance() const { return sim::DumpMachine().value_or("").find("[maintenance") != std::string::npos; }

    CLogDoc* logDoc_ = nullptr;
};

}  // namespace guiconsole::testing
