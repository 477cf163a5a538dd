/*
 * Delivers mails to an SMTP server over a non-blocking socket, with a time limit on each wait and
 * a descriptor through which another thread can stop it. SmtpConnection does the transport:
 * lookup, connect, sending and reading whole replies. Exchange builds one command and its reply on
 * that, and SmtpSession runs the dialogue: Open greets and learns the extensions, Send may then
 * follow for one mail after another, and Close says goodbye. Failures are either refusals,
 * recorded for each recipient with the server's words, or a lost connection, after which the
 * session has to be opened again.
 */
#include "platform/mail/smtp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/mail/mail_transfer_form.h"

namespace platform::mail {

namespace {

using Clock = std::chrono::steady_clock;

// Together with the number of lines this bounds what a server can make the client hold in memory.
constexpr size_t kMaxReplyLine = 1000;
constexpr int kMaxReplyLines = 100;
constexpr size_t kMaxAnswerChars = 200;
// The longest a finished lookup goes unnoticed, as Resolve asks for its state between waits of
// this length.
constexpr int kLookupStepMs = 20;
constexpr int kQuitWaitMs = 1000;

// The server's words as a log or a box may show them: printable, bounded.
std::string Printable(std::string_view text) {
    // Line breaks become blanks, so an answer stays on one line; PutInFailed writes one line for
    // each refusal.
    std::string out;
    for (unsigned char c : text) {
        if (out.size() >= kMaxAnswerChars) break;
        out += (c < 0x20 || c == 0x7F) ? ' ' : char(c);
    }
    return out;
}

// Folds ASCII letters alone and ignores the locale, so extension names compare the same
// everywhere.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return out;
}

// A name lookup in the background of the C library, waited for in short steps so that the
// deadline and the stop descriptor are both kept. A lookup the library cannot cancel goes on
// after we gave up; its request is left to it, as freeing it would pull memory from under it.
struct Lookup {
    // `request` points into these strings and into `hints`, so the object must stay in place for
    // as long as the library works on it.
    std::string name, service;
    addrinfo hints{};
    gaicb request{};
};

// Doubles as the pause between two looks at the lookup: without a stop descriptor it sleeps for
// waitMs, with one it returns early when that is signalled.
bool StopAsked(int stopFd, int waitMs) {
    if (stopFd < 0) {
        if (waitMs > 0) ::poll(nullptr, 0, waitMs);
        return false;
    }
    pollfd p{stopFd, POLLIN, 0};
    return ::poll(&p, 1, waitMs) > 0;
}

}  // namespace

class SmtpConnection {
public:
    // Armed at once, so Connect has a deadline without a call of its own.
    SmtpConnection(int timeoutMs, int stopFd) : timeoutMs_(timeoutMs), stopFd_(stopFd) { Arm(); }
    ~SmtpConnection() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Every step has the whole timeout for itself (or the shorter time given).
    void Arm(int ms = -1) { deadline_ = Clock::now() + std::chrono::milliseconds(ms < 0 ? timeoutMs_ : ms); }

    bool Connect(const std::string& host, uint16_t port, std::string& error) {
        std::vector<sockaddr_storage> addresses;
        if (!Resolve(host, port, addresses, error)) return false;
        std::string last = "no address";
        // The lookup and all attempts share one deadline. A refused address leads to the next one,
        // but a timeout or a stop ends the loop.
        for (const sockaddr_storage& address : addresses) {
            // Closes the socket of the address that failed before; the last one is left to the
            // destructor.
            if (fd_ >= 0) ::close(fd_);
            fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd_ < 0) return Fail(error, std::strerror(errno));
            const socklen_t length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
            // A non-blocking connect normally reports EINPROGRESS and finishes later; any other
            // error rules this address out at once.
            if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
                last = std::strerror(errno);
                continue;
            }
            if (!Wait(POLLOUT, error)) return false;
            // The socket turns writable when the connect fails as well, so only SO_ERROR tells the
            // two apart.
            int so = 0;
            socklen_t len = sizeof so;
            ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &so, &len);
            if (so == 0) return true;
            last = std::strerror(so);
        }
        return Fail(error, "cannot connect to " + host + ":" + std::to_string(port) + ": " + last);
    }

    bool Send(std::string_view data, std::string& error) {
        while (!data.empty()) {
            if (!Wait(POLLOUT, error)) return false;
            // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise
            // SIGPIPE and by default end the process. The call may take just a part, and the rest
            // goes round again.
            const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return Fail(error, "connection lost");
            data.remove_prefix(size_t(n));
        }
        return true;
    }

    // A whole reply (its last line "NNN text"): its code and its lines, or -1.
    int Reply(std::vector<std::string>& lines, std::string& error) {
        lines.clear();
        for (int count = 0; count < kMaxReplyLines; ++count) {
            std::string line;
            if (!ReadLine(line, error)) return -1;
            // Three digits, then a blank, a '-' or nothing. Anything else means the peer does not
            // speak SMTP or the replies are out of step.
            if (line.size() < 3 || !isdigit(uint8_t(line[0])) || !isdigit(uint8_t(line[1])) ||
                !isdigit(uint8_t(line[2])) || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
                Fail(error, "not an SMTP reply: " + Printable(line.substr(0, 80)));
                return -1;
            }
            lines.push_back(line);
            // "250-SIZE" announces more lines and "250 HELP" is the last one, as is a bare "250".
            // The code returned is that of the last line.
            if (line.size() == 3 || line[3] == ' ') return std::stoi(line.substr(0, 3));
        }
        Fail(error, "reply too long");
        return -1;
    }

private:
    bool Fail(std::string& error, const std::string& what) {
        error = what;
        return false;
    }

    long long LeftMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    }

    std::string Late() const { return "no answer within " + std::to_string(timeoutMs_) + " ms"; }

    bool Wait(short events, std::string& error) {
        for (;;) {
            // Computed anew in each round, so an interrupted or early poll does not stretch the
            // deadline.
            const long long left = LeftMs();
            if (left <= 0) return Fail(error, Late());
            pollfd p[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
            const int n = ::poll(p, stopFd_ >= 0 ? 2 : 1, int(left));
            if (n < 0 && errno != EINTR) return Fail(error, std::strerror(errno));
            if (n <= 0) continue;
            // Tested before the socket, so a stop wins even when data is ready.
            if (stopFd_ >= 0 && (p[1].revents & POLLIN)) return Fail(error, "stopped");
            // Errors and hang-ups count as ready too; the send, recv or SO_ERROR that follows
            // reports what happened.
            if (p[0].revents) return true;
        }
    }

    bool Resolve(const std::string& host, uint16_t port, std::vector<sockaddr_storage>& out, std::string& error) {
        sockaddr_storage numeric{};
        auto* v4 = reinterpret_cast<sockaddr_in*>(&numeric);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&numeric);
        // A numeric host needs no name lookup, so it is tried first as IPv4, then as IPv6.
        if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(port);
            out.push_back(numeric);
            return true;
        }
        if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(port);
            out.push_back(numeric);
            return true;
        }
        auto lookup = std::make_unique<Lookup>();
        lookup->name = host;
        lookup->service = std::to_string(port);
        // One socket type asks for each address once instead of once for every type.
        // AI_NUMERICSERV fits because the service is the port in digits.
        lookup->hints.ai_socktype = SOCK_STREAM;
        lookup->hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
        lookup->request.ar_name = lookup->name.c_str();
        lookup->request.ar_service = lookup->service.c_str();
        lookup->request.ar_request = &lookup->hints;
        gaicb* list[1] = {&lookup->request};
        sigevent none{};
        // No signal or thread announces the end of the lookup; the loop below polls for it.
        none.sigev_notify = SIGEV_NONE;
        if (const int rc = ::getaddrinfo_a(GAI_NOWAIT, list, 1, &none); rc != 0)
            return Fail(error, "cannot look up " + host + ": " + ::gai_strerror(rc));
        int rc = ::gai_error(&lookup->request);
        while (rc == EAI_INPROGRESS) {
            const long long left = LeftMs();
            // Waits 20 ms or what is left, whichever is less: with 7 ms left it waits 7.
            const bool stop = left <= 0 || StopAsked(stopFd_, int(std::min<long long>(left, kLookupStepMs)));
            rc = ::gai_error(&lookup->request);
            // The state is read again after the wait, so a lookup that finished in the last step
            // still counts although the time is up.
            if (rc != EAI_INPROGRESS || !stop) continue;
            // Three outcomes: already finished (EAI_ALLDONE), so its result is used after all;
            // cancelled, so the request is ours again and is freed; or still running, so it is
            // given up to the library.
            const int cancelled = ::gai_cancel(&lookup->request);
            if (cancelled == EAI_ALLDONE) {
                rc = ::gai_error(&lookup->request);
                break;
            }
            if (cancelled != EAI_CANCELED) lookup.release();  // still the library's
            return Fail(error, left <= 0 ? "no address for " + host + " within " + std::to_string(timeoutMs_) + " ms"
                                         : std::string("stopped"));
        }
        if (rc != 0) return Fail(error, "cannot look up " + host + ": " + ::gai_strerror(rc));
        for (addrinfo* a = lookup->request.ar_result; a; a = a->ai_next) {
            // Keeps the copy below within sockaddr_storage.
            if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
            sockaddr_storage s{};
            std::memcpy(&s, a->ai_addr, a->ai_addrlen);
            out.push_back(s);
        }
        ::freeaddrinfo(lookup->request.ar_result);
        if (out.empty()) return Fail(error, "no address for " + host);
        return true;
    }

    bool ReadLine(std::string& line, std::string& error) {
        for (;;) {
            // A read can bring several lines or half of one. What follows the CRLF stays in
            // buffer_ for the next call, so multi-line replies need no extra read.
            const size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return true;
            }
            // Checked before more is read, so the buffer can pass the limit by at most one chunk
            // of 512 bytes.
            if (buffer_.size() > kMaxReplyLine) return Fail(error, "reply line too long");
            if (!Wait(POLLIN, error)) return false;
            char chunk[512];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return Fail(error, "connection closed by the server");
            buffer_.append(chunk, size_t(n));
        }
    }

    int fd_ = -1;
    Clock::time_point deadline_;
    int timeoutMs_;
    // Below 0 when there is none. It is only polled here, neither read nor closed.
    int stopFd_;
    std::string buffer_;
};

namespace {

// Done is a reply of the expected class, Refused another reply on a connection that still works,
// Lost no usable reply or a 421.
enum class Step { Done, Refused, Lost };

// The command (none for the greeting and the end of the data) and its reply; `answer` is the
// reply or the reason there was none.
Step Exchange(SmtpConnection& c, const std::string& command, int expect, std::string& answer, int waitMs = -1,
              int* replyCode = nullptr) {
    c.Arm(waitMs);
    if (!command.empty() && !c.Send(command + "\r\n", answer)) return Step::Lost;
    std::vector<std::string> lines;
    const int code = c.Reply(lines, answer);
    // Set before the checks, so the caller gets the code of a refusal too, and -1 when no reply
    // came.
    if (replyCode) *replyCode = code;
    if (code < 0) return Step::Lost;
    // Only the first digit counts: 251 is as good as the expected 250.
    if (code / 100 == expect / 100) return Step::Done;
    // Names the step in the message by the command's first word, so "RCPT TO:<a@b>" becomes "RCPT"
    // and the address stays out of it.
    const std::string what =
        command.empty() ? std::string(expect == 220 ? "greeting" : "data") : command.substr(0, command.find(' '));
    answer = what + " refused: " + Printable(lines.back());
    // 421: the server closes the connection.
    return code == 421 ? Step::Lost : Step::Refused;
}

}  // namespace

SmtpSession::SmtpSession(SmtpServer server, std::string helo, int stopFd)
    : server_(std::move(server)), helo_(std::move(helo)), stopFd_(stopFd) {}

// Defined here, where SmtpConnection is complete, as its owning pointer needs that to delete it.
// The socket is closed without a QUIT unless Close was called.
SmtpSession::~SmtpSession() = default;

bool SmtpSession::Open(std::string& error) {
    // Replaces any earlier connection, so Open also serves to reconnect; the extensions of the old
    // one are forgotten with it.
    connection_ = std::make_unique<SmtpConnection>(server_.timeoutMs, stopFd_);
    extensions_.clear();
    if (!connection_->Connect(server_.host, server_.port, error) ||
        Exchange(*connection_, "", 220, error) != Step::Done)
        return false;
    // Not done through Exchange, because the lines of the reply are needed for the extensions.
    connection_->Arm();
    std::vector<std::string> lines;
    if (!connection_->Send("EHLO " + helo_ + "\r\n", error)) return false;
    const int code = connection_->Reply(lines, error);
    if (code < 0) return false;
    if (code / 100 == 2) {
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].size() <= 4) continue;
            const std::string_view rest = std::string_view(lines[i]).substr(4);
            extensions_.insert(Upper(rest.substr(0, rest.find(' '))));
        }
        return true;
    }
    // A server that refuses EHLO gets the older HELO. The extension set stays empty then, so Send
    // uses the seven-bit form.
    return Exchange(*connection_, "HELO " + helo_, 250, error) == Step::Done;
}

bool SmtpSession::Offers(std::string_view extension) const { return extensions_.count(Upper(extension)) != 0; }

SmtpOutcome SmtpSession::Send(const SmtpEnvelope& envelope, std::string_view mail, SmtpDelivery& delivery) {
    delivery = {};
    if (!connection_) {
        delivery.answer = "not connected";
        return SmtpOutcome::Lost;
    }
    std::vector<std::string> addresses = envelope.to;
    // The sender's address counts as well when the form is chosen, as MAIL FROM has to carry it.
    addresses.push_back(envelope.from);
    // The recipients still waiting for an answer are refused together, with the reply given.
    std::vector<std::string> open = envelope.to;
    // Uses delivery.answer as it stands at the call, so the answer must be set first. Clearing
    // `open` keeps a recipient from being listed twice.
    auto refuseOpen = [&](bool temporary) {
        for (const std::string& to : open) delivery.refused.push_back({to, temporary, delivery.answer});
        open.clear();
    };
    const TransferForm form = ChooseTransferForm(mail, addresses, Offers("SMTPUTF8"), Offers("8BITMIME"));
    if (!form.refusal.empty()) {
        delivery.answer = form.refusal;
        refuseOpen(false);  // this server never takes this mail
        return SmtpOutcome::Refused;
    }
    auto refused = [&](Step s, int code) {
        if (s == Step::Lost) return SmtpOutcome::Lost;
        // 4xx replies are temporary and may be tried again; others count as final.
        refuseOpen(code / 100 == 4);
        // The refused mail leaves no half-made transaction for the next one; a connection lost
        // meanwhile is the next mail's to find.
        std::string ignored;
        Exchange(*connection_, "RSET", 250, ignored);
        return SmtpOutcome::Refused;
    };
    std::string mailFrom = "MAIL FROM:<" + envelope.from + ">";
    if (form.eightBit) mailFrom += " BODY=8BITMIME";
    if (form.smtpUtf8) mailFrom += " SMTPUTF8";
    int code = 0;
    if (Step s = Exchange(*connection_, mailFrom, 250, delivery.answer, -1, &code); s != Step::Done)
        return refused(s, code);
    std::vector<std::string> taken;
    // Each recipient is judged alone: a refusal goes on the list with its own reply and the mail
    // still goes to the rest.
    for (const std::string& to : envelope.to) {
        std::string answer;
        const Step s = Exchange(*connection_, "RCPT TO:<" + to + ">", 250, answer, -1, &code);
        if (s == Step::Lost) {
            delivery.answer = answer;
            return SmtpOutcome::Lost;
        }
        if (s == Step::Done) taken.push_back(to);
        else delivery.refused.push_back({to, code / 100 == 4, answer});
        delivery.answer = answer;
    }
    // From here on a refusal concerns only the accepted recipients. With three recipients, one
    // refused with 550 and then the data with 452, the list holds one final and two temporary
    // refusals.
    open = taken;
    // `open` is empty here, so the 500 marks nobody; the call is made for the RSET and the
    // outcome.
    if (taken.empty()) return refused(Step::Refused, 500);  // each has its own reply already
    if (Step s = Exchange(*connection_, "DATA", 354, delivery.answer, -1, &code); s != Step::Done)
        return refused(s, code);
    // Sending the data and waiting for its reply share this one deadline.
    connection_->Arm();
    if (!connection_->Send(DotStuff(form.data), delivery.answer)) return SmtpOutcome::Lost;
    std::vector<std::string> lines;
    code = connection_->Reply(lines, delivery.answer);
    if (code < 0) return SmtpOutcome::Lost;
    if (code / 100 == 2) {
        delivery.answer = Printable(lines.back());
        // May be fewer than the envelope names. The outcome is Sent all the same, so the caller
        // has to look at delivery.refused too.
        delivery.sent = taken;
        return SmtpOutcome::Sent;
    }
    delivery.answer = "data refused: " + Printable(lines.back());
    if (code == 421) return SmtpOutcome::Lost;
    // No RSET is needed here, as the end of the data closes the transaction whatever the reply.
    refuseOpen(code / 100 == 4);
    return SmtpOutcome::Refused;
}

void SmtpSession::Close() {
    // Makes a second Close, or one without Open, harmless. The connection is dropped below even
    // when QUIT gets no answer.
    if (!connection_) return;
    // QUIT is a courtesy: a server slow to answer it does not hold the caller.
    std::string ignored;
    Exchange(*connection_, "QUIT", 221, ignored, std::min(server_.timeoutMs, kQuitWaitMs));
    connection_.reset();
}

std::string DotStuff(std::string_view mail) {
    std::string out;
    // True at the start, so a dot as the very first byte is doubled too. A line holding just a dot
    // would end the data early; the server removes the extra one. "a\r\n.b" becomes
    // "a\r\n..b\r\n.\r\n".
    bool lineStart = true;
    for (char c : mail) {
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == '\n';
    }
    // The closing dot must stand on a line of its own, so a missing line end is added first. The
    // min keeps substr in range for a single byte: "x" gives "x\r\n.\r\n", and an empty mail just
    // ".\r\n".
    if (!out.empty() && out.substr(out.size() - std::min<size_t>(2, out.size())) != "\r\n") out += "\r\n";
    out += ".\r\n";
    return out;
}

}  // namespace platform::mail
