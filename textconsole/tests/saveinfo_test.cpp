// brimlet -SAVEINFO on the simulated default machine: the file it writes is the report the
// controller object writes for the same machine, and the alarm switches through the binding.

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "access/transport_table.h"
#include "model/report/config_report.h"
#include "model/session.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"
#include "textconsole/command_line.h"
#include "textconsole/main_loop.h"
#include "textconsole/model_binding.h"

namespace textconsole {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SaveInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim::SeedSample("default"));
        // The Date/Time line reads this clock in both runs.
        model::SetReportClock([] { return std::time_t{1797327000}; });
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_.Path());
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        model::SetReportClock({});
        ctrlaccess::ResetTransportTable();
    }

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
        const char* option;
        const char* file;
        int controller;
    } cases[] = {{"default", "-SAVEINFO", "saveinfo.txt", 0},
                 {"default", "-SAVEINFO0", "saveinfo.txt", 0},
                 {"families", "-SAVEINFO2:Name.TXT", "Name.TXT", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_TRUE(sim::SeedSample(c.sample));
        std::filesystem::remove(root_.Path() / c.file);
        ASSERT_EQ(Brimlet({c.option}), 0) << err_.str();
        const std::string written = ReadFile(root_.Path() / c.file);
        EXPECT_NE(written.find("Controller Information"), std::string::npos);
        EXPECT_EQ(written, LibraryReport(c.controller));
    }
}

TEST_F(SaveInfoTest, KeepsTheCaseOfTheFileName) {
    ASSERT_EQ(Brimlet({"-SAVEINFO0:Name.TXT"}), 0) << err_.str();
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
        bool on = !want;
        ASSERT_TRUE(c->GetAlarm(on)) << c->Status();
        EXPECT_EQ(on, want);
    }
}

}  // namespace
}  // namespace textconsole
