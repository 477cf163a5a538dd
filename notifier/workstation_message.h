#pragma once
// Network messages to workstations through the messenger library, loaded by name per message.

#include <string_view>

namespace notifier {

inline constexpr size_t kMaxMessageChars = 199;
inline constexpr size_t kMaxWorkstationChars = 127;

enum class MessageResult { Sent, Failed, MessengerMissing };

// SendWorkstationMessage: the event text (code page 1252) as UTF-16, cut to 199 characters,
// from this machine to the name (cut to 127 characters).
MessageResult SendWorkstationMessage(std::string_view text, std::string_view name);

}  // namespace notifier
