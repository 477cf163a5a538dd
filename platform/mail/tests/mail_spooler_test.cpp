// The spooler against the loopback recording server: what each kind of server receives, the
// outbox as the queue (oldest first, a bounded number a round, a refused mail kept), and a stop
// that ends a wait on a silent server at once.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/machine/machine_root.h"
#include "platform/mail/mail_spooler.h"
#include "platform/mail/mail_transfer_form.h"
#include "platform/mail/mapi.h"
#include "platform/mail/outbox.h"
#include "platform/mail/tests/recording_smtp_server.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::mail;
using platform::mail::testing::ReceivedMail;
using platform::mail::testing::RecordingSmtpServer;

class MailSpoolerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::mail::testing::RecorderUsable()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
        root_ = platform::machine::MachineRoot();
        std::ofstream(root_ / "os") << "computer_name = MAILHOST\n";
        ASSERT_EQ(MAPILogon(0, nullptr, nullptr, 0, 0, &session_), SUCCESS_SUCCESS);
        port_ = held_.Number();
        ASSERT_NE(port_, 0);
        Conf("smtp 127.0.0.1:" + std::to_string(port_) + "\ntimeout 5000\n");
    }
    void TearDown() override {
        spooler_.Stop();
        server_.Stop();
        if (session_) MAPILogoff(session_, 0, 0, 0);
    }
    void Conf(const std::string& text) {
        std::ofstream(root_ / "mail.conf") << text;
        fs::permissions(root_ / "mail.conf", fs::perms::owner_read | fs::perms::owner_write);
    }
    void Serve(std::vector<std::string> options = {}) {
        ASSERT_TRUE(server_.Start(port_, root_ / "received.txt", std::move(options))) << "the recorder did not listen";
    }
    void Queue(const std::string& to, const std::string& text) {
        MapiMessage m;
        m.subject = "Mavrel from MAILHOST";
        m.noteText = text;
        m.recips.push_back({MAPI_TO, to, {}});
        ASSERT_EQ(MAPISendMail(session_, 0, &m, 0, 0), SUCCESS_SUCCESS);
    }
    std::vector<DeliveryReport> Round(MailSpooler& spooler) {
        spooler.Kick();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (spooler.Busy() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(spooler.Busy()) << "the round did not end within 30 s";
        return spooler.TakeReports();
    }
    std::vector<DeliveryReport> Round() { return Round(spooler_); }
    // The reports the spooler gives by itself, without a Kick, until `enough` holds for them
    // (or 30 s have passed).
    template <typename Enough>
    std::vector<DeliveryReport> ReportsUntil(MailSpooler& spooler, Enough enough) {
        std::vector<DeliveryReport> all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!enough(all) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (DeliveryReport& r : spooler.TakeReports()) all.push_back(std::move(r));
        }
        return all;
    }
    static size_t SentTo(const std::vector<DeliveryReport>& reports, const std::string& to) {
        return std::count_if(reports.begin(), reports.end(), [&](const DeliveryReport& r) {
            return r.sent && std::find(r.to.begin(), r.to.end(), to) != r.to.end();
        });
    }
    // The mails in mail/failed/ and the lines of their .why files, by name.
    std::map<std::string, std::string> Failed() const {
        std::map<std::string, std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(FailedFolder(), ec)) {
            if (e.path().extension() != ".eml") continue;
            fs::path why = e.path();
            out[e.path().filename().string()] =
                platform::machine::ReadWholeFile(why.replace_extension(".why"), 1 << 16).value_or("");
        }
        return out;
    }
    size_t Waiting() const {
        size_t total = 0;
        WaitingMails(0, &total);
        return total;
    }
    // The body of each received mail, in the order the server took them.
    std::vector<std::string> Bodies() const {
        std::vector<std::string> out;
        for (const ReceivedMail& m : server_.Mails()) out.push_back(m.data.substr(m.data.find("\r\n\r\n") + 4));
        return out;
    }

    fs::path root_;
    LHANDLE session_ = 0;
    platform::mail::testing::LoopbackPort held_;  // the recorder's port, refused while it is down
    uint16_t port_ = 0;
    RecordingSmtpServer server_;
    MailSpooler spooler_;
};

// The fixture's port stays the test's while the recorder comes and goes: no other socket may
// bind it, and a connection is refused whenever the recorder is down.
TEST_F(MailSpoolerTest, TheRecorderPortIsHeldForTheTestAndRefusedWhileItIsDown) {
    using platform::mail::testing::Listening;
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(other, 0);
    sockaddr_in a = platform::mail::testing::LoopbackAddress(port_);
    EXPECT_NE(::bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "another socket took the held port";
    ::close(other);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(Listening(port_));
        Serve();
        EXPECT_TRUE(Listening(port_));
        server_.Stop();
    }
    EXPECT_FALSE(Listening(port_));
}

TEST_F(MailSpoolerTest, EachServerGetsAFormItTakes) {
    const std::string ascii = "Adapter 0, Fan 2 stopped";
    const std::string eight =
        "Adapter 0, Temperatur 45 \xC2\xB0"
        "C \xE2\x80\x93 L\xC3\xBC"
        "fter 2 steht";
    struct Case {
        const char* offer;
        std::string to, text;
        bool arrives;
        std::string options;  // the MAIL FROM parameters the server saw
        bool quoted;          // the body came quoted-printable
    } cases[] = {
        {"both", "admin@example.org", ascii, true, "", false},
        {"both", "admin@example.org", eight, true, "BODY=8BITMIME", false},
        {"both", "M\xC3\xBCller", eight, true, "BODY=8BITMIME SMTPUTF8", false},
        {"8bitmime", "admin@example.org", eight, true, "BODY=8BITMIME", false},
        {"8bitmime", "M\xC3\xBCller", ascii, false, "", false},
        {"none", "admin@example.org", ascii, true, "", false},
        {"none", "admin@example.org", eight, true, "", true},
        {"none", "\xE5\xB1\xB1\xE7\x94\xB0@example.org", eight, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offer) + " " + c.to + " " + c.text);
        fs::remove_all(root_ / "mail");
        fs::remove(root_ / "received.txt");
        Serve({"--offer", c.offer});
        Queue(c.to, c.text + "\n");
        const auto reports = Round();
        server_.Stop();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].sent, c.arrives) << reports[0].answer;
        const auto mails = server_.Mails();
        if (!c.arrives) {
            EXPECT_TRUE(mails.empty());
            EXPECT_NE(reports[0].answer.find("SMTPUTF8"), std::string::npos) << reports[0].answer;
            EXPECT_TRUE(reports[0].failed);
            EXPECT_EQ(Waiting(), 0u) << "a mail this server can never take leaves the queue";
            EXPECT_EQ(Failed().size(), 1u);
            continue;
        }
        ASSERT_EQ(mails.size(), 1u);
        const ReceivedMail& m = mails[0];
        EXPECT_EQ(m.options, c.options);
        EXPECT_EQ(m.to, MailAddressOf(c.to));
        EXPECT_EQ(m.from, std::string(program_invocation_short_name) + "@MAILHOST");
        const std::string body = m.data.substr(m.data.find("\r\n\r\n") + 4);
        if (c.quoted) {
            EXPECT_TRUE(IsAscii(m.data)) << m.data;
            EXPECT_NE(m.data.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos) << m.data;
            EXPECT_EQ(body, QuotedPrintable(c.text + "\r\n"));
        } else {
            EXPECT_EQ(body, c.text + "\r\n");
        }
        EXPECT_NE(m.data.find("\r\nSubject: Mavrel from MAILHOST\r\n"), std::string::npos);
        EXPECT_EQ(Waiting(), 0u);
    }
}

// A computer name beyond ASCII: its IDNA form where a host name must be ASCII (EHLO, the
// sender's domain, the message identifier), the name whole as the sender's display name.
TEST_F(MailSpoolerTest, AComputerNameBeyondAsciiIsAValidHostAndAWholeDisplayName) {
    const std::string sender = program_invocation_short_name;
    struct Case {
        std::string computer;
        std::string host;  // as Python's IDNA codec gives it
        std::string fromField;
    } cases[] = {
        {"M\xC3\x9CNCHEN-SRV", "xn--mnchen-srv-9db",
         "=?UTF-8?B?TcOcTkNIRU4tU1JW?= <" + sender + "@xn--mnchen-srv-9db>"},
        {"\xC5\x81\xC3\x93\x44\xC5\xB9-1", "xn--d-1-fna80b2k", ""},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", "xn--1lqs71d", ""},
        {"\xC3\x9Cn\xC3\xAF"
         "c\xC3\xB6"
         "d\xC3\xA9.b\xC3\xBCro",
         "xn--ncd-dma1a7bzb.xn--bro-hoa", ""},
        {"MAILHOST", "MAILHOST", sender + "@MAILHOST"},
    };
    Serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computer);
        std::ofstream(root_ / "os") << "computer_name = " << c.computer << "\n";
        fs::remove(root_ / "received.txt");
        server_.Stop();
        Serve();
        Queue("admin@example.org", "named");
        const auto reports = Round();
        ASSERT_EQ(reports.size(), 1u);
        ASSERT_TRUE(reports[0].sent) << reports[0].answer;
        EXPECT_EQ(server_.EhloNames(), std::vector<std::string>{c.host});
        const auto mails = server_.Mails();
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].from, sender + "@" + c.host);
        const std::string& data = mails[0].data;
        EXPECT_NE(data.find("@" + c.host + ">\r\n"), std::string::npos) << "Message-ID: " << data;
        EXPECT_NE(data.find("\r\nMessage-ID: <"), std::string::npos) << data;
        if (!c.fromField.empty()) {
            EXPECT_NE(data.find("From: " + c.fromField + "\r\n"), std::string::npos) << data;
        }
        // The display name decodes to the name whole.
        const size_t from = data.find("From: ");
        const std::string field = data.substr(from + 6, data.find(" <", from) - from - 6);
        if (c.computer != c.host) {
            std::string decoded;
            for (size_t at = field.find("=?UTF-8?B?"); at != std::string::npos; at = field.find("=?UTF-8?B?", at + 1))
                decoded += platform::mail::testing::FromBase64(field.substr(at + 10, field.find("?=", at) - at - 10));
            EXPECT_EQ(decoded, c.computer) << field;
        }
        EXPECT_TRUE(IsAscii(data.substr(0, data.find("\r\n\r\n")))) << "the headers of a name beyond ASCII are ASCII";
    }
}

TEST_F(MailSpoolerTest, TheOutboxGoesOldestFirstABoundedNumberARound) {
    // Nobody listens: one attempt, and every mail stays.
    for (int i = 0; i < 5; ++i) Queue("admin@example.org", "mail " + std::to_string(i));
    auto reports = Round();
    ASSERT_EQ(reports.size(), 1u) << "after the connection failed, no other mail is tried on that server";
    EXPECT_FALSE(reports[0].sent);
    EXPECT_EQ(reports[0].answer.rfind("cannot connect to 127.0.0.1:", 0), 0u) << reports[0].answer;
    EXPECT_EQ(reports[0].waiting, 5u);
    EXPECT_EQ(Waiting(), 5u);

    Serve();
    MailSpooler three(3);
    reports = Round(three);
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& r : reports) EXPECT_TRUE(r.sent) << r.answer;
    EXPECT_EQ(reports[2].waiting, 2u);
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"mail 0\r\n", "mail 1\r\n", "mail 2\r\n"}));
    Queue("admin@example.org", "mail 5");
    reports = Round(three);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"mail 0\r\n", "mail 1\r\n", "mail 2\r\n", "mail 3\r\n", "mail 4\r\n",
                                                  "mail 5\r\n"}));
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_TRUE(Round(three).empty()) << "an empty outbox: nothing to report";
    size_t sent = 0;
    for (const auto& e : fs::directory_iterator(SentFolder())) sent += e.path().extension() == ".eml";
    EXPECT_EQ(sent, 6u);
}

// 550: the mail leaves the queue for mail/failed/ with the server's reply, and that recipient's
// refusals never stand before the others' mail.
TEST_F(MailSpoolerTest, ARecipientRefusedForGoodHasItsMailInTheFailedFolderAndTheOthersGo) {
    Serve({"--refuse", "gone@example.org"});
    Queue("admin@example.org", "first");
    Queue("gone@example.org", "second");
    Queue("operator", "third");
    const auto reports = Round();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[0].sent);
    EXPECT_FALSE(reports[1].sent);
    EXPECT_TRUE(reports[1].failed);
    const std::string reply = "RCPT refused: 550 5.1.1 <gone@example.org>: no such user here";
    EXPECT_EQ(reports[1].answer, reply);
    EXPECT_EQ(reports[1].to, std::vector<std::string>{"gone@example.org"});
    EXPECT_TRUE(reports[2].sent) << reports[2].answer;
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"first\r\n", "third\r\n"}));
    EXPECT_EQ(Waiting(), 0u);
    const auto failed = Failed();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.begin()->first, reports[1].mail);
    EXPECT_EQ(failed.begin()->second, "gone@example.org: " + reply + "\n");

    // More refused mail than a round takes: they leave the queue, and the next round reaches
    // the mail behind them.
    MailSpooler three(3);
    for (int i = 0; i < 4; ++i) Queue("gone@example.org", "refused " + std::to_string(i));
    Queue("admin@example.org", "behind them");
    auto next = Round(three);
    ASSERT_EQ(next.size(), 3u);
    for (const DeliveryReport& r : next) EXPECT_TRUE(r.failed) << r.answer;
    next = Round(three);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_TRUE(next[0].failed);
    EXPECT_TRUE(next[1].sent) << next[1].answer;
    EXPECT_EQ(Bodies().back(), "behind them\r\n");
    EXPECT_TRUE(Round(three).empty()) << "nothing is left to try";
    EXPECT_EQ(server_.RcptCodes("gone@example.org"), std::vector<std::string>(5, "550"))
        << "each refused mail was tried once";
    EXPECT_EQ(Failed().size(), 5u);
    EXPECT_EQ(Waiting(), 0u);
}

// One mail to three: the data goes to the one the server takes, the refused one's copy is in
// mail/failed/, and the mail waits for the one refused for now alone, which then gets it once.
TEST_F(MailSpoolerTest, AMailToSeveralGoesToEachAsTheServerTakesThem) {
    spooler_.SetFirstRetryPause(std::chrono::milliseconds(50));
    Serve({"--refuse", "gone@example.org", "--refuse-for-now", "later@example.org"});
    MapiMessage m;
    m.subject = "three";
    m.noteText = "to three";
    for (const char* to : {"admin@example.org", "gone@example.org", "later@example.org"})
        m.recips.push_back({MAPI_TO, to, {}});
    ASSERT_EQ(MAPISendMail(session_, 0, &m, 0, 0), SUCCESS_SUCCESS);
    const auto reports = Round();
    // On a slow machine the short pause can end before the reports are taken: the retries it
    // starts are for the one refused for now, and refused again.
    ASSERT_GE(reports.size(), 3u);
    for (size_t i = 3; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].to, std::vector<std::string>{"later@example.org"});
        EXPECT_FALSE(reports[i].sent || reports[i].failed) << reports[i].answer;
    }
    EXPECT_TRUE(reports[0].sent);
    EXPECT_EQ(reports[0].to, std::vector<std::string>{"admin@example.org"});
    EXPECT_TRUE(reports[1].failed);
    EXPECT_EQ(reports[1].to, std::vector<std::string>{"gone@example.org"});
    EXPECT_FALSE(reports[2].failed);
    EXPECT_EQ(reports[2].to, std::vector<std::string>{"later@example.org"});
    EXPECT_EQ(reports[2].answer, "RCPT refused: 450 4.2.1 <later@example.org>: mailbox busy, try later");
    EXPECT_EQ(Waiting(), 1u);
    EXPECT_EQ(Failed().size(), 1u);
    server_.Stop();
    Serve();
    // The pause's end tries it again by itself. On a loaded machine the retries before the
    // restart (refused, or finding no server) may have doubled the pause many times: the wait
    // is bounded by the longest pause they reported, once a round still running has ended.
    const auto roundsEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (spooler_.Busy() && std::chrono::steady_clock::now() < roundsEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::chrono::milliseconds longestPause{0};
    for (const DeliveryReport& r : reports) longestPause = std::max(longestPause, r.retryAfter);
    for (const DeliveryReport& r : spooler_.TakeReports()) longestPause = std::max(longestPause, r.retryAfter);
    const auto deadline = std::chrono::steady_clock::now() + longestPause + std::chrono::seconds(20);
    while (Waiting() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(Waiting(), 0u);
    const auto mails = server_.Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].to, "admin@example.org");
    EXPECT_EQ(mails[1].to, "later@example.org") << "not to the others again";
}

// 450: the recipient is paused, each pause twice the last, its mails wait in order behind its
// first while another recipient's mail goes at once, and they go when the server takes them.
TEST_F(MailSpoolerTest, ARecipientRefusedForNowWaitsEverLongerAndHoldsNoOtherMail) {
    spooler_.SetFirstRetryPause(std::chrono::milliseconds(300));
    Serve({"--refuse-for-now", "later@example.org"});
    Queue("later@example.org", "later 1");
    Queue("admin@example.org", "admin 1");
    auto reports = Round();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[0].sent);
    EXPECT_FALSE(reports[0].failed);
    EXPECT_EQ(reports[0].retryAfter, std::chrono::milliseconds(300));
    EXPECT_TRUE(reports[1].sent);
    Queue("later@example.org", "later 2");
    Queue("admin@example.org", "admin 2");
    reports = Round();
    ASSERT_EQ(reports.size(), 1u) << "the paused recipient's mails wait";
    EXPECT_EQ(reports[0].to, std::vector<std::string>{"admin@example.org"});
    EXPECT_TRUE(reports[0].sent);
    EXPECT_TRUE(spooler_.RetryPlanned());
    // Rounds of their own at each pause's end: one try of its first mail each.
    std::vector<std::chrono::milliseconds> pauses;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pauses.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const DeliveryReport& r : spooler_.TakeReports()) {
            EXPECT_EQ(r.to, std::vector<std::string>{"later@example.org"});
            EXPECT_FALSE(r.sent);
            pauses.push_back(r.retryAfter);
        }
    }
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(600),
                                                              std::chrono::milliseconds(1200)}));
    EXPECT_EQ(server_.RcptCodes("later@example.org"), std::vector<std::string>(3, "450"));
    server_.Stop();
    Serve();
    // The retries meanwhile (refused, or finding no server) may have lengthened the pause: the
    // wait is bounded by the longest pause the spooler reported.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::milliseconds longest = pauses.empty() ? std::chrono::milliseconds(0) : pauses.back();
    while (Waiting() != 0 && std::chrono::steady_clock::now() < start + longest + std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const DeliveryReport& r : spooler_.TakeReports()) longest = std::max(longest, r.retryAfter);
    }
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"admin 1\r\n", "admin 2\r\n", "later 1\r\n", "later 2\r\n"}))
        << "in order, once each";
    EXPECT_EQ(Waiting(), 0u);
}

TEST_F(MailSpoolerTest, AnOutboxFileThatIsNoMailIsReportedAndTheRestGo) {
    Serve();
    Queue("admin@example.org", "before");
    fs::create_directories(OutboxFolder());
    // Written between the two mails: the oldest first takes the times of writing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(OutboxFolder() / "stray.eml") << "From: m@h\r\nTo: evil\rRCPT TO:<x@y>\r\n\r\nx\r\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Queue("admin@example.org", "after");
    const auto reports = Round();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_FALSE(reports[1].sent);
    EXPECT_EQ(reports[1].mail, "stray.eml");
    EXPECT_EQ(reports[1].answer, "not a mail that can be sent: a recipient is no address");
    EXPECT_TRUE(reports[1].failed);
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"before\r\n", "after\r\n"}));
    EXPECT_FALSE(fs::exists(OutboxFolder() / "stray.eml"));
    EXPECT_EQ(Failed(), (std::map<std::string, std::string>{{"stray.eml", "stray.eml: " + reports[1].answer + "\n"}}));
    EXPECT_TRUE(Round().empty()) << "it is not tried again";
}

TEST_F(MailSpoolerTest, AServerNamedByItsHostNameIsLookedUp) {
    Serve();
    Conf("smtp localhost:" + std::to_string(port_) + "\ntimeout 5000\n");
    Queue("admin@example.org", "by name");
    const auto reports = Round();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].sent) << reports[0].answer;
    EXPECT_EQ(Bodies(), std::vector<std::string>{"by name\r\n"});
    Conf("smtp no-such-host.invalid:" + std::to_string(port_) + "\ntimeout 5000\n");
    Queue("admin@example.org", "nowhere");
    const auto failed = Round();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].answer.rfind("cannot look up no-such-host.invalid: ", 0), 0u) << failed[0].answer;
}

TEST_F(MailSpoolerTest, StopEndsTheWaitOnASilentServerAndTheMailStays) {
    Serve({"--silent"});
    Conf("smtp 127.0.0.1:" + std::to_string(port_) + "\ntimeout 60000\n");
    Queue("admin@example.org", "held");
    auto connections = [&] { return server_.Count("ACCEPTED"); };
    // The recorder's start was seen by a connection of its own.
    const size_t before = connections();
    auto accepted = [&] { return connections() > before; };
    spooler_.Kick();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepted() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(accepted());
    EXPECT_TRUE(spooler_.Busy()) << "the greeting is still awaited";
    spooler_.Stop();
    EXPECT_FALSE(spooler_.Busy());
    const auto reports = spooler_.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].stopped) << "not the 60 s timeout: " << reports[0].answer;
    EXPECT_EQ(Waiting(), 1u);
    // The spooler starts again after a stop.
    server_.Stop();
    Serve();
    Conf("smtp 127.0.0.1:" + std::to_string(port_) + "\ntimeout 5000\n");
    const auto again = Round();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0].sent) << again[0].answer;
}

// The server closes the connection in the middle of one recipient's data: the mails to the
// others go on new sessions in the same round, and after kMaxBrokenSessions breaks that mail
// goes to mail/failed/ with the reason.
TEST_F(MailSpoolerTest, AMailThatBreaksTheSessionHoldsNoOtherAndIsGivenUpAfterABoundedNumberOfBreaks) {
    Serve({"--drop-data", "drop@example.org"});
    Queue("good1@example.org", "first");
    Queue("drop@example.org", "dropped");
    Queue("good2@example.org", "second");
    for (unsigned round = 1; round <= kMaxBrokenSessions; ++round) {
        SCOPED_TRACE(round);
        const auto reports = Round();
        ASSERT_EQ(reports.size(), round == 1 ? 3u : 1u);
        const DeliveryReport& dropped = round == 1 ? reports[1] : reports[0];
        EXPECT_EQ(dropped.to, std::vector<std::string>{"drop@example.org"});
        EXPECT_FALSE(dropped.sent);
        EXPECT_EQ(dropped.brokenSessions, round);
        EXPECT_EQ(dropped.failed, round == kMaxBrokenSessions) << dropped.answer;
        EXPECT_FALSE(dropped.serverUnreachable);
        if (round == 1) {
            EXPECT_TRUE(reports[0].sent) << reports[0].answer;
            EXPECT_TRUE(reports[2].sent) << "the mail behind the broken session went: " << reports[2].answer;
        }
    }
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"first\r\n", "second\r\n"}));
    EXPECT_EQ(server_.Count("DROPPED"), size_t(kMaxBrokenSessions));
    EXPECT_EQ(Waiting(), 0u);
    const auto failed = Failed();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed.begin()->second.find("drop@example.org: "), std::string::npos) << failed.begin()->second;
    EXPECT_NE(failed.begin()->second.find("; the connection broke 3 times during this mail's transaction\n"),
              std::string::npos)
        << failed.begin()->second;
    EXPECT_TRUE(Round().empty()) << "a mail given up is not tried again";
}

// A server that cannot be reached is tried again after the first pause each time, never a
// longer one, by the spooler itself: mail goes within one pause of the server's return.
TEST_F(MailSpoolerTest, AServerDownIsTriedAgainAfterTheFirstPauseEachTimeAndGetsTheMailWhenBack) {
    const std::chrono::milliseconds pause(100);
    spooler_.SetFirstRetryPause(pause);
    Queue("admin@example.org", "held back");
    spooler_.Kick();
    const auto refused = ReportsUntil(spooler_, [](const auto& r) { return r.size() >= 6; });
    ASSERT_GE(refused.size(), 6u);
    for (const DeliveryReport& r : refused) {
        EXPECT_TRUE(r.serverUnreachable) << r.answer;
        EXPECT_EQ(r.retryAfter, pause) << "the pause grew after " << r.answer;
    }
    Serve();
    const auto sent = ReportsUntil(spooler_, [](const auto& r) { return SentTo(r, "admin@example.org") > 0; });
    EXPECT_EQ(SentTo(sent, "admin@example.org"), 1u);
    EXPECT_EQ(Bodies(), std::vector<std::string>{"held back\r\n"});
    EXPECT_EQ(Waiting(), 0u);
}

// A round that stops at its bound goes on by itself after the first pause, with no new mail.
TEST_F(MailSpoolerTest, ARoundStoppedAtItsBoundGoesOnByItself) {
    Serve();
    MailSpooler two(2);
    two.SetFirstRetryPause(std::chrono::milliseconds(100));
    for (int i = 0; i < 5; ++i) Queue("admin@example.org", "mail " + std::to_string(i));
    two.Kick();
    const auto reports = ReportsUntil(two, [](const auto& r) { return SentTo(r, "admin@example.org") >= 5; });
    EXPECT_EQ(SentTo(reports, "admin@example.org"), 5u);
    EXPECT_EQ(Waiting(), 0u);
    two.Stop();
}

// The pause of a recipient refused for now can end before the round that paused it is over
// (here a slow server's answer to the next mail): the spooler still tries it again by itself.
TEST_F(MailSpoolerTest, APauseThatEndsDuringTheRoundStillBringsARetry) {
    spooler_.SetFirstRetryPause(std::chrono::milliseconds(100));
    Serve({"--refuse-for-now", "later@example.org", "--slow-data", "slow@example.org"});
    Queue("later@example.org", "refused for now");
    Queue("slow@example.org", "answered after a second");
    spooler_.Kick();
    auto tries = [](const std::vector<DeliveryReport>& reports) {
        return std::count_if(reports.begin(), reports.end(), [](const DeliveryReport& r) {
            return r.to == std::vector<std::string>{"later@example.org"};
        });
    };
    const auto reports = ReportsUntil(spooler_, [&](const auto& r) { return tries(r) >= 2; });
    EXPECT_EQ(SentTo(reports, "slow@example.org"), 1u);
    EXPECT_GE(tries(reports), 2) << "the refused mail was not tried again after its pause";
}

}  // namespace
