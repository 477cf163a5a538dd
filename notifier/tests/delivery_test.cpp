/*
 * Drives the notifier from end to end against a simulated controller and checks what reaches the
 * log, the message boxes, the workstation inboxes and the mail outbox. A test writes the settings
 * file first and then starts the window, since the settings are read at start. Inject raises
 * events, Tick reads them and feeds the log, the messages, the mail and the popup ring, and
 * Deliver runs the message loop, which shows the waiting boxes. A test that expects a box must
 * call Deliver after Tick, unless the box comes from the start itself.
 */
#include <signal.h>
#include <sys/resource.h>

#include "notifier/tests/notifier_fixture.h"
#include "simulator/controller_ports.h"

namespace notifier::testing {
namespace {

class DeliveryTest : public NotifierTest {
protected:
    // A failed ASSERT leaves this helper alone, not the calling test. Boxes()[0] is evaluated only
    // after the check has failed, when a box exists.
    void StartWith(NotifierSettings s) {
        WriteSettings(s);
        ASSERT_TRUE(Start());
        ASSERT_TRUE(boxes_.Boxes().empty()) << boxes_.Boxes()[0].text;
    }
    // Log output stays on by default while network and mail are off, so any box a test sees has a
    // cause other than an event popup.
    static NotifierSettings LogOnly() {
        NotifierSettings s;
        s.popup = false;
        return s;
    }
    // Counts texts that begin with "Event ", so an injected text must start that way to be
    // counted.
    size_t LoggedEvents() const { return Count(Read("mavrel.log"), "Adapter 0, Event "); }
};

// The ticks take 100, then 50, then nothing: the third shows that no event is delivered twice.
TEST_F(DeliveryTest, AtMost100EventsATickTheRestInTheNext) {
    StartWith(LogOnly());
    for (int i = 0; i < 150; ++i) Inject("Event " + std::to_string(i));
    Tick();
    EXPECT_EQ(LoggedEvents(), 100u);
    EXPECT_NE(Read("mavrel.log").find("Event 99\n\n"), std::string::npos);
    Tick();
    EXPECT_EQ(LoggedEvents(), 150u);
    Tick();
    EXPECT_EQ(LoggedEvents(), 150u);
}

TEST_F(DeliveryTest, TheLogHoldsOpeningEachEventWithItsTimeStampAndClosing) {
    StartWith(LogOnly());
    Inject("Event fan 2 stopped");
    Tick();
    window_->DestroyWindow();
    const std::string log = Read("mavrel.log");
    // The opening words take 20 characters and the asctime stamp 24; the stamp's own line feed and
    // the two that Open adds make three.
    ASSERT_EQ(log.rfind("Opening log file at ", 0), 0u) << log;
    // "Opening log file at Www Mmm dd hh:mm:ss yyyy\n\n\n", then "Www Mmm dd hh:mm:ss yyyy\nText\n\n".
    EXPECT_EQ(log.substr(20 + 24, 3), "\n\n\n");
    const size_t at = log.find("Adapter 0, Event fan 2 stopped\n\n");
    ASSERT_NE(at, std::string::npos);
    // at - 1 is the line feed that closes the event's time stamp, and at - 25 the stamp's first
    // character.
    EXPECT_EQ(log[at - 1], '\n');
    EXPECT_EQ(log.substr(at - 25, 24).size(), 24u);
    EXPECT_NE(log.find("Closing log file at ", at), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 3), "\n\n\n");
}

TEST_F(DeliveryTest, PopupsWaitInTheRingAndTheOneAfterAFullRingOnlyGoesElsewhere) {
    NotifierSettings s;
    s.remote = true;
    s.workstations = {"ws1"};
    StartWith(s);
    Inject("Event a%sb%d", 100);
    Tick();
    EXPECT_TRUE(window_->Ring().Full());
    // This event finds the ring full: log and workstation reach 101, while the boxes stop at 100.
    Inject("Event last");
    Tick();
    EXPECT_EQ(LoggedEvents(), 101u);
    EXPECT_EQ(Inbox("ws1").size(), 101u);
    EXPECT_TRUE(boxes_.Boxes().empty()) << "boxes come from the message loop, not from the tick";
    Deliver();
    ASSERT_EQ(boxes_.Boxes().size(), 100u);
    EXPECT_EQ(beeps_.Count(), 100u);
    EXPECT_EQ(beeps_.Types()[0], MB_ICONEXCLAMATION);
    const RecordedMessageBox& box = boxes_.Boxes()[0];
    EXPECT_EQ(box.caption, "Mavrel");
    EXPECT_EQ(box.type, MB_OK | MB_ICONEXCLAMATION);
    // The time stamp and the text together, the percent signs as they stand.
    EXPECT_EQ(box.text.substr(24), "\nAdapter 0, Event a%sb%d");
    EXPECT_TRUE(window_->Ring().Empty());
    // With the ring emptied, popups resume: 100 boxes plus this one make 101.
    Inject("Event after");
    Tick();
    Deliver();
    EXPECT_EQ(boxes_.Boxes().size(), 101u);
}

TEST_F(DeliveryTest, WorkstationsGetOneMessageEachPerEventInUtf16) {
    NotifierSettings s = LogOnly();
    s.remote = true;
    s.workstations = {"ws1", "WS2"};
    StartWith(s);
    Inject("Event caf\xE9 \x80 stopped");  // code page 1252
    // With "Adapter 0, " before it this text has 267 characters, 11 + 6 + 250, and is cut to 199.
    Inject("Event " + std::string(250, 'x'));
    Tick();
    // The setting names WS2 and the inbox is asked for as ws2: letter case makes no difference.
    for (const char* name : {"ws1", "ws2"}) {
        const auto inbox = Inbox(name);
        ASSERT_EQ(inbox.size(), 2u) << name;
        EXPECT_EQ(inbox[0].text, "Adapter 0, Event caf\xC3\xA9 \xE2\x82\xAC stopped");
        // The count is in characters, not UTF-8 bytes: the accented letter and the euro sign take
        // one 16-bit unit each, two bytes, which gives 62 in all.
        EXPECT_EQ(inbox[0].bytes, 2u * 31u);  // 31 characters
        EXPECT_EQ(inbox[0].from, "TESTHOST");
        EXPECT_EQ(inbox[1].text.size(), 199u) << "a longer text is cut";
        EXPECT_EQ(inbox[1].bytes, 398u);
    }
}

TEST_F(DeliveryTest, AMissingMessengerTurnsRemoteOutputOff) {
    NotifierSettings s = LogOnly();
    s.remote = true;
    s.workstations = {"ws1"};
    StartWith(s);
    for (const char* sw : {"missing library\n", "missing function\n"}) {
        // The round before has turned remote output off; unless it is set again, the second switch
        // would never be tried.
        window_->Settings().remote = true;
        // The file is rewritten with the window still running: the new content takes effect at the
        // next tick without a restart.
        Write("messenger.conf", sw);
        Inject("Event one");
        Tick();
        EXPECT_FALSE(window_->Settings().remote) << sw;
        EXPECT_TRUE(Inbox("ws1").empty());
    }
    // An unknown name drops that message only.
    Write("messenger.conf", "unknown ws1\n");
    window_->Settings().remote = true;
    window_->Settings().workstations = {"ws1", "ws2"};
    Inject("Event two");
    Tick();
    EXPECT_TRUE(window_->Settings().remote);
    EXPECT_TRUE(Inbox("ws1").empty());
    EXPECT_EQ(Inbox("ws2").size(), 1u);
}

TEST_F(DeliveryTest, ARefusedMessengerConfIsSaidOnceWithFileLineAndReason) {
    NotifierSettings s = LogOnly();
    s.remote = true;
    s.workstations = {"ws1"};
    StartWith(s);
    Write("messenger.conf", "unknown ws2\nmissing everything\n");
    for (int tick = 0; tick < 2; ++tick) {
        Inject("Event one");
        Tick();
        Deliver();
    }
    ASSERT_EQ(boxes_.Boxes().size(), 1u) << "said once, not at every tick";
    const std::string& text = boxes_.Boxes()[0].text;
    EXPECT_NE(text.find("messenger.conf: line 2: expected"), std::string::npos) << text;
    EXPECT_NE(text.find("the file is ignored"), std::string::npos) << text;
    EXPECT_EQ(boxes_.Boxes()[0].caption, "Mavrel");
    EXPECT_EQ(Inbox("ws1").size(), 2u) << "the file ignored whole: the messenger works as without it";
}

TEST_F(DeliveryTest, EachRecipientGetsOneMailPerTickAndNoneWithoutEvents) {
    // MAPI=1 in win.ini is needed for mail to start; without it the mail output is switched off at
    // start.
    Write("win.ini", "[Mail]\nMAPI=1\n");
    NotifierSettings s = LogOnly();
    s.mail = true;
    s.recipients = {"admin@example.org", "operator"};
    StartWith(s);
    ASSERT_TRUE(window_->MailReady());
    Tick();
    EXPECT_TRUE(Outbox().empty()) << "a tick without events sends no mail";
    Inject("Event one");
    Inject("Event two");
    Tick();
    const auto mails = Outbox();
    ASSERT_EQ(mails.size(), 2u);
    for (const std::string& m : mails) {
        EXPECT_NE(m.find("Subject: Mavrel from TESTHOST\r\n"), std::string::npos) << m;
        // The sender is the program: mavrel when it runs, the test program here.
        EXPECT_NE(m.find("From: " + std::string(program_invocation_short_name) + "@TESTHOST\r\n"), std::string::npos)
            << m;
        EXPECT_NE(m.find("\r\nAdapter 0, Event one\r\n\r\n"), std::string::npos) << m;
        EXPECT_NE(m.find("\r\nAdapter 0, Event two\r\n\r\n"), std::string::npos) << m;
    }
    // The mails are joined so that their order in the outbox does not matter; a recipient without
    // a domain gets @localhost.
    EXPECT_EQ(Count(mails[0] + mails[1], "To: admin@example.org\r\n"), 1u);
    EXPECT_EQ(Count(mails[0] + mails[1], "To: operator@localhost\r\n"), 1u);
}

// The body holds what fits of its 20000 bytes; when that is not every event, its last line,
// within the bound, says how many were left out and where they are.
TEST_F(DeliveryTest, AFullMailBodyEndsWithHowManyEventsWereLeftOutAndWhere) {
    Write("win.ini", "[Mail]\nMAPI=1\n");
    struct Case {
        bool log;
        int events;
        size_t textChars;
        std::string where;  // the end of the last line; empty: every event is in the mail
        std::string logName = "mavrel.log";
    } cases[] = {
        {true, 100, 200, "they are in the log file " + (root_ / "mavrel.log").string() + "."},
        {false, 100, 200, "the log file output is off, so they are not kept."},
        {true, 20, 200, ""},
        // Last: its box stays.
        {true, 100, 200, "the log file /dev/full could not take them (No space left on device), so they are not kept.",
         "/dev/full"},
    };
    // A case must end without a recorded box, since StartWith demands none; the /dev/full case
    // leaves one and so has to stay last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        fs::remove_all(root_ / "mail");
        NotifierSettings s = LogOnly();
        s.log = c.log;
        s.logName = c.logName;
        s.mail = true;
        s.recipients = {"admin@example.org"};
        StartWith(s);
        for (int i = 0; i < c.events; ++i) {
            const std::string number = std::to_string(i) + " ";
            // The filler shrinks as the number grows, so every event has 206 characters and, with
            // the 11 of "Adapter 0, ", 217. One hundred of them pass 20000 bytes on text alone;
            // twenty stay far below.
            Inject("Event " + number + std::string(c.textChars - number.size(), 'x'));
        }
        Tick();
        const auto mails = Outbox();
        ASSERT_EQ(mails.size(), 1u);
        std::string body = mails[0].substr(mails[0].find("\r\n\r\n") + 4);
        // The mail has CRLF line ends while the bound and the expected last line count a line feed
        // alone, so the carriage returns are taken out first.
        for (size_t at = body.find("\r\n"); at != std::string::npos; at = body.find("\r\n", at)) body.erase(at, 1);
        EXPECT_LE(body.size(), 20000u);
        const size_t inMail = Count(body, "Adapter 0, Event ");
        if (c.where.empty()) {
            EXPECT_EQ(inMail, size_t(c.events));
            EXPECT_EQ(body.find("left out"), std::string::npos);
        } else {
            const std::string line = std::to_string(c.events - inMail) +
                                     " events are left out of this mail (it holds at most 20000 bytes); " + c.where +
                                     "\n";
            ASSERT_GE(body.size(), line.size());
            EXPECT_EQ(body.substr(body.size() - line.size()), line);
            EXPECT_GT(inMail, 0u);
            EXPECT_LT(inMail, size_t(c.events));
            EXPECT_NE(body.find("Adapter 0, Event " + std::to_string(inMail - 1) + " "), std::string::npos)
                << "the first ones, in order";
            // 300 bytes is less than two events' text (2 * 217 = 434), so a mail that stopped two
            // events early would fail here.
            EXPECT_GT(body.size(), 20000u - 300u) << "the mail is filled before anything is left out";
        }
        // The log has all events, those left out of the mail included.
        if (c.log && c.logName == "mavrel.log") {
            EXPECT_EQ(LoggedEvents(), size_t(c.events));
        }
        // The window goes first, as it holds the log open; a fresh log keeps LoggedEvents from
        // counting earlier cases.
        window_->DestroyWindow();
        fs::remove(root_ / "mavrel.log");
    }
}

TEST_F(DeliveryTest, EachMapiFailureHasItsBoxAndTurnsMailOff) {
    struct Case {
        const char* winIni;
        const char* mailConf;
        std::vector<std::string> boxes;
    } cases[] = {
        {"", "", {"MAPI not installed", "Cannot init MAPI !"}},
        {"[Mail]\nMAPI=0\n", "", {"MAPI not installed", "Cannot init MAPI !"}},
        {"[Mail]\nMAPI=1\n", "missing library\n", {"Cannot load MAPI32.DLL", "Cannot init MAPI !"}},
        {"[Mail]\nMAPI=1\n", "missing MAPILogon\n", {"Cannot load MAPILogon() from MAPI32.DLL", "Cannot init MAPI !"}},
        {"[Mail]\nMAPI=1\n",
         "missing MAPILogoff\n",
         {"Cannot load MAPILogoff() from MAPI32.DLL", "Cannot init MAPI !"}},
        {"[Mail]\nMAPI=1\n",
         "missing MAPISendMail\n",
         {"Cannot load MAPISendMail() from MAPI32.DLL", "Cannot init MAPI !"}},
        {"[Mail]\nMAPI=1\n", "logon fails\n", {"Cannot open MAPI session (3)!", "Cannot init MAPI !"}},
        {"[Mail]\nMAPI=1\n", "logon needs dialog\n", {}},
    };
    // Both files are written anew each round, so no switch from the case before carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.winIni) + c.mailConf);
        Write("win.ini", c.winIni);
        Write("mail.conf", c.mailConf);
        NotifierSettings s = LogOnly();
        s.log = false;
        s.mail = true;
        s.recipients = {"admin"};
        WriteSettings(s);
        boxes_.Clear();
        ASSERT_TRUE(Start());
        EXPECT_EQ(BoxTexts(), c.boxes);
        // An empty list of expected boxes doubles as the mark of success: mail stays on exactly
        // when no box is expected. A failure shows its cause first, then the general line.
        EXPECT_EQ(window_->Settings().mail, c.boxes.empty());
        EXPECT_EQ(window_->MailReady(), c.boxes.empty());
        window_->DestroyWindow();
    }
}

TEST_F(DeliveryTest, AMailConfOthersMayReadIsRefusedWithABoxAndMailGoesOnWithoutIt) {
    Write("win.ini", "[Mail]\nMAPI=1\n");
    // This switch would turn mail off if it were taken, as the test above shows, so working mail
    // proves that the file was ignored.
    Write("mail.conf", "logon fails\n");
    fs::permissions(root_ / "mail.conf", fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    NotifierSettings s = LogOnly();
    s.log = false;
    s.mail = true;
    s.recipients = {"admin"};
    WriteSettings(s);
    ASSERT_TRUE(Start());
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{(root_ / "mail.conf").string() +
                                        ": mode 0644 lets others read it (it must be 0600); the file is ignored"}));
    // Its "logon fails" was not taken: mail is on and delivers.
    EXPECT_TRUE(window_->MailReady());
    Inject("Fan 2 stopped");
    Tick();
    ASSERT_EQ(Outbox().size(), 1u);
    EXPECT_NE(Outbox()[0].find("Fan 2 stopped"), std::string::npos);
}

TEST_F(DeliveryTest, AFailingReadShowsOneBoxPerRunOfFailures) {
    StartWith(LogOnly());
    std::string error;
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::FailCall, 3}, &error)) << error;
    Tick();
    Tick();
    Tick();
    Deliver();
    // Matched by prefix, since the box about the controller's return is in the same list.
    auto errorBoxes = [&] {
        return std::count_if(boxes_.Boxes().begin(), boxes_.Boxes().end(), [](const RecordedMessageBox& b) {
            return b.text.rfind("Event reading error 0x", 0) == 0;
        });
    };
    ASSERT_FALSE(boxes_.Boxes().empty());
    EXPECT_EQ(errorBoxes(), 1);
    EXPECT_EQ(boxes_.Boxes()[0].text.rfind("Event reading error 0x", 0), 0u) << boxes_.Boxes()[0].text;
    EXPECT_EQ(boxes_.Boxes()[0].type, MB_OK | MB_ICONSTOP);
    // A successful read ends the run, so the single fault set further down starts a new one.
    Inject("Event back");
    Tick();
    EXPECT_EQ(LoggedEvents(), 1u);
    Deliver();
    // The calls failed as a lost controller's do: its return is said too, once.
    EXPECT_EQ(BoxTexts().back(), "Controller 0 answers again; its new events are delivered again.");
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::FailCall, 1}, &error)) << error;
    Tick();
    Deliver();
    EXPECT_EQ(errorBoxes(), 2) << "a new run of failures has its box";
}

// The controller leaves its port and comes back: the loss and the return are said once each,
// in a box and in the log, and the events raised after the return are delivered again.
TEST_F(DeliveryTest, AControllerThatLeavesAndComesBackIsReadAgain) {
    StartWith(LogOnly());
    Inject("Event before");
    Tick();
    std::string error;
    ASSERT_EQ(sim::RemoveControllerFromPort(0, &error), sim::PortChange::Done) << error;
    for (int i = 0; i < 3; ++i) Tick();
    Deliver();
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text.rfind("Event reading error 0x1000ffff\nController 0 does not answer.", 0), 0u)
        << boxes_.Boxes()[0].text;
    ASSERT_EQ(sim::PutControllerOnPort(0, 0, &error), sim::PortChange::Done) << error;
    Tick();
    Tick();
    Deliver();
    // The first box was checked above and stands here for itself; the comparison is about the
    // number of boxes and the second text.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{boxes_.Boxes()[0].text,
                                                    "Controller 0 answers again; its new "
                                                    "events are delivered again."}));
    for (int i = 0; i < 3; ++i) {
        Inject("Event after " + std::to_string(i));
        Tick();
    }
    const std::string log = Read("mavrel.log");
    EXPECT_EQ(LoggedEvents(), 4u) << log;
    EXPECT_NE(log.find("Event after 2\n\n"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "Event reading error 0x1000ffff at "), 1u) << log;
    EXPECT_EQ(Count(log, "Controller 0 answers again at "), 1u) << log;
}

// A log write that fails part-way (here the file size limit) leaves no half record, is said
// once in a box, and the log goes on when it has room again, saying what it could not take.
TEST_F(DeliveryTest, ALogWriteThatFailsIsSaidOnceAndTheLogGoesOnWithRoomAgain) {
    // An old log larger than any file of the machine: the limit below stops the log alone.
    uintmax_t largest = 0;
    for (const auto& e : fs::recursive_directory_iterator(root_))
        if (e.is_regular_file()) largest = std::max(largest, e.file_size());
    // One MiB above the largest file, so a limit just past the log's size leaves the others room
    // to be written.
    Write("mavrel.log", std::string(largest + (1 << 20), '.') + "\n\n");
    StartWith(LogOnly());
    Inject("Event kept");
    Tick();
    const std::string before = Read("mavrel.log");
    struct sigaction ignore {
    }, old{};
    // By default SIGXFSZ ends the process; ignored, it leaves write to fail with EFBIG, the "File
    // too large" of the box.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit limit{}, saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    // Ten bytes fit before the limit: the write stops part-way, and NotifierLog::Write has to cut
    // the file back. The soft limit alone is lowered, so it can be raised again.
    limit.rlim_cur = before.size() + 10;  // room for a part of the next record only
    Inject("Event lost", 3);
    // The limit holds for the machine's own files as well: set for the tick alone.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    Tick();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ::sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(Read("mavrel.log"), before) << "no part of a record stays";
    Deliver();
    ASSERT_EQ(boxes_.Boxes().size(), 1u) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(boxes_.Boxes()[0].text, "Cannot write to the log file " + (root_ / "mavrel.log").string() +
                                          ": File too large\nMavrel tries again with each event.");
    Inject("Event after");
    Tick();
    const std::string log = Read("mavrel.log");
    EXPECT_EQ(log.rfind(before, 0), 0u);
    const std::string added = log.substr(before.size());
    EXPECT_EQ(added.rfind("The log file could not be written from ", 0), 0u) << added;
    EXPECT_NE(added.find(" (File too large); what came meanwhile is not in it\n\n"), std::string::npos) << added;
    EXPECT_NE(added.find("Event after\n\n"), std::string::npos) << added;
    // These are Event kept and Event after; the three lost ones are not written later.
    EXPECT_EQ(LoggedEvents(), 2u);
    Deliver();
    EXPECT_EQ(boxes_.Boxes().size(), 1u) << "said once";
}

TEST_F(DeliveryTest, DestroyingUndoesCreation) {
    Write("win.ini", "[Mail]\nMAPI=1\n");
    NotifierSettings s;
    s.mail = true;
    s.recipients = {"admin"};
    StartWith(s);
    EXPECT_TRUE(window_->HasTimer(kPollTimer));
    EXPECT_TRUE(window_->LogOpen());
    window_->DestroyWindow();
    EXPECT_FALSE(window_->LogOpen());
    EXPECT_FALSE(window_->MailReady());
    // The log is free again: a second notifier can open it.
    NotifierLog again;
    std::string error;
    EXPECT_TRUE(again.Open("mavrel.log", &error)) << error;
}

TEST_F(DeliveryTest, ASecondNotifierCannotOpenTheLog) {
    // flock belongs to the open file, not to the process, so two opens within this test conflict
    // as two programs would.
    NotifierLog first;
    std::string error;
    ASSERT_TRUE(first.Open("mavrel.log", &error)) << error;
    WriteSettings(LogOnly());
    // Plain Start, as StartWith would reject the box expected here. The start succeeds all the
    // same, with log output turned off.
    ASSERT_TRUE(Start());
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_NE(boxes_.Boxes()[0].text.find("mavrel.log"), std::string::npos) << boxes_.Boxes()[0].text;
    EXPECT_FALSE(window_->LogOpen());
    EXPECT_FALSE(window_->Settings().log);
}

TEST_F(DeliveryTest, TwoNotifiersMayBothLogToADevice) {
    NotifierLog first;
    NotifierLog second;
    std::string error;
    // Open locks regular files only, so the second open of the device meets no lock.
    ASSERT_TRUE(first.Open("/dev/null", &error)) << error;
    EXPECT_TRUE(second.Open("/dev/null", &error)) << error;
}

class NoControllerTest : public NotifierTest {
protected:
    const char* Sample() const override { return "none"; }
};

TEST_F(NoControllerTest, SaysSoClosesAndEndsWithOne) {
    EXPECT_FALSE(Start());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"No controller found !"}));
    EXPECT_FALSE(window_->IsWindow());
    EXPECT_FALSE(window_->LogOpen());
    EXPECT_EQ(app_.exitCode_, 1);
    // The start must fail before the log is opened, so no file is created.
    EXPECT_FALSE(fs::exists(root_ / "mavrel.log"));
}

// Here the application starts the window itself, and the exit code must come through ExitInstance
// with no main window left behind.
TEST_F(NoControllerTest, TheApplicationEndsWithOne) {
    app_.SetArguments({"mavrel"});
    EXPECT_FALSE(app_.InitInstance());
    EXPECT_EQ(app_.ExitInstance(), 1);
    EXPECT_EQ(app_.m_pMainWnd, nullptr);
}

// A system the local transport does not serve: access itself fails to start.
TEST_F(NotifierTest, AFailedAccessStartSaysSoAndEndsWithOne) {
    // The platform named in this file makes the start fail, with the same box and exit code as a
    // missing controller.
    Write("os", "platform = win32s\ncomputer_name = TESTHOST\n");
    EXPECT_FALSE(Start());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"No controller found !"}));
    EXPECT_FALSE(window_->IsWindow());
    EXPECT_EQ(app_.exitCode_, 1);
}

}  // namespace
}  // namespace notifier::testing
