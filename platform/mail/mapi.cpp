/*
 * Lets a program hand over mail through Simple MAPI calls and leaves each mail as a file in the
 * outbox; nothing here talks to a server. A caller loads the library, binds functions by name, may
 * log on for a session handle, and sends with that handle or with 0. MAPISendMail checks the
 * session and the recipients, composes the text and writes it under a fresh name. Logon, logoff
 * and send share one process-wide set of sessions behind a mutex, while the mail configuration
 * decides which functions bind and whether a logon succeeds.
 */
#include "platform/mail/mapi.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <set>

#include "platform/machine/ascii_case.h"
#include "platform/machine/machine_root.h"
#include "platform/mail/mail_config.h"
#include "platform/mail/mail_host_name.h"
#include "platform/mail/mail_transfer_form.h"
#include "platform/mail/outbox.h"
#include "platform/os/os_info.h"

namespace platform::mail {

namespace {

constexpr size_t kMaxAddressBytes = 254;
// Matches kMaxEnvelopeRecipients in outbox.cpp. Raised here alone, it would let mails into the
// outbox that ReadEnvelope then refuses.
constexpr size_t kMaxRecipients = 100;

// Guards g_sessions and g_nextSession together, so that two logons at once cannot get the same
// handle.
std::mutex g_sessionMutex;
std::set<LHANDLE> g_sessions;
// Starts at 1 because MAPISendMail takes handle 0 as "no session" and skips the check.
LHANDLE g_nextSession = 1;
std::atomic<unsigned> g_mailSequence{0};

// The lock covers the lookup alone, so it is not held while a mail is composed and written.
bool OpenSession(LHANDLE session) {
    std::lock_guard lock(g_sessionMutex);
    return g_sessions.count(session) != 0;
}

// The name becomes the part before '@' in the sender's address, so just ASCII letters, digits, '-'
// and '_' are kept: "my prog.bin" gives "myprogbin". A name with nothing left becomes "mapi", as
// the address needs a local part.
std::string ProgramName() {
    std::string name = program_invocation_short_name ? program_invocation_short_name : "";
    std::string clean;
    for (char c : name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            clean += c;
    return clean.empty() ? "mapi" : clean;
}

// Header texts: control characters become blanks; anything beyond ASCII as encoded words.
std::string HeaderText(std::string_view text) {
    // Control characters go first: a CR LF inside a subject would otherwise end the field and
    // start a header of its own. Bytes from 0x80 up pass unchanged, so UTF-8 reaches EncodedWords
    // whole.
    std::string clean;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        clean += (u < 0x20 || u == 0x7F) ? ' ' : c;
    }
    return EncodedWords(clean);
}

std::string DateText(long long time) {
    // The time is broken down in UTC, which is what makes the fixed "+0000" right; local time here
    // would need its own offset. In the C locale, 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

bool WriteOutbox(std::string_view mail, const std::string& id) {
    const auto dir = OutboxFolder();
    std::error_code ec;
    // The error code is not looked at; the result rests on the write that follows.
    std::filesystem::create_directories(dir, ec);
    return platform::machine::WriteFileAtomic(dir / (id + ".eml"), mail, 0600);
}

// Well-formed UTF-8: an address beyond ASCII must be text a server can take (SMTPUTF8).
bool Utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = uint8_t(s[i]);
        // The lead byte gives the length of the sequence. 0x80 to 0xBF are continuation bytes,
        // 0xC0 and 0xC1 could start only overlong forms, and bytes above 0xF4 lead past U+10FFFF;
        // all of these give 0.
        size_t n = c < 0x80                   ? 1
                   : (c >= 0xC2 && c <= 0xDF) ? 2
                   : (c >= 0xE0 && c <= 0xEF) ? 3
                   : (c >= 0xF0 && c <= 0xF4) ? 4
                                              : 0;
        if (n == 0 || i + n > s.size()) return false;
        // Keeps the payload bits of the lead byte, then adds six from each continuation byte. For
        // C3 A9, n is 2, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is 0xE9.
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
        }
        // Refuses what has the right shape but no valid value: overlong forms (E0 80 80 decodes to
        // 0), UTF-16 surrogates and values beyond U+10FFFF.
        if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n;
    }
    return true;
}

}  // namespace

struct MapiLibrary {
    // Taken once at load time; GetMapiProcAddress reads this copy, whereas MAPILogon asks for the
    // configuration again at each call.
    MailConfig config;
};

MapiLibrary* LoadMapiLibrary(std::string_view name) {
    if (platform::machine::AsciiLower(name) != "mapi32.dll") return nullptr;
    MailConfig config = LoadMailConfig();
    if (config.libraryMissing) return nullptr;
    // The caller owns the library and gives it back through FreeMapiLibrary.
    return new MapiLibrary{std::move(config)};
}

void FreeMapiLibrary(MapiLibrary* library) { delete library; }

void* GetMapiProcAddress(MapiLibrary* library, std::string_view function) {
    // Names are compared with exact case here, unlike the library's name in LoadMapiLibrary. The
    // pointer comes back untyped, so the caller must cast it to the matching Mapi...Fn type before
    // calling.
    if (!library || library->config.missingFunctions.count(std::string(function))) return nullptr;
    if (function == "MAPILogon") return reinterpret_cast<void*>(&MAPILogon);
    if (function == "MAPILogoff") return reinterpret_cast<void*>(&MAPILogoff);
    if (function == "MAPISendMail") return reinterpret_cast<void*>(&MAPISendMail);
    return nullptr;
}

ULONG MAPILogon(uintptr_t, const char*, const char*, ULONG flags, ULONG, LHANDLE* session) {
    if (!session) return MAPI_E_FAILURE;
    const MailConfig config = LoadMailConfig();
    // Both switches are tested before a handle is drawn, so a failed logon leaves *session and the
    // set unchanged.
    if (config.logonFails || (config.logonNeedsDialog && !(flags & MAPI_LOGON_UI))) return MAPI_E_LOGON_FAILURE;
    std::lock_guard lock(g_sessionMutex);
    *session = g_nextSession++;
    g_sessions.insert(*session);
    return SUCCESS_SUCCESS;
}

ULONG MAPILogoff(LHANDLE session, uintptr_t, ULONG, ULONG) {
    std::lock_guard lock(g_sessionMutex);
    // erase returns how many handles it removed, so a second logoff of the same handle, or one
    // never given out, is an invalid session.
    return g_sessions.erase(session) ? SUCCESS_SUCCESS : MAPI_E_INVALID_SESSION;
}

std::string MailAddressOf(std::string_view name) {
    // The prefix goes before the length is checked, so it does not count towards the limit, and
    // "SMTP:" alone is refused as empty.
    if (platform::machine::AsciiLower(name.substr(0, 5)) == "smtp:") name.remove_prefix(5);
    if (name.empty() || name.size() > kMaxAddressBytes) return {};
    for (unsigned char c : name)
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == ',') return {};
    if (!Utf8(name)) return {};
    if (name.find('@') == std::string_view::npos) return std::string(name) + "@localhost";
    return std::string(name);
}

std::string ComposeMail(const MapiMessage& message, std::string_view from, const std::vector<std::string>& to,
                        long long time, std::string_view messageId) {
    std::string to_line;
    // ReadEnvelope later splits this line at commas to find the recipients again, which works
    // because MailAddressOf refuses an address with a comma.
    for (const std::string& address : to) to_line += (to_line.empty() ? "" : ", ") + address;
    std::string mail;
    mail += "From: " + std::string(from) + "\r\n";
    mail += "To: " + to_line + "\r\n";
    mail += "Subject: " + HeaderText(message.subject) + "\r\n";
    mail += "Date: " + DateText(time) + "\r\n";
    mail += "Message-ID: <" + std::string(messageId) + ">\r\n";
    mail += "MIME-Version: 1.0\r\n";
    mail += "Content-Type: text/plain; charset=UTF-8\r\n";
    mail += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    mail += CrlfText(message.noteText);
    // The blank line after the headers already ends an empty note in CRLF; a note without a final
    // line end gets one here.
    if (mail.size() < 2 || mail.substr(mail.size() - 2) != "\r\n") mail += "\r\n";
    return mail;
}

ULONG MAPISendMail(LHANDLE session, uintptr_t, const MapiMessage* message, ULONG, ULONG) {
    if (session != 0 && !OpenSession(session)) return MAPI_E_INVALID_SESSION;
    if (!message) return MAPI_E_FAILURE;
    if (message->recips.empty()) return MAPI_E_UNKNOWN_RECIPIENT;
    if (message->recips.size() > kMaxRecipients) return MAPI_E_TOO_MANY_RECIPIENTS;
    std::vector<std::string> to;
    for (const MapiRecipDesc& r : message->recips) {
        // The classes run from 1 to 3, so MAPI_ORIG (0) is refused too. One bad recipient refuses
        // the whole mail, and nothing has been written by then.
        if (r.recipClass < MAPI_TO || r.recipClass > MAPI_BCC) return MAPI_E_BAD_RECIPTYPE;
        // A name with CR, LF or another control character would reach the headers and the SMTP
        // commands: refused before anything is written or sent.
        const std::string address = MailAddressOf(r.address.empty() ? r.name : r.address);
        if (address.empty()) return MAPI_E_UNKNOWN_RECIPIENT;
        to.push_back(address);
    }
    // The host as mail can carry it; a name beyond ASCII is kept whole in the display name.
    const std::string computer = platform::os::GetComputerName();
    const std::string host = MailHostName(computer);
    const std::string address = ProgramName() + "@" + host;
    // An encoded display name may be folded over several lines; ReadEnvelope joins them and takes
    // the address from the angle brackets.
    const std::string from = IsAscii(computer) ? address : HeaderText(computer) + " <" + address + ">";
    const auto now = std::chrono::system_clock::now();
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // The process id keeps programs apart and the sequence keeps mails of the same millisecond
    // apart. The same id names the file and, with the host, forms the Message-ID.
    const std::string id = OutboxMailName(ms, ::getpid(), g_mailSequence.fetch_add(1));
    const std::string mail = ComposeMail(*message, from, to, seconds, id + "@" + host);
    // The outbox is the queue: a spooler (MailSpooler) takes the mail to the server.
    return WriteOutbox(mail, id) ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

}  // namespace platform::mail
