/*
 * Translates a status word into the text of a single message box. The upper 16 bits of a status
 * name the layer that failed, the lower 16 its code. LibraryErrorText settles success and lost
 * access first, then passes both halves to TextOfLayer, which has a sentence for the codes it
 * knows and falls back to the code in hexadecimal. The flag in LayerText decides whether that
 * sentence stands by itself or follows a first line with the full status.
 */
#include "guiconsole/shared/library_error.h"

#include <array>

#include "guiconsole/shared/message_table.h"
#include "model/abs_codes.h"
#include "model/access_lost.h"
#include "platform/gui/message_box.h"

namespace guiconsole {
namespace {

using ctrlaccess::ResultCode;

// printf's "%#x": lower-case hexadecimal with 0x, a bare 0 for zero.
std::string AltHex(uint32_t value) {
    // The loop below makes no pass for zero, which would leave a bare "0x".
    if (value == 0) return "0";
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    // Digits come out lowest first, so each goes in front: 0x1F yields "f", then "1f". Leading
    // zeros never appear.
    for (; value != 0; value >>= 4) digits.insert(digits.begin(), kDigits[value & 0xF]);
    return "0x" + digits;
}

// Catalogue keys of the abstraction-layer codes 1 to 24.
constexpr std::array<const char*, 24> kAbstractionKeys = {
    "M4005", "M4006", "M4007", "M4008", "M4009", "M4010", "M4011", "M4012", "M4013", "M4014", "M4015", "M4016",
    "M4017", "M4018", "M4019", "M4020", "M4021", "M4009", "M4027", "M4028", "M5025", "M4031", "M4001", "M4033",
};

// Three conditions have a second number: 95, 96 and 97 arrive as 0x5f, 0x60 and 0x61 in the low
// half of a status.
constexpr uint16_t kRemoteUnknownCommand = 1, kRemoteBusy = 2, kRemoteBadParameter = 3, kRemoteUnknownError = 4,
                   kRemoteAccessDenied = 5, kRemoteInvalidHandle = 6, kRemoteLocked = 7, kRemoteBadParameter2 = 95,
                   kRemoteUnknownCommand2 = 96, kRemoteAccessDenied2 = 97;
constexpr uint16_t kTransportBadParameter = 1, kTransportNoResource = 2, kTransportNotSupported = 3,
                   kTransportNoAccess = 4;

struct LayerText {
    std::string text;
    bool alone = false;  // shown without the first line
};

// Returns that give only a text leave `alone` false, so the caller puts the status line above
// them.
LayerText TextOfLayer(uint16_t layer, uint16_t code) {
    const std::string codeText = "Error " + AltHex(code);
    switch (layer) {
        case ctrlaccess::LAYER_DEVICE_DRIVER: return {"Device Driver: " + codeText};
        case ctrlaccess::LAYER_CONTROLLER: return {"Controller: " + codeText};
        case ctrlaccess::LAYER_IOCTL_LIBRARY:
            if (code == ctrlaccess::IOCTL_NO_MEMORY) return {"IOCTL Library Out of memory"};
            if (code == ctrlaccess::IOCTL_BAD_PARAMETER) return {"IOCTL Library Bad parameter"};
            return {"IOCTL Library " + codeText};
        case ctrlaccess::LAYER_ABSTRACTION:
            // Codes count from 1 and the array from 0, so code 24 reads index 23. The test keeps 0
            // and 25 from indexing outside the array; they get the hexadecimal text instead.
            if (code >= 1 && code <= kAbstractionKeys.size())
                return {GetMessageText(kAbstractionKeys[code - 1u]), true};
            return {"Abstraction layer: " + codeText, true};
        case ctrlaccess::LAYER_REMOTE_SERVER: {
            const std::string prefix = "Remote IOCTL Server: ";
            switch (code) {
                case kRemoteUnknownCommand:
                case kRemoteUnknownCommand2: return {prefix + "Unknown command"};
                case kRemoteBusy: return {prefix + "Busy"};
                case kRemoteBadParameter:
                case kRemoteBadParameter2: return {prefix + "Bad parameter"};
                case kRemoteUnknownError: return {prefix + "Unknown error"};
                case kRemoteAccessDenied:
                case kRemoteAccessDenied2: return {"Sorry: Access denied", true};
                case kRemoteInvalidHandle: return {prefix + "Invalid handle"};
                case kRemoteLocked: return {prefix + "Controller locked by other connection"};
                default: return {prefix + codeText};
            }
        }
        case ctrlaccess::LAYER_NETWORK: return {"Network Protocol: " + codeText};
        case ctrlaccess::LAYER_TRANSPORT: {
            const std::string prefix = "Transport Layer: ";
            switch (code) {
                case kTransportBadParameter: return {prefix + "Bad parameter"};
                case kTransportNoResource: return {prefix + "Resource not available"};
                case kTransportNotSupported: return {"Sorry: Function not supported", true};
                case kTransportNoAccess: return {prefix + "Cannot access"};
                default: return {prefix + codeText};
            }
        }
        // A layer value must match a case exactly: 0x0300000A ends here as "Layer 0x300: Error
        // 0xa".
        default: return {"Layer " + AltHex(layer) + ": " + codeText};
    }
}

}  // namespace

std::optional<std::string> LibraryErrorText(ResultCode status) {
    // Without this, 0 would reach the default layer and read as an error.
    if (status == 0) return std::nullopt;
    // Access itself is gone: what happened, in words, rather than the code of a dead handle.
    if (model::AccessLost(status)) {
        // This test must come before TextOfLayer, whose network case would show only a code.
        if (ctrlaccess::ResultLayer(status) == ctrlaccess::LAYER_NETWORK)
            return std::string("The connection to the machine was lost.");
        return std::string("The controller does not answer.");
    }
    const LayerText layer = TextOfLayer(ctrlaccess::ResultLayer(status), ctrlaccess::ResultValue(status));
    if (layer.alone) return layer.text;
    // The first line carries the whole status, the second only the low half: 0x1000001F gives
    // 0x1000001f above and 0x1f below.
    return "Error " + AltHex(status) + " occurred\n" + layer.text;
}

void ReportLibraryError(ResultCode status) {
    if (auto text = LibraryErrorText(status)) AfxMessageBox(*text, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace guiconsole
