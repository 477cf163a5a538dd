/*
 * Plays a loadable messenger library whose failures are switched on in messenger.conf. Loading
 * reads the file and keeps the missing-function switch in the handle, from which the function
 * lookup answers. The send function takes no handle and reads the file again on each call that
 * gets as far as the recipient check, so a changed "unknown" line works without reloading. Every
 * reading replaces the shared error text that MessengerConfError returns. Accepted messages go to
 * AppendToInbox.
 */
#include "platform/messenger/messenger_library.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/machine/ascii_case.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"
#include "platform/machine/unicode_case.h"
#include "platform/os/os_info.h"

namespace platform::messenger {

namespace {

constexpr size_t kMaxConfBytes = 64 * 1024;
constexpr NetStatus ERROR_BAD_NETPATH = 53;

// The defaults switch nothing on; they also stand for a file that is missing or ignored.
struct Switches {
    bool libraryMissing = false;
    bool functionMissing = false;
    std::set<std::string> unknown;  // lower case
};

// Guards g_error, since sends on several threads may each read the file and replace the text.
std::mutex g_errorMutex;
std::string g_error;

void SetError(std::string error) {
    std::lock_guard lock(g_errorMutex);
    g_error = std::move(error);
}

// The switches of the text; nullopt with `why` (line and reason) when a line is wrong.
std::optional<Switches> ParseSwitches(std::string_view text, std::string& why) {
    Switches s;
    platform::machine::SettingsLines lines(text);
    platform::machine::KeysSeen seen;
    for (std::string_view line; lines.Next(line);) {
        if (line.empty()) continue;
        const auto [key, value] = platform::machine::SplitFirstWord(line);
        // The pair of key and folded value must be unique: "unknown Bob" and "unknown BOB" clash,
        // while "unknown Bob" and "unknown Ann" may stand together.
        if (auto twice = seen.Repeated(std::string(key) + ' ' + platform::machine::FoldCase(value), lines.Line())) {
            why = lines.Where() + *twice;
            return std::nullopt;
        }
        if (key == "missing" && value == "library") s.libraryMissing = true;
        else if (key == "missing" && value == "function") s.functionMissing = true;
        else if (key == "unknown" && ValidName(value)) s.unknown.insert(platform::machine::FoldCase(value));
        else {
            why = lines.Where() + "expected 'missing library', 'missing function' or 'unknown NAME'";
            return std::nullopt;
        }
    }
    return s;
}

// The whole file or nothing: one bad line ignores it, and MessengerConfError says why.
Switches ReadSwitches() {
    const auto path = platform::machine::MachinePath("messenger.conf");
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // Clears what an earlier reading left behind, as a missing file is no error.
        SetError({});
        return {};
    }
    // Filled either by the failed read or by the parser; only the parser's reason needs the path
    // put in front.
    std::string why;
    auto text = platform::machine::ReadWholeFile(path, kMaxConfBytes, &why);
    std::optional<Switches> s = text ? ParseSwitches(*text, why) : std::nullopt;
    // A failed read names the file itself.
    SetError(s ? std::string() : (text ? path.string() + ": " : std::string()) + why + "; the file is ignored");
    return s ? std::move(*s) : Switches{};
}

// A zero-terminated UTF-16 name, at most `max` characters; nullopt when longer.
bool NameOf(const char16_t* name, size_t max, std::u16string& out) {
    out.clear();
    for (size_t i = 0; name[i]; ++i) {
        // Tested after the terminator check, so a name of exactly `max` characters passes and no
        // unit beyond name[max] is read.
        if (i == max) return false;
        out += name[i];
    }
    return true;
}

}  // namespace

std::string MessengerConfError() {
    std::lock_guard lock(g_errorMutex);
    return g_error;
}

// A snapshot from load time: later edits of "missing function" do not reach a handle already open.
struct MessengerLibrary {
    bool functionMissing = false;
};

// The name matches without regard to ASCII case. Another name returns before the file is read, so
// the recorded error stays as it was. The caller owns the handle and releases it with
// FreeMessengerLibrary.
MessengerLibrary* LoadMessengerLibrary(std::string_view name) {
    if (platform::machine::AsciiLower(name) != "netapi32.dll") return nullptr;
    const Switches s = ReadSwitches();
    if (s.libraryMissing) return nullptr;
    return new MessengerLibrary{s.functionMissing};
}

void FreeMessengerLibrary(MessengerLibrary* library) { delete library; }

// Unlike the library's name, the function's name must match in case. The pointer has to be cast
// back to NetMessageBufferSendFn before the call; it refers to an ordinary function, so it
// outlives the handle.
void* GetMessengerProcAddress(MessengerLibrary* library, std::string_view function) {
    if (!library || library->functionMissing || function != "NetMessageBufferSend") return nullptr;
    return reinterpret_cast<void*>(&NetMessageBufferSendBuffer);
}

NetStatus NetMessageBufferSendBuffer(const char16_t* servername, const char16_t* msgname, const char16_t* fromname,
                                     const uint8_t* buf, uint32_t buflen) {
    // An odd length would leave half a UTF-16 unit, and the loop below reads buf[i + 1] relying on
    // this check.
    if (!msgname || !buf || buflen == 0 || buflen % 2 != 0 || buflen > 2 * kMaxMessageBytes)
        return ERROR_INVALID_PARAMETER;
    const std::string computer = platform::os::GetComputerName();
    std::u16string server, recipient, from;
    if (servername && (!NameOf(servername, kMaxNameChars, server) ||
                       platform::machine::FoldCase(FromUtf16(server)) != platform::machine::FoldCase(computer)))
        return ERROR_BAD_NETPATH;
    if (!NameOf(msgname, kMaxNameChars, recipient)) return NERR_NameNotFound;
    if (fromname && !NameOf(fromname, kMaxNameChars, from)) return ERROR_INVALID_PARAMETER;
    const std::string to = FromUtf16(recipient);
    // ValidName comes first, so the file is read only for a usable name. The set holds folded
    // names, hence the folding here.
    if (!ValidName(to) || ReadSwitches().unknown.count(platform::machine::FoldCase(to))) return NERR_NameNotFound;
    std::u16string text;
    // Units are little-endian: 41 00 gives U+0041. Joining single bytes lets `buf` have any
    // alignment.
    for (uint32_t i = 0; i < buflen; i += 2) text += char16_t(buf[i] | (buf[i + 1] << 8));
    // AppendToInbox limits the UTF-8 form too: 2000 euro signs fill 4000 buffer bytes but 6000 in
    // UTF-8, and give ERROR_INVALID_PARAMETER.
    return AppendToInbox(to, fromname ? FromUtf16(from) : computer, FromUtf16(text), buflen);
}

}  // namespace platform::messenger
