// The regsvr32 stand-in run as a program: options, libraries on the machine's drives, the
// keys their registration owns, exit codes, messages and the log of every run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine/machine_root.h"
#include "platform/machine/run_program.h"
#include "platform/machine/test_root.h"
#include "platform/machine/text_quote.h"
#include "platform/registry/registry.h"

namespace fs = std::filesystem;
namespace reg = platform::registry;
using raidsuite::testing::ProgramResult;
using raidsuite::testing::RunProgram;

namespace {

// Written in another case than the folders SetUp creates, so each run that uses it also depends on
// lookup without case.
constexpr const char* kLibraryPath = "C:\\WINNT\\system32\\old.dll";
const char* const kKeys[] = {"SOFTWARE\\Classes\\CLSID\\{old-1}", "SOFTWARE\\Classes\\CLSID\\{old-1}\\Server",
                             "SOFTWARE\\Classes\\OldLib.Object"};

// Runs the program as a separate process in a fresh machine directory. The tests then judge it by
// its exit code, its output, the registry keys it left behind and its log.
class Regsvr32Test : public ::testing::Test {
protected:
    platform::machine::ScopedMachineRoot root_;

    void SetUp() override {
        fs::create_directories(root_.Path() / "drives" / "c" / "winnt" / "system32");
        // Covers the accepted forms of a key line: the short and the long root name, a root in
        // small letters, leading blanks and a CRLF ending, besides a comment and an empty line.
        WriteLibrary(
            "# keys of the old library\n\nHKLM\\SOFTWARE\\Classes\\CLSID\\{old-1}\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{old-1}\\Server\r\n"
            "  hklm\\SOFTWARE\\Classes\\OldLib.Object\n");
    }

    void WriteLibrary(const std::string& text, const std::string& name = "old.dll") {
        std::ofstream(root_.Path() / "drives" / "c" / "winnt" / "system32" / name, std::ios::binary) << text;
    }

    // Puts the program's path in front as argv[0]. A run that did not start or timed out fails the
    // test here, so callers need to check only the result.
    ProgramResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {REGSVR32_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        ProgramResult r = RunProgram(argv);
        EXPECT_TRUE(r.started && !r.timedOut) << r.err;
        return r;
    }

    // Any status but success counts as absent, so a key that exists but refuses READ_CONTROL would
    // also read as missing.
    bool KeyExists(const std::string& path) {
        reg::RegKey k;
        return reg::RegKey::Open(reg::RootKey::LocalMachine, path, reg::READ_CONTROL, k) == reg::ERROR_SUCCESS;
    }

    std::vector<std::string> LogLines() {
        std::ifstream in(root_.Path() / "regsvr32.log");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

TEST_F(Regsvr32Test, RegisteringCreatesTheKeysAndUnregisteringDeletesThem) {
    ProgramResult r = Run({"/s", kLibraryPath});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    for (const char* k : kKeys) EXPECT_TRUE(KeyExists(k)) << k;
    // A key the library does not own stays; the deepest keys go first.
    reg::RegKey other;
    ASSERT_EQ(
        reg::RegKey::Create(reg::RootKey::LocalMachine, "SOFTWARE\\Classes\\CLSID\\{other}", reg::KEY_READ, other), 0u);
    // Capital options, forward slashes and another case in the path must reach the same library.
    r = Run({"/U", "/S", "c:/winnt/SYSTEM32/OLD.DLL"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* k : kKeys) EXPECT_FALSE(KeyExists(k)) << k;
    EXPECT_TRUE(KeyExists("SOFTWARE\\Classes\\CLSID\\{other}"));
    // Unregistering again finds nothing to delete, which is no failure.
    r = Run({"-u", kLibraryPath});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("succeeded"), std::string::npos) << r.out;
}

TEST_F(Regsvr32Test, ExitCodesAndMessages) {
    // The first line is valid and the second is not. SOFTWARE\Fine must stay absent at the end,
    // which shows that the whole file is parsed before any key is created.
    WriteLibrary("HKLM\\SOFTWARE\\Fine\nnot a key line\n", "broken.dll");
    // 70 KiB exceeds the 64 KiB limit. Cut short or read whole, it would be a single comment line
    // and register with success, so only the size check can give exit code 3.
    WriteLibrary(std::string(70 * 1024, '#'), "huge.dll");
    WriteLibrary("HKXX\\SOFTWARE\\X\n", "badroot.dll");
    // Has a root key but no path below it, so registering it would mean the root itself.
    WriteLibrary("HKLM\\\n", "noname.dll");
    fs::create_directories(root_.Path() / "drives" / "c" / "folder.dll");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        // Looks at both streams together, because usage errors go to standard error and the other
        // messages to standard output. It is false wherever /s comes before the error or nothing
        // but the library count is wrong.
        bool message;  // something printed
    } cases[] = {
        {{}, 2, true},
        {{"/s"}, 2, false},
        {{"/u", "/s"}, 2, false},
        {{"/s", kLibraryPath, kLibraryPath}, 2, false},
        {{"/x", kLibraryPath}, 2, true},
        {{"/s", "/i", kLibraryPath}, 2, false},
        {{"/us", kLibraryPath}, 2, true},
        {{"C:\\WINNT\\system32\\missing.dll"}, 3, true},
        {{"/s", "C:\\WINNT\\system32\\missing.dll"}, 3, false},
        {{"/s", "\\mfc42.dll"}, 3, false},
        {{"/s", ""}, 3, false},
        {{"/s", "C:\\folder.dll"}, 3, false},
        {{"/s", "\\\\server\\share\\old.dll"}, 3, false},
        {{"/s", "C:\\WINNT\\..\\WINNT\\system32\\old.dll"}, 3, false},
        {{"C:\\WINNT\\system32\\broken.dll"}, 3, true},
        {{"/s", "C:\\WINNT\\system32\\huge.dll"}, 3, false},
        {{"/s", "C:\\WINNT\\system32\\badroot.dll"}, 3, false},
        {{"/s", "C:\\WINNT\\system32\\noname.dll"}, 3, false},
        {{kLibraryPath}, 0, true},
        {{"/u", kLibraryPath}, 0, true},
    };
    // Counts the runs to compare with the log, which must also hold those refused for bad
    // arguments.
    size_t runs = 0;
    for (const auto& c : cases) {
        ProgramResult r = Run(c.args);
        ++runs;
        std::string shown;
        for (const auto& a : c.args) shown += "'" + a + "' ";
        EXPECT_EQ(r.exitCode, c.exitCode) << shown << r.out << r.err;
        EXPECT_EQ(!(r.out + r.err).empty(), c.message) << shown << r.out << r.err;
    }
    // Nothing of the broken library was registered.
    EXPECT_FALSE(KeyExists("SOFTWARE\\Fine"));
    EXPECT_EQ(LogLines().size(), runs);
}

TEST_F(Regsvr32Test, KeysThatCannotBeRemovedGiveFive) {
    ASSERT_EQ(Run({"/s", kLibraryPath}).exitCode, 0);
    // A subkey the library does not own keeps its parent; a list that denies deletion keeps
    // the other key. The deletable one is still removed.
    reg::RegKey extra, locked;
    ASSERT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine, "SOFTWARE\\Classes\\CLSID\\{old-1}\\Extra", reg::KEY_READ,
                                  extra),
              0u);
    // WRITE_DAC is the right needed to replace the key's access list, which the next step does.
    ASSERT_EQ(reg::RegKey::Open(reg::RootKey::LocalMachine, "SOFTWARE\\Classes\\OldLib.Object", reg::WRITE_DAC, locked),
              0u);
    ASSERT_EQ(locked.SetSecurity({4242, true, {{false, reg::TrusteeKind::Everyone, 0, reg::RIGHT_DELETE}}}), 0u);
    ProgramResult r = Run({"/u", kLibraryPath});
    EXPECT_EQ(r.exitCode, 5);
    // The list is walked backwards: OldLib.Object is denied, Server is deleted, and {old-1} fails
    // because Extra is still below it. That makes two failures of three keys.
    EXPECT_NE(r.out.find("failed for 2 key(s)"), std::string::npos) << r.out;
    EXPECT_TRUE(KeyExists("SOFTWARE\\Classes\\CLSID\\{old-1}"));
    EXPECT_FALSE(KeyExists("SOFTWARE\\Classes\\CLSID\\{old-1}\\Server"));
    EXPECT_TRUE(KeyExists("SOFTWARE\\Classes\\OldLib.Object"));
    // Server is already gone now and counts as done, but the two other keys still fail, so the
    // code stays 5. The run after it shows that /s hides this failure message as well.
    EXPECT_EQ(Run({"/u", "/s", kLibraryPath}).exitCode, 5);
    EXPECT_EQ(Run({"/u", "/s", kLibraryPath}).out, "");
}

TEST_F(Regsvr32Test, EveryRunAppendsItsArgumentVector) {
    // The exit codes do not matter here, only the log. The second vector holds quotes, a
    // backslash, shell syntax and a newline, and the empty one must still log the program's path.
    const std::vector<std::vector<std::string>> runs = {
        {"/u", "/s", kLibraryPath},
        {"/s", "C:\\Program Files\\x\\\"$(touch Y)\";|&`id`\n%PATH%"},
        {},
    };
    for (const auto& args : runs) Run(args);
    auto lines = LogLines();
    // One line for each run, so the newline inside the second vector must not split its entry.
    ASSERT_EQ(lines.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        std::vector<std::string> argv = {REGSVR32_PATH};
        argv.insert(argv.end(), runs[i].begin(), runs[i].end());
        EXPECT_EQ(lines[i], platform::machine::QuoteTexts(argv));
    }
    EXPECT_FALSE(fs::exists("Y"));
}

}  // namespace
