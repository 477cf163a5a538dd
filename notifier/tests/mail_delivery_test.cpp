// Mail from mavrel's window to a loopback SMTP server: the outbox as the queue across polls,
// a silent server that never holds the window or its exit, and the form a mail outside ASCII
// takes. Also the box that says why the log cannot be opened.
#include "notifier/tests/notifier_fixture.h"

#include "notifier/utf8_text.h"
#include "platform/mail/tests/recording_smtp_server.h"

namespace notifier::testing {
namespace {

using platform::mail::testing::ReceivedMail;
using platform::mail::testing::RecordingSmtpServer;

// Keeps one loopback port for the whole test. Tests write mail.conf with that port, start or stop
// the recorder on it, start the window, then compare the outbox, the log, the boxes and what the
// recorder took. The configuration has to be in place before StartWith starts the window.
class MailDeliveryTest : public NotifierTest {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
    // so it has to cope with a server that was not started.
    void SetUp() override {
        NotifierTest::SetUp();
        if (!platform::mail::testing::RecorderUsable()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
        Write("win.ini", "[Mail]\nMAPI=1\n");
        port_ = held_.Number();
        ASSERT_NE(port_, 0);
        Conf(5000);
    }
    void TearDown() override {
        NotifierTest::TearDown();
        server_.Stop();
    }
    void Conf(int timeoutMs) {
        Write("mail.conf", "smtp 127.0.0.1:" + std::to_string(port_) + "\ntimeout " + std::to_string(timeoutMs) + "\n");
    }
    void StartWith(std::vector<std::string> recipients, bool popup = false) {
        NotifierSettings s;
        s.popup = popup;
        s.mail = true;
        s.recipients = std::move(recipients);
        WriteSettings(s);
        ASSERT_TRUE(Start());
        ASSERT_TRUE(window_->MailReady());
    }
    // The same port and the same received.txt serve a restarted server, so the mails taken before
    // a stop still count afterwards. The outbox test relies on this, and also calls Serve while
    // the server is already up.
    void Serve(std::vector<std::string> options = {}) {
        ASSERT_TRUE(server_.Start(port_, root_ / "received.txt", std::move(options)));
    }
    // The event lines of each received mail, in the order the server took them.
    std::vector<std::string> ReceivedEvents() const {
        std::vector<std::string> out;
        // The prefix is 11 characters long. With it at 100 and the line end at 120, the 9
        // characters from 111 are kept, such as "Event one". The search goes on from at + 1, so a
        // mail with several events yields several entries.
        for (const ReceivedMail& m : server_.Mails())
            for (size_t at = m.data.find("Adapter 0, "); at != std::string::npos;
                 at = m.data.find("Adapter 0, ", at + 1))
                out.push_back(m.data.substr(at + 11, m.data.find("\r\n", at) - at - 11));
        return out;
    }
    size_t Connections(const char* kind) const { return server_.Count(kind); }
    size_t FailedMails() const {
        size_t n = 0;
        std::error_code ec;
        // The error_code overload turns a folder that does not exist yet into an empty range
        // instead of an exception, so the count is then 0.
        for (const auto& e : fs::directory_iterator(root_ / "mail" / "failed", ec)) n += e.path().extension() == ".eml";
        return n;
    }
    std::vector<std::string> FailureLines() const {
        std::vector<std::string> lines;
        const std::string log = Read("mavrel.log");
        // A line is taken from the fixed phrase up to its line feed, so anything logged in front
        // of the phrase is dropped.
        for (size_t at = log.find("Cannot send mail to "); at != std::string::npos;
             at = log.find("Cannot send mail to ", at + 1))
            lines.push_back(log.substr(at, log.find('\n', at) - at));
        return lines;
    }

    platform::mail::testing::LoopbackPort held_;  // the recorder's port, refused while it is down
    uint16_t port_ = 0;
    // Declared after held_, so it is destroyed before the port is given up.
    RecordingSmtpServer server_;
};

// Server down, events, server up: the earlier mails arrive once and in order; a run of
// failures is one log line and one box.
TEST_F(MailDeliveryTest, TheOutboxIsTheQueueAcrossPolls) {
    // The popup is off, so the boxes counted below come from mail failures and not from the
    // events.
    StartWith({"admin@example.org"});
    const std::string refused = "cannot connect to 127.0.0.1:" + std::to_string(port_) + ": Connection refused";
    struct Step {
        const char* what;
        bool serverUp;
        const char* event;
        std::vector<std::string> received;  // all the server took so far
        size_t outbox;
        std::string logLine;  // the last failure line's reason, empty when none is new
        size_t boxes;
    } steps[] = {
        {"down", false, "one", {}, 1, refused + "; 1 mail waits in the outbox", 1},
        {"still down: no line, no box", false, "two", {}, 2, "", 1},
        {"up: the earlier mails first", true, "three", {"one", "two", "three"}, 0, "", 1},
        {"each mail once", true, "four", {"one", "two", "three", "four"}, 0, "", 1},
        {"down after a success: a box",
         false,
         "five",
         {"one", "two", "three", "four"},
         1,
         refused + "; 1 mail waits in the outbox",
         2},
        {"up again", true, "six", {"one", "two", "three", "four", "five", "six"}, 0, "", 2},
    };
    // Failure lines expected so far. It rises in the steps that name a reason: 1 after the first
    // step, still 1 through the fourth, 2 from the fifth on.
    size_t lines = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The server's state is set before the event is injected, so the poll of this step already
        // meets it. In the third step that poll finds "one" and "two" waiting and adds "three".
        if (s.serverUp) Serve();
        else server_.Stop();
        Inject(std::string("Event ") + s.event);
        Tick();
        // Tick can return while mail is still under way, as the silent server test shows, so the
        // checks below have to wait for the sending to end.
        WaitForMail();
        Deliver();
        EXPECT_EQ(ReceivedEvents().size(), s.received.size());
        std::vector<std::string> expect;
        for (const std::string& e : s.received) expect.push_back("Event " + e);
        EXPECT_EQ(ReceivedEvents(), expect);
        EXPECT_EQ(Outbox().size(), s.outbox);
        const auto failures = FailureLines();
        if (!s.logLine.empty()) {
            ASSERT_EQ(failures.size(), ++lines);
            // The start and the end of the line are compared separately, because what follows "at"
            // differs from run to run.
            EXPECT_EQ(failures.back().rfind("Cannot send mail to admin@example.org at ", 0), 0u) << failures.back();
            EXPECT_EQ(failures.back().substr(failures.back().size() - s.logLine.size()), s.logLine) << failures.back();
        } else {
            EXPECT_EQ(failures.size(), lines);
        }
        ASSERT_EQ(boxes_.Boxes().size(), s.boxes);
        // The first step already expects a box, so back() has an element in each step. Both runs
        // of failures begin with one waiting mail, so the same text fits the first and the second
        // box.
        const RecordedMessageBox& box = boxes_.Boxes().back();
        EXPECT_EQ(box.text,
                  "Cannot send mail to admin@example.org: " + refused +
                      "; 1 mail waits in the outbox\nMavrel tries the server again after each poll interval.");
        EXPECT_EQ(box.type, MB_OK | MB_ICONEXCLAMATION);
    }
}

// A server that takes the connection and never answers: the box and the log come at once
// while the mail waits; closing the window ends the wait and the mails stay in the outbox.
TEST_F(MailDeliveryTest, ASilentServerHoldsNeitherTheWindowNorItsExit) {
    Serve({"--silent"});
    // Connections made while the server was starting are already in the count, so the checks below
    // are relative to this number.
    const size_t probes = Connections("ACCEPTED");
    // Thirty seconds outlast the two waits of at most 10 seconds below, so a connection seen to
    // close is not one that merely timed out.
    Conf(30000);
    StartWith({"admin@example.org", "operator", "third@example.org"}, true);
    Inject("Event fan 2 stopped");
    Tick();
    // There is no WaitForMail before this: the server does not answer, and the event's box has to
    // appear while the mail is still waiting.
    Deliver();
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text.substr(25), "Adapter 0, Event fan 2 stopped");
    EXPECT_NE(Read("mavrel.log").find("Adapter 0, Event fan 2 stopped\n\n"), std::string::npos);
    // The spooler holds the server's connection, waiting for its greeting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The connection is made beside the window's own work, so the count is polled every 10 ms.
    // Running out of time does not fail here but in the assertion that follows.
    while (Connections("ACCEPTED") == probes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Connections("ACCEPTED"), probes + 1) << "one connection for the three mails";
    EXPECT_EQ(Connections("CLOSED"), probes) << "the window went on while the mail waited";
    EXPECT_TRUE(window_->MailBusy());
    std::vector<std::string> about;
    // The handler is registered before the command is sent, because the dialog opens and closes
    // within SendCommand. That it opens at all shows the window still takes commands while mail is
    // busy.
    dialogs_.Expect([&](CDialog& d) {
        about.push_back(d.GetDlgItemText(IDC_ABOUT_VERSION));
        DialogDriver::PressOK(d);
    });
    window_->SendCommand(IDM_ABOUT);
    EXPECT_EQ(about, std::vector<std::string>{"Version 2.01"});

    window_->DestroyWindow();
    EXPECT_FALSE(window_->MailBusy());
    // The server notes the end of a connection a little after the window has closed it, hence a
    // second wait.
    const auto closed = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Connections("CLOSED") == probes && std::chrono::steady_clock::now() < closed)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Connections("CLOSED"), probes + 1) << "the connection ends with the window";
    EXPECT_EQ(Outbox().size(), 3u);
    // Three recipients make three mails, but the stop is reported in one line that gives their
    // number.
    const auto failures = FailureLines();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find(": not sent before the mail output stopped; 3 mails wait in the outbox"),
              std::string::npos)
        << failures[0];
    EXPECT_EQ(boxes_.Boxes().size(), 1u) << "no box for a wait the exit ended";
}

// The text needs 8BITMIME or else quoted-printable, which works with any server. A recipient
// outside ASCII needs SMTPUTF8 and has no such fallback, so the last case ends in mail/failed.
TEST_F(MailDeliveryTest, ARecipientAndATextBeyondAsciiReachTheServerAsItTakesThem) {
    struct Case {
        const char* offer;
        std::string recipient;
        std::string options;  // empty: the server cannot take it
        bool quoted;
    } cases[] = {
        {"both", "M\xC3\xBCller", "BODY=8BITMIME SMTPUTF8", false},
        {"8bitmime", "admin@example.org", "BODY=8BITMIME", false},
        {"none", "admin@example.org", "", true},
        {"none", "M\xC3\xBCller", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offer) + " " + c.recipient);
        // Leftover mails, received mails and boxes of the previous case would spoil the exact
        // counts below. This has to happen before the server and the window start.
        fs::remove_all(root_ / "mail");
        fs::remove(root_ / "received.txt");
        boxes_.Clear();
        Serve({"--offer", c.offer});
        StartWith({c.recipient});
        // The literal is split because a hex escape takes in all hex digits that follow: unsplit,
        // the f of "fter" would become part of it.
        Inject(
            "L\xFC"
            "fter 2 steht");  // code page 1252
        Tick();
        WaitForMail();
        server_.Stop();
        const auto mails = server_.Mails();
        // Empty options alone do not mean failure: the third case is sent without options, but
        // quoted. The mail is given up where the options are empty and nothing is quoted.
        if (c.options.empty() && !c.quoted) {
            EXPECT_TRUE(mails.empty());
            EXPECT_EQ(Outbox().size(), 0u) << "a server without SMTPUTF8 never takes it";
            EXPECT_EQ(FailedMails(), 1u);
            ASSERT_EQ(FailureLines().size(), 1u);
            EXPECT_NE(FailureLines()[0].find("SMTPUTF8"), std::string::npos) << FailureLines()[0];
        } else {
            ASSERT_EQ(mails.size(), 1u);
            EXPECT_EQ(mails[0].options, c.options);
            EXPECT_EQ(mails[0].to,
                      c.recipient.find('@') == std::string::npos ? c.recipient + "@localhost" : c.recipient);
            // The code page 1252 byte FC becomes the UTF-8 bytes C3 BC, which quoted-printable
            // writes as =C3=BC.
            const std::string expect = c.quoted ? "Adapter 0, L=C3=BCfter 2 steht\r\n"
                                                : "Adapter 0, L\xC3\xBC"
                                                  "fter 2 steht\r\n";
            EXPECT_NE(mails[0].data.find("\r\n" + expect), std::string::npos) << mails[0].data;
            EXPECT_TRUE(c.quoted ==
                        (mails[0].data.find("Content-Transfer-Encoding: quoted-printable\r\n") != std::string::npos));
            EXPECT_EQ(Outbox().size(), 0u);
        }
        window_->DestroyWindow();
        // FailureLines reads the whole log, so a line left by this case would be counted in the
        // next. The window that writes the log is destroyed first.
        fs::remove(root_ / "mavrel.log");
    }
}

// One recipient refused for good, another taken, over 20 polls: every mail of the one taken
// arrives, each refused one is in mail/failed/, and the refusal is one log line and one box.
TEST_F(MailDeliveryTest, ARecipientRefusedForGoodIsSaidOnceAndHoldsNoOtherMail) {
    Serve({"--refuse", "gone@example.org"});
    StartWith({"gone@example.org", "admin@example.org"});
    constexpr int kPolls = 20;
    // Each poll makes two mails, one per recipient, so 20 polls leave 20 taken and 20 in
    // mail/failed. Waiting within the loop ends one poll's mail before the next event.
    for (int poll = 0; poll < kPolls; ++poll) {
        Inject("Event " + std::to_string(poll));
        Tick();
        WaitForMail();
    }
    Deliver();
    const auto mails = server_.Mails();
    ASSERT_EQ(mails.size(), size_t(kPolls));
    for (const ReceivedMail& m : mails) EXPECT_EQ(m.to, "admin@example.org");
    EXPECT_EQ(ReceivedEvents().back(), "Event " + std::to_string(kPolls - 1));
    EXPECT_TRUE(Outbox().empty());
    EXPECT_EQ(FailedMails(), size_t(kPolls));
    const std::string reply = "RCPT refused: 550 5.1.1 <gone@example.org>: no such user here";
    const std::string folder = (root_ / "mail" / "failed").string();
    const auto lines = FailureLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Cannot send mail to gone@example.org at ", 0), 0u) << lines[0];
    const std::string tail = ": " + reply + "; the mail is kept in " + folder;
    // The min keeps the start position from wrapping below zero: a line shorter than the tail is
    // compared whole and fails as a mismatch instead of throwing.
    EXPECT_EQ(lines[0].substr(lines[0].size() - std::min(lines[0].size(), tail.size())), tail) << lines[0];
    // The reply whole; a long folder name is cut in its middle.
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    const std::string& box = boxes_.Boxes()[0].text;
    const std::string head =
        "Cannot send mail to gone@example.org: " + reply + "\nThe mail is kept in " + folder.substr(0, 10);
    EXPECT_EQ(box.substr(0, head.size()), head) << box;
    // The folder ends in /mail/failed, 12 characters, so taking the last 10 cannot underflow. They
    // are "ail/failed", whatever the root is.
    const std::string end = folder.substr(folder.size() - 10) + ".\nMavrel does not send it again.";
    ASSERT_GE(box.size(), end.size());
    EXPECT_EQ(box.substr(box.size() - end.size()), end) << box;
    EXPECT_LE(Utf8Chars(box), kMaxErrorChars);
}

using LogBoxTest = NotifierTest;

// The box keeps the reason whole and cuts the name in its middle.
TEST_F(LogBoxTest, ALogThatCannotBeOpenedEndsItsBoxWithTheReason) {
    // 129 two-byte letters make 258 bytes, and the x added below makes 259, though that is only
    // 130 characters. The file system's limit of 255 for one name counts bytes, so this name is
    // too long as well.
    std::string umlauts;
    for (int i = 0; i < 129; ++i) umlauts += "\xC3\xBC";
    struct Case {
        std::string name;
        std::string reason;
    } cases[] = {
        {std::string(259, 'x'), "File name too long"},
        {umlauts + "x", "File name too long"},
        {"no such folder/" + std::string(240, 'y') + ".log", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three names are exactly 259 bytes long. The third is 15 + 240 + 4, but its last part
        // has 244 bytes and is short enough, so the missing folder is the reason reported.
        ASSERT_LE(c.name.size(), 259u);
        boxes_.Clear();
        NotifierSettings s;
        s.popup = false;
        s.logName = c.name;
        WriteSettings(s);
        // Start succeeds although the log cannot be opened: the failure costs a box and leaves the
        // log closed, but the window runs.
        ASSERT_TRUE(Start());
        ASSERT_EQ(boxes_.Boxes().size(), 1u);
        const std::string& text = boxes_.Boxes()[0].text;
        EXPECT_LE(Utf8Chars(text), kMaxErrorChars);
        EXPECT_EQ(text.rfind("Cannot open the log file " + Utf8Head(c.name, 20), 0), 0u) << text;
        // The reason has to follow the last 20 characters of the name directly, so a box that
        // shortened its end instead of the name's middle would fail here.
        const std::string tail = Utf8Tail(c.name, 20) + ": " + c.reason;
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        EXPECT_FALSE(window_->LogOpen());
        window_->DestroyWindow();
    }
}

}  // namespace
}  // namespace notifier::testing
