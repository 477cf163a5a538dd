#pragma once
// The configuration report of a simulated machine, made the same on every run: a fixed
// clock, TZ=UTC, a host of fixed values, and the report's lines collected in memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "access/transport_table.h"
#include "model/controller/controller.h"
#include "model/report/config_report.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace model::testing {

// Tue Dec 15 09:30:00 2026 UTC.
inline constexpr std::time_t kFixedTime = 1797327000;

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ReportSimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz) savedTz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
        SetReportClock([] { return kFixedTime; });
    }
    void TearDown() override {
        controller_.reset();
        ctrlaccess::ResetTransportTable();
        SetReportClock({});
        if (hadTz_) setenv("TZ", savedTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    // The machine of `text` seeded, its controller 0 read and scanned; a nonzero `failing`
    // sub-opcode fails every time the controller asks for it.
    void Scan(const std::string& text, uint32_t failing = 0) {
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
        if (failing != 0) {
            ASSERT_TRUE(sim::SetNextFirmwareStatus(failing, 0xFFFA, 0, 1000));
        }
        ASSERT_EQ(ctrlaccess::AccessInit(0), 0);
        controller_ = std::make_unique<CController>(0, 0, FixedHost());
        ASSERT_EQ(controller_->status, 0u);
        ASSERT_TRUE(controller_->Rescan());
    }

    // A host of fixed values, so the report does not depend on the machine it runs on.
    static HostInfoBlock FixedHost() {
        HostInfoBlock h;
        h.answered = 1;
        h.os.osFlags = 4;
        h.os.osMajor = 4;
        h.os.osMinor = 0;
        h.os.osBuild = 1381;
        SetFixedText(h.os.osText, "Windows NT");
        h.system.memoryKB = 131072;
        h.system.processorCount = 1;
        h.system.processors[0] = {1, 6, 5, 2};
        return h;
    }

    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        EXPECT_TRUE(
            controller_->WriteReport({}, "Configuration Report", [&](std::string_view l) { lines.emplace_back(l); }));
        return lines;
    }

    static std::string Joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        return text;
    }

    platform::machine::ScopedMachineRoot root_;
    std::unique_ptr<CController> controller_;

private:
    std::string savedTz_;
    bool hadTz_ = false;
};

}  // namespace model::testing
