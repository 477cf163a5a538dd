// Message boxes answered from the answers file, and shown on a terminal (a pseudo-terminal
// here) where keys answer them.

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "platform/machine/test_root.h"
#include "platform/machine/text_quote.h"
#include "platform/msgbox/message_box.h"

namespace mb = platform::msgbox;
namespace fs = std::filesystem;

namespace {

// Equals 0x111: OK and Cancel with Cancel as the default, so both Enter and Esc cancel and only
// the O key confirms.
constexpr uint32_t kConfirm = mb::MB_OKCANCEL | mb::MB_ICONSTOP | mb::MB_DEFBUTTON2;

class MessageBoxTest : public ::testing::Test {
protected:
    // Each test gets its own root, so the log starts empty and can be compared as a whole.
    platform::machine::ScopedMachineRoot root_;

    void Answers(const std::string& text) { std::ofstream(root_.Path() / "msgbox.answers", std::ios::binary) << text; }

    // A file that does not exist reads as an empty string, the same as an empty one.
    std::string Slurp(const std::string& name) {
        std::ifstream in(root_.Path() / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::vector<std::string> LogLines() {
        std::istringstream in(Slurp("msgbox.log"));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    // Builds the line that the box should log. `flags` is given as text so that the padding to
    // eight digits is checked, and `from` goes in as it stands, already quoted where a reply is
    // part of it.
    static std::string LogLine(std::string_view title, std::string_view text, const char* flags, int answer,
                               const std::string& from) {
        return "title=" + platform::machine::QuoteText(title) + " text=" + platform::machine::QuoteText(text) +
               " flags=" + flags + " answer=" + std::to_string(answer) + " from=" + from;
    }
};

TEST_F(MessageBoxTest, WithoutATerminalTheAnswersFileAnswersInOrder) {
    // Five replies for seven boxes, so the last two find nothing. The second line shows that
    // blanks around the word, a CR before the line end and letter case do not matter.
    Answers("OK\n  cancel \r\nok\nCancel\nyes\n");
    struct Case {
        uint32_t flags;
        int answer;
        std::string from;
        const char* flagText;
    } cases[] = {
        {kConfirm, mb::IDOK, "answers", "0x00000111"},
        {kConfirm, mb::IDCANCEL, "answers", "0x00000111"},
        {mb::MB_OK, mb::IDOK, "answers", "0x00000000"},
        // An answer naming a button the box lacks, or none at all, closes it as Esc would.
        {mb::MB_OK | mb::MB_ICONINFORMATION, mb::IDOK, "unanswered:\"Cancel\"", "0x00000040"},
        {mb::MB_OKCANCEL, mb::IDCANCEL, "unanswered:\"yes\"", "0x00000001"},
        {mb::MB_OKCANCEL | mb::MB_DEFBUTTON1, mb::IDCANCEL, "unanswered", "0x00000001"},
        {mb::MB_OK, mb::IDOK, "unanswered", "0x00000000"},
    };
    std::vector<std::string> expect;
    int n = 0;
    for (const auto& c : cases) {
        std::string title = "Box " + std::to_string(n++);
        // Line break, quotes, tab and control character must all be quoted in the log, or one box
        // would fill more than one line and the comparison would fail.
        const std::string text = "Line one\nline \"two\"\t\x01";
        EXPECT_EQ(mb::MessageBoxOn(-1, -1, text, title, c.flags), c.answer) << title;
        expect.push_back(LogLine(title, text, c.flagText, c.answer, c.from));
    }
    EXPECT_EQ(LogLines(), expect);
    // The replies "Cancel" and "yes" did not fit their boxes but are gone as well: a line is used
    // up whether or not it answers.
    EXPECT_EQ(Slurp("msgbox.answers"), "");
}

TEST_F(MessageBoxTest, BoxesOfOtherButtonsAreRefusedAndTakeNoAnswer) {
    Answers("OK\n");
    for (uint32_t buttons : {0x2u, 0x3u, 0x4u, 0x5u, 0x6u, 0xFu})
        EXPECT_EQ(mb::MessageBoxOn(-1, -1, "text", "title", buttons | mb::MB_ICONSTOP), 0) << buttons;
    EXPECT_EQ(Slurp("msgbox.answers"), "OK\n");
    EXPECT_EQ(LogLines().size(), 6u);
    // The third value in the loop is 0x4, which with the stop icon's 0x10 makes 0x14.
    EXPECT_EQ(LogLines()[2], LogLine("title", "text", "0x00000014", 0, "unsupported-buttons"));
}

TEST_F(MessageBoxTest, AnAnswersFileTooLargeIsNotTaken) {
    // The first line alone would be a valid OK, but the file has 71683 bytes against a limit of
    // 65536. It is refused whole and left as it is, and the box closes with Cancel.
    Answers("OK\n" + std::string(70 * 1024, 'x'));
    EXPECT_EQ(mb::MessageBoxOn(-1, -1, "text", "title", kConfirm), mb::IDCANCEL);
    EXPECT_EQ(Slurp("msgbox.answers").size(), 3 + 70 * 1024u);
}

// A box on a pseudo-terminal: the box runs on a thread, the test reads what it shows and
// types keys once the prompt is there. Every wait is bounded.
class TerminalBox {
public:
    TerminalBox() {
        // On failure both descriptors are -1, so Ready() is false and the destructor closes
        // nothing.
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) master_ = slave_ = -1;
    }
    ~TerminalBox() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    bool Ready() const { return master_ >= 0; }

    // Shows a box and answers it with `keys` after its prompt appears. Returns the answer, or
    // -100 when the box did not come back in time.
    int Run(std::string_view text, std::string_view title, uint32_t flags, const std::string& keys,
            bool hangUp = false) {
        shown_.clear();
        // The lambda captures by reference, which holds because Run does not return before the box
        // has finished; the timeout branch waits for it too.
        auto answer =
            std::async(std::launch::async, [&] { return mb::MessageBoxOn(slave_, slave_, text, title, flags); });
        // The prompt ends in ": ", so its arrival means that raw mode is on and the box is about
        // to read. A title or text with ": " in it would end this wait too early.
        ReadUntil(": ");
        if (hangUp) {
            ::close(master_);
            // Marks the descriptor as closed, so that neither the read further down nor the
            // destructor uses it again.
            master_ = -1;
        } else {
            EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        }
        if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ::close(master_);  // the box sees the terminal go and returns
            master_ = -1;
            answer.wait();
            return -100;
        }
        // Collects the "OK" or "Cancel" that the box writes after the key, so that Shown()
        // includes it and the next run does not find it in the terminal.
        if (master_ >= 0) ReadUntil("\n", std::chrono::milliseconds(500));
        return answer.get();
    }
    const std::string& Shown() const { return shown_; }
    int Slave() const { return slave_; }

private:
    void ReadUntil(const std::string& end, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        // One deadline covers the whole wait; output that trickles in does not extend it.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Searching starts at the end of what was shown before this call, so that an earlier line
        // end does not count as the one awaited.
        const size_t from = shown_.size();
        while (shown_.find(end, from) == std::string::npos) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return;
            char buf[1024];
            ssize_t n = ::read(master_, buf, sizeof buf);
            // Reading fails or gives nothing once the other side is gone, and the wait ends with
            // what was collected.
            if (n <= 0) return;
            shown_.append(buf, static_cast<size_t>(n));
        }
    }

    // The test's end, where it reads the screen and types keys; the box has the slave end for both
    // input and output.
    int master_ = -1;
    int slave_ = -1;
    std::string shown_;
};

TEST_F(MessageBoxTest, OnATerminalKeysAnswer) {
    struct Case {
        uint32_t flags;
        std::string keys;
        int answer;
    } cases[] = {
        {kConfirm, "o", mb::IDOK},
        {kConfirm, "O", mb::IDOK},
        {kConfirm, "c", mb::IDCANCEL},
        {kConfirm, "C", mb::IDCANCEL},
        {kConfirm, "\r", mb::IDCANCEL},
        {kConfirm, "\x1b", mb::IDCANCEL},
        {mb::MB_OKCANCEL | mb::MB_DEFBUTTON1, "\r", mb::IDOK},
        {mb::MB_OKCANCEL | mb::MB_DEFBUTTON1, "\x1b", mb::IDCANCEL},
        {mb::MB_OK, "\x1b", mb::IDOK},
        {mb::MB_OK, "c\r", mb::IDOK},  // a box without Cancel ignores C
        // Other keys, and the sequence of a cursor key, are no answer.
        {kConfirm, "xy 1\x1b[Ao", mb::IDOK},
    };
    // One terminal serves all cases in turn, so each box has to leave it usable for the next.
    TerminalBox box;
    ASSERT_TRUE(box.Ready());
    std::vector<std::string> expect;
    for (const auto& c : cases) {
        EXPECT_EQ(box.Run("Remove it?", "Confirm", c.flags, c.keys), c.answer) << platform::machine::QuoteText(c.keys);
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%08X", c.flags);
        expect.push_back(LogLine("Confirm", "Remove it?", flags, c.answer, "terminal"));
    }
    // Comparing the whole log shows one line for each box, in order, with the terminal named as
    // the source of every answer.
    EXPECT_EQ(LogLines(), expect);
}

TEST_F(MessageBoxTest, OnATerminalTheBoxShowsTitleTextAndButtonsAndRestoresTheTerminal) {
    TerminalBox box;
    ASSERT_TRUE(box.Ready());
    termios before{};
    ASSERT_EQ(::tcgetattr(box.Slave(), &before), 0);
    // Holds a colour sequence and a bell character, both of which must come out as question marks.
    const std::string text = "Setup has detected it.\n\nSelect OK to remove it \x1b[31mnow\x07.";
    EXPECT_EQ(box.Run(text, "Confirm Removal!!!", kConfirm, "o"), mb::IDOK);
    const std::string& shown = box.Shown();
    EXPECT_NE(shown.find("[Stop] Confirm Removal!!!"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Setup has detected it."), std::string::npos) << shown;
    EXPECT_NE(shown.find("[O]K   <[C]ancel>"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Enter = Cancel, Esc = Cancel: "), std::string::npos) << shown;
    // Control sequences of the text do not reach the terminal.
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
    termios after{};
    // Run has returned, so the box's raw mode has ended. The local flags hold ICANON and ECHO,
    // which it had switched off.
    ASSERT_EQ(::tcgetattr(box.Slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

TEST_F(MessageBoxTest, LongTextsAreBrokenAtBlanksToTheTerminalWidth) {
    TerminalBox box;
    ASSERT_TRUE(box.Ready());
    winsize size{};
    // With 30 columns the box wraps at 29, one less, which is the limit checked for the lines
    // below.
    size.ws_col = 30;
    size.ws_row = 24;
    ASSERT_EQ(::ioctl(box.Slave(), TIOCSWINSZ, &size), 0);
    const std::string text =
        "Setup has detected an older version on this system.  Be sure that the data "
        "has been backed up.\n\nA-word-far-longer-than-the-whole-line-of-the-terminal ends.";
    EXPECT_EQ(box.Run(text, "Confirm", kConfirm, "c"), mb::IDCANCEL);
    std::istringstream lines(box.Shown());
    std::string words;
    for (std::string line; std::getline(lines, line);) {
        // The terminal turns each line end of the output into CR LF, and getline removes only the
        // LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The last line holds the prompt and the answer echoed after it.
        if (line.find("Cancel: Cancel") == std::string::npos) {
            EXPECT_LE(line.size(), 29u) << line;
        }
        // Joining with bars makes the breaks visible: an empty line of the text appears as "||".
        words += line + "|";
    }
    // The two blanks before "Be" stay, as no break falls there; that line has 27 bytes, and "
    // sure" would make 32. The long word is cut after 29, and its rest of 24 leaves no room for "
    // ends.", so that word gets its own line.
    EXPECT_NE(
        words.find("|Setup has detected an older|version on this system.  Be|sure that the data has been|"
                   "backed up.||A-word-far-longer-than-the-wh|ole-line-of-the-terminal|ends.||  [O]K   <[C]ancel>|"
                   "O = OK, C = Cancel, Enter =|Cancel, Esc = Cancel: Cancel|"),
        std::string::npos)
        << words;
}

TEST_F(MessageBoxTest, ATerminalThatGoesAwayLeavesTheBoxUnanswered) {
    Answers("OK\n");  // not taken: a box shown on a terminal is answered there
    TerminalBox box;
    ASSERT_TRUE(box.Ready());
    // Closing the master makes the box's pending read fail, so it returns without a key and falls
    // back to Cancel, its Esc button.
    EXPECT_EQ(box.Run("text", "title", kConfirm, "", /*hangUp=*/true), mb::IDCANCEL);
    EXPECT_EQ(LogLines(), std::vector<std::string>{LogLine("title", "text", "0x00000111", 2, "unanswered")});
    // Losing the terminal must not send the box to the file, where the waiting OK would have
    // confirmed it.
    EXPECT_EQ(Slurp("msgbox.answers"), "OK\n");
}

}  // namespace
