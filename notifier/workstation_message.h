#pragma once
// Network messages to workstations through the messenger library, loaded by name per message.

#include <string_view>

namespace notifier {

inline constexpr size_t kMaxMessageChars = 199;
inline constexpr size_t kMaxWorkstationChars = 127;

enum class MessageResult { Sent, Failed, MessengerMissing };

// SendWorkstationMessage: the text and the name (both UTF-8) as UTF-16, the text cut to 199
// characters and the name to 127, from this machine to the name. A cut never splits a
// surrogate pair.
MessageResult SendWorkstationMessage(std::string_view text, std::string_view name);

}  // namespace notifier
