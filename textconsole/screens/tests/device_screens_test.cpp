// The physical device screens on the simulated machine: the device list with its two
// lines, the rescan target prompt and the rescan it leads to.

#include <gtest/gtest.h>

#include "textconsole/screens/screens.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

constexpr uint32_t kRescanId = 0x74;

class DeviceScreensTest : public ScreenFixture {};

TEST_F(DeviceScreensTest, ListShowsEveryDeviceThenTheRescanAndHotPlugLines) {
    Open("default");
    Keys({Esc});
    ConfigurePhysicalDevices(*controller);
    EXPECT_TRUE(rec.EverShown(" Select Physical Drive "));
    EXPECT_TRUE(rec.EverShown("  Rescan for new device"));
    EXPECT_TRUE(rec.EverShown("  Plug in new disk (Hot Plug)"));
    EXPECT_TRUE(rec.EverShown(" F4: Extended Information, F5: Identify Drive, F8: Repair "));
}

TEST_F(DeviceScreensTest, RescanTargetTakesOnlyAStarOrAnIdWithinTheBound) {
    Open("default");
    struct Case {
        const char* text;
        bool chosen;
        int id;
    };
    const Case cases[] = {{"x", false, 0}, {"-1", false, 0}, {"16", false, 0}, {"1x", false, 0},
                          {"15", true, 15}, {"0", true, 0},   {"*", true, -2}};
    for (const Case& k : cases) {
        Keys({Down, Enter});
        Type(k.text);
        if (!k.chosen) Keys({Esc});
        int channel = -1, id = -1;
        const bool chosen = AskRescanTarget(*controller, channel, id);
        EXPECT_EQ(chosen, k.chosen) << "'" << k.text << "'";
        if (chosen) {
            EXPECT_EQ(channel, 1) << k.text;
            EXPECT_EQ(id, k.id) << k.text;
        }
    }
}

TEST_F(DeviceScreensTest, RescanLineAsksAgainUntilAValidIdThenRescansIt) {
    Open("default");
    Keys({twin::KEY_END, Up, Enter, Down, Enter});
    Type("x");
    Type("-1");
    Type("16");
    Type("4");
    Keys({Esc});
    ConfigurePhysicalDevices(*controller);
    EXPECT_TRUE(rec.EverShown(" Select scan ID on "));
    // Only id 4 was rescanned: the requests are those of one rescan of that id.
    const auto rescans = Firmware(kRescanId);
    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(controller->RescanId(1, 4, false));
    const auto once = Firmware(kRescanId);
    ASSERT_FALSE(once.empty());
    ASSERT_EQ(rescans.size(), once.size());
    for (size_t i = 0; i < once.size(); ++i) EXPECT_EQ(DataOf(rescans[i]), DataOf(once[i]));
}

}  // namespace
}  // namespace textconsole::screens
