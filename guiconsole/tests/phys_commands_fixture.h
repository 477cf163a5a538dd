#pragma once
// The physical window on a simulated machine, with what the command tests share: machine
// texts edited line by line, the firmware requests of the journal and the items to select.

#include <string>
#include <vector>

#include "guiconsole/phys_commands.h"
#include "guiconsole/tests/phys_window_fixture.h"

namespace guiconsole::testing {

class PhysCommandsTest : public PhysWindowTest {
protected:
    // The sample's machine text with each (line, replacement) applied once; an empty line
    // appends its replacement.
    static std::string Edited(const std::string& sample, const std::vector<std::pair<std::string, std::string>>& edits) {
        std::string text = sim::SampleText(sample).value_or("");
        for (const auto& [line, by] : edits) {
            if (line.empty()) {
                text += "\n" + by;
                continue;
            }
            const size_t at = text.find(line);
            EXPECT_NE(at, std::string::npos) << line;
            if (at != std::string::npos) text.replace(at, line.size(), by);
        }
        return text;
    }
    void Select(uint32_t kind, int32_t channel = -1, int32_t id = -1) {
        doc_->m_selected = ItemOf(kind, channel, id);
        ASSERT_GE(doc_->m_selected, 0);
    }
    bool Enabled(UINT id) { return Frame().QueryCommandState(id).enabled; }
    void Send(UINT id) { EXPECT_TRUE(Frame().SendCommand(id, false)) << id; }
    void ClearJournal() { ASSERT_TRUE(sim::ClearJournal()); }
    // The firmware requests since the journal was cleared, of one sub-opcode (0: all).
    static std::vector<sim::JournalEntry> Requests(uint32_t subOpcode = 0) {
        std::vector<sim::JournalEntry> out;
        for (const sim::JournalEntry& e : sim::ReadJournal().value_or(std::vector<sim::JournalEntry>{}))
            if (e.fwClass == 9 && e.service == 5 && (subOpcode == 0 || e.subOpcode == subOpcode)) out.push_back(e);
        return out;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const RecordedMessageBox& b : boxes_.Boxes()) out.push_back(b.text);
        return out;
    }
    bool Rescan() { return SelectedController && SelectedController->Rescan(); }
};

}  // namespace guiconsole::testing
