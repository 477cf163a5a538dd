// Removing a pool hot fix drive another program removed while this console's list was open:
// the controller's refusal becomes words, and the list comes back as the configuration now is.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

const char* const kGone = "The Logical Drive 8 is no longer a hot fix drive !";
const char* const kList = " Select Hot Fix Drive to be removed ";
// A second pool hot fix drive on the free disk, beside the sample's drive 8.
const char* const kSecondPool =
    "\n[logical 0 9]\nkind = disk\ndisks = 0:4\nname = \"LD_009\"\nformat_reserve = yes\npool_hot_fix = yes\n";

// The two lists that remove a pool hot fix drive: an array drive's and a RAID-1 drive's.
struct RemovalScreen {
    const char* name;
    bool (*run)(model::CController& c);
};
const RemovalScreen kScreens[] = {
    {"ArrayDrive", [](model::CController& c) { return DetachArrayHotFix(c, c.FindArrayDrive(1), true); }},
    {"MirrorDrive", [](model::CController& c) { return DropPoolHotFix(c, c.FindMirrorDrive(5), true); }},
};
void PrintTo(const RemovalScreen& screen, std::ostream* out) { *out << screen.name; }

class HotFixRemovalTest : public ScreenFixture, public ::testing::WithParamInterface<RemovalScreen> {
protected:
    // The other program, on the same machine, removes the first pool hot fix drive (LD_008)
    // after this console read the configuration.
    void OtherRemovesDrive8() {
        model::CController other(0, 0, model::HostInfoBlock{});
        ASSERT_EQ(other.status, 0u);
        ASSERT_TRUE(other.Rescan());
        Keys({Enter, 'y'});
        ASSERT_TRUE(DetachArrayHotFix(other, 0, true));
        ASSERT_LT(other.FindLogicalDrive(8), 0);
        rec.screens.clear();
    }
    bool IsPool(int number) const {
        const int at = controller->FindLogicalDrive(static_cast<uint16_t>(number));
        return at >= 0 && controller->logicalDrives[static_cast<size_t>(at)].IsPoolHotFix();
    }
    // No screen gave the controller's code.
    void ExpectNoCode() const {
        EXPECT_FALSE(rec.EverShown("0xfff1")) << Screens();
        EXPECT_FALSE(rec.EverShown("COMMON ERROR")) << Screens();
        EXPECT_FALSE(rec.EverShown("Return code")) << Screens();
    }
};

TEST_P(HotFixRemovalTest, RemovedMeanwhileSaysSoAndGivesTheFreshList) {
    Open("default", {{kArraySection, std::string(kSecondPool) + kArraySection}});
    ASSERT_TRUE(IsPool(8));
    ASSERT_TRUE(IsPool(9));
    OtherRemovesDrive8();
    // LD_008, first of the stale list; the box; then the list again, left.
    Keys({Enter, 'y', Enter, Esc});
    EXPECT_TRUE(GetParam().run(*controller));
    const int gone = rec.FirstReadShowing(kGone);
    ASSERT_GE(gone, 0) << Screens();
    EXPECT_TRUE(rec.EverShown("Another program removed it meanwhile.")) << Screens();
    ExpectNoCode();
    const int again = rec.FirstReadShowing(kList, static_cast<size_t>(gone) + 1);
    ASSERT_GE(again, 0) << Screens();
    const auto& shownAgain = rec.screens[static_cast<size_t>(again)];
    auto holds = [&](const char* text) {
        return std::any_of(shownAgain.begin(), shownAgain.end(),
                           [&](const std::string& row) { return row.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(holds("LD_009")) << Screens();
    EXPECT_FALSE(holds("LD_008")) << Screens();
    // The refused removal took nothing else: LD_009 is still the pool's.
    EXPECT_TRUE(IsPool(9));
    EXPECT_LT(controller->FindLogicalDrive(8), 0);
}

TEST_P(HotFixRemovalTest, LastOneRemovedMeanwhileEndsInNoDrives) {
    Open("default");
    OtherRemovesDrive8();
    Keys({Enter, 'y', Enter, Enter});
    EXPECT_TRUE(GetParam().run(*controller));
    const int gone = rec.FirstReadShowing(kGone);
    ASSERT_GE(gone, 0) << Screens();
    ExpectNoCode();
    EXPECT_GE(rec.FirstReadShowing("No Drives found !", static_cast<size_t>(gone) + 1), 0) << Screens();
}

INSTANTIATE_TEST_SUITE_P(Lists, HotFixRemovalTest, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<RemovalScreen>& shown) { return shown.param.name; });

}  // namespace
}  // namespace textconsole::screens
