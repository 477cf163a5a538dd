/*
 * Makes a host name that mail can carry out of whatever the computer is called. MailHostName drops
 * the characters mail cannot hold, returns an ASCII name at once, and otherwise folds the case and
 * encodes each label beyond ASCII with Punycode. Text that yields no usable name ends as
 * "localhost", so the caller always has a name to send.
 */
#include "platform/mail/mail_host_name.h"

#include <cstdint>
#include <vector>

#include "platform/machine/unicode_case.h"
#include "platform/mail/mail_transfer_form.h"

namespace platform::mail {

namespace {

constexpr size_t kMaxLabel = 63;
constexpr size_t kMaxHost = 253;

// RFC 3492's parameters.
constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700, kInitialBias = 72, kInitialN = 128;

// On false the points decoded so far stay in `out`; both callers then leave them unused.
bool CodePoints(std::string_view s, std::vector<uint32_t>& out) {
    for (size_t at = 0; at < s.size();) {
        uint32_t cp = 0;
        const size_t n = platform::machine::DecodeUtf8(s, at, cp);
        if (n == 0) return false;
        out.push_back(cp);
        at += n;
    }
    return true;
}

// Values 0 to 25 are the letters a to z, 26 to 35 the digits 0 to 9.
char Digit(uint32_t d) { return char(d < 26 ? 'a' + d : '0' + (d - 26)); }

// Sets the bias for the next number from the size of the last one. For "bücher" the first delta is
// 745: 745 / 700 is 1, 1 / 6 adds 0, and 36 * 1 / 39 gives a bias of 0.
uint32_t Adapt(uint32_t delta, uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Letters, digits and hyphens stay; other ASCII that a header or command cannot hold goes.
bool Kept(uint32_t cp) { return cp >= 0x80 || (cp > 0x20 && cp < 0x7F && cp != '<' && cp != '>' && cp != '@'); }

}  // namespace

std::string Punycode(std::string_view utf8) {
    std::vector<uint32_t> input;
    if (!CodePoints(utf8, input)) return {};
    std::string out;
    for (uint32_t cp : input)
        if (cp < 0x80) out += char(cp);
    const uint32_t basic = uint32_t(out.size());
    // The hyphen parts the plain characters from the encoded ones; a label without plain
    // characters gets none.
    if (basic > 0) out += '-';
    uint32_t n = kInitialN, delta = 0, bias = kInitialBias, handled = basic;
    while (handled < input.size()) {
        uint32_t m = UINT32_MAX;
        for (uint32_t cp : input)
            if (cp >= n && cp < m) m = cp;
        // Delta counts the steps a decoder makes, one for each position and code point. For
        // "bücher" five characters are handled and the next is 252, so it grows by (252 - 128) * 6
        // = 744; the "b" before the "ü" makes it 745.
        delta += (m - n) * (handled + 1);  // labels are short: no overflow within 63 characters
        n = m;
        for (uint32_t cp : input) {
            if (cp < n) ++delta;
            if (cp != n) continue;
            // Writes delta as digits of varying base. 745 gives 10 ("k"), then 21 ("v"), then 0
            // ("a"), so "bücher" becomes "bcher-kva".
            uint32_t q = delta;
            for (uint32_t k = kBase;; k += kBase) {
                const uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
                if (q < t) break;
                out += Digit(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            out += Digit(q);
            bias = Adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

std::string MailHostName(std::string_view computerName) {
    std::string clean;
    std::vector<uint32_t> points;
    if (CodePoints(computerName, points)) {
        for (uint32_t cp : points)
            if (Kept(cp)) platform::machine::AppendUtf8(cp, clean);
    } else {  // not UTF-8: its ASCII alone
        for (char c : computerName)
            if (uint8_t(c) < 0x80 && Kept(uint8_t(c))) clean += c;
    }
    if (clean.empty()) return "localhost";
    if (IsAscii(clean)) return clean;
    // Folding comes before encoding, because Punycode of "Ü" and of "ü" differ and one name would
    // get two forms.
    const std::string folded = platform::machine::FoldCase(clean);
    std::string host;
    for (size_t start = 0;;) {
        const size_t dot = folded.find('.', start);
        const std::string_view label =
            std::string_view(folded).substr(start, dot == std::string::npos ? dot : dot - start);
        const std::string ascii = IsAscii(label) ? std::string(label) : "xn--" + Punycode(label);
        // The length includes the "xn--". An empty label, from two dots in a row or a dot at
        // either end, gives up the whole name.
        if (label.empty() || ascii.size() > kMaxLabel) return "localhost";
        host += (host.empty() ? "" : ".") + ascii;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return host.size() > kMaxHost ? "localhost" : host;
}

}  // namespace platform::mail
