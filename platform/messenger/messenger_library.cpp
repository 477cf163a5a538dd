#include "platform/messenger/messenger_library.h"

#include <set>
#include <string>

#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"
#include "platform/os/os_info.h"

namespace platform::messenger {

namespace {

constexpr size_t kMaxConfBytes = 64 * 1024;
constexpr NetStatus ERROR_BAD_NETPATH = 53;

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

struct Switches {
    bool libraryMissing = false;
    bool functionMissing = false;
    std::set<std::string> unknown;  // lower case
};

// The whole file or nothing: one bad line ignores it.
Switches ReadSwitches() {
    auto text = platform::machine::ReadWholeFile(platform::machine::MachinePath("messenger.conf"), kMaxConfBytes);
    if (!text) return {};
    Switches s;
    platform::machine::SettingsLines lines(*text);
    for (std::string_view line; lines.Next(line);) {
        if (line.empty()) continue;
        const auto [key, value] = platform::machine::SplitFirstWord(line);
        if (key == "missing" && value == "library") s.libraryMissing = true;
        else if (key == "missing" && value == "function") s.functionMissing = true;
        else if (key == "unknown" && ValidName(value)) s.unknown.insert(Lower(value));
        else return {};
    }
    return s;
}

// A zero-terminated UTF-16 name, at most `max` characters; nullopt when longer.
bool NameOf(const char16_t* name, size_t max, std::u16string& out) {
    out.clear();
    for (size_t i = 0; name[i]; ++i) {
        if (i == max) return false;
        out += name[i];
    }
    return true;
}

}  // namespace

struct MessengerLibrary {
    bool functionMissing = false;
};

MessengerLibrary* LoadMessengerLibrary(std::string_view name) {
    if (Lower(name) != "netapi32.dll") return nullptr;
    const Switches s = ReadSwitches();
    if (s.libraryMissing) return nullptr;
    return new MessengerLibrary{s.functionMissing};
}

void FreeMessengerLibrary(MessengerLibrary* library) { delete library; }

void* GetMessengerProcAddress(MessengerLibrary* library, std::string_view function) {
    if (!library || library->functionMissing || function != "NetMessageBufferSend") return nullptr;
    return reinterpret_cast<void*>(&NetMessageBufferSendBuffer);
}

NetStatus NetMessageBufferSendBuffer(const char16_t* servername, const char16_t* msgname, const char16_t* fromname,
                                     const uint8_t* buf, uint32_t buflen) {
    if (!msgname || !buf || buflen == 0 || buflen % 2 != 0 || buflen > 2 * kMaxMessageBytes) return ERROR_INVALID_PARAMETER;
    const std::string computer = platform::os::GetComputerName();
    std::u16string server, recipient, from;
    if (servername && (!NameOf(servername, kMaxNameChars, server) || Lower(FromUtf16(server)) != Lower(computer)))
        return ERROR_BAD_NETPATH;
    if (!NameOf(msgname, kMaxNameChars, recipient)) return NERR_NameNotFound;
    if (fromname && !NameOf(fromname, kMaxNameChars, from)) return ERROR_INVALID_PARAMETER;
    const std::string to = FromUtf16(recipient);
    if (!ValidName(to) || ReadSwitches().unknown.count(Lower(to))) return NERR_NameNotFound;
    std::u16string text;
    for (uint32_t i = 0; i < buflen; i += 2) text += char16_t(buf[i] | (buf[i + 1] << 8));
    return AppendToInbox(to, fromname ? FromUtf16(from) : computer, FromUtf16(text), buflen);
}

}  // namespace platform::messenger
