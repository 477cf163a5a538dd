/*
 * Chooses how a mail travels to a server, given the extensions it offers. ChooseTransferForm
 * brings line ends to CRLF, splits header from body and checks for text beyond ASCII and for long
 * lines. The mail then goes as it is, or is rewritten with a quoted-printable body and, without
 * SMTPUTF8, a Subject in encoded words; where neither can carry it, the form comes back with a
 * refusal and no data set. The other functions are steps of this and keep no state.
 */
#include "platform/mail/mail_transfer_form.h"

#include <cstdint>

namespace platform::mail {

namespace {

constexpr size_t kMaxQuotedLine = 76;
// UTF-8 bytes per encoded word: 45 bytes are 60 base64 characters, 72 with "=?UTF-8?B?" and "?=".
constexpr size_t kWordBytes = 45;

bool StartsWithField(std::string_view line, std::string_view name) {
    // The colon must follow the name directly, so "Subject" does not match "Subject-Note: x". The
    // size test comes first because it makes reading that character valid.
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        char n = name[i];
        if (n >= 'A' && n <= 'Z') n = char(n + 32);
        if (c != n) return false;
    }
    return true;
}

// A UTF-8 sequence is never split: the length of the lead byte's sequence, 1 for a stray byte.
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    // Bytes from 0xF5 up fail the test above and arrive here; they begin no sequence and count as
    // single bytes.
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

std::string Base64(std::string_view bytes) {
    static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t keeps a byte above 0x7F from being widened with its sign, which
        // would spoil the other bits. A single "M" (0x4D) gives the values 19 and 16 and two
        // fillers: "TQ==".
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
        out += b64[(v >> 18) & 63];
        out += b64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? b64[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? b64[v & 63] : '=';
    }
    return out;
}

struct Parts {
    std::vector<std::string> fields;  // unfolded, without their CRLF
    std::string body;
};

Parts Split(std::string_view mail) {
    Parts p;
    const size_t end = mail.find("\r\n\r\n");
    // The header keeps the CRLF of its last field. A mail without an empty line is all header and
    // has no body.
    std::string_view head = end == std::string_view::npos ? mail : mail.substr(0, end + 2);
    p.body = end == std::string_view::npos ? std::string() : std::string(mail.substr(end + 4));
    while (!head.empty()) {
        const size_t eol = head.find("\r\n");
        std::string_view line = head.substr(0, eol);
        head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
        // A folded line joins the field before it with its leading blank kept, so the words stay
        // apart. A first line that begins with a blank has no field to join and becomes its own.
        if ((line.starts_with(' ') || line.starts_with('\t')) && !p.fields.empty()) p.fields.back() += line;
        else p.fields.emplace_back(line);
    }
    return p;
}

bool LongLines(std::string_view text) {
    size_t run = 0;
    for (char c : text) {
        // Counts the characters since the last LF, so one long line anywhere, header included, is
        // enough.
        run = (c == '\n') ? 0 : run + 1;
        if (run > kMaxLineChars + 1) return true;  // the CR before LF counted
    }
    return false;
}

}  // namespace

// The bytes are read as unsigned: where char is signed, none would compare as 0x80 or more.
bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string CrlfText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            // The LF of a CRLF pair is skipped, or the pair would come out as two line ends. A
            // lone CR or LF becomes one CRLF.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string EncodedWords(std::string_view text) {
    if (IsAscii(text)) return std::string(text);
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t take = 0;
        while (at + take < text.size()) {
            // Cut to what is left, so a sequence broken off at the end of the text is not read
            // past it.
            const size_t n = std::min(SequenceLength(uint8_t(text[at + take])), text.size() - at - take);
            // Fifty two-byte letters make words of 44, 44 and 12 bytes: the 23rd letter would
            // bring the first word to 46. A sequence has at most 4 bytes, so each word takes some
            // and the loop moves on.
            if (take + n > kWordBytes) break;
            take += n;
        }
        // Each word goes on a folded line of its own. Readers drop the white space between two
        // encoded words, so none is added to the text.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(text.substr(at, take)) + "?=";
        at += take;
    }
    return out;
}

std::string QuotedPrintable(std::string_view body) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    while (!body.empty()) {
        const size_t eol = body.find("\r\n");
        std::string_view line = body.substr(0, eol);
        const bool hardBreak = eol != std::string_view::npos;
        body = hardBreak ? body.substr(eol + 2) : std::string_view();
        std::string encoded;
        size_t width = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = uint8_t(line[i]);
            const bool last = i + 1 == line.size();
            std::string piece;
            // A blank at the end of a line is encoded, because mail systems may strip it: "a "
            // becomes "a=20". Blanks elsewhere stay readable.
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
                piece = char(c);
            } else {
                piece = {'=', hex[c >> 4], hex[c & 15]};
            }
            // A soft break keeps each line within 76 characters, its '=' counted.
            if (width + piece.size() > kMaxQuotedLine - 1) {
                // The break falls before a whole piece, so "=C3" is not cut in two. A line of 76
                // plain letters becomes 75 and a "=", then the last letter.
                encoded += "=\r\n";
                width = 0;
            }
            encoded += piece;
            width += piece.size();
        }
        out += encoded;
        if (hardBreak) out += "\r\n";
    }
    return out;
}

TransferForm ChooseTransferForm(std::string_view mail, const std::vector<std::string>& addresses, bool offersSmtpUtf8,
                                bool offers8BitMime) {
    TransferForm form;
    const std::string text = CrlfText(mail);
    Parts parts = Split(text);
    bool headersAscii = true;
    for (const std::string& f : parts.fields) headersAscii = headersAscii && IsAscii(f);
    bool addressesAscii = true;
    for (const std::string& a : addresses) addressesAscii = addressesAscii && IsAscii(a);
    const bool bodyAscii = IsAscii(parts.body);
    const bool longLines = LongLines(text);

    // SMTPUTF8 is asked for only when an address or header needs it; a body beyond ASCII alone
    // does not.
    if (offersSmtpUtf8 && (!addressesAscii || !headersAscii)) {
        form.smtpUtf8 = true;
        // When this fails, the flag stays set and the mail goes on to the rewriting below, where
        // only the body is encoded and the header fields keep their UTF-8.
        if (!longLines && (bodyAscii || offers8BitMime)) {
            form.eightBit = !bodyAscii;
            form.data = text;
            return form;
        }
    } else if (!addressesAscii) {
        // Nothing here can rewrite an address, so the mail is refused. With several such addresses
        // the last one is named.
        for (const std::string& a : addresses)
            if (!IsAscii(a)) form.refusal = "the server does not offer SMTPUTF8, which the address " + a + " needs";
        return form;
    } else if (headersAscii && !longLines && (bodyAscii || offers8BitMime)) {
        form.eightBit = !bodyAscii;
        form.data = text;
        return form;
    }

    // Seven bits: Subject as encoded words, the body quoted-printable under its own header.
    std::string head;
    bool haveMime = false, haveType = false;
    for (const std::string& f : parts.fields) {
        if (StartsWithField(f, "Content-Transfer-Encoding")) continue;
        if (StartsWithField(f, "MIME-Version")) haveMime = true;
        if (StartsWithField(f, "Content-Type")) haveType = true;
        if (!form.smtpUtf8 && !IsAscii(f)) {
            // Only the Subject is turned into encoded words; in other fields the text may be part
            // of an address or another structure, so the mail is refused with the field's name.
            if (!StartsWithField(f, "Subject")) {
                form.refusal = "the header " + f.substr(0, f.find(':')) +
                               " holds text outside ASCII and the server does "
                               "not offer SMTPUTF8";
                return form;
            }
            // Skips "Subject:", seven letters and the colon, whatever its case was.
            std::string_view value = std::string_view(f).substr(8);
            while (value.starts_with(' ') || value.starts_with('\t')) value.remove_prefix(1);
            head += "Subject: " + EncodedWords(value) + "\r\n";
            continue;
        }
        head += f + "\r\n";
    }
    // Added only where the mail lacks them, so a content type it already names stays in force.
    if (!haveMime) head += "MIME-Version: 1.0\r\n";
    if (!haveType) head += "Content-Type: text/plain; charset=UTF-8\r\n";
    head += "Content-Transfer-Encoding: quoted-printable\r\n";
    // The head already ends with a CRLF; this one makes the empty line before the body.
    form.data = head + "\r\n" + QuotedPrintable(parts.body);
    return form;
}

}  // namespace platform::mail
