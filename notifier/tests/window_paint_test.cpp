// mavrel's window shows its program icon in the middle of the client area, also after a resize.
#include "notifier/tests/notifier_fixture.h"

#include "platform/gui/dc.h"

namespace notifier::testing {
namespace {

using WindowPaintTest = NotifierTest;

// Renders the client area and looks for the icon's picture in it. Half of the spare space must lie
// on the left and above, rounded down: a client 131 wide and an icon 32 wide give (131 - 32) / 2 =
// 49.
void ExpectIconCentred(CMavrelWnd& window) {
    CBitmap icon;
    ASSERT_TRUE(icon.LoadBitmap(IDI_MAVREL));
    const guitest::Picture picture = guitest::FromBitmap(icon);
    const guitest::Picture client = guitest::RenderClientArea(window);
    ASSERT_GT(client.width, picture.width);
    ASSERT_GT(client.height, picture.height);
    const std::vector<CPoint> found = guitest::FindPicture(picture, client);
    // None would mean a missing or covered icon, two an old one left behind by a resize.
    ASSERT_EQ(found.size(), 1u) << "client area " << client.width << "x" << client.height;
    EXPECT_EQ(found[0].x, (client.width - picture.width) / 2);
    EXPECT_EQ(found[0].y, (client.height - picture.height) / 2);
    // Around it the button face, not the dark ground of an empty child-window area.
    EXPECT_EQ(client.At(1, 1), client.At(client.width - 2, client.height - 2));
    EXPECT_NE(client.At(1, 1), picture.At(1, 1));
}

TEST_F(WindowPaintTest, TheWindowIs140By120Pixels) {
    ASSERT_TRUE(Start());
    window_->ShowWindow(SW_SHOWNORMAL);
    guitest::ProcessEvents();
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(window_->GetWindowPlacement(&placement));
    // The size of the whole window with its frame, not of the client area.
    EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, 140);
    EXPECT_EQ(placement.rcNormalPosition.bottom - placement.rcNormalPosition.top, 120);
    ExpectIconCentred(*window_);
}

TEST_F(WindowPaintTest, TheIconStandsInTheMiddleOfTheClientAreaAlsoAfterAResize) {
    ASSERT_TRUE(Start());
    window_->ShowWindow(SW_SHOWNORMAL);
    guitest::ProcessEvents();
    ExpectIconCentred(*window_);

    window_->MoveWindow({0, 0, 400, 300});
    guitest::ProcessEvents();
    const CRect client = window_->GetMDIClientRect();
    // Wider than the whole window was at the start, so the resize has reached the client area
    // before the icon is looked for.
    EXPECT_GT(client.Width(), 300);
    ExpectIconCentred(*window_);
}

}  // namespace
}  // namespace notifier::testing
