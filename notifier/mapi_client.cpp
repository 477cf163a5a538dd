/*
 * Loads MAPI32.DLL at run time, keeps one session and sends event mail through it. Load, Logon and
 * SendEventMail must run in that order: each needs the pointers or the session left by the one
 * before, and returns a failure without them. Teardown may be repeated, since it checks and then
 * clears what it releases.
 */
#include "notifier/mapi_client.h"

#include <cstdio>

#include "notifier/mavrel_wnd.h"
#include "platform/gui/message_box.h"
#include "platform/gui/win_ini.h"
#include "platform/os/os_info.h"

namespace notifier {

namespace mail = platform::mail;

namespace {

template <typename Fn>
bool Bind(mail::MapiLibrary* library, const char* name, Fn& out, CWnd* owner) {
    // The cast takes its type from the member being filled, so that member's declared type must
    // match the named function.
    out = reinterpret_cast<Fn>(mail::GetMapiProcAddress(library, name));
    if (out) return true;
    ShowMessageBox(std::string("Cannot load ") + name + "() from MAPI32.DLL", "Error", MB_OK | MB_ICONSTOP, owner);
    return false;
}

}  // namespace

MapiClient::~MapiClient() {
    Logoff();
    Unload();
}

bool MapiClient::Load(CWnd* owner) {
    Unload();
    // An empty entry gives an empty piece and counts as not installed; "10" would pass.
    if (GetProfileString("Mail", "MAPI").substr(0, 1) != "1") {
        ShowMessageBox("MAPI not installed", "Error", MB_OK | MB_ICONSTOP, owner);
        return false;
    }
    library_ = mail::LoadMapiLibrary("MAPI32.DLL");
    if (!library_) {
        ShowMessageBox("Cannot load MAPI32.DLL", "Error", MB_OK | MB_ICONSTOP, owner);
        return false;
    }
    // A refused mail.conf (others may read it, or a wrong line) is said, not silently dropped.
    if (const std::string why = mail::MailConfigError(); !why.empty())
        ShowNotifierError(owner, MB_ICONEXCLAMATION, why);
    // The chain stops at the first function not found, so one box appears, and Unload then clears
    // the pointers already bound.
    if (!Bind(library_, "MAPILogon", logon_, owner) || !Bind(library_, "MAPILogoff", logoff_, owner) ||
        !Bind(library_, "MAPISendMail", sendMail_, owner)) {
        Unload();
        return false;
    }
    return true;
}

bool MapiClient::Logon(CWnd* owner) {
    if (!logon_) return false;
    mail::LHANDLE session = 0;
    mail::ULONG rc = logon_(0, nullptr, nullptr, 0, 0, &session);
    // The error shown below is the result of this second try, not of the silent one.
    if (rc != mail::SUCCESS_SUCCESS) rc = logon_(0, nullptr, nullptr, mail::MAPI_LOGON_UI, 0, &session);
    if (rc != mail::SUCCESS_SUCCESS) {
        char text[64];
        std::snprintf(text, sizeof text, "Cannot open MAPI session (%x)!", rc);
        ShowNotifierError(owner, MB_ICONSTOP, text);
        return false;
    }
    session_ = session;
    return true;
}

std::string MailSubject() {
    const std::string name = platform::os::GetComputerName();
    return "Mavrel from " + (name.empty() ? std::string("Mavrel") : name);
}

mail::ULONG MapiClient::SendEventMail(std::string_view recipient, std::string_view body) {
    if (!sendMail_ || !session_) return mail::MAPI_E_INVALID_SESSION;
    mail::MapiMessage message;
    message.subject = MailSubject();
    message.noteText = std::string(body);
    message.recips.push_back({mail::MAPI_TO, std::string(recipient), {}});
    return sendMail_(session_, 0, &message, 0, 0);
}

void MapiClient::Logoff() {
    if (session_ && logoff_) logoff_(session_, 0, 0, 0);
    session_ = 0;
}

void MapiClient::Unload() {
    // Must come before the library is freed: logoff_ points into it.
    Logoff();
    if (library_) mail::FreeMapiLibrary(library_);
    library_ = nullptr;
    logon_ = nullptr;
    logoff_ = nullptr;
    sendMail_ = nullptr;
}

}  // namespace notifier
