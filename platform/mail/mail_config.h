#pragma once
// mail.conf of the machine directory (see mapi.h), read as a whole or not at all.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace platform::mail {

struct MailConfig {
    std::string smtpHost;  // empty: no SMTP delivery
    uint16_t smtpPort = 0;
    int timeoutMs = 10000;
    bool libraryMissing = false;
    std::set<std::string> missingFunctions;
    bool logonFails = false;
    bool logonNeedsDialog = false;
};

// The switches of the text; false with `error` (line and reason) when a line is wrong.
bool ParseMailConfig(std::string_view text, MailConfig& out, std::string& error);
// The machine's mail.conf; defaults when it is missing, wrong or open to others (MailConfigError
// says why).
MailConfig LoadMailConfig();

}  // namespace platform::mail
