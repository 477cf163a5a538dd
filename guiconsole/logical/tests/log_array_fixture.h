#pragma once
// The logical window on a simulated machine for its drive name, parity and hot fix
// commands: machine texts edited in place, nodes selected by title, commands sent through
// the frame's command route, the firmware requests of the journal.

#include <string>
#include <vector>

#include "guiconsole/logical/log_resources.h"
#include "guiconsole/logical/tests/log_window_fixture.h"
#include "guiconsole/testing/edited_sample.h"

namespace guiconsole::testing {

class LogArrayTest : public LogWindowTest {
protected:
    void TearDown() override {
        model::ArrayPolling() = {};
        LogWindowTest::TearDown();
    }
    static std::string Edited(const std::string& sample,
                              const std::vector<std::pair<std::string, std::string>>& edits) {
        return EditedSample(sample, edits);
    }
    void OpenEdited(const std::string& sample, const std::vector<std::pair<std::string, std::string>>& edits) {
        OpenLog(sample);
        Reseed(Edited(sample, edits));
    }
    // Seeds the machine text under the running program and rebuilds the window from it.
    void Reseed(const std::string& text) {
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
        ASSERT_TRUE(SelectedController->Rescan());
        logDoc_->BuildTree();
    }
    void Choose(const std::string& title) {
        logDoc_->m_selected = NodeTitled(title);
        ASSERT_GE(logDoc_->m_selected, 0) << title;
    }
    bool Enabled(UINT id) { return Frame().QueryCommandState(id).enabled; }
    void Send(UINT id) { EXPECT_TRUE(Frame().SendCommand(id, false)) << id; }
    void ClearJournal() { ASSERT_TRUE(sim::ClearJournal()); }
    // The firmware requests since the journal was cleared, of one sub-opcode.
    static std::vector<sim::JournalEntry> Requests(uint32_t subOpcode) {
        std::vector<sim::JournalEntry> out;
        for (const sim::JournalEntry& e : sim::ReadJournal().value_or(std::vector<sim::JournalEntry>{}))
            if (e.fwClass == 9 && e.subOpcode == subOpcode) out.push_back(e);
        return out;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const RecordedMessageBox& b : boxes_.Boxes()) out.push_back(b.text);
        return out;
    }
    model::CController& C() { return *SelectedController; }
};

}  // namespace guiconsole::testing
