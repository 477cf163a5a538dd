/*
 * Checks the way of a mail from the MAPI calls to a server. MAPISendMail checks the session and
 * the recipients and writes a file to the outbox; MailSpooler then takes it to the server named in
 * mail.conf and moves it to mail/sent, or leaves it waiting and reports the answer. The fixture
 * opens a session before each of its tests, and tests steer the code by rewriting mail.conf,
 * expecting the next call to follow the new text. The tests of the parser and of dot-stuffing work
 * on strings alone.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/machine/machine_root.h"
#include "platform/mail/mail_config.h"
#include "platform/mail/mail_spooler.h"
#include "platform/mail/mapi.h"
#include "platform/mail/smtp_client.h"
#include "platform/mail/tests/recording_smtp_server.h"

// Stays at global scope: inside the unnamed namespace the name would be a different variable, not
// the environment of the process.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace platform::mail;

class MapiTest : public ::testing::Test {
protected:
    // The computer name turns up as the domain of the sender, "@MAILHOST". A failed logon is fatal
    // here, so gtest skips the test body, but TearDown still runs.
    void SetUp() override {
        root_ = platform::machine::MachineRoot();
        Write("os", "computer_name = MAILHOST\n");
        ASSERT_EQ(MAPILogon(0, nullptr, nullptr, 0, 0, &session_), SUCCESS_SUCCESS);
    }
    void TearDown() override { MAPILogoff(session_, 0, 0, 0); }
    // Written as the owner's alone, as mail.conf must be.
    void Write(const std::string& name, const std::string& text,
               fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
        // The temporary stream closes at the end of the statement, so the text is written out
        // before the mode changes.
        std::ofstream(root_ / name) << text;
        fs::permissions(root_ / name, mode);
    }
    // Each entry is the text of the file, "|" and its name, so one search can check how a mail
    // ends. A missing directory sets ec and gives an empty list instead of throwing.
    std::vector<std::string> Outbox() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root_ / "mail" / "outbox", ec))
            out.push_back(platform::machine::ReadWholeFile(e.path(), 1 << 20).value_or("?") + "|" +
                          e.path().filename().string());
        return out;
    }
    // The default text has bare LFs, a line with a leading dot and no final line end; the checks
    // of CRLF and dot-stuffing rely on all three.
    static MapiMessage Note(std::string to, std::string text = "line one\n.dot line\nlast") {
        MapiMessage m;
        m.subject = "Mavrel from MAILHOST";
        m.noteText = std::move(text);
        m.recips.push_back({MAPI_TO, std::move(to), {}});
        return m;
    }
    fs::path root_;
    LHANDLE session_ = 0;
};

TEST_F(MapiTest, EachMailIsAnRfc5322FileInTheOutbox) {
    MapiMessage m = Note("operator");
    m.subject = "Caf\xC3\xA9";
    ASSERT_EQ(MAPISendMail(session_, 0, &m, 0, 0), SUCCESS_SUCCESS);
    const auto mails = Outbox();
    ASSERT_EQ(mails.size(), 1u) << "no temporary file is left behind";
    const std::string& mail = mails[0];
    EXPECT_EQ(mail.substr(mail.find('|')).substr(mail.substr(mail.find('|')).size() - 4), ".eml");
    // The sender is the name of the running program, here the test binary, so it cannot be a fixed
    // string.
    EXPECT_NE(mail.find("From: " + std::string(program_invocation_short_name) + "@MAILHOST\r\n"), std::string::npos);
    // A name without a domain is completed to a local address: "operator" becomes
    // operator@localhost.
    EXPECT_NE(mail.find("To: operator@localhost\r\n"), std::string::npos);
    EXPECT_NE(mail.find("Subject: =?UTF-8?B?Q2Fmw6k=?=\r\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
    // Shows three rules at once: LF becomes CRLF, a missing final line end is added, and the dot
    // stays single in the file, since doubling belongs to the SMTP transfer.
    EXPECT_NE(mail.find("\r\n\r\nline one\r\n.dot line\r\nlast\r\n|"), std::string::npos) << mail;
    EXPECT_EQ(mail.find("\n", 0), mail.find("\r\n") + 1) << "every line ends in CRLF";
}

TEST_F(MapiTest, RecipientsThatWouldReachHeadersOrCommandsAreRefused) {
    // Besides blanks, controls and separators the list holds bad UTF-8: a lead byte with no
    // continuation, a lone FC, and F4 90 80 80, which would be U+110000, past the last code point.
    // "ber" is a literal of its own because \xFC would take b and e as further hex digits.
    for (const char* name :
         {"evil\r\nRCPT TO:<x@y>", "a\nb", "tab\there", "", "a b", "<x>", "bell\x07", "a,b@example.org", "half\xC3",
          "\xFC"
          "ber",
          "over\xF4\x90\x80\x80long"}) {
        MapiMessage m = Note(name);
        EXPECT_EQ(MAPISendMail(session_, 0, &m, 0, 0), MAPI_E_UNKNOWN_RECIPIENT) << name;
    }
    MapiMessage two = Note("good@example.org");
    two.recips.push_back({MAPI_TO, "bad\r\n", {}});
    EXPECT_EQ(MAPISendMail(session_, 0, &two, 0, 0), MAPI_E_UNKNOWN_RECIPIENT);
    EXPECT_TRUE(Outbox().empty()) << "nothing is written for a refused mail";
    MapiMessage none = Note("x");
    none.recips.clear();
    EXPECT_EQ(MAPISendMail(session_, 0, &none, 0, 0), MAPI_E_UNKNOWN_RECIPIENT);
    MapiMessage kind = Note("x");
    kind.recips[0].recipClass = 7;
    EXPECT_EQ(MAPISendMail(session_, 0, &kind, 0, 0), MAPI_E_BAD_RECIPTYPE);
    // The mail also has a bad recipient, so this shows that the session is checked first.
    EXPECT_EQ(MAPISendMail(session_ + 1000, 0, &two, 0, 0), MAPI_E_INVALID_SESSION);
    // A subject with a line break cannot add a header.
    MapiMessage subject = Note("x");
    // CR and LF each become one blank, hence the two blanks in the expected line.
    subject.subject = "hi\r\nBcc: everyone";
    ASSERT_EQ(MAPISendMail(session_, 0, &subject, 0, 0), SUCCESS_SUCCESS);
    EXPECT_NE(Outbox().at(0).find("Subject: hi  Bcc: everyone\r\n"), std::string::npos);
}

TEST_F(MapiTest, SwitchesMakeTheLibraryFunctionsOrTheLogonFail) {
    EXPECT_EQ(LoadMapiLibrary("MAPI.DLL"), nullptr);
    MapiLibrary* lib = LoadMapiLibrary("mapi32.dll");
    ASSERT_NE(lib, nullptr);
    for (const char* f : {"MAPILogon", "MAPILogoff", "MAPISendMail"})
        EXPECT_NE(GetMapiProcAddress(lib, f), nullptr) << f;
    EXPECT_EQ(GetMapiProcAddress(lib, "MAPIResolveName"), nullptr);
    FreeMapiLibrary(lib);

    Write("mail.conf", "missing library\n");
    EXPECT_EQ(LoadMapiLibrary("MAPI32.DLL"), nullptr);
    Write("mail.conf", "# comment\nmissing MAPISendMail\n");
    lib = LoadMapiLibrary("MAPI32.DLL");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(GetMapiProcAddress(lib, "MAPISendMail"), nullptr);
    EXPECT_NE(GetMapiProcAddress(lib, "MAPILogon"), nullptr);
    FreeMapiLibrary(lib);

    LHANDLE s = 0;
    // "logon fails" holds whatever the flags are, while "logon needs dialog" refuses a caller that
    // does not pass MAPI_LOGON_UI.
    Write("mail.conf", "logon fails\n");
    EXPECT_EQ(MAPILogon(0, nullptr, nullptr, 0, 0, &s), MAPI_E_LOGON_FAILURE);
    EXPECT_EQ(MAPILogon(0, nullptr, nullptr, MAPI_LOGON_UI, 0, &s), MAPI_E_LOGON_FAILURE);
    Write("mail.conf", "logon needs dialog\n");
    EXPECT_EQ(MAPILogon(0, nullptr, nullptr, 0, 0, &s), MAPI_E_LOGON_FAILURE);
    ASSERT_EQ(MAPILogon(0, nullptr, nullptr, MAPI_LOGON_UI, 0, &s), SUCCESS_SUCCESS);
    EXPECT_EQ(MAPILogoff(s, 0, 0, 0), SUCCESS_SUCCESS);
    EXPECT_EQ(MAPILogoff(s, 0, 0, 0), MAPI_E_INVALID_SESSION);
}

TEST_F(MapiTest, AMailConfOthersMayReadOrChangeIsRefusedAndSaysWhy) {
    using P = fs::perms;
    const P owner = P::owner_read | P::owner_write;
    struct Case {
        P mode;
        // Where others may both read and change the file, as with 0606, the message names the
        // reading.
        const char* why;  // empty: the file is taken
    } cases[] = {
        {owner, ""},
        {P::owner_read, ""},
        {owner | P::group_read | P::others_read, "mode 0644 lets others read it (it must be 0600)"},
        {owner | P::others_read, "mode 0604 lets others read it (it must be 0600)"},
        {owner | P::group_write, "mode 0620 lets others change it (it must be 0600)"},
        {owner | P::others_write | P::others_read, "mode 0606 lets others read it (it must be 0600)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::oct << unsigned(c.mode));
        // This switch makes the outcome visible: the library fails to load when the file was taken
        // and loads when it was refused.
        Write("mail.conf", "missing library\n", c.mode);
        const MailConfig config = LoadMailConfig();
        const std::string error = MailConfigError();
        if (*c.why == '\0') {
            EXPECT_TRUE(config.libraryMissing);
            EXPECT_EQ(error, "");
            EXPECT_EQ(LoadMapiLibrary("MAPI32.DLL"), nullptr);
        } else {
            // Refused whole: its switches do not apply, the library loads as without the file.
            EXPECT_FALSE(config.libraryMissing);
            EXPECT_EQ(error, (root_ / "mail.conf").string() + ": " + c.why + "; the file is ignored");
            MapiLibrary* lib = LoadMapiLibrary("MAPI32.DLL");
            EXPECT_NE(lib, nullptr);
            FreeMapiLibrary(lib);
        }
    }
}

TEST(MailConfigTest, MalformedFilesAreRefusedWithTheLine) {
    const char* bad[] = {
        "smtp 127.0.0.1\n",  // no port
        "smtp 127.0.0.1:0\n",
        "smtp 127.0.0.1:70000\n",
        "smtp 127.0.0.256:25\n",
        "smtp 127.1:25\n",
        "smtp 1.2.3.4.5:25\n",
        "smtp -mail.example.org:25\n",
        "smtp mail..example.org:25\n",
        "smtp mail.example.org.:25\n",
        "smtp mail_1.example.org:25\n",
        "smtp m\xC3\xBCller.example:25\n",
        "smtp [::1:25\n",
        "smtp [zz::1]:25\n",
        "smtp []:25\n",
        "smtp :25\n",
        "timeout 0\n",
        "timeout many\n",
        "missing MAPIResolveName\n",
        "logon sometimes\n",
        "colour blue\n",
    };
    for (const char* text : bad) {
        MailConfig c;
        std::string error;
        EXPECT_FALSE(ParseMailConfig(text, c, error)) << text;
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    }
    MailConfig c;
    std::string error;
    EXPECT_FALSE(ParseMailConfig("# ok\n" + std::string(300, 'x') + "\n", c, error));
    EXPECT_EQ(error, "line 2: line too long");
    ASSERT_TRUE(ParseMailConfig(" smtp 127.0.0.9:2525 \ntimeout 250\r\n\n", c, error)) << error;
    EXPECT_EQ(c.smtpHost, "127.0.0.9");
    EXPECT_EQ(c.smtpPort, 2525);
    EXPECT_EQ(c.timeoutMs, 250);
}

// The administrator names any server: a host name, an address of any network, IPv6 in brackets.
TEST(MailConfigTest, TheServerMayBeAnyHostAndPort) {
    struct Case {
        const char* line;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"smtp 10.0.0.1:25", "10.0.0.1", 25},
        {"smtp localhost:2525", "localhost", 2525},
        {"smtp mail.example.org:587", "mail.example.org", 587},
        {"smtp MX-1.Example.ORG:25", "MX-1.Example.ORG", 25},
        {"smtp [::1]:2525", "::1", 2525},
        {"smtp [2001:db8::25]:25", "2001:db8::25", 25},
        {"smtp 192.168.1.254:65535", "192.168.1.254", 65535},
    };
    for (const Case& k : cases) {
        MailConfig c;
        std::string error;
        ASSERT_TRUE(ParseMailConfig(std::string(k.line) + "\n", c, error)) << k.line << ": " << error;
        // The brackets set an IPv6 address apart from the port and are not part of smtpHost. The
        // letter case of a host name is kept.
        EXPECT_EQ(c.smtpHost, k.host) << k.line;
        EXPECT_EQ(c.smtpPort, k.port) << k.line;
    }
}

// A line that is a lone "." would end the data early, so it goes out as "..". Text that does not
// end in CRLF, like "x", gets one before the closing dot.
TEST(SmtpTest, DotStuffingDoublesLeadingDotsAndEndsTheData) {
    EXPECT_EQ(DotStuff("a\r\n.b\r\n..c\r\n"), "a\r\n..b\r\n...c\r\n.\r\n");
    EXPECT_EQ(DotStuff(".\r\nx"), "..\r\nx\r\n.\r\n");
}

// A spooler round asked for and waited for (at most 30 seconds); its reports.
std::vector<DeliveryReport> Round(MailSpooler& spooler) {
    spooler.Kick();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (spooler.Busy() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // An EXPECT, since the fatal ASSERT forms return without a value and do not compile in a
    // function that returns one.
    EXPECT_FALSE(spooler.Busy()) << "the round did not end within 30 s";
    return spooler.TakeReports();
}

size_t FilesIn(const fs::path& dir) {
    // A directory that does not exist counts as empty: ec takes the error that would otherwise be
    // thrown.
    std::error_code ec;
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir, ec)) n += e.path().extension() == ".eml";
    return n;
}

// The outbox is the queue: MAPISendMail writes the mail there, the spooler takes it to the
// server and moves it to mail/sent/.
TEST_F(MapiTest, MailAlsoGoesToTheLoopbackSmtpServer) {
    if (::access("/usr/bin/aiosmtpd", X_OK) != 0) GTEST_SKIP() << "aiosmtpd (python3-aiosmtpd) is not installed";
    const platform::mail::testing::LoopbackPort held;  // aiosmtpd binds with SO_REUSEADDR too
    const uint16_t port = held.Number();
    ASSERT_NE(port, 0);
    const fs::path box = root_ / "received";
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    std::vector<std::string> args = {"aiosmtpd", "-n", "-l", listen, "-c", "aiosmtpd.handlers.Mailbox", box.string()};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until posix_spawn has
    // returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/usr/bin/aiosmtpd", nullptr, nullptr, argv.data(), environ), 0);
    // posix_spawn returns before the server has opened its port, and a delivery tried too early
    // would be refused.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!platform::mail::testing::Listening(port) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Write("mail.conf", "smtp " + listen + "\ntimeout 5000\n");
    MapiMessage m = Note("admin@example.org");
    const ULONG rc = MAPISendMail(session_, 0, &m, 0, 0);
    ASSERT_EQ(rc, SUCCESS_SUCCESS);
    ASSERT_EQ(Outbox().size(), 1u) << "the outbox copy is always written";
    MailSpooler spooler;
    const auto reports = Round(spooler);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // Checked after the server is stopped and reaped, so a failed ASSERT from here on leaves no
    // child process running.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].sent) << reports[0].answer;
    EXPECT_EQ(reports[0].waiting, 0u);
    EXPECT_EQ(Outbox().size(), 0u) << "a mail the server took leaves the outbox";
    EXPECT_EQ(FilesIn(root_ / "mail" / "sent"), 1u);
    std::string received;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(box, ec))
        if (e.is_regular_file()) received += platform::machine::ReadWholeFile(e.path(), 1 << 20).value_or("");
    EXPECT_NE(received.find("Subject: Mavrel from MAILHOST"), std::string::npos) << received;
    EXPECT_NE(received.find("\n.dot line"), std::string::npos) << "the server undid the dot-stuffing: " << received;
    EXPECT_EQ(received.find("\n..dot line"), std::string::npos);
}

TEST_F(MapiTest, ASilentServerFailsWithinTheBoundedWait) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel pick a free port. getsockname below writes it back into a, for
    // mail.conf and for the message expected at the end.
    sockaddr_in a = platform::mail::testing::LoopbackAddress(0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Nobody calls accept, but the kernel completes connections up to the backlog, so the spooler
    // connects and then waits in vain for the greeting. That tests the wait for an answer, not the
    // one for a connection.
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    Write("mail.conf", "smtp 127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "\ntimeout 300\n");
    MapiMessage m = Note("admin@example.org");
    // Queued at once, whatever the server does.
    EXPECT_EQ(MAPISendMail(session_, 0, &m, 0, 0), SUCCESS_SUCCESS);
    MailSpooler spooler;
    const auto start = std::chrono::steady_clock::now();
    auto reports = Round(spooler);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].sent);
    EXPECT_EQ(reports[0].answer, "no answer within 300 ms");
    EXPECT_EQ(Outbox().size(), 1u);
    ::close(fd);
    // Nobody listening: refused at once, and the mail still waits.
    reports = Round(spooler);
    // With the socket closed nothing listens on the port, so the second round of the same spooler
    // tries the waiting mail again and is refused by the kernel.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].answer,
              "cannot connect to 127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + ": Connection refused");
    EXPECT_EQ(Outbox().size(), 1u);
}

}  // namespace
