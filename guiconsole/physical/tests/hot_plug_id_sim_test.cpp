// Hot Plug ID on the simulated controller: the IDs it reports free on a channel, less those
// a listed device (the controller's own included) holds.
#include "guiconsole/shared/hot_plug_dlgs.h"
#include "guiconsole/testing/phys_window_fixture.h"

namespace guiconsole::testing {
namespace {

TEST_F(PhysWindowTest, HotPlugIdListsTheFreeIdsOfTheChannel) {
    Open();
    std::vector<std::string> listed;
    dialogs_.Expect([&](CDialog& d) {
        for (int i = 0; i < d.GetItemCount(IDC_HOT_PLUG_LIST); ++i)
            listed.push_back(d.GetItemString(IDC_HOT_PLUG_LIST, i));
        EXPECT_EQ(d.GetCurSel(IDC_HOT_PLUG_LIST), 0);
        d.SetCurSel(IDC_HOT_PLUG_LIST, 1);
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    CHotPlugIdDlg dialog(0);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Channel 0 holds ids 0, 1, 2, 3, 5 and 6; the controller is 7.
    EXPECT_EQ(listed, (std::vector<std::string>{"4", "8", "9", "10", "11", "12", "13", "14", "15"}));
    EXPECT_EQ(dialog.m_freeIds, (std::vector<int>{4, 8, 9, 10, 11, 12, 13, 14, 15, -1}));
    EXPECT_EQ(dialog.m_listIndex, 8) << "the chosen ID";
    EXPECT_TRUE(boxes_.Boxes().empty());
}

}  // namespace
}  // namespace guiconsole::testing
