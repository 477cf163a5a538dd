#include "platform/gui/popup_menu.h"

#include <gtest/gtest.h>

#include "platform/gui/tests/framework_fixture.h"

namespace guitest::fixture {
namespace {

TEST_F(FrameworkTest, PopupsRunTheirRulesWhenTheyOpenAndRunTheChosenCommand) {
    PopupMenuScript script;
    script.Choose(kAppCommand);
    const int before = TheLog().updateRuns;
    EXPECT_EQ(TrackPopupMenu(kFrameResource, 0, {10, 10}, Frame()), kAppCommand);
    EXPECT_EQ(TheLog().updateRuns, before + 1);
    EXPECT_EQ(TheLog().events, std::vector<std::string>{"app"});
    ASSERT_EQ(script.Shown().size(), 1u);
    const auto& items = script.Shown()[0];
    ASSERT_EQ(items.size(), 3u);  // the separator is no item
    EXPECT_EQ(items[0].text, "Frame");
    EXPECT_TRUE(items[1].enabled);
    EXPECT_FALSE(items[2].enabled) << "no handler: grey";
    // ... but the item after it says where it stood, as the menu bar shows it.
    EXPECT_FALSE(items[0].separatorBefore);
    EXPECT_FALSE(items[1].separatorBefore);
    EXPECT_TRUE(items[2].separatorBefore);

    // A greyed item, no choice, and popups that do not exist run nothing.
    script.Choose(kUnhandled);
    EXPECT_EQ(TrackPopupMenu(kFrameResource, 0, {10, 10}, Frame()), 0u);
    EXPECT_EQ(TrackPopupMenu(kFrameResource, 0, {10, 10}, Frame()), 0u);
    EXPECT_EQ(TrackPopupMenu(kFrameResource, 7, {10, 10}, Frame()), 0u);
    EXPECT_EQ(TrackPopupMenu(4242, 0, {10, 10}, Frame()), 0u);
    EXPECT_EQ(TheLog().events.size(), 1u);
}

}  // namespace
}  // namespace guitest::fixture
