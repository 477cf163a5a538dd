/*
 * Checks reading and writing of an INI file by comparing both the values returned and the exact
 * bytes left on disk. Where a test needs a given starting text, it puts it there with a plain
 * stream instead of the class under test. Two tests add a forked child: one writes to the same
 * file as its parent, the other is killed around the time it saves. The children end through _exit
 * or a signal, so they do not run the fixture's teardown.
 */
#include "platform/gui/profile_file.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/gui/win_app.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"

namespace {

using namespace std::string_literals;

class ProfileFileTest : public ::testing::Test {
protected:
    std::filesystem::path Path() const { return root_.Path() / "test.INI"; }
    // Binary mode keeps \r and \0 as given. Opening the file discards its old contents, and the
    // temporary stream closes it before the caller goes on.
    void Put(const std::string& text) const { std::ofstream(Path(), std::ios::binary) << text; }
    std::string Contents() const {
        std::ifstream in(Path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    platform::machine::ScopedMachineRoot root_;
};

TEST_F(ProfileFileTest, NamesMatchWithoutRegardToCaseAndValuesStayRaw) {
    // Holds a line ended by \r\n and blanks around a key and its value. The expected values have
    // lost the outer blanks and the \r, while the blanks inside "a b ,c" stay.
    Put("; comment\n[Settings]\nWindowPos=2,3,-1,-1,-1,-1,10,20,300,400\r\n  Spaced Key  =  a b ,c  "
        "\n[controller]\nCtrNo=0\n");
    ProfileFile profile(Path());
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"Settings", "WindowPos", "2,3,-1,-1,-1,-1,10,20,300,400"},
        {"SETTINGS", "windowpos", "2,3,-1,-1,-1,-1,10,20,300,400"},
        {"settings", "Spaced Key", "a b ,c"},
        {"Controller", "CTRNO", "0"},
        {"Controller", "WindowPos", std::nullopt},
        {"Missing", "CtrNo", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(profile.Read(c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST_F(ProfileFileTest, GetIntReadsAsAtoiAndDefaultsOnlyWhenMissing) {
    Put("[S]\na=12\nb= -5x\nc=abc\nd=\ne=+7\nf=99999999999\ng=-99999999999\nh=0x10\n");
    ProfileFile profile(Path());
    // The default 42 comes back for the absent key alone; an empty or non-numeric value counts as
    // 0. Reading stops at the first character that does not fit, so -5x is -5 and 0x10 is 0, and
    // values too large for an int end at its limits.
    const std::pair<const char*, int> cases[] = {{"a", 12},      {"b", -5},      {"c", 0}, {"d", 0},       {"e", 7},
                                                 {"f", INT_MAX}, {"g", INT_MIN}, {"h", 0}, {"missing", 42}};
    for (const auto& [key, value] : cases) EXPECT_EQ(profile.GetInt("S", key, 42), value) << key;
}

TEST_F(ProfileFileTest, WritesReplaceInPlaceAndKeepEverythingElse) {
    Put("; kept comment\n[Settings]\nnot a key line\nWindowPos=old\nOther=1\n\n[Controller]\nCtrNo=3\n");
    ProfileFile profile(Path());
    // The line is rewritten where it stands, with the key as the caller spells it, but the
    // existing section header keeps its own spelling.
    ASSERT_TRUE(profile.Write("settings", "WINDOWPOS", "0,1,-1,-1,-1,-1,1,2,3,4"));
    // A new key goes to the end of its section, and a new section to the end of the file after a
    // blank line. Writing nullopt removes the key's line.
    ASSERT_TRUE(profile.Write("Controller", "Protocol", "Sockets"));
    ASSERT_TRUE(profile.Write("Statistics", "Scale", "2"));
    ASSERT_TRUE(profile.Write("Settings", "Other", std::nullopt));
    EXPECT_EQ(Contents(),
              "; kept comment\n[Settings]\nnot a key line\nWINDOWPOS=0,1,-1,-1,-1,-1,1,2,3,4\n\n[Controller]\nCtrNo=3\n"
              "Protocol=Sockets\n\n[Statistics]\nScale=2\n");
    EXPECT_EQ(profile.GetString("Settings", "WindowPos"), "0,1,-1,-1,-1,-1,1,2,3,4");
    EXPECT_FALSE(profile.Read("Settings", "Other"));
}

TEST_F(ProfileFileTest, FirstWriteCreatesTheFileAndAnEmptyValueIsPresent) {
    ProfileFile profile(Path());
    EXPECT_FALSE(profile.Read("Settings", "ContrWindowPos"));
    ASSERT_TRUE(profile.Write("Settings", "ContrWindowPos", ""));
    EXPECT_EQ(profile.Read("Settings", "ContrWindowPos"), std::string());
    EXPECT_EQ(Contents(), "[Settings]\nContrWindowPos=\n");
}

TEST_F(ProfileFileTest, RefusesWhatCannotStandOnOneLineAndLeavesTheFileAlone) {
    Put("[Controller]\nUserName=admin\n");
    ProfileFile profile(Path());
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Text that would not read back as written: a line break would start another line, '=' would
    // cut the key short and ']' would end the section name early.
    const Case cases[] = {
        {"Controller", "UserName", "x\n[Controller]\nCtrNo=0"},
        {"Controller", "UserName", "x\rCtrNo=0"},
        {"Controller", "User=Name", "x"},
        {"Contr]oller", "UserName", "x"},
        {"Controller", "", "x"},
        {"Controller", "[Other]", "x"},
        {"", "UserName", "x"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(profile.Write(c.section, c.key, c.value, &error)) << c.section << "/" << c.key;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(Contents(), "[Controller]\nUserName=admin\n");
}

TEST_F(ProfileFileTest, MalformedAndOversizedFiles) {
    // Lines without "=", a section line that never closes, binary bytes: read around them, keep them.
    Put("[Settings\ngarbage\0bytes\n=no key\n[Settings]\nx=1\n"s);
    ProfileFile profile(Path());
    EXPECT_EQ(profile.GetInt("Settings", "x", -1), 1);
    ASSERT_TRUE(profile.Write("Settings", "y", "2"));
    // The s suffix counts the \0 and what follows it; a plain C string would end the comparison at
    // "garbage".
    EXPECT_EQ(Contents(), "[Settings\ngarbage\0bytes\n=no key\n[Settings]\nx=1\ny=2\n"s);

    // This is 15 bytes over the limit. The key comes first, so a reader that merely cut the file
    // at the limit would still find x; what is expected is a refusal to read or write.
    std::string big = "[Settings]\nx=1\n" + std::string(ProfileFile::kMaxBytes, ';');
    Put(big);
    EXPECT_FALSE(profile.Read("Settings", "x"));
    EXPECT_FALSE(profile.Write("Settings", "x", "2"));
    EXPECT_EQ(Contents().size(), big.size());
}

TEST_F(ProfileFileTest, TwoProcessesWritingKeepEachOthersKeys) {
    ProfileFile profile(Path());
    // Written before the fork, so both processes start from the same file, and this key shows
    // whether either one lost what it did not write.
    ASSERT_TRUE(profile.Write("Controller", "Protocol", "(Win. 9x/NT/2k)"));
    constexpr int kRounds = 40;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ProfileFile mine(Path());
        bool ok = true;
        // The write stands before && so that one failure does not stop the rounds after it.
        for (int i = 0; i < kRounds; ++i) ok = mine.WriteInt("Child", "Key" + std::to_string(i), i) && ok;
        // Leaves without destructors or exit handlers, so the child does not clean up what the
        // parent is still using.
        _exit(ok ? 0 : 1);
    }
    for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(profile.WriteInt("Parent", "Key" + std::to_string(i), i));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(profile.GetInt("Child", "Key" + std::to_string(i), -1), i);
        EXPECT_EQ(profile.GetInt("Parent", "Key" + std::to_string(i), -1), i);
    }
    EXPECT_EQ(profile.GetString("Controller", "Protocol"), "(Win. 9x/NT/2k)");
}

// A program saves several keys at once, one write call each (brimlet+ at its exit). Killed
// at any moment of the save, it leaves the old file or the new one, never a mix, and the
// lines it does not own stay.
TEST_F(ProfileFileTest, KilledWhileSavingLeavesTheOldFileOrTheNew) {
    constexpr int kKeys = 32, kRounds = 60;
    auto file = [&](const char* value) {
        std::string t = "; kept by hand\n[Settings]\n";
        for (int i = 0; i < kKeys; ++i) t += "Key" + std::to_string(i) + "=" + value + "\n";
        return t + "[Other]\nMine=1\n";
    };
    const std::string before = file("old"), after = file("new");
    // A fixed seed repeats the same delays in each run, though scheduling still moves the point
    // where the kill lands.
    std::mt19937 rng(51);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        Put(before);
        // The pipe lets the child say that it is up, so the random delay counts from there and not
        // from the fork.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            CWinApp app("profile saver");
            app.SetProfileName(Path().string());
            const char go = 1;
            if (write(ready[1], &go, 1) != 1) _exit(2);
            // The 32 writes belong to one save: a file with Key0=new and Key1=old would fail the
            // check below.
            for (int i = 0; i < kKeys; ++i) app.WriteProfileString("Settings", "Key" + std::to_string(i), "new");
            app.Profile().Commit();  // what the framework does at the end of the program
            _exit(0);
        }
        close(ready[1]);
        pollfd p{ready[0], POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1) << "the child never started";
        close(ready[0]);
        // The kill lands anywhere from before the first write to after the last.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(rng)));
        kill(child, SIGKILL);
        int status = 0;
        // Once the killed child has been waited for, nothing writes any more and the file can be
        // read. This also leaves no zombie behind.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string now = Contents();
        EXPECT_TRUE(now == before || now == after) << now;
    }
}

}  // namespace
