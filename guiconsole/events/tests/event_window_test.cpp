#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include "access/byte_order.h"
#include "guiconsole/events/event_doc.h"
#include "guiconsole/events/event_file.h"
#include "guiconsole/events/event_ids.h"
#include "guiconsole/events/event_view.h"
#include "guiconsole/shared/resource_ids.h"
#include "guiconsole/testing/selection_fixture.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/file_drop.h"
#include "platform/gui/gui_test_support.h"
#include "platform/machine/file_size_limit.h"
#include "platform/machine/machine_root.h"
#include "simulator/event_api.h"
#include "simulator/sim_api.h"

namespace guiconsole {
namespace {

namespace fs = std::filesystem;

// An event with its own text (type 1, descriptor flag 0) of an adapter and code.
sim::EventBytes OwnTextEvent(uint16_t adapter, uint16_t code, const char* text) {
    sim::EventBytes r{};
    ctrlaccess::PutU16(r, 10, ctrlaccess::EVENT_ASYNC);
    ctrlaccess::PutU16(r, 12, code);
    ctrlaccess::PutU16(r, 18, adapter);
    for (size_t i = 0; text[i] && 38 + i < r.size() - 1; ++i) r[38 + i] = uint8_t(text[i]);
    return r;
}

std::vector<uint8_t> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Five records of an older file, each byte known.
std::vector<uint8_t> OldRecords() {
    std::vector<uint8_t> old(5 * 302);
    for (size_t i = 0; i < old.size(); ++i) old[i] = uint8_t(i * 7);
    return old;
}

// Runs `write` in a process whose files may not grow past `bytes`: its first write beyond
// them kills it (SIGXFSZ), as a crash half way through a save would.
[[noreturn]] void DieWritingPast(rlim_t bytes, const std::function<void()>& write) {
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit noCore{0, 0};
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_CORE, &noCore);
    setrlimit(RLIMIT_FSIZE, &limit);
    write();
    std::_Exit(0);
}

// The size of the file in the current directory whose name starts with `prefix` (a write's
// temporary file); 0 when there is none.
uintmax_t PartWritten(const std::string& prefix) {
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) return entry.file_size();
    return 0;
}

class EventWindowTest : public SelectionFixture {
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
    // The window's title changes while it shows a file: the view is kept once found.
    CEventView& View() {
        if (!view_) view_ = dynamic_cast<CEventView*>(OpenWindow(ID_VIEW_EVENTS, "Controller Events"));
        EXPECT_NE(view_, nullptr);
        return *view_;
    }
    CEventDoc& Doc() { return *View().GetDocument(); }
    size_t LogRecords() { return Bytes(root_.Path() / "tezevt.tmp").size() / 302; }
    // Ten events of 302 bytes each in the controller's buffer and in the window.
    void StartWithTenEvents() {
        for (uint16_t code = 1; code <= 10; ++code) ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, code, "new")));
        Start();
        ASSERT_EQ(Doc().Records.size(), 10u);
    }
    fs::path previous_;
    CEventView* view_ = nullptr;
};

TEST_F(EventWindowTest, PollsLogEachEventOnce) {
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, 1, "first")));
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, 2, "second")));
    Start();
    ASSERT_NE(SelectedController, nullptr);
    ASSERT_EQ(Doc().Records.size(), 2u);
    EXPECT_EQ(LogRecords(), 2u);
    EXPECT_TRUE(View().FireTimer(EVENT_TIMER_ID));
    EXPECT_EQ(LogRecords(), 2u) << "a second poll adds nothing";
    EXPECT_EQ(Doc().Records.size(), 2u);
    const uint32_t serial = SelectedController->info.serialNumber();
    for (const EventFileRecord& r : Doc().Records) EXPECT_EQ(RecordTag(r), serial);
    EXPECT_EQ(View().List().GetItemCount(), 2);
    EXPECT_EQ(View().List().GetItemText(0, 1), "0");
}

TEST(EventLogDuplicates, TenSecondsOffCountsAsLoggedElevenDoesNot) {
    EventFileRecord event{};
    ctrlaccess::PutU32(event, 12, 5000);  // time
    ctrlaccess::PutU16(event, 18, 3);     // type
    event[30] = 'x';                      // the event's own bytes
    EventFileRecord logged = event;
    SetRecordTag(logged, 77);
    for (int shift : {10, -10, 11, -11, 0}) {
        SCOPED_TRACE(shift);
        EventFileRecord moved = logged;
        ctrlaccess::PutU32(moved, 12, uint32_t(5000 + shift));
        EXPECT_EQ(IsLoggedDuplicate(moved, event, 77), std::abs(shift) <= 10);
    }
    EXPECT_FALSE(IsLoggedDuplicate(logged, event, 78)) << "logged for another controller";
    EventFileRecord otherType = logged;
    ctrlaccess::PutU16(otherType, 18, 4);
    EXPECT_FALSE(IsLoggedDuplicate(otherType, event, 77));
    EventFileRecord otherText = logged;
    otherText[30] = 'y';
    EXPECT_FALSE(IsLoggedDuplicate(otherText, event, 77));
}

// The same through the window's polls. The event's time is the library's clock less the age
// the simulator gives by its own clock: two reads of two clocks may fall a second apart, so
// the shifts keep a second away from the ten-second bound the test above checks exactly.
TEST_F(EventWindowTest, ALoggedEventWithinTenSecondsIsNotLoggedAgain) {
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, 1, "one")));
    Start();
    View();
    ASSERT_EQ(LogRecords(), 1u);
    const std::vector<uint8_t> logged = Bytes("tezevt.tmp");
    for (int shift : {9, -9, 12, -12}) {
        SCOPED_TRACE(shift);
        std::vector<uint8_t> moved = logged;
        ctrlaccess::PutU32(moved, 12, uint32_t(int64_t(ctrlaccess::GetU32(moved, 12)) + shift));
        WriteBytes("tezevt.tmp", moved);
        ASSERT_TRUE(Doc().PollEvents());
        EXPECT_EQ(LogRecords(), std::abs(shift) <= 10 ? 1u : 2u);
    }
}

TEST_F(EventWindowTest, EachControllerShowsOnlyItsOwnLogRecords) {
    Start();
    const uint32_t serial = SelectedController->info.serialNumber();
    const int number = SelectedController->number;
    std::vector<EventFileRecord> log;
    const auto add = [&](uint32_t tag, uint16_t type, uint16_t adapter, uint32_t time) {
        EventFileRecord r{};
        SetRecordTag(r, tag);
        ctrlaccess::PutU32(r, 12, time);
        ctrlaccess::PutU16(r, 18, type);
        ctrlaccess::PutU16(r, 26, adapter);
        ctrlaccess::PutU16(r, 20, uint16_t(log.size()));  // tells them apart
        log.push_back(r);
    };
    add(serial, 1, uint16_t(number), 100);      // 0 shown
    add(serial + 1, 1, uint16_t(number), 200);  // 1 another controller's
    add(serial, 2, 7, 300);                     // 2 a driver event of another adapter: shown
    add(serial, 1, 7, 400);                     // 3 another adapter: left out
    add(serial, 1, uint16_t(number), 300);      // 4 same time as 2, later in the log: before it
    WriteBytes("tezevt.tmp", EncodeEventFile(log));
    ASSERT_TRUE(Doc().PollEvents());
    std::vector<uint16_t> order;
    for (const EventFileRecord& r : Doc().Records) order.push_back(ctrlaccess::GetU16(r, 20));
    EXPECT_EQ(order, (std::vector<uint16_t>{4, 2, 0}));
}

TEST_F(EventWindowTest, WithoutAutoLogSaveTheBufferInReverseOrder) {
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, 1, "a")));
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(5, 2, "other adapter")));
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, 3, "c")));
    Start();
    Doc().AutoLogSave = 0;
    fs::remove("tezevt.tmp");
    ASSERT_TRUE(Doc().PollEvents());
    std::vector<uint16_t> codes;
    for (const EventFileRecord& r : Doc().Records) codes.push_back(ctrlaccess::GetU16(r, 20));
    EXPECT_EQ(codes, (std::vector<uint16_t>{3, 1}));
    EXPECT_FALSE(fs::exists("tezevt.tmp"));
}

TEST_F(EventWindowTest, ClearLogRelogsAndClearEventsEmptiesTheBuffer) {
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, 1, "a")));
    Start();
    ASSERT_TRUE(View().IsWindow());
    WriteBytes("tezevt.tmp", std::vector<uint8_t>(302 * 3, 0));  // other records
    ASSERT_TRUE(View().ClickButton(IDC_EVENT_CLEAR_LOG));
    EXPECT_EQ(LogRecords(), 1u);
    ASSERT_TRUE(View().ClickButton(IDC_EVENT_CLEAR_EVENTS));
    EXPECT_TRUE(sim::ListEvents(0)->empty());
    EXPECT_EQ(Doc().Records.size(), 1u) << "the log keeps what it saw";
}

// The controller refuses to clear its buffer: the refusal is shown, and the events stay, in the
// buffer and in the list.
TEST_F(EventWindowTest, ARefusedClearEventsIsShown) {
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, 1, "a")));
    Start();
    ASSERT_TRUE(View().IsWindow());
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::ReturnCode, 1, 0xEA}));
    ASSERT_TRUE(View().ClickButton(IDC_EVENT_CLEAR_EVENTS));
    ASSERT_TRUE(sim::ClearFaults());
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "Error 0x100000ea occurred\nDevice Driver: Error 0xea");
    EXPECT_EQ(sim::ListEvents(0).value_or(std::vector<sim::StoredEvent>{}).size(), 1u) << "the buffer keeps its event";
    EXPECT_EQ(Doc().Records.size(), 1u);
}

TEST_F(EventWindowTest, AnUnopenableLogWarnsOnceAndKeepsTheList) {
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, 1, "a")));
    fs::create_directory("tezevt.tmp");  // cannot be opened as a file
    Start();
    View();
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_NE(boxes_.Boxes()[0].text.find("Unable to open file"), std::string::npos);
    EXPECT_NE(boxes_.Boxes()[0].text.find("tezevt.tmp"), std::string::npos);
    EXPECT_FALSE(Doc().PollEvents());
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
}

TEST_F(EventWindowTest, FilesLoadAndSave) {
    Start();
    CEventDoc& doc = Doc();
    FileDialogScript files;
    const auto load = [&](const std::vector<uint8_t>& bytes) {
        WriteBytes("in.evt", bytes);
        files.Answer((root_.Path() / "in.evt").string());
        View().ClickButton(IDC_EVENT_LOAD);
        return doc.Records.size();
    };
    EXPECT_EQ(load(std::vector<uint8_t>(303, 1)), 1u);
    EXPECT_EQ(load(std::vector<uint8_t>(301, 1)), 0u);
    files.Answer((root_.Path() / "empty.evt").string());
    View().ClickButton(IDC_EVENT_SAVE_AS);
    EXPECT_TRUE(fs::exists("empty.evt"));
    EXPECT_EQ(fs::file_size("empty.evt"), 0u);
    // Random records: load, show, save byte for byte.
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(302 * 5);
    for (uint8_t& b : bytes) b = uint8_t(random());
    ctrlaccess::PutU32(bytes, 0, 7);  // severity 7: the information icon
    EXPECT_EQ(load(bytes), 5u);
    EXPECT_EQ(View().List().GetItemCount(), 5);
    EXPECT_EQ(View().List().GetItemImage(0), 2);
    files.Answer((root_.Path() / "out.evt").string());
    View().ClickButton(IDC_EVENT_SAVE_AS);
    EXPECT_EQ(Bytes("out.evt"), bytes);
    ASSERT_GE(files.Requests().size(), 2u);
    EXPECT_EQ(files.Requests()[0].filter, "Event log (*.evt)|*.evt|All Files (*.*)|*.*||");
    EXPECT_EQ(files.Requests().back().initialName, "tezevt.evt");
    // A loaded file stays through polls, named in the title, until Clear Events.
    EXPECT_TRUE(View().FireTimer(EVENT_TIMER_ID));
    EXPECT_EQ(doc.Records.size(), 5u);
    EXPECT_EQ(doc.GetTitle(), "Controller Events - in.evt");
    View().ClickButton(IDC_EVENT_CLEAR_EVENTS);
    EXPECT_EQ(doc.GetTitle(), "Controller Events");
    EXPECT_TRUE(doc.Records.empty());
    // An unwritable target and a missing file say so, naming the file.
    boxes_.Clear();
    files.Answer((root_.Path() / "nodir" / "x.evt").string());
    View().ClickButton(IDC_EVENT_SAVE_AS);
    files.Answer((root_.Path() / "missing.evt").string());
    View().ClickButton(IDC_EVENT_LOAD);
    ASSERT_EQ(boxes_.Boxes().size(), 2u);
    EXPECT_NE(boxes_.Boxes()[0].text.find("x.evt"), std::string::npos);
    EXPECT_NE(boxes_.Boxes()[1].text.find("missing.evt"), std::string::npos);
}

// Save As and Clear Log killed while they write leave the file they replace as it was. The
// journal keeps one entry per file, so that only the event files grow past the limit.
TEST_F(EventWindowTest, SaveAsAndClearLogKilledWhileWritingLeaveTheOldFileWhole) {
    GTEST_FLAG_SET(death_test_style, "fast");
    std::string machine = *platform::machine::ReadWholeFile("controllers.txt", 1 << 20);
    const size_t limitAt = machine.find("journal_limit = ");
    ASSERT_NE(limitAt, std::string::npos);
    machine.replace(limitAt, machine.find('\n', limitAt) - limitAt, "journal_limit = 1");
    ASSERT_TRUE(platform::machine::WriteFileAtomic("controllers.txt", machine));
    ASSERT_NO_FATAL_FAILURE(StartWithTenEvents());
    const std::vector<uint8_t> old = OldRecords();
    WriteBytes("old.evt", old);
    FileDialogScript files;
    files.Answer((root_.Path() / "old.evt").string());
    constexpr rlim_t kLimit = 2048;  // of the 3020 bytes of ten records
    EXPECT_EXIT(DieWritingPast(kLimit, [&] { View().ClickButton(IDC_EVENT_SAVE_AS); }),
                testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(Bytes("old.evt"), old) << "Save As killed half way";
    EXPECT_EQ(PartWritten(".old.evt."), kLimit) << "killed while it wrote the new records";
    WriteBytes("tezevt.tmp", old);
    EXPECT_EXIT(DieWritingPast(kLimit, [&] { View().ClickButton(IDC_EVENT_CLEAR_LOG); }),
                testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(Bytes("tezevt.tmp"), old) << "Clear Log killed half way";
    EXPECT_EQ(PartWritten(".tezevt.tmp."), kLimit);
    // Not killed, both are replaced whole.
    files.Answer((root_.Path() / "old.evt").string());
    ASSERT_TRUE(View().ClickButton(IDC_EVENT_SAVE_AS));
    EXPECT_EQ(Bytes("old.evt"), EncodeEventFile(Doc().Records));
    ASSERT_TRUE(View().ClickButton(IDC_EVENT_CLEAR_LOG));
    EXPECT_EQ(LogRecords(), 10u);
    EXPECT_EQ(Doc().Records.size(), 10u);
    EXPECT_TRUE(boxes_.Boxes().empty());
}

// Save As and Clear Log that fail part way (a full disk) leave the file as it was and say which
// and why; a file replaced keeps its mode, a new one gets the usual mode under the umask.
TEST_F(EventWindowTest, SaveAsAndClearLogThatFailKeepTheFileAndItsMode) {
    ASSERT_NO_FATAL_FAILURE(StartWithTenEvents());
    const std::vector<uint8_t> old = OldRecords();
    WriteBytes("old.evt", old);
    WriteBytes("tezevt.tmp", old);
    ASSERT_EQ(::chmod("old.evt", 0640), 0);
    ASSERT_EQ(::chmod("tezevt.tmp", 0644), 0);
    FileDialogScript files;
    files.Answer((root_.Path() / "old.evt").string());
    {
        platform::machine::ScopedFileSizeLimit full(2048);  // of the 3020 bytes of ten records
        ASSERT_TRUE(full.Active());
        ASSERT_TRUE(View().ClickButton(IDC_EVENT_SAVE_AS));
        ASSERT_TRUE(View().ClickButton(IDC_EVENT_CLEAR_LOG));
    }
    EXPECT_EQ(Bytes("old.evt"), old);
    EXPECT_EQ(Bytes("tezevt.tmp"), old);
    ASSERT_EQ(boxes_.Boxes().size(), 2u);
    const std::string tooLarge = std::string(" (writing failed): ") + std::strerror(EFBIG);
    EXPECT_NE(boxes_.Boxes()[0].text.find("old.evt" + tooLarge), std::string::npos) << boxes_.Boxes()[0].text;
    EXPECT_NE(boxes_.Boxes()[1].text.find("tezevt.tmp" + tooLarge), std::string::npos) << boxes_.Boxes()[1].text;
    const auto modeOf = [](const char* name) {
        struct stat st {};
        return ::stat(name, &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    files.Answer((root_.Path() / "old.evt").string());
    ASSERT_TRUE(View().ClickButton(IDC_EVENT_SAVE_AS));
    ASSERT_TRUE(View().ClickButton(IDC_EVENT_CLEAR_LOG));
    EXPECT_EQ(LogRecords(), 10u);
    EXPECT_EQ(modeOf("old.evt"), 0640u);
    EXPECT_EQ(modeOf("tezevt.tmp"), 0644u) << "Clear Log keeps the log's mode";
    const mode_t umask = ::umask(022);
    files.Answer((root_.Path() / "fresh.evt").string());
    ASSERT_TRUE(View().ClickButton(IDC_EVENT_SAVE_AS));
    ::umask(umask);
    EXPECT_EQ(Bytes("fresh.evt"), EncodeEventFile(Doc().Records));
    EXPECT_EQ(modeOf("fresh.evt"), 0644u) << "a new file: 0666 under the umask";
}

TEST_F(EventWindowTest, SettingsDialog) {
    Start();
    CEventView& view = View();
    EXPECT_EQ(view.TimerInterval(EVENT_TIMER_ID), 20000u);
    const auto settings = [&](const char* seconds, bool accepted) {
        dialogs_.Expect([=](CDialog& d) {
            d.SetDlgItemText(IDC_EVENT_POLL_INTERVAL, seconds);
            EXPECT_EQ(DialogDriver::PressOK(d), accepted);
            if (!accepted) DialogDriver::PressCancel(d);
        });
        view.ClickButton(IDC_EVENT_SETTINGS);
    };
    settings("0", true);
    EXPECT_FALSE(view.HasTimer(EVENT_TIMER_ID));
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, 9, "late")));
    settings("5", true);
    EXPECT_EQ(view.TimerInterval(EVENT_TIMER_ID), 5000u);
    EXPECT_TRUE(Doc().Records.empty()) << "no poll at once";
    boxes_.Clear();
    settings("3601", false);
    EXPECT_EQ(view.EventPollInterval, 5);
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_TRUE(view.FireTimer(EVENT_TIMER_ID));
    EXPECT_EQ(Doc().Records.size(), 1u);
}

// Without a selected controller the dropped file's texts come from the same translation.
TEST_F(EventWindowTest, AFileDroppedWithoutAControllerShowsAtOnce) {
    ProfileFile(root_.Path() / "brimlet+.INI").WriteInt("Controller", "CtrNo", -1);
    Start();
    ASSERT_EQ(SelectedController, nullptr);
    EventFileRecord r{};
    ctrlaccess::PutU32(r, 0, 2);
    ctrlaccess::PutU32(r, 12, 741404948);
    ctrlaccess::PutU16(r, 18, ctrlaccess::EVENT_ASYNC);
    const char text[] = "dropped event";
    std::copy(text, text + sizeof text, r.begin() + 8 + 38);
    WriteBytes("dropped.evt", EncodeEventFile({r, r}));
    ASSERT_TRUE(DeliverFileDrop(Frame(), {(root_.Path() / "dropped.evt").string()}));
    guitest::ProcessEvents();
    CMDIChildWnd* child = ChildNamed("Controller Events - dropped.evt");
    ASSERT_NE(child, nullptr);
    auto* view = dynamic_cast<CEventView*>(child->GetActiveView());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->List().GetItemCount(), 2);
    EXPECT_EQ(view->List().GetItemText(0, 3), "Adapter 0, dropped event");
    EXPECT_TRUE(view->FireTimer(EVENT_TIMER_ID));
    EXPECT_EQ(view->List().GetItemCount(), 2);
}

TEST(EventTimeText, LocalTimeWithoutTheYear) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(EventTimeText(741404948), "Wed Jun 30 01:49:08");
    EXPECT_EQ(EventTimeText(0), "");
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// The same files through the toolkit's own dialogs, answered through their widgets.
TEST_F(EventWindowTest, SaveAsAndLoadThroughTheRealFileDialogs) {
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, 1, "first")));
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, 2, "second")));
    guitest::ClearQuitRequest();
    Start();
    ASSERT_EQ(Doc().Records.size(), 2u);
    guitest::ShownFileDialog shown;
    guitest::AnswerNextFileDialog((root_.Path() / "saved").string(), &shown);
    View().ClickButton(IDC_EVENT_SAVE_AS);
    ASSERT_TRUE(shown.answered);
    EXPECT_TRUE(shown.save);
    EXPECT_EQ(shown.title, "Save As");
    EXPECT_EQ(shown.name, "tezevt.evt");
    EXPECT_EQ(shown.filters, (std::vector<std::string>{"Event log (*.evt)", "All Files (*.*)"}));
    EXPECT_EQ(Bytes(root_.Path() / "saved.evt").size(), 2u * 302);

    WriteBytes(root_.Path() / "one.evt", std::vector<uint8_t>(302, 0));
    shown = {};
    guitest::AnswerNextFileDialog((root_.Path() / "one.evt").string(), &shown);
    View().ClickButton(IDC_EVENT_LOAD);
    EXPECT_FALSE(shown.save);
    EXPECT_EQ(shown.title, "Open");
    EXPECT_EQ(Doc().Records.size(), 1u);
    EXPECT_EQ(Doc().GetTitle(), "Controller Events - one.evt");
    // Esc in the dialog loads nothing.
    guitest::AnswerNextFileDialog("", &shown);
    View().ClickButton(IDC_EVENT_LOAD);
    EXPECT_EQ(Doc().Records.size(), 1u);
}

// Names typed without ".evt": Save As asks before it replaces ev.evt, Load opens one.evt.
TEST_F(EventWindowTest, NamesTypedWithoutTheirExtensionInTheRealFileDialogs) {
    ASSERT_TRUE(sim::InjectEvent(0, OwnTextEvent(0, 1, "first")));
    guitest::ClearQuitRequest();
    Start();
    WriteBytes(root_.Path() / "ev.evt", std::vector<uint8_t>(3 * 302, 9));
    guitest::ShownFileDialog kept, replaced, opened;
    guitest::AnswerNextFileDialog((root_.Path() / "ev").string(), &kept);
    View().ClickButton(IDC_EVENT_SAVE_AS);
    EXPECT_EQ(kept.question, "ev.evt already exists.\nDo you want to replace it?");
    EXPECT_EQ(Bytes(root_.Path() / "ev.evt").size(), 3u * 302) << "answered No";
    replaced.replace = true;
    guitest::AnswerNextFileDialog((root_.Path() / "ev").string(), &replaced);
    View().ClickButton(IDC_EVENT_SAVE_AS);
    EXPECT_EQ(replaced.question, kept.question);
    EXPECT_EQ(Bytes(root_.Path() / "ev.evt"), EncodeEventFile(Doc().Records));

    WriteBytes(root_.Path() / "one.evt", std::vector<uint8_t>(302, 0));
    guitest::AnswerNextFileDialog((root_.Path() / "one").string(), &opened);
    View().ClickButton(IDC_EVENT_LOAD);
    EXPECT_EQ(opened.question, "");
    EXPECT_EQ(Doc().GetTitle(), "Controller Events - one.evt");
    EXPECT_TRUE(boxes_.Boxes().empty());
}

}  // namespace
}  // namespace guiconsole
