#pragma once
// A fresh machine directory seeded from a simulator sample, access opened on its local
// system, and the journal of the firmware requests the controller received.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/transport_table.h"
#include "model/controller/controller.h"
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

    // The firmware requests of the journal with this sub-opcode.
    static std::vector<sim::JournalEntry> Firmware(uint32_t sub) {
        std::vector<sim::JournalEntry> out;
        for (auto& e : Controls())
            if (e.controlCode == sim::DRV_FIRMWARE_COMMAND && e.subOpcode == sub) out.push_back(e);
        return out;
    }
    // The data block a firmware request carried, bounded by the buffer it came in.
    static std::vector<uint8_t> DataOf(const sim::JournalEntry& e) {
        constexpr size_t kData = 28 + 76;  // the data block in a firmware command's driver buffer
        if (e.input.size() < kData) return {};
        const size_t n = std::min<size_t>(e.dataLength, e.input.size() - kData);
        return std::vector<uint8_t>(e.input.begin() + kData, e.input.begin() + static_cast<ptrdiff_t>(kData + n));
    }
    // The `slots = ` line of each enclosure in the machine file.
    static std::vector<std::string> SlotLines() {
        auto text = sim::DumpMachine();
        EXPECT_TRUE(text.has_value());
        std::vector<std::string> out;
        const std::string& t = text.value_or("");
        for (size_t at = t.find("\nslots = "); at != std::string::npos; at = t.find("\nslots = ", at + 1))
            out.push_back(t.substr(at + 9, t.find('\n', at + 1) - at - 9));
        return out;
    }

    platform::machine::ScopedMachineRoot root_;
    std::unique_ptr<CController> controller_;
};

inline Call Fw(uint32_t subOpcode) { return {sim::DRV_FIRMWARE_COMMAND, subOpcode}; }
inline Call Drv(uint32_t controlCode) { return {controlCode, 0}; }

}  // namespace model::testing
