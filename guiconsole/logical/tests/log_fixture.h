#pragma once
// The logical configuration document over a simulated machine: a sample seeded into a
// private machine directory, controller 0 selected through the real library and scan.

#include <gtest/gtest.h>

#include <string>

#include "guiconsole/app/console_resources.h"
#include "guiconsole/app/reconnect.h"
#include "guiconsole/logical/log_doc.h"
#include "guiconsole/shared/app_globals.h"
#include "platform/gui/message_box.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace guiconsole::testing {

class LogDocTest : public ::testing::Test {
protected:
    void TearDown() override {
        sim::ClearFaults();
        ClearSelection();
    }
    // Seeds the sample (or machine text) and selects controller 0.
    void Select(const std::string& sample) {
        std::string error;
        ASSERT_TRUE(sim::SeedSample(sample, &error)) << error;
        Connect();
    }
    void SelectText(const std::string& text) {
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
        Connect();
    }
    void Connect() {
        RegisterConsoleResources();
        ASSERT_TRUE(session_.Open(1));
        ASSERT_TRUE(session_.ListTransports());
        Reconnect(session_, ReconnectRequest{"(Win. 9x/NT/2k)", "Local_Sys", "", 0, 0}, nullptr);
        ASSERT_NE(SelectedController, nullptr);
    }
    // The first node of a kind whose title is `title`; -1 when none.
    int32_t NodeTitled(const CLogDoc& doc, const std::string& title) const {
        for (size_t i = 0; i < doc.m_items.Count(); ++i)
            if (doc.m_items[i].title == title) return int32_t(i);
        return -1;
    }

    platform::machine::ScopedMachineRoot root_;
    model::CSession session_;
    MessageBoxRecorder boxes_;
};

}  // namespace guiconsole::testing
