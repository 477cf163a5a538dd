// brimlet -SAVEINFO on the simulated default machine: the file it writes is the report the
// controller object writes for the same machine, and the alarm switches through the binding.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "access/transport_table.h"
#include "model/report/config_report.h"
#include "model/session.h"
#include "platform/machine/file_size_limit.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"
#include "textconsole/command_line.h"
#include "textconsole/main_loop.h"
#include "textconsole/model_binding.h"

namespace textconsole {
namespace {

// A file that cannot be opened reads as an empty string, not as a failure, so a comparison of two
// reports means something only when one of them is known to have text.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test works in a machine root of its own that is also the current directory, so the relative
// names given to -SAVEINFO land under root_.Path(). The current directory, the report clock and
// the transport table belong to the whole process, which is why TearDown puts them back.
class SaveInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim::SeedSample("default"));
        // The Date/Time line reads this clock in both runs.
        model::SetReportClock([] { return std::time_t{1797327000}; });
        // Remembered so that TearDown can leave the root's directory before root_ is destroyed
        // with the fixture.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_.Path());
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        model::SetReportClock({});
        ctrlaccess::ResetTransportTable();
    }

    // Runs the program's entry point with "brimlet" put in front as args[0]. Both streams are
    // emptied first, so err_ holds the messages of the latest run alone.
    int Brimlet(std::vector<const char*> args) {
        args.insert(args.begin(), "brimlet");
        out_.str("");
        err_.str("");
        return BrimletMain(static_cast<int>(args.size()), args.data(), ModelSessionFactory(), out_, err_);
    }

    // The report of controller `number` of the local machine, written by the object library
    // itself.
    std::string LibraryReport(int number) {
        model::CSession session;
        EXPECT_TRUE(session.Open(0));
        EXPECT_TRUE(session.ListTransports());
        EXPECT_FALSE(session.transports.empty());
        // ASSERT macros cannot be used in a function that returns a value, so a plain return
        // guards each index. The empty string it gives then fails the caller's comparison with a
        // real report.
        if (session.transports.empty()) return {};
        model::CTransport& t = session.transports[0];
        EXPECT_TRUE(t.ListHosts());
        EXPECT_FALSE(t.hosts.empty());
        if (t.hosts.empty()) return {};
        model::CHost& host = t.hosts[0];
        EXPECT_TRUE(host.ConnectNoLogin());
        EXPECT_GT(host.controllers.size(), static_cast<size_t>(number));
        if (host.controllers.size() <= static_cast<size_t>(number)) return {};
        model::CController& c = host.controllers[static_cast<size_t>(number)];
        EXPECT_TRUE(c.Rescan());
        // No test passes this name to -SAVEINFO, so the two reports never share a file.
        const auto path = root_.Path() / "expected.txt";
        EXPECT_TRUE(c.WriteReport(path, FormatVersionBanner()));
        return ReadFile(path);
    }

    platform::machine::ScopedMachineRoot root_;
    std::filesystem::path previous_;
    std::ostringstream out_, err_;
};

TEST_F(SaveInfoTest, WritesTheControllersReport) {
    struct Case {
        const char* sample;
        // A digit right after the option picks the controller and a name may follow a colon;
        // without them the cases expect controller 0 and saveinfo.txt.
        const char* option;
        const char* file;
        int controller;
    } cases[] = {{"default", "-SAVEINFO", "saveinfo.txt", 0},
                 {"default", "-SAVEINFO0", "saveinfo.txt", 0},
                 {"families", "-SAVEINFO2:Name.TXT", "Name.TXT", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // Replaces the sample seeded by SetUp: the third case needs a controller 2, which the
        // default machine lacks.
        ASSERT_TRUE(sim::SeedSample(c.sample));
        // The first two cases write the same name; without this the second could pass on the file
        // the first one left.
        std::filesystem::remove(root_.Path() / c.file);
        ASSERT_EQ(Brimlet({c.option}), 0) << err_.str();
        const std::string written = ReadFile(root_.Path() / c.file);
        EXPECT_NE(written.find("Controller Information"), std::string::npos);
        EXPECT_EQ(written, LibraryReport(c.controller));
    }
}

TEST_F(SaveInfoTest, KeepsTheCaseOfTheFileName) {
    ASSERT_EQ(Brimlet({"-SAVEINFO0:Name.TXT"}), 0) << err_.str();
    // The name is opened in exactly this case, so on a case-sensitive file system a file saved as
    // name.txt would read as empty and fail.
    EXPECT_EQ(ReadFile(root_.Path() / "Name.TXT"), LibraryReport(0));
}

TEST_F(SaveInfoTest, FailuresEndWithExitCodeOne) {
    // The default machine has one controller: digit 2 names none.
    for (const char* option : {"-SAVEINFO:no-such-folder/x.txt", "-SAVEINFO2:Name.TXT"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(Brimlet({option}), 1);
        EXPECT_FALSE(err_.str().empty());
        EXPECT_FALSE(std::filesystem::exists(root_.Path() / "Name.TXT"));
    }
}

// A report that cannot be written whole (a full disk) leaves the old file byte for byte, with
// its mode, and the message names the file and the reason.
TEST_F(SaveInfoTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    const auto path = root_.Path() / "r.txt";
    // The old text is longer than the 4096 bytes allowed below, so it could not be written back
    // under the limit: it survives only if the file was never truncated.
    const std::string old(9000, 'r');
    { std::ofstream(path, std::ios::binary) << old; }
    // Set explicitly because the mode of a newly created file depends on the umask.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    int rc = 0;
    {
        // The limit holds for this block only; the last run of the test has to write the whole
        // report.
        platform::machine::ScopedFileSizeLimit full(4096);
        ASSERT_TRUE(full.Active());
        rc = Brimlet({"-SAVEINFO:r.txt"});
    }
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err_.str().find("Error while creating r.txt."), std::string::npos) << err_.str();
    // EFBIG is what write reports when a file would grow past the process's size limit.
    EXPECT_NE(err_.str().find("r.txt (writing failed): " + std::string(std::strerror(EFBIG))), std::string::npos)
        << err_.str();
    EXPECT_EQ(ReadFile(path), old);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    size_t entries = 0;
    // rfind with position 0 matches at the start of the name only, and the comparison adds 1 or 0
    // to the count.
    for (const auto& e : std::filesystem::directory_iterator(root_.Path()))
        entries += e.path().filename().string().rfind(".r.txt.", 0) == 0;
    EXPECT_EQ(entries, 0u) << "a temporary file was left";
    ASSERT_EQ(Brimlet({"-SAVEINFO:r.txt"}), 0) << err_.str();
    EXPECT_EQ(ReadFile(path), LibraryReport(0));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mode must also outlast a successful save, whichever way the new text takes the old one's
    // place.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(SaveInfoTest, AlarmSwitchesThroughTheBinding) {
    ModelSession session;
    ASSERT_TRUE(session.Open(0));
    ASSERT_TRUE(session.ListTransports());
    ConsoleTransport* t = session.Transport(0);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->ListHosts(std::nullopt));
    ConsoleHost* host = t->Host(0);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->ConnectNoLogin());
    ConsoleController* c = host->Controller(0);
    ASSERT_NE(c, nullptr);
    for (bool want : {true, false}) {
        ASSERT_TRUE(c->SetAlarm(want)) << c->Status();
        // Starts as the opposite of the expected value, so a GetAlarm that returns true without
        // setting it is caught.
        bool on = !want;
        ASSERT_TRUE(c->GetAlarm(on)) << c->Status();
        EXPECT_EQ(on, want);
    }
}

}  // namespace
}  // namespace textconsole
