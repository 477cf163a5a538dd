#pragma once
// A fresh machine directory seeded from a simulator sample, access opened on its local
// system, and the journal of the firmware requests the controller received.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/transport_table.h"
#include "model/controller.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace model::testing {

// One driver call of the journal: its control code and, for firmware commands, the sub-opcode.
struct Call {
    uint32_t controlCode = 0;
    uint32_t subOpcode = 0;
    bool operator==(const Call&) const = default;
};

class ConfigSimFixture : public ::testing::Test {
protected:
    void TearDown() override {
        controller_.reset();
        ctrlaccess::ResetTransportTable();
    }

    // The sample with each `from` replaced by its `to` (first occurrence), then access to
    // it and its controller 0, and an empty journal.
    void Open(std::string_view sample, std::vector<std::pair<std::string, std::string>> edits = {}) {
        auto text = sim::SampleText(sample);
        ASSERT_TRUE(text.has_value());
        for (const auto& [from, to] : edits) {
            const size_t at = text->find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text->replace(at, from.size(), to);
        }
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(*text, &error)) << error;
        ASSERT_EQ(ctrlaccess::AccessInit(0), 0);
        controller_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        ASSERT_EQ(controller_->status, 0u);
        ASSERT_TRUE(sim::ClearJournal());
    }

    static std::vector<sim::JournalEntry> Controls() {
        std::vector<sim::JournalEntry> out;
        auto journal = sim::ReadJournal();
        EXPECT_TRUE(journal.has_value());
        for (auto& e : journal.value_or(std::vector<sim::JournalEntry>{}))
            if (e.kind == sim::EntryKind::Control) out.push_back(e);
        return out;
    }
    static std::vector<Call> Calls() {
        std::vector<Call> out;
        for (const auto& e : Controls())
            out.push_back({e.controlCode, e.controlCode == sim::DRV_FIRMWARE_COMMAND ? e.subOpcode : 0});
        return out;
    }

    platform::machine::ScopedMachineRoot root_;
    std::unique_ptr<CController> controller_;
};

inline Call Fw(uint32_t subOpcode) { return {sim::DRV_FIRMWARE_COMMAND, subOpcode}; }
inline Call Drv(uint32_t controlCode) { return {controlCode, 0}; }

}  // namespace model::testing
