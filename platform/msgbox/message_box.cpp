/*
 * Asks the user an OK or OK/Cancel question on a terminal, or takes the reply from a queue file,
 * and logs the outcome. MessageBoxOn leads: it refuses other button sets first, then lets either
 * AskTerminal read raw keys or TakeAnswer remove one line from the file. Both return an empty
 * optional when no usable answer came, and MessageBoxOn then falls back to the Esc button. A box
 * shown on a terminal does not turn to the file, even when the terminal goes away.
 */
#include "message_box.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/machine/file_lock.h"
#include "platform/machine/log_file.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/text_lines.h"
#include "platform/machine/text_quote.h"

namespace platform::msgbox {

namespace {

constexpr size_t kMaxAnswersBytes = 64 * 1024;
constexpr char kEscape = 0x1B;

// Holds views only, so the caller's text and title must outlive it; MessageBoxOn keeps it on the
// stack for one call.
struct Box {
    std::string_view text;
    std::string_view title;
    uint32_t flags;

    bool HasCancel() const { return (flags & MB_TYPEMASK) == MB_OKCANCEL; }
    // The second button is the default only when it exists. Flags 0x111 have type 1 and default
    // field 0x100, giving IDCANCEL; 0x100 alone is an OK box and gives IDOK.
    int DefaultButton() const { return HasCancel() && (flags & MB_DEFMASK) == MB_DEFBUTTON2 ? IDCANCEL : IDOK; }
    int EscapeButton() const { return HasCancel() ? IDCANCEL : IDOK; }
};

// A terminal may take only part of the text, so each round drops what was written and goes on with
// the rest. An interrupted call is repeated; any other failure, or a write of nothing, gives
// false.
bool WriteAll(int fd, std::string_view s) {
    while (!s.empty()) {
        ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Texts reach the terminal without control sequences of their own.
std::string Printable(std::string_view s) {
    std::string out;
    for (char c : s) {
        // Compared as unsigned, because bytes of UTF-8 text from 0x80 up would be negative in a
        // signed char and be taken for control characters.
        auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 && c != '\n' && c != '\t') || u == 0x7F ? '?' : c;
    }
    return out;
}

// Breaks each line of a text at blanks so that no line is wider than the terminal; a word
// longer than a line is cut.
std::string Wrap(std::string_view text, size_t width) {
    // The width is counted in bytes and must be above zero, or cutting a long word would make no
    // progress. TerminalWidth returns at least 19.
    std::string out;
    size_t column = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            out += '\n';
            column = 0;
            ++i;
            continue;
        }
        size_t blanks = i;
        while (blanks < text.size() && text[blanks] == ' ') ++blanks;
        size_t end = blanks;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
        std::string_view gap = text.substr(i, blanks - i);
        std::string_view word = text.substr(blanks, end - blanks);
        // The blanks before a word that moves to a new line are dropped. At width 29, "Setup has
        // detected an older" fills 27, and " version" would make 35, so the new line starts with
        // "version".
        if (column > 0 && column + gap.size() + word.size() > width) {
            out += '\n';
            column = 0;
        } else {
            out += gap;
            column += gap.size();
        }
        // A word of 53 bytes at width 29 is written as 29 and then 24, and the column stays at 24
        // for what follows.
        while (column + word.size() > width) {
            out += word.substr(0, width - column);
            out += '\n';
            word.remove_prefix(width - column);
            column = 0;
        }
        out += word;
        column += word.size();
        i = end;
    }
    return out;
}

size_t TerminalWidth(int fd) {
    winsize size{};
    // One column stays free, so 80 columns give 79, the same as the fallback. That fallback also
    // serves terminals that report no size or fewer than 20 columns.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col - 1;
    return 79;
}

std::string_view IconName(uint32_t flags) {
    // The icon is a number within the masked field, not a set of bits: 0x30 for the warning
    // contains the bits of both 0x10 and 0x20.
    switch (flags & MB_ICONMASK) {
        case MB_ICONSTOP: return "[Stop] ";
        case MB_ICONQUESTION: return "[?] ";
        case MB_ICONWARNING: return "[!] ";
        case MB_ICONINFORMATION: return "[i] ";
        default: return "";
    }
}

std::string Render(const Box& box, size_t width) {
    std::string title = Wrap(std::string(IconName(box.flags)) + Printable(box.title), width);
    // A wrapped title counts all its lines in size(), so the rule under it is capped at the width.
    std::string s = "\n" + title + "\n" + std::string(std::min(title.size(), width), '-') + "\n" +
                    Wrap(Printable(box.text), width) + "\n\n";
    const bool cancelDefault = box.DefaultButton() == IDCANCEL;
    // The angle brackets mark the button that Enter chooses.
    s += cancelDefault ? "  [O]K   <[C]ancel>\n" : box.HasCancel() ? "  <[O]K>   [C]ancel\n" : "  <[O]K>\n";
    s += Wrap(box.HasCancel()
                  ? "O = OK, C = Cancel, Enter = " + std::string(cancelDefault ? "Cancel" : "OK") + ", Esc = Cancel: "
                  : std::string("O or Enter = OK: "),
              width);
    return s;
}

// Raw keys for the life of the object, when the descriptor is a terminal.
class RawKeys {
public:
    explicit RawKeys(int fd) : fd_(fd) {
        // When the descriptor is no terminal, `active_` stays false and the destructor leaves it
        // alone.
        if (::tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        // Without ICANON a key arrives before Enter is pressed, and without ECHO it does not show.
        // ISIG is left as it was, so an interrupt key keeps its effect.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        // A read waits without limit until one byte is there.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
    ~RawKeys() {
        if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
    }
    RawKeys(const RawKeys&) = delete;
    RawKeys& operator=(const RawKeys&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

// False means end of input or an error, which ends the caller's loop without an answer.
bool ReadKey(int fd, char& c) {
    while (true) {
        ssize_t n = ::read(fd, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

bool KeyFollows(int fd) {
    pollfd p{fd, POLLIN, 0};
    // Waits up to 30 ms, enough to tell the rest of a key sequence from a separate key press. A
    // hang-up without data does not count as a key.
    return ::poll(&p, 1, 30) == 1 && (p.revents & POLLIN);
}

// A lone Esc is the key; Esc followed at once by more bytes is a cursor or function key
// ("ESC [ ... final", "ESC O x") or Alt with a key, which the box skips whole.
bool IsLoneEscape(int fd) {
    char c;
    if (!KeyFollows(fd) || !ReadKey(fd, c)) return true;
    if (c == '[') {
        // Parameters such as digits lie below 0x40, so the first byte from 0x40 to 0x7E ends the
        // sequence: in "ESC [ A" that is A. The bound of 16 keeps a broken sequence from
        // swallowing input without end.
        for (int i = 0; i < 16 && ReadKey(fd, c); ++i)
            if (c >= 0x40 && c <= 0x7E) break;
    } else if (c == 'O') {
        ReadKey(fd, c);
    }
    return false;
}

std::optional<int> AskTerminal(const Box& box, int in, int out) {
    // Keys are raw before the prompt shows, so a key pressed at once is not held for a line.
    RawKeys raw(in);
    if (!WriteAll(out, Render(box, TerminalWidth(out)))) return std::nullopt;
    std::optional<int> answer;
    char c;
    // Keys that fit no branch are ignored, C in a box without Cancel among them.
    while (!answer && ReadKey(in, c)) {
        if (c == 'o' || c == 'O') answer = IDOK;
        else if ((c == 'c' || c == 'C') && box.HasCancel()) answer = IDCANCEL;
        else if (c == '\r' || c == '\n') answer = box.DefaultButton();
        else if (c == kEscape && IsLoneEscape(in)) answer = box.EscapeButton();
    }
    // Echo is off, so the choice is written out here. A failed write changes nothing, as the
    // answer is already settled.
    WriteAll(out, answer ? (*answer == IDOK ? "OK\n" : "Cancel\n") : "\n");
    return answer;
}

// Setting bit 0x20 folds ASCII letters. It also equates pairs such as '@' and '`', which cannot
// matter for "ok" and "cancel", words made of letters only.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

// Takes the first line of the answers file. `line` is the text taken, `answer` the button it
// names when the box has that button.
std::optional<int> TakeAnswer(const Box& box, std::string& line) {
    auto path = platform::machine::MachinePath("msgbox.answers");
    // Held over both reading and rewriting, so that two programs cannot take the same line.
    platform::machine::FileLock lock(path, platform::machine::FileLock::Mode::Exclusive);
    if (!lock.Held()) return std::nullopt;
    auto text = platform::machine::ReadWholeFile(path, kMaxAnswersBytes);
    if (!text || text->empty()) return std::nullopt;
    std::string_view rest = *text;
    line = platform::machine::TakeLine(rest);
    // The line is removed before its word is judged, so a wrong word is used up and does not block
    // later boxes. If the rewrite fails the answer is not used, since it may still head the file.
    if (!platform::machine::WriteFileAtomic(path, rest, 0600)) return std::nullopt;
    std::string_view word = line;
    while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.remove_suffix(1);
    while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.remove_prefix(1);
    if (SameWord(word, "ok")) return IDOK;
    if (SameWord(word, "cancel") && box.HasCancel()) return IDCANCEL;
    return std::nullopt;
}

void Log(const Box& box, int answer, std::string_view how) {
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%08X", box.flags);
    std::string line = "title=" + platform::machine::QuoteText(box.title) +
                       " text=" + platform::machine::QuoteText(box.text) + " flags=" + flags +
                       " answer=" + std::to_string(answer) + " from=" + std::string(how);
    platform::machine::AppendLogLine(platform::machine::MachinePath("msgbox.log"), line);
}

}  // namespace

int MessageBoxOn(int terminalIn, int terminalOut, std::string_view text, std::string_view title, uint32_t flags) {
    const Box box{text, title, flags};
    const uint32_t buttons = flags & MB_TYPEMASK;
    // Checked before anything is shown or read, so a refused box uses up no answer.
    if (buttons != MB_OK && buttons != MB_OKCANCEL) {
        Log(box, 0, "unsupported-buttons");
        return 0;
    }
    if (terminalIn >= 0 && terminalOut >= 0) {
        if (auto answer = AskTerminal(box, terminalIn, terminalOut)) {
            Log(box, *answer, "terminal");
            return *answer;
        }
    } else {
        std::string line;
        if (auto answer = TakeAnswer(box, line)) {
            Log(box, *answer, "answers");
            return *answer;
        }
        // A non-empty `line` means the file had a reply that did not fit, which the log then
        // quotes. A missing, empty or oversized file leaves it empty.
        if (!line.empty()) {
            Log(box, box.EscapeButton(), "unanswered:" + platform::machine::QuoteText(line));
            return box.EscapeButton();
        }
    }
    Log(box, box.EscapeButton(), "unanswered");
    return box.EscapeButton();
}

int MessageBox(void*, std::string_view text, std::string_view title, uint32_t flags) {
    // Both ends must be terminals; with output redirected, for instance, the prompt would not be
    // seen, and the answers file is used.
    const bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    return MessageBoxOn(terminal ? STDIN_FILENO : -1, terminal ? STDOUT_FILENO : -1, text, title, flags);
}

}  // namespace platform::msgbox
