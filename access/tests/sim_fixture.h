/*
 * Gives a test its own machine root, fills it from sample text and reads back what the simulator
 * journalled. A test seeds first, then starts the library and makes its calls, and looks at the
 * journal last. The seeding helpers are void because an ASSERT_ macro returns from the function it
 * stands in, so a failure there ends the helper and not the calling test.
 */
#pragma once
// A fresh machine directory seeded from a simulator sample, and the journal helpers the
// access tests share.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access/transport_table.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace ctrlaccess::testing {

class SimFixture : public ::testing::Test {
protected:
    // Tests that switch samples midway also call this by hand before the next Seed, so it must
    // bear being run more than once.
    void TearDown() override { ResetTransportTable(); }

    void Seed(std::string_view sample) {
        std::string error;
        ASSERT_TRUE(sim::SeedSample(sample, &error)) << error;
    }
    // The sample's text with one line replaced.
    void SeedEdited(std::string_view sample, std::string_view from, std::string_view to) {
        auto text = sim::SampleText(sample);
        ASSERT_TRUE(text.has_value());
        // Only the first match is replaced.
        const size_t at = text->find(from);
        ASSERT_NE(at, std::string::npos) << "sample " << sample << " has no '" << from << "'";
        text->replace(at, from.size(), to);
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(*text, &error)) << error;
    }
    void WriteOsFile(std::string_view text) {
        std::string error;
        ASSERT_TRUE(platform::machine::WriteFileAtomic(platform::machine::MachinePath("os"), text, 0600, &error))
            << error;
    }
    void ClearJournal() { ASSERT_TRUE(sim::ClearJournal()); }

    std::vector<sim::JournalEntry> Journal() {
        auto j = sim::ReadJournal();
        EXPECT_TRUE(j.has_value());
        return j.value_or(std::vector<sim::JournalEntry>{});
    }
    // Code 0 lets every control entry through; journal order is kept.
    std::vector<sim::JournalEntry> Controls(uint32_t controlCode = 0) {
        std::vector<sim::JournalEntry> out;
        for (auto& e : Journal())
            if (e.kind == sim::EntryKind::Control && (controlCode == 0 || e.controlCode == controlCode))
                out.push_back(e);
        return out;
    }

    platform::machine::ScopedMachineRoot root_;
};

}  // namespace ctrlaccess::testing
