/*
 * Starts and stops the program for tests that choose among scripted hosts. SetUp seeds the
 * machine, Start must then be called before any window is opened, and TearDown undoes both the
 * program and the transport table.
 */
#include "guiconsole/testing/selection_fixture.h"

#include "access/transport_table.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/gui_test_support.h"
#include "simulator/sim_api.h"

namespace guiconsole {

void SelectionFixture::SetUp() {
    guitest::EnsureApplication();
    std::string error;
    ASSERT_TRUE(sim::SeedSample("default", &error)) << error;
}

void SelectionFixture::TearDown() {
    if (app_) Exit();
    ResetAppSession();
    // Start replaced entry 1 of the table, which outlives the fixture, so it is put back for the
    // next test.
    ctrlaccess::ResetTransportTable();
}

void SelectionFixture::Start(std::vector<scripted::Host> hosts) {
    // Access starts here, so that the scripted transport takes entry 1 before the program lists them.
    ASSERT_TRUE(AppSession.Open(1));
    scripted::Install(std::move(hosts));
    app_ = std::make_unique<CConsoleApp>();
    app_->SetArguments({"brimlet+"});
    ASSERT_TRUE(app_->InitInstance());
    guitest::ProcessEvents();
}

void SelectionFixture::Exit() {
    if (app_->m_pMainWnd && app_->m_pMainWnd->IsWindow()) guitest::ChooseMenuItem(Frame(), "File", "Exit");
    guitest::ProcessEvents();
    app_->ExitInstance();
    delete app_->m_pMainWnd;
    app_->m_pMainWnd = nullptr;
    app_.reset();
    guitest::ProcessEvents();
}

CMDIChildWnd* SelectionFixture::ChildNamed(const std::string& title) {
    for (CMDIChildWnd* child : Frame().Children())
        if (child->GetWindowText() == title) return child;
    return nullptr;
}

CView* SelectionFixture::OpenWindow(UINT viewCommand, const std::string& title) {
    // An open window is reused instead of opened twice. The result is null when no child has the
    // title afterwards, so callers have to check it.
    if (!ChildNamed(title)) Frame().OnViewWindow(viewCommand);
    guitest::ProcessEvents();
    CMDIChildWnd* child = ChildNamed(title);
    return child ? child->GetActiveView() : nullptr;
}

}  // namespace guiconsole
