#pragma once
// The tests' loopback SMTP server (smtp_recorder.py): started on a port of its own, every wait
// bounded, stopped when the fixture goes. What it took is read back mail by mail.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace platform::mail::testing {

inline constexpr const char* kPython = "/usr/bin/python3";

struct ReceivedMail {
    std::string from;
    std::string options;  // the MAIL FROM parameters
    std::string to;       // comma-separated
    std::string data;
};

inline std::string FromBase64(std::string_view text) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
        if (v < 0) continue;
        bits = (bits << 6) | uint32_t(v);
        if ((count += 6) >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

inline sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A loopback port held for a fixture's life: bound with SO_REUSEADDR and never listening, so
// a connection to it is refused until a server (the recorder, which binds with SO_REUSEADDR as
// well) listens on it, and refused again once that server ends. Holding it keeps the port this
// test's: no other socket's bind to port 0 or outgoing connection is handed a port that is
// bound, which a port merely seen free and let go cannot promise.
class LoopbackPort {
public:
    LoopbackPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        const int on = 1;
        sockaddr_in a = LoopbackAddress(0);
        socklen_t len = sizeof a;
        if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            number_ = ntohs(a.sin_port);
    }
    ~LoopbackPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    // 0 when no port could be held.
    uint16_t Number() const { return number_; }

private:
    int fd_ = -1;
    uint16_t number_ = 0;
};

inline bool Listening(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = LoopbackAddress(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

inline bool RecorderUsable() {
    pid_t pid = 0;
    const char* argv[] = {kPython, "-c", "import aiosmtpd", nullptr};
    if (::posix_spawn(&pid, kPython, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class RecordingSmtpServer {
public:
    RecordingSmtpServer() = default;
    ~RecordingSmtpServer() { Stop(); }

    // Starts the server on `port` (writing to `out`) and waits up to ten seconds for it to
    // listen; the extra arguments are the recorder's options.
    bool Start(uint16_t port, const std::filesystem::path& out, std::vector<std::string> options = {}) {
        Stop();
        port_ = port;
        out_ = out;
        std::vector<std::string> args = {kPython, SMTP_RECORDER, "127.0.0.1:" + std::to_string(port), out.string()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, kPython, nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
            return false;
        }
        const bool silent = std::find(options.begin(), options.end(), "--silent") != options.end();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool listening = false;
        while (std::chrono::steady_clock::now() < deadline) {
            listening = listening || Listening(port);
            // A silent server writes down the probe's connection: the count starts after it.
            if (listening && (!silent || Count("CLOSED") > 0)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Lines of the silent server that begin with `kind` ("ACCEPTED", "CLOSED").
    size_t Count(const char* kind) const {
        size_t n = 0;
        for (const std::string& l : Lines()) n += l.rfind(kind, 0) == 0;
        return n;
    }

    // SIGTERM, then SIGKILL when it has not ended within five seconds.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = 0;
    }

    std::vector<std::string> Lines() const {
        std::ifstream in(out_);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    std::vector<ReceivedMail> Mails() const {
        std::vector<ReceivedMail> mails;
        for (const auto& f : Records("MAIL"))
            if (f.size() == 5)
                mails.push_back({FromBase64(f[1]), FromBase64(f[2]), FromBase64(f[3]), FromBase64(f[4])});
        return mails;
    }

    // The reply codes to RCPT TO for `address`, in order.
    std::vector<std::string> RcptCodes(const std::string& address) const {
        std::vector<std::string> codes;
        for (const auto& f : Records("RCPT"))
            if (f.size() == 3 && FromBase64(f[1]) == address) codes.push_back(f[2]);
        return codes;
    }

    // The names the clients gave in EHLO, in order.
    std::vector<std::string> EhloNames() const {
        std::vector<std::string> names;
        for (const auto& f : Records("EHLO"))
            if (f.size() == 2) names.push_back(FromBase64(f[1]));
        return names;
    }

    // The tab-separated fields of the lines of one kind.
    std::vector<std::vector<std::string>> Records(const std::string& kind) const {
        std::vector<std::vector<std::string>> out;
        for (const std::string& line : Lines()) {
            std::vector<std::string> f;
            std::stringstream s(line);
            for (std::string field; std::getline(s, field, '\t');) f.push_back(field);
            if (!f.empty() && f[0] == kind) out.push_back(std::move(f));
        }
        return out;
    }

    uint16_t Port() const { return port_; }

private:
    pid_t pid_ = 0;
    uint16_t port_ = 0;
    std::filesystem::path out_;
};

}  // namespace platform::mail::testing
