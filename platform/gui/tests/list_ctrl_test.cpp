/*
 * Runs one dialog template with a report list and an icon list through scripted modal sessions.
 * The dialog fills both lists as it opens, the driver's callback inspects and selects items while
 * DoModal is running, and pressing OK makes the dialog gather the selection, which the test reads
 * afterwards. The second test opens the same template with a plain CDialog to try the failing
 * paths. A callback has to be queued before DoModal, which does not return until the dialog ends.
 */
#include "platform/gui/list_ctrl.h"

#include <gtest/gtest.h>

#include "platform/gui/dialog.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/message_box.h"
#include "platform/gui/resources.h"
#include "platform/gui/tests/png_writer.h"

namespace {

constexpr UINT kListDialog = 310;
constexpr UINT kReport = 1162;
constexpr UINT kIcons = 1167;
constexpr UINT kImages = 9100;

class ListDialog : public CDialog {
public:
    ListDialog() : CDialog(kListDialog) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        images.Create(kImages, 16, 16);
        report.Attach(*this, kReport);
        icons.Attach(*this, kIcons);
        icons.SetImageList(&images);
        // Columns come before rows, because setting the text of a column that does not exist
        // fails.
        report.InsertColumn(0, "Drive", 60);
        report.InsertColumn(1, "Capacity", 80);
        for (int i = 0; i < 3; ++i) {
            const int row = report.InsertItem(i, ("Host " + std::to_string(i)).c_str());
            // Row 1 gets 100 * (1 + 1), so "200 MB", and item data 11. The data differ from the
            // row index, so a mix-up of the two shows.
            report.SetItemText(row, 1, (std::to_string(100 * (i + 1)) + " MB").c_str());
            report.SetItemData(row, uintptr_t(10 + i));
            icons.InsertItem(i, ("Disk " + std::to_string(i)).c_str(), i % 2);
        }
        return TRUE;
    }
    void OnOK() override {
        // Each search starts after the index passed in; -1 starts before the first item and is
        // also the answer when no selected item is left. This runs before the base class ends the
        // dialog.
        for (int i = icons.GetNextItem(-1, LVNI_SELECTED); i != -1; i = icons.GetNextItem(i, LVNI_SELECTED))
            chosen.push_back(i);
        CDialog::OnOK();
    }
    CImageList images;
    CListCtrl report;
    CListCtrl icons;
    std::vector<int> chosen;
};

class ListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        // The left 16 columns are red and the right 16 blue: cut at 16 by 16, the bitmap gives the
        // two images the test counts.
        std::vector<COLORREF> pixels(32 * 16, RGB(255, 0, 0));
        for (int y = 0; y < 16; ++y)
            for (int x = 16; x < 32; ++x) pixels[size_t(y * 32 + x)] = RGB(0, 0, 255);
        // Static because the span below points into its bytes. It is encoded on the first SetUp
        // and reused after that.
        static const std::vector<uint8_t> png = guitest::EncodePng(32, 16, pixels);
        static const BitmapResource bitmaps[] = {{kImages, std::span<const uint8_t>(png)}};
        resources::RegisterBitmaps(bitmaps);
        static const DialogResource dialogs[] = {{kListDialog,
                                                  "New Host Drive",
                                                  {{ControlKind::ListReport, kReport},
                                                   {ControlKind::ListIcon, kIcons, "", false, 0, true},
                                                   {ControlKind::Button, IDOK, "OK"},
                                                   {ControlKind::Button, IDCANCEL, "Cancel"}}}};
        resources::RegisterDialogs(dialogs);
    }
    MessageBoxRecorder boxes_;
    DialogDriver driver_;
};

TEST_F(ListCtrlTest, ReportColumnsIconsAndSeveralSelectedItems) {
    ListDialog dialog;
    driver_.Expect([](CDialog& d) {
        auto& list = dynamic_cast<ListDialog&>(d);
        ASSERT_TRUE(list.report.IsAttached());
        ASSERT_TRUE(list.icons.IsAttached());
        EXPECT_EQ(list.images.GetImageCount(), 2);
        EXPECT_EQ(list.report.GetItemCount(), 3);
        EXPECT_EQ(list.report.GetItemText(2, 0), "Host 2");
        EXPECT_EQ(list.report.GetItemText(1, 1), "200 MB");
        EXPECT_EQ(list.report.GetItemData(2), 12u);
        EXPECT_FALSE(list.report.SetItemText(1, 5, "x")) << "no such column";
        EXPECT_FALSE(list.report.SetItemText(9, 0, "x")) << "no such item";
        EXPECT_EQ(list.icons.GetItemImage(1), 1);
        // A missing item gives -1, which keeps it apart from image index 0.
        EXPECT_EQ(list.icons.GetItemImage(9), -1);
        EXPECT_EQ(list.icons.GetNextItem(-1, LVNI_SELECTED), -1);
        ASSERT_TRUE(list.icons.SetItemState(0, true));
        ASSERT_TRUE(list.icons.SetItemState(2, true));
        EXPECT_EQ(list.icons.GetSelectedCount(), 2);
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.chosen, (std::vector<int>{0, 2}));
}

TEST_F(ListCtrlTest, AMissingImageBitmapOrControlFails) {
    CImageList none;
    EXPECT_FALSE(none.Create(4242, 16, 16));
    EXPECT_FALSE(none.Create(kImages, 0, 16));
    CDialog dialog(kListDialog);
    driver_.Expect([](CDialog& d) {
        CListCtrl list;
        EXPECT_FALSE(list.Attach(d, IDOK)) << "a button is no list";
        EXPECT_FALSE(list.Attach(d, 4242));
        // Both Attach calls failed, so there is no control to insert into and the result is -1
        // instead of a row.
        EXPECT_EQ(list.InsertItem(0, "x"), -1);
        DialogDriver::PressCancel(d);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

}  // namespace
