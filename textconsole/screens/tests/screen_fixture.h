#pragma once
// Runs one screen on the recording console over a simulated machine seeded from a sample:
// access opened on the local system, controller 0 scanned, the journal cleared, and a key
// script pushed before the screen runs. The journal then shows what the screen asked of the
// controller.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/transport_table.h"
#include "model/controller/controller.h"
#include "platform/console/key_codes.h"
#include "simulator/sim_api.h"
#include "textconsole/tests/dialog_fixture.h"

namespace textconsole::screens::testing {

// The default machine's array section: an edit from it to "" leaves logical drives 1 to 4 free.
inline constexpr const char* kArraySection =
    "\n[array 0 1]\nlevel = 5\nstate = 4\ncomponents = 1 2 3 4\nname = \"RAID5\"\nstripe = 256\n";
// Sub-opcodes of writes the screens send, as the firmware journal records them.
inline constexpr uint32_t kWriteSettings = 0x2B;
inline constexpr uint32_t kWriteDeviceParameters = 0x20000002;

class ScreenFixture : public textconsole::testing::DialogFixture {
protected:
    void TearDown() override {
        controller.reset();
        ctrlaccess::ResetTransportTable();
        DialogFixture::TearDown();
    }

    // The sample with each `from` replaced by its `to` (first occurrence).
    void Open(std::string_view sample, const std::vector<std::pair<std::string, std::string>>& edits = {}) {
        auto text = sim::SampleText(sample);
        ASSERT_TRUE(text.has_value()) << sample;
        for (const auto& [from, to] : edits) {
            const size_t at = text->find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text->replace(at, from.size(), to);
        }
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(*text, &error)) << error;
        ASSERT_EQ(ctrlaccess::AccessInit(0), 0u);
        controller = std::make_unique<model::CController>(0, 0, model::HostInfoBlock{});
        ASSERT_EQ(controller->status, 0u);
        ASSERT_TRUE(controller->Rescan());
        ASSERT_TRUE(sim::ClearJournal());
    }

    void Keys(std::initializer_list<int> keys) { con.PushKeys(keys); }
    // A cleared field (Ctrl-Y), the characters of `text`, then Enter.
    void Type(std::string_view text) {
        con.PushKey(twin::KEY_CTRL_Y);
        for (char ch : text) con.PushKey(static_cast<unsigned char>(ch));
        con.PushKey(twin::KEY_ENTER);
    }

    // The firmware requests of the journal with this sub-opcode.
    static std::vector<sim::JournalEntry> Firmware(uint32_t sub) {
        std::vector<sim::JournalEntry> out;
        auto journal = sim::ReadJournal();
        EXPECT_TRUE(journal.has_value());
        for (auto& e : journal.value_or(std::vector<sim::JournalEntry>{}))
            if (e.kind == sim::EntryKind::Control && e.controlCode == sim::DRV_FIRMWARE_COMMAND && e.subOpcode == sub)
                out.push_back(e);
        return out;
    }
    // The data block a firmware request carried.
    static std::vector<uint8_t> DataOf(const sim::JournalEntry& e) {
        constexpr size_t kData = 28 + 76;
        if (e.input.size() < kData) return {};
        const size_t n = std::min<size_t>(e.dataLength, e.input.size() - kData);
        return std::vector<uint8_t>(e.input.begin() + kData, e.input.begin() + static_cast<ptrdiff_t>(kData + n));
    }
    // Every screen recorded at a key read, for a failure's message.
    std::string Screens() const {
        std::string out;
        for (const auto& recorded : rec.screens) {
            out += "----\n";
            for (const std::string& row : recorded) out += row + "\n";
        }
        return out;
    }
    // The index of the device at `channel`, `target`.
    int Device(int channel, int target) const { return controller->FindDevice(channel, target, 0); }

    std::unique_ptr<model::CController> controller;
};

inline constexpr int Enter = twin::KEY_ENTER;
inline constexpr int Esc = twin::KEY_ESC;
inline constexpr int Down = twin::KEY_DOWN;
inline constexpr int Up = twin::KEY_UP;

}  // namespace textconsole::screens::testing
