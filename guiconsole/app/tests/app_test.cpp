/*
 * Drives the whole console application against a simulated machine in a scratch root, from
 * reconnecting at start-up to what exit leaves in the profile. A typical test writes profile keys,
 * calls Start, works the menus, toolbar and child windows through the frame, then calls Exit and
 * reads the profile again. The reconnect tests skip the application and call Reconnect on a
 * session of their own. Both kinds share the global selection (SelectedTransport, SelectedHost,
 * SelectedController), so it has to be cleared between runs. Start and Exit must alternate,
 * because the frame exists only between them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "guiconsole/app/child_frame.h"
#include "guiconsole/app/console_app.h"
#include "guiconsole/app/main_frame.h"
#include "guiconsole/app/reconnect.h"
#include "guiconsole/app/window_placement.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/resource_ids.h"
#include "model/abs_codes.h"
#include "platform/gui/dialog.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/message_box.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace guiconsole {
namespace {

// Must match the simulated transport's name exactly, since the lookup is case-sensitive.
constexpr char kLocal[] = "(Win. 9x/NT/2k)";

// Gives each test a freshly seeded machine, recorders for message boxes and dialogs, and at most
// one running application at a time.
class AppTest : public ::testing::Test {
protected:
    // Seeding comes before any Start or session, because connecting reads the machine's
    // controllers. A test that needs another machine seeds again over this one.
    void SetUp() override {
        guitest::EnsureApplication();
        std::string error;
        ASSERT_TRUE(sim::SeedSample("default", &error)) << error;
    }
    // A test that stops at a failed ASSERT, or simply ends with the application running, still has
    // app_ set. It is shut down here, while the root and the recorders still exist.
    void TearDown() override {
        if (app_) Exit();
        ResetAppSession();
    }

    ProfileFile Profile() const { return ProfileFile(root_.Path() / "brimlet+.INI"); }
    // Call it before Start, which reads these keys. A failed ASSERT in here leaves only this
    // helper, not the calling test.
    void SetConnection(const std::string& protocol, const std::string& address, int ctrNo) {
        ProfileFile p = Profile();
        ASSERT_TRUE(p.Write("Controller", "Protocol", protocol));
        ASSERT_TRUE(p.Write("Controller", "Address", address));
        ASSERT_TRUE(p.WriteInt("Controller", "CtrNo", ctrNo));
    }
    // Returns the raw file rather than single keys, so a search for unwanted text covers every
    // section and key.
    std::string ProfileText() const {
        std::ifstream in(root_.Path() / "brimlet+.INI");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Puts the program name in front, as argument 0, so callers pass only real arguments. Pending
    // events are processed before returning, so the windows have settled when a test looks at
    // them. Call Exit before starting again: assigning app_ would otherwise destroy the old
    // application without its ExitInstance.
    BOOL Start(std::vector<std::string> args = {}) {
        app_ = std::make_unique<CConsoleApp>();
        args.insert(args.begin(), "brimlet+");
        app_->SetArguments(args);
        const BOOL ok = app_->InitInstance();
        guitest::ProcessEvents();
        return ok;
    }
    // Valid only between a successful Start and Exit; the main window must exist and be a
    // CMainFrame.
    CMainFrame& Frame() { return *dynamic_cast<CMainFrame*>(app_->m_pMainWnd); }
    // File > Exit, then the application's exit.
    void Exit() {
        // The menu is used only while the window still exists, so Exit also works after a start
        // that made no window or after the frame has closed.
        if (app_->m_pMainWnd && app_->m_pMainWnd->IsWindow()) guitest::ChooseMenuItem(Frame(), "File", "Exit");
        guitest::ProcessEvents();
        EXPECT_FALSE(app_->m_pMainWnd && app_->m_pMainWnd->IsWindow());
        app_->ExitInstance();
        // The window is gone by now but its C++ object is not, so it is deleted here. The pointer
        // is cleared before the application is destroyed, so that nothing there can reach the
        // deleted frame.
        delete app_->m_pMainWnd;
        app_->m_pMainWnd = nullptr;
        app_.reset();
        guitest::ProcessEvents();
    }
    // Titles in the order the frame lists its children; the tests compare that order too, not just
    // the set.
    std::vector<std::string> OpenKinds() {
        std::vector<std::string> kinds;
        for (CMDIChildWnd* child : Frame().Children()) kinds.push_back(child->GetWindowText());
        return kinds;
    }
    // Returns the first child with exactly this title, or null when no such window is open.
    CMDIChildWnd* ChildNamed(const std::string& title) {
        for (CMDIChildWnd* child : Frame().Children())
            if (child->GetWindowText() == title) return child;
        return nullptr;
    }

    // Declared first and so destroyed last: the profile's directory outlives the recorders and the
    // application.
    platform::machine::ScopedMachineRoot root_;
    MessageBoxRecorder boxes_;
    DialogDriver dialogs_;
    std::unique_ptr<CConsoleApp> app_;
};

// ---- reconnect ----

struct ReconnectCase {
    const char* name;
    std::string protocol;
    std::string address;
    int ctrNo;
    // Each flag implies the ones before it: a controller is found only on a found host, and a host
    // only on a found transport.
    bool transport, host, controller;
};

// Shows how far a request gets before a name or number fails. Asking for controller 3 on a machine
// that has only controller 0 keeps the transport and host selected and leaves just the controller
// null.
TEST_F(AppTest, ReconnectFromTheProfile) {
    const ReconnectCase cases[] = {
        {"local controller 0", kLocal, "Local_Sys", 0, true, true, true},
        {"controller 3 of a machine with one", kLocal, "Local_Sys", 3, true, true, false},
        {"no controller asked", kLocal, "Local_Sys", -1, true, true, false},
        {"unknown machine", kLocal, "Elsewhere", 0, true, false, false},
        {"unknown transport", "IPX/SPX", "Local_Sys", 0, false, false, false},
        {"transport names are case-sensitive", "(win. 9x/nt/2k)", "Local_Sys", 0, false, false, false},
        {"machine names are case-sensitive", kLocal, "local_sys", 0, true, false, false},
    };
    for (const ReconnectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with nothing selected, so a pointer left by the previous case can't
        // pass for a result of this one.
        ClearSelection();
        model::CSession session;
        ASSERT_TRUE(session.Open(1));
        ASSERT_TRUE(session.ListTransports());
        ReconnectRequest r;
        r.protocol = c.protocol;
        r.address = c.address;
        r.ctrNo = c.ctrNo;
        // No prompt is given, so this works only because the local machine needs no login.
        Reconnect(session, r, nullptr);
        EXPECT_EQ(SelectedTransport != nullptr, c.transport);
        EXPECT_EQ(SelectedHost != nullptr, c.host);
        // An ASSERT, because the block below dereferences the selection.
        ASSERT_EQ(SelectedController != nullptr, c.controller);
        if (c.controller) {
            EXPECT_EQ(SelectedController->number, 0);
            EXPECT_FALSE(SelectedController->devices.empty()) << "the controller was rescanned";
            EXPECT_EQ(SelectedHost->Name(), "Local_Sys");
            EXPECT_EQ(SelectedTransport->Name(), kLocal);
        }
        // Cleared while the session still exists, so the selection never refers to a session that
        // has been destroyed.
        ClearSelection();
    }
}

// The library takes firmware x.18 to x.33: older controllers are left out of the host's
// list, so nothing can be selected on them; every supported one reconnects.
TEST_F(AppTest, ReconnectOnEveryFirmwareGeneration) {
    struct Case {
        const char* sample;
        int ctrNo;
        // How many controllers the host should list after connecting, whichever one was asked for.
        size_t listed;
        bool selected;
    };
    // The families sample lists six controllers and is asked for 5 and then 0, which shows that
    // the number picks the controller. The oldfw and midfw samples list none, so asking for 0
    // finds nothing.
    const Case cases[] = {
        {"default", 0, 1, true},  {"scan_fw18", 0, 1, true}, {"fw118", 0, 1, true},  {"families", 5, 6, true},
        {"families", 0, 6, true}, {"oldfw", 0, 0, false},    {"midfw", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " controller " + std::to_string(c.ctrNo));
        std::string error;
        // Replaces the sample seeded in SetUp, and has to happen before the session connects.
        ASSERT_TRUE(sim::SeedSample(c.sample, &error)) << error;
        ClearSelection();
        model::CSession session;
        ASSERT_TRUE(session.Open(1));
        ASSERT_TRUE(session.ListTransports());
        Reconnect(session, ReconnectRequest{kLocal, "Local_Sys", "", 0, c.ctrNo}, nullptr);
        // The host is selected even when all its controllers were left out; its status then tells
        // why the list is empty.
        ASSERT_NE(SelectedHost, nullptr);
        EXPECT_EQ(SelectedHost->controllers.size(), c.listed);
        ASSERT_EQ(SelectedController != nullptr, c.selected);
        if (c.selected) {
            EXPECT_EQ(SelectedController->number, c.ctrNo);
            EXPECT_FALSE(SelectedController->devices.empty()) << "rescanned";
        } else {
            EXPECT_EQ(SelectedHost->status, model::AbsResult(model::ABS_BAD_FIRMWARE_VERSION));
        }
        ClearSelection();
    }
}

// Finds out by comparison which firmware requests belong to the rescan alone, then makes just
// those fail. This way the test needs no fixed list of requests.
TEST_F(AppTest, AFailingRescanSelectsNoController) {
    // The firmware requests a connection makes, then those only the rescan adds.
    const auto subOpcodes = [] {
        std::set<uint32_t> out;
        // An unreadable journal counts as empty; the check that rescanOnly has entries then stops
        // the test.
        for (const auto& e : sim::ReadJournal().value_or(std::vector<sim::JournalEntry>{}))
            if (e.kind == sim::EntryKind::Control && e.controlCode == sim::DRV_FIRMWARE_COMMAND)
                out.insert(e.subOpcode);
        return out;
    };
    // Makes one complete connection with its own session and reports whether a controller was
    // selected. It uses EXPECT because ASSERT can't be used in a function that returns a value.
    const auto run = [](int ctrNo) {
        ClearSelection();
        model::CSession session;
        EXPECT_TRUE(session.Open(1));
        EXPECT_TRUE(session.ListTransports());
        Reconnect(session, ReconnectRequest{kLocal, "Local_Sys", "", 0, ctrNo}, nullptr);
        const bool selected = SelectedController != nullptr;
        ClearSelection();
        return selected;
    };
    // With -1 no controller is asked for, so the journal holds what connecting sends and nothing
    // of a rescan.
    ASSERT_TRUE(sim::ClearJournal());
    EXPECT_FALSE(run(-1));
    const std::set<uint32_t> connect = subOpcodes();
    // Cleared again so that the next reading covers only the run with controller 0. That run must
    // succeed, or the later failure would prove nothing.
    ASSERT_TRUE(sim::ClearJournal());
    EXPECT_TRUE(run(0));
    std::vector<uint32_t> rescanOnly;
    for (uint32_t sub : subOpcodes())
        if (!connect.count(sub)) rescanOnly.push_back(sub);
    // Without at least one such request no fault would be set, and the last run would simply
    // succeed.
    ASSERT_FALSE(rescanOnly.empty());
    // Requests that connecting also sends are left alone, so the injected failure is confined to
    // the rescan.
    for (uint32_t sub : rescanOnly) ASSERT_TRUE(sim::SetNextFirmwareStatus(sub, 0x0007, 0, 1000));
    EXPECT_FALSE(run(0));
    ASSERT_TRUE(sim::ClearFaults());
}

// ---- start-up and exit ----

TEST_F(AppTest, FirstStartSelectsNothingAndGreysTheConfigurationWindows) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(SelectedController, nullptr);
    EXPECT_EQ(SelectedTransport, nullptr);
    EXPECT_TRUE(Frame().Children().empty());
    EXPECT_EQ(app_->Templates().size(), 5u);
    EXPECT_EQ(Frame().GetWindowText(), "brimlet+");
    EXPECT_EQ(Frame().StatusText(), "Ready");
    EXPECT_TRUE(guitest::OpenMenuAndRead(Frame(), "View", "Select Controller").enabled);
    for (const char* item : {"Physical Configuration", "Logical Configuration", "Statistics", "Events"}) {
        const auto state = guitest::OpenMenuAndRead(Frame(), "View", item);
        EXPECT_TRUE(state.found) << item;
        EXPECT_FALSE(state.enabled) << item;
    }
    for (UINT id : {ID_VIEW_PHYSICAL, ID_VIEW_LOGICAL, ID_VIEW_STATISTICS, ID_VIEW_EVENTS})
        EXPECT_EQ(guitest::ToolBarButtonEnabled(Frame(), id), false) << id;
    EXPECT_EQ(guitest::ToolBarButtonEnabled(Frame(), ID_VIEW_CONTROLLER), true);
    EXPECT_TRUE(boxes_.Boxes().empty());
    Exit();

    // Exit writes the connection keys even with nothing selected. CtrNo becomes -1, which at the
    // next start again means that no controller is asked for.
    ProfileFile p = Profile();
    EXPECT_EQ(p.Read("Controller", "Protocol"), std::string());
    EXPECT_EQ(p.Read("Controller", "Address"), std::string());
    EXPECT_EQ(p.Read("Controller", "UserName"), std::string());
    EXPECT_EQ(p.Read("Controller", "MnameFlag"), std::string("0"));
    EXPECT_EQ(p.Read("Controller", "CtrNo"), std::string("-1"));
    // The frame's own placement is saved on every exit, but the five child windows were never
    // open, so their keys are empty.
    EXPECT_TRUE(ParseWindowPlacement(p.GetString("Settings", "WindowPos")).has_value());
    for (const char* key : {kContrWindowKey, kPhysWindowKey, kLogWindowKey, kEventWindowKey, kStatWindowKey})
        EXPECT_EQ(p.Read("Settings", key), std::string()) << key;
}

// The menu bar follows the active child: View stays the same throughout, while Configuration or
// Chart appears only for the kinds that have it.
TEST_F(AppTest, MenusOfEveryWindowKind) {
    SetConnection(kLocal, "Local_Sys", 0);
    ASSERT_TRUE(Start());
    const std::vector<std::string> view = {
        "Select Controller", "Physical Configuration", "Logical Configuration", "Statistics", "Events", "-", "Toolbar",
        "Status Bar"};
    const std::vector<std::string> help = {"Help Topics", "-", "About Varno\u00AE Zarvex Plus..."};
    EXPECT_EQ(guitest::MenuItems(Frame(), "View"), view);
    EXPECT_EQ(guitest::MenuItems(Frame(), "Help"), help);
    EXPECT_EQ(guitest::MenuItems(Frame(), "File"), std::vector<std::string>{"Exit"});
    struct Kind {
        UINT command;
        const char* title;
        const char* extra;
    };
    // The Events command opens a window titled "Controller Events", so titles can't be taken from
    // the menu texts.
    for (const Kind& k :
         {Kind{ID_VIEW_CONTROLLER, "Select Controller", nullptr},
          Kind{ID_VIEW_PHYSICAL, "Physical Configuration", "Configuration"},
          Kind{ID_VIEW_LOGICAL, "Logical Configuration", "Configuration"},
          Kind{ID_VIEW_STATISTICS, "Statistics", "Chart"}, Kind{ID_VIEW_EVENTS, "Controller Events", nullptr}}) {
        SCOPED_TRACE(k.title);
        ASSERT_TRUE(Frame().SendCommand(k.command));
        ASSERT_NE(ChildNamed(k.title), nullptr);
        // Windows from earlier rounds stay open, so the one under test is activated explicitly
        // before the menus are read.
        ChildNamed(k.title)->MDIActivate();
        EXPECT_EQ(Frame().GetWindowText(), std::string("brimlet+ - ") + k.title);
        EXPECT_EQ(guitest::MenuItems(Frame(), "View"), view);
        EXPECT_EQ(guitest::MenuItems(Frame(), "Window").front(), "Cascade");
        // For Statistics, Chart must be found and Configuration must not. With a null extra both
        // must be missing, and the && keeps a string from being built from null.
        for (const char* other : {"Configuration", "Chart"})
            EXPECT_EQ(Frame().FindMenu(other) != nullptr, k.extra && std::string(k.extra) == other) << other;
    }
}

TEST_F(AppTest, ExitWritesTheConnectionButNeverAPassword) {
    SetConnection(kLocal, "Local_Sys", 0);
    // One switch has a dash and the other a slash and a capital, and both must take effect.
    ASSERT_TRUE(Start({"-admin", "/Lock"}));
    ASSERT_NE(SelectedController, nullptr);
    EXPECT_EQ(AdminSwitch, 1);
    EXPECT_EQ(LockSwitch, 1);
    EXPECT_EQ(AdvancedSwitch, 0);
    EXPECT_EQ(DebugSwitch, 0);
    // Someone logged in (as the selection window will do): the password stays in memory only.
    static_cast<void>(SelectedHost->Login("operator", "secret-word"));  // what is kept of it is checked below
    Exit();
    ProfileFile p = Profile();
    EXPECT_EQ(p.GetString("Controller", "Protocol"), kLocal);
    EXPECT_EQ(p.GetString("Controller", "Address"), "Local_Sys");
    // The default of -9 tells a missing key from a stored 0.
    EXPECT_EQ(p.GetInt("Controller", "CtrNo", -9), 0);
    EXPECT_EQ(p.GetInt("Controller", "MnameFlag", -9), 0);
    EXPECT_EQ(ProfileText().find("secret-word"), std::string::npos);
    // Leaves out the first letter so that it matches both "Password" and "password", which rules
    // out a key of that name as well as the value.
    EXPECT_EQ(ProfileText().find("assword"), std::string::npos);
}

// The first start shows that an ordinary profile brings up no box, so the box after the second
// start comes from the file's size.
TEST_F(AppTest, AProfileOverItsLimitIsSaidAtStartInsteadOfSavingNothingSilently) {
    ASSERT_TRUE(Start());
    EXPECT_TRUE(boxes_.Boxes().empty()) << "a profile that can be written: no box";
    Exit();
    {
        std::ofstream big(root_.Path() / "brimlet+.INI", std::ios::binary | std::ios::app);
        // Appended to what Exit has just written, so the file ends up over the limit and not
        // exactly at it.
        big << std::string(ProfileFile::kMaxBytes, ';');
    }
    boxes_.Clear();
    ASSERT_TRUE(Start());
    ASSERT_FALSE(boxes_.Boxes().empty());
    const std::string& text = boxes_.Boxes()[0].text;
    EXPECT_NE(text.find("brimlet+.INI is larger than 1048576 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("not saved"), std::string::npos) << text;
    EXPECT_EQ(boxes_.Boxes()[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
}

// The profile is empty, so "-m host" names a machine without a transport and no host is selected.
// The trailing "a.evt" must neither open a window nor raise an error box.
TEST_F(AppTest, ACommandLineNeverOpensADocument) {
    ASSERT_TRUE(Start({"-m", "host", "a.evt"}));
    EXPECT_TRUE(Frame().Children().empty());
    EXPECT_EQ(SelectedHost, nullptr);
    EXPECT_TRUE(boxes_.Boxes().empty());
}

// ---- windows and placement ----

TEST_F(AppTest, ViewMenuAndToolbarOpenAndCloseWindows) {
    SetConnection(kLocal, "Local_Sys", 0);
    ASSERT_TRUE(Start());
    ASSERT_NE(SelectedController, nullptr);
    EXPECT_TRUE(guitest::OpenMenuAndRead(Frame(), "View", "Physical Configuration").enabled);
    ASSERT_TRUE(guitest::ChooseMenuItem(Frame(), "View", "Physical Configuration"));
    EXPECT_EQ(OpenKinds(), std::vector<std::string>{"Physical Configuration"});
    EXPECT_TRUE(guitest::OpenMenuAndRead(Frame(), "View", "Physical Configuration").checked);
    EXPECT_FALSE(guitest::OpenMenuAndRead(Frame(), "View", "Logical Configuration").checked);
    ASSERT_TRUE(guitest::ClickToolBarButton(Frame(), ID_VIEW_LOGICAL));
    EXPECT_EQ(OpenKinds(), (std::vector<std::string>{"Physical Configuration", "Logical Configuration"}));
    // The command of an open window closes it.
    ASSERT_TRUE(guitest::ClickToolBarButton(Frame(), ID_VIEW_PHYSICAL));
    EXPECT_EQ(OpenKinds(), std::vector<std::string>{"Logical Configuration"});
    ASSERT_TRUE(guitest::ChooseMenuItem(Frame(), "View", "Logical Configuration"));
    EXPECT_TRUE(OpenKinds().empty());
    // Closing the window must close its document too, or the template would still count it as
    // open.
    EXPECT_FALSE(app_->LogTemplate->HasOpenDocument());
}

// Runs the application three times: to save placements, to restore them and then save a maximised
// window, and to see that window come back maximised.
TEST_F(AppTest, WindowsComeBackWhereTheyWereAndMaximisedStaysMaximised) {
    SetConnection(kLocal, "Local_Sys", 0);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_PHYSICAL));
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_CONTROLLER));
    WINDOWPLACEMENT place;
    place.showCmd = SW_SHOWNORMAL;
    place.rcNormalPosition = {12, 14, 312, 214};
    ASSERT_TRUE(ChildNamed("Physical Configuration")->SetWindowPlacement(place));
    place.rcNormalPosition = {40, 30, 340, 230};
    ASSERT_TRUE(ChildNamed("Select Controller")->SetWindowPlacement(place));
    WINDOWPLACEMENT mainPlace;
    mainPlace.showCmd = SW_SHOWNORMAL;
    mainPlace.rcNormalPosition = {50, 60, 650, 460};
    ASSERT_TRUE(Frame().SetWindowPlacement(mainPlace));
    Exit();
    ProfileFile p = Profile();
    // The fields are flags 0, show command 1 (SW_SHOWNORMAL), the minimised and maximised points
    // at -1,-1 each, then left, top, right and bottom.
    EXPECT_EQ(p.GetString("Settings", kPhysWindowKey), "0,1,-1,-1,-1,-1,12,14,312,214");
    EXPECT_EQ(p.GetString("Settings", kContrWindowKey), "0,1,-1,-1,-1,-1,40,30,340,230");
    EXPECT_EQ(p.GetString("Settings", kMainWindowKey), "0,1,-1,-1,-1,-1,50,60,650,460");
    EXPECT_EQ(p.GetString("Settings", kLogWindowKey), "");

    ASSERT_TRUE(Start());
    // The selection window comes first although it was opened second: start-up reopens windows in
    // an order of its own, not in the order they were opened.
    EXPECT_EQ(OpenKinds(), (std::vector<std::string>{"Select Controller", "Physical Configuration"}));
    WINDOWPLACEMENT got;
    ASSERT_TRUE(ChildNamed("Physical Configuration")->GetWindowPlacement(&got));
    EXPECT_EQ(got.rcNormalPosition, (CRect{12, 14, 312, 214}));
    ASSERT_TRUE(Frame().GetWindowPlacement(&got));
    EXPECT_EQ(got.rcNormalPosition, (CRect{50, 60, 650, 460}));
    // Maximised at exit: saved with flags 2 and maximised at the next start.
    ChildNamed("Physical Configuration")->MDIMaximize();
    guitest::ProcessEvents();
    Exit();
    const auto saved = ParseWindowPlacement(Profile().GetString("Settings", kPhysWindowKey));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->flags, WPF_RESTORETOMAXIMIZED);
    // The normal rectangle is saved, not the maximised size, so restoring the window later brings
    // back its old place.
    EXPECT_EQ(saved->rcNormalPosition, (CRect{12, 14, 312, 214}));
    ASSERT_TRUE(Start());
    ASSERT_NE(ChildNamed("Physical Configuration"), nullptr);
    EXPECT_TRUE(ChildNamed("Physical Configuration")->IsZoomed());
}

// All five windows have a saved placement, but controller 3 doesn't exist. The host is still
// selected, yet only the window that works without a controller may come back.
TEST_F(AppTest, WithoutAControllerOnlyTheSelectionWindowReopens) {
    SetConnection(kLocal, "Local_Sys", 3);
    ProfileFile p = Profile();
    for (const char* key : {kContrWindowKey, kPhysWindowKey, kLogWindowKey, kEventWindowKey, kStatWindowKey})
        ASSERT_TRUE(p.Write("Settings", key, "0,1,-1,-1,-1,-1,10,10,200,150"));
    ASSERT_TRUE(Start());
    EXPECT_EQ(SelectedController, nullptr);
    EXPECT_NE(SelectedHost, nullptr);
    EXPECT_EQ(OpenKinds(), std::vector<std::string>{"Select Controller"});
    EXPECT_FALSE(guitest::OpenMenuAndRead(Frame(), "View", "Events").enabled);
    EXPECT_TRUE(guitest::OpenMenuAndRead(Frame(), "View", "Select Controller").checked);
}

// The selection window's key is not written, so it must stay closed while the other four open.
TEST_F(AppTest, AllFourOthersReopenWithAController) {
    SetConnection(kLocal, "Local_Sys", 0);
    ProfileFile p = Profile();
    for (const char* key : {kPhysWindowKey, kLogWindowKey, kEventWindowKey, kStatWindowKey})
        ASSERT_TRUE(p.Write("Settings", key, "0,1,-1,-1,-1,-1,10,10,200,150"));
    ASSERT_TRUE(Start());
    EXPECT_EQ(OpenKinds(), (std::vector<std::string>{"Physical Configuration", "Logical Configuration",
                                                     "Controller Events", "Statistics"}));
}

// Closing a window leaves its key alone until exit. Physical Configuration is moved to 5,5 and
// closed, yet its key still reads 20,20 while the application runs; exit then empties it and saves
// the open Statistics window.
TEST_F(AppTest, AWindowClosedWhileRunningKeepsItsKeyAndExitRewritesOnlyOpenOnes) {
    SetConnection(kLocal, "Local_Sys", 0);
    ProfileFile p = Profile();
    ASSERT_TRUE(p.Write("Settings", kPhysWindowKey, "0,1,-1,-1,-1,-1,20,20,220,170"));
    ASSERT_TRUE(p.Write("Settings", kStatWindowKey, "0,1,-1,-1,-1,-1,30,30,230,180"));
    ASSERT_TRUE(Start());
    ASSERT_EQ(OpenKinds(), (std::vector<std::string>{"Physical Configuration", "Statistics"}));
    ChildNamed("Physical Configuration")->SetWindowPlacement({0, 0, SW_SHOWNORMAL, {}, {}, {5, 5, 105, 105}});
    ChildNamed("Physical Configuration")->OnClose();  // its close box
    guitest::ProcessEvents();
    EXPECT_EQ(Profile().GetString("Settings", kPhysWindowKey), "0,1,-1,-1,-1,-1,20,20,220,170");
    Exit();
    EXPECT_EQ(Profile().GetString("Settings", kPhysWindowKey), "");
    EXPECT_EQ(Profile().GetString("Settings", kStatWindowKey), "0,1,-1,-1,-1,-1,30,30,230,180");
}

// If exit saved under PlacementKey, both windows would land in the Statistics key and the later
// one would overwrite the earlier.
TEST_F(AppTest, EachWindowSavesUnderItsOwnKeyWhateverKeyIsCurrent) {
    SetConnection(kLocal, "Local_Sys", 0);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_EVENTS));
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_LOGICAL));
    ChildNamed("Controller Events")->SetWindowPlacement({0, 0, SW_SHOWNORMAL, {}, {}, {1, 2, 101, 102}});
    ChildNamed("Logical Configuration")->SetWindowPlacement({0, 0, SW_SHOWNORMAL, {}, {}, {3, 4, 203, 204}});
    // The current key now names another kind of window.
    Frame().PlacementKey = kStatWindowKey;
    Exit();
    EXPECT_EQ(Profile().GetString("Settings", kEventWindowKey), "0,1,-1,-1,-1,-1,1,2,101,102");
    EXPECT_EQ(Profile().GetString("Settings", kLogWindowKey), "0,1,-1,-1,-1,-1,3,4,203,204");
    EXPECT_EQ(Profile().GetString("Settings", kStatWindowKey), "");
}

// A bad placement costs only the position. The frame opens at some other place, and a child whose
// key holds any text is still reopened.
TEST_F(AppTest, PlacementsThatDoNotParseAreIgnored) {
    SetConnection(kLocal, "Local_Sys", 0);
    ProfileFile p = Profile();
    ASSERT_TRUE(p.Write("Settings", kMainWindowKey, "0,1,-1,-1,-1,-1,50,60,850"));  // nine numbers
    ASSERT_TRUE(p.Write("Settings", kPhysWindowKey, "garbage"));                    // present: reopened
    ASSERT_TRUE(Start());
    WINDOWPLACEMENT got;
    ASSERT_TRUE(Frame().GetWindowPlacement(&got));
    EXPECT_NE(got.rcNormalPosition.right, 850);
    ASSERT_NE(ChildNamed("Physical Configuration"), nullptr);

    // Ten numbers are enough and an eleventh is ignored. Blanks after a comma are skipped, flags
    // can't be negative, and 99999999999 fits no int.
    const std::pair<const char*, bool> cases[] = {
        {"0,1,-1,-1,-1,-1,1,2,3,4", true},
        {" 2 , 3,-1,-1,-1,-1,1,2,3,4", false},  // blanks before a comma end the numbers
        {"2, 3, -1, -1, -1, -1, 1, 2, 3, 4", true},
        {"0,1,-1,-1,-1,-1,1,2,3", false},
        {"0,1,-1,-1,-1,-1,1,2,3,", false},
        {"-1,1,-1,-1,-1,-1,1,2,3,4", false},
        {"0,1,-1,-1,-1,-1,1,2,3,99999999999", false},
        {"0,1,-1,-1,-1,-1,1,2,3,4,5", true},
        {"", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(ParseWindowPlacement(text).has_value(), ok) << text;
}

TEST_F(AppTest, AboutHelpAndContextHelp) {
    ASSERT_TRUE(Start());
    std::string caption;
    // The handler is queued before the menu item is chosen, because the modal dialog doesn't
    // return control until it is closed.
    dialogs_.Expect([&](CDialog& d) {
        caption = d.GetWindowText();
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    ASSERT_TRUE(guitest::ChooseMenuItem(Frame(), "Help", "About Varno\u00AE Zarvex Plus..."));
    EXPECT_EQ(dialogs_.Seen(), std::vector<UINT>{IDD_ABOUTBOX});
    EXPECT_EQ(caption, "About Varno\u00AE Zarvex Plus");
    // The About button of the toolbar runs the same dialog.
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    ASSERT_TRUE(guitest::ClickToolBarButton(Frame(), ID_APP_ABOUT));
    EXPECT_EQ(dialogs_.Seen().size(), 2u);

    guitest::PressFrameKey(Frame(), VK_F1);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_NE(boxes_.Boxes()[0].text.find("brimlet+"), std::string::npos);
    // With the extra argument F1 enters help mode instead of showing a box, and the next click is
    // used up by it: the button's name is shown and its window stays closed.
    guitest::PressFrameKey(Frame(), VK_F1, true);
    EXPECT_TRUE(Frame().InContextHelpMode());
    ASSERT_TRUE(guitest::ClickToolBarButton(Frame(), ID_VIEW_CONTROLLER));
    EXPECT_TRUE(Frame().Children().empty()) << "the click shows help instead";
    ASSERT_EQ(boxes_.Boxes().size(), 2u);
    EXPECT_EQ(boxes_.Boxes()[1].text, "Select Controller");
    EXPECT_TRUE(dialogs_.Unexpected().empty());
}

}  // namespace
}  // namespace guiconsole
