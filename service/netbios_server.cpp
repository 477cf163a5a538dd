// The service's NetBIOS side: per LAN adapter a server that listens for calls to the
// machine's unique name, a name server that answers discovery datagrams, and a thread a
// session that runs the remote protocol in its NetBIOS framing. Every wait polls the
// thread's stop flag, so a stop ends them within a poll step.

#include <algorithm>
#include <vector>

#include "platform/netbios/netbios.h"
#include "service/netbios_names.h"
#include "service/netbios_request_handler.h"
#include "service/service_backend.h"
#include "service/ulo_service.h"

namespace dolvane {

namespace nb = platform::netbios;
namespace ca = ctrlaccess;

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(100);
constexpr size_t kNbBuffer = 0x4000;

void Prepare(nb::NCB& n, uint8_t command, uint8_t lana) {
    n.command = command;
    n.lana_num = lana;
    n.retcode = 0;
    n.cmd_cplt = 0;
}

// Runs an asynchronous command until it completes or the thread is asked to stop (then
// it is cancelled and awaited). Its code, or NRC_CMDCAN after a stop.
uint8_t RunUntilStopped(nb::NCB& n, CServiceThreadSlot& slot) {
    if (const uint8_t rc = nb::Netbios(n); rc != nb::NRC_GOODRET) return rc;
    while (n.cmd_cplt == nb::NRC_PENDING) {
        if (!slot.WaitForStop(kPollStep)) continue;
        nb::NCB cancel;
        Prepare(cancel, nb::NCBCANCEL, n.lana_num);
        cancel.cancelTarget = &n;
        nb::Netbios(cancel);
        // The adapter ends the command (or it ended meanwhile); the block must outlive it.
        while (n.cmd_cplt == nb::NRC_PENDING) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return nb::NRC_CMDCAN;
    }
    return n.cmd_cplt;
}

}  // namespace

void CUloService::NetBiosServer(CServiceThreadSlot& slot) {
    const auto lana = static_cast<uint8_t>(slot.Parameter());
    nb::NCB n;
    Prepare(n, nb::NCBRESET, lana);
    n.num = 1;
    if (nb::Netbios(n) != nb::NRC_GOODRET) return;
    std::vector<uint8_t> status(nb::ADAPTER_STATUS_SIZE + nb::MAX_NAMES * nb::NAME_BUFFER_SIZE);
    Prepare(n, nb::NCBASTAT, lana);
    n.callname = nb::MakeName("*");
    n.buffer = status.data();
    n.length = static_cast<uint16_t>(status.size());
    const uint8_t rc = nb::Netbios(n);
    if (rc != nb::NRC_GOODRET && rc != nb::NRC_INCOMP) return;
    const NbLocalNames names = NamesFromAdapterStatus(std::span(status).first(n.length));
    Prepare(n, nb::NCBADDGRNAME, lana);
    n.name = nb::MakeName(NB_SERVER_GROUP);
    if (nb::Netbios(n) != nb::NRC_GOODRET) return;
    const uint8_t group = n.num;
    Prepare(n, nb::NCBADDNAME, lana);
    n.name = names.unique;
    const bool unique = nb::Netbios(n) == nb::NRC_GOODRET;
    {
        std::lock_guard lock(netbiosMutex_);
        netbiosLanas_[lana] = NetBiosLana{names.computer, names.unique, group};
    }
    if (unique && StartThread(kNetBiosNameThread, lana) >= 0) {
        while (!slot.StopRequested()) {
            nb::NCB listen;
            Prepare(listen, nb::NCBLISTEN | nb::ASYNCH, lana);
            listen.name = names.unique;
            listen.callname = nb::MakeName(NB_CLIENT_GROUP);
            listen.rto = listen.sto = NB_TIMEOUT_20S;
            const uint8_t done = RunUntilStopped(listen, slot);
            if (done == nb::NRC_GOODRET) StartThread(kNetBiosSessionThread, (uint32_t{lana} << 8) | listen.lsn);
            else if (done != nb::NRC_CMDCAN) slot.WaitForStop(kPollStep);  // no spin on a failing adapter
        }
    }
    for (const nb::NetbiosName& name : {names.unique, nb::MakeName(NB_SERVER_GROUP)}) {
        Prepare(n, nb::NCBDELNAME, lana);
        n.name = name;
        nb::Netbios(n);
    }
}

void CUloService::NetBIOSNameServer(CServiceThreadSlot& slot) {
    const auto lana = static_cast<uint8_t>(slot.Parameter());
    std::optional<NetBiosLana> self;
    {
        std::lock_guard lock(netbiosMutex_);
        self = netbiosLanas_[lana];
    }
    if (!self) return;
    const auto answer = DiscoveryDatagram({self->computer, self->unique});
    while (!slot.StopRequested()) {
        std::array<uint8_t, NB_DISCOVERY_SIZE> datagram{};
        nb::NCB receive;
        Prepare(receive, nb::NCBDGRECV | nb::ASYNCH, lana);
        receive.num = self->groupNumber;
        receive.buffer = datagram.data();
        receive.length = static_cast<uint16_t>(datagram.size());
        const uint8_t rc = RunUntilStopped(receive, slot);
        if (rc == nb::NRC_CMDCAN) return;
        if (rc != nb::NRC_GOODRET && rc != nb::NRC_INCOMP) return;
        std::array<uint8_t, NB_DISCOVERY_SIZE> reply = answer;
        nb::NCB send;
        Prepare(send, nb::NCBDGSEND, lana);
        send.num = self->groupNumber;
        send.callname = receive.callname;
        send.buffer = reply.data();
        send.length = static_cast<uint16_t>(reply.size());
        if (nb::Netbios(send) != nb::NRC_GOODRET) return;
    }
}

void CUloService::NetBIOSSession(CServiceThreadSlot& slot) {
    const auto lana = static_cast<uint8_t>(slot.Parameter() >> 8);
    const auto lsn = static_cast<uint8_t>(slot.Parameter());
    std::vector<uint8_t> buffer(kNbBuffer);
    RemoteSession session;
    session.sessionWord = lsn;
    // The caller's name is not kept with the session: refused logins name the session.
    ServiceBackend backend(*this, slot, false,
                           "NetBIOS adapter " + std::to_string(lana) + " session " + std::to_string(lsn));
    bool closed = false;
    while (!slot.StopRequested()) {
        nb::NCB receive;
        Prepare(receive, nb::NCBRECV | nb::ASYNCH, lana);
        receive.lsn = lsn;
        receive.buffer = buffer.data();
        receive.length = static_cast<uint16_t>(buffer.size());
        receive.rto = NB_TIMEOUT_20S;
        const uint8_t rc = RunUntilStopped(receive, slot);
        if (rc == nb::NRC_CMDTMO) continue;
        if (rc != nb::NRC_GOODRET) {
            closed = rc == nb::NRC_SCLOSED || rc == nb::NRC_SNUMOUT;
            break;
        }
        const int result = HandleNBRequest(std::span(buffer).first(receive.length), session, backend);
        if (result == HANDLE_SILENT) break;
        nb::NCB send;
        Prepare(send, nb::NCBSEND, lana);
        send.lsn = lsn;
        send.buffer = buffer.data();
        send.length = receive.length;
        send.sto = NB_TIMEOUT_20S;
        if (const uint8_t s = nb::Netbios(send); s != nb::NRC_GOODRET) {
            closed = s == nb::NRC_SCLOSED || s == nb::NRC_SNUMOUT;
            break;
        }
        if (result == HANDLE_CLOSE) break;
    }
    if (!closed) {
        nb::NCB hang;
        Prepare(hang, nb::NCBHANGUP, lana);
        hang.lsn = lsn;
        nb::Netbios(hang);
    }
}

}  // namespace dolvane
