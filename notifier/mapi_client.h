#pragma once
// mavrel's side of Simple MAPI: the library loaded by name at run time, one session, one
// mail per recipient and poll.

#include <string>
#include <string_view>

#include "platform/mail/mapi.h"

class CWnd;

namespace notifier {

class MapiClient {
public:
    MapiClient() = default;
    ~MapiClient();
    MapiClient(const MapiClient&) = delete;
    MapiClient& operator=(const MapiClient&) = delete;

    // LoadMapi: win.ini's [Mail] MAPI must begin with "1"; loads MAPI32.DLL and binds its three
    // functions. A failure shows its box (stop icon) and leaves nothing loaded.
    bool Load(CWnd* owner);
    // LogonMapi: without a user interface, then once more allowing the logon dialog.
    bool Logon(CWnd* owner);
    // SendEventMail: the body to one recipient; the MAPI result.
    platform::mail::ULONG SendEventMail(std::string_view recipient, std::string_view body);
    void Logoff();  // LogoffMapi
    void Unload();  // UnloadMapi

    bool Ready() const { return session_ != 0; }

private:
    platform::mail::MapiLibrary* library_ = nullptr;
    platform::mail::MapiLogonFn logon_ = nullptr;
    platform::mail::MapiLogoffFn logoff_ = nullptr;
    platform::mail::MapiSendMailFn sendMail_ = nullptr;
    platform::mail::LHANDLE session_ = 0;
};

// "Mavrel from " and the computer name.
std::string MailSubject();

}  // namespace notifier
