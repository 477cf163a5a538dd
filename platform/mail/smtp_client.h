#pragma once
// A small SMTP client: every wait (name lookup, connect, each reply) is bounded by the timeout
// and ends at once when the stop descriptor becomes readable; replies are read with a bounded
// line length, the data is dot-stuffed. One session carries several mails.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::mail {

struct SmtpEnvelope {
    std::string helo;  // the client's name
    std::string from;
    std::vector<std::string> to;
};

class SmtpConnection;

struct SmtpServer {
    std::string host;  // a name, four decimal bytes, or an IPv6 address
    uint16_t port = 25;
    int timeoutMs = 10000;
};

enum class SmtpOutcome {
    Sent,     // the server took the mail
    Refused,  // the server (or the form the mail needs) refused this mail; the session goes on
    Lost,     // no usable connection: the session is over
};

class SmtpSession {
public:
    // stopFd: -1, or a descriptor that becomes readable when the caller wants the session over.
    SmtpSession(SmtpServer server, std::string helo, int stopFd = -1);
    ~SmtpSession();
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    // Looks the server up, connects, reads the greeting and says EHLO (HELO when EHLO is
    // refused). False with `error` saying why.
    bool Open(std::string& error);
    // One mail (CRLF lines). Its transfer form follows what the server offers: SMTPUTF8 for
    // addresses or header texts outside ASCII, 8BITMIME for a body outside ASCII, else the
    // body as quoted-printable and Subject texts as encoded words. `answer` says what the
    // server or the client said when it was not sent.
    SmtpOutcome Send(const SmtpEnvelope& envelope, std::string_view mail, std::string& answer);
    // QUIT, without waiting long for its reply.
    void Close();

    bool Offers(std::string_view extension) const;

private:
    std::unique_ptr<SmtpConnection> connection_;
    SmtpServer server_;
    std::string helo_;
    int stopFd_;
    std::set<std::string> extensions_;  // upper case keywords of the EHLO reply
};

// The data as it goes after DATA: a '.' at a line's start doubled, ended with CRLF "." CRLF.
std::string DotStuff(std::string_view mail);

}  // namespace platform::mail
