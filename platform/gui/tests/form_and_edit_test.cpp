/*
 * Drives a form view and a modal dialog built from resource tables, without a user. The fixture
 * registers both layouts before each test, and windows are then created by resource id and their
 * controls addressed by control id. Form tests call the window directly, while the dialog test
 * hands its steps to a DialogDriver because DoModal does not return until the dialog ends. Forms
 * are made with new, ended with DestroyWindow and not touched afterwards.
 */
#include <gtest/gtest.h>

#include "platform/gui/cursor.h"
#include "platform/gui/dialog.h"
#include "platform/gui/edit_control.h"
#include "platform/gui/file_drop.h"
#include "platform/gui/form_view.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/list_ctrl.h"
#include "platform/gui/resources.h"

namespace {

constexpr UINT kForm = 310;
constexpr UINT kList = 1;
constexpr UINT kFirst = 2;
constexpr UINT kSecond = 3;
constexpr UINT kFormDialog = 311;
// These share a dialog with the IDOK and IDCANCEL buttons, so their ids must differ from both.
constexpr UINT kName = 4;
constexpr UINT kSecret = 5;

// Counts the commands its two buttons send, so a test can tell a click that ran its handler from
// one that was refused.
class Form : public CFormView {
public:
    Form() : CFormView(kForm) {
        MapCommand(kFirst, [this] { ++first; });
        MapCommand(kSecond, [this] { ++second; });
    }
    int first = 0;
    int second = 0;
};

class FormAndEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        // Static, so the table is built once and outlives SetUp, although the registration is
        // repeated for each test.
        static const DialogResource dialogs[] = {{kForm,
                                                  "",
                                                  {{ControlKind::ListReport, kList},
                                                   {ControlKind::Button, kFirst, "&Load"},
                                                   {ControlKind::Button, kSecond, "Save &As"}}},
                                                 {kFormDialog,
                                                  "Login",
                                                  {{ControlKind::Label, 0, "Name:"},
                                                   {ControlKind::Edit, kName},
                                                   {ControlKind::Label, 0, "Password:"},
                                                   {ControlKind::Edit, kSecret},
                                                   {ControlKind::Button, IDOK, "OK"},
                                                   {ControlKind::Button, IDCANCEL, "Cancel"}}}};
        resources::RegisterDialogs(dialogs);
    }
};

TEST_F(FormAndEditTest, FormButtonsAreCommandsAndItsListTakesAListControl) {
    Form* form = new Form();
    ASSERT_TRUE(form->Create(nullptr));
    // The lookup ignores the mnemonic mark: the resource says "Save &As".
    EXPECT_EQ(form->ButtonWithText("Save As"), kSecond);
    EXPECT_TRUE(form->ClickButton(kFirst));
    EXPECT_TRUE(form->ClickButton(kFirst));
    EXPECT_TRUE(form->ClickButton(kSecond));
    EXPECT_EQ(form->first, 2);
    EXPECT_EQ(form->second, 1);
    // A disabled button refuses the click, and the count stays at 1.
    form->EnableDlgItem(kSecond, false);
    EXPECT_FALSE(form->ClickButton(kSecond));
    EXPECT_EQ(form->second, 1);
    EXPECT_FALSE(form->ClickButton(99));
    CListCtrl list;
    ASSERT_TRUE(list.Attach(*form, kList));
    // Attaching depends on the kind of control, not just on a known id: kFirst is a button.
    EXPECT_FALSE(CListCtrl().Attach(*form, kFirst));
    CImageList icons;
    ASSERT_TRUE(icons.Create(16, 16));
    EXPECT_EQ(icons.Add(CImageList::SystemIcon::Error), 0);
    EXPECT_EQ(icons.Add(CImageList::SystemIcon::Information), 1);
    EXPECT_EQ(icons.GetImageCount(), 2);
    EXPECT_NE(icons.Image(1), nullptr);
    list.SetImageList(&icons);
    list.InsertColumn(0, "Sev.", 35);
    // The last argument is an index into the image list, so 1 picks the Information icon added
    // second.
    EXPECT_EQ(list.InsertItem(0, "", 1), 0);
    EXPECT_EQ(list.GetItemImage(0), 1);
    EXPECT_EQ(form->SetTimer(7, 1500), 7u);
    EXPECT_EQ(form->TimerInterval(7), 1500u);
    EXPECT_EQ(form->TimerInterval(8), 0u);
    SetWindowCursor(*form, CursorShape::Cross);
    EXPECT_EQ(WindowCursor(*form), CursorShape::Cross);
    SetWindowCursor(*form, CursorShape::Arrow);
    EXPECT_EQ(WindowCursor(*form), CursorShape::Arrow);
    form->DestroyWindow();
}

TEST_F(FormAndEditTest, EditLimitsAndMaskedInput) {
    DialogDriver driver;
    CDialog dialog(kFormDialog);
    // The steps are queued before DoModal, since they need the running dialog. The last one must
    // close it, or DoModal would not return.
    driver.Expect([](CDialog& d) {
        EXPECT_TRUE(LimitEditText(d, kName, 3));
        EXPECT_TRUE(SetEditPassword(d, kSecret));
        EXPECT_FALSE(LimitEditText(d, 99, 3));
        // With the limit at 3, the fourth typed character is dropped.
        TypeIntoEdit(d, kName, "abcd");
        EXPECT_EQ(d.GetDlgItemText(kName), "abc");
        TypeIntoEdit(d, kSecret, "hidden words");
        // Masking changes only what is shown; the text reads back as typed.
        EXPECT_EQ(d.GetDlgItemText(kSecret), "hidden words");
        EXPECT_TRUE(IsEditPassword(d, kSecret));
        EXPECT_FALSE(IsEditPassword(d, kName));
        DialogDriver::PressCancel(d);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(FormAndEditTest, FileDropsReachTheHandlerWithLocalPaths) {
    Form* form = new Form();
    ASSERT_TRUE(form->Create(nullptr));
    EXPECT_FALSE(DeliverFileDrop(*form, {"/tmp/a.evt"})) << "not accepted before it is asked for";
    std::vector<std::string> got;
    ASSERT_TRUE(DragAcceptFiles(*form, [&](const std::vector<std::string>& p) { got = p; }));
    EXPECT_TRUE(DeliverFileDrop(*form, {"/tmp/a.evt", "/tmp/b c.evt"}));
    // The handler overwrites its result on each call, so finding both paths proves they came in
    // one call, the one with a space intact.
    EXPECT_EQ(got, (std::vector<std::string>{"/tmp/a.evt", "/tmp/b c.evt"}));
    form->DestroyWindow();
}

}  // namespace
