/*
 * Turns window placements into ten comma-separated numbers and back, and keeps them in the
 * application's profile under a key per window. Loading parses the stored text strictly and saving
 * formats it, so whatever is saved can be read again. Both need a running application object and
 * return false without one.
 */
#include "guiconsole/app/window_placement.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

constexpr char kSettingsSection[] = "Settings";

// One number as scanf's %d or %u reads it: blanks, a sign, digits; false when it does not fit.
bool NextNumber(std::string_view& text, bool isUnsigned, int64_t* out) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Marks where the digits begin, so a lone sign or an empty field is rejected below.
    const size_t digits = i;
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so the 64-bit value can't overflow however long the text is:
        // 99999999999 stops at its tenth digit.
        if (value > int64_t(UINT_MAX)) return false;
    }
    if (i == digits) return false;
    if (negative) value = -value;
    // Unlike scanf's %u, a negative number is refused here and not wrapped round.
    if (isUnsigned ? (value < 0) : (value < INT_MIN || value > INT_MAX)) return false;
    *out = value;
    text.remove_prefix(i);
    return true;
}

}  // namespace

std::optional<WINDOWPLACEMENT> ParseWindowPlacement(std::string_view text) {
    int64_t v[10] = {};
    for (int n = 0; n < 10; ++n) {
        if (n > 0) {
            // The comma must follow the number directly; text after the tenth number is never
            // looked at.
            if (text.empty() || text.front() != ',') return std::nullopt;
            text.remove_prefix(1);
        }
        // Only the first two, flags and show command, are unsigned; coordinates may be negative.
        if (!NextNumber(text, n < 2, &v[n])) return std::nullopt;
    }
    WINDOWPLACEMENT p;
    p.length = sizeof(WINDOWPLACEMENT);
    p.flags = static_cast<UINT>(v[0]);
    p.showCmd = static_cast<UINT>(v[1]);
    p.ptMinPosition = {int(v[2]), int(v[3])};
    p.ptMaxPosition = {int(v[4]), int(v[5])};
    p.rcNormalPosition = {int(v[6]), int(v[7]), int(v[8]), int(v[9])};
    return p;
}

std::string FormatWindowPlacement(const WINDOWPLACEMENT& p) {
    std::string s;
    for (const int64_t v :
         {int64_t(p.flags), int64_t(p.showCmd), int64_t(p.ptMinPosition.x), int64_t(p.ptMinPosition.y),
          int64_t(p.ptMaxPosition.x), int64_t(p.ptMaxPosition.y), int64_t(p.rcNormalPosition.left),
          int64_t(p.rcNormalPosition.top), int64_t(p.rcNormalPosition.right), int64_t(p.rcNormalPosition.bottom)}) {
        if (!s.empty()) s.push_back(',');
        s += std::to_string(v);
    }
    return s;
}

bool LoadWindowPlacement(WINDOWPLACEMENT* placement, const char* key) {
    CWinApp* app = AfxGetApp();
    if (!app || !key || !placement) return false;
    const auto parsed = ParseWindowPlacement(app->GetProfileString(kSettingsSection, key));
    // On failure the caller's placement stays untouched.
    if (!parsed) return false;
    *placement = *parsed;
    return true;
}

bool SaveWindowPlacement(const WINDOWPLACEMENT& placement, const char* key) {
    CWinApp* app = AfxGetApp();
    if (!app || !key) return false;
    return app->WriteProfileString(kSettingsSection, key, FormatWindowPlacement(placement));
}

}  // namespace guiconsole
