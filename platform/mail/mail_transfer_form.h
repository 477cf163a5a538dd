#pragma once
// The form in which a mail crosses to an SMTP server: as it stands where the server takes
// 8-bit data (8BITMIME) and UTF-8 addresses and headers (SMTPUTF8), else in seven bits: Subject
// texts as encoded words (RFC 2047) and the body as quoted-printable. Lines end in CRLF and
// stay within the 998 characters RFC 5322 allows.

#include <string>
#include <string_view>
#include <vector>

namespace platform::mail {

inline constexpr size_t kMaxLineChars = 998;

struct TransferForm {
    std::string data;       // the mail to send after DATA (before dot-stuffing)
    bool smtpUtf8 = false;  // MAIL FROM takes the SMTPUTF8 parameter
    bool eightBit = false;  // MAIL FROM takes BODY=8BITMIME
    std::string refusal;    // not empty: the mail cannot go to this server, and why
};

TransferForm ChooseTransferForm(std::string_view mail, const std::vector<std::string>& addresses, bool offersSmtpUtf8,
                                bool offers8BitMime);

bool IsAscii(std::string_view text);
// Lines end in CRLF, whatever they ended in (a lone CR or LF counts as a line end).
std::string CrlfText(std::string_view text);
// A header text: ASCII as it stands, else UTF-8 encoded words of at most 75 characters each,
// folded onto lines of their own.
std::string EncodedWords(std::string_view text);
// CRLF lines as quoted-printable: hard line breaks kept, soft breaks keep lines within 76.
std::string QuotedPrintable(std::string_view body);

}  // namespace platform::mail
