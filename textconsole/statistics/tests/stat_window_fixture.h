#pragma once
// The statistics screens on the fake console over a simulated machine: the machine seeded
// with a frozen clock, the screen of brimlet built, the machine's first controller reached
// through the object library's binding, and the working folder the logs go to.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "access/transport_table.h"
#include "simulator/sim_api.h"
#include "textconsole/console_globals.h"
#include "textconsole/console_model.h"
#include "textconsole/model_binding.h"
#include "textconsole/screen_setup.h"
#include "textconsole/statistics/stat_settings.h"
#include "textconsole/tests/dialog_fixture.h"

namespace textconsole::testing {

class StatWindowFixture : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ResetStatisticsSettings();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root.Path());
        ASSERT_TRUE(CreateScreen());
        Connect("default");
    }
    void TearDown() override {
        rec.afterSleep = nullptr;
        CurrentHost = nullptr;
        session_.reset();
        ctrlaccess::ResetTransportTable();
        DestroyScreen();
        std::filesystem::current_path(previous_);
        DialogFixture::TearDown();
    }

    // Seeds `sample` with its clock frozen and binds its first controller.
    void Connect(const char* sample) {
        CurrentHost = nullptr;
        controller_ = nullptr;
        session_.reset();
        ctrlaccess::ResetTransportTable();
        ASSERT_TRUE(sim::SeedSample(sample));
        const auto now = sim::Now();
        ASSERT_TRUE(now.has_value());
        ASSERT_TRUE(sim::SetVirtualClock(*now));
        session_ = ModelSessionFactory()();
        ASSERT_TRUE(session_->Open(0));
        ASSERT_TRUE(session_->ListTransports());
        ConsoleTransport* transport = session_->Transport(0);
        ASSERT_NE(transport, nullptr);
        ASSERT_TRUE(transport->ListHosts(std::nullopt));
        ConsoleHost* host = transport->Host(0);
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(host->ConnectNoLogin());
        CurrentHost = host;
        controller_ = host->Controller(0);
        ASSERT_NE(controller_, nullptr);
        ASSERT_TRUE(controller_->Rescan());
    }

    // Main menu item 7 with the keys pushed so far.
    void ViewStatistics() { ASSERT_TRUE(controller_->RunScreen(MENU_VIEW_STATISTICS)); }

    // Every `ms` of console time from now on, runs `step` before the sample that follows
    // (the window about to start samples every `ms`).
    void EverySample(uint64_t ms, std::function<void()> step) {
        rec.afterSleep = [this, ms, base = con.NowMs(), step = std::move(step)] {
            if ((con.NowMs() - base) % ms == 0) step();
        };
    }

    std::unique_ptr<ConsoleSession> session_;
    ConsoleController* controller_ = nullptr;
    std::filesystem::path previous_;
};

}  // namespace textconsole::testing
