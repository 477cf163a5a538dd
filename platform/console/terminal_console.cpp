#include "platform/console/terminal_console.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/console/key_codes.h"

namespace platform::console {
namespace {

// Alternate screen, autowrap off (the bottom-right cell must not scroll), cursor hidden
// until the program shows it, normal cursor keys.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?1l";
constexpr char kLeave[] = "\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l";

// State the signal handlers need; plain data written before the handlers are installed.
struct TerminalState {
    int inFd = -1;
    int outFd = -1;
    termios saved{};
    termios raw{};
};
TerminalState g_term;
std::atomic<bool> g_open{false};
std::atomic<bool> g_resumed{false};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
struct sigaction g_previous[5];

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Async-signal-safe: write and tcsetattr only.
void LeaveTerminal() {
    WriteAll(g_term.outFd, kLeave, sizeof kLeave - 1);
    ::tcsetattr(g_term.inFd, TCSANOW, &g_term.saved);
}

void EnterTerminal() {
    ::tcsetattr(g_term.inFd, TCSANOW, &g_term.raw);
    WriteAll(g_term.outFd, kEnter, sizeof kEnter - 1);
}

void InstallHandler(int sig);

void OnSignal(int sig) {
    const int savedErrno = errno;
    if (!g_open.load()) {
        errno = savedErrno;
        return;
    }
    if (sig == SIGCONT) {
        EnterTerminal();
        g_resumed.store(true);
    } else if (sig == SIGTSTP) {
        LeaveTerminal();
        ::signal(SIGTSTP, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTSTP);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(SIGTSTP);  // stops here; SIGCONT's handler brings the screen back
        InstallHandler(SIGTSTP);
    } else {
        LeaveTerminal();
        ::signal(sig, SIG_DFL);
        ::raise(sig);  // delivered when this handler returns: the process ends by the signal
    }
    errno = savedErrno;
}

void InstallHandler(int sig) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

bool TerminalSize(int fd, Size& size) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    size = {ws.ws_col, ws.ws_row};
    return true;
}

}  // namespace

std::unique_ptr<TerminalConsole> TerminalConsole::Open(std::string* why) {
    auto fail = [&](const char* text) {
        if (why) *why = text;
        return nullptr;
    };
    const int inFd = STDIN_FILENO;
    const int outFd = STDOUT_FILENO;
    if (!::isatty(inFd) || !::isatty(outFd)) return fail("input or output is not a terminal");
    Size size;
    if (!TerminalSize(outFd, size)) return fail("the terminal size is unknown");
    if (size.width < kMinimumSize.width || size.height < kMinimumSize.height)
        return fail("the terminal is smaller than 80 columns by 25 lines");
    bool expected = false;
    if (!g_open.compare_exchange_strong(expected, true)) return fail("the terminal is already in use");

    g_term.inFd = inFd;
    g_term.outFd = outFd;
    if (::tcgetattr(inFd, &g_term.saved) != 0) {
        g_open.store(false);
        return fail("the terminal settings cannot be read");
    }
    // Raw input (no echo, no line editing, no flow control or literal-next keys, so that
    // Ctrl-S, Ctrl-Q, Ctrl-V, Ctrl-O reach the program), but the keyboard signals stay:
    // Ctrl-C ends and Ctrl-Z stops the program, with the terminal restored.
    g_term.raw = g_term.saved;
    g_term.raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    g_term.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    g_term.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    g_term.raw.c_cflag |= CS8;
    g_term.raw.c_cc[VMIN] = 1;
    g_term.raw.c_cc[VTIME] = 0;

    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], nullptr, &g_previous[i]);
    for (int sig : kSignals) InstallHandler(sig);
    ::signal(SIGWINCH, SIG_DFL);  // the size is asked for, never pushed
    EnterTerminal();

    std::unique_ptr<TerminalConsole> console(new TerminalConsole(inFd, outFd));
    // The first frame is the program's first screen, not a blank one before it.
    console->screen_.Compose();
    console->screen_.Resize(size);
    console->screen_.ShowCursor(false);
    return console;
}

TerminalConsole::TerminalConsole(int inFd, int outFd)
    : inFd_(inFd),
      outFd_(outFd),
      screen_([fd = outFd](std::string_view bytes) { WriteAll(fd, bytes.data(), bytes.size()); }) {}

TerminalConsole::~TerminalConsole() {
    LeaveTerminal();
    g_open.store(false);
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
}

void TerminalConsole::CheckResumed() {
    if (g_resumed.exchange(false)) {
        screen_.Invalidate();
        screen_.Present();
    }
}

void TerminalConsole::CheckSize() {
    Size now;
    if (TerminalSize(outFd_, now) && now != screen_.GetSize()) {
        // The screen at its new size and the handler's redraw of it: one frame.
        const bool composing = screen_.Composing();
        screen_.Compose();
        screen_.Resize(now);
        NotifyResize(now);
        if (!composing) screen_.Present();
    }
}

Size TerminalConsole::GetSize() {
    CheckSize();
    return screen_.GetSize();
}

void TerminalConsole::ReadRect(const Rect& rect, std::span<Cell> cells) { screen_.Read(rect, cells); }

void TerminalConsole::WriteRect(const Rect& rect, std::span<const Cell> cells) { screen_.Write(rect, cells); }

void TerminalConsole::SetCursor(Point p) { screen_.SetCursor(p); }

void TerminalConsole::ShowCursor(bool shown) { screen_.ShowCursor(shown); }

bool TerminalConsole::SetCursorSize(int percent) {
    if (percent < 1 || percent > 100) return false;
    screen_.SetCursorSize(percent);
    return true;
}

bool TerminalConsole::ReadInput(int timeoutMs) {
    pollfd pfd{inFd_, POLLIN, 0};
    const int r = ::poll(&pfd, 1, timeoutMs);
    if (r <= 0) return false;
    uint8_t buffer[256];
    const ssize_t n = ::read(inFd_, buffer, sizeof buffer);
    if (n > 0) {
        decoder_.Feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of input: the terminal went away. Treat it as the hang-up it is (restore and
        // end) rather than spin answering keys nobody typed.
        ::raise(SIGHUP);
    }
    return true;
}

bool TerminalConsole::KeyWaiting() {
    CheckResumed();
    CheckSize();
    if (screen_.Composing()) screen_.Present();  // nothing held while the user is asked
    while (!decoder_.HasKey() && ReadInput(0)) {}
    if (!decoder_.HasKey() && decoder_.Pending() && !ReadInput(KeyDecoder::kEscapeWaitMs)) decoder_.Expire();
    return decoder_.HasKey();
}

int TerminalConsole::ReadKey() {
    while (!decoder_.HasKey()) {
        CheckResumed();
        CheckSize();
        if (screen_.Composing()) screen_.Present();
        // Wake now and then so that a resume after a stop redraws the screen.
        const int wait = decoder_.Pending() ? KeyDecoder::kEscapeWaitMs : 200;
        if (!ReadInput(wait) && decoder_.Pending()) decoder_.Expire();
    }
    return decoder_.PopKey();
}

void TerminalConsole::WriteText(std::string_view text) { screen_.WriteText(text); }

uint64_t TerminalConsole::NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TerminalConsole::SleepMs(unsigned ms) {
    if (screen_.Composing()) screen_.Present();
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) CheckResumed();
    CheckResumed();
}

}  // namespace platform::console
