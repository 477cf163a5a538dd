/*
 * Runs NetBIOS commands over loopback sockets. Submit tracks a command and passes it to Execute,
 * on the caller's thread or on a new one, while ReceiverLoop feeds incoming datagrams and calls to
 * waiting commands through the queues and listens guarded by mutex_. Waits on sockets are
 * cancelled through a per-command eventfd, and waits on changed_ through a flag and a notify. A
 * reset must succeed before names, sessions or datagrams can be used. NameTable maps a name to the
 * addresses and ports of its holders, which is how peers are reached.
 */
#include "platform/netbios/adapter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace platform::netbios {

namespace {

constexpr uint32_t kDatagramMagic = 0x4744424E;  // "NBDG"
constexpr uint32_t kCallMagic = 0x5353424E;      // "NBSS"
// Both packet kinds start alike: 4 bytes of magic, then the destination name, then the source
// name. A datagram's payload follows this head, while a call has nothing more.
constexpr size_t kDatagramHead = 4 + 2 * NCBNAMSZ;
constexpr size_t kCallSize = 4 + 2 * NCBNAMSZ;
constexpr size_t kMaxQueuedDatagrams = 64;
// The largest length a 16-bit ncb.length can express; Receive checks a frame's length against it
// before allocating.
constexpr uint32_t kMaxMessage = 0xFFFF;
constexpr int kHandshakeMs = 2000;  // a caller that says nothing is dropped after this
constexpr int kConnectMs = 5000;
constexpr int kUnitMs = 500;

std::atomic<uint32_t> g_serial{0};

// Writes the lowest byte first whatever the host's byte order, so 300 (0x012C) becomes 2C 01 00
// 00. GetU32 is the inverse.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Refuses an empty name and one starting with '*', which serves as the wildcard in listens and
// status requests and so can't name a single holder.
bool ValidName(const NetbiosName& n) { return n[0] != 0 && n[0] != '*'; }

// Waits for `events` on fd, or the cancel descriptor; -1 none. 1 ready, 0 timeout, -2 cancelled, -3 error.
int WaitFor(int fd, short events, int cancelFd, int timeoutMs) {
    pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    const int n = cancelFd >= 0 ? 2 : 1;
    for (;;) {
        // A timeout of -1 waits without limit. An interrupted poll starts again with the full
        // timeout.
        const int r = ::poll(p, n, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -3;
        if (r == 0) return 0;
        // Cancel is tested before fd, so it wins when both are ready. A hangup or error on fd is
        // reported as ready, and the recv or send that follows then sees the failure.
        if (n == 2 && (p[1].revents & POLLIN)) return -2;
        return 1;
    }
}

// Reads exactly `size` bytes, each wait bounded; false on end, error, cancel or timeout.
bool ReadAll(int fd, uint8_t* data, size_t size, int cancelFd, int timeoutMs) {
    while (size > 0) {
        if (WaitFor(fd, POLLIN, cancelFd, timeoutMs) != 1) return false;
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size, int timeoutMs) {
    while (size > 0) {
        if (WaitFor(fd, POLLOUT, -1, timeoutMs) != 1) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would by default end the process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

sockaddr_in Inet(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

// The sockets are bound to port 0, so the kernel picks the port and it has to be read back before
// it can be published in the name table.
uint16_t BoundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? ntohs(a.sin_port) : 0;
}

// Converts a command's timeout byte to poll milliseconds: 10 gives 5000, and 0 gives -1, meaning
// no limit. Call and Send replace that -1 with a finite limit of their own.
int Timeout(uint8_t units) { return units == 0 ? -1 : units * kUnitMs; }

}  // namespace

// Opens both sockets on the configured address and starts the receiver only if everything
// succeeded. table_ is built from settings_, not from the parameter, which has been moved from by
// then. The serial keeps adapters of one process apart in the name table.
Adapter::Adapter(AdapterSettings settings)
    : settings_(std::move(settings)), table_(settings_.segment), serial_(++g_serial) {
    datagramFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_in a = Inet(settings_.address, 0);
    auto* sa = reinterpret_cast<sockaddr*>(&a);
    if (datagramFd_ < 0 || listenFd_ < 0 || wakeFd_ < 0 || ::bind(datagramFd_, sa, sizeof a) != 0 ||
        ::bind(listenFd_, sa, sizeof a) != 0 || ::listen(listenFd_, 16) != 0) {
        // Setting both descriptors to -1 makes Ready() false, so Submit refuses each command with
        // NRC_NORES.
        for (int* fd : {&datagramFd_, &listenFd_})
            if (*fd >= 0) ::close(*fd), *fd = -1;
        return;
    }
    datagramPort_ = BoundPort(datagramFd_);
    sessionPort_ = BoundPort(listenFd_);
    receiver_ = std::thread([this] { ReceiverLoop(); });
}

// The order matters: ending_ makes Submit turn new commands away, Reset then ends the running
// ones, and only after that is the receiver woken and joined. The descriptors are closed last
// because the receiver polls them until it returns.
Adapter::~Adapter() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    Reset();
    const uint64_t one = 1;
    if (wakeFd_ >= 0) [[maybe_unused]]
        ssize_t n = ::write(wakeFd_, &one, sizeof one);
    if (receiver_.joinable()) receiver_.join();
    JoinFinished(true);
    for (int fd : {datagramFd_, listenFd_, wakeFd_})
        if (fd >= 0) ::close(fd);
}

std::array<uint8_t, 6> Adapter::Address() const {
    const uint32_t a = settings_.address;
    return {0x02,
            0x00,
            static_cast<uint8_t>(a >> 24),
            static_cast<uint8_t>(a >> 16),
            static_cast<uint8_t>(a >> 8),
            static_cast<uint8_t>(a)};
}

// Process id plus serial, such as "1234-2". Registering and unregistering must use the same
// string, so neither part may change during the adapter's life.
std::string Adapter::Owner() const { return std::to_string(::getpid()) + "-" + std::to_string(serial_); }

// ---- submission ---------------------------------------------------------------------------

uint8_t Adapter::Submit(NCB& ncb) {
    if (!Ready()) return ncb.retcode = NRC_NORES;
    const bool async = (ncb.command & ASYNCH) != 0;
    const uint8_t command = ncb.command & ~ASYNCH;
    // A reset joins the asynchronous threads, so running it on one of them would make that thread
    // join itself.
    if (async && (command == NCBRESET || command == NCBCANCEL || command == NCBENUM)) return ncb.retcode = NRC_ILLCMD;
    auto op = std::make_shared<Operation>();
    op->ncb = &ncb;
    op->cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (op->cancelFd < 0) return ncb.retcode = NRC_NORES;
    // Every command but a reset can be cancelled, and a reset waits for all of them.
    const bool tracked = command != NCBRESET;
    {
        std::lock_guard lock(mutex_);
        if (ending_) {
            ::close(op->cancelFd);
            return ncb.retcode = NRC_ENVNOTDEF;
        }
        // The set holds raw pointers; the shared pointer captured by finish keeps each operation
        // alive until it has been erased. A reset in the set would wait for itself without end.
        if (tracked) operations_.insert(op.get());
        // A call that comes right after the submission finds the listen posted.
        if (command == NCBLISTEN && reset_ && FindName(ncb.name)) {
            op->listen = std::make_unique<ListenWait>();
            op->listen->name = ncb.name;
            op->listen->caller = ncb.callname;
            listens_.push_back(op->listen.get());
        }
    }
    auto finish = [this, op] {
        const uint8_t rc = Execute(*op->ncb, *op);
        {
            // Erasing under the lock comes before closing cancelFd. Cancel and CancelAll write to
            // the descriptors of listed operations under the same lock, so they can't hit one that
            // is closed or reused.
            std::lock_guard l(mutex_);
            operations_.erase(op.get());
            // A listen posted at submission that never ran must not stay behind.
            if (op->listen) std::erase(listens_, op->listen.get());
        }
        ::close(op->cancelFd);
        op->ncb->retcode = rc;
        op->ncb->cmd_cplt = rc;  // last: the owner may free the block now
        return rc;
    };
    if (!async) return finish();
    // The pending marks are set before the thread exists; set later, they could overwrite a result
    // it had already stored.
    ncb.retcode = NRC_PENDING;
    ncb.cmd_cplt = NRC_PENDING;
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The lock is held until the thread is listed. finish needs the same lock to leave
    // operations_, so once Reset sees that set empty, each of these threads is already in
    // asyncThreads_ and gets joined.
    std::lock_guard lock(mutex_);
    asyncThreads_.push_back({std::thread([finish, done] {
                                 finish();
                                 *done = true;
                             }),
                             done});
    return NRC_GOODRET;
}

uint8_t Adapter::Execute(NCB& ncb, Operation& op) {
    const uint8_t command = ncb.command & ~ASYNCH;
    static constexpr uint8_t kKnown[] = {NCBCALL,   NCBLISTEN, NCBHANGUP,    NCBSEND,    NCBRECV,
                                         NCBDGSEND, NCBDGRECV, NCBADDNAME,   NCBDELNAME, NCBRESET,
                                         NCBASTAT,  NCBCANCEL, NCBADDGRNAME, NCBENUM};
    if (std::find(std::begin(kKnown), std::end(kKnown), command) == std::end(kKnown)) return NRC_ILLCMD;
    // Adapter number 0 is the only one, matching what Enumerate reports.
    if (ncb.lana_num != 0) return NRC_BRIDGE;
    // Reset, enumerate and cancel are handled before the reset_ check, since they must work on an
    // adapter that has not been reset yet.
    if (command == NCBRESET) return Reset();
    if (command == NCBENUM) return Enumerate(ncb);
    if (command == NCBCANCEL) return Cancel(ncb);
    {
        std::lock_guard lock(mutex_);
        if (!reset_) return NRC_ENVNOTDEF;
    }
    switch (command) {
        case NCBASTAT: return AdapterStatus(ncb);
        case NCBADDNAME: return AddName(ncb, false);
        case NCBADDGRNAME: return AddName(ncb, true);
        case NCBDELNAME: return DeleteName(ncb);
        case NCBCALL: return Call(ncb, op);
        case NCBLISTEN: return Listen(ncb, op);
        case NCBHANGUP: return HangUp(ncb);
        case NCBSEND: return Send(ncb, op);
        case NCBRECV: return Receive(ncb, op);
        case NCBDGSEND: return SendDatagram(ncb);
        case NCBDGRECV: return ReceiveDatagram(ncb, op);
        default: return NRC_ILLCMD;
    }
}

// Signals each operation both ways, as it may be blocked in poll or on changed_. Nothing reads the
// eventfd, so it stays readable and later waits of the same command see the cancel too.
void Adapter::CancelAll(const Operation* except) {
    std::lock_guard lock(mutex_);
    const uint64_t one = 1;
    for (Operation* op : operations_) {
        if (op == except || op->cancelFd < 0) continue;
        op->cancelled = true;
        [[maybe_unused]] ssize_t n = ::write(op->cancelFd, &one, sizeof one);
    }
    changed_.notify_all();
}

void Adapter::JoinFinished(bool all) {
    std::vector<AsyncThread> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = asyncThreads_.begin(); it != asyncThreads_.end();) {
            if (all || *it->done) {
                finished.push_back(std::move(*it));
                it = asyncThreads_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock, because a thread that is still finishing needs mutex_ to remove its
    // operation.
    for (auto& t : finished) t.thread.join();
}

// Brings the adapter to its starting state: no sessions, no datagrams, and just the computer name.
// The destructor uses it too, and then no name is added back.
uint8_t Adapter::Reset() {
    CancelAll(nullptr);
    // Pending commands end with "cancelled"; their threads are joined before anything goes.
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (operations_.empty()) break;
        }
        // Repeated on each round, since commands can still be submitted while this one waits.
        CancelAll(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    JoinFinished(true);
    std::lock_guard lock(mutex_);
    for (auto& [lsn, s] : sessions_) {
        std::lock_guard io(s->io);
        ::close(s->fd);
        s->fd = -1;
    }
    sessions_.clear();
    for (const LocalName& n : names_)
        if (n.shared) table_.Unregister(n.name, Owner());
    names_.clear();
    datagrams_.clear();
    if (ending_) return NRC_GOODRET;
    // The computer name takes number 1 and is not registered in the segment, so DeleteName refuses
    // it.
    names_.push_back({MakeName(settings_.computer, 0), 1, false, false});
    reset_ = true;
    return NRC_GOODRET;
}

// ---- names -----------------------------------------------------------------------------------

const Adapter::LocalName* Adapter::FindName(const NetbiosName& name) const {
    for (const LocalName& n : names_)
        if (n.name == name) return &n;
    return nullptr;
}

const Adapter::LocalName* Adapter::FindNumber(uint8_t number) const {
    for (const LocalName& n : names_)
        if (n.number == number) return &n;
    return nullptr;
}

uint8_t Adapter::AddName(NCB& ncb, bool group) {
    if (!ValidName(ncb.name)) return NRC_NOWILD;
    std::lock_guard lock(mutex_);
    if (FindName(ncb.name)) return NRC_DUPNAME;
    if (names_.size() >= MAX_NAMES) return NRC_NAMTFUL;
    NameHolder self{settings_.address, datagramPort_, sessionPort_, group, Owner()};
    // Registered in the segment before it is added locally, so a refusal leaves names_ untouched.
    // The entry carries both ports, which peers need to call or send datagrams to this name.
    if (const uint8_t rc = table_.Register(ncb.name, self); rc != NRC_GOODRET) return rc;
    // Takes the lowest free number from 2 up: with 1, 2 and 4 in use, the new name gets 3.
    uint8_t number = 2;
    while (FindNumber(number)) ++number;
    names_.push_back({ncb.name, number, group, true});
    ncb.num = number;
    return NRC_GOODRET;
}

uint8_t Adapter::DeleteName(NCB& ncb) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(names_.begin(), names_.end(), [&](const LocalName& n) { return n.name == ncb.name; });
    if (it == names_.end() || !it->shared) return NRC_ILLNN;
    table_.Unregister(it->name, Owner());
    names_.erase(it);
    return NRC_GOODRET;
}

uint8_t Adapter::AdapterStatus(NCB& ncb) {
    if (ncb.callname[0] != '*') return NRC_NOCALL;  // only the local adapter answers here
    if (!ncb.buffer || ncb.length < ADAPTER_STATUS_SIZE) return NRC_BUFLEN;
    std::lock_guard lock(mutex_);
    std::memset(ncb.buffer, 0, ADAPTER_STATUS_SIZE);
    const auto address = Address();
    std::copy(address.begin(), address.end(), ncb.buffer);
    ncb.buffer[6] = 3;  // revision
    // Only whole name entries are written. With three names and room for two, two are stored, the
    // count byte says 2 and the result is NRC_INCOMP.
    const size_t room = (ncb.length - ADAPTER_STATUS_SIZE) / NAME_BUFFER_SIZE;
    const size_t count = std::min(room, names_.size());
    ncb.buffer[58] = static_cast<uint8_t>(count);
    uint8_t* p = ncb.buffer + ADAPTER_STATUS_SIZE;
    for (size_t i = 0; i < count; ++i, p += NAME_BUFFER_SIZE) {
        std::copy(names_[i].name.begin(), names_[i].name.end(), p);
        p[16] = names_[i].number;
        p[17] = static_cast<uint8_t>(NAME_REGISTERED | (names_[i].group ? NAME_FLAGS_GROUP : 0));
    }
    ncb.length = static_cast<uint16_t>(ADAPTER_STATUS_SIZE + count * NAME_BUFFER_SIZE);
    return count < names_.size() ? NRC_INCOMP : NRC_GOODRET;
}

uint8_t Adapter::Enumerate(NCB& ncb) {
    if (!ncb.buffer || ncb.length < 2) return NRC_BUFLEN;
    ncb.buffer[0] = 1;
    ncb.buffer[1] = 0;
    ncb.length = 2;
    return NRC_GOODRET;
}

// Finds the target by the address of its block. NRC_GOODRET means the signal was given, not that
// the command has ended; a finished or already cancelled target gives NRC_CANOCCR.
uint8_t Adapter::Cancel(NCB& ncb) {
    std::lock_guard lock(mutex_);
    for (Operation* op : operations_) {
        if (op->ncb != ncb.cancelTarget || op->cancelled) continue;
        op->cancelled = true;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(op->cancelFd, &one, sizeof one);
        changed_.notify_all();
        return NRC_GOODRET;
    }
    return NRC_CANOCCR;
}

// ---- sessions ---------------------------------------------------------------------------------

std::shared_ptr<Adapter::Session> Adapter::FindSession(uint8_t lsn) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(lsn);
    return it == sessions_.end() ? nullptr : it->second;
}

// Takes ownership of fd in either outcome: it is closed when the session table is full, and
// otherwise belongs to the new session.
uint8_t Adapter::OpenSession(int fd, const NetbiosName& local, const NetbiosName& remote, uint8_t& lsn) {
    std::lock_guard lock(mutex_);
    if (sessions_.size() >= MAX_SESSIONS) {
        ::close(fd);
        return NRC_LOCTFUL;
    }
    while (nextSession_ == 0 || sessions_.count(nextSession_)) ++nextSession_;
    // Numbers move on rather than being reused at once. After 255 the byte wraps to 0, which the
    // loop above skips along with numbers in use.
    lsn = nextSession_++;
    auto s = std::make_shared<Session>();
    s->fd = fd;
    s->local = local;
    s->remote = remote;
    sessions_[lsn] = s;
    return NRC_GOODRET;
}

// Removes the session from the map first, so no new command finds it and a second drop returns
// early. Commands that already hold the shared pointer see fd at -1 once they get the io lock.
void Adapter::DropSession(uint8_t lsn) {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(mutex_);
        auto it = sessions_.find(lsn);
        if (it == sessions_.end()) return;
        s = it->second;
        sessions_.erase(it);
    }
    ::shutdown(s->fd, SHUT_RDWR);  // wakes a receive in flight
    // Receive holds io while it waits for data, so the shutdown has to come before this lock.
    // Closing under io keeps the descriptor from being closed in the middle of a read or write.
    std::lock_guard io(s->io);
    ::close(s->fd);
    s->fd = -1;
}

uint8_t Adapter::Call(NCB& ncb, Operation& op) {
    if (!ValidName(ncb.callname)) return NRC_NOWILD;
    {
        std::lock_guard lock(mutex_);
        if (!FindName(ncb.name)) return NRC_ILLNN;
    }
    // Holders are tried in turn until one accepts. An unreachable or refusing holder just moves
    // the call on to the next.
    for (const NameHolder& h : table_.Holders(ncb.callname)) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return NRC_NORES;
        sockaddr_in a = Inet(h.address, h.sessionPort);
        int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The socket is non-blocking so that the connect can be cancelled. Writable only means the
        // attempt has ended; SO_ERROR tells whether it succeeded.
        if (r != 0 && errno == EINPROGRESS && WaitFor(fd, POLLOUT, op.cancelFd, kConnectMs) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            r = err == 0 ? 0 : -1;
        }
        uint8_t hello[kCallSize];
        PutU32(hello, kCallMagic);
        std::copy(ncb.callname.begin(), ncb.callname.end(), hello + 4);
        std::copy(ncb.name.begin(), ncb.name.end(), hello + 4 + NCBNAMSZ);
        uint8_t answer = NRC_NOCALL;
        // The peer replies with one byte, NRC_GOODRET if a listen matched. A send timeout of 0
        // waits 20 seconds for it, and 10 waits 5 seconds.
        const bool spoke =
            r == 0 && WriteAll(fd, hello, sizeof hello, kConnectMs) &&
            ReadAll(fd, &answer, 1, op.cancelFd, Timeout(ncb.sto) < 0 ? kConnectMs * 4 : Timeout(ncb.sto));
        // Tested before the answer, so a cancelled call stops here instead of trying the next
        // holder, and gives up even an accepted connection.
        if (op.cancelled) {
            ::close(fd);
            return NRC_CMDCAN;
        }
        if (!spoke || answer != NRC_GOODRET) {
            ::close(fd);
            continue;  // a group name's next member may listen
        }
        return OpenSession(fd, ncb.name, ncb.callname, ncb.lsn);
    }
    return NRC_NOCALL;
}

uint8_t Adapter::Listen(NCB& ncb, Operation& op) {
    std::unique_lock lock(mutex_);
    // Submit has usually posted the listen already. If it did not, because the name was unknown
    // then, the name is looked up again here.
    if (!op.listen) {
        if (!FindName(ncb.name)) return NRC_ILLNN;
        op.listen = std::make_unique<ListenWait>();
        op.listen->name = ncb.name;
        op.listen->caller = ncb.callname;
        listens_.push_back(op.listen.get());
    }
    ListenWait& wait = *op.listen;
    changed_.wait(lock, [&] { return wait.fd >= 0 || op.cancelled || ending_; });
    // Removed under the lock that ended the wait, so TakeCall can't hand a connection to a wait
    // that is about to go away.
    listens_.erase(std::find(listens_.begin(), listens_.end(), &wait));
    // A connection that has arrived wins over a cancel that came at the same time.
    if (wait.fd < 0) return NRC_CMDCAN;
    lock.unlock();
    // Replaces a '*' in the block with the name of the actual caller.
    ncb.callname = wait.from;
    return OpenSession(wait.fd, ncb.name, wait.from, ncb.lsn);
}

uint8_t Adapter::HangUp(NCB& ncb) {
    if (!FindSession(ncb.lsn)) return NRC_SNUMOUT;
    DropSession(ncb.lsn);
    return NRC_GOODRET;
}

uint8_t Adapter::Send(NCB& ncb, Operation&) {
    auto s = FindSession(ncb.lsn);
    if (!s) return NRC_SNUMOUT;
    if (ncb.length > 0 && !ncb.buffer) return NRC_BUFLEN;
    // A frame is a 4-byte length followed by the data, so an empty message still sends 4 bytes.
    // Receive relies on this to find message borders in the TCP stream.
    std::vector<uint8_t> frame(4 + ncb.length);
    PutU32(frame.data(), ncb.length);
    if (ncb.length) std::memcpy(frame.data() + 4, ncb.buffer, ncb.length);
    bool ok;
    {
        // Held for the whole frame, so two sends on one session can't mix their bytes.
        std::lock_guard io(s->io);
        ok = s->fd >= 0 && WriteAll(s->fd, frame.data(), frame.size(), Timeout(ncb.sto) < 0 ? 20000 : Timeout(ncb.sto));
    }
    if (ok) return NRC_GOODRET;
    // A failed write may have left part of a frame in the stream, after which the peer could no
    // longer find the next border, so the session ends.
    DropSession(ncb.lsn);
    return NRC_SCLOSED;
}

uint8_t Adapter::Receive(NCB& ncb, Operation& op) {
    auto s = FindSession(ncb.lsn);
    if (!s) return NRC_SNUMOUT;
    if (ncb.length > 0 && !ncb.buffer) return NRC_BUFLEN;
    // Copies what fits and keeps the remainder for the next receive: a 1000-byte message into a
    // 400-byte buffer gives 400 bytes and NRC_INCOMP, with 600 left in rest.
    auto deliver = [&](std::vector<uint8_t> message) {
        const size_t n = std::min<size_t>(message.size(), ncb.length);
        if (n) std::memcpy(ncb.buffer, message.data(), n);
        ncb.length = static_cast<uint16_t>(n);
        if (n < message.size()) {
            s->rest.assign(message.begin() + static_cast<std::ptrdiff_t>(n), message.end());
            return NRC_INCOMP;
        }
        return NRC_GOODRET;
    };
    std::unique_lock io(s->io);
    // A kept remainder goes out before anything new is read, which preserves the byte order.
    // exchange empties rest first, so deliver can store a shorter remainder there.
    if (!s->rest.empty()) return deliver(std::exchange(s->rest, {}));
    if (s->fd < 0) return NRC_SCLOSED;
    // Timeout and cancel apply only until data arrives. They leave the session open, as nothing
    // has been read yet.
    const int ready = WaitFor(s->fd, POLLIN, op.cancelFd, Timeout(ncb.rto));
    if (ready == 0) return NRC_CMDTMO;
    if (ready == -2) return NRC_CMDCAN;
    uint8_t head[4];
    std::vector<uint8_t> message;
    // No cancel descriptor is passed from here on: stopping halfway through a frame would lose the
    // message borders.
    bool ok = ready == 1 && ReadAll(s->fd, head, 4, -1, 20000) && GetU32(head) <= kMaxMessage;
    if (ok) {
        message.resize(GetU32(head));
        ok = message.empty() || ReadAll(s->fd, message.data(), message.size(), -1, 20000);
    }
    if (!ok) {
        // DropSession locks io itself, and a std::mutex can't be locked twice by one thread.
        io.unlock();
        DropSession(ncb.lsn);
        return NRC_SCLOSED;
    }
    return deliver(std::move(message));
}

// ---- datagrams ------------------------------------------------------------------------------

uint8_t Adapter::SendDatagram(NCB& ncb) {
    if (ncb.length > MAX_DATAGRAM) return NRC_BUFLEN;
    if (ncb.length > 0 && !ncb.buffer) return NRC_BUFLEN;
    NetbiosName from;
    {
        std::lock_guard lock(mutex_);
        const LocalName* n = FindNumber(ncb.num);
        if (!n) return NRC_ILLNN;
        // Copied because the pointer from FindNumber may not be used once the lock is released.
        from = n->name;
    }
    std::vector<uint8_t> packet(kDatagramHead + ncb.length);
    PutU32(packet.data(), kDatagramMagic);
    std::copy(ncb.callname.begin(), ncb.callname.end(), packet.data() + 4);
    std::copy(from.begin(), from.end(), packet.data() + 4 + NCBNAMSZ);
    if (ncb.length) std::memcpy(packet.data() + kDatagramHead, ncb.buffer, ncb.length);
    // Each holder of the name gets its own copy, which is how a group name reaches all its
    // members. The result is NRC_GOODRET even if nobody holds the name.
    for (const NameHolder& h : table_.Holders(ncb.callname)) {
        sockaddr_in a = Inet(h.address, h.datagramPort);
        ::sendto(datagramFd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    return NRC_GOODRET;
}

uint8_t Adapter::ReceiveDatagram(NCB& ncb, Operation& op) {
    if (ncb.length > 0 && !ncb.buffer) return NRC_BUFLEN;
    std::unique_lock lock(mutex_);
    // Number 0xFF accepts a datagram for any local name; another number must belong to a name and
    // accepts only that name's datagrams.
    const LocalName* own = ncb.num == 0xFF ? nullptr : FindNumber(ncb.num);
    if (ncb.num != 0xFF && !own) return NRC_ILLNN;
    // Kept as a copy, since waiting releases mutex_ and names_ may change meanwhile.
    const NetbiosName wanted = own ? own->name : NetbiosName{};
    auto match = [&] {
        return std::find_if(datagrams_.begin(), datagrams_.end(),
                            [&](const Datagram& d) { return !own || d.to == wanted; });
    };
    changed_.wait(lock, [&] { return match() != datagrams_.end() || op.cancelled || ending_ || !reset_; });
    auto it = match();
    // The search is repeated after the wait, so a queued datagram is delivered even if a cancel
    // arrived too. Only without a match does the command end as cancelled.
    if (it == datagrams_.end()) return NRC_CMDCAN;
    Datagram d = std::move(*it);
    datagrams_.erase(it);
    lock.unlock();
    const size_t n = std::min<size_t>(d.data.size(), ncb.length);
    if (n) std::memcpy(ncb.buffer, d.data.data(), n);
    ncb.length = static_cast<uint16_t>(n);
    ncb.callname = d.from;
    return n < d.data.size() ? NRC_INCOMP : NRC_GOODRET;
}

// ---- receiver --------------------------------------------------------------------------------

void Adapter::ReceiverLoop() {
    for (;;) {
        pollfd p[3] = {{wakeFd_, POLLIN, 0}, {datagramFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        // Wakes at least about once a second even when idle, so that JoinFinished below collects
        // ended asynchronous threads.
        if (::poll(p, 3, 1000) < 0 && errno != EINTR) return;
        {
            std::lock_guard lock(mutex_);
            // The eventfd is written only after ending_ is set and Reset is done, so the receiver
            // keeps serving until the commands are gone.
            if (ending_ && (p[0].revents & POLLIN)) return;
        }
        if (p[1].revents & POLLIN) TakeDatagram();
        if (p[2].revents & POLLIN) TakeCall();
        JoinFinished(false);
    }
}

void Adapter::TakeDatagram() {
    // One byte more than the largest valid packet: recv cuts a longer one to the buffer size, and
    // that extra byte reveals it as too long.
    uint8_t packet[kDatagramHead + MAX_DATAGRAM + 1];
    const ssize_t n = ::recv(datagramFd_, packet, sizeof packet, 0);
    // Anything not of the stand-in's own form, or longer than a datagram, is dropped.
    if (n < static_cast<ssize_t>(kDatagramHead) || n > static_cast<ssize_t>(kDatagramHead + MAX_DATAGRAM) ||
        GetU32(packet) != kDatagramMagic)
        return;
    Datagram d;
    std::copy(packet + 4, packet + 4 + NCBNAMSZ, d.to.begin());
    std::copy(packet + 4 + NCBNAMSZ, packet + kDatagramHead, d.from.begin());
    d.data.assign(packet + kDatagramHead, packet + n);
    std::lock_guard lock(mutex_);
    if (!reset_ || !FindName(d.to)) return;
    // At 64 queued datagrams the oldest makes room for the newest, so names nobody reads can't
    // grow the queue without end.
    if (datagrams_.size() >= kMaxQueuedDatagrams) datagrams_.pop_front();
    datagrams_.push_back(std::move(d));
    // Waiters may want different names, so all are woken and each checks for its own match.
    changed_.notify_all();
}

void Adapter::TakeCall() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    uint8_t hello[kCallSize];
    // The wait is bounded because this runs on the receiver thread, which takes in no datagrams or
    // other calls meanwhile.
    if (!ReadAll(fd, hello, sizeof hello, -1, kHandshakeMs) || GetU32(hello) != kCallMagic) {
        ::close(fd);
        return;
    }
    NetbiosName called, caller;
    std::copy(hello + 4, hello + 4 + NCBNAMSZ, called.begin());
    std::copy(hello + 4 + NCBNAMSZ, hello + kCallSize, caller.begin());
    uint8_t answer = NRC_NOCALL;
    {
        std::lock_guard lock(mutex_);
        for (ListenWait* w : listens_) {
            // Skips a listen that already has a connection, so each one takes a single call. A
            // listen whose caller starts with '*' accepts any caller; otherwise both names must
            // match in full.
            if (w->fd >= 0 || w->name != called || (w->caller[0] != '*' && w->caller != caller)) continue;
            answer = NRC_GOODRET;
            w->fd = fd;
            w->from = caller;
            changed_.notify_all();
            break;
        }
    }
    if (!WriteAll(fd, &answer, 1, kHandshakeMs) || answer != NRC_GOODRET) {
        // A matched descriptor already belongs to the listening command, so only an unmatched one
        // is closed here.
        if (answer != NRC_GOODRET) ::close(fd);
    }
}

}  // namespace platform::netbios
