#pragma once
// One LAN adapter of the NetBIOS stand-in: its name table, its sessions (TCP) and
// datagrams (UDP) on its loopback address, and the commands submitted to it. A receiver
// thread takes in datagrams and calls; asynchronous commands run on threads of their own,
// all joined by a reset or the adapter's end.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/netbios/name_table.h"
#include "platform/netbios/netbios.h"

namespace platform::netbios {

struct AdapterSettings {
    std::filesystem::path segment;
    uint32_t address = 0x7F000001;  // host order
    std::string computer = "RAIDSERVER";
};

// The machine's settings (file "netbios" in the machine directory); nullopt with `error`
// for a malformed file.
std::optional<AdapterSettings> LoadAdapterSettings(std::string& error);
std::optional<AdapterSettings> ParseAdapterSettings(std::string_view text, std::string& error);

class Adapter {
public:
    explicit Adapter(AdapterSettings settings);
    ~Adapter();
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    uint8_t Submit(NCB& ncb);
    bool Ready() const { return datagramFd_ >= 0 && listenFd_ >= 0; }
    std::array<uint8_t, 6> Address() const;

private:
    struct LocalName {
        NetbiosName name{};
        uint8_t number = 0;
        bool group = false;
        bool shared = false;  // registered in the segment (the computer name is not)
    };
    struct Session {
        int fd = -1;
        NetbiosName local{}, remote{};
        std::vector<uint8_t> rest;  // the unread part of a message a short buffer cut
        std::mutex io;
    };
    struct ListenWait {
        NetbiosName name{}, caller{};
        int fd = -1;
        NetbiosName from{};
    };
    struct Operation {
        NCB* ncb = nullptr;
        int cancelFd = -1;
        bool cancelled = false;
        std::unique_ptr<ListenWait> listen;  // a LISTEN is posted when it is submitted
    };
    struct Datagram {
        NetbiosName to{}, from{};
        std::vector<uint8_t> data;
    };
    uint8_t Execute(NCB& ncb, Operation& op);
    uint8_t Reset();
    uint8_t AdapterStatus(NCB& ncb);
    uint8_t Enumerate(NCB& ncb);
    uint8_t AddName(NCB& ncb, bool group);
    uint8_t DeleteName(NCB& ncb);
    uint8_t Call(NCB& ncb, Operation& op);
    uint8_t Listen(NCB& ncb, Operation& op);
    uint8_t HangUp(NCB& ncb);
    uint8_t Send(NCB& ncb, Operation& op);
    uint8_t Receive(NCB& ncb, Operation& op);
    uint8_t SendDatagram(NCB& ncb);
    uint8_t ReceiveDatagram(NCB& ncb, Operation& op);
    uint8_t Cancel(NCB& ncb);

    void ReceiverLoop();
    void TakeDatagram();
    void TakeCall();
    const LocalName* FindName(const NetbiosName& name) const;
    const LocalName* FindNumber(uint8_t number) const;
    std::shared_ptr<Session> FindSession(uint8_t lsn);
    uint8_t OpenSession(int fd, const NetbiosName& local, const NetbiosName& remote, uint8_t& lsn);
    void DropSession(uint8_t lsn);
    void CancelAll(const Operation* except);
    void JoinFinished(bool all);
    std::string Owner() const;

    AdapterSettings settings_;
    NameTable table_;
    uint32_t serial_;
    int datagramFd_ = -1, listenFd_ = -1, wakeFd_ = -1;
    uint16_t datagramPort_ = 0, sessionPort_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool reset_ = false;
    bool ending_ = false;
    std::vector<LocalName> names_;
    std::map<uint8_t, std::shared_ptr<Session>> sessions_;
    uint8_t nextSession_ = 1;
    std::deque<Datagram> datagrams_;
    std::vector<ListenWait*> listens_;
    std::set<Operation*> operations_;
    struct AsyncThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<AsyncThread> asyncThreads_;
    std::thread receiver_;
};

}  // namespace platform::netbios
