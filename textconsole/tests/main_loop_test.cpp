#include "textconsole/main_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "fake_model.h"
#include "textconsole/build_progress.h"
#include "textconsole/con_list.h"
#include "textconsole/console_globals.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"
#include "textconsole/screen_setup.h"
#include "textconsole/twin/format_output.h"
#include "textconsole/twin/shadow_window.h"

namespace textconsole {
namespace {

using namespace platform::console;
using testing::FakeSession;
using testing::MakeDefaultSession;

// Hands the program a session it may destroy while the test keeps the fake to look at.
class SessionRef final : public ConsoleSession {
public:
    explicit SessionRef(FakeSession& s) : s_(s) {}
    ~SessionRef() override { ++destroyed; }
    bool Open(int mode) override { return s_.Open(mode); }
    bool ListTransports() override { return s_.ListTransports(); }
    ctrlaccess::ResultCode Status() override { return s_.Status(); }
    int TransportCount() override { return s_.TransportCount(); }
    ConsoleTransport* Transport(int index) override { return s_.Transport(index); }
    static inline int destroyed = 0;

private:
    FakeSession& s_;
};

// Runs the program on the fake session the test prepared.
class MainLoopTest : public testing::DialogFixture {
protected:
    void TearDown() override {
        DestroyScreen();
        testing::DialogFixture::TearDown();
    }
    int Run(std::vector<const char*> args) {
        args.insert(args.begin(), "brimlet");
        SessionFactory factory = [this]() -> std::unique_ptr<ConsoleSession> {
            ++sessionsMade;
            return std::make_unique<SessionRef>(*session);
        };
        return BrimletMain(static_cast<int>(args.size()), args.data(), factory, out, err);
    }
    // Keys as a person types them, one after the other: none is waiting when the program
    // discards typed-ahead keys.
    void Keys(std::initializer_list<int> keys) {
        uint64_t at = con.NowMs();
        for (int k : keys) con.PushKey(k, at += 200);
    }
    testing::FakeController& Controller(int i) {
        return session->transports[0].hosts[0].controllers[static_cast<size_t>(i)];
    }

    std::unique_ptr<FakeSession> session = MakeDefaultSession();
    int sessionsMade = 0;
    std::ostringstream out, err;
};

TEST_F(MainLoopTest, ListMenusQuitQuestionColoursAndResize) {
    Keys({KEY_ENTER, KEY_F4, KEY_ESC, KEY_ESC, 'n', KEY_F10, KEY_F9, KEY_ESC, 'y'});
    const int destroyedBefore = SessionRef::destroyed;
    bool resized = false;
    // The terminal grows before the F9 is read; F9 must pick the new size up.
    rec.beforeRead = [&](size_t reads) {
        if (reads == 6 && !resized) {
            con.SetSize({100, 30});
            resized = true;
        }
    };
    EXPECT_EQ(Run({}), EXIT_OK);
    EXPECT_EQ(out.str(), "Initializing. Please wait...\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(SessionRef::destroyed, destroyedBefore + 1);  // the program destroyed its session
    EXPECT_EQ(session->openMode, 1);                        // with the sockets transport
    ASSERT_EQ(rec.screens.size(), 9u);

    const auto& s = rec.screens;
    auto shows = [&](size_t read, const std::string& text) {
        for (const auto& row : s[read])
            if (row.find(text) != std::string::npos) return true;
        return false;
    };
    // The list: title, banner, feature letters, status legend.
    EXPECT_TRUE(shows(0, " Select Controller "));
    EXPECT_TRUE(shows(0, "Varno(R) Zarvex  --  Version 2.09 - Mar 20 2002"));
    EXPECT_TRUE(shows(0, " 0   KV8623RZX        [PCI 0/12]  C 0 1 4 5 10  2.32.01-R03B"));
    EXPECT_NE(s[0][24].find(" Features: C:Chaining"), std::string::npos);
    // Enter: the Express Setup menu with the controller's status line; F4: Advanced Setup.
    EXPECT_TRUE(shows(1, " Express Setup "));
    EXPECT_NE(s[1][24].find("[PCI 0/12]: KV8623RZX on Loc.., RAM: 64 MB SDRAM/ECC"), std::string::npos);
    EXPECT_TRUE(shows(2, " Advanced Setup "));
    EXPECT_TRUE(shows(2, "Configure Physical Devices"));
    // Esc leaves the menu, Esc the list: the quit question; 'n' returns to the list.
    EXPECT_TRUE(shows(3, " Select Controller "));
    EXPECT_TRUE(shows(4, "Do you really want to quit ? (Y/N)"));
    EXPECT_TRUE(shows(5, " Select Controller "));
    // F10: the other colour half (the title's attribute changes).
    EXPECT_TRUE(shows(6, " Select Controller "));
    // F9 after the resize: the screen is built for 100 x 30.
    EXPECT_EQ(ScreenLines, 28);
    EXPECT_TRUE(shows(7, " Select Controller "));
    EXPECT_EQ(s[7].size(), 30u);
    EXPECT_NE(s[7][29].find(" Features:"), std::string::npos);  // the status line moved down
    EXPECT_TRUE(shows(8, "Do you really want to quit ? (Y/N)"));
    EXPECT_EQ(con.KeysLeft(), 0u);
    EXPECT_EQ(BackgroundWindow, nullptr);
    EXPECT_TRUE(twin::AlternateColours);  // toggled once by F10
    EXPECT_TRUE(HostIsLocal);
    EXPECT_EQ(CurrentHost, nullptr);  // not kept past the session
    EXPECT_TRUE(con.IsCursorShown());
}

TEST_F(MainLoopTest, ColourToggleChangesTheTitle) {
    Keys({KEY_F10, KEY_ESC, 'y'});
    EXPECT_EQ(Run({}), EXIT_OK);
    ASSERT_EQ(rec.titleAttrs.size(), 3u);
    // The title window takes the other half of its style pair.
    EXPECT_EQ(rec.titleAttrs[0], twin::TitleStyle.normal.textAttr);
    EXPECT_EQ(rec.titleAttrs[1], twin::TitleStyle.alternate.textAttr);
    EXPECT_NE(rec.titleAttrs[0], rec.titleAttrs[1]);
    EXPECT_TRUE(rec.EverShown(" Select Controller ", 8));
}

TEST_F(MainLoopTest, StartUpFailuresEndWithOne) {
    session->openResult = false;
    EXPECT_EQ(Run({}), EXIT_FAILED);
    EXPECT_NE(con.Teletype().find("Error: Initialization failed ! (Device driver not loaded ?)\n"), std::string::npos);

    session = MakeDefaultSession();
    session->transports.clear();
    EXPECT_EQ(Run({}), EXIT_FAILED);
    EXPECT_NE(con.Teletype().find("No Controller found.\n"), std::string::npos);
    EXPECT_TRUE(rec.screens.empty());
}

TEST_F(MainLoopTest, UnknownOptionGoesToStandardErrorWithOne) {
    EXPECT_EQ(Run({"-BOOK:x"}), EXIT_FAILED);
    EXPECT_EQ(err.str(),
              "\nUnknown command line parameter !\nbrimlet -? (or -HELP) lists the command line parameters.\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(sessionsMade, 0);  // nothing was opened
}

TEST_F(MainLoopTest, HelpOnStandardOutput) {
    for (const char* arg : {"-?", "/help"}) {
        out.str("");
        EXPECT_EQ(Run({arg}), EXIT_OK) << arg;
        EXPECT_EQ(out.str(), HelpText()) << arg;
    }
    EXPECT_EQ(sessionsMade, 0);
}

TEST_F(MainLoopTest, MachineWithoutControllersEndsWithZero) {
    session->transports[0].hosts[0].controllers.clear();
    Keys({KEY_ENTER});
    EXPECT_EQ(Run({}), EXIT_OK);
    EXPECT_TRUE(rec.EverShown("No Controller found."));
}

TEST_F(MainLoopTest, UnreachableLocalMachineAsksToQuit) {
    session->transports[0].hosts[0].connectResult = false;
    // M0006, the quit question answered no, M0006 again, then yes.
    Keys({' ', 'n', ' ', 'y'});
    EXPECT_EQ(Run({}), EXIT_OK);
    EXPECT_EQ(rec.FirstReadShowing("No Controller found."), 0);
    EXPECT_EQ(rec.FirstReadShowing("Do you really want to quit"), 1);
    EXPECT_EQ(rec.FirstReadShowing("No Controller found.", 2), 2);
}

TEST_F(MainLoopTest, ExpertListAndAlarm) {
    Controller(1).fields.options = 0x40;
    Controller(1).fields.serialNumber = 0xABCDEF01;
    Keys({KEY_DOWN, KEY_F4, KEY_F4, KEY_ESC, 'y'});
    EXPECT_EQ(Run({"-uloadmin"}), EXIT_OK);
    const std::string row0 = " 0  KV8623RZX        [PCI 0/12]  C 0 1 4 5 10  2.32.01-R03B  00001234  MV";
    const std::string row1 = " 1  KV8623RZX        [PCI 0/13]  C 0 1 4 5 10  2.32.01-R03B  ABCDEF01  --";
    EXPECT_TRUE(rec.EverShown(row0));
    EXPECT_TRUE(rec.EverShown(row1));
    EXPECT_TRUE(rec.EverShown(" F10: Toggle Colors, F4: Test Alarm "));
    EXPECT_TRUE(rec.EverShown("Serial No DPM"));
    // F4 twice on the second controller: on, then off again; the list stays.
    EXPECT_EQ(Controller(1).alarmSets, 2);
    EXPECT_FALSE(Controller(1).alarm);
    EXPECT_EQ(Controller(0).alarmSets, 0);
}

TEST_F(MainLoopTest, F4IsNoExtraKeyOutsideAdminMode) {
    Keys({KEY_F4, KEY_ESC, 'y'});
    EXPECT_EQ(Run({}), EXIT_OK);
    EXPECT_EQ(Controller(0).alarmSets, 0);
}

TEST_F(MainLoopTest, FailedRescanShowsTheErrorOnce) {
    Controller(0).rescanResult = false;
    Controller(0).status = 0x04000007;
    Keys({KEY_ENTER, ' ', KEY_ESC, 'y'});
    EXPECT_EQ(Run({}), EXIT_OK);
    EXPECT_EQ(rec.FirstReadShowing("Error: No free space available !"), 1);
    EXPECT_EQ(rec.FirstReadShowing("Express Setup"), -1);
    EXPECT_EQ(rec.FirstReadShowing("Error: No free space available !", 2), -1);
}

TEST_F(MainLoopTest, OldFirmwareAsksForAnUpgrade) {
    Controller(0).fields.firmwareVersion = 0x021E;  // x.30
    Controller(0).fields.firmwareBuild = 0x0020FFFF;
    // The question (yes): the update's screen; Esc, quit.
    Keys({KEY_ENTER, 'y', KEY_ESC, 'y'});
    EXPECT_EQ(Run({}), EXIT_OK);
    EXPECT_EQ(rec.FirstReadShowing("This setup utility cannot be used with this Firmware version."), 1);
    EXPECT_EQ(Controller(0).screensRun, std::vector<MainMenuItem>{SCREEN_FIRMWARE_UPDATE});
    EXPECT_EQ(rec.FirstReadShowing("Express Setup"), -1);  // no main menu on that firmware
}

TEST_F(MainLoopTest, MenuItemsOpenTheirScreensInBothMenus) {
    // Hot keys of the Express menu: Host drives, Repair, Statistics, Events, Disk info, Save;
    // then F4 and the four items only the Advanced menu has.
    Keys({KEY_ENTER, 'h', 'r', 't', 'e', 'd', 's', KEY_F4, 'c', 'p', 'l', 'a', KEY_ESC, KEY_ESC, 'y'});
    EXPECT_EQ(Run({}), EXIT_OK);
    EXPECT_EQ(Controller(0).screensRun,
              (std::vector<MainMenuItem>{MENU_CONFIGURE_HOST_DRIVES, MENU_REPAIR_ARRAY_DRIVES, MENU_VIEW_STATISTICS,
                                         MENU_VIEW_EVENTS, MENU_VIEW_HARD_DISK_INFO, MENU_SAVE_INFORMATION,
                                         MENU_CONFIGURE_CONTROLLER, MENU_CONFIGURE_PHYSICAL_DEVICES,
                                         MENU_CONFIGURE_LOGICAL_DRIVES, MENU_CONFIGURE_ARRAY_DRIVES}));
    EXPECT_EQ(con.KeysLeft(), 0u);
}

TEST_F(MainLoopTest, AdvancedMenuStaysAcrossControllers) {
    Keys({KEY_ENTER, KEY_F2, KEY_ESC, KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_ESC, 'y'});
    EXPECT_EQ(Run({}), EXIT_OK);
    EXPECT_TRUE(AdvancedMenu);
    EXPECT_NE(rec.FirstReadShowing(" Advanced Setup ", 4), -1);  // controller 1 opens Advanced
    EXPECT_NE(rec.FirstReadShowing("[PCI 0/13]: KV8623RZX on Loc.."), -1);
}

class SaveInfoTest : public MainLoopTest {
protected:
    void SetUp() override {
        MainLoopTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root.Path());
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        MainLoopTest::TearDown();
    }
    std::filesystem::path previous;
};

TEST_F(SaveInfoTest, WritesTheReportOfTheChosenController) {
    EXPECT_EQ(Run({"-SAVEINFO"}), EXIT_OK);
    EXPECT_TRUE(std::filesystem::exists(root.Path() / "saveinfo.txt"));
    std::ifstream f(root.Path() / "saveinfo.txt");
    std::string first;
    std::getline(f, first);
    EXPECT_EQ(first, "Varno(R) Zarvex  --  Version 2.09 - Mar 20 2002");
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(rec.screens.empty());  // no screen

    session = MakeDefaultSession();
    EXPECT_EQ(Run({"-SAVEINFO1:Out.TXT"}), EXIT_OK);
    ASSERT_EQ(Controller(1).reports.size(), 1u);
    EXPECT_EQ(Controller(1).reports[0].first, "Out.TXT");
    EXPECT_EQ(Controller(1).rescans, 1);
    EXPECT_TRUE(Controller(0).reports.empty());
    EXPECT_TRUE(std::filesystem::exists(root.Path() / "Out.TXT"));
}

TEST_F(SaveInfoTest, Failures) {
    EXPECT_EQ(Run({"-saveinfo9"}), EXIT_FAILED);
    EXPECT_EQ(err.str(), "Invalid controller number.\n");

    session = MakeDefaultSession();
    session->openResult = false;
    err.str("");
    EXPECT_EQ(Run({"-SAVEINFO"}), EXIT_FAILED);
    EXPECT_EQ(err.str(), "Error: Initialization failed ! (Device driver not loaded ?)\n");
    EXPECT_EQ(session->openMode, 0);  // no sockets transport for the report

    session = MakeDefaultSession(0);
    err.str("");
    EXPECT_EQ(Run({"-SAVEINFO"}), EXIT_FAILED);
    EXPECT_EQ(err.str(), "No Controller found.\n");

    session = MakeDefaultSession();
    session->transports[0].hosts.clear();
    err.str("");
    EXPECT_EQ(Run({"-SAVEINFO"}), EXIT_FAILED);
    EXPECT_EQ(err.str(), "No Controller found.\n");

    // A failed scan writes no report: the error with its layer and code.
    session = MakeDefaultSession();
    Controller(0).rescanResult = false;
    Controller(0).status = 0x0100FFFF;
    err.str("");
    EXPECT_EQ(Run({"-SAVEINFO"}), EXIT_FAILED);
    EXPECT_EQ(err.str(),
              "Error: Controller returned error code\n0xffff (UNKNOWN NODE) !\nError: Return code = 0x0100FFFF !\n");
    EXPECT_TRUE(Controller(0).reports.empty());
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "saveinfo.txt"));

    session = MakeDefaultSession();
    err.str("");
    EXPECT_EQ(Run({"-SAVEINFO:no/such/dir/x.txt"}), EXIT_FAILED);
    EXPECT_EQ(err.str(), "Error while creating no/such/dir/x.txt.\n");
}

TEST(ControllerTexts, FeatureLetters) {
    const struct {
        bool chaining, raid0, raid1;
        uint8_t flags;
        const char* text;
    } cases[] = {
        {false, false, false, 0x00, ""},      {true, false, false, 0x00, "C "},
        {false, false, false, 0x01, "0 "},    {false, true, false, 0x01, "0 "},
        {false, false, true, 0x30, "1 4 5 "}, {true, true, true, 0x32, "C 0 1 4 5 10 "},
        {false, false, false, 0x02, "10 "},   {false, false, false, 0xCC, ""},
    };
    for (const auto& c : cases) {
        ControllerFields f;
        f.chaining = c.chaining;
        f.raid0 = c.raid0;
        f.raid1 = c.raid1;
        f.raidFlags = c.flags;
        EXPECT_EQ(FeatureText(f), c.text) << int(c.flags);
    }
}

TEST(ControllerTexts, StatusLineAndMemory) {
    ControllerFields f;
    f.pciText = "[PCI 1/4]";
    f.name = "KV8523RZX";
    f.firmwareText = "2.32.01-R03B";
    f.driverText = "2.09";
    f.memoryBytes = 32u << 20;
    const struct {
        int type, check;
        const char* text;
    } memory[] = {{0, 0, "32 MB 30-pin"},
                  {2, 1, "32 MB FPM i./P"},
                  {5, 2, "32 MB SDRAM/ECC"},
                  {6, 0, "32 MB ???"},
                  {-1, 3, "32 MB ???"}};
    for (const auto& m : memory) {
        f.memoryType = m.type;
        f.memoryCheck = m.check;
        EXPECT_EQ(MemoryText(f), m.text);
    }
    f.memoryType = 3;
    f.memoryCheck = 0;
    EXPECT_EQ(ControllerStatusLine(f, "Local_Sys", 80),
              "[PCI 1/4]: KV8523RZX on Local_Sys, RAM: 32 MB EDO, FW: 2.32.01-R03B, DR: 2.09");
    // A machine name too long for the line ends in "..", and the line fills the width.
    const std::string longName(60, 'm');
    const std::string cut = ControllerStatusLine(f, longName, 80);
    EXPECT_EQ(cut.size(), 80u);
    EXPECT_NE(cut.find("mm.., RAM: 32 MB EDO"), std::string::npos);
    EXPECT_EQ(NextScreenLines(25), 28);
    int lines = 25;
    for (int i = 0; i < 4; ++i) lines = NextScreenLines(lines);
    EXPECT_EQ(lines, 25);  // F9 four times comes back to 25
}

class ScreenTest : public testing::DialogFixture {
protected:
    void TearDown() override {
        DestroyScreen();
        testing::DialogFixture::TearDown();
    }
};

// At a new screen size a cascaded list stands where a start at that size would place it,
// judged by its full height, not by the rows it was cut to.
TEST_F(ScreenTest, AResizedTallCascadedListStandsAsAStartPlacesIt) {
    BackgroundWindow = nullptr;
    InitMakerNames();
    ASSERT_TRUE(CreateScreen());
    static const char* const rowFormat[] = {"Row %2d %s"};
    const ListTemplate tmpl{3, 8, 0, 1, 40, -1, " List ", " Keys ", "No  Name", rowFormat};
    DialogY[0] = 0;
    DialogSel[0] = 1;  // wanted at row 2
    CConList list(tmpl, 30, false);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(list.SetRow(i, i, "disk"));
    ASSERT_TRUE(list.Open());
    ASSERT_EQ(list.Position().y, 4);
    ASSERT_EQ(list.VisibleRows(), 17);
    // The terminal grows one line while the list waits for its first key.
    rec.beforeRead = [&](size_t reads) {
        if (reads == 0) rec.Resize({80, 26});
    };
    con.PushKeys({KEY_ESC});
    EXPECT_EQ(list.Run(0).value, DIALOG_ESC);
    EXPECT_EQ(DialogY[1], 4) << "2 + 30 + 3 reaches row 26 as well";
    EXPECT_NE(rec.LastScreenRow(4).find(" List "), std::string::npos) << rec.LastScreenRow(4);
}

TEST_F(ScreenTest, StatusLineIsCutToTheWidthAndRestores) {
    BackgroundWindow = nullptr;
    InitMakerNames();
    ASSERT_TRUE(CreateScreen());
    EXPECT_NE(Row(2).find("Varno Corporation"), std::string::npos);
    SetStatusLine(false, "first");
    SetStatusLine(false, std::string(200, 'x'));
    EXPECT_EQ(CurrentStatusText(), std::string(80, 'x'));
    EXPECT_EQ(PreviousStatusText(), "first");
    EXPECT_EQ(Row(24), std::string(80, 'x'));
    SetStatusLine(true, "ignored");
    EXPECT_EQ(CurrentStatusText(), "first");
    EXPECT_EQ(Row(24).substr(0, 6), "first ");
    DestroyScreen();
    DestroyScreen();  // a second call does nothing
    EXPECT_EQ(BackgroundWindow, nullptr);
    SetStatusLine(false, "no screen");  // nothing to write on, and no crash
}

TEST_F(ScreenTest, OddHeightsAreTakenAsTwentyFive) {
    BackgroundWindow = nullptr;
    con.SetSize({80, 120});
    ASSERT_TRUE(CreateScreen());
    EXPECT_EQ(ScreenHeight, 25);
    EXPECT_EQ(StatusLineWindow->origin.y, 24);
}

// Every row of the screen: its characters, then the colour of each cell.
std::vector<std::string> ScreenCells(FakeConsole& c) {
    std::vector<std::string> rows;
    for (int y = 0; y < c.GetSize().height; ++y) {
        std::string row = c.RowText(y) + " |";
        for (int x = 0; x < c.GetSize().width; ++x) row += twin::FormatString(" %02X", c.At(x, y).attr);
        rows.push_back(row);
    }
    return rows;
}

// The screen of a controller list: the console's own windows, a framed list with a shadow
// over the background, and a status text.
class ResizeTest : public ScreenTest {
protected:
    void Build() {
        ASSERT_TRUE(CreateScreen());
        SetStatusLine(false, "Features: C:Chaining");
        list = std::make_unique<twin::CShadowWindow>(twin::CTextRect(3, 8, 40, 5),
                                                     twin::WindowStyle{1, 0x1F, 0x1F, 0x1E, ' '}, BackgroundWindow);
        ASSERT_TRUE(list->Show());
        list->PutText(2, 1, " 0   RS6120   [PCI 2/4]");
        list->PutText(2, 2, " 1   RS6200FC [PCI 3/3]");
    }
    void Drop() {
        list.reset();
        DestroyScreen();
    }
    std::unique_ptr<twin::CShadowWindow> list;
};

TEST_F(ResizeTest, TooSmallShowsOneLineAndLargeEnoughAgainEqualsAFreshStart) {
    BackgroundWindow = nullptr;
    InitMakerNames();
    rec.Resize({120, 40});
    Build();
    const auto fresh = ScreenCells(con);
    Drop();

    rec.Resize({100, 30});
    Build();
    EXPECT_EQ(Row(29).substr(0, 20), "Features: C:Chaining");
    const std::string notice = "Make the terminal at least 80 x 25.";
    // The whole notice at every width a user may shrink the terminal to, down to 40.
    for (const int width : {40, 60, 79}) {
        rec.Resize({width, 24});
        EXPECT_EQ(Row(0), notice + std::string(static_cast<size_t>(width) - notice.size(), ' ')) << width << " columns";
    }
    rec.Resize({70, 20});
    EXPECT_EQ(Row(0), notice + std::string(70 - notice.size(), ' '));
    for (int y = 1; y < 20; ++y) EXPECT_EQ(Row(y), std::string(70, ' ')) << "row " << y;
    list->PutText(2, 2, " 1   RS6200FC [PCI 3/3]");  // drawn again while too small: kept, not shown
    EXPECT_EQ(Row(10), std::string(70, ' '));
    rec.Resize({79, 40});
    EXPECT_EQ(Row(0).substr(0, notice.size()), notice) << "one column short";

    rec.Resize({120, 40});
    EXPECT_EQ(ScreenWidth, 120);
    EXPECT_EQ(ScreenHeight, 40);
    EXPECT_EQ(StatusLineWindow->origin.y, 39);
    const auto resized = ScreenCells(con);
    ASSERT_EQ(resized.size(), fresh.size());
    for (size_t y = 0; y < fresh.size(); ++y)
        EXPECT_EQ(resized[y], fresh[y]) << "row " << y << " as a start at 120 x 40 draws it";
    // The windows work on: the list hides onto the rebuilt background.
    list->Hide();
    EXPECT_EQ(Row(10, 3, 10), Row(10, 60, 10));
    Drop();
}

// Over the screen of the test above, windows whose place the screen size gives: a list
// cascaded from the top, too wide for 100 columns, so moved in to column 1 there, and a
// centred busy notice.
class PlacedWindowsTest : public ResizeTest {
protected:
    void Open() {
        Build();
        static constexpr const char* kRows[] = {" %-20s"};
        const ListTemplate wideList{0, 0, 0, 1, 100, -1, " Wide List ", nullptr, " Name", kRows};
        wide = std::make_unique<CConList>(wideList, 2, false);
        ASSERT_TRUE(wide->IsUsable());
        wide->SetRow(0, "first");
        wide->SetRow(1, "second");
        ASSERT_TRUE(wide->Open());
        wide->Show();
        ShowBusy(GetMessageText("M2000"));
    }
    void Close() {
        HideBusy();
        wide.reset();
        Drop();
    }
    std::unique_ptr<CConList> wide;
};

TEST_F(PlacedWindowsTest, AfterAResizeEveryWindowStandsWhereAStartAtThatSizePutsIt) {
    BackgroundWindow = nullptr;
    InitMakerNames();
    rec.Resize({120, 40});
    Open();
    const auto fresh = ScreenCells(con);
    ASSERT_EQ(wide->List()->Window()->origin.x, 3) << "the list fits beside the left edge at 120 columns";
    Close();

    rec.Resize({100, 30});
    Open();
    ASSERT_EQ(wide->List()->Window()->origin.x, 1) << "moved in from the right edge at 100 columns";
    rec.Resize({70, 20});
    rec.Resize({120, 40});
    const auto resized = ScreenCells(con);
    ASSERT_EQ(resized.size(), fresh.size());
    for (size_t y = 0; y < fresh.size(); ++y)
        EXPECT_EQ(resized[y], fresh[y]) << "row " << y << " as a start at 120 x 40 draws it";
    // A list opened from it now cascades from its new place.
    EXPECT_EQ(DialogX[1], 3);
    // Hidden and shown again, the notice keeps to the middle of the screen.
    HideBusy();
    ShowBusy(GetMessageText("M2000"));
    EXPECT_EQ(ScreenCells(con), fresh);
    Close();
}

// A window hidden during a resize takes its new place when it is shown again.
TEST_F(PlacedWindowsTest, AHiddenWindowTakesItsPlaceWhenShownAgain) {
    BackgroundWindow = nullptr;
    InitMakerNames();
    rec.Resize({100, 30});
    Open();
    HideBusy();
    wide->Hide();
    rec.Resize({120, 40});
    wide->Show();
    EXPECT_EQ(wide->List()->Window()->origin.x, 3);
    EXPECT_EQ(Row(2).find(" Name"), 4u) << Row(2);
    Close();
}

class LeavingChecksTest : public testing::DialogFixture {
protected:
    testing::FakeHost host;
    testing::FakeController& Add() {
        auto& c = host.controllers.emplace_back();
        c.fields.name = "RSX";
        return c;
    }
};

TEST_F(LeavingChecksTest, RunningBuildIsFollowedUntilItEnds) {
    auto& c = Add();
    c.checks = {{DriveCheck::Kind::Array, 0, 3, "RAID-5"}};
    c.progress = {{{1, 10, "Non-destructive Array Build "}, {1, 40, ""}, {1, 70, ""}}};
    RunLeavingChecks(host);
    EXPECT_EQ(c.rescans, 1);
    EXPECT_GE(c.polls, 4);
    EXPECT_TRUE(rec.screens.empty());  // no key was waited for
    EXPECT_FALSE(IsBusyShown());
}

TEST_F(LeavingChecksTest, EscWarnsUnlessAnExpansion) {
    const struct {
        DriveCheck::Kind kind;
        int opKind;
        bool warned;
    } cases[] = {
        {DriveCheck::Kind::Array, 1, true},   // build
        {DriveCheck::Kind::Array, 2, true},   // rebuild
        {DriveCheck::Kind::Array, 0, false},  // expansion: still redundant
        {DriveCheck::Kind::Mirror, 0, true},
    };
    for (const auto& k : cases) {
        host.controllers.clear();
        rec.screens.clear();
        auto& c = Add();
        auto& next = Add();  // never reached: Esc ends all checks
        c.checks = {{k.kind, 0, 1, "RAID-1"}};
        c.progress = {{{k.opKind, 5, "Array Build "}, {k.opKind, 6, ""}}};
        con.PushKey(KEY_ESC, con.NowMs() + 500);
        if (k.warned) con.PushKey(' ', con.NowMs() + 500);
        RunLeavingChecks(host);
        EXPECT_EQ(rec.EverShown("WARNING: At least one array is not redundant yet !"), k.warned) << k.opKind;
        EXPECT_EQ(next.rescans, 0);
        EXPECT_EQ(con.KeysLeft(), 0u);
    }
}

TEST_F(LeavingChecksTest, FailedRescanSkipsTheController) {
    auto& c = Add();
    c.rescanResult = false;
    c.checks = {{DriveCheck::Kind::Array, 0, 1, "RAID-5"}};
    c.progress = {{{1, 5, "x"}}};
    auto& d = Add();
    RunLeavingChecks(host);
    EXPECT_EQ(c.polls, 0);
    EXPECT_EQ(d.rescans, 1);
}

TEST(BuildProgressEstimate, FromTheStartPercent) {
    EXPECT_EQ(EstimateSeconds(10, 10, 30), -1);
    EXPECT_EQ(EstimateSeconds(10, 40, 30), 90);  // 90 x 30 / 30
    EXPECT_EQ(EstimateSeconds(0, 50, 100), 200);
    EXPECT_EQ(EstimateSeconds(50, 40, 10), -1);
}

class ControllerMenuTest : public testing::DialogFixture {};

TEST_F(ControllerMenuTest, GivesUpWhenTheMenuCannotBeBuilt) {
    testing::FakeController c;
    DialogDepth = kMaxDialogDepth;  // every further dialog is refused
    // Each round: the out-of-memory message, then M4000; three rounds.
    for (int i = 0; i < 2 * kMenuBuildTries; ++i) con.PushKey(' ');
    EXPECT_TRUE(RunControllerMenu(c, "Local_Sys"));
    EXPECT_EQ(con.KeysLeft(), 0u);
    EXPECT_TRUE(rec.EverShown("Error: Unable to create menu !"));
    EXPECT_TRUE(rec.EverShown("Error: Memory allocation failed !"));
    DialogDepth = 0;
}

}  // namespace
}  // namespace textconsole
