#include "platform/messenger/messenger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/machine/run_program.h"
#include "platform/machine/test_root.h"

namespace msg = platform::messenger;
using raidsuite::testing::RunProgram;

namespace {

class MessengerTest : public ::testing::Test {
protected:
    platform::machine::ScopedMachineRoot root_;
};

TEST_F(MessengerTest, MessagesArriveInOrderPerRecipientWhateverTheCaseOfTheName) {
    ASSERT_EQ(msg::SendNetMessage("ADMIN1", "SERVER", "first\r\nsecond line"), msg::NERR_Success);
    ASSERT_EQ(msg::NetMessageBufferSend(u"admin1", u"SERVER", u"Tab\there \\ and \u00e9"), msg::NERR_Success);
    ASSERT_EQ(msg::SendNetMessage("other", "SERVER", "for other"), msg::NERR_Success);
    std::vector<msg::NetMessage> inbox;
    ASSERT_TRUE(msg::ReadInbox("Admin1", inbox));
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(inbox[0].text, "first\r\nsecond line");
    EXPECT_EQ(inbox[1].text, "Tab\there \\ and \xc3\xa9");
    EXPECT_EQ(inbox[1].from, "SERVER");
    struct stat st{};
    ASSERT_EQ(::stat(msg::InboxPath("admin1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(msg::ClearInbox("ADMIN1"));
    ASSERT_TRUE(msg::ReadInbox("admin1", inbox));
    EXPECT_TRUE(inbox.empty());
    ASSERT_TRUE(msg::ReadInbox("other", inbox));
    EXPECT_EQ(inbox.size(), 1u);
}

TEST_F(MessengerTest, BadNamesAndTextsAreRefused) {
    struct Case {
        std::string name, text;
        msg::NetStatus status;
    } cases[] = {
        {"", "x", msg::NERR_NameNotFound},          {"..", "x", msg::NERR_NameNotFound},
        {"a/b", "x", msg::NERR_NameNotFound},       {"a\\b", "x", msg::NERR_NameNotFound},
        {"a b", "x", msg::NERR_NameNotFound},       {std::string(256, 'n'), "x", msg::NERR_NameNotFound},
        {"ok", "", msg::ERROR_INVALID_PARAMETER},   {"ok", std::string(4097, 't'), msg::ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) EXPECT_EQ(msg::SendNetMessage(c.name, "S", c.text), c.status) << c.name;
}

TEST_F(MessengerTest, ConcurrentSendersNeverInterleave) {
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                EXPECT_EQ(msg::SendNetMessage("ws", "S" + std::to_string(t), std::string(1000, char('a' + t))), msg::NERR_Success);
        });
    for (auto& s : senders) s.join();
    std::vector<msg::NetMessage> inbox;
    std::vector<std::string> problems;
    ASSERT_TRUE(msg::ReadInbox("ws", inbox, &problems));
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(inbox.size(), 200u);
    for (const auto& m : inbox) EXPECT_EQ(m.text, std::string(1000, m.from[1] - '0' + 'a'));
}

TEST_F(MessengerTest, MalformedInboxLinesAreSkippedAndReported) {
    ASSERT_EQ(msg::SendNetMessage("ws", "S", "good"), msg::NERR_Success);
    {
        std::ofstream f(msg::InboxPath("ws"), std::ios::app);
        f << "no tabs at all\n" << "x\tS\ttext\n" << "12\tS\tbad \\q escape\n" << "12\tS\tcut \\x4\n"
          << "99999999999999999999999\tS\ttext\n";
    }
    ASSERT_EQ(msg::SendNetMessage("ws", "S", "after"), msg::NERR_Success);
    std::vector<msg::NetMessage> inbox;
    std::vector<std::string> problems;
    ASSERT_TRUE(msg::ReadInbox("ws", inbox, &problems));
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(inbox[1].text, "after");
    EXPECT_EQ(problems.size(), 5u);
}

TEST_F(MessengerTest, NetmsgListsAndClears) {
    ASSERT_EQ(msg::SendNetMessage("ws1", "SERVER", "Adapter 0: one\r\nmore"), msg::NERR_Success);
    auto list = RunProgram({NETMSG_PATH, "list", "WS1"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("From SERVER at "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\n  Adapter 0: one\n  more\n"), std::string::npos) << list.out;
    EXPECT_EQ(RunProgram({NETMSG_PATH, "clear", "ws1"}).exitCode, 0);
    EXPECT_EQ(RunProgram({NETMSG_PATH, "list", "ws1"}).out, "");
    EXPECT_EQ(RunProgram({NETMSG_PATH, "list", "../x"}).exitCode, 1);
    EXPECT_EQ(RunProgram({NETMSG_PATH, "frob"}).exitCode, 2);
}

}  // namespace
