/*
 * Turns the bytes a terminal sends into key codes with a state machine that keeps its place
 * between Feed calls, so a sequence may arrive in pieces. Byte acts on the current state: Ground
 * starts a key, and FinishCsi and FinishSs3 translate a completed escape sequence, first to a
 * Named key and then through ExtendedCode to a code. Bytes alone cannot tell a single Esc from the
 * start of a sequence, so the caller has to call Expire when no more bytes follow. PopKey takes
 * finished keys from the front of the queue.
 */
#include "platform/console/key_decoder.h"

#include <array>
#include <optional>

#include "platform/console/cp437.h"
#include "platform/console/key_codes.h"

namespace platform::console {
namespace {

// A sequence longer than this is no key we know; the rest of it is discarded.
constexpr size_t kMaxParams = 16;

// None marks a sequence that is no known key; F needs the number in Named::fkey.
enum class Base { None, Up, Down, Right, Left, Home, End, Ins, Del, PgUp, PgDn, F };

struct Named {
    Base base = Base::None;
    int fkey = 0;  // 1..12 for Base::F
};

// Modifier bits as the xterm parameter encodes them (parameter - 1).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// Reduces the modifiers to one, Ctrl before Alt before Shift, because the key codes have no
// combinations: Ctrl-Shift-Up (bits 5) becomes KEY_CTRL_UP. Higher modifier bits are ignored.
std::optional<int> ExtendedCode(Named k, int mods) {
    const bool ctrl = (mods & kCtrl) != 0;
    const bool alt = !ctrl && (mods & kAlt) != 0;
    const bool shift = !ctrl && !alt && (mods & kShift) != 0;
    if (k.base == Base::F) {
        const int n = k.fkey;
        // Each run starts at key 1, hence the n - 1: Ctrl-F5 is 350 + 5 - 1 = 354.
        if (n >= 1 && n <= 10) {
            if (ctrl) return KEY_CTRL_F1 + n - 1;
            if (alt) return KEY_ALT_F1 + n - 1;
            if (shift) return KEY_SHIFT_F1 + n - 1;
            return KEY_F1 + n - 1;
        }
        if (n == 11 || n == 12) {
            const int i = n - 11;
            if (ctrl) return KEY_CTRL_F11 + i;
            if (alt) return KEY_ALT_F11 + i;
            if (shift) return KEY_SHIFT_F11 + i;
            return KEY_F11 + i;
        }
        return std::nullopt;
    }
    struct Row {
        Base base;
        int plain, withCtrl, withAlt;
    };
    static constexpr std::array<Row, 10> kRows = {{
        {Base::Up, KEY_UP, KEY_CTRL_UP, KEY_ALT_UP},
        {Base::Down, KEY_DOWN, KEY_CTRL_DOWN, KEY_ALT_DOWN},
        {Base::Right, KEY_RIGHT, KEY_CTRL_RIGHT, KEY_ALT_RIGHT},
        {Base::Left, KEY_LEFT, KEY_CTRL_LEFT, KEY_ALT_LEFT},
        {Base::Home, KEY_HOME, KEY_CTRL_HOME, KEY_ALT_HOME},
        {Base::End, KEY_END, KEY_CTRL_END, KEY_ALT_END},
        {Base::Ins, KEY_INS, KEY_CTRL_INS, KEY_ALT_INS},
        {Base::Del, KEY_DEL, KEY_CTRL_DEL, KEY_ALT_DEL},
        {Base::PgUp, KEY_PGUP, KEY_CTRL_PGUP, KEY_ALT_PGUP},
        {Base::PgDn, KEY_PGDN, KEY_CTRL_PGDN, KEY_ALT_PGDN},
    }};
    for (const Row& r : kRows) {
        // Shift has no column, so a shifted cursor or editing key gives its plain code.
        if (r.base == k.base) return ctrl ? r.withCtrl : alt ? r.withAlt : r.plain;
    }
    return std::nullopt;
}

// Number of the "ESC [ n ~" form (vt220, xterm, tmux, Linux console, rxvt).
Named TildeKey(int n) {
    switch (n) {
        case 1:
        case 7: return {Base::Home};
        case 2: return {Base::Ins};
        case 3: return {Base::Del};
        case 4:
        case 8: return {Base::End};
        case 5: return {Base::PgUp};
        case 6: return {Base::PgDn};
        case 11:
        case 12:
        case 13:
        case 14:
        // The numbering skips 16 and 22, so the offset grows after each gap: 15 is F5, 17 is F6,
        // 21 is F10 and 23 is F11.
        case 15: return {Base::F, n - 10};
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return {Base::F, n - 11};
        case 23:
        case 24: return {Base::F, n - 12};
        default: return {};
    }
}

// Final letter of the CSI and SS3 forms: cursor keys, Home/End, F1-F4.
Named LetterKey(uint8_t final) {
    switch (final) {
        case 'A': return {Base::Up};
        case 'B': return {Base::Down};
        case 'C': return {Base::Right};
        case 'D': return {Base::Left};
        case 'H': return {Base::Home};
        case 'F': return {Base::End};
        case 'P': return {Base::F, 1};
        case 'Q': return {Base::F, 2};
        case 'R': return {Base::F, 3};
        case 'S': return {Base::F, 4};
        default: return {};
    }
}

// Parameters "a;b" as numbers; missing ones are 0. False for anything but digits and ';'.
bool ParseParams(const std::string& text, std::array<int, 2>& out, int& count) {
    // The count tells an absent parameter from a zero: "" gives 0, "5" gives {5, 0} and 1, "1;5"
    // gives {1, 5} and 2. A third parameter makes the whole text fail.
    out = {0, 0};
    count = 0;
    if (text.empty()) return true;
    int index = 0;
    count = 1;
    for (char c : text) {
        if (c == ';') {
            if (++index >= 2) return false;
            count = index + 1;
        } else if (c >= '0' && c <= '9') {
            // Checked before the next digit is added, so a value stays at 9999 or below and cannot
            // overflow.
            if (out[index] > 999) return false;
            out[index] = out[index] * 10 + (c - '0');
        } else {
            return false;
        }
    }
    return true;
}

// A missing parameter (0) and the explicit "no modifier" (1) both give 0; 5 gives 4, which is
// kCtrl.
int ModifierBits(int param) { return param > 1 ? param - 1 : 0; }

}  // namespace

// The queue must not be empty: front() on an empty container is undefined.
int KeyDecoder::PopKey() {
    const int k = keys_.front();
    keys_.pop_front();
    return k;
}

void KeyDecoder::Feed(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) Byte(b);
}

// Only a pending Esc becomes a key here; a half-read sequence or UTF-8 character is dropped
// without one.
void KeyDecoder::Expire() {
    if (state_ == State::Escape) Emit(KEY_ESC);
    state_ = State::Ground;
    params_.clear();
}

void KeyDecoder::Byte(uint8_t b) {
    switch (state_) {
        case State::Ground: Ground(b); return;
        case State::Escape:
            if (b == '[') {
                state_ = State::Csi;
                params_.clear();
            } else if (b == 'O') {
                state_ = State::Ss3;
                params_.clear();
            } else if (b == 0x1B) {
                // The state stays Escape, so the second Esc can still begin a sequence.
                Emit(KEY_ESC);  // Esc pressed twice: the first stands alone
            } else {
                // Esc followed by a key (Alt held, or typed quickly): both keys.
                Emit(KEY_ESC);
                // The state is set before the call because Ground may itself enter another state,
                // such as Utf8. Alt-x arrives as Esc and 'x' and gives 27 and 120.
                state_ = State::Ground;
                Ground(b);
            }
            return;
        case State::Csi:
            // '[' also lies in the range of final bytes below, so this test has to come first. It
            // counts only directly after ESC [, as the Linux console sends F1 to F5.
            if (b == '[' && params_.empty()) {
                state_ = State::CsiLinuxFkey;
            } else if (b >= 0x30 && b <= 0x3F) {
                params_.push_back(static_cast<char>(b));
                if (params_.size() > kMaxParams) state_ = State::Discard;
            } else if ((b >= 0x40 && b <= 0x7E) || b == '$') {
                state_ = State::Ground;
                FinishCsi(b);
            } else if (b >= 0x20 && b <= 0x2F) {
                params_.push_back(static_cast<char>(b));  // intermediate: never one of our keys
                if (params_.size() > kMaxParams) state_ = State::Discard;
            } else {
                // A control byte cannot be part of a sequence: drop what was read so far.
                state_ = State::Ground;
                params_.clear();
                Ground(b);
            }
            return;
        case State::CsiLinuxFkey:
            state_ = State::Ground;
            // ESC [ [ C is F3. Another printable byte is swallowed with the sequence, while a
            // control or non-ASCII byte starts afresh as input of its own.
            if (b >= 'A' && b <= 'E') {
                if (auto code = ExtendedCode({Base::F, b - 'A' + 1}, 0)) Emit(*code);
            } else if (b < 0x20 || b >= 0x7F) {
                Ground(b);
            }
            return;
        case State::Ss3:
            // Digits before the letter carry a modifier, as in ESC O 5 P.
            if ((b >= '0' && b <= '9') || b == ';') {
                params_.push_back(static_cast<char>(b));
                if (params_.size() > kMaxParams) state_ = State::Discard;
            } else if (b >= 0x40 && b <= 0x7E) {
                state_ = State::Ground;
                FinishSs3(b);
            } else {
                state_ = State::Ground;
                params_.clear();
                Ground(b);
            }
            return;
        case State::Discard:
            // A final byte ends the overlong sequence without a key. A control byte ends it too
            // but is then handled itself, so an Esc can start the next sequence.
            if (b >= 0x40 && b <= 0x7E) {
                state_ = State::Ground;
                params_.clear();
            } else if (b < 0x20) {
                state_ = State::Ground;
                params_.clear();
                Ground(b);
            }
            return;
        case State::Utf8:
            // Continuation bytes have the form 10xxxxxx. A byte that breaks the character is
            // handled again from Ground, so the key after a truncated character is not lost.
            if ((b & 0xC0) != 0x80) {
                state_ = State::Ground;  // truncated character: dropped
                Ground(b);
                return;
            }
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            utf8Code_ = (utf8Code_ << 6) | (b & 0x3F);
            if (--utf8Left_ == 0) {
                state_ = State::Ground;
                // A character spelled with more bytes than it needs is dropped: E0 81 81 would
                // decode to 0x41, but three bytes must give at least 0x800.
                const bool overlong = (utf8Length_ == 2 && utf8Code_ < 0x80) ||
                                      (utf8Length_ == 3 && utf8Code_ < 0x800) ||
                                      (utf8Length_ == 4 && utf8Code_ < 0x10000);
                if (!overlong) {
                    // Characters without a code page 437 byte give no key.
                    if (auto ch = UnicodeToCp437(utf8Code_)) Emit(*ch);
                }
            }
            return;
    }
}

void KeyDecoder::Ground(uint8_t b) {
    if (b == 0x1B) {
        state_ = State::Escape;
        return;
    }
    // Other ASCII bytes, control codes included, already equal their key codes.
    if (b < 0x80) {
        if (b == 0x7F) Emit(KEY_BACKSPACE);  // most terminals send DEL for Backspace
        else if (b == 0) return;             // Ctrl-Space: no key of the program
        else Emit(b);
        return;
    }
    // C0 and C1 could only start overlong forms, and lead bytes above F4 would exceed the Unicode
    // range, so neither begins a character.
    if ((b & 0xE0) == 0xC0 && b >= 0xC2) {
        utf8Code_ = b & 0x1F;
        utf8Left_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
        utf8Code_ = b & 0x0F;
        utf8Left_ = 2;
    } else if ((b & 0xF8) == 0xF0 && b <= 0xF4) {
        utf8Code_ = b & 0x07;
        utf8Left_ = 3;
    } else {
        return;  // stray continuation or invalid lead byte
    }
    // utf8Left_ counts down as bytes arrive, so the full length is kept apart for the overlong
    // check.
    utf8Length_ = utf8Left_ + 1;
    state_ = State::Utf8;
}

void KeyDecoder::FinishCsi(uint8_t final) {
    std::array<int, 2> p{};
    int count = 0;
    const bool numeric = ParseParams(params_, p, count);
    // Cleared before any return, so no parameters leak into the next sequence.
    params_.clear();
    if (!numeric) return;  // private or intermediate forms (mouse, focus, ...) are no keys
    Named key;
    int mods = 0;
    switch (final) {
        case '~':
            // ESC [ 3 ; 5 ~ has parameters 3 and 5: Del with Ctrl, so KEY_CTRL_DEL.
            key = TildeKey(p[0]);
            mods = ModifierBits(p[1]);
            break;
        case '^':  // rxvt: Ctrl held
            key = TildeKey(p[0]);
            mods = kCtrl;
            break;
        case '$':  // rxvt: Shift held
            key = TildeKey(p[0]);
            mods = kShift;
            break;
        case 'Z':
            // A form with a second parameter, such as ESC [ 1 ; 5 Z, gives no key.
            if (count <= 1) Emit(KEY_SHIFT_TAB);
            return;
        default:
            key = LetterKey(final);
            // A single parameter above 1 is the modifier itself; otherwise the modifier is the
            // second one, as in ESC [ 1 ; 5 A. Both examples mean Ctrl-Up.
            if (count <= 1 && p[0] > 1) {
                mods = ModifierBits(p[0]);  // old form ESC [ 5 A
            } else {
                mods = ModifierBits(p[1]);
            }
            break;
    }
    if (key.base == Base::None) return;
    if (auto code = ExtendedCode(key, mods)) Emit(*code);
}

void KeyDecoder::FinishSs3(uint8_t final) {
    std::array<int, 2> p{};
    int count = 0;
    const bool numeric = ParseParams(params_, p, count);
    params_.clear();
    if (!numeric) return;
    // Modified SS3 forms put the modifier in the last parameter (ESC O 5 P, ESC O 1;5 P).
    const int mods = ModifierBits(count == 2 ? p[1] : p[0]);
    // Enter and the keypad characters below ignore the modifier; only the LetterKey forms at the
    // end use it.
    if (final == 'M') {
        Emit(KEY_ENTER);  // keypad Enter in application mode
        return;
    }
    static constexpr std::string_view kKeypad = "0123456789";
    // The letters 'p' to 'y' stand for the digits in order: 's' is 3 past 'p' and gives '3'.
    if (final >= 'p' && final <= 'y') {
        Emit(kKeypad[final - 'p']);
        return;
    }
    switch (final) {
        case 'j': Emit('*'); return;
        case 'k': Emit('+'); return;
        case 'l': Emit(','); return;
        case 'm': Emit('-'); return;
        case 'n': Emit('.'); return;
        case 'o': Emit('/'); return;
        // Lower-case letters, so they do not clash with the 'A' to 'D' that LetterKey reads as
        // plain cursor keys.
        case 'a': Emit(KEY_CTRL_UP); return;  // rxvt's Ctrl-cursor keys
        case 'b': Emit(KEY_CTRL_DOWN); return;
        case 'c': Emit(KEY_CTRL_RIGHT); return;
        case 'd': Emit(KEY_CTRL_LEFT); return;
        default: break;
    }
    const Named key = LetterKey(final);
    if (key.base == Base::None) return;
    if (auto code = ExtendedCode(key, mods)) Emit(*code);
}

}  // namespace platform::console
