#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "guiconsole/selection/contr_doc.h"
#include "guiconsole/selection/contr_view.h"
#include "guiconsole/selection/sockets_dlg.h"
#include "guiconsole/shared/access_control_dlg.h"
#include "guiconsole/shared/resource_ids.h"
#include "guiconsole/testing/selection_fixture.h"
#include "platform/gui/cursor.h"
#include "platform/gui/edit_control.h"
#include "platform/gui/gui_test_support.h"
#include "simulator/controller_ports.h"
#include "simulator/sim_api.h"

namespace guiconsole {
namespace {

constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class ContrViewTest : public SelectionFixture {
protected:
    CContrView& View() {
        CView* v = OpenWindow(ID_VIEW_CONTROLLER, "Select Controller");
        EXPECT_NE(v, nullptr);
        return *dynamic_cast<CContrView*>(v);
    }
    CContrDoc& Doc() { return *View().GetDocument(); }
    // The centre of the first item of that kind and index, in client coordinates.
    CPoint Centre(ContrItemKind kind, int index) {
        for (const ContrItem& i : Doc().Items)
            if (i.kind == kind && i.index == index) {
                const CPoint scroll = View().GetDeviceScrollPosition();
                return {(i.icon.left + i.icon.right) / 2 - scroll.x, (i.icon.top + i.icon.bottom) / 2 - scroll.y};
            }
        ADD_FAILURE() << "no item " << kind << "/" << index;
        return {-100, -100};
    }
    void DoubleClickItem(ContrItemKind kind, int index) { guitest::DoubleClick(View(), Centre(kind, index)); }
    // Local transport, its machine and controller 0, by the mouse.
    void SelectLocalController() {
        DoubleClickItem(CONTR_TRANSPORT, 0);
        DoubleClickItem(CONTR_HOST, 0);
        DoubleClickItem(CONTR_CONTROLLER, 0);
    }
    int ItemIndex(ContrItemKind kind, int index) {
        for (size_t i = 0; i < Doc().Items.size(); ++i)
            if (Doc().Items[i].kind == kind && Doc().Items[i].index == index) return int(i);
        return -1;
    }
    // Opens the four windows that depend on the selection.
    void OpenDependentWindows() {
        for (UINT id : {ID_VIEW_PHYSICAL, ID_VIEW_LOGICAL, ID_VIEW_STATISTICS, ID_VIEW_EVENTS})
            Frame().OnViewWindow(id);
        guitest::ProcessEvents();
        ASSERT_EQ(OpenWindowCount(), 5);
    }
};

TEST_F(ContrViewTest, DoubleClicksSelectTransportHostAndController) {
    Start();
    ASSERT_EQ(Doc().Items.size(), 2u);  // the two transports
    DoubleClickItem(CONTR_TRANSPORT, 0);
    ASSERT_NE(SelectedTransport, nullptr);
    EXPECT_EQ(SelectedTransport->Name(), kLocalTransport);
    EXPECT_EQ(SelectedHost, nullptr);
    DoubleClickItem(CONTR_HOST, 0);
    ASSERT_NE(SelectedHost, nullptr);
    EXPECT_EQ(SelectedHost->Name(), "Local_Sys");
    EXPECT_EQ(SelectedController, nullptr);
    DoubleClickItem(CONTR_CONTROLLER, 0);
    ASSERT_NE(SelectedController, nullptr);
    EXPECT_FALSE(SelectedController->devices.empty()) << "rescanned";
    EXPECT_EQ(Doc().Items[size_t(ItemIndex(CONTR_CONTROLLER, 0))].current, 1);
    EXPECT_TRUE(boxes_.Boxes().empty());
    // Beside an icon nothing happens.
    model::CController* before = SelectedController;
    guitest::DoubleClick(View(), {5, 5});
    guitest::DoubleClick(View(), {100, 46});
    EXPECT_EQ(SelectedController, before);
    EXPECT_EQ(Doc().Items[size_t(ItemIndex(CONTR_CONTROLLER, 0))].current, 1);
}

// The controller leaves its port and comes back while its machine is chosen: the handle the
// machine was opened with stays dead, so choosing the controller opens access anew and
// selects it, without a word.
TEST_F(ContrViewTest, AControllerBackOnItsPortIsReachedAgain) {
    Start();
    DoubleClickItem(CONTR_TRANSPORT, 0);
    DoubleClickItem(CONTR_HOST, 0);
    ASSERT_NE(SelectedHost, nullptr);
    std::string error;
    ASSERT_EQ(sim::RemoveControllerFromPort(0, &error), sim::PortChange::Done) << error;
    ASSERT_EQ(sim::PutControllerOnPort(0, 0, &error), sim::PortChange::Done) << error;
    DoubleClickItem(CONTR_CONTROLLER, 0);
    ASSERT_NE(SelectedController, nullptr) << "not reached again";
    EXPECT_FALSE(SelectedController->devices.empty()) << "rescanned";
    EXPECT_TRUE(boxes_.Boxes().empty()) << boxes_.Boxes().front().text;
}

TEST_F(ContrViewTest, EveryActionClosesTheFourDependentWindows) {
    Start({{"alpha"}});
    SelectLocalController();
    OpenDependentWindows();
    DoubleClickItem(CONTR_CONTROLLER, 0);
    EXPECT_EQ(OpenWindowCount(), 1);
    EXPECT_NE(SelectedController, nullptr) << "a rescan of the selected controller keeps it";
    // Cancelled Sockets dialog: the windows close all the same, the selection stays.
    OpenDependentWindows();
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    DoubleClickItem(CONTR_TRANSPORT, 1);
    EXPECT_EQ(OpenWindowCount(), 1);
    EXPECT_EQ(dialogs_.Seen(), (std::vector<UINT>{IDD_SOCKETS}));
    EXPECT_EQ(SelectedTransport->Name(), kLocalTransport);
    EXPECT_NE(SelectedController, nullptr);
}

TEST_F(ContrViewTest, TabReachesEveryItemAndEnterActsOnReachableOnes) {
    Start({{"alpha"}, {"silent", false}});
    // Over the scripted transport: TCP/IP with an empty name lists every host.
    dialogs_.Expect([](CDialog& d) { EXPECT_TRUE(DialogDriver::PressOK(d)); });
    DoubleClickItem(CONTR_TRANSPORT, 1);
    ASSERT_EQ(SelectedTransport->Name(), scripted::kName);
    ASSERT_EQ(Doc().Items.size(), 4u);
    // Tab from none: every item in turn, the silent host too, then round again.
    for (int expected : {0, 1, 2, 3, 0}) {
        guitest::PressKey(View(), VK_TAB);
        EXPECT_EQ(Doc().FocusItem, expected);
    }
    guitest::PressKey(View(), VK_TAB);
    guitest::PressKey(View(), VK_TAB);
    guitest::PressKey(View(), VK_TAB);
    ASSERT_EQ(Doc().Items[3].unreachable, 1);
    guitest::PressKey(View(), VK_RETURN);
    EXPECT_EQ(SelectedHost, nullptr) << "Enter on an unreachable host does nothing";
    EXPECT_TRUE(dialogs_.Seen().size() == 1u);
    guitest::DoubleClick(View(), Centre(CONTR_HOST, 1));
    EXPECT_EQ(SelectedHost, nullptr) << "nor does a double click";
    // Enter on the first transport acts as a double click on it.
    while (Doc().FocusItem != 0) guitest::PressKey(View(), VK_TAB);
    guitest::PressKey(View(), VK_RETURN);
    EXPECT_EQ(SelectedTransport->Name(), kLocalTransport);
}

TEST_F(ContrViewTest, CrossCursorOnlyOverReachableIcons) {
    Start({{"alpha"}, {"silent", false}});
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressOK(d); });
    DoubleClickItem(CONTR_TRANSPORT, 1);
    guitest::MoveMouse(View(), Centre(CONTR_HOST, 0));
    EXPECT_EQ(WindowCursor(View()), CursorShape::Cross);
    guitest::MoveMouse(View(), Centre(CONTR_HOST, 1));
    EXPECT_EQ(WindowCursor(View()), CursorShape::Arrow);
    guitest::MoveMouse(View(), Centre(CONTR_TRANSPORT, 0));
    EXPECT_EQ(WindowCursor(View()), CursorShape::Cross);
    guitest::MoveMouse(View(), {120, 10});
    EXPECT_EQ(WindowCursor(View()), CursorShape::Arrow);
}

// ---- drawing ----

TEST_F(ContrViewTest, TheMapRendered) {
    Start();
    SelectLocalController();
    guitest::PressKey(View(), VK_TAB);  // focus on the first transport
    const guitest::Picture p = guitest::Render(View());
    CBitmap transport;
    ASSERT_TRUE(transport.LoadBitmap(IDB_TRANSPORT));
    const guitest::Picture icon = guitest::FromBitmap(transport);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(p.At(30 + x, 30 + y), icon.At(x, y)) << x << "," << y;
    // One-pixel grey connectors: transport line, the transport's stub and the host's stub to its controller.
    // (Beside the hatched bands, which cover the ends.)
    EXPECT_EQ(p.Count(kGrey, {70, 46, 112, 47}), 42);
    EXPECT_EQ(p.At(112, 46), kGrey);
    EXPECT_EQ(p.Count(kGrey, {70, 45, 113, 46}), 0);
    EXPECT_EQ(p.Count(kGrey, {200, 46, 288, 47}), 88);
    // Hatched band round the current items (transport, host, controller), not round the other transport.
    for (int x : {30, 162, 294}) EXPECT_GT(p.Count(kBlack, {x - 4, 26, x + 36, 30}), 5) << x;
    EXPECT_EQ(p.Count(kBlack, {26, 103, 66, 107}), 0);
    // The dotted focus line one pixel outside the transport's icon: every other pixel.
    EXPECT_EQ(p.At(29, 29) == kBlack, true);
    // Labels centred one pixel below the icons (the second transport: no tracker there).
    const int labelInk = p.Count(kBlack, {0, 140, 92, 160});
    EXPECT_GT(labelInk, 10);
    EXPECT_EQ(p.Count(kBlack, {0, 139, 92, 140}), 0) << "the text's top is one pixel below the icon";
    const int left = p.Count(kBlack, {0, 140, 46, 160}), right = p.Count(kBlack, {46, 140, 92, 160});
    EXPECT_LT(std::abs(left - right), labelInk / 2);
}

// The hatched band round the selected transport, host and controller leaves their labels as
// they stand without it: no hatch pixel inside the label's ink.
TEST_F(ContrViewTest, HatchedFramesLeaveTheLabelsReadable) {
    Start();
    SelectLocalController();
    CMDIChildWnd* window = ChildNamed("Select Controller");
    ASSERT_NE(window, nullptr);
    guitest::SaveShot(*window, "selection_window");
    const guitest::Picture framed = guitest::Render(View());
    std::vector<CRect> icons;
    for (ContrItem& item : Doc().Items)
        if (item.current) {
            icons.push_back(item.icon);
            item.current = 0;
        }
    ASSERT_EQ(icons.size(), 3u) << "transport, host and controller selected";
    Doc().FocusItem = -1;
    View().Invalidate();
    const guitest::Picture plain = guitest::Render(View());
    for (const CRect& icon : icons) {
        // The label's ink without the band: its bounding box below the icon.
        CRect ink{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int y = icon.bottom + 1; y < icon.bottom + 16; ++y)
            for (int x = std::max(0, icon.left - 60); x < icon.right + 60; ++x)
                if (plain.At(x, y) == kBlack) {
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x + 1);
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y + 1);
                }
        ASSERT_LT(ink.left, ink.right) << "no label under the icon at " << icon.left << "," << icon.top;
        int differing = 0;
        for (int y = ink.top; y < ink.bottom; ++y)
            for (int x = ink.left; x < ink.right; ++x) differing += framed.At(x, y) != plain.At(x, y);
        EXPECT_EQ(differing, 0) << "the band covers the label under the icon at " << icon.left << "," << icon.top;
    }
}

TEST_F(ContrViewTest, TrackersStayOnTheirIconsWhenScrolled) {
    Start({{"h0"}, {"h1"}, {"h2"}, {"h3"}, {"h4"}, {"h5"}});
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressOK(d); });
    DoubleClickItem(CONTR_TRANSPORT, 1);
    ASSERT_EQ(Doc().Height, 107 + 5 * 77 + 54);
    ChildNamed("Select Controller")->MoveWindow({0, 0, 300, 200});
    guitest::ProcessEvents();
    View().ScrollToPosition({0, 300});
    guitest::ProcessEvents();
    ASSERT_GT(View().GetDeviceScrollPosition().y, 0);
    const guitest::Picture p = guitest::Render(View());
    // The selected transport (second, at y 107) keeps its hatched band in the logical drawing.
    EXPECT_GT(p.Count(kBlack, {26, 103, 66, 107}), 5);
    const int shifted = 107 + View().GetDeviceScrollPosition().y;
    EXPECT_EQ(p.Count(kBlack, {26, shifted - 4, 66, shifted}), 0);
}

TEST_F(ContrViewTest, AMissingPictureSkipsItsItem) {
    Start();
    ContrItem& item = Doc().Items[1];
    item.bitmap = 9999;
    View().Invalidate();
    const guitest::Picture p = guitest::Render(View());
    EXPECT_EQ(p.Count(kBlack, {0, 103, 120, 160}), 0) << "neither picture nor label";
    EXPECT_GT(p.Count(kBlack, {0, 62, 120, 80}), 0) << "the other transport is drawn";
}

// ---- the scripted transport: dialogs, messages and the selection they leave ----

TEST_F(ContrViewTest, SocketsDialog) {
    Start({{"alpha"}, {"beta"}});
    dialogs_.Expect([](CDialog& d) {
        EXPECT_EQ(d.GetCheckedRadio(IDC_SOCKETS_TCPIP), 0);
        EXPECT_TRUE(d.IsDlgItemEnabled(IDC_SOCKETS_ADDRESS));
        TypeIntoEdit(d, IDC_SOCKETS_ADDRESS, "0123456789abcdef");
        EXPECT_EQ(d.GetDlgItemText(IDC_SOCKETS_ADDRESS), "0123456789abcde") << "the 16th character is refused";
        d.SetDlgItemText(IDC_SOCKETS_ADDRESS, "beta");
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    DoubleClickItem(CONTR_TRANSPORT, 1);
    EXPECT_EQ(scripted::EnumerateRequests(), (std::vector<std::string>{"beta"}));
    ASSERT_EQ(SelectedTransport->hosts.size(), 1u);
    // SPX/IPX: the address is disabled and ignored; every server is listed.
    dialogs_.Expect([](CDialog& d) {
        d.SetDlgItemText(IDC_SOCKETS_ADDRESS, "beta");
        d.ClickButton(IDC_SOCKETS_SPXIPX);
        EXPECT_FALSE(d.IsDlgItemEnabled(IDC_SOCKETS_ADDRESS));
        d.ClickButton(IDC_SOCKETS_TCPIP);
        EXPECT_TRUE(d.IsDlgItemEnabled(IDC_SOCKETS_ADDRESS));
        d.ClickButton(IDC_SOCKETS_SPXIPX);
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    DoubleClickItem(CONTR_TRANSPORT, 1);
    EXPECT_EQ(scripted::EnumerateRequests().back(), "");
    EXPECT_EQ(SelectedTransport->hosts.size(), 2u);
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ContrViewTest, LoginsAndTheirMessages) {
    Start({{"alpha", true, "admin", "secret", {0, 0, 0}}, {"empty", true, "admin", "secret", {}}});
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressOK(d); });
    DoubleClickItem(CONTR_TRANSPORT, 1);
    // Access Control shows protocol and machine; a wrong password is refused and the host restored.
    dialogs_.Expect([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_ACCESS_PROTOCOL), scripted::kName);
        EXPECT_EQ(d.GetDlgItemText(IDC_ACCESS_MACHINE), "alpha");
        EXPECT_TRUE(IsEditPassword(d, IDC_ACCESS_PASSWORD));
        EXPECT_EQ(d.GetDlgItemText(IDC_ACCESS_NAME), "");
        d.SetDlgItemText(IDC_ACCESS_NAME, "admin");
        d.SetDlgItemText(IDC_ACCESS_PASSWORD, "wrong");
        DialogDriver::PressOK(d);
    });
    DoubleClickItem(CONTR_HOST, 0);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "Access denied!");
    EXPECT_EQ(SelectedHost, nullptr);
    // The right login lists three controllers.
    dialogs_.Expect([](CDialog& d) {
        d.SetDlgItemText(IDC_ACCESS_NAME, "admin");
        d.SetDlgItemText(IDC_ACCESS_PASSWORD, "secret");
        DialogDriver::PressOK(d);
    });
    DoubleClickItem(CONTR_HOST, 0);
    ASSERT_NE(SelectedHost, nullptr);
    EXPECT_EQ(SelectedHost->controllers.size(), 3u);
    EXPECT_EQ(Doc().Height, 107 + 77 * 3 + 54);
    // A host without controllers.
    dialogs_.Expect([](CDialog& d) {
        d.SetDlgItemText(IDC_ACCESS_NAME, "admin");
        d.SetDlgItemText(IDC_ACCESS_PASSWORD, "secret");
        DialogDriver::PressOK(d);
    });
    DoubleClickItem(CONTR_HOST, 1);
    ASSERT_EQ(boxes_.Boxes().size(), 2u);
    EXPECT_EQ(boxes_.Boxes()[1].text, "No Controller found!");
    EXPECT_EQ(SelectedHost->Name(), "empty");
    // A transport that finds nobody.
    scripted::SetHosts({});
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressOK(d); });
    DoubleClickItem(CONTR_TRANSPORT, 1);
    ASSERT_EQ(boxes_.Boxes().size(), 3u);
    EXPECT_EQ(boxes_.Boxes()[2].text, "No Server found!");
    EXPECT_EQ(SelectedTransport->Name(), scripted::kName);
    EXPECT_EQ(SelectedHost, nullptr);
}

// The server stops while its machine is chosen and runs again: it knows the session no more,
// so every request fails with the network's code until a new login. Choosing the controller
// asks for the login again (its password empty: none is kept) and, given it, selects the
// controller; a cancelled login leaves none selected and asks again the next time.
TEST_F(ContrViewTest, AServerBackAfterItStoppedAsksForTheLoginAgain) {
    Start({{"alpha"}});
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressOK(d); });
    DoubleClickItem(CONTR_TRANSPORT, 1);
    auto login = [](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_ACCESS_MACHINE), "alpha");
        EXPECT_EQ(d.GetDlgItemText(IDC_ACCESS_PASSWORD), "") << "a password kept";
        d.SetDlgItemText(IDC_ACCESS_NAME, "admin");
        d.SetDlgItemText(IDC_ACCESS_PASSWORD, "secret");
        DialogDriver::PressOK(d);
    };
    dialogs_.Expect(login);
    DoubleClickItem(CONTR_HOST, 0);
    DoubleClickItem(CONTR_CONTROLLER, 0);
    ASSERT_NE(SelectedController, nullptr);
    ASSERT_EQ(scripted::OpenPasswords(), (std::vector<std::string>{"secret"}));

    constexpr uint32_t kNotConnected = 0x40002749;
    scripted::DropSessions(kNotConnected);
    dialogs_.Expect([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_ACCESS_PASSWORD), "");
        DialogDriver::PressCancel(d);
    });
    DoubleClickItem(CONTR_CONTROLLER, 0);
    EXPECT_EQ(dialogs_.Pending(), 0u) << "no login asked";
    EXPECT_EQ(SelectedController, nullptr);
    EXPECT_TRUE(boxes_.Boxes().empty()) << boxes_.Boxes().front().text;
    EXPECT_EQ(scripted::OpenPasswords().size(), 1u) << "opened without a login";

    dialogs_.Expect(login);
    DoubleClickItem(CONTR_CONTROLLER, 0);
    EXPECT_EQ(dialogs_.Pending(), 0u) << "no login asked";
    ASSERT_NE(SelectedController, nullptr) << "not reached again";
    EXPECT_FALSE(SelectedController->devices.empty()) << "rescanned";
    EXPECT_EQ(scripted::OpenPasswords(), (std::vector<std::string>{"secret", "secret"}));
    EXPECT_TRUE(boxes_.Boxes().empty()) << boxes_.Boxes().front().text;
}

// Firmware older than the library supports: the machine has no controller to offer.
TEST_F(ContrViewTest, AControllerOfTooOldFirmwareIsNotListed) {
    std::string error;
    ASSERT_TRUE(sim::SeedSample("oldfw", &error)) << error;
    Start();
    DoubleClickItem(CONTR_TRANSPORT, 0);
    DoubleClickItem(CONTR_HOST, 0);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "No Controller found!");
    ASSERT_NE(SelectedHost, nullptr);
    EXPECT_EQ(SelectedHost->Name(), "Local_Sys");
    EXPECT_TRUE(SelectedHost->controllers.empty());
    EXPECT_EQ(SelectedController, nullptr);
    EXPECT_EQ(ItemIndex(CONTR_CONTROLLER, 0), -1);
    EXPECT_EQ(Doc().Items[size_t(ItemIndex(CONTR_HOST, 0))].current, 1);
}

// While a box is open the window repaints from its items: they must match the lists then.
TEST_F(ContrViewTest, TheMapIsRebuiltBeforeEachBox) {
    Start({{"alpha", true, "admin", "secret", {0, 0}}, {"beta", true, "admin", "secret", {0, 0, 0}}});
    const auto login = [](CDialog& d) {
        d.SetDlgItemText(IDC_ACCESS_NAME, "admin");
        d.SetDlgItemText(IDC_ACCESS_PASSWORD, "secret");
        DialogDriver::PressOK(d);
    };
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressOK(d); });
    DoubleClickItem(CONTR_TRANSPORT, 1);
    dialogs_.Expect(login);
    DoubleClickItem(CONTR_HOST, 1);
    DoubleClickItem(CONTR_CONTROLLER, 2);
    ASSERT_NE(SelectedController, nullptr);
    int checked = 0;
    boxes_.WhileOpen([&](const RecordedMessageBox&) {
        guitest::Render(View());  // under ASan: no read of a freed host or controller
        for (const ContrItem& i : Doc().Items) EXPECT_TRUE(ContrItemLabel(i).has_value()) << i.kind << "/" << i.index;
        EXPECT_EQ(SelectedHost, nullptr);
        EXPECT_EQ(SelectedController, nullptr);
        ++checked;
    });
    scripted::SetHosts({});
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressOK(d); });
    DoubleClickItem(CONTR_TRANSPORT, 1);
    EXPECT_EQ(checked, 1);
    boxes_.WhileOpen(nullptr);
}

// A failed login on the selected host empties its controllers: the selected one goes with them.
TEST_F(ContrViewTest, AccessDeniedOnTheSelectedHostDropsItsController) {
    Start({{"alpha", true, "admin", "secret", {0, 0}}});
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressOK(d); });
    DoubleClickItem(CONTR_TRANSPORT, 1);
    dialogs_.Expect([](CDialog& d) {
        d.SetDlgItemText(IDC_ACCESS_NAME, "admin");
        d.SetDlgItemText(IDC_ACCESS_PASSWORD, "secret");
        DialogDriver::PressOK(d);
    });
    DoubleClickItem(CONTR_HOST, 0);
    DoubleClickItem(CONTR_CONTROLLER, 1);
    ASSERT_NE(SelectedController, nullptr);
    dialogs_.Expect([](CDialog& d) {
        d.SetDlgItemText(IDC_ACCESS_NAME, "admin");
        d.SetDlgItemText(IDC_ACCESS_PASSWORD, "wrong");
        DialogDriver::PressOK(d);
    });
    boxes_.WhileOpen([&](const RecordedMessageBox&) { guitest::Render(View()); });
    DoubleClickItem(CONTR_HOST, 0);
    boxes_.WhileOpen(nullptr);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "Access denied!");
    ASSERT_NE(SelectedHost, nullptr);
    EXPECT_EQ(SelectedController, nullptr);
    guitest::Render(View());
}

// Start-up reconnects to a machine that needs a login with the profile's user name.
TEST_F(ContrViewTest, StartUpAsksForTheLoginWithTheProfilesUserName) {
    ProfileFile p(root_.Path() / "brimlet+.INI");
    ASSERT_TRUE(p.Write("Controller", "Protocol", scripted::kName));
    ASSERT_TRUE(p.Write("Controller", "Address", "alpha"));
    ASSERT_TRUE(p.Write("Controller", "UserName", "admin"));
    ASSERT_TRUE(p.WriteInt("Controller", "CtrNo", 0));
    dialogs_.Expect([](CDialog& d) {
        EXPECT_EQ(d.TemplateId(), IDD_ACCESS_CONTROL);
        EXPECT_EQ(d.GetDlgItemText(IDC_ACCESS_NAME), "admin");
        EXPECT_EQ(d.GetDlgItemText(IDC_ACCESS_MACHINE), "alpha");
        d.SetDlgItemText(IDC_ACCESS_PASSWORD, "secret");
        DialogDriver::PressOK(d);
    });
    Start({{"alpha"}});
    ASSERT_NE(SelectedController, nullptr);
    EXPECT_EQ(SelectedHost->Name(), "alpha");
}

}  // namespace
}  // namespace guiconsole
