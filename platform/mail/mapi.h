#pragma once
// The Simple MAPI stand-in. A program loads the library by name and binds its functions; each
// mail sent is written as an RFC 5322 file (UTF-8, CRLF) to mail/outbox/ in the machine
// directory (a temporary name, then renamed). The outbox is the queue: when mail.conf names an
// SMTP server, a MailSpooler (mail_spooler.h) takes the mails there and moves each one the
// server took to mail/sent/.
//
// mail.conf (machine directory, mode 0600; '#' starts a comment), one switch a line:
//   smtp HOST:PORT             deliver over SMTP (a host name, four decimal bytes or [IPv6])
//   timeout MILLISECONDS       bound of every SMTP wait (default 10000, 1 to 60000)
//   missing library            the library cannot be loaded
//   missing FUNCTION           MAPILogon, MAPILogoff or MAPISendMail cannot be bound
//   logon fails                every logon fails
//   logon needs dialog         a logon without MAPI_LOGON_UI fails
// A file that cannot be read as a whole, or that others may read or change, is ignored;
// MailConfigError says why.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::mail {

using ULONG = uint32_t;
using LHANDLE = uintptr_t;

inline constexpr ULONG SUCCESS_SUCCESS = 0;
inline constexpr ULONG MAPI_USER_ABORT = 1;
inline constexpr ULONG MAPI_E_FAILURE = 2;
inline constexpr ULONG MAPI_E_LOGON_FAILURE = 3;
inline constexpr ULONG MAPI_E_INSUFFICIENT_MEMORY = 5;
inline constexpr ULONG MAPI_E_TOO_MANY_RECIPIENTS = 10;
inline constexpr ULONG MAPI_E_UNKNOWN_RECIPIENT = 14;
inline constexpr ULONG MAPI_E_BAD_RECIPTYPE = 15;
inline constexpr ULONG MAPI_E_INVALID_SESSION = 19;
inline constexpr ULONG MAPI_E_INVALID_MESSAGE = 24;

inline constexpr ULONG MAPI_LOGON_UI = 0x00000001;
inline constexpr ULONG MAPI_NEW_SESSION = 0x00000002;

inline constexpr ULONG MAPI_ORIG = 0;
inline constexpr ULONG MAPI_TO = 1;
inline constexpr ULONG MAPI_CC = 2;
inline constexpr ULONG MAPI_BCC = 3;

struct MapiRecipDesc {
    ULONG recipClass = MAPI_TO;
    std::string name;     // "user@host", or a mailbox of localhost without '@'
    std::string address;  // optional "SMTP:user@host"; the name when empty
};

struct MapiMessage {
    std::string subject;   // UTF-8
    std::string noteText;  // UTF-8
    std::vector<MapiRecipDesc> recips;
};

using MapiLogonFn = ULONG (*)(uintptr_t uiParam, const char* profileName, const char* password, ULONG flags,
                              ULONG reserved, LHANDLE* session);
using MapiLogoffFn = ULONG (*)(LHANDLE session, uintptr_t uiParam, ULONG flags, ULONG reserved);
using MapiSendMailFn = ULONG (*)(LHANDLE session, uintptr_t uiParam, const MapiMessage* message, ULONG flags,
                                 ULONG reserved);

struct MapiLibrary;

// "MAPI32.DLL" in any letter case; null for another name or when mail.conf makes it missing.
MapiLibrary* LoadMapiLibrary(std::string_view name);
void FreeMapiLibrary(MapiLibrary* library);
// The function's address ("MAPILogon", "MAPILogoff", "MAPISendMail"); null when unknown or missing.
void* GetMapiProcAddress(MapiLibrary* library, std::string_view function);

// The functions themselves.
ULONG MAPILogon(uintptr_t uiParam, const char* profileName, const char* password, ULONG flags, ULONG reserved,
                LHANDLE* session);
ULONG MAPILogoff(LHANDLE session, uintptr_t uiParam, ULONG flags, ULONG reserved);
ULONG MAPISendMail(LHANDLE session, uintptr_t uiParam, const MapiMessage* message, ULONG flags, ULONG reserved);

// A recipient name as an address: refused (empty) when it holds a control character, a blank,
// '<', '>' or ',', is not UTF-8 or is not 1 to 254 bytes; "name@localhost" for a name without '@'.
std::string MailAddressOf(std::string_view name);

// The mail as the outbox and SMTP carry it (CRLF lines, UTF-8); `from` is the From field: the
// sender's address, or a display name and the address in angle brackets.
std::string ComposeMail(const MapiMessage& message, std::string_view from, const std::vector<std::string>& to,
                        long long time, std::string_view messageId);

// Why mail.conf was last ignored; empty when sound or missing.
std::string MailConfigError();

}  // namespace platform::mail
