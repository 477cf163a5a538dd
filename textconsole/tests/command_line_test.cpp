/*
 * Checks the command line parser through tables of arguments and expected results, without
 * starting the program. Parse builds an argument array as main would receive it, and the tests
 * compare the fields of the returned CommandLine. Parsing alone is checked on that result; only
 * ApplyCommandLine is checked through the console globals, which are therefore reset around it.
 */
#include "textconsole/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/test_root.h"
#include "textconsole/console_globals.h"
#include "textconsole/twin/colour_styles.h"

namespace textconsole {
namespace {

using Action = CommandLine::Action;

// Puts a program name in front, since the parser takes entry 0 as that and not as an option.
CommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "brimlet");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// Arguments are read from left to right and the first one that ends the parsing decides: "-?"
// before "-nonsense" gives Help, the reverse gives Unknown. SAVEINFO is matched as a prefix,
// because a controller digit and a file name may follow it directly.
TEST(CommandLineTest, EndingOptions) {
    platform::machine::ScopedMachineRoot root;
    const struct {
        std::vector<const char*> args;
        Action action;
    } cases[] = {
        {{}, Action::Run},
        {{"-?"}, Action::Help},
        {{"/?x:anything"}, Action::Help},  // anything after '?'
        {{"/help"}, Action::Help},
        {{"-Help"}, Action::Help},
        {{"-HELPME"}, Action::Unknown},  // compared as a whole
        {{"-BOOK:x"}, Action::Unknown},
        {{"-"}, Action::Unknown},
        {{"/"}, Action::Unknown},
        {{"-book", "-nonsense"}, Action::Unknown},
        {{"plain", "-nonsense"}, Action::Run},  // a plain word ends the parsing
        {{"-book", "plain", "-?"}, Action::Run},
        {{"-SAVEINFO"}, Action::SaveInfo},
        {{"-saveinfoX"}, Action::SaveInfo},
        {{"-SAVEINF"}, Action::Unknown},
        {{"-?", "-nonsense"}, Action::Help},  // help ends before the unknown option
        {{"-nonsense", "-?"}, Action::Unknown},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Joins the arguments so that a failure names the case it belongs to.
        for (const char* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(Parse(c.args).action, c.action) << shown;
    }
    // The option is reported as typed, with its dash and its case.
    EXPECT_EQ(Parse({"-BOOK:x"}).unknownOption, "-BOOK:x");
}

TEST(CommandLineTest, Flags) {
    // One option with each prefix, in different case, shows that '/' and '-' are equal and case is
    // ignored. ULOADMIN alone switches on six flags.
    CommandLine cl = Parse({"/book", "-ULOADMIN"});
    EXPECT_TRUE(cl.alternateColours);
    EXPECT_TRUE(cl.adminMode && cl.cacheOption && cl.destructiveOption && cl.recalculateOption);
    EXPECT_TRUE(cl.rpUpgradeOption && cl.arrayResizeOption);
    EXPECT_FALSE(cl.lockOption);  // not with ULOADMIN
    EXPECT_FALSE(cl.partitionOption);
    // Each option given by itself sets its own flag and does not bring in adminMode.
    cl = Parse({"-lock", "-Partition", "-cache", "-DESTRUCTIVE", "-recalculate", "-rpupgrade", "-arrayresize"});
    EXPECT_EQ(cl.action, Action::Run);
    EXPECT_TRUE(cl.lockOption && cl.partitionOption && cl.cacheOption && cl.destructiveOption);
    EXPECT_TRUE(cl.recalculateOption && cl.rpUpgradeOption && cl.arrayResizeOption);
    EXPECT_FALSE(cl.adminMode);
    EXPECT_FALSE(cl.alternateColours);

    // Starting from the defaults, whatever is set afterwards comes from the two options applied.
    ResetConsoleGlobals();
    ApplyCommandLine(Parse({"-lock", "-book"}));
    EXPECT_TRUE(LockOption);
    EXPECT_TRUE(twin::AlternateColours);
    EXPECT_FALSE(AdminMode);
    // Also keeps the alternate colours from leaking into later tests.
    ResetConsoleGlobals();
    EXPECT_FALSE(twin::AlternateColours);
}

// At most one digit is taken after SAVEINFO, and a file name counts only if ':' comes next. In
// "-SAVEINFO12:a" the 1 is the controller, and the 2 stands where the ':' should be, so the
// default name stays. Later colons belong to the name.
TEST(CommandLineTest, SaveInfoControllerAndFile) {
    const struct {
        const char* arg;
        int controller;
        const char* file;
    } cases[] = {
        {"-SAVEINFO", 0, "saveinfo.txt"},
        {"-SAVEINFO2:Out.TXT", 2, "Out.TXT"},  // the name keeps its case
        {"/saveinfo2:/tmp/Mixed:Case.txt", 2, "/tmp/Mixed:Case.txt"},
        {"-SAVEINFO2x", 2, "saveinfo.txt"},  // no ':' after the digit
        {"-SAVEINFOx", 0, "saveinfo.txt"},   // a letter: controller 0
        {"-SAVEINFO:report.txt", 0, "report.txt"},
        {"-saveinfo9", 9, "saveinfo.txt"},
        {"-SAVEINFO12:a", 1, "saveinfo.txt"},  // one digit only
    };
    for (const auto& c : cases) {
        const CommandLine cl = Parse({c.arg});
        EXPECT_EQ(cl.action, Action::SaveInfo) << c.arg;
        EXPECT_EQ(cl.saveController, c.controller) << c.arg;
        EXPECT_EQ(cl.saveFile, c.file) << c.arg;
    }
}

TEST(CommandLineTest, BannerAndHelp) {
    EXPECT_EQ(FormatVersionBanner(), "Varno(R) Zarvex  --  Version 2.09 - Mar 20 2002");
    const std::string help = HelpText();
    // rfind from position 0 can match only at the start, so this tests that the help begins with
    // the banner and the firmware line.
    EXPECT_EQ(help.rfind(FormatVersionBanner() + "\nRequired firmware version: 1.18-1.33 / 2.18-2.33\n", 0), 0u);
    EXPECT_NE(help.find("default filename is 'saveinfo.txt'.\n"), std::string::npos);
    EXPECT_NE(help.find(" -SAVEINFO[0-9][:<filename>]  Generate Save Information file of controller\n"),
              std::string::npos);
    // The hidden options are never listed.
    for (const char* hidden :
         {"BOOK", "ULOADMIN", "LOCK", "PARTITION", "CACHE", "DESTRUCTIVE", "RECALCULATE", "RPUPGRADE", "ARRAYRESIZE"}) {
        // The search respects case: an ordinary lower-case "cache" in the help would not fail it.
        EXPECT_EQ(help.find(hidden), std::string::npos) << hidden;
    }
}

TEST(CommandLineTest, NullAndMissingArguments) {
    EXPECT_EQ(ParseCommandLine(0, nullptr).action, Action::Run);
    const char* args[] = {"brimlet", nullptr};
    // The count claims three entries but the array has two, so a parser that trusted the count
    // would read past its end.
    EXPECT_EQ(ParseCommandLine(3, args).action, Action::Run);  // stops at the null entry
}

}  // namespace
}  // namespace textconsole
