// One-line records: quoted texts, and log lines appended by several processes at once.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "platform/machine/log_file.h"
#include "platform/machine/test_root.h"
#include "platform/machine/text_quote.h"

using namespace platform::machine;

// Bytes with no short escape become \x and two upper-case hex digits, while the UTF-8 bytes of the
// last case pass through unchanged.
TEST(TextQuote, EveryByteThatWouldBreakARecordIsEscaped) {
    struct Case {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"", "\"\""},
        {"plain text", "\"plain text\""},
        {"a \"b\" c\\d", "\"a \\\"b\\\" c\\\\d\""},
        {"one\ntwo\r\tthree", "\"one\\ntwo\\r\\tthree\""},
        {std::string("\0\x01\x1b\x7f", 4), "\"\\x00\\x01\\x1B\\x7F\""},
        {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteText(c.text), c.quoted);
    // An empty text still gives a pair of quotes, so three texts stay three fields; an empty list
    // gives an empty string.
    EXPECT_EQ(QuoteTexts(std::vector<std::string>{"a b", "", "c"}), "\"a b\" \"\" \"c\"");
    EXPECT_EQ(QuoteTexts(std::vector<std::string>{}), "");
}

// Four writers append 200 lines each to one file, so 800 distinct whole lines must come out.
TEST(AppendLogLine, WritersInSeveralProcessesKeepWholeLines) {
    ScopedMachineRoot root;
    const auto log = root.Path() / "test.log";
    constexpr int kWriters = 4, kLines = 200;
    const std::string filler(3000, 'x');  // longer than an atomic pipe write
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, so it does not run the destructor of root, which would
        // delete the directory under the other writers.
        if (pid == 0) {
            for (int i = 0; i < kLines; ++i)
                if (!AppendLogLine(log, std::to_string(w) + ":" + std::to_string(i) + ":" + filler)) ::_exit(1);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::ifstream in(log);
    std::set<std::string> seen;
    for (std::string line; std::getline(in, line);) {
        // Cutting the 3000 filler bytes off the end leaves a prefix such as "2:17:", unique to one
        // writer and line; a line mixed with another fails this comparison.
        ASSERT_EQ(line.substr(line.size() - filler.size()), filler) << line.substr(0, 20);
        seen.insert(line.substr(0, line.size() - filler.size()));
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kLines));
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string error;
    // A missing folder is not created: the append fails and says why in error.
    EXPECT_FALSE(AppendLogLine(root.Path() / "no-such-folder" / "x.log", "line", &error));
    EXPECT_NE(error, "");
}
