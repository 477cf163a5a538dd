#pragma once
// A small SMTP client for loopback servers: every wait is bounded, replies are read with a
// bounded line length, the data is dot-stuffed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::mail {

struct SmtpEnvelope {
    std::string helo;  // the client's name
    std::string from;
    std::vector<std::string> to;
};

// Sends the mail (CRLF lines). False with `error` on a refusal, a broken connection or a wait
// beyond timeoutMs.
bool SmtpSend(const std::string& host, uint16_t port, int timeoutMs, const SmtpEnvelope& envelope,
              std::string_view mail, std::string& error);

// The data as it goes after DATA: a '.' at a line's start doubled, ended with CRLF "." CRLF.
std::string DotStuff(std::string_view mail);

}  // namespace platform::mail
