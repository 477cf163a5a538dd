#include "platform/mail/smtp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform::mail {

namespace {

constexpr size_t kMaxReplyLine = 1000;
constexpr int kMaxReplyLines = 100;

class Connection {
public:
    Connection(int timeoutMs) : deadline_(Clock::now() + std::chrono::milliseconds(timeoutMs)), timeoutMs_(timeoutMs) {}
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool Connect(const std::string& host, uint16_t port, std::string& error) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return Fail(error, "bad address " + host);
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return Fail(error, std::strerror(errno));
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
            return Fail(error, "cannot connect: " + std::string(std::strerror(errno)));
        if (!Wait(POLLOUT, error)) return false;
        int so = 0;
        socklen_t len = sizeof so;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &so, &len);
        if (so != 0) return Fail(error, "cannot connect: " + std::string(std::strerror(so)));
        return true;
    }

    bool Send(std::string_view data, std::string& error) {
        while (!data.empty()) {
            if (!Wait(POLLOUT, error)) return false;
            const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return Fail(error, "connection lost");
            data.remove_prefix(size_t(n));
        }
        return true;
    }

    // A whole reply (its last line "NNN text"); its code, or -1.
    int Reply(std::string& error) {
        for (int lines = 0; lines < kMaxReplyLines; ++lines) {
            std::string line;
            if (!ReadLine(line, error)) return -1;
            if (line.size() < 3 || !isdigit(uint8_t(line[0])) || !isdigit(uint8_t(line[1])) || !isdigit(uint8_t(line[2]))) {
                Fail(error, "not an SMTP reply: " + line.substr(0, 80));
                return -1;
            }
            if (line.size() == 3 || line[3] == ' ') return std::stoi(line.substr(0, 3));
            if (line[3] != '-') {
                Fail(error, "not an SMTP reply: " + line.substr(0, 80));
                return -1;
            }
        }
        Fail(error, "reply too long");
        return -1;
    }

private:
    using Clock = std::chrono::steady_clock;

    bool Fail(std::string& error, const std::string& what) {
        error = what;
        return false;
    }

    bool Wait(short events, std::string& error) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) return Fail(error, "no answer within " + std::to_string(timeoutMs_) + " ms");
            pollfd p{fd_, events, 0};
            const int n = ::poll(&p, 1, int(left));
            if (n > 0) return true;
            if (n < 0 && errno != EINTR) return Fail(error, std::strerror(errno));
        }
    }

    bool ReadLine(std::string& line, std::string& error) {
        for (;;) {
            const size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return true;
            }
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
    std::string buffer_;
};

bool Step(Connection& c, const std::string& command, int expect, std::string& error) {
    if (!command.empty() && !c.Send(command + "\r\n", error)) return false;
    const int code = c.Reply(error);
    if (code < 0) return false;
    if (code / 100 == expect / 100) return true;
    error = (command.empty() ? std::string("greeting") : command.substr(0, command.find(' '))) + " refused with " +
            std::to_string(code);
    return false;
}

}  // namespace

std::string DotStuff(std::string_view mail) {
    std::string out;
    bool lineStart = true;
    for (char c : mail) {
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == '\n';
    }
    if (!out.empty() && out.substr(out.size() - std::min<size_t>(2, out.size())) != "\r\n") out += "\r\n";
    out += ".\r\n";
    return out;
}

bool SmtpSend(const std::string& host, uint16_t port, int timeoutMs, const SmtpEnvelope& envelope,
              std::string_view mail, std::string& error) {
    Connection c(timeoutMs);
    if (!c.Connect(host, port, error) || !Step(c, "", 220, error)) return false;
    if (!Step(c, "EHLO " + envelope.helo, 250, error)) {
        if (!Step(c, "HELO " + envelope.helo, 250, error)) return false;
    }
    if (!Step(c, "MAIL FROM:<" + envelope.from + ">", 250, error)) return false;
    for (const std::string& to : envelope.to)
        if (!Step(c, "RCPT TO:<" + to + ">", 250, error)) return false;
    if (!Step(c, "DATA", 354, error)) return false;
    if (!c.Send(DotStuff(mail), error) || !Step(c, "", 250, error)) return false;
    std::string ignored;
    Step(c, "QUIT", 221, ignored);
    return true;
}

}  // namespace platform::mail
