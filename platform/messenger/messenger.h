#pragma once
// The messenger stand-in (network messages to a computer or user name): each recipient
// has an inbox file in the machine directory, messages/<name>.inbox (mode 0600), one
// message a line, appended under the inbox's file lock with one write each, so messages of
// several processes never interleave. Names compare without regard to case.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::messenger {

using NetStatus = uint32_t;
inline constexpr NetStatus NERR_Success = 0;
inline constexpr NetStatus ERROR_INVALID_PARAMETER = 87;
inline constexpr NetStatus NERR_NetworkError = 2136;
inline constexpr NetStatus NERR_NameNotFound = 2273;

inline constexpr size_t kMaxNameChars = 255;
inline constexpr size_t kMaxMessageBytes = 4096;
inline constexpr size_t kMaxInboxBytes = 16u << 20;

struct NetMessage {
    uint64_t time = 0;  // seconds since 1970, UTC
    std::string from;
    std::string text;    // UTF-8
    uint32_t bytes = 0;  // the UTF-16 buffer's length as sent (twice its characters)
    bool operator==(const NetMessage&) const = default;
};

// 1 to 255 characters, none of them a slash, backslash, control character or blank, and
// not "." or "..".
bool ValidName(std::string_view name);
std::filesystem::path InboxPath(std::string_view recipient);

// Sends `text` (UTF-16, as the messenger takes it) from `from` to `recipient`.
// NERR_NameNotFound for a name that cannot be a recipient, ERROR_INVALID_PARAMETER for an
// empty or overlong text, NERR_NetworkError when the inbox cannot be written.
NetStatus NetMessageBufferSend(std::u16string_view recipient, std::u16string_view from, std::u16string_view text);

// The same with UTF-8 texts.
NetStatus SendNetMessage(std::string_view recipient, std::string_view from, std::string_view text);

// An inbox's messages, oldest first (a missing inbox is empty); lines that are not
// messages are reported in `problems` and skipped. False when it cannot be read.
bool ReadInbox(std::string_view recipient, std::vector<NetMessage>& out, std::vector<std::string>* problems = nullptr,
               std::string* error = nullptr);
bool ClearInbox(std::string_view recipient, std::string* error = nullptr);

// One message as an inbox line (no newline): time, sender, byte length and text, separated by
// tabs (lines of older inboxes have no byte length); the parser is bounded and strict.
std::string FormatInboxLine(const NetMessage& message);
bool ParseInboxLine(std::string_view line, NetMessage& out);

// The inbox write both take: the message with the byte length of its buffer.
NetStatus AppendToInbox(std::string_view recipient, std::string_view from, std::string_view text, uint32_t bytes);

// UTF-8 to UTF-16 and back. Bytes that are not UTF-8 are taken as Latin-1 characters.
std::u16string ToUtf16(std::string_view text);
std::string FromUtf16(std::u16string_view text);

}  // namespace platform::messenger
