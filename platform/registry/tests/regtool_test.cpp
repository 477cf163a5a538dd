// regtool run as separate processes: what one process writes, another reads.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/machine/machine_root.h"
#include "platform/machine/run_program.h"
#include "platform/machine/test_root.h"
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"

namespace reg = platform::registry;
using raidsuite::testing::ProgramResult;
using raidsuite::testing::RunProgram;

namespace {

// The child processes and the library calls in this process meet in the registry files under
// root_, so a value set by one can be read by the other. gtest builds a new fixture object for
// each test, so the root is set up before a test body starts and torn down after it ends.
class RegtoolTest : public ::testing::Test {
protected:
    platform::machine::ScopedMachineRoot root_;

    // Puts the program path in front of the arguments and hands input to the child, which import
    // reads when its file argument is "-". A child that does not start or runs out of time is
    // recorded as a non-fatal failure and its result still comes back, so callers check exitCode
    // themselves.
    ProgramResult Regtool(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), REGTOOL_PATH);
        ProgramResult r = RunProgram(args, input);
        EXPECT_TRUE(r.started && !r.timedOut) << r.err;
        return r;
    }
};

TEST_F(RegtoolTest, EveryValueTypeRoundTripsBetweenProcesses) {
    // The key has a space and mixed case. The get below spells it with the long root name and
    // other letter case, so the round trip also needs lookups that ignore case and treat HKLM as
    // HKEY_LOCAL_MACHINE.
    const std::string key = "HKLM\\SOFTWARE\\Round Trip";
    // The set column is the tail of the command line, printed is the exact output of get, and
    // expect is what the library must return. The fourth row runs "set key value3 dword
    // 0xFFFFFFFF" and must print 4294967295: hexadecimal is taken in, decimal comes out. Type
    // words are accepted with or without the REG_ prefix and in either case.
    struct Case {
        std::vector<std::string> set;  // type, data...
        std::string printed;
        reg::RegValue expect;
    } cases[] = {
        {{"sz", "plain text with \"quotes\" and \\back\\slashes"},
         "plain text with \"quotes\" and \\back\\slashes\n",
         reg::RegValue::Sz("plain text with \"quotes\" and \\back\\slashes")},
        {{"REG_EXPAND_SZ", "%SystemRoot%\\system32"},
         "%SystemRoot%\\system32\n",
         reg::RegValue::ExpandSz("%SystemRoot%\\system32")},
        {{"multi_sz", "first", "second one", "\xc3\xa9t\xc3\xa9"},
         "first\nsecond one\n\xc3\xa9t\xc3\xa9\n",
         reg::RegValue::MultiSz({"first", "second one", "\xc3\xa9t\xc3\xa9"})},
        {{"dword", "0xFFFFFFFF"}, "4294967295\n", reg::RegValue::Dword(0xFFFFFFFFu)},
        {{"reg_dword", "10"}, "10\n", reg::RegValue::Dword(10)},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The values are named value0 to value4 and stay in one key, so the export after the loop
        // holds every type at once.
        std::string name = "value" + std::to_string(n++);
        std::vector<std::string> args = {"set", key, name};
        args.insert(args.end(), c.set.begin(), c.set.end());
        ProgramResult set = Regtool(args);
        ASSERT_EQ(set.exitCode, 0) << set.err;
        ProgramResult get = Regtool({"get", "HKEY_LOCAL_MACHINE\\software\\ROUND TRIP", name});
        EXPECT_EQ(get.exitCode, 0) << get.err;
        EXPECT_EQ(get.out, c.printed) << name;
        // And the library in this process reads the same value.
        reg::RegKey k;
        ASSERT_EQ(reg::RegKey::Open(reg::RootKey::LocalMachine, "SOFTWARE\\Round Trip", reg::KEY_READ, k), 0u);
        reg::RegValue v;
        ASSERT_EQ(k.QueryValue(name, v), 0u);
        EXPECT_EQ(v, c.expect) << name;
    }

    // Export from one process, delete, import in another: everything comes back exactly.
    ProgramResult exported = Regtool({"export", key});
    // The steps below build on one another, so a failed export has to stop the test before the key
    // is deleted.
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    ASSERT_EQ(Regtool({"delete", key}).exitCode, 0);
    // Exit code 1 proves that the key is really gone, so what is found after the import came from
    // the exported text and not from a leftover.
    ASSERT_EQ(Regtool({"get", key, "value0"}).exitCode, 1);
    ProgramResult imported = Regtool({"import", "-"}, exported.out);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // The two exports are compared byte for byte, so the order and the spelling of the entries
    // must be stable as well as the values.
    EXPECT_EQ(Regtool({"export", key}).out, exported.out);
}

TEST_F(RegtoolTest, ErrorsAreReportedWithTheirCodes) {
    // Setting a value creates the missing keys on the way. A exists from here on with B below it,
    // and the first row relies on that.
    ASSERT_EQ(Regtool({"set", "HKLM\\A\\B", "v", "dword", "1"}).exitCode, 0);
    // Exit code 1 stands for an error from the registry itself, 2 for a command line that regtool
    // does not accept. The message is a fragment looked for in the error output. 4294967296 is one
    // more than the largest 32-bit number, so it is refused rather than cut down to 0.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"delete", "HKLM\\A"}, 1, "Access is denied. (error 5)"},  // has a subkey
        {{"get", "HKLM\\A\\B", "nope"}, 1, "error 2"},
        {{"get", "HKLM\\Missing"}, 1, "error 2"},
        {{"set", "HKLM\\A", "v", "dword", "4294967296"}, 2, "not a 32-bit number"},
        {{"set", "HKLM\\A", "v", "binary", "00"}, 2, "unknown value type"},
        {{"set", "HKLM\\A", "v", "sz", "a", "b"}, 2, "one data argument"},
        {{"get", "NOWHERE\\A"}, 2, "root key"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"acl", "HKLM\\A", "allow:nobody:r"}, 2, "bad access entry"},
    };
    for (const auto& c : cases) {
        ProgramResult r = Regtool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // B has to go first. The second delete is the same command that the first row saw refused, and
    // it succeeds now because A has no subkey left.
    EXPECT_EQ(Regtool({"delete", "HKLM\\A\\B"}).exitCode, 0);
    EXPECT_EQ(Regtool({"delete", "HKLM\\A"}).exitCode, 0);
}

TEST_F(RegtoolTest, AccessListSetInOneProcessRefusesAnother) {
    ASSERT_EQ(Regtool({"set", "HKLM\\Locked", "secret", "sz", "s3"}).exitCode, 0);
    std::string uid = std::to_string(reg::Identity::Current().uid);
    // The caller is covered by both entries. The denial of r and w wins over the full rights of
    // everyone, while the rights d and c are not denied to it.
    ASSERT_EQ(Regtool({"acl", "HKLM\\Locked", "deny:user:" + uid + ":rw", "allow:everyone:full"}).exitCode, 0);
    ProgramResult shown = Regtool({"acl", "HKLM\\Locked"});
    // The word full is shown as the four letters rwdc, and the entries come back in the order
    // given. The owner is the user who created the key.
    EXPECT_EQ(shown.out, "owner " + uid + "\ndeny user " + uid + " rw\nallow everyone rwdc\n");

    ProgramResult get = Regtool({"get", "HKLM\\Locked", "secret"});
    EXPECT_EQ(get.exitCode, 1);
    EXPECT_NE(get.err.find("error 5"), std::string::npos) << get.err;
    EXPECT_EQ(Regtool({"set", "HKLM\\Locked", "secret", "sz", "x"}).exitCode, 1);
    // Delete is not denied, and the key has no subkeys: it may go.
    ASSERT_EQ(Regtool({"acl", "HKLM\\Locked", "inherit"}).exitCode, 0);
    // With its own list removed the key can be read again. The old text s3 also shows that the
    // refused set above changed nothing.
    EXPECT_EQ(Regtool({"get", "HKLM\\Locked", "secret"}).out, "s3\n");
}

TEST_F(RegtoolTest, AdministratorsTrusteeIsSetAndShown) {
    std::string uid = std::to_string(reg::Identity::Current().uid);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a child process looks at it.
    std::ofstream(root_.Path() / "accounts") << "administrators user " << uid << "\n";
    ASSERT_EQ(Regtool({"create", "HKLM\\Admins"}).exitCode, 0);
    ASSERT_EQ(Regtool({"acl", "HKLM\\Admins", "deny:everyone:w", "allow:administrators:rc"}).exitCode, 0);
    EXPECT_EQ(Regtool({"acl", "HKLM\\Admins"}).out, "owner " + uid + "\ndeny everyone w\nallow administrators rc\n");
    // An exported key carries its access list as lines that start with @, so the trustee has to
    // appear there by name too.
    EXPECT_NE(Regtool({"export", "HKLM\\Admins"}).out.find("@allow administrators rc\n"), std::string::npos);
    // Administrators is a trustee without a number, unlike user. The three forms have a number too
    // many, no rights, and an unknown letter for a right; each counts as a bad command line.
    for (const char* bad : {"allow:administrators:0:r", "allow:administrators", "allow:administrators:x"})
        EXPECT_EQ(Regtool({"acl", "HKLM\\Admins", bad}).exitCode, 2) << bad;
}

// A key only the administrators may use, and an accounts file that is refused: the denial
// names the file, its line and why, after the code callers check.
TEST_F(RegtoolTest, ARefusedAccountsFileIsNamedWithTheDenial) {
    const std::string me = std::to_string(reg::Identity::Current().uid);
    // While the file names this user, the administrators' list set below still lets the test in,
    // and the get that follows confirms it.
    std::ofstream(root_.Path() / "accounts") << "administrators user " << me << "\n";
    ASSERT_EQ(Regtool({"set", "HKLM\\Admins\\Sub", "v", "dword", "1"}).exitCode, 0);
    // Sub gets no list of its own, so the one on Admins decides for it. That is why the rows that
    // work on Sub are denied later.
    ASSERT_EQ(Regtool({"acl", "HKLM\\Admins", "allow:administrators:full"}).exitCode, 0);
    ASSERT_EQ(Regtool({"get", "HKLM\\Admins\\Sub", "v"}).out, "1\n");
    // The first line is well formed, comment and carriage return included. The word users on the
    // second is not a keyword, and one bad line refuses the whole file, so the user named on the
    // first loses the role as well.
    std::ofstream(root_.Path() / "accounts") << "administrators user " << me << " # me\r\nadministrators users 27\n";
    // The loop looks for this text joined to the denial, so the explanation must stand on the line
    // straight after the error code.
    const std::string why = "regtool: " + (root_.Path() / "accounts").string() +
                            ": line 2: a line is 'administrators user N' or 'administrators group N'"
                            "; nobody is an administrator\n";
    // Reading, writing, listing, deleting and importing must all give the same explanation. Just
    // the import row has input, because "-" makes it read the text from there.
    struct Case {
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {{"get", "HKLM\\Admins\\Sub", "v"}, ""},
        {{"set", "HKLM\\Admins\\Sub", "v", "dword", "2"}, ""},
        {{"list", "HKLM\\Admins"}, ""},
        {{"delete", "HKLM\\Admins\\Sub"}, ""},
        {{"import", "-"}, "[HKLM\\Admins\\Sub]\n\"v\" = dword 3\n"},
    };
    for (const auto& c : cases) {
        ProgramResult r = Regtool(c.args, c.input);
        EXPECT_EQ(r.exitCode, 1) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find("Access is denied. (error 5)\n" + why), std::string::npos) << c.args[0] << " " << r.err;
    }
    // Once the file is mended the administrators may again; a plain denial names no file.
    std::ofstream(root_.Path() / "accounts") << "administrators user " << me << " # me\r\n";
    // The value is still 1, so neither the set to 2, the delete nor the import of 3 took effect
    // while access was denied.
    EXPECT_EQ(Regtool({"get", "HKLM\\Admins\\Sub", "v"}).out, "1\n");
    ProgramResult plain = Regtool({"delete", "HKLM\\Admins"});
    EXPECT_EQ(plain.exitCode, 1);
    // The whole error output is compared here and not searched, so an added line about the
    // accounts file would fail the test.
    EXPECT_EQ(plain.err, "regtool: HKLM\\Admins: Access is denied. (error 5)\n") << "it has a subkey";
}

TEST_F(RegtoolTest, MalformedHiveIsReportedAndNotOverwritten) {
    ASSERT_EQ(Regtool({"set", "HKLM\\Data", "a", "dword", "1"}).exitCode, 0);
    auto path = reg::HivePath(reg::RootKey::LocalMachine);
    // The cut drops the last double quote and what follows it, which leaves a string open. The
    // shortened text is kept so that the file can be compared with it at the end.
    std::string text = platform::machine::ReadWholeFile(path, 1 << 20).value();
    // Cut in the middle of a quoted string, as a damaged copy would be.
    text = text.substr(0, text.rfind('"')) + "\n";
    ASSERT_TRUE(platform::machine::WriteFileAtomic(path, text));

    // Writing commands must fail just as reading ones do, or a save would replace the damaged file
    // with whatever could be loaded from it. The first element spells out its type because the
    // element type of the braced list is deduced from it.
    for (std::vector<std::string> args : {std::vector<std::string>{"get", "HKLM\\Data", "a"},
                                          {"set", "HKLM\\Data", "b", "dword", "2"},
                                          {"delete", "HKLM\\Data"},
                                          {"list", "HKLM"}}) {
        ProgramResult r = Regtool(args);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_NE(r.err.find("The configuration registry database is corrupt. (error 1009)"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(path.string() + ": line "), std::string::npos) << r.err;
    }
    // The set and the delete above have both been tried by now, and the file must still hold the
    // same bytes.
    EXPECT_EQ(platform::machine::ReadWholeFile(path, 1 << 20).value(), text);
}

TEST_F(RegtoolTest, WritersInSeveralProcessesLoseNothing) {
    // Four writers with eight values each make 32 distinct names, from w0_0 to w3_7. No two writes
    // share a name, so an update that gets lost shows up as a missing value.
    constexpr int kWriters = 4, kEach = 8;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w) {
        // The writer number is captured by value because w changes while the threads run. The
        // other captures are references, which stay valid because the threads are joined before
        // the function ends.
        threads.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                ProgramResult r =
                    RunProgram({REGTOOL_PATH, "set", "HKLM\\Shared", "w" + std::to_string(w) + "_" + std::to_string(i),
                                "dword", std::to_string(i)});
                // A failure is counted here and checked by the main thread after the join, so the
                // threads themselves make no assertions.
                if (r.exitCode != 0) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Open(reg::RootKey::LocalMachine, "Shared", reg::KEY_READ, key), 0u);
    std::vector<std::pair<std::string, reg::RegValue>> values;
    ASSERT_EQ(key.ListValues(values), 0u);
    // A process that loaded the hive before another one saved, and saved after it, would drop the
    // other's value. A count of 32 needs load, change and save to be one step between processes.
    EXPECT_EQ(values.size(), static_cast<size_t>(kWriters * kEach));
}

TEST_F(RegtoolTest, ListShowsSubkeysAndValues) {
    ASSERT_EQ(Regtool({"set", "HKLM\\L\\Sub", "x", "sz", "1"}).exitCode, 0);
    ASSERT_EQ(Regtool({"set", "HKLM\\L", "Count", "dword", "0x10"}).exitCode, 0);
    ASSERT_EQ(Regtool({"set", "HKLM\\L", "Names", "multi_sz", "a", "b c"}).exitCode, 0);
    // The key is asked for in lower case with the short root name, yet the output shows the long
    // root name and the case used at creation.
    ProgramResult r = Regtool({"list", "hklm\\l"});
    // Subkeys come before values and are marked by a trailing backslash. A number is shown both
    // ways, 0x10 as 0x00000010 (16), and the strings of a list are quoted one by one so that "b c"
    // is seen to be a single string.
    EXPECT_EQ(r.out,
              "HKEY_LOCAL_MACHINE\\L\n"
              "  Sub\\\n"
              "  Count  REG_DWORD  0x00000010 (16)\n"
              "  Names  REG_MULTI_SZ  \"a\" \"b c\"\n");
}

}  // namespace

namespace {

// An unreadable hive comes back as empty text, so the failure appears in the caller's comparison
// and not here.
std::string ReadHive() {
    return platform::machine::ReadWholeFile(reg::HivePath(reg::RootKey::LocalMachine), 1 << 20).value_or("");
}
// A fatal assertion returns from this helper alone: the test is marked as failed, but its body
// goes on after the call.
void WriteHive(const std::string& text) {
    ASSERT_TRUE(platform::machine::WriteFileAtomic(reg::HivePath(reg::RootKey::LocalMachine), text));
}

// A hive cut at a line boundary still parses; its end line tells that it was cut, and the
// cut hive is neither read nor written.
TEST_F(RegtoolTest, AHiveCutAtALineBoundaryIsRefusedAndNeverRewritten) {
    // Three keys under two parents give the file several sections, and with them several places to
    // cut.
    for (const char* key : {"HKLM\\SOFTWARE\\A", "HKLM\\SOFTWARE\\B", "HKLM\\SYSTEM\\C"})
        ASSERT_EQ(Regtool({"set", key, "v", "dword", "1"}).exitCode, 0);
    const std::string whole = ReadHive();
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a test for a prefix.
    ASSERT_EQ(whole.rfind(std::string(reg::kHiveHeader) + "\n", 0), 0u) << whole;
    // The next line subtracts 6, the length of the end line with its line end. On a shorter text
    // the unsigned size would wrap around.
    ASSERT_GE(whole.size(), 6u);
    ASSERT_EQ(whole.substr(whole.size() - 6), "[end]\n");
    // Every cut just before a key section, a value line or the end line.
    std::vector<size_t> cuts;
    // Each cut lies just after a line end. The last line end is left out because cutting there
    // would keep the whole file. In "h\nk\n[end]\n" the line ends are at 1, 3 and 9, so the cuts
    // are 2 and 4.
    for (size_t at = whole.find('\n'); at != std::string::npos && at + 1 < whole.size(); at = whole.find('\n', at + 1))
        cuts.push_back(at + 1);
    // Guards against a loop that tests next to nothing because the file was laid out in some other
    // way.
    ASSERT_GT(cuts.size(), 4u);
    for (const size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const std::string cutText = whole.substr(0, cut);
        WriteHive(cutText);
        const ProgramResult list = Regtool({"list", "HKLM\\SOFTWARE"});
        EXPECT_NE(list.exitCode, 0) << list.out;
        EXPECT_NE(list.err.find(reg::HivePath(reg::RootKey::LocalMachine).string()), std::string::npos) << list.err;
        EXPECT_NE(list.err.find("cut short"), std::string::npos) << list.err;
        // If this were allowed, the save would write a complete-looking hive with a new end line,
        // and the loss of the keys behind the cut could no longer be noticed.
        EXPECT_NE(Regtool({"set", "HKLM\\SOFTWARE\\D", "v", "dword", "2"}).exitCode, 0);
        EXPECT_EQ(ReadHive(), cutText) << "the cut hive was rewritten";
    }
    // Cut inside the end line itself: it is no end line.
    WriteHive(whole.substr(0, whole.size() - 3));
    EXPECT_NE(Regtool({"list", "HKLM\\SOFTWARE"}).exitCode, 0);
    // The whole hive, and the whole hive without its last line end, load.
    for (const std::string& text : {whole, whole.substr(0, whole.size() - 1)}) {
        WriteHive(text);
        const ProgramResult list = Regtool({"list", "HKLM\\SOFTWARE"});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_NE(list.out.find("B"), std::string::npos) << list.out;
    }
    // Nothing may follow the end line.
    WriteHive(whole + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Late]\n");
    EXPECT_NE(Regtool({"list", "HKLM\\SOFTWARE"}).exitCode, 0);
}

// A hive of the earlier form has no end line: it loads, and its next save gives it one.
TEST_F(RegtoolTest, AHiveFromBeforeTheEndLineLoadsAndGainsItOnItsNextSave) {
    // The header tells the two forms apart. Under this one a missing end line is accepted, while
    // under kHiveHeader the same lack means a cut.
    WriteHive(std::string(reg::kHiveHeaderWithoutEnd) +
              "\n[HKEY_LOCAL_MACHINE]\n@owner 0\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n@owner 0\n");
    const ProgramResult list = Regtool({"list", "HKLM"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("SOFTWARE"), std::string::npos) << list.out;
    ASSERT_EQ(Regtool({"set", "HKLM\\SOFTWARE\\New", "v", "dword", "1"}).exitCode, 0);
    const std::string saved = ReadHive();
    // The save must write the new header together with the end line, because the header is what
    // makes the end line required on the next load.
    EXPECT_EQ(saved.rfind(std::string(reg::kHiveHeader) + "\n", 0), 0u) << saved;
    EXPECT_EQ(saved.substr(saved.size() - 6), "[end]\n");
    // From now on a cut is found.
    WriteHive(saved.substr(0, saved.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]")));
    EXPECT_NE(Regtool({"list", "HKLM\\SOFTWARE"}).exitCode, 0);
}

}  // namespace
