// A remote console whose server stops and runs again, its logical window open: the loss is
// said once, before anything is asked; the shown configuration stays; once the server answers,
// the console logs in again by itself with the login it was given, and asks for one only when
// the server refuses that.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiconsole/logical/log_doc.h"
#include "guiconsole/logical/log_view.h"
#include "guiconsole/shared/access_control_dlg.h"
#include "guiconsole/shared/resource_ids.h"
#include "guiconsole/testing/selection_fixture.h"
#include "platform/gui/gui_test_support.h"

namespace guiconsole {
namespace {

constexpr UINT kF5 = VK_F1 + 4;
constexpr uint32_t kNotConnected = 0x40002749;  // the network's code: no connection
constexpr uint32_t kAccessDenied = 0x20000005;  // the server's own refusal
constexpr char kLost[] = "The connection to the machine was lost.";

class RemoteReturnTest : public SelectionFixture {
protected:
    // Started on the profile's remote machine, logged in, the logical window open.
    void StartLoggedIn(const std::string& password = "secret") {
        ProfileFile p(root_.Path() / "brimlet+.INI");
        ASSERT_TRUE(p.Write("Controller", "Protocol", scripted::kName));
        ASSERT_TRUE(p.Write("Controller", "Address", "alpha"));
        ASSERT_TRUE(p.Write("Controller", "UserName", "admin"));
        ASSERT_TRUE(p.WriteInt("Controller", "CtrNo", 0));
        dialogs_.Expect([](CDialog& d) {
            d.SetDlgItemText(IDC_ACCESS_PASSWORD, "secret");
            DialogDriver::PressOK(d);
        });
        scripted::Host alpha{"alpha"};
        alpha.password = password;
        Start({alpha});
        ASSERT_NE(SelectedController, nullptr);
        log_ = dynamic_cast<CLogView*>(OpenWindow(ID_VIEW_LOGICAL, "Logical Configuration"));
        ASSERT_NE(log_, nullptr);
        ASSERT_TRUE(Shows("Array Drive 1"));
        shownNodes_ = log_->GetDocument()->m_items.Count();
    }
    bool Shows(const std::string& title) const {
        const CLogDoc& doc = *log_->GetDocument();
        for (size_t i = 0; i < doc.m_items.Count(); ++i)
            if (doc.m_items[i].title == title) return true;
        return false;
    }
    void StopServer() {
        scripted::DropSessions(kNotConnected);
        scripted::SetOpenResult("alpha", kNotConnected);
    }
    size_t BoxesSaying(const std::string& text) const {
        size_t n = 0;
        for (const RecordedMessageBox& b : boxes_.Boxes()) n += b.text == text;
        return n;
    }

    CLogView* log_ = nullptr;
    size_t shownNodes_ = 0;
};

TEST_F(RemoteReturnTest, TheLossIsSaidBeforeAnyLoginAndTheServerBackIsLoggedInAgainByItself) {
    StartLoggedIn();
    const size_t asked = dialogs_.Seen().size();
    StopServer();
    guitest::PressKey(*log_, kF5);
    EXPECT_EQ(dialogs_.Seen().size(), asked) << "a login asked of a server that does not answer";
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, kLost);
    EXPECT_EQ(log_->GetDocument()->m_items.Count(), shownNodes_) << "the shown configuration was dropped";
    EXPECT_TRUE(Shows("Array Drive 1"));
    guitest::PressKey(*log_, kF5);
    EXPECT_EQ(boxes_.Boxes().size(), 1u) << "the loss was said again";
    EXPECT_EQ(dialogs_.Seen().size(), asked);

    scripted::SetOpenResult("alpha", 0);
    guitest::PressKey(*log_, kF5);
    EXPECT_EQ(dialogs_.Seen().size(), asked) << "the login was asked again";
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
    ASSERT_NE(SelectedController, nullptr) << "not logged in again";
    EXPECT_FALSE(SelectedController->devices.empty());
    EXPECT_TRUE(Shows("Array Drive 1"));
    EXPECT_EQ(log_->GetDocument()->m_items.Count(), shownNodes_);
    EXPECT_EQ(scripted::OpenPasswords().back(), "secret");
}

// The server runs again and refuses the login it was given: it answers, so the login is asked,
// once, with the user name preset; cancelled, the shown configuration stays.
TEST_F(RemoteReturnTest, AServerThatRefusesTheKeptLoginAsksForOneOnce) {
    StartLoggedIn();
    StopServer();
    guitest::PressKey(*log_, kF5);
    ASSERT_EQ(BoxesSaying(kLost), 1u);
    const size_t asked = dialogs_.Seen().size();
    scripted::SetOpenResult("alpha", kAccessDenied);
    std::string presetName;
    dialogs_.Expect([&](CDialog& d) {
        presetName = d.GetDlgItemText(IDC_ACCESS_NAME);
        DialogDriver::PressCancel(d);
    });
    guitest::PressKey(*log_, kF5);
    EXPECT_EQ(dialogs_.Seen().size(), asked + 1);
    EXPECT_EQ(presetName, "admin");
    const size_t opens = scripted::OpenPasswords().size();
    guitest::PressKey(*log_, kF5);
    EXPECT_EQ(dialogs_.Seen().size(), asked + 1) << "asked again after a Cancel";
    EXPECT_EQ(scripted::OpenPasswords().size(), opens) << "a refused login tried again by itself";
    EXPECT_TRUE(Shows("Array Drive 1")) << "the shown configuration was dropped";
}

}  // namespace
}  // namespace guiconsole
