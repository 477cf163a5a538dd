#include "textconsole/main_loop.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/controller/controller_description.h"
#include "model/controller/firmware_builds.h"
#include "model/controller/record_names.h"
#include "textconsole/access_loss.h"
#include "textconsole/build_progress.h"
#include "textconsole/con_menu.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/dialog_state.h"
#include "textconsole/library_error.h"
#include "textconsole/machine_connection.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"
#include "textconsole/screen_setup.h"
#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/format_output.h"
#include "textconsole/twin/screen.h"

namespace textconsole {
namespace {

const char* const kListRow[] = {"%2d   %-16s %-11s %-13s %s"};
const ListTemplate kControllerList{3,
                                   8,
                                   0,
                                   1,
                                   63,
                                   -1,
                                   " Select Controller ",
                                   " F10: Toggle Colors ",
                                   "No.  Name             Position    Features      Firmware",
                                   kListRow};
// Serial numbers are padded on the left, so 0x1234 shows as 00001234.
const char* const kExpertRow[] = {"%2d  %-16s %-11s %-13s %-12s  %08lX  %s"};
const ListTemplate kExpertControllerList{1,
                                         8,
                                         0,
                                         1,
                                         75,
                                         -1,
                                         " Select Controller ",
                                         " F10: Toggle Colors, F4: Test Alarm ",
                                         "No. Name             Position    Features      Firmware      Serial No DPM",
                                         kExpertRow};

const DialogItem kAdvancedItems[] = {
    {"Configure &Controller", MENU_CONFIGURE_CONTROLLER},
    {"Configure &Physical Devices", MENU_CONFIGURE_PHYSICAL_DEVICES},
    {"Configure &Logical Drives", MENU_CONFIGURE_LOGICAL_DRIVES},
    {"Configure &Array Drives", MENU_CONFIGURE_ARRAY_DRIVES},
    {"Configure &Host Drives", MENU_CONFIGURE_HOST_DRIVES},
    {"&Repair Array Drives", MENU_REPAIR_ARRAY_DRIVES},
    {"\xC4 Monitor ", -1},
    {"View S&tatistics", MENU_VIEW_STATISTICS},
    {"View &Events", MENU_VIEW_EVENTS},
    {"View Hard &Disk Info", MENU_VIEW_HARD_DISK_INFO},
    {"&Save Information        ", MENU_SAVE_INFORMATION},
};
const DialogItem kExpressItems[] = {
    {"Configure &Host Drives   ", MENU_CONFIGURE_HOST_DRIVES},
    {"&Repair Array Drives", MENU_REPAIR_ARRAY_DRIVES},
    {"\xC4 Monitor ", -1},
    {"View S&tatistics", MENU_VIEW_STATISTICS},
    {"View &Events", MENU_VIEW_EVENTS},
    {"View Hard &Disk Info", MENU_VIEW_HARD_DISK_INFO},
    {"&Save Information        ", MENU_SAVE_INFORMATION},
};
const MenuTemplate kAdvancedMenu{3, 5, 0, " Advanced Setup ", " F4: Express Setup ", kAdvancedItems};
const MenuTemplate kExpressMenu{3, 5, 0, " Express Setup ", " F4: Advanced Setup ", kExpressItems};

constexpr uint8_t kNoDpmOption = 0x40;

}  // namespace

std::string FeatureText(const ControllerFields& c) {
    std::string t;
    if (c.chaining) t += "C ";
    if (c.raid0 || (c.raidFlags & model::RAID_FLAG_RAID0) != 0) t += "0 ";
    if (c.raid1) t += "1 ";
    if ((c.raidFlags & model::RAID_FLAG_RAID4) != 0) t += "4 ";
    if ((c.raidFlags & model::RAID_FLAG_RAID5) != 0) t += "5 ";
    if ((c.raidFlags & model::RAID_FLAG_RAID10) != 0) t += "10 ";
    return t;
}

void FillControllerList(CConList& list, ConsoleHost& host) {
    for (int i = 0; i < host.ControllerCount(); ++i) {
        ConsoleController* controller = host.Controller(i);
        if (!controller) continue;
        const ControllerFields c = controller->Fields();
        if (AdminMode) {
            list.SetRow(i, c.number, c.name, c.pciText, FeatureText(c), c.firmwareText, c.serialNumber,
                        (c.options & kNoDpmOption) != 0 ? "--" : "MV");
        } else {
            list.SetRow(i, c.number, c.name, c.pciText, FeatureText(c), c.firmwareText);
        }
    }
}

std::string MemoryText(const ControllerFields& c) {
    const std::string type(c.memoryType >= 0 ? model::MemoryTypeName(static_cast<uint32_t>(c.memoryType)) : "???");
    std::string text = twin::FormatString("%d MB %s", c.memoryBytes >> 20, type.c_str());
    if (c.memoryCheck == model::MEMORY_CHECK_PARITY) text += "/P";
    else if (c.memoryCheck == model::MEMORY_CHECK_ECC) text += "/ECC";
    return text;
}

std::string ControllerStatusLine(const ControllerFields& c, const std::string& machineName, int width) {
    const char* format = GetMessageText("M1003");
    auto build = [&](const std::string& machine) {
        return twin::FormatString(format, c.pciText, twin::FormatString("%s on ", c.name) + machine, MemoryText(c),
                                  c.firmwareText, c.driverText);
    };
    std::string text = build(machineName);
    if (static_cast<int>(text.size()) > width) {
        const int excess = static_cast<int>(text.size()) - width;
        const int room = std::max(static_cast<int>(machineName.size()) - excess - 2, 0);
        text = build(machineName.substr(0, static_cast<size_t>(room)) + "..");
    }
    return text;
}

namespace {

// The controller main menu. `reach` gives the controller the next command runs on: the same
// one, or the one found again once access is opened anew after a loss; null ends the menu.
// `reopen` opens access anew in place for the screens of the menu (empty: they cannot).
void RunMenuLoop(ConsoleController* controller, const std::string& machineName,
                 const std::function<ConsoleController*()>& reach, const AccessReopener& reopen) {
    SetStatusLine(false, ControllerStatusLine(controller->Fields(), machineName, ScreenWidth));
    static constexpr std::array<int, 2> kKeys = {twin::KEY_F2, twin::KEY_F4};
    int preselected = 0;
    int failedBuilds = 0;
    for (;;) {
        CConMenu menu(AdvancedMenu ? kAdvancedMenu : kExpressMenu, true);
        const std::optional<DialogResult> opened = OpenAndRun(menu, {}, preselected, kKeys);
        if (!opened) {
            // A menu that cannot be built now will hardly be built on the next round either.
            if (++failedBuilds >= kMenuBuildTries) return;
            continue;
        }
        failedBuilds = 0;
        const DialogResult r = *opened;
        if (r.ByKey()) {
            AdvancedMenu = !AdvancedMenu;
            preselected = 0;
            continue;
        }
        if (r.value == DIALOG_ESC) return;
        if (r.value >= 0) {
            preselected = r.value;
            // A loss found since the last command, or now, before the screen would show what
            // it could not read: said once, then access is opened anew.
            if (!AccessLossNoted() && !controller->Refresh() && AccessGone(controller->Status()))
                ShowLibraryError(controller->Status());
            if (AccessLossNoted()) {
                controller = reach();
                if (!controller) return;
                SetStatusLine(false, ControllerStatusLine(controller->Fields(), machineName, ScreenWidth));
            }
            {
                const AccessReopenerScope inPlace(reopen);
                controller->RunScreen(static_cast<MainMenuItem>(r.value));
            }
            continue;
        }
        ShowMessage(GetMessageText("M4005"));
        SayDialogUnusable();
        return;
    }
}

// Why access is not there again: the controller could not be opened, or the connection
// not made; `backToList` adds that the controller list follows.
void SayNotReopened(ConsoleHost& host, bool backToList) {
    std::string text = host.LoginRequired() ? kMachineNotReconnectedText : kControllerNotReopenedText;
    if (backToList) text += kBackToControllerListText;
    ShowMessage(text);
}

// Access opened anew in place while a screen of the controller menu runs: the screen keeps
// the controller's objects and what it read, and its next request goes through the new
// access. False, once the user has read why, when the controller still does not answer.
bool ReopenInPlace(ConsoleHost& host, ConsoleController& controller) {
    if (ReopenAccess(host, Reopening::Keep) && controller.Refresh()) return true;
    SayNotReopened(host, false);
    NoteAccessLoss();  // the next choice tries again
    return false;
}

// The rescan of a chosen controller, under its busy notice.
bool Rescan(ConsoleController& controller) {
    ShowBusy(twin::FormatString(GetMessageText("M2001"), GetProductName()));
    const bool scanned = controller.Rescan();
    HideBusy();
    return scanned;
}

// Access opened anew after a loss and the controller of the same place found and read again;
// null, once the user has read why, when that fails.
ConsoleController* ReachAgain(ConsoleHost& host, int index) {
    ConsoleController* controller = nullptr;
    if (ReopenAccess(host)) {
        controller = host.Controller(index);
        if (!controller || !Rescan(*controller)) controller = nullptr;
    }
    if (!controller) {
        ForgetAccessLoss();  // this text says it all
        SayNotReopened(host, host.ControllerCount() > 0);
    }
    return controller;
}

}  // namespace

bool RunControllerMenu(ConsoleController& controller, const std::string& machineName) {
    RunMenuLoop(&controller, machineName, [&controller] { return &controller; }, {});
    return true;
}

void RunLeavingChecks(ConsoleHost& host) {
    for (int i = 0; i < host.ControllerCount(); ++i) {
        ConsoleController* controller = host.Controller(i);
        if (!controller) continue;
        ShowBusy(GetMessageText("M2000"));
        const bool scanned = controller->Rescan();
        HideBusy();
        if (!scanned) continue;
        const ControllerFields c = controller->Fields();
        for (const DriveCheck& drive : controller->DriveChecks()) {
            SetStatusLine(false,
                          twin::FormatString(GetMessageText("M1002"), c.number, c.name, drive.number, drive.levelText));
            int kind = -1;
            const bool array = drive.kind == DriveCheck::Kind::Array;
            const bool over =
                array ? ShowBuildProgress(*controller, drive, kind) : ShowMirrorBuildProgress(*controller, drive, kind);
            if (!over) {
                // An expansion leaves the array redundant; a build or rebuild does not yet.
                if (!array || kind != 0) ShowMessage(GetMessageText("M5022"));
                SetStatusLine(false, "");
                return;
            }
        }
    }
    SetStatusLine(false, "");
}

namespace {

// Rebuild: access was opened anew, the list is built again of the controllers found;
// Unreached: opening it anew failed, and the user has read so.
enum class ListExit { LeaveChecks, ToggleColours, NextLines, Rebuild, Unreached };

// The controller list of one machine until it is left; `row` is the remembered row.
ListExit RunControllerList(ConsoleHost& host, int& row, bool& quit) {
    const int count = host.ControllerCount();
    CConList list(AdminMode ? kExpertControllerList : kControllerList, count, true);
    FillControllerList(list, host);
    if (!OpenOrSay(list)) {
        // Ask before trying again, so a list that cannot be built never loops by itself.
        quit = true;
        return ListExit::LeaveChecks;
    }
    std::vector<int> keys = {twin::KEY_F10, twin::KEY_F9};
    if (AdminMode) keys.push_back(twin::KEY_F4);
    for (;;) {
        SetStatusLine(false, GetMessageText("M1008"));
        const DialogResult r = list.Run(row, keys);
        if (r.key == twin::KEY_F10 || r.key == twin::KEY_F9) {
            row = r.value;
            return r.key == twin::KEY_F10 ? ListExit::ToggleColours : ListExit::NextLines;
        }
        if (r.key == twin::KEY_F4) {
            ConsoleController* controller = host.Controller(r.value);
            bool on = false;
            // A refused switch leaves the alarm as it was: F4 may be pressed again.
            if (controller && controller->GetAlarm(on)) static_cast<void>(controller->SetAlarm(!on));
            row = r.value;
        } else if (r.value == DIALOG_ESC || r.value == DIALOG_NOT_USABLE) {
            if (r.value == DIALOG_NOT_USABLE) SayDialogUnusable();
            twin::FlushKeys();
            row = -1;
            quit = true;
            return ListExit::LeaveChecks;
        } else {
            row = r.value;
            ConsoleController* controller = host.Controller(r.value);
            bool scanned = controller && Rescan(*controller);
            // A controller that left and came back, or a server that stopped and runs again,
            // is reached through access opened anew; the list is then built again from the
            // controllers found. A row whose controller went with a reopening that failed
            // (the list still shows it) is tried again the same way.
            bool reopened = false;
            if (!controller || (!scanned && AccessGone(controller->Status()))) {
                if (!ReopenAccess(host)) {
                    SayNotReopened(host, false);
                    continue;
                }
                reopened = true;
                controller = host.Controller(r.value);
                if (!controller) return ListExit::Rebuild;
                scanned = Rescan(*controller);
            }
            const ControllerFields c = controller->Fields();
            // Firmware that may carry the newer disk format but cannot choose it is too old for this program.
            if ((c.firmwareVersion & 0xFF) >= model::FIRMWARE_MINOR_CLUSTER &&
                (c.firmwareBuild & 0xFFFFFF) < model::FIRMWARE_BUILD_DISK_FORMAT) {
                if (AskYesNo(GetMessageText("M3110"), true)) controller->RunScreen(SCREEN_FIRMWARE_UPDATE);
                if (!scanned) ShowLibraryError(controller->Status());
            } else if (scanned) {
                list.Hide();
                ForgetAccessLoss();
                std::optional<bool> reached;
                const int index = r.value;
                RunMenuLoop(
                    controller, host.Name(),
                    [&] {
                        ConsoleController* again = ReachAgain(host, index);
                        reached = again != nullptr;
                        if (again) controller = again;
                        return again;
                    },
                    [&] { return ReopenInPlace(host, *controller); });
                if (reached) return *reached ? ListExit::Rebuild : ListExit::Unreached;
                list.Show();
            } else {
                ShowLibraryError(controller->Status());
            }
            if (reopened) return ListExit::Rebuild;
        }
        if (AdminMode) FillControllerList(list, host);
    }
}

}  // namespace

int RunMachineLoop(ConsoleSession& session) {
    bool quit = false;
    int row = 0;
    ConsoleHost* reopened = nullptr;  // the machine whose access was opened anew
    for (;;) {
        if (quit && AskYesNo(GetMessageText("M3000"))) return EXIT_OK;
        ConsoleHost* host = reopened ? reopened : ConnectToMachine(session);
        const bool again = reopened != nullptr;
        reopened = nullptr;
        if (!host) {
            quit = true;
            continue;
        }
        CurrentHost = host;
        ForgetAccessLoss();  // a loss said on another machine, or before access was opened anew
        HostIsLocal = host->Name() == kLocalSystemName;
        quit = false;
        if (host->ControllerCount() == 0 && again) {
            // Access opened anew found none (the controller is still away): back to the
            // question before leaving, as from the list.
            ShowMessage(GetMessageText("M0006"));
            quit = true;
            continue;
        }
        if (host->ControllerCount() == 0) {
            ShowMessage(GetMessageText("M0006"));
            DestroyScreen();
            if (ScreenLines != 25) SetScreenLines(25);
            return EXIT_OK;
        }
        const ListExit exit = RunControllerList(*host, row, quit);
        if (exit == ListExit::Rebuild) {
            reopened = host;
            continue;
        }
        if (exit == ListExit::Unreached) {
            // The list of the controllers still found; none left, and the question before
            // leaving follows the words already said.
            if (host->ControllerCount() > 0) reopened = host;
            else quit = true;
            continue;
        }
        if (exit == ListExit::LeaveChecks) {
            RunLeavingChecks(*host);
            continue;
        }
        // The screen taken down and built again in other colours or lines: one frame.
        twin::ComposeScreen();
        DestroyScreen();
        if (exit == ListExit::ToggleColours) twin::AlternateColours = !twin::AlternateColours;
        else SetScreenLines(NextScreenLines(ScreenLines));
        if (!CreateScreen()) return EXIT_FAILED;
    }
}

int RunSaveInfo(const CommandLine& cl, const SessionFactory& makeSession, std::ostream& err) {
    std::unique_ptr<ConsoleSession> session = makeSession ? makeSession() : nullptr;
    if (!session || !session->Open(0)) {
        err << GetMessageText("M4006") << "\n";
        return EXIT_FAILED;
    }
    ConsoleTransport* transport =
        session->ListTransports() && session->TransportCount() > 0 ? session->Transport(0) : nullptr;
    ConsoleHost* host = nullptr;
    if (transport && transport->ListHosts(std::nullopt) && transport->HostCount() > 0) host = transport->Host(0);
    if (host) host->ConnectNoLogin();
    if (!host || host->ControllerCount() <= 0) {
        err << GetMessageText("M0006");
        return EXIT_FAILED;
    }
    if (cl.saveController >= host->ControllerCount()) {
        err << GetMessageText("M0009");
        return EXIT_FAILED;
    }
    ConsoleController* controller = host->Controller(cl.saveController);
    // A report of a failed scan would describe a configuration that was never read.
    if (!controller || !controller->Rescan()) {
        const ctrlaccess::ResultCode rc = controller ? controller->Status() : 0;
        const std::string text = LibraryErrorText(rc);
        const std::string whole = twin::FormatString(GetMessageText("M4003"), rc);
        err << text << "\n";
        if (text != whole) err << whole << "\n";  // the layer and code as well
        return EXIT_FAILED;
    }
    std::string why;
    if (!controller->WriteReport(cl.saveFile, FormatVersionBanner(), &why)) {
        err << twin::FormatString(GetMessageText("M0010"), cl.saveFile);
        if (!why.empty()) err << why << "\n";
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

int BrimletMain(int argc, const char* const* argv, const SessionFactory& makeSession, std::ostream& out,
                std::ostream& err) {
    InitMakerNames();
    ResetConsoleGlobals();
    ResetDialogState();
    const CommandLine cl = ParseCommandLine(argc, argv);
    ApplyCommandLine(cl);
    switch (cl.action) {
        case CommandLine::Action::Help: out << HelpText(); return EXIT_OK;
        case CommandLine::Action::Unknown: err << kUnknownParameterText << kHelpHintText; return EXIT_FAILED;
        case CommandLine::Action::SaveInfo: return RunSaveInfo(cl, makeSession, err);
        case CommandLine::Action::Run: break;
    }

    std::unique_ptr<ConsoleSession> session = makeSession ? makeSession() : nullptr;
    out << GetMessageText("M0000");
    out.flush();
    if (!session || !session->Open(1)) {
        twin::PrintConsole("%s\n", GetMessageText("M4006"));
        return EXIT_FAILED;
    }
    if (!session->ListTransports() || session->TransportCount() <= 0) {
        twin::PrintConsole("%s", GetMessageText("M0006"));
        return EXIT_FAILED;
    }
    std::string why;
    if (!twin::OpenScreen(&why)) {
        // No terminal to draw on: say so where the user can read it.
        err << GetMessageText("M0005");
        if (!why.empty()) err << why << "\n";
        return EXIT_FAILED;
    }
    if (!CreateScreen()) {
        DestroyScreen();
        twin::PrintConsole("%s", GetMessageText("M0005"));
        twin::CloseScreen();
        return EXIT_FAILED;
    }
    const int code = RunMachineLoop(*session);
    CurrentHost = nullptr;  // it belongs to the session
    DestroyScreen();
    twin::CloseScreen();
    if (code != EXIT_OK) twin::PrintConsole("%s", GetMessageText("M0005"));
    session.reset();
    return code;
}

}  // namespace textconsole
