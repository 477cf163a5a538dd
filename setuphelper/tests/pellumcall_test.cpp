// libpellum.so as the setup program uses it: loaded by pellumcall, its exports called by
// name, regsvr32 started as the stand-in beside the library.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/machine/run_program.h"
#include "platform/machine/test_root.h"
#include "platform/machine/text_quote.h"
#include "platform/registry/registry.h"

namespace reg = platform::registry;
namespace fs = std::filesystem;
using raidsuite::testing::ProgramResult;
using raidsuite::testing::RunProgram;

namespace {

const char* const kOwnedKeys[] = {"SOFTWARE\\Classes\\CLSID\\{mfc42-a}", "SOFTWARE\\Classes\\MFC42.Object"};

class PellumcallTest : public ::testing::Test {
protected:
    platform::machine::ScopedMachineRoot root_;

    void SetUp() override {
        std::ofstream(root_.Path() / "accounts") << "administrators user " << ::geteuid() << "\n";
        // The folders are created in lower or mixed case while the tests pass C:\WINNT and other
        // spellings, so the lookup has to ignore case.
        Library("drives/c/winnt/system32");
        Library("drives/c/Program Files/Old Suite");
        for (const char* k : kOwnedKeys) {
            reg::RegKey key;
            ASSERT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine, k, reg::KEY_READ, key), 0u);
        }
    }

    // Writes a text file in place of a library: one HKLM path per line, naming the keys to remove.
    // Both folders list the same keys, so unregistering either one removes both keys.
    void Library(const std::string& folder) {
        fs::create_directories(root_.Path() / folder);
        std::ofstream out(root_.Path() / folder / "mfc42.dll");
        for (const char* k : kOwnedKeys) out << "HKLM\\" << k << "\n";
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
    // start the caller still gets a result to compare.
    ProgramResult Call(const std::vector<std::string>& args, const std::string& program = PELLUMCALL_PATH) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        ProgramResult r = RunProgram(argv);
        EXPECT_TRUE(r.started && !r.timedOut) << r.err;
        return r;
    }

    // A file that cannot be opened gives an empty string, so LogLines turns a log that was never
    // written into no lines.
    std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::vector<std::string> LogLines(const std::string& name) {
        std::istringstream in(Slurp(root_.Path() / name));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    bool KeyExists(const std::string& path) {
        reg::RegKey k;
        return reg::RegKey::Open(reg::RootKey::LocalMachine, path, reg::READ_CONTROL, k) == reg::ERROR_SUCCESS;
    }

    // A copy of the build's pellumcall and library (and the stand-in, when asked) in a folder
    // of its own, laid out as bin/ and lib/.
    fs::path Relocated(bool withStandIn) {
        // The two variants get different folders because one test builds both, and copy_file
        // refuses a target that already exists.
        const fs::path top = root_.Path() / (withStandIn ? "copy-with" : "copy-without");
        fs::create_directories(top / "bin");
        fs::create_directories(top / "lib");
        // This has to be a real copy: pellumcall resolves /proc/self/exe to find its folder, and a
        // symbolic link would lead it back to the library of the build.
        fs::copy_file(PELLUMCALL_PATH, top / "bin" / "pellumcall");
        fs::copy_file(PELLUM_LIBRARY, top / "lib" / "libpellum.so");
        if (withStandIn) fs::copy_file(REGSVR32_PATH, top / "bin" / "regsvr32");
        return top / "bin" / "pellumcall";
    }
};

// pellumcall's line: the result and what it means.
std::string UnRegMfcLine(const std::string& result) {
    // Repeats the wording of Meaning for the three results used here; anything but "0" and "3"
    // yields the -1 line, so a test for another exit code needs its own branch.
    if (result == "0") return "0 (regsvr32 unregistered the library)\n";
    if (result == "3") return "3 (regsvr32 found no library there, or cannot read it)\n";
    return "-1 (not run: the folder holds a double quote or makes the command too long, or regsvr32 cannot be "
           "started)\n";
}

// What pellumcall says on standard error when the export reports a failure, from its line.
std::string FailureText(const std::string& command, const std::string& line) {
    // Cuts the meaning out of the line by dropping the number, " (" before it and ")\n" after it,
    // the 4 characters subtracted. For "1 (OK)\n", 7 characters long with open at 1, it takes 7 -
    // 1 - 4 = 2 characters from index 3: "OK".
    const size_t open = line.find(" (");
    return "pellumcall: " + command + " failed: " + line.substr(open + 2, line.size() - open - 4) + "\n";
}

std::string Vector(const std::string& folder) {
    return platform::machine::QuoteTexts(std::vector<std::string>{"regsvr32.exe", "/u", "/s", folder + "\\mfc42.dll"});
}

TEST_F(PellumcallTest, UnRegMfcStartsTheStandInWithTheFolderVerbatim) {
    // The file that the touch and redirection cases would create if a shell interpreted the
    // folder. Its absence at the end shows that the text arrived as a plain argument.
    const fs::path witness = root_.Path() / "X";
    const std::string base = "C:\\WINNT\\system32\\";
    struct Case {
        std::string folder;
        std::string result;
        bool runs;
    } cases[] = {
        {"C:\\WINNT\\system32", "0", true},
        {"C:\\Program Files\\Old Suite", "0", true},
        {"c:/program files/OLD SUITE", "0", true},
        {"", "3", true},
        {"C:\\WINNT\\sys\"tem32", "-1", false},
        {"\"", "-1", false},
        {"C:\\" + std::string(220, 'a'), "3", true},    // 223 characters
        {"C:\\" + std::string(221, 'a'), "-1", false},  // 224
        {"C:\\" + std::string(1000, 'a'), "-1", false},
        {base + "$(touch " + witness.string() + ")", "3", true},
        {base + "`touch " + witness.string() + "`", "3", true},
        {base + "; touch " + witness.string(), "3", true},
        {base + "& touch " + witness.string(), "3", true},
        {base + "| touch " + witness.string(), "3", true},
        {base + "%PATH%", "3", true},
        {base + "> " + witness.string(), "3", true},
    };
    // Counts the starts so far, because the log is not cleared between cases.
    size_t runs = 0;
    for (const auto& c : cases) {
        for (const char* k : kOwnedKeys) {
            reg::RegKey key;
            // A successful case has removed the keys, so they are put back before each call;
            // creating one that still exists also succeeds.
            ASSERT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine, k, reg::KEY_READ, key), 0u);
        }
        ProgramResult r = Call({"UnRegMfc", c.folder});
        // The 3 here is pellumcall's own code for a failed export, the same for -1 and for 3. Only
        // the printed line tells these results apart.
        EXPECT_EQ(r.exitCode, c.result == "0" ? 0 : 3) << c.folder << r.err;
        EXPECT_EQ(r.out, UnRegMfcLine(c.result)) << c.folder;
        if (c.runs) ++runs;
        auto lines = LogLines("regsvr32.log");
        // Has to stop the test on a mismatch, since lines.back() below needs at least one line.
        ASSERT_EQ(lines.size(), runs) << c.folder;
        if (c.runs) {
            EXPECT_EQ(lines.back(), Vector(c.folder));
        }
        for (const char* k : kOwnedKeys) EXPECT_EQ(KeyExists(k), c.result != "0") << c.folder << ": " << k;
        // /s: the stand-in says nothing; pellumcall names a failure.
        EXPECT_EQ(r.err, c.result == "0" ? "" : FailureText("UnRegMfc", UnRegMfcLine(c.result))) << c.folder;
    }
    EXPECT_FALSE(fs::exists(witness));
}

TEST_F(PellumcallTest, TheStandInIsTheOneBesideTheLibrary) {
    ProgramResult without = Call({"UnRegMfc", "C:\\WINNT\\system32"}, Relocated(false).string());
    EXPECT_EQ(without.exitCode, 3) << without.err;
    EXPECT_EQ(without.out, UnRegMfcLine("-1"));
    EXPECT_FALSE(fs::exists(root_.Path() / "regsvr32.log"));
    for (const char* k : kOwnedKeys) EXPECT_TRUE(KeyExists(k));

    // The first copy changed nothing, so the keys from SetUp are still there for this one to
    // remove.
    ProgramResult with = Call({"UnRegMfc", "C:\\WINNT\\system32"}, Relocated(true).string());
    EXPECT_EQ(with.out, UnRegMfcLine("0")) << with.err;
    // Exactly one line, which also confirms that the first copy started nothing.
    EXPECT_EQ(LogLines("regsvr32.log"), std::vector<std::string>{Vector("C:\\WINNT\\system32")});
    for (const char* k : kOwnedKeys) EXPECT_FALSE(KeyExists(k));
}

TEST_F(PellumcallTest, UsageErrorsAndLibrariesThatDoNotLoad) {
    // Each of these is turned down by the check of command and argument count, before the library
    // is looked for. Names are case sensitive, so "dialogs" is a usage error and not a missing
    // export.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{}, 2},
        {{"UnRegMfc"}, 2},
        {{"UnRegMfc", "a", "b"}, 2},
        {{"LockedRegistryRemoval", "x"}, 2},
        {{"Dialogs"}, 2},
        {{"dialogs", "REM_I2O"}, 2},
        {{"main"}, 2},
    };
    for (const auto& c : cases) {
        ProgramResult r = Call(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage"), std::string::npos);
    }
    // A pellumcall without a library beside it, or with a file that is no library.
    const fs::path alone = root_.Path() / "alone" / "bin";
    fs::create_directories(alone);
    fs::copy_file(PELLUMCALL_PATH, alone / "pellumcall");
    // The arguments are valid here, so the call gets as far as dlopen, whose failure is exit code
    // 1 and leaves standard output empty.
    ProgramResult missing = Call({"LockedRegistryRemoval"}, (alone / "pellumcall").string());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    fs::create_directories(root_.Path() / "alone" / "lib");
    // The file now exists but is no shared object, so dlopen fails on its content and not on its
    // path.
    std::ofstream(root_.Path() / "alone" / "lib" / "libpellum.so") << "not a library";
    EXPECT_EQ(Call({"Dialogs", "REM_I2O"}, (alone / "pellumcall").string()).exitCode, 1);
}

TEST_F(PellumcallTest, TheLibraryExportsTheThreeFunctionsAlone) {
    ProgramResult nm = RunProgram({"/usr/bin/nm", "-D", "--defined-only", PELLUM_LIBRARY});
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    std::istringstream in(nm.out);
    std::vector<std::string> names;
    // nm ends each line with the symbol name, so the text after the last space is taken. It sorts
    // by name, which is why the expected list is alphabetical.
    for (std::string line; std::getline(in, line);) names.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(names, (std::vector<std::string>{"Dialogs", "LockedRegistryRemoval", "UnRegMfc"})) << nm.out;
}

TEST_F(PellumcallTest, DialogsAskAndAnswer) {
    const std::string i2oTitle = "Confirm Removal of Existing Quarnel!!!";
    const std::string sysmanTitle = "Confirm Removal of Existing System Management Software!!!";
    const std::string i2oText =
        "Setup has detected an I20 version of the \"Quarnel\" on this system.  If you choose to proceed, be sure that "
        "the data on your RAID volume, controlled by your current Hvx software, has been backed up, verified, and not "
        "stored on this system.\n\nSelect OK to remove the I20 version of the \"Quarnel\" and continue or select "
        "CANCEL to exit setup.";
    const std::string sysmanText =
        "Setup has detected an I20 version of the \"Orvanta\" software on this system.  Any system management "
        "software currently installed on this computer, and configured to interoperate with your current Hvx "
        "software, will not function with the new Hvx software that you are about to install.  All services "
        "associated with your system management software (Corvalis Watch and SNMP) will be halted through the "
        "duration of this installation.\n\nSelect OK to remove the I20 version of the \"Orvanta\" software and "
        "continue with installation or select CANCEL to exit setup.";
    // Builds the record of one box. The last field says whether the answer came from the answers
    // file or none was left. LogLines splits at line breaks, so the comparison holds only while
    // QuoteText leaves no raw line break from these texts.
    auto logLine = [](const std::string& title, const std::string& text, int answer, const std::string& from) {
        return "title=" + platform::machine::QuoteText(title) + " text=" + platform::machine::QuoteText(text) +
               " flags=0x00000111 answer=" + std::to_string(answer) + " from=" + from;
    };
    // Each box uses up one answer in order, and a keyword without a box uses none: OK and Cancel
    // go to the two REM_I2O calls, Cancel and OK to the two REM_SYSMAN calls. Every call is a new
    // process, so the position has to outlive the process.
    std::ofstream(root_.Path() / "msgbox.answers") << "OK\nCancel\nCancel\nOK\n";
    struct Case {
        std::string keyword;
        std::string result;
        std::string logged;  // empty: no box
    } cases[] = {
        {"REM_I2O", "1", logLine(i2oTitle, i2oText, 1, "answers")},
        {"REM_I2O", "2", logLine(i2oTitle, i2oText, 2, "answers")},
        {"rem_i2o", "0", ""},
        {"", "0", ""},
        {"REM_I2O ", "0", ""},
        {"REM_SYSMAN", "2", logLine(sysmanTitle, sysmanText, 2, "answers")},
        {"Rem_Sysman", "0", ""},
        {"REM_SYSMAN", "1", logLine(sysmanTitle, sysmanText, 1, "answers")},
        // No terminal and no answer left: Cancel, never a removal confirmed unseen.
        {"REM_SYSMAN", "2", logLine(sysmanTitle, sysmanText, 2, "unanswered")},
        {"REM_I2O", "2", logLine(i2oTitle, i2oText, 2, "unanswered")},
    };
    // Grows by one record per box and is compared with the whole log after each call, so a keyword
    // that must open no box is also shown to have logged nothing.
    std::vector<std::string> expect;
    for (const auto& c : cases) {
        ProgramResult r = Call({"Dialogs", c.keyword});
        EXPECT_EQ(r.exitCode, c.result == "0" ? 3 : 0) << c.keyword;  // no box is no answer
        const std::string meaning = c.result == "1"   ? "OK"
                                    : c.result == "2" ? "Cancel"
                                                      : "no box: not a keyword of Dialogs";
        EXPECT_EQ(r.out, c.result + " (" + meaning + ")\n") << c.keyword;
        if (!c.logged.empty()) expect.push_back(c.logged);
        EXPECT_EQ(LogLines("msgbox.log"), expect) << c.keyword;
    }
}

TEST_F(PellumcallTest, LockedRegistryRemovalThroughTheLibrary) {
    // Import text needs the HKLM prefix, while the registry calls take the path without it;
    // substr(5) drops the 5 characters "HKLM\".
    const std::string legacy = "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_I2O_OSM";
    std::string import = "[" + legacy + "]\n[" + legacy + "\\0000]\n[" + legacy +
                         "\\0000\\Control]\n"
                         "[HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UninstallOSM]\n";
    std::string error;
    ASSERT_EQ(reg::ImportRegistryText(import, error), 0u) << error;
    // Locked last, from the deepest key up, as the old software left them.
    for (const char* sub : {"\\0000\\Control", "\\0000", ""}) {
        reg::RegKey k;
        ASSERT_EQ(reg::RegKey::Open(reg::RootKey::LocalMachine, legacy.substr(5) + sub, reg::WRITE_DAC, k), 0u);
        ASSERT_EQ(
            k.SetSecurity(
                {4242, true, {{true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_READ | reg::RIGHT_CHANGE_ACL}}}),
            0u);
    }
    // Confirms that the lock works: even an administrator cannot simply delete the key. Without
    // this the later success would not show that the removal opened it first.
    EXPECT_EQ(reg::DeleteKey(reg::RootKey::LocalMachine, legacy.substr(5) + "\\0000\\Control"),
              reg::ERROR_ACCESS_DENIED);
    ProgramResult r = Call({"LockedRegistryRemoval"});
    EXPECT_EQ(r.out, "0 (the uninstall entry was deleted)\n") << r.err;
    EXPECT_FALSE(KeyExists(legacy.substr(5)));
    // The second run finds neither the legacy key nor the entry, and a missing entry is status 2.
    EXPECT_EQ(Call({"LockedRegistryRemoval"}).out, "2 (there was no uninstall entry)\n");
}

// The setup program reads the uninstall entry's deletion alone; a legacy key that stays is
// said on standard error, with its key and code.
TEST_F(PellumcallTest, AnUndeletableLegacyKeyIsReportedAndTheResultIsTheUninstallEntrys) {
    const std::string legacy = "SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_IOPBUS";
    // The 0001 subkey is not one the removal deletes, so it keeps LEGACY_IOPBUS from going while
    // 0000 and Control can still be removed.
    std::string import = "[HKLM\\" + legacy + "]\n[HKLM\\" + legacy + "\\0000]\n[HKLM\\" + legacy +
                         "\\0000\\Control]\n"
                         "[HKLM\\" +
                         legacy +
                         "\\0001]\n"
                         "[HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UninstallOSM]\n";
    std::string error;
    ASSERT_EQ(reg::ImportRegistryText(import, error), 0u) << error;
    ProgramResult r = Call({"LockedRegistryRemoval"});
    // Failed looks only at the returned status, so the message about the legacy key does not
    // change the exit code.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "0 (the uninstall entry was deleted)\n") << r.err;
    // Compares all of standard error: the legacy keys that are absent and the steps that succeeded
    // must print nothing.
    EXPECT_EQ(r.err, "pellum: LockedRegistryRemoval: cannot delete HKLM\\" + legacy + ": error 5\n");
    EXPECT_TRUE(KeyExists(legacy + "\\0001"));
    EXPECT_FALSE(KeyExists(legacy + "\\0000"));
    EXPECT_FALSE(KeyExists("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UninstallOSM"));
    // Run again: the entry is gone (2) and the key still cannot go.
    r = Call({"LockedRegistryRemoval"});
    EXPECT_EQ(r.out, "2 (there was no uninstall entry)\n");
    EXPECT_EQ(r.err, "pellum: LockedRegistryRemoval: cannot delete HKLM\\" + legacy + ": error 5\n");
}

TEST_F(PellumcallTest, NothingRunsWhenTheLibraryLoads) {
    // A machine directory that does not exist yet stays so: loading touches no state.
    const fs::path fresh = root_.Path() / "not-yet";
    ::setenv("RAIDSUITE_ROOT", fresh.c_str(), 1);
    void* handle = ::dlopen(PELLUM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    EXPECT_NE(::dlsym(handle, "UnRegMfc"), nullptr);
    // A function name outside the three exports must not resolve, or a caller could come to depend
    // on it.
    EXPECT_EQ(::dlsym(handle, "RunWindowsProgram"), nullptr);
    EXPECT_FALSE(fs::exists(fresh));
    // The casts have to match the declarations in pellum.h, since dlsym gives an untyped address
    // and nothing checks the signature.
    auto unRegMfc = reinterpret_cast<int (*)(const char*)>(::dlsym(handle, "UnRegMfc"));
    auto dialogs = reinterpret_cast<int (*)(const char*, void*)>(::dlsym(handle, "Dialogs"));
    // Null arguments: a refusal, and no box.
    EXPECT_EQ(unRegMfc(nullptr), -1);
    EXPECT_EQ(dialogs(nullptr, nullptr), 0);
    // Checked again after the calls: refusing null arguments must not create the machine directory
    // either.
    EXPECT_FALSE(fs::exists(fresh));
    ::dlclose(handle);
    ::setenv("RAIDSUITE_ROOT", root_.Path().c_str(), 1);
}

}  // namespace
