#pragma once
// The statistics chart's tests: the default sample with its clock frozen, its first controller
// selected, message boxes and dialogs answered by the test, and a machine directory of its own
// for the profile.

#include <gtest/gtest.h>

#include <optional>

#include "guiconsole/app/console_resources.h"
#include "guiconsole/app/reconnect.h"
#include "guiconsole/shared/app_globals.h"
#include "platform/gui/dialog.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/message_box.h"
#include "platform/gui/profile_file.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace guiconsole::testing {

inline constexpr char kLocalTransport[] = "(Win. 9x/NT/2k)";

class StatFixture : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        RegisterConsoleResources();
        std::string error;
        ASSERT_TRUE(sim::SeedSample("default", &error)) << error;
        const auto now = sim::Now();
        ASSERT_TRUE(now.has_value());
        ASSERT_TRUE(sim::SetVirtualClock(*now));
    }
    void TearDown() override {
        ClearSelection();
        session_.reset();
    }

    // Selects controller 0 of the local machine through a session of the test's own.
    void SelectController() {
        ClearSelection();
        session_.emplace();
        ASSERT_TRUE(session_->Open(1));
        ASSERT_TRUE(session_->ListTransports());
        Reconnect(*session_, ReconnectRequest{kLocalTransport, "Local_Sys", "", 0, 0}, nullptr);
        ASSERT_NE(SelectedController, nullptr);
    }

    ProfileFile Profile() const { return ProfileFile(root_.Path() / "brimlet+.INI"); }

    // The first device index whose disk flag is `disk`.
    int32_t FirstDevice(bool disk) const {
        for (size_t i = 0; i < SelectedController->devices.size(); ++i)
            if (SelectedController->devices[i].IsDisk() == disk) return static_cast<int32_t>(i);
        return -1;
    }

    platform::machine::ScopedMachineRoot root_;
    MessageBoxRecorder boxes_;
    DialogDriver dialogs_;
    std::optional<model::CSession> session_;
};

}  // namespace guiconsole::testing
