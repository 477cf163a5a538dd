#pragma once
// The logical window's commands on a simulated machine: machine texts of arrays made for the
// test, nodes selected by title, commands sent through the frame, the journal read back.

#include <string>
#include <vector>

#include "guiconsole/logical/log_resources.h"
#include "guiconsole/logical/tests/log_window_fixture.h"
#include "guiconsole/logical/tests/raid1_fixture.h"

namespace guiconsole::testing {

// A logical drive section of the "empty" sample's disks ("channel:position"), leaving each
// disk's format reserve as the firmware's drives do.
inline std::string Logical(int number, const char* disk, const std::string& extra = {}) {
    return "\n[logical 0 " + std::to_string(number) + "]\nkind = disk\ndisks = " + disk + "\nname = \"LD_" +
           std::to_string(number) + "\"\nformat_reserve = yes\n" + extra;
}
inline std::string Array(int number, int level, const std::string& components, const std::string& name,
                         const std::string& extra = {}) {
    return "\n[array 0 " + std::to_string(number) + "]\nlevel = " + std::to_string(level) +
           "\nstate = 4\ncomponents = " + components + "\nname = \"" + name + "\"\n" + extra;
}
inline std::string Host(int number, int base) {
    return "\n[host 0 " + std::to_string(number) + "]\nbase = " + std::to_string(base) + "\nname = \"HD" +
           std::to_string(number) + "\"\nsize = 0\nstart = 0\n";
}

class LogCommandsTest : public LogWindowTest {
protected:
    // The "empty" sample with `drives` appended, on the virtual clock.
    void OpenDrives(const std::string& drives) { OpenLogText(sim::SampleText("empty").value_or("") + drives); }
    void OpenLogText(const std::string& text) {
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
        ASSERT_TRUE(sim::SetVirtualClock(kStart));
        Start({}, {});
        ShowLog();
    }
    void SelectNode(const std::string& title) {
        logDoc_->m_selected = NodeTitled(title);
        ASSERT_GE(logDoc_->m_selected, 0) << title;
    }
    bool Enabled(UINT id) { return Frame().QueryCommandState(id).enabled; }
    void Send(UINT id) { EXPECT_TRUE(Frame().SendCommand(id, false)) << id; }
    void ClearJournal() { ASSERT_TRUE(sim::ClearJournal()); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const RecordedMessageBox& b : boxes_.Boxes()) out.push_back(b.text);
        return out;
    }
    model::CController& C() { return *SelectedController; }

    static constexpr int64_t kStart = 1'000'000'000;
};

}  // namespace guiconsole::testing
