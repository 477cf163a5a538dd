#include "notifier/workstation_message.h"

#include <vector>

#include "notifier/cp1252.h"
#include "platform/messenger/messenger_library.h"

namespace notifier {

namespace msg = platform::messenger;

MessageResult SendWorkstationMessage(std::string_view text, std::string_view name) {
    msg::MessengerLibrary* library = msg::LoadMessengerLibrary("NetApi32.Dll");
    if (!library) return MessageResult::MessengerMissing;
    auto send = reinterpret_cast<msg::NetMessageBufferSendFn>(msg::GetMessengerProcAddress(library, "NetMessageBufferSend"));
    if (!send) {
        msg::FreeMessengerLibrary(library);
        return MessageResult::MessengerMissing;
    }
    std::u16string body = msg::ToUtf16(Cp1252ToUtf8(text));
    if (body.size() > kMaxMessageChars) body.resize(kMaxMessageChars);
    std::u16string to = msg::ToUtf16(Cp1252ToUtf8(name));
    if (to.size() > kMaxWorkstationChars) to.resize(kMaxWorkstationChars);
    // The buffer as the messenger takes it: UTF-16 little-endian, without its terminating zero.
    std::vector<uint8_t> buffer;
    for (char16_t c : body) {
        buffer.push_back(uint8_t(c & 0xFF));
        buffer.push_back(uint8_t(c >> 8));
    }
    const msg::NetStatus status = send(nullptr, to.c_str(), nullptr, buffer.data(), uint32_t(buffer.size()));
    msg::FreeMessengerLibrary(library);
    return status == msg::NERR_Success ? MessageResult::Sent : MessageResult::Failed;
}

}  // namespace notifier
