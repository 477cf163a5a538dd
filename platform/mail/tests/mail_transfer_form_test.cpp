// The form a mail takes to a server, and the envelope read back from an outbox file.
#include <gtest/gtest.h>

#include "platform/mail/mail_transfer_form.h"
#include "platform/mail/outbox.h"

namespace {

using namespace platform::mail;

// Declares 8bit for every body, ASCII included, so a mail rewritten for seven bits has to replace
// that header. The subject and the address go in raw, which lets a case put UTF-8 into the
// headers.
std::string Mail(const std::string& to, const std::string& subject, const std::string& body) {
    return "From: mavrel@HOST\r\nTo: " + to + "\r\nSubject: " + subject +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
           "8bit\r\n\r\n" +
           body;
}

// Needs the blank line that ends the headers: without it npos + 4 wraps to 3 and the result starts
// inside the headers.
std::string BodyOf(const std::string& mail) { return mail.substr(mail.find("\r\n\r\n") + 4); }

// Undoes the encoding so that bytes can be compared, not spellings: "=C3=A9" gives C3 A9, and "="
// before CRLF gives nothing. std::stoi throws when no hex digit follows the "=", which fails the
// test.
std::string DecodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
        } else if (text.substr(i + 1, 2) == "\r\n") {
            i += 2;
        } else {
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

TEST(TransferFormTest, TheFormFollowsWhatTheServerOffers) {
    const std::string ascii = "Adapter 0, Fan 2 stopped\r\n\r\n";
    // Characters of two, three and four bytes, plus two ASCII details that quoted-printable has to
    // encode: a literal "=" and a blank at the end of a line.
    const std::string eight = "Caf\xC3\xA9 \xE2\x82\xAC 100% = \xF0\x9F\x98\x80 stopped \r\n\r\n";
    // Pure ASCII, yet 1200 characters exceed the 998 a line may hold, so 8BITMIME does not help
    // and the body has to be wrapped.
    const std::string longLine = std::string(1200, 'x') + "\r\n";
    // AsItStands and EightBit both leave the bytes of the mail alone, but EightBit also expects
    // the eightBit flag. Quoted expects a rewritten mail, Refused a reason and no data.
    enum Expect { AsItStands, EightBit, Quoted, Refused };
    struct Case {
        const char* what;
        std::string mail;
        std::vector<std::string> addresses;
        // What the server offers, while smtpUtf8 below is what the chosen form asks for: a full
        // server still gets false for an ASCII mail.
        bool utf8, eightBitMime;
        Expect expect;
        bool smtpUtf8;
    } cases[] = {
        {"ascii, any server", Mail("a@x", "hi", ascii), {"a@x"}, false, false, AsItStands, false},
        {"ascii, a full server", Mail("a@x", "hi", ascii), {"a@x"}, true, true, AsItStands, false},
        {"8-bit body, 8BITMIME", Mail("a@x", "hi", eight), {"a@x"}, false, true, EightBit, false},
        {"8-bit body, SMTPUTF8 too", Mail("a@x", "hi", eight), {"a@x"}, true, true, EightBit, false},
        {"8-bit body, seven bits", Mail("a@x", "hi", eight), {"a@x"}, false, false, Quoted, false},
        {"UTF-8 address, SMTPUTF8",
         Mail("M\xC3\xBCller@x", "hi", ascii),
         {"M\xC3\xBCller@x"},
         true,
         true,
         AsItStands,
         true},
        {"UTF-8 address and body, SMTPUTF8",
         Mail("M\xC3\xBCller@x", "hi", eight),
         {"M\xC3\xBCller@x"},
         true,
         true,
         EightBit,
         true},
        {"UTF-8 address, 8BITMIME alone",
         Mail("M\xC3\xBCller@x", "hi", ascii),
         {"M\xC3\xBCller@x"},
         false,
         true,
         Refused,
         false},
        {"UTF-8 address, seven bits",
         Mail("M\xC3\xBCller@x", "hi", ascii),
         {"M\xC3\xBCller@x"},
         false,
         false,
         Refused,
         false},
        {"raw UTF-8 subject, SMTPUTF8",
         Mail("a@x",
              "Gr\xC3\xBC\xC3\x9F"
              "e",
              ascii),
         {"a@x"},
         true,
         true,
         AsItStands,
         true},
        {"raw UTF-8 subject, 8BITMIME alone",
         Mail("a@x",
              "Gr\xC3\xBC\xC3\x9F"
              "e",
              ascii),
         {"a@x"},
         false,
         true,
         Quoted,
         false},
        {"a line beyond 998, 8BITMIME", Mail("a@x", "hi", longLine), {"a@x"}, false, true, Quoted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TransferForm form = ChooseTransferForm(c.mail, c.addresses, c.utf8, c.eightBitMime);
        // A subject can be turned into encoded words, an address cannot, so a UTF-8 address
        // without SMTPUTF8 has no form left and the refusal must name the extension.
        if (c.expect == Refused) {
            EXPECT_NE(form.refusal.find("SMTPUTF8"), std::string::npos) << form.refusal;
            EXPECT_TRUE(form.data.empty());
            continue;
        }
        ASSERT_EQ(form.refusal, "");
        EXPECT_EQ(form.smtpUtf8, c.smtpUtf8);
        // Follows the body alone: a raw UTF-8 subject over an ASCII body goes out with smtpUtf8
        // true and eightBit false.
        EXPECT_EQ(form.eightBit, c.expect == EightBit);
        if (c.expect != Quoted) {
            EXPECT_EQ(form.data, c.mail);
            continue;
        }
        // Seven bits: valid lines of ASCII, the subject as encoded words, the body decodes back.
        EXPECT_TRUE(IsAscii(form.data)) << form.data;
        EXPECT_NE(form.data.find("\r\nContent-Transfer-Encoding: quoted-printable\r\n"), std::string::npos)
            << form.data;
        EXPECT_EQ(form.data.find("8bit"), std::string::npos) << "the old transfer encoding is gone";
        EXPECT_EQ(DecodeQuotedPrintable(BodyOf(form.data)), BodyOf(c.mail));
        // at is the start of a line and eol its LF, so eol - at includes the CR: 76 characters and
        // the CR make 77. The header lines are held to this limit too.
        size_t at = 0;
        for (size_t eol = form.data.find('\n'); eol != std::string::npos;
             at = eol + 1, eol = form.data.find('\n', at)) {
            ASSERT_GT(eol, at) << "a bare LF";
            EXPECT_EQ(form.data[eol - 1], '\r');
            EXPECT_LE(eol - at, 77u) << form.data.substr(at, eol - at);
        }
        // True for the mail with the raw subject, whose seven bytes 47 72 C3 BC C3 9F 65 become
        // R3LDvMOfZQ==.
        if (!IsAscii(c.mail.substr(0, c.mail.find("\r\n\r\n")))) {
            EXPECT_NE(form.data.find("Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"), std::string::npos) << form.data;
        }
    }
}

// A line holds at most 76 characters, the "=" of a soft break included: 80 letters split into 75
// with "=" and then 5. After 74 letters "=C3" would end at 77, so the break comes before it. A
// leading dot is not doubled at this stage, and text without a line end gets none.
TEST(TransferFormTest, QuotedPrintableKeepsLinesShortAndTrailingBlanksVisible) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain\r\n", "plain\r\n"},
        {"a=b\r\n", "a=3Db\r\n"},
        {"trailing \r\n", "trailing=20\r\n"},
        {"tab\t\r\n", "tab=09\r\n"},
        {"caf\xC3\xA9\r\n", "caf=C3=A9\r\n"},
        {".dot\r\n", ".dot\r\n"},
        {std::string(80, 'a') + "\r\n", std::string(75, 'a') + "=\r\n" + std::string(5, 'a') + "\r\n"},
        // An encoded byte is never split by a soft break.
        {std::string(74, 'a') + "\xC3\xA9\r\n", std::string(74, 'a') + "=\r\n=C3=A9\r\n"},
        {"no end", "no end"},
    };
    for (const Case& c : cases) EXPECT_EQ(QuotedPrintable(c.in), c.out) << c.in;
}

TEST(TransferFormTest, EncodedWordsStayWithin75CharactersAndSplitNoCharacter) {
    EXPECT_EQ(EncodedWords("Mavrel from HOST"), "Mavrel from HOST");
    EXPECT_EQ(EncodedWords("Caf\xC3\xA9"), "=?UTF-8?B?Q2Fmw6k=?=");
    std::string text;
    for (int i = 0; i < 40; ++i) text += "\xE2\x82\xAC";  // 40 three-byte characters
    // "=?UTF-8?B?" and "?=" take 12 of the 75 characters. 45 bytes need 60 in base64, 72 in all,
    // while one more three-byte character would need 64 and reach 76.
    const std::string words = EncodedWords(text);
    size_t count = 0;
    // The words are joined by CRLF and a blank, the folding of a header, hence end + 3. The last
    // word has no such end and takes the rest.
    for (size_t at = 0; at < words.size();) {
        const size_t end = words.find("\r\n ", at);
        const std::string word = words.substr(at, end == std::string::npos ? std::string::npos : end - at);
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0u);
        ++count;
        at = end == std::string::npos ? words.size() : end + 3;
    }
    EXPECT_EQ(count, 3u);  // 45 bytes a word: 15 characters each
}

TEST(OutboxEnvelopeTest, TheEnvelopeComesFromTheHeadersAndNothingElse) {
    struct Case {
        const char* what;
        std::string mail;
        std::string from;  // empty: refused
        std::vector<std::string> to;
        std::string helo;
    } cases[] = {
        {"as mavrel writes it",
         "From: mavrel@HOST\r\nTo: a@x, operator@localhost\r\n\r\nbody",
         "mavrel@HOST",
         {"a@x", "operator@localhost"},
         "HOST"},
        {"names and folding",
         "from: Mavrel <mavrel@h.example>\r\nTO: Admin <a@x>,\r\n  b@y\r\n\r\n",
         "mavrel@h.example",
         {"a@x", "b@y"},
         "h.example"},
        {"LF lines", "From: m@h\nTo: a@x\n\nbody", "m@h", {"a@x"}, "h"},
        {"UTF-8 recipient",
         "From: m@h\r\nTo: M\xC3\xBCller@localhost\r\n\r\n",
         "m@h",
         {"M\xC3\xBCller@localhost"},
         "h"},
        {"odd sender domain", "From: m@[127.0.0.1]\r\nTo: a@x\r\n\r\n", "m@[127.0.0.1]", {"a@x"}, "localhost"},
        {"no To", "From: m@h\r\nSubject: x\r\n\r\n", "", {}, ""},
        {"no From", "To: a@x\r\n\r\n", "", {}, ""},
        {"no end of headers", "From: m@h\r\nTo: a@x\r\n", "", {}, ""},
        {"an empty recipient", "From: m@h\r\nTo: a@x,,b@y\r\n\r\n", "", {}, ""},
        {"a command in an address", "From: m@h\r\nTo: <a@x>\rRCPT TO:<b@y>\r\n\r\n", "", {}, ""},
        {"a blank in an address", "From: m@h\r\nTo: a b@x\r\n\r\n", "", {}, ""},
        {"not UTF-8", "From: m@h\r\nTo: \xFC@x\r\n\r\n", "", {}, ""},
        {"no domain", "From: m@h\r\nTo: operator\r\n\r\n", "", {}, ""},
        {"unclosed name", "From: m@h\r\nTo: Admin <a@x\r\n\r\n", "", {}, ""},
        {"headers beyond 64 KiB", "From: m@h\r\nX: " + std::string(70000, 'x') + "\r\nTo: a@x\r\n\r\n", "", {}, ""},
    };
    // r0 to r100 make 101 recipients, one more than allowed. The blank line is added at the call,
    // so the refusal is for the count and not for a missing end of headers.
    std::string many = "From: m@h\r\nTo: ";
    for (int i = 0; i < 101; ++i) many += (i ? ", " : "") + std::string("r") + std::to_string(i) + "@x";
    for (const Case& c : cases) {
        SmtpEnvelope e;
        std::string error;
        const bool ok = ReadEnvelope(c.mail, e, error);
        EXPECT_EQ(ok, !c.from.empty()) << c.what << ": " << error;
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(e.from, c.from) << c.what;
        EXPECT_EQ(e.to, c.to) << c.what;
        EXPECT_EQ(e.helo, c.helo) << c.what;
    }
    SmtpEnvelope e;
    std::string error;
    EXPECT_FALSE(ReadEnvelope(many + "\r\n\r\n", e, error));
    EXPECT_EQ(error, "more than 100 recipients");
}

}  // namespace
