#pragma once
// brimlet+ started on the default sample machine, with its dialogs and boxes scripted, and
// the sockets entry of the transport table replaced by the scripted transport.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "guiconsole/app/console_app.h"
#include "guiconsole/app/main_frame.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/testing/scripted_transport.h"
#include "platform/gui/dialog.h"
#include "platform/gui/frame_wnd.h"
#include "platform/gui/message_box.h"
#include "platform/machine/test_root.h"

namespace guiconsole {

inline constexpr char kLocalTransport[] = "(Win. 9x/NT/2k)";

class SelectionFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void Start(std::vector<scripted::Host> hosts = {});
    void Exit();
    CMainFrame& Frame() { return *dynamic_cast<CMainFrame*>(app_->m_pMainWnd); }
    CMDIChildWnd* ChildNamed(const std::string& title);
    // Opens (or finds) a window by its View command and returns its view.
    CView* OpenWindow(UINT viewCommand, const std::string& title);
    int OpenWindowCount() { return int(Frame().Children().size()); }

    platform::machine::ScopedMachineRoot root_;
    MessageBoxRecorder boxes_;
    DialogDriver dialogs_;
    std::unique_ptr<CConsoleApp> app_;
};

}  // namespace guiconsole
