/*
 * Sends messages through the string, UTF-16 and byte-buffer entry points and checks what the inbox
 * reader, the line parser and the netmsg program then report. Both fixtures own a
 * ScopedMachineRoot, built anew for each test, under which the inboxes and settings files lie. The
 * first group calls the functions directly; the second loads the library by name, looks the
 * function up and calls it through the pointer. A few tests write files themselves, to bring in
 * lines that the send functions would not produce.
 */
#include "platform/messenger/messenger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/machine/run_program.h"
#include "platform/machine/test_root.h"
#include "platform/messenger/messenger_library.h"

namespace msg = platform::messenger;
using raidsuite::testing::RunProgram;

namespace {

class MessengerTest : public ::testing::Test {
protected:
    // Tests reuse recipient names and count whole inboxes, "ws" being expected to hold 200
    // messages in one test and 2 in another, so they must not share a root.
    platform::machine::ScopedMachineRoot root_;
};

TEST_F(MessengerTest, MessagesArriveInOrderPerRecipientWhateverTheCaseOfTheName) {
    // The CR LF inside the text must not split the message: the inbox has to give it back as one
    // entry.
    ASSERT_EQ(msg::SendNetMessage("ADMIN1", "SERVER", "first\r\nsecond line"), msg::NERR_Success);
    // This form takes UTF-16, so U+00E9 has to be stored as the two UTF-8 bytes C3 A9 checked
    // below. The tab and the backslash test the escaping of the stored line.
    ASSERT_EQ(msg::NetMessageBufferSend(u"admin1", u"SERVER", u"Tab\there \\ and \u00e9"), msg::NERR_Success);
    ASSERT_EQ(msg::SendNetMessage("other", "SERVER", "for other"), msg::NERR_Success);
    std::vector<msg::NetMessage> inbox;
    ASSERT_TRUE(msg::ReadInbox("Admin1", inbox));
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(inbox[0].text, "first\r\nsecond line");
    EXPECT_EQ(inbox[1].text, "Tab\there \\ and \xc3\xa9");
    EXPECT_EQ(inbox[1].from, "SERVER");
    struct stat st {};
    ASSERT_EQ(::stat(msg::InboxPath("admin1").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: reading and writing for the
    // owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(msg::ClearInbox("ADMIN1"));
    // `inbox` still holds the two messages read before, so finding it empty also shows that
    // ReadInbox replaces the vector's content and does not append to it.
    ASSERT_TRUE(msg::ReadInbox("admin1", inbox));
    EXPECT_TRUE(inbox.empty());
    ASSERT_TRUE(msg::ReadInbox("other", inbox));
    EXPECT_EQ(inbox.size(), 1u);
}

// Letter case counts for no letter: netmsg finds a name's messages under any case of it.
TEST_F(MessengerTest, NetmsgFindsANameBeyondAsciiInAnyLetterCase) {
    struct Case {
        // The name the message is sent to. Its other spelling differs in bytes beyond ASCII too,
        // as with C3 BC against C3 9C for the u with umlaut, so folding only A to Z would not find
        // it.
        const char* sent;
        const char* asked;
    } cases[] = {
        {"M\xC3\xBCller", "M\xC3\x9CLLER"},                                                        // Müller, MÜLLER
        {"\xC5\x81ukasz", "\xC5\x82UKASZ"},                                                        // Łukasz, łUKASZ
        {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xCF\x83\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91"},  // Σοφία, σΟΦΊΑ
        {"\xD0\x9F\xD1\x91\xD1\x82\xD1\x80", "\xD0\xBF\xD0\x81\xD0\xA2\xD0\xA0"},                  // Пётр, пЁТР
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        ASSERT_EQ(msg::SendNetMessage(c.sent, "SERVER", std::string("for ") + c.sent), msg::NERR_Success);
        const auto list = RunProgram({NETMSG_PATH, "list", c.asked});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        // netmsg indents message text by two blanks; matching these and the line end pins the
        // whole text line.
        EXPECT_NE(list.out.find(std::string("  for ") + c.sent + "\n"), std::string::npos) << list.out;
        EXPECT_EQ(RunProgram({NETMSG_PATH, "clear", c.asked}).exitCode, 0);
        // Asked for under the sent spelling after clearing under the other one: empty output
        // proves that both lead to the same inbox.
        EXPECT_EQ(RunProgram({NETMSG_PATH, "list", c.sent}).out, "");
    }
    // Other names stay apart: "Muller" is not "Müller".
    ASSERT_EQ(msg::SendNetMessage("M\xC3\xBCller", "SERVER", "umlaut"), msg::NERR_Success);
    // The message "umlaut" is still waiting here, so empty output means the two names have
    // separate inboxes, not that nothing was sent.
    EXPECT_EQ(RunProgram({NETMSG_PATH, "list", "MULLER"}).out, "");
}

// Each case has one fault only. A bad name comes with the good text "x" and gives
// NERR_NameNotFound; a bad text comes with the good name "ok" and gives ERROR_INVALID_PARAMETER.
TEST_F(MessengerTest, BadNamesAndTextsAreRefused) {
    struct Case {
        std::string name, text;
        msg::NetStatus status;
    } cases[] = {
        {"", "x", msg::NERR_NameNotFound},        {"..", "x", msg::NERR_NameNotFound},
        {"a/b", "x", msg::NERR_NameNotFound},     {"a\\b", "x", msg::NERR_NameNotFound},
        {"a b", "x", msg::NERR_NameNotFound},     {std::string(256, 'n'), "x", msg::NERR_NameNotFound},
        {"ok", "", msg::ERROR_INVALID_PARAMETER}, {"ok", std::string(4097, 't'), msg::ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) EXPECT_EQ(msg::SendNetMessage(c.name, "S", c.text), c.status) << c.name;
}

TEST_F(MessengerTest, ConcurrentSendersNeverInterleave) {
    // Four threads send 50 messages each to one inbox, which gives the 200 expected below. Every
    // text is 1000 copies of the thread's own letter, so a piece of another message inside it
    // would show.
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                EXPECT_EQ(msg::SendNetMessage("ws", "S" + std::to_string(t), std::string(1000, char('a' + t))),
                          msg::NERR_Success);
        });
    // All senders must have finished before the inbox is read, or the count would depend on
    // timing.
    for (auto& s : senders) s.join();
    std::vector<msg::NetMessage> inbox;
    std::vector<std::string> problems;
    ASSERT_TRUE(msg::ReadInbox("ws", inbox, &problems));
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(inbox.size(), 200u);
    // The sender's digit gives back the letter: for "S2", '2' - '0' + 'a' is 'c', the same as 'a'
    // + 2 in the thread.
    for (const auto& m : inbox) EXPECT_EQ(m.text, std::string(1000, m.from[1] - '0' + 'a'));
}

TEST_F(MessengerTest, MalformedInboxLinesAreSkippedAndReported) {
    ASSERT_EQ(msg::SendNetMessage("ws", "S", "good"), msg::NERR_Success);
    {
        // Appends behind the library's back, keeping the good message. The inner scope closes the
        // stream, so these lines are in the file before the next message is sent.
        std::ofstream f(msg::InboxPath("ws"), std::ios::app);
        // Each line breaks one rule: no separators, a first field that is no number, an unknown
        // escape, a hex escape with one digit, and a number too large for 64 bits.
        f << "no tabs at all\n"
          << "x\tS\ttext\n"
          << "12\tS\tbad \\q escape\n"
          << "12\tS\tcut \\x4\n"
          << "99999999999999999999999\tS\ttext\n";
    }
    ASSERT_EQ(msg::SendNetMessage("ws", "S", "after"), msg::NERR_Success);
    std::vector<msg::NetMessage> inbox;
    std::vector<std::string> problems;
    ASSERT_TRUE(msg::ReadInbox("ws", inbox, &problems));
    // The messages before and after the bad lines both survive, so a bad line costs only itself.
    // Each of the five adds one entry to `problems`.
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(inbox[1].text, "after");
    EXPECT_EQ(problems.size(), 5u);
}

TEST_F(MessengerTest, NetmsgListsAndClears) {
    ASSERT_EQ(msg::SendNetMessage("ws1", "SERVER", "Adapter 0: one\r\nmore"), msg::NERR_Success);
    auto list = RunProgram({NETMSG_PATH, "list", "WS1"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("From SERVER at "), std::string::npos) << list.out;
    // The CR LF of the text comes out as a plain line end, and each line of the message gets its
    // own indent.
    EXPECT_NE(list.out.find("\n  Adapter 0: one\n  more\n"), std::string::npos) << list.out;
    EXPECT_EQ(RunProgram({NETMSG_PATH, "clear", "ws1"}).exitCode, 0);
    EXPECT_EQ(RunProgram({NETMSG_PATH, "list", "ws1"}).out, "");
    // Exit codes tell the faults apart: 1 for a name that is refused, 2 for a command netmsg does
    // not know.
    EXPECT_EQ(RunProgram({NETMSG_PATH, "list", "../x"}).exitCode, 1);
    EXPECT_EQ(RunProgram({NETMSG_PATH, "frob"}).exitCode, 2);
}

}  // namespace

namespace {

namespace msgl = platform::messenger;

class MessengerLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { root_ = scoped_.Path(); }
    // Opening the stream truncates the file, so a second Write of messenger.conf replaces the
    // earlier settings.
    void Write(const std::string& name, const std::string& text) { std::ofstream(root_ / name) << text; }
    // Lays the text out as UTF-16 with the low byte first, so U+20AC becomes AC 20. No terminator
    // is added, because the length in bytes is passed to the send function on its own.
    static std::vector<uint8_t> Buffer(std::u16string_view text) {
        std::vector<uint8_t> b;
        for (char16_t c : text) {
            b.push_back(uint8_t(c & 0xFF));
            b.push_back(uint8_t(c >> 8));
        }
        return b;
    }
    // Loads the library, looks the function up and gives the handle back. Null means that either
    // the library or the function was not found.
    msgl::NetMessageBufferSendFn Bind() {
        msgl::MessengerLibrary* lib = msgl::LoadMessengerLibrary("NETAPI32.dll");
        if (!lib) return nullptr;
        auto fn =
            reinterpret_cast<msgl::NetMessageBufferSendFn>(msgl::GetMessengerProcAddress(lib, "NetMessageBufferSend"));
        msgl::FreeMessengerLibrary(lib);
        return fn;
    }
    platform::machine::ScopedMachineRoot scoped_;
    std::filesystem::path root_;
};

TEST_F(MessengerLibraryTest, TheBufferFormRecordsSenderByteLengthAndUtf8Text) {
    // With a null sender argument the message is recorded as coming from this computer name.
    Write("os", "computer_name = SENDER\n");
    auto send = Bind();
    ASSERT_NE(send, nullptr);
    const auto buffer = Buffer(u"Fan 2 stopped \u20AC");
    ASSERT_EQ(send(nullptr, u"ws1", nullptr, buffer.data(), uint32_t(buffer.size())), msgl::NERR_Success);
    // Two bytes are one UTF-16 unit, so only "F" may arrive: the length given decides, not the
    // size of the buffer.
    ASSERT_EQ(send(nullptr, u"ws1", u"other", buffer.data(), 2), msgl::NERR_Success);
    std::vector<msgl::NetMessage> inbox;
    ASSERT_TRUE(msgl::ReadInbox("WS1", inbox));
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(inbox[0].from, "SENDER");
    EXPECT_EQ(inbox[0].text, "Fan 2 stopped \xE2\x82\xAC");
    // The length is that of the UTF-16 buffer, 15 units of 2 bytes, not of the UTF-8 text, which
    // takes 17 bytes.
    EXPECT_EQ(inbox[0].bytes, 30u);
    EXPECT_EQ(inbox[1].from, "other");
    EXPECT_EQ(inbox[1].text, "F");
}

TEST_F(MessengerLibraryTest, BadCallsGetTheirCodes) {
    auto send = Bind();
    ASSERT_NE(send, nullptr);
    const auto buffer = Buffer(u"text");
    EXPECT_EQ(send(nullptr, u"ws1", nullptr, buffer.data(), 3), msgl::ERROR_INVALID_PARAMETER) << "odd length";
    EXPECT_EQ(send(nullptr, u"ws1", nullptr, buffer.data(), 0), msgl::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(send(nullptr, nullptr, nullptr, buffer.data(), 8), msgl::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(send(nullptr, u"a/b", nullptr, buffer.data(), 8), msgl::NERR_NameNotFound);
    EXPECT_EQ(send(nullptr, std::u16string(300, u'n').c_str(), nullptr, buffer.data(), 8), msgl::NERR_NameNotFound);
    // Recipient and buffer are good here, so the code comes from the server name in the first
    // argument.
    EXPECT_EQ(send(u"\\\\elsewhere", u"ws1", nullptr, buffer.data(), 8), 53u);
    // The file is written after Bind, so the function has to consult it when it is called. The
    // entry WS9 also covers "ws9", while "ws8", which is not listed, is still accepted.
    Write("messenger.conf", "# names that are not on the network\nunknown WS9\n");
    EXPECT_EQ(send(nullptr, u"ws9", nullptr, buffer.data(), 8), msgl::NERR_NameNotFound);
    EXPECT_EQ(send(nullptr, u"ws8", nullptr, buffer.data(), 8), msgl::NERR_Success);
}

TEST_F(MessengerLibraryTest, SwitchesMakeTheLibraryOrTheFunctionMissing) {
    // No settings exist yet, so this failure is due to the name alone. The later calls show that
    // letter case in the name does not matter.
    EXPECT_EQ(msgl::LoadMessengerLibrary("netapi.dll"), nullptr);
    Write("messenger.conf", "missing library\n");
    EXPECT_EQ(msgl::LoadMessengerLibrary("NetApi32.Dll"), nullptr);
    Write("messenger.conf", "missing function\n");
    msgl::MessengerLibrary* lib = msgl::LoadMessengerLibrary("NetApi32.Dll");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(msgl::GetMessengerProcAddress(lib, "NetMessageBufferSend"), nullptr);
    msgl::FreeMessengerLibrary(lib);
    // A file with a bad line is ignored as a whole.
    Write("messenger.conf", "missing library\nmissing everything\n");
    // Had the valid first line still counted, loading would have failed and Bind would have
    // returned null.
    EXPECT_NE(Bind(), nullptr);
}

// Needs no fixture, as parsing and formatting work on strings alone.
TEST(InboxLineTest, OldLinesWithoutByteLengthStillParseAndBadOnesDoNot) {
    msgl::NetMessage m;
    ASSERT_TRUE(msgl::ParseInboxLine("12\tS\told text", m));
    EXPECT_EQ(m.text, "old text");
    // Three fields are time, sender and text; with four, the third is the byte length. Zero stands
    // for a line that has none.
    EXPECT_EQ(m.bytes, 0u);
    ASSERT_TRUE(msgl::ParseInboxLine("12\tS\t16\tnew text", m));
    EXPECT_EQ(m.bytes, 16u);
    EXPECT_EQ(m.text, "new text");
    // The length is in turn no number, negative, and above the 32-bit maximum of 4294967295; then
    // come lines with five fields and with two.
    for (const char* bad : {"12\tS\tx\ttext", "12\tS\t-1\ttext", "12\tS\t99999999999\ttext", "12\tS\t1\t2\t3", "12\tS"})
        EXPECT_FALSE(msgl::ParseInboxLine(bad, m)) << bad;
    // The text holds the separator and the escape character. Written raw, its tab would make a
    // fifth field and the line would be refused.
    const msgl::NetMessage round{5, "from", "a\tb\\c", 10};
    ASSERT_TRUE(msgl::ParseInboxLine(msgl::FormatInboxLine(round), m));
    EXPECT_EQ(m, round);
}

}  // namespace
