#pragma once
// The spine of brimlet: the program entry, the machine loop with its controller list, the
// controller main menu in its Express and Advanced forms, the checks made when the user
// leaves a machine, and the screenless configuration report.

#include <ostream>
#include <string>

#include "textconsole/command_line.h"
#include "textconsole/con_list.h"
#include "textconsole/console_model.h"

namespace textconsole {

// Exit codes of the program.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;

// The program: options, session, screen and the machine loop; returns the exit code.
// `out` and `err` stand for standard output and standard error.
int BrimletMain(int argc, const char* const* argv, const SessionFactory& makeSession, std::ostream& out,
                std::ostream& err);

// The configuration report of one controller without a screen.
int RunSaveInfo(const CommandLine& cl, const SessionFactory& makeSession, std::ostream& err);

// The machine loop on a built screen; returns the exit code.
int RunMachineLoop(ConsoleSession& session);

// One row per controller of `host`.
void FillControllerList(CConList& list, ConsoleHost& host);
// The feature letters of a controller ("C 0 1 5 ").
std::string FeatureText(const ControllerFields& c);

// The controller main menu; always true.
bool RunControllerMenu(ConsoleController& controller, const std::string& machineName);
// Its status line for a line of `width` characters.
std::string ControllerStatusLine(const ControllerFields& c, const std::string& machineName, int width);
// Memory size and type as the status line shows it ("64 MB SDRAM/ECC").
std::string MemoryText(const ControllerFields& c);

// The leaving checks of a machine: rescans each controller and waits for running builds.
void RunLeavingChecks(ConsoleHost& host);

// Failed menu builds in a row after which the controller menu gives up.
inline constexpr int kMenuBuildTries = 3;

}  // namespace textconsole
