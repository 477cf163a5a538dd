#pragma once
// The command line of brimlet, read without a terminal: the options that set flags, and
// the ones that end the program before the screen is built (help, the configuration report,
// an option it does not know).

#include <string>

namespace textconsole {

inline constexpr const char* kDefaultSaveInfoFile = "saveinfo.txt";

struct CommandLine {
    enum class Action { Run, Help, SaveInfo, Unknown };
    Action action = Action::Run;

    bool alternateColours = false;  // BOOK
    bool adminMode = false;         // ULOADMIN
    bool lockOption = false;
    bool partitionOption = false;
    bool cacheOption = false;
    bool destructiveOption = false;
    bool recalculateOption = false;
    bool rpUpgradeOption = false;
    bool arrayResizeOption = false;

    // SAVEINFO[digit][:file]
    int saveController = 0;
    std::string saveFile = kDefaultSaveInfoFile;

    // The option that ended the parsing as unknown, as typed.
    std::string unknownOption;
};

// Reads the arguments after the program name in order. The first one that does not begin
// with '/' or '-' ends the parsing; so does help, SAVEINFO or an unknown option.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Sets the option flags of the console from a parsed command line.
void ApplyCommandLine(const CommandLine& cl);

// "Varno(R) Zarvex  --  Version 2.09 - Mar 20 2002".
std::string GetProductName();
std::string FormatVersionBanner();
std::string HelpText();
inline constexpr const char* kUnknownParameterText = "\nUnknown command line parameter !\n";
// The line after it: where the parameters are listed (brimlet's help is -?, not --help).
inline constexpr const char* kHelpHintText = "brimlet -? (or -HELP) lists the command line parameters.\n";

}  // namespace textconsole
