/*
 * Client side of the remote protocol over NetBIOS. NetBiosTransportEntry starts the adapters and
 * hands out the function table; enumeration then fills the server list by datagrams, and opening
 * looks a name up in that list, calls the server and logs in. Later requests go through
 * SendAndReceive, which swaps the packet for its reply or ends the session. The functions share
 * one State with at most one open session, so a start and an enumeration have to come before an
 * open.
 */
#include "service/netbios_transport.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/login_scramble.h"
#include "access/remote_packet.h"
#include "access/socket_transport.h"
#include "access/transport_table.h"
#include "platform/netbios/netbios.h"
#include "service/netbios_names.h"
#include "service/netbios_packet.h"

namespace dolvane {

namespace ca = ctrlaccess;
namespace nb = platform::netbios;
namespace nbo = nb_offset;

namespace {

// Several receives wait at once, because a datagram that finds no posted receive is lost.
constexpr int kDiscoveryReceives = 4;

// clientNumber is the name number the adapter gave for the client group name; datagrams are sent
// and received under it.
struct Lana {
    uint8_t number = 0;
    NbLocalNames names;
    uint8_t clientNumber = 0;
};

// lana is an index into State::lanas, not the adapter number that goes into an NCB.
struct Server {
    nb::NetbiosName unique{};
    nb::NetbiosName computer{};
    size_t lana = 0;
};

// An empty lana means that no session is open; lsn and session count only while it is set.
struct State {
    bool started = false;
    std::vector<Lana> lanas;
    std::vector<Server> servers;
    std::optional<size_t> lana;  // of the open session
    uint8_t lsn = 0;
    uint16_t session = 0;
};

State& S() {
    static State s;
    return s;
}

// Submits a command on the table's LANA `index`.
uint8_t Submit(size_t index, nb::NCB& n) {
    // A bad index gives code 50 in the block and as the result, without reaching the adapter.
    if (index >= S().lanas.size()) return n.retcode = NB_LANA_OUT_OF_TABLE;
    n.lana_num = S().lanas[index].number;
    return nb::Netbios(n);
}

// For asynchronous commands: the block and its buffer must stay in place until this returns.
void Wait(const nb::NCB& n) {
    while (n.cmd_cplt == nb::NRC_PENDING) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Sizes are compared first because std::equal reads as many characters of b as a has. The casts
// matter since tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Harmless when no session is open, so error paths may call it after SendAndReceive has already
// ended the session. The session is forgotten whatever the hangup returns; the server list stays.
void HangUp() {
    if (!S().lana) return;
    nb::NCB n;
    n.command = nb::NCBHANGUP;
    n.lsn = S().lsn;
    Submit(*S().lana, n);
    S().lana.reset();
    S().session = 0;
}

ca::ResultCode Network(uint8_t rc) { return ca::MakeResult(ca::LAYER_NETWORK, rc); }

// One exchange: the reply must be the request's length and carry the magic; anything else
// leaves the session at an unknown place, so it is ended.
ca::ResultCode SendAndReceive(std::vector<uint8_t>& packet) {
    // Without a session the caller gets the NetBIOS code for a bad session number, and nothing is
    // sent.
    if (!S().lana) return Network(nb::NRC_SNUMOUT);
    ca::PutU16(packet, nbo::MAGIC, ca::REMOTE_MAGIC);
    nb::NCB send;
    send.command = nb::NCBSEND;
    send.lsn = S().lsn;
    send.buffer = packet.data();
    send.length = static_cast<uint16_t>(packet.size());
    if (const uint8_t rc = Submit(*S().lana, send); rc != nb::NRC_GOODRET) {
        HangUp();
        return Network(rc);
    }
    // One spare byte lets an overlong reply show. For a 22-byte request, a 23-byte reply completes
    // with length 23 and a longer one with NRC_INCOMP; both are refused below.
    std::vector<uint8_t> reply(packet.size() + 1);
    nb::NCB receive;
    receive.command = nb::NCBRECV;
    receive.lsn = S().lsn;
    receive.buffer = reply.data();
    receive.length = static_cast<uint16_t>(reply.size());
    receive.rto = NB_TIMEOUT_20S;
    const uint8_t rc = Submit(*S().lana, receive);
    // After a timeout the reply could still arrive and be taken for the answer to the next
    // request, so the session cannot be kept.
    if (rc != nb::NRC_GOODRET && rc != nb::NRC_INCOMP) {
        HangUp();
        return Network(rc);
    }
    if (rc == nb::NRC_INCOMP || receive.length != packet.size() || ca::GetU16(reply, nbo::MAGIC) != ca::REMOTE_MAGIC) {
        HangUp();
        return Network(NB_WRONG_REPLY_LENGTH);
    }
    // The caller's packet changes only here, after every check; on a failure it still holds the
    // request.
    std::copy_n(reply.begin(), packet.size(), packet.begin());
    return ca::RESULT_OK;
}

// Expects the NetBIOS form. A packet already turned into the sockets form has these fields two
// bytes further on.
ca::ResultCode Status(std::span<const uint8_t> p) {
    return ca::MapRemoteReply(ca::GetU16(p, nbo::STATUS), ca::GetU32(p, nbo::RESULT));
}

ca::ResultCode StartLanas() {
    std::array<uint8_t, nb::MAX_LANA + 1> lanas{};
    nb::NCB e;
    e.command = nb::NCBENUM;
    e.buffer = lanas.data();
    e.length = static_cast<uint16_t>(lanas.size());
    // The first byte of the answer is the adapter count and the adapter numbers follow it; no
    // adapter at all fails the start.
    if (nb::Netbios(e) != nb::NRC_GOODRET || lanas[0] == 0) return 1;
    State& s = S();
    s.lanas.clear();
    // The count is capped by the bytes returned: a count of 3 with a length of 3 leaves room for 2
    // numbers.
    const size_t count = std::min<size_t>(lanas[0], e.length > 0 ? e.length - 1u : 0u);
    for (size_t i = 0; i < count; ++i) {
        Lana lana;
        lana.number = lanas[1 + i];
        // Stored before the first command, because Submit finds the adapter number through the
        // table.
        s.lanas.push_back(lana);
        const size_t index = s.lanas.size() - 1;
        nb::NCB n;
        // The reset clears the adapter's names and sessions, so the group name has to be added
        // after it.
        n.command = nb::NCBRESET;
        n.num = 1;
        Submit(index, n);
        std::vector<uint8_t> status(nb::ADAPTER_STATUS_SIZE + nb::MAX_NAMES * nb::NAME_BUFFER_SIZE);
        nb::NCB a;
        a.command = nb::NCBASTAT;
        // The name "*" asks for the status of the local adapter.
        a.callname = nb::MakeName("*");
        a.buffer = status.data();
        a.length = static_cast<uint16_t>(status.size());
        const uint8_t rc = Submit(index, a);
        // An incomplete status is still used as far as it goes; any other failure passes on an
        // empty one.
        status.resize(rc == nb::NRC_GOODRET || rc == nb::NRC_INCOMP ? a.length : 0);
        s.lanas[index].names = NamesFromAdapterStatus(status);
        nb::NCB g;
        g.command = nb::NCBADDGRNAME;
        g.name = nb::MakeName(NB_CLIENT_GROUP);
        Submit(index, g);
        s.lanas[index].clientNumber = g.num;
    }
    s.started = true;
    return ca::RESULT_OK;
}

void StopLanas() {
    // Ended first, while the adapter table that Submit needs still exists.
    HangUp();
    for (size_t i = 0; i < S().lanas.size(); ++i) {
        nb::NCB d;
        d.command = nb::NCBDELNAME;
        d.name = nb::MakeName(NB_CLIENT_GROUP);
        Submit(i, d);
    }
    // This also forgets the servers found, whose indexes refer to the table being dropped.
    S() = State{};
}

// Takes the whole discovery window for one adapter, since the number of servers that will answer
// is unknown.
void Discover(size_t index) {
    // The adapter writes into both members while a receive is pending. The array keeps them at
    // fixed addresses, which a growing vector would not.
    struct Pending {
        nb::NCB ncb;
        std::array<uint8_t, NB_DISCOVERY_SIZE> data{};
    };
    std::array<Pending, kDiscoveryReceives> receives;
    // Completion overwrites the length, so every field is set again each time a block is reused.
    auto post = [&](Pending& p) {
        p.ncb.command = nb::NCBDGRECV | nb::ASYNCH;
        p.ncb.num = S().lanas[index].clientNumber;
        p.ncb.buffer = p.data.data();
        p.ncb.length = static_cast<uint16_t>(p.data.size());
        Submit(index, p.ncb);
    };
    // Posted before the greeting goes out, so that a quick answer finds a receive waiting.
    for (Pending& p : receives) post(p);
    auto hello = DiscoveryDatagram(S().lanas[index].names);
    nb::NCB send;
    send.command = nb::NCBDGSEND;
    send.num = S().lanas[index].clientNumber;
    send.callname = nb::MakeName(NB_SERVER_GROUP);
    send.buffer = hello.data();
    send.length = static_cast<uint16_t>(hello.size());
    Submit(index, send);
    const auto end = std::chrono::steady_clock::now() + NETBIOS_DISCOVERY_WINDOW;
    while (std::chrono::steady_clock::now() < end) {
        for (Pending& p : receives) {
            if (p.ncb.cmd_cplt == nb::NRC_PENDING) continue;
            // Other datagrams may reach the group name too; the exact size and the mark pick out
            // discovery answers.
            if (p.ncb.cmd_cplt == nb::NRC_GOODRET && p.ncb.length == NB_DISCOVERY_SIZE &&
                ca::GetU16(p.data, NB_DISCOVERY_MARK_AT) == NB_DISCOVERY_MARK) {
                Server server;
                std::copy_n(p.data.begin() + NB_DISCOVERY_UNIQUE_AT, server.unique.size(), server.unique.begin());
                std::copy_n(p.data.begin() + NB_DISCOVERY_COMPUTER_AT, server.computer.size(), server.computer.begin());
                server.lana = index;
                auto& known = S().servers;
                // A server reached through two adapters is kept once for each, while repeated
                // answers on one adapter are dropped.
                const bool seen = std::any_of(known.begin(), known.end(), [&](const Server& k) {
                    return k.lana == index && k.unique == server.unique;
                });
                if (!seen) known.push_back(server);
            }
            post(p);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Every receive is cancelled and awaited before the function returns.
    for (Pending& p : receives) {
        nb::NCB cancel;
        cancel.command = nb::NCBCANCEL;
        cancel.cancelTarget = &p.ncb;
        Submit(index, cancel);
        Wait(p.ncb);  // the blocks live on this stack
    }
}

}  // namespace

// On entry count is the room offered, on return the number written; a count of 10 with 4 entries
// gives room for 4. Servers beyond the room are left out without an error. Two adapters take about
// 10 seconds, and servers found by earlier calls stay in the list.
ca::ResultCode NetBiosEnumerateSystems(std::span<ca::SystemEntry> entries, uint32_t& count) {
    const uint32_t room = std::min<uint32_t>(count, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < S().lanas.size(); ++i) Discover(i);
    count = 0;
    for (const Server& s : S().servers) {
        if (count == room) break;
        ca::SystemEntry& e = entries[count++];
        e.localFlag = 0;
        e.answeredFlag = 1;
        e.SetName(nb::NameText(s.computer));
    }
    return ca::RESULT_OK;
}

// Set before anything can fail, so a refused open leaves the caller with NO_SYSTEM. The name must
// come from an earlier enumeration.
ca::ResultCode NetBiosOpen(std::string_view systemName, uint8_t& access, ca::SystemHandle& handle,
                           std::string_view user, std::string_view password) {
    handle = ca::NO_SYSTEM;
    auto& servers = S().servers;
    auto it = std::find_if(servers.begin(), servers.end(),
                           [&](const Server& s) { return SameName(nb::NameText(s.computer), systemName); });
    if (it == servers.end()) return ca::RC_TRANSPORT_BAD_HANDLE;
    // There is one session at a time, so the old one ends here. An unknown name returned above and
    // left it open.
    HangUp();
    nb::NCB call;
    call.command = nb::NCBCALL;
    // The server listens for calls from this group name, so the call has to carry it.
    call.name = nb::MakeName(NB_CLIENT_GROUP);
    call.callname = it->unique;
    call.rto = call.sto = NB_TIMEOUT_20S;
    if (const uint8_t rc = Submit(it->lana, call); rc != nb::NRC_GOODRET) return Network(rc);
    // Recorded before the login, because SendAndReceive and HangUp find the session through these
    // two fields.
    S().lana = it->lana;
    S().lsn = call.lsn;
    // Kind 1: the password XORed with the generator's values from the seed.
    const auto seed = static_cast<uint16_t>(std::time(nullptr) & 0xFFFF);
    // The packet gives the password length in one byte, hence the cut at 255.
    std::vector<uint8_t> scrambled(password.begin(), password.begin() + std::min<size_t>(password.size(), 255));
    ca::ApplyScramble(ca::SCRAMBLE_LCG, ca::ScrambleKeyOfSeed(seed), scrambled);
    // The server is sent the seed XOR 0x3C5A: seed 0x1234 travels as 0x2E6E, and the same XOR
    // gives it back.
    std::vector<uint8_t> packet =
        BuildNbOpenPacket(access == ca::OPEN_ACCESS_ANY ? ca::LEVEL_ANY : access,
                          static_cast<uint16_t>(seed ^ NB_KEY_CONSTANT), ca::SCRAMBLE_LCG, user, scrambled);
    std::fill(scrambled.begin(), scrambled.end(), uint8_t{0});
    ca::ResultCode rc = SendAndReceive(packet);
    if (rc == ca::RESULT_OK) rc = Status(packet);
    if (rc != ca::RESULT_OK) {
        HangUp();
        return rc;
    }
    // Read only after a good status, since these bytes carry the key in the request and the
    // session word in the reply.
    S().session = ca::GetU16(packet, nbo::OPEN_SESSION);
    // access comes back as the level granted, which may differ from the one asked.
    access = static_cast<uint8_t>(ca::GetU16(packet, nbo::OPEN_LEVEL));
    // With a single session, 0 is the only handle ever given out.
    handle = 0;
    return ca::RESULT_OK;
}

ca::ResultCode NetBiosClose(ca::SystemHandle handle) {
    if (handle != 0) return ca::RC_TRANSPORT_BAD_HANDLE;
    if (S().lana) {
        std::vector<uint8_t> packet = BuildNbSessionPacket(ca::RF_CLOSE, S().session);
        // The result is ignored: the session is hung up in either case, and closing without a
        // session succeeds.
        SendAndReceive(packet);
    }
    HangUp();
    return ca::RESULT_OK;
}

ca::ResultCode NetBiosControllerCount(ca::SystemHandle, uint32_t& count) {
    std::vector<uint8_t> packet = BuildNbSessionPacket(ca::RF_NODECNT, S().session);
    ca::ResultCode rc = SendAndReceive(packet);
    if (rc == ca::RESULT_OK) rc = Status(packet);
    // count keeps its old value on any failure.
    if (rc == ca::RESULT_OK) count = packet[nbo::NODE_COUNT];
    return rc;
}

ca::ResultCode NetBiosRequest(ca::SystemHandle handle, uint16_t controller, ca::RequestRecord& record) {
    if (handle != 0) return ca::RC_TRANSPORT_BAD_HANDLE;
    const auto c = static_cast<uint8_t>(controller);
    if (record.command == ca::REQ_LOCK) {
        std::vector<uint8_t> packet = BuildNbLockPacket(S().session, c, record.requestClass, record.parameter);
        const ca::ResultCode rc = SendAndReceive(packet);
        return rc != ca::RESULT_OK ? rc : Status(packet);
    }
    // Both the stated length and the real buffer must hold a whole firmware request, or nothing is
    // sent.
    if (record.command == ca::REQ_FIRMWARE &&
        (record.dataLength < ca::FIRMWARE_REQUEST_SIZE || record.data.size() < ca::FIRMWARE_REQUEST_SIZE))
        return ca::RC_DRIVER_BUFFER_TOO_SMALL;
    std::vector<uint8_t> packet;
    if (const ca::ResultCode rc = ca::BuildRequestPacket(S().session, c, record, packet); rc != ca::RESULT_OK)
        return rc;
    SocketsToNetbios(packet);
    if (const ca::ResultCode rc = SendAndReceive(packet); rc != ca::RESULT_OK) return rc;
    // Read before the conversion below, while the fields are still at their NetBIOS offsets.
    const ca::ResultCode status = Status(packet);
    NetbiosToSockets(packet);
    // A server status means the request did not run: nothing of the reply is copied.
    if (ca::GetU16(packet, ca::remote_offset::STATUS) == ca::RS_DONE) {
        // The test above looks at the server status alone, so data is copied even when the mapped
        // result is an error. A reply that does not fit the record ends the session.
        if (!ca::CopyRequestReply(packet, record)) {
            HangUp();
            return Network(NB_WRONG_REPLY_LENGTH);
        }
    }
    return status;
}

ca::ResultCode NetBiosTransportEntry(uint32_t code, void* argument) {
    switch (code) {
        case ca::TRANSPORT_START: return StartLanas();
        case ca::TRANSPORT_STOP:
            // Stopping a transport that was not started succeeds and does nothing.
            if (S().started) StopLanas();
            return ca::RESULT_OK;
        case ca::TRANSPORT_SESSION_NAME: {
            auto* r = static_cast<ca::SessionNameRecord*>(argument);
            if (r == nullptr) return ca::RC_TRANSPORT_BAD_HANDLE;
            *r = ca::SessionNameRecord{8, 1, 0, NETBIOS_SESSION_NAME};
            return ca::RESULT_OK;
        }
        case ca::TRANSPORT_DESCRIBE: {
            auto* d = static_cast<ca::TransportDescriptor*>(argument);
            // The size is compared before any field is written, so a record of another layout
            // stays untouched.
            if (d == nullptr || d->size != ca::TRANSPORT_DESCRIPTOR_SIZE) return ca::RC_TRANSPORT_BAD_HANDLE;
            d->displayName = NETBIOS_TRANSPORT_NAME;
            d->enumerate = &NetBiosEnumerateSystems;
            d->open = &NetBiosOpen;
            d->close = &NetBiosClose;
            d->request = &NetBiosRequest;
            d->controllerCount = &NetBiosControllerCount;
            d->reserved = nullptr;
            return ca::RESULT_OK;
        }
        default: return ca::RC_TRANSPORT_NOT_SUPPORTED;
    }
}

}  // namespace dolvane
