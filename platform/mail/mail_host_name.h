#pragma once
// The computer's name where mail needs a host name of ASCII letters, digits and hyphens (EHLO,
// the sender's domain, the message identifier): a name beyond ASCII in its IDNA form, each
// label folded to one letter case and written "xn--" plus its Punycode (RFC 3492).

#include <string>
#include <string_view>

namespace platform::mail {

// Punycode of a UTF-8 label (without the "xn--"); empty for text that is no UTF-8.
std::string Punycode(std::string_view utf8);

// The name as a host name mail can carry: an ASCII name as it stands (without the characters
// no header or command may hold), else its IDNA form; "localhost" when nothing is left or a
// label or the name is too long for a host name.
std::string MailHostName(std::string_view computerName);

}  // namespace platform::mail
