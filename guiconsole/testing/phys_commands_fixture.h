#pragma once
// The physical window on a simulated machine, with what the command tests share: machine
// texts edited line by line, the firmware requests of the journal and the items to select.

#include <string>
#include <vector>

#include "guiconsole/physical/phys_commands.h"
#include "guiconsole/testing/edited_sample.h"
#include "guiconsole/testing/phys_window_fixture.h"

namespace guiconsole::testing {

class PhysCommandsTest : public PhysWindowTest {
protected:
    static std::string Edited(const std::string& sample,
                              const std::vector<std::pair<std::string, std::string>>& edits) {
        return EditedSample(sample, edits);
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
