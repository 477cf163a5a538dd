// The events window while its controller leaves its port and comes back: the loss is said
// once, the log and the list stay as they were, and the first poll after the return opens
// the controller anew and catches up on what it raised meanwhile.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "access/byte_order.h"
#include "guiconsole/events/event_doc.h"
#include "guiconsole/events/event_ids.h"
#include "guiconsole/events/event_view.h"
#include "guiconsole/shared/resource_ids.h"
#include "guiconsole/testing/selection_fixture.h"
#include "simulator/controller_ports.h"
#include "simulator/event_api.h"

namespace guiconsole {
namespace {

namespace fs = std::filesystem;

sim::EventBytes TextEvent(uint16_t code, const char* text) {
    sim::EventBytes r{};
    ctrlaccess::PutU16(r, 10, ctrlaccess::EVENT_ASYNC);
    ctrlaccess::PutU16(r, 12, code);
    for (size_t i = 0; text[i] && 38 + i < r.size() - 1; ++i) r[38 + i] = uint8_t(text[i]);
    return r;
}

class EventWindowReturnTest : public SelectionFixture {
protected:
    void SetUp() override {
        SelectionFixture::SetUp();
        previous_ = fs::current_path();
        fs::current_path(root_.Path());
        ProfileFile p(root_.Path() / "brimlet+.INI");
        ASSERT_TRUE(p.Write("Controller", "Protocol", kLocalTransport));
        ASSERT_TRUE(p.Write("Controller", "Address", "Local_Sys"));
        ASSERT_TRUE(p.WriteInt("Controller", "CtrNo", 0));
        ASSERT_TRUE(sim::ClearEvents(-1));
    }
    void TearDown() override {
        SelectionFixture::TearDown();
        fs::current_path(previous_);
    }
    CEventView& View() {
        if (!view_) view_ = dynamic_cast<CEventView*>(OpenWindow(ID_VIEW_EVENTS, "Controller Events"));
        EXPECT_NE(view_, nullptr);
        return *view_;
    }
    CEventDoc& Doc() { return *View().GetDocument(); }
    static size_t LogRecords() { return size_t(fs::file_size("tezevt.tmp") / 302); }
    size_t BoxesSaying(const std::string& text) const {
        size_t n = 0;
        for (const RecordedMessageBox& b : boxes_.Boxes()) n += b.text == text;
        return n;
    }

    fs::path previous_;
    CEventView* view_ = nullptr;
};

constexpr char kLost[] = "The controller does not answer.";

TEST_F(EventWindowReturnTest, TheLossIsSaidOnceAndThePollAfterTheReturnCatchesUp) {
    ASSERT_TRUE(sim::InjectEvent(0, TextEvent(1, "before")));
    Start();
    ASSERT_EQ(Doc().Records.size(), 1u);
    ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
    for (int tick = 0; tick < 3; ++tick) EXPECT_TRUE(View().FireTimer(EVENT_TIMER_ID));
    EXPECT_EQ(BoxesSaying(kLost), 1u);
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
    // Clear Log while the controller is away re-logs nothing: the log keeps what it holds.
    ASSERT_TRUE(View().ClickButton(IDC_EVENT_CLEAR_LOG));
    EXPECT_EQ(LogRecords(), 1u) << "the log was emptied while the controller was away";
    EXPECT_EQ(Doc().Records.size(), 1u);

    ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
    ASSERT_TRUE(sim::InjectEvent(0, TextEvent(2, "after")));
    EXPECT_TRUE(View().FireTimer(EVENT_TIMER_ID));
    EXPECT_EQ(boxes_.Boxes().size(), 1u) << "a box after the return";
    ASSERT_NE(SelectedController, nullptr);
    EXPECT_EQ(Doc().Records.size(), 2u) << "the event raised while the window was away is missing";
    EXPECT_EQ(LogRecords(), 2u);
    EXPECT_EQ(View().List().GetItemCount(), 2);

    // Clear Log re-logs what the controller holds: both events.
    ASSERT_TRUE(View().ClickButton(IDC_EVENT_CLEAR_LOG));
    EXPECT_EQ(LogRecords(), 2u);
    EXPECT_EQ(Doc().Records.size(), 2u);
}

// Clear Log given first after the return, before any poll found the loss: it reads what the
// controller holds through access opened anew, and empties nothing.
TEST_F(EventWindowReturnTest, ClearLogAfterTheReturnRelogsWhatTheControllerHolds) {
    ASSERT_TRUE(sim::InjectEvent(0, TextEvent(1, "before")));
    Start();
    ASSERT_EQ(Doc().Records.size(), 1u);
    ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
    EXPECT_TRUE(View().FireTimer(EVENT_TIMER_ID));
    ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
    ASSERT_TRUE(sim::InjectEvent(0, TextEvent(2, "after")));
    ASSERT_TRUE(View().ClickButton(IDC_EVENT_CLEAR_LOG));
    EXPECT_EQ(LogRecords(), 2u);
    EXPECT_EQ(Doc().Records.size(), 2u);
    EXPECT_EQ(BoxesSaying(kLost), 1u);
}

// Clear Events given first after the return: it clears the buffer of the controller opened
// anew, with no box.
TEST_F(EventWindowReturnTest, ClearEventsAfterTheReturnReachesTheController) {
    ASSERT_TRUE(sim::InjectEvent(0, TextEvent(1, "before")));
    Start();
    ASSERT_EQ(Doc().Records.size(), 1u);
    ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
    ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
    ASSERT_TRUE(View().ClickButton(IDC_EVENT_CLEAR_EVENTS));
    for (const RecordedMessageBox& b : boxes_.Boxes()) ADD_FAILURE() << "a box: " << b.text;
    EXPECT_TRUE(sim::ListEvents(0).value_or(std::vector<sim::StoredEvent>(1)).empty()) << "the buffer was not cleared";
    ASSERT_NE(SelectedController, nullptr);
}

}  // namespace
}  // namespace guiconsole
