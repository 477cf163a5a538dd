/*
 * Turns a failed ResultCode into the text the user reads and shows it. LibraryErrorText tests for
 * lost access first, then picks a message by the layer and value of the code, and falls back to
 * the raw code where no message fits. ShowLibraryError adds the rule that a loss of access is
 * reported once, using the note shared with the access-loss code.
 */
#include "textconsole/library_error.h"

#include "model/access_lost.h"

#include "textconsole/access_loss.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"
#include "textconsole/twin/format_output.h"

namespace textconsole {

// The order is the lookup: entry i belongs to status i - 15, so inserting or removing a text
// shifts the names of all later codes. The last entry doubles as the answer for values without a
// name.
const std::array<const char*, kControllerStatusLast - kControllerStatusFirst + 1> ControllerStatusTexts = {
    "COMMON ERROR",        "FLASH_WRITE_ERROR", "FLASH_CNF_ERROR",     "FLASH_FULL_ERROR",    "NODE NOT AVAILABLE",
    "ARRAY DRIVE ERROR",   "EXTERNAL ABORT",    "MEMORY FAILURE",      "LOGICAL FAILURE",     "ILLEGAL OPERATION",
    "NOT INSTALLED",       "NO MORE HANDLES",   "UNKNOWN OPERATION",   "UNKNOWN DEVICE",      "UNKNOWN NODE",
    "REASSIGN SUCCESSFUL", "REASSIGN FAILURE",  "DRIVE NOT AVAILABLE", "UNKNOWN ERROR",       "DATA_PROTECT",
    "MEDIA CHANGED",       "DRIVE NOT READY",   "GENERAL ERROR",       "DRIVE NOT AVAILABLE", "DRIVE NOT EXIST",
    "UNKNOWN ERROR",
};

namespace {

// Does no range check; callers pass an index from kControllerStatusFirst to kControllerStatusLast.
const char* StatusEntry(int index) {
    return ControllerStatusTexts[static_cast<size_t>(index - kControllerStatusFirst)];
}

// Keys of the abstraction-layer codes 1 to 24.
constexpr std::array<const char*, 24> kAbstractionKeys = {
    "M4005", "M4006", "M4007", "M4008", "M4009", "M4010", "M4011", "M4012", "M4013", "M4014", "M4015", "M4016",
    "M4017", "M4018", "M4019", "M4020", "M4021", "M4009", "M4027", "M4028", "M5025", "M4031", "M4032", "M4033",
};

constexpr uint16_t kRemoteAccessDenied = 5;  // the session's access level forbids the request

std::string ReturnCodeText(ctrlaccess::ResultCode rc) { return twin::FormatString(GetMessageText("M4003"), rc); }

}  // namespace

// Negative values index the table directly, so -15 gives "COMMON ERROR", and anything lower gives
// the last entry. For positive values the bit number is the index: 6 has bits 1 and 2 set, bit 1
// wins, and the text is "REASSIGN FAILURE". Zero, or a value with only higher bits such as 1024,
// ends at the last entry, "UNKNOWN ERROR".
const char* ControllerStatusText(int16_t status) {
    if (status < kControllerStatusFirst) return StatusEntry(kControllerStatusLast);
    if (status < 0) return StatusEntry(status);
    // A positive status is a set of bits; the lowest of bits 0 to 9 names it.
    for (int bit = 0; bit <= 9; ++bit)
        if ((status & (1 << bit)) != 0) return StatusEntry(bit);
    return StatusEntry(kControllerStatusLast);
}

const char* AbstractionMessageKey(uint16_t code) {
    // The keys start at code 1, so 0 must be refused before the subtraction below, which would
    // otherwise index far outside the array.
    if (code == 0 || code > kAbstractionKeys.size()) return nullptr;
    return kAbstractionKeys[code - 1u];
}

bool IsReadOnlyRefusal(ctrlaccess::ResultCode rc) {
    return ctrlaccess::ResultLayer(rc) == ctrlaccess::LAYER_REMOTE_SERVER &&
           ctrlaccess::ResultValue(rc) == kRemoteAccessDenied;
}

std::string LibraryErrorText(ctrlaccess::ResultCode rc) {
    // Comes before the split by layer, so a loss of access gets its own text whichever layer
    // reported it.
    if (model::AccessLost(rc)) return AccessLossText(rc);
    const uint16_t layer = ctrlaccess::ResultLayer(rc);
    const uint16_t code = ctrlaccess::ResultValue(rc);
    switch (layer) {
        case ctrlaccess::LAYER_ABSTRACTION: {
            const char* key = AbstractionMessageKey(code);
            return key ? std::string(GetMessageText(key)) : ReturnCodeText(rc);
        }
        case ctrlaccess::LAYER_CONTROLLER:
            // The same 16 bits are shown twice: as an unsigned number and, read as signed, as a
            // name. A code of 65521 is -15 and is named "COMMON ERROR".
            return twin::FormatString(GetMessageText("M4004"), code, ControllerStatusText(static_cast<int16_t>(code)));
        case ctrlaccess::LAYER_REMOTE_SERVER:
            if (IsReadOnlyRefusal(rc)) return GetMessageText("M4040");
            break;
        default: break;
    }
    return ReturnCodeText(rc);
}

void ShowLibraryError(ctrlaccess::ResultCode rc) {
    if (AccessGone(rc)) {
        if (AccessLossNoted()) return;  // said once
        // Noted before the box is shown, so later errors from the same loss return silently until
        // ForgetAccessLoss clears the note.
        NoteAccessLoss();
    }
    ShowMessage(LibraryErrorText(rc), false, true);
}

}  // namespace textconsole
