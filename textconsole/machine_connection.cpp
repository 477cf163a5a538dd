#include "textconsole/machine_connection.h"

#include <array>
#include <optional>

#include "textconsole/con_menu.h"
#include "textconsole/controller_screens.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"
#include "textconsole/screen_setup.h"
#include "textconsole/twin/colour_styles.h"

namespace textconsole {
namespace {

const DialogItem kInterfaceItems[] = {{"%-30s", 0}};
const MenuTemplate kInterfaceMenu{13, 5, 0, " Select interface ", " F10: Toggle colors ", kInterfaceItems};
const DialogItem kMachineItems[] = {{"%-40s", 0}};
const MenuTemplate kMachineMenu{9, 5, 0, " Select machine ", nullptr, kMachineItems};
constexpr int kInterfaceRoom = 5;

}  // namespace

ConsoleTransport* SelectInterface(ConsoleSession& session) {
    const int count = session.TransportCount();
    if (count <= 0) return nullptr;
    if (count == 1) return session.Transport(0);
    static constexpr std::array<int, 1> kKeys = {twin::KEY_F10};
    for (;;) {
        CConMenu menu(kInterfaceMenu, true, std::min(count, kInterfaceRoom), true);
        for (int i = 0; i < menu.ItemCount(); ++i) menu.SetItemText(i, session.Transport(i)->Name());
        if (!menu.Open()) return nullptr;
        const DialogResult r = menu.Run(0, kKeys);
        if (r.key == twin::KEY_F10) {
            DestroyScreen();
            twin::AlternateColours = !twin::AlternateColours;
            CreateScreen();
            continue;
        }
        if (r.ByKey() || r.value < 0 || r.value >= count) return nullptr;
        return session.Transport(r.value);
    }
}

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

ConsoleHost* ConnectToMachine(ConsoleSession& session) {
    const bool single = session.TransportCount() == 1;
    for (;;) {
        ConsoleTransport* transport = SelectInterface(session);
        if (!transport) return nullptr;
        if (transport->Name() == kSocketsTransportName) {
            // The remote connection screens come later; the local machine stays reachable.
            ShowMessage(kNotAvailableText);
            continue;
        }
        const bool remote = transport != session.Transport(0);
        if (remote) ShowBusy(GetMessageText("M2020"));
        transport->ListHosts(std::nullopt);
        HideBusy();
        if (transport->HostCount() == 0) {
            if (remote) {
                if (AskYesNo(GetMessageText("M3100"))) continue;
                ShowMessage(GetMessageText("M5050"));
                return nullptr;
            }
            ShowMessage(GetMessageText("M0006"));
            if (single) return nullptr;
            continue;
        }
        ConsoleHost* host = SelectMachine(*transport);
        if (!host) {
            // Without an interface menu there is nothing to go back to: Esc leaves.
            if (single) return nullptr;
            continue;
        }
        if (!host->LoginRequired() && host->ConnectNoLogin()) return host;
        // A login (remote machines) is not offered yet: that counts as a failed connection.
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
