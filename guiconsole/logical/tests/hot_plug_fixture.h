#pragma once
// The logical window's hot plug commands on a simulated machine: the place chosen in the
// coordinates dialog, a disk plugged while the plug-in box is open, the pause read back.

#include <functional>
#include <string>

#include "guiconsole/logical/tests/log_commands_fixture.h"
#include "guiconsole/shared/hot_plug_dlgs.h"
#include "guiconsole/testing/edited_sample.h"
#include "model/host.h"
#include "simulator/hot_plug_api.h"

namespace guiconsole::testing {

inline constexpr int32_t kPlugId = 12;
inline constexpr char kPlugPrefix[] = "Plug in the new disk";

class HotPlugTest : public LogCommandsTest {
protected:
    void TearDown() override {
        LockSwitch = 0;
        AdminSwitch = 0;
        LogCommandsTest::TearDown();
    }
    // The coordinates dialog: the place (channel, id) chosen, or Cancel.
    void ChoosePlace(int32_t channel, int32_t id) {
        dialogs_.Expect([channel, id](CDialog& d) {
            auto& coordinates = dynamic_cast<CHotPlugCoordDlg&>(d);
            int index = -1;
            for (size_t i = 0; i + 1 < coordinates.m_coordinates.size(); ++i)
                if (coordinates.m_coordinates[i] == (channel << 8) + id) index = int(i);
            ASSERT_GE(index, 0) << "offered";
            d.SetCurSel(IDC_HOT_PLUG_LIST, index);
            DialogDriver::PressOK(d);
        });
    }
    // `then` runs while the plug-in box is open.
    void AtThePrompt(std::function<void()> then) {
        boxes_.WhileOpen([then = std::move(then)](const RecordedMessageBox& b) {
            if (b.text.rfind(kPlugPrefix, 0) == 0) then();
        });
    }
    static void Plug(int channel, int id, uint32_t blocks) {
        sim::PlugSpec plug;
        plug.disk.channel = uint8_t(channel);
        plug.disk.targetId = uint8_t(id);
        plug.disk.capacityBlocks = blocks;
        plug.disk.serial = "HP" + std::to_string(id);
        std::string error;
        EXPECT_TRUE(sim::PlugDisk(plug, &error)) << error;
    }
    // The disk is plugged at (channel, id) while the plug-in box is open.
    void PlugAtThePrompt(int channel, int id, uint32_t blocks = 40u << 20) {
        AtThePrompt([channel, id, blocks] { Plug(channel, id, blocks); });
    }
    // The default machine with host drive `number` a cluster drive (cluster type 1).
    static std::string DefaultWithClusterHost(int number) {
        const std::string name = "name = \"HD" + std::to_string(number) + "\"";
        return EditedSample("default", {{name, name + "\ncluster_type = 1"}});
    }
    void Run(const std::string& node, UINT command) {
        ClearJournal();
        SelectNode(node);
        Send(command);
        EXPECT_TRUE(dialogs_.Unexpected().empty());
        EXPECT_EQ(dialogs_.Pending(), 0u);
    }
    static bool Paused() {
        auto state = sim::ReadHotPlugState(0);
        return state && state->pausedChannel != -1;
    }
    const model::CLogicalDrive& Drive(uint16_t number) {
        return C().logicalDrives[size_t(C().FindLogicalDrive(number))];
    }
};

}  // namespace guiconsole::testing
