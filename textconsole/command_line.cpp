/*
 * Turns the program's arguments into a CommandLine value, copies its flags to the console's
 * globals and builds the version and help texts. ParseCommandLine changes no global, so a caller
 * can look at the action first; the flags take effect only through ApplyCommandLine. Help,
 * SAVEINFO and an unknown option return at once, with the flags read so far kept in the result.
 */
#include "textconsole/command_line.h"

#include <string_view>

#include "textconsole/console_globals.h"
#include "textconsole/message_table.h"
#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/format_output.h"

namespace textconsole {
namespace {

constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 9;
constexpr const char* kBuildDate = "Mar 20 2002";
// Fills both ranges of the help text: 33 gives 1.18-1.33 / 2.18-2.33.
constexpr int kNewestFirmwareMinor = 33;

// Upper-cases the option from its start up to the first ':'; the rest (a file name) keeps
// its case.
std::string UpperToColon(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c == ':') break;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

void ParseSaveInfo(const std::string& option, CommandLine& cl) {
    // For -saveinfo2:Out.txt the option is SAVEINFO2:Out.txt: the character at 8 gives controller
    // 2, and the ':' at 9 is followed by the file name Out.txt. Without a digit or a ':' the
    // defaults stay.
    size_t at = 8;  // just after "SAVEINFO"
    if (at < option.size() && option[at] >= '0' && option[at] <= '9') {
        cl.saveController = option[at] - '0';
        ++at;
    }
    if (at < option.size() && option[at] == ':') cl.saveFile = option.substr(at + 1);
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine cl;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const std::string_view arg = argv[i];
        // A lone '-' or '/' passes this test with an empty option and ends as unknown.
        if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) break;
        const std::string option = UpperToColon(arg.substr(1));
        if (option == "BOOK") {
            cl.alternateColours = true;
        } else if ((!option.empty() && option[0] == '?') || option == "HELP") {
            cl.action = CommandLine::Action::Help;
            return cl;
        } else if (option == "ULOADMIN") {
            // Sets six flags; LOCK and PARTITION are not among them and must be given on their
            // own.
            cl.adminMode = cl.cacheOption = cl.destructiveOption = cl.recalculateOption = true;
            cl.rpUpgradeOption = cl.arrayResizeOption = true;
        } else if (option == "LOCK") {
            cl.lockOption = true;
        } else if (option == "PARTITION") {
            cl.partitionOption = true;
        } else if (option == "CACHE") {
            cl.cacheOption = true;
        } else if (option == "DESTRUCTIVE") {
            cl.destructiveOption = true;
        } else if (option == "RECALCULATE") {
            cl.recalculateOption = true;
        } else if (option == "RPUPGRADE") {
            cl.rpUpgradeOption = true;
        } else if (option == "ARRAYRESIZE") {
            cl.arrayResizeOption = true;
        } else if (option.compare(0, 8, "SAVEINFO") == 0) {
            // Only the first eight characters were compared, because the digit and the file name
            // follow without a gap.
            cl.action = CommandLine::Action::SaveInfo;
            ParseSaveInfo(option, cl);
            return cl;
        } else {
            cl.action = CommandLine::Action::Unknown;
            // Taken from the argument and not from the option, so the leading sign and the user's
            // case survive.
            cl.unknownOption = std::string(arg);
            return cl;
        }
    }
    return cl;
}

// Each flag is written, also the false ones, so a second call replaces the first one's choices.
// The action and the SAVEINFO values stay with the caller.
void ApplyCommandLine(const CommandLine& cl) {
    twin::AlternateColours = cl.alternateColours;
    AdminMode = cl.adminMode;
    LockOption = cl.lockOption;
    PartitionOption = cl.partitionOption;
    CacheOption = cl.cacheOption;
    DestructiveOption = cl.destructiveOption;
    RecalculateOption = cl.recalculateOption;
    RpUpgradeOption = cl.rpUpgradeOption;
    ArrayResizeOption = cl.arrayResizeOption;
}

std::string GetProductName() { return GetMessageText("M1071"); }

std::string FormatVersionBanner() {
    return twin::FormatString(GetMessageText("M1000"), GetProductName(), kVersionMajor, kVersionMinor, " ", kBuildDate);
}

std::string HelpText() {
    std::string text = FormatVersionBanner();
    text += "\n";
    text += twin::FormatString("Required firmware version: 1.18-1.%d / 2.18-2.%d\n", kNewestFirmwareMinor,
                               kNewestFirmwareMinor);
    text += "Command line parameters:\n";
    text += " -?, -HELP                    This screen.\n";
    text += " -SAVEINFO[0-9][:<filename>]  Generate Save Information file of controller\n";
    text += "                              number [0-9]. Default controller is 0,\n";
    text += twin::FormatString("                              default filename is '%s'.\n", kDefaultSaveInfoFile);
    text += "\n";
    return text;
}

}  // namespace textconsole
