#pragma once
// The messenger as programs reach it: a library loaded by name ("NetApi32.Dll") whose function
// NetMessageBufferSend takes the message as a UTF-16 buffer with its length in bytes.
//
// messenger.conf (machine directory; '#' starts a comment), one switch a line:
//   missing library          the library cannot be loaded
//   missing function         NetMessageBufferSend cannot be bound
//   unknown NAME             messages to NAME fail with NERR_NameNotFound (2273)
// A switch given twice is refused. A file that cannot be read as a whole (larger than 64 KiB,
// or a wrong line) is ignored, and MessengerConfError says which file and why.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/messenger/messenger.h"

namespace platform::messenger {

// servername null: this machine; fromname null: this computer's name; buflen in bytes (even).
using NetMessageBufferSendFn = NetStatus (*)(const char16_t* servername, const char16_t* msgname,
                                             const char16_t* fromname, const uint8_t* buf, uint32_t buflen);

struct MessengerLibrary;

// Null for another name or when messenger.conf makes the library missing.
MessengerLibrary* LoadMessengerLibrary(std::string_view name);
// Why the last reading of messenger.conf ignored it ("" when it was read or is missing).
std::string MessengerConfError();
void FreeMessengerLibrary(MessengerLibrary* library);
// "NetMessageBufferSend"; null for other names or when the function is switched missing.
void* GetMessengerProcAddress(MessengerLibrary* library, std::string_view function);

NetStatus NetMessageBufferSendBuffer(const char16_t* servername, const char16_t* msgname, const char16_t* fromname,
                                     const uint8_t* buf, uint32_t buflen);

}  // namespace platform::messenger
