/*
 * Leads the user from the list of transports to a host with open access. ConnectToMachine repeats
 * the whole path of interface, protocol and address, host list, machine and login until one host
 * is connected or the user gives up, which yields null. ReopenAccess uses only the login step, for
 * a host that is already chosen. The transports and hosts returned are pointers obtained from the
 * session, so they are not the caller's to delete.
 */
#include "textconsole/machine_connection.h"

#include <array>
#include <optional>

#include "access/machine_hosts.h"
#include "platform/net/ipx_settings.h"
#include "textconsole/access_loss.h"
#include "textconsole/con_menu.h"
#include "textconsole/con_prompt.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"
#include "textconsole/screen_setup.h"
#include "textconsole/twin/colour_styles.h"

namespace textconsole {
namespace {

// One template line serves for every entry; SetItemText fills each with a name, padded on the
// right to 30 columns.
const DialogItem kInterfaceItems[] = {{"%-30s", 0}};
const MenuTemplate kInterfaceMenu{13, 5, 0, " Select interface ", " F10: Toggle colors ", kInterfaceItems};
const DialogItem kMachineItems[] = {{"%-40s", 0}};
const MenuTemplate kMachineMenu{9, 5, 0, " Select machine ", nullptr, kMachineItems};
constexpr int kInterfaceRoom = 5;
const DialogItem kProtocolItems[] = {{" TCP/IP            ", kProtocolTcpIp}, {" IPX/SPX           ", kProtocolIpxSpx}};
const MenuTemplate kProtocolMenu{15, 6, 0, " Select protocol ", nullptr, kProtocolItems};
constexpr PromptTemplate kAddressPrompt{15, 10, 0, "Name/Address: ", 30};
constexpr PromptTemplate kLoginPrompt{26, 10, 0, "Name: ", 25};

// Overwrites a text that held a password before it is let go.
void WipeText(std::string& text) {
    // Writing through a volatile pointer keeps the compiler from dropping the zeros as stores that
    // nobody reads. The clearing comes last because it sets the size, which bounds the loop, to 0.
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = '\0';
    text.clear();
}

// The connection screens' way back: what the user does after a step failed.
enum class Next { Retry, GiveUp, Connected };

}  // namespace

// A single transport is returned without asking. Null stands for both no transport and a menu that
// was left or could not be opened.
ConsoleTransport* SelectInterface(ConsoleSession& session) {
    const int count = session.TransportCount();
    if (count <= 0) return nullptr;
    if (count == 1) return session.Transport(0);
    static constexpr std::array<int, 1> kKeys = {twin::KEY_F10};
    for (;;) {
        // Built anew in each round, since a colour change destroys the screen the previous menu
        // was drawn on. With seven transports the count passed is 5, so the names are filled in up
        // to ItemCount and not up to `count`.
        CConMenu menu(kInterfaceMenu, true, std::min(count, kInterfaceRoom), true);
        for (int i = 0; i < menu.ItemCount(); ++i) menu.SetItemText(i, session.Transport(i)->Name());
        if (!menu.Open()) return nullptr;
        const DialogResult r = menu.Run(0, kKeys);
        if (r.key == twin::KEY_F10) {
            // The colour half is switched between tearing down and rebuilding, so that the new
            // windows are created in the new colours.
            DestroyScreen();
            twin::AlternateColours = !twin::AlternateColours;
            CreateScreen();
            continue;
        }
        if (r.ByKey() || r.value < 0 || r.value >= count) return nullptr;
        return session.Transport(r.value);
    }
}

// A single host is returned at once, even if it did not answer; the login step then finds out
// whether it can be reached. With several, those that did not answer stay visible but disabled.
ConsoleHost* SelectMachine(ConsoleTransport& transport) {
    const int count = transport.HostCount();
    if (count <= 0) return nullptr;
    if (count == 1) return transport.Host(0);
    CConMenu menu(kMachineMenu, true, count, true);
    for (int i = 0; i < count; ++i) menu.SetItemText(i, transport.Host(i)->Name());
    if (!menu.Open()) return nullptr;
    for (int i = 0; i < count; ++i)
        if (!transport.Host(i)->Answered()) menu.DisableItem(i);
    const DialogResult r = menu.Run(0);
    if (r.ByKey() || r.value < 0 || r.value >= count) return nullptr;
    return transport.Host(r.value);
}

// Gives one of the two protocol constants, or -1 for Esc, an unusable menu or any other result.
int SelectProtocol() {
    CConMenu menu(kProtocolMenu, true);
    if (!menu.Open()) return -1;
    const DialogResult r = menu.Run(0);
    if (r.ByKey() || (r.value != kProtocolTcpIp && r.value != kProtocolIpxSpx)) return -1;
    return r.value;
}

// Trailing blanks are removed before the test for empty, so an entry of blanks alone counts as no
// address, just like Esc.
std::optional<std::string> AskRemoteAddress() {
    CConPrompt box(kAddressPrompt);
    if (!box.Open(nullptr, " Remote Machine ")) return std::nullopt;
    std::string address;
    if (!box.GetText(address)) return std::nullopt;
    while (!address.empty() && address.back() == ' ') address.pop_back();
    if (address.empty()) return std::nullopt;
    return address;
}

// Codes above 64 start at the letters, while digits are 48 to 57. So "box.lab" becomes " box login
// ", but a name beginning with a digit keeps all its dots. A name without a dot is kept whole,
// because substr accepts npos as its length.
std::string LoginTitle(const char* machineName) {
    if (!machineName) return " login ";
    std::string name = machineName;
    // A name rather than a numeric address: only its first label.
    if (!name.empty() && static_cast<unsigned char>(name[0]) > 64) name = name.substr(0, name.find('.'));
    return " " + name + " login ";
}

// The same prompt object is opened twice, first for the name and then for the password with '*' as
// its third argument. On false, `user` may already be filled, and the caller still has to wipe
// `password`.
bool AskLogin(std::string& user, std::string& password, const char* machineName) {
    const std::string title = LoginTitle(machineName);
    CConPrompt box(kLoginPrompt);
    if (!box.Open("Name: ", title.c_str()) || !box.GetText(user)) return false;
    if (!box.Open("Password: ", title.c_str(), '*')) return false;
    return box.GetText(password);
}

namespace {

// Step 7: the login, asked again after a refusal as long as the user wants; `how` says
// whether the host's controllers are built again.
Next LogIn(ConsoleHost& host, Reopening how = Reopening::Rebuild) {
    const bool keep = how == Reopening::Keep;
    if (!host.LoginRequired()) {
        const bool ok = keep ? host.Reopen(std::nullopt, std::nullopt) : host.ConnectNoLogin();
        return ok ? Next::Connected : Next::GiveUp;
    }
    const std::string name = host.Name();
    for (;;) {
        // Declared inside the loop so that each attempt starts with empty fields and nothing of a
        // refused login is offered again.
        std::string user, password;
        if (!AskLogin(user, password, name.c_str())) {
            WipeText(password);
            return Next::GiveUp;
        }
        const bool ok = keep ? host.Reopen(user, password) : host.Login(user, password);
        // Wiped before the result is looked at, so the password is gone on success as well as
        // while the question below waits for an answer.
        WipeText(password);
        if (ok) return Next::Connected;
        if (!AskYesNo(GetMessageText("M3101"))) return Next::GiveUp;
    }
}

}  // namespace

bool ReopenAccess(ConsoleHost& host, Reopening how) {
    // A remote server took the old session with it: a new one needs the credentials again,
    // which are never kept for this, asked without a busy notice over the login box.
    const bool local = !host.LoginRequired();
    if (local) ShowBusy(GetMessageText("M2000"));
    const bool ok = LogIn(host, how) == Next::Connected;
    if (local) HideBusy();
    // Cleared only on success; after a failed attempt the loss stays noted and is not reported a
    // second time.
    if (ok) ForgetAccessLoss();
    return ok;
}

// In this loop `continue` means starting over at the interface choice, and each round asks for the
// address and protocol afresh. Null is returned once the user declines to go on, or where starting
// over would offer no choice.
ConsoleHost* ConnectToMachine(ConsoleSession& session) {
    // With one transport SelectInterface returns it without a menu, so retrying after a local
    // failure would repeat the same step with no way for the user to stop it. Those places test
    // `single` and leave instead.
    const bool single = session.TransportCount() == 1;
    for (;;) {
        ConsoleTransport* transport = SelectInterface(session);
        if (!transport) return nullptr;
        std::optional<std::string> address;
        int protocol = -1;
        if (transport->Name() == kSocketsTransportName) {
            protocol = SelectProtocol();
            if (protocol < 0) continue;
            if (protocol == kProtocolTcpIp) {
                address = AskRemoteAddress();
                if (!address) continue;
            }
        }
        // The first transport counts as local and every other one as remote. This decides whether
        // a busy notice is shown and whether a failure is followed by a question or by a plain
        // message.
        const bool remote = transport != session.Transport(0);
        if (remote) ShowBusy(GetMessageText("M2020"));
        // The result is not used; success is judged by HostCount below, so a failed listing and an
        // empty one are handled alike.
        if (address) transport->ListHosts(std::string_view(*address));
        else transport->ListHosts(std::nullopt);
        if (remote) HideBusy();
        if (transport->HostCount() == 0) {
            if (remote) {
                // A hosts file that is not read leaves its names unknown: say why first.
                if (const std::string why = ctrlaccess::MachineHostsProblem(); !why.empty()) ShowMessage(why, true);
                // So does an ipx file that keeps IPX/SPX down.
                if (std::string why; protocol == kProtocolIpxSpx && !platform::net::LoadIpxSettings(why))
                    ShowMessage(why, true);
                if (AskYesNo(GetMessageText("M3100"))) continue;
                ShowMessage(GetMessageText("M5050"));
                return nullptr;
            }
            ShowMessage(GetMessageText("M0006"));
            if (single) return nullptr;
            continue;
        }
        // Over TCP/IP the list was limited to the address entered, so its first host is taken
        // without a menu.
        ConsoleHost* host = protocol == kProtocolTcpIp ? transport->Host(0) : SelectMachine(*transport);
        if (!host) {
            // Without an interface menu there is nothing to go back to: Esc leaves.
            if (single) return nullptr;
            continue;
        }
        if (LogIn(*host) == Next::Connected) return host;
        // A remote failure lets the user decide whether to try again; a local one is only
        // reported, then leads back to the interface menu if there is one.
        if (!remote) {
            ShowMessage(GetMessageText("M0006"));
            if (single) return nullptr;
            continue;
        }
        if (AskYesNo(GetMessageText("M3102"))) continue;
        ShowMessage(GetMessageText("M5050"));
        return nullptr;
    }
}

}  // namespace textconsole
