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
    Sent,     // the server took the mail for at least one recipient
    Refused,  // the server (or the form the mail needs) refused it for every recipient; the session goes on
    Lost,     // no usable connection: the session is over
};

// A recipient the server would not take the mail for, and its reply.
struct RecipientRefusal {
    std::string address;
    bool temporary = false;  // a 4xx reply: the same mail may be taken later
    std::string answer;
};

// What one mail's transaction came to, recipient by recipient.
struct SmtpDelivery {
    std::vector<std::string> sent;
    std::vector<RecipientRefusal> refused;
    std::string answer;  // the server's last reply, or why there was none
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
    // body as quoted-printable and Subject texts as encoded words. Each recipient is asked for
    // on its own: the data goes to those the server took, `delivery` says who got it and why
    // the others did not.
    SmtpOutcome Send(const SmtpEnvelope& envelope, std::string_view mail, SmtpDelivery& delivery);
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
