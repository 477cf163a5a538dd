/*
 * Takes a test from a seeded machine to an open physical window and back to a clean session. SetUp
 * prepares just the GUI application, so a test has to call Open or OpenText first; both seed the
 * machine and hand over to Start, which writes the profile, runs the program and fills view_ and
 * doc_. TearDown closes whatever is still running.
 */
#pragma once
// brimlet+ started on a simulated machine with its physical configuration window open. Dialogs,
// message boxes, popups and drags are scripted; key states come from a hook.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "guiconsole/app/console_app.h"
#include "guiconsole/app/main_frame.h"
#include "guiconsole/physical/phys_view.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/resource_ids.h"
#include "platform/gui/dialog.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/frame_wnd.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/key_state.h"
#include "platform/gui/message_box.h"
#include "platform/gui/popup_menu.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace guiconsole::testing {

class PhysWindowTest : public ::testing::Test {
protected:
    void SetUp() override { guitest::EnsureApplication(); }
    void TearDown() override {
        // The hook captures this fixture and reads down_, so it has to go before the fixture does.
        SetKeyStateHook(nullptr);
        // app_ is null when the test never opened the window or has already called Exit itself.
        if (app_) Exit();
        ResetAppSession();
    }

    // Seeds the sample, starts the program connected to controller 0 and opens the window.
    void Open(const std::string& sample = "default", const std::string& profileExtra = {},
              const std::vector<std::string>& options = {}) {
        std::string error;
        ASSERT_TRUE(sim::SeedSample(sample, &error)) << error;
        Start(profileExtra, options);
    }
    // As Open, on a machine file of the test's own.
    void OpenText(const std::string& machineText) {
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(machineText, &error)) << error;
        Start({}, {});
    }
    void Start(const std::string& profileExtra, const std::vector<std::string>& options) {
        ProfileFile p(root_.Path() / "brimlet+.INI");
        ASSERT_TRUE(p.Write("Controller", "Protocol", "(Win. 9x/NT/2k)"));
        ASSERT_TRUE(p.Write("Controller", "Address", "Local_Sys"));
        ASSERT_TRUE(p.WriteInt("Controller", "CtrNo", 0));
        // The extra text goes into a single setting, the refresh time; when empty, the key is not
        // written at all.
        if (!profileExtra.empty()) {
            ASSERT_TRUE(p.Write("PhysRefresh", "RefreshTime", profileExtra));
        }
        app_ = std::make_unique<CConsoleApp>();
        std::vector<std::string> arguments{"brimlet+"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        app_->SetArguments(arguments);
        ASSERT_TRUE(app_->InitInstance());
        guitest::ProcessEvents();
        ASSERT_NE(SelectedController, nullptr);
        ASSERT_TRUE(Frame().SendCommand(ID_VIEW_PHYSICAL));
        guitest::ProcessEvents();
        // The window is recognised by the type of its view, not by its title.
        for (CMDIChildWnd* child : Frame().Children())
            if (auto* v = dynamic_cast<CPhysView*>(child->GetActiveView())) view_ = v;
        ASSERT_NE(view_, nullptr);
        doc_ = view_->GetDocument();
        ASSERT_NE(doc_, nullptr);
        SetKeyStateHook([this](int key) { return down_.count(key) != 0; });
    }

    CMainFrame& Frame() { return *dynamic_cast<CMainFrame*>(app_->m_pMainWnd); }
    void Exit() {
        if (app_->m_pMainWnd && app_->m_pMainWnd->IsWindow()) guitest::ChooseMenuItem(Frame(), "File", "Exit");
        guitest::ProcessEvents();
        app_->ExitInstance();
        // The main window is deleted while app_ still holds the pointer, which is then cleared
        // before the application object goes.
        delete app_->m_pMainWnd;
        app_->m_pMainWnd = nullptr;
        app_.reset();
        guitest::ProcessEvents();
    }

    // The client point at the middle of an item's icon.
    CPoint IconMiddle(size_t item) const {
        // Icon rectangles are in document coordinates, so the scroll position is taken off: an
        // icon from 100 to 132 in a view scrolled by 50 has its middle at 116 - 50 = 66.
        const CRect& r = doc_->m_items[item].iconRect;
        const CPoint scroll = view_->GetDeviceScrollPosition();
        return {(r.left + r.right) / 2 - scroll.x, (r.top + r.bottom) / 2 - scroll.y};
    }
    // The first item of a kind (and, for devices, on a channel with an id); -1 when none.
    int32_t ItemOf(uint32_t kind, int32_t channel = -1, int32_t id = -1) const {
        for (size_t i = 0; i < doc_->m_items.Count(); ++i) {
            const PhysItem& it = doc_->m_items[i];
            if (it.kind != kind) continue;
            // A channel is matched by its index, other items by channel and id together. A
            // negative channel switches the filter off, and the id is then ignored too.
            if (kind == ITEM_CHANNEL && channel >= 0 && it.index != channel) continue;
            if (kind != ITEM_CHANNEL && channel >= 0 && (it.channel != channel || it.targetId != id)) continue;
            return int32_t(i);
        }
        return -1;
    }
    size_t JournalSize() {
        // A journal that cannot be read counts as 0, the same as an empty one.
        auto journal = sim::ReadJournal();
        return journal ? journal->size() : 0;
    }

    // Members are destroyed in reverse order, so the machine's root, declared first, outlasts the
    // program and the scripts.
    platform::machine::ScopedMachineRoot root_;
    MessageBoxRecorder boxes_;
    DialogDriver dialogs_;
    PopupMenuScript popups_;
    DragHook drags_;
    // The keys that count as held down; a test changes this set and the hook answers from it.
    std::set<int> down_;
    std::unique_ptr<CConsoleApp> app_;
    CPhysView* view_ = nullptr;
    CPhysDoc* doc_ = nullptr;
};

}  // namespace guiconsole::testing
