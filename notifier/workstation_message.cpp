/*
 * Loads the messenger library, looks up its send function, converts and cuts both texts, sends
 * once and frees the library again on each path that had loaded it.
 */
#include "notifier/workstation_message.h"

#include <vector>

#include "platform/messenger/messenger_library.h"

namespace notifier {

namespace msg = platform::messenger;

namespace {

std::u16string Utf16Head(std::u16string text, size_t maxUnits) {
    if (text.size() <= maxUnits) return text;
    text.resize(maxUnits);
    // A high surrogate left at the end has lost its partner and goes too, so a cut at 199 may
    // leave 198 units.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
    return text;
}

}  // namespace

MessageResult SendWorkstationMessage(std::string_view text, std::string_view name) {
    msg::MessengerLibrary* library = msg::LoadMessengerLibrary("NetApi32.Dll");
    if (!library) return MessageResult::MessengerMissing;
    auto send =
        reinterpret_cast<msg::NetMessageBufferSendFn>(msg::GetMessengerProcAddress(library, "NetMessageBufferSend"));
    if (!send) {
        msg::FreeMessengerLibrary(library);
        return MessageResult::MessengerMissing;
    }
    const std::u16string body = Utf16Head(msg::ToUtf16(text), kMaxMessageChars);
    const std::u16string to = Utf16Head(msg::ToUtf16(name), kMaxWorkstationChars);
    // The buffer as the messenger takes it: UTF-16 little-endian, without its terminating zero.
    std::vector<uint8_t> buffer;
    for (char16_t c : body) {
        buffer.push_back(uint8_t(c & 0xFF));
        buffer.push_back(uint8_t(c >> 8));
    }
    // The length is in bytes: 199 units make 398. The null server and sender stand for the local
    // machine and its own name.
    const msg::NetStatus status = send(nullptr, to.c_str(), nullptr, buffer.data(), uint32_t(buffer.size()));
    msg::FreeMessengerLibrary(library);
    return status == msg::NERR_Success ? MessageResult::Sent : MessageResult::Failed;
}

}  // namespace notifier
