/*
 * Answers SAP and NCP datagrams from a bindery held in memory, on one background thread that polls
 * both sockets in turn. Start binds the sockets and launches the thread, the Answer methods turn a
 * request into reply bytes, and an empty reply means that nothing is sent. Tests may call the
 * Answer methods directly while the thread runs: the bindery stays unchanged after construction,
 * and the request log, which both sides touch, is guarded by the mutex. Once stopped, an instance
 * cannot serve again, since the stop flag is not cleared.
 */
#include <algorithm>
#include <chrono>

#include "tests/e2e/ipx/responders.h"

namespace ipx_test {

namespace pn = platform::net;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kNcpSocket = 0x451, kSapSocket = 0x452;
constexpr uint16_t kConnection = 0x0102;  // both halves in use, so a client must keep both

void Big16(std::vector<uint8_t>& p, uint16_t v) {
    p.push_back(static_cast<uint8_t>(v >> 8));
    p.push_back(static_cast<uint8_t>(v));
}

// Growing the packet with zeros first pads short names; a name of 48 characters fills the field
// and leaves no terminator.
void Name48(std::vector<uint8_t>& p, const std::string& name) {
    const size_t at = p.size();
    p.resize(at + 48, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 48), p.begin() + static_cast<std::ptrdiff_t>(at));
}

// Builds the 8-byte header that NCP answers begin with. Bytes 2 and 4 are echoed so the client can
// match the reply to its request, and the connection number is split around byte 4: 0x0102 gives
// 02 at byte 3 and 01 at byte 5. Callers must have checked that the request holds at least 5
// bytes.
std::vector<uint8_t> Reply(std::span<const uint8_t> request, uint8_t completion) {
    std::vector<uint8_t> p;
    Big16(p, 0x3333);
    p.push_back(request[2]);
    p.push_back(static_cast<uint8_t>(kConnection));
    p.push_back(request[4]);
    p.push_back(static_cast<uint8_t>(kConnection >> 8));
    p.push_back(completion);
    p.push_back(0);  // connection status
    return p;
}

uint32_t Big32(std::span<const uint8_t> b, size_t at) {
    return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) | (b[at + 2] << 8) |
           b[at + 3];
}

}  // namespace

FileServerResponder::FileServerResponder(pn::IpxSettings settings, Bindery bindery)
    : settings_(settings), bindery_(std::move(bindery)), sap_(settings), ncp_(settings) {}

// The thread starts last, so a failed bind leaves nothing running and Stop has nothing to join.
int FileServerResponder::Start() {
    if (const int e = sap_.Bind(kSapSocket); e != 0) return e;
    if (const int e = ncp_.Bind(kNcpSocket); e != 0) return e;
    sap_.SetPacketType(4);
    ncp_.SetPacketType(17);
    thread_ = std::thread([this] { Loop(); });
    return 0;
}

void FileServerResponder::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<std::string> FileServerResponder::Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void FileServerResponder::Note(std::string what) {
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(what));
}

std::vector<uint8_t> FileServerResponder::AnswerSap(std::span<const uint8_t> q) const {
    if (q.size() < 4 || q[0] != 0 || q[1] != 3 || q[2] != 0 || q[3] != 4) return {};
    std::vector<uint8_t> p;
    Big16(p, 4);  // nearest server response
    Big16(p, 4);  // file server
    Name48(p, bindery_.server);
    p.insert(p.end(), settings_.network.begin(), settings_.network.end());
    p.insert(p.end(), settings_.node.begin(), settings_.node.end());
    Big16(p, kNcpSocket);
    Big16(p, 1);  // hops
    return p;
}

std::vector<uint8_t> FileServerResponder::AnswerNcp(std::span<const uint8_t> r) {
    if (r.size() < 7) return {};
    const uint16_t type = static_cast<uint16_t>((r[0] << 8) | r[1]);
    if (type == 0x1111 && r.size() == 7) {
        Note("create");
        return Reply(r, 0);
    }
    if (type == 0x5555 && r.size() == 7) {
        Note("destroy");
        return Reply(r, 0);
    }
    // Ten bytes are needed before the subfunction at byte 9 can be read.
    if (type != 0x2222 || r.size() < 10 || r[6] != 0x17) return {};
    if (r[9] == 0x37 && r.size() == 18) {
        const uint32_t last = Big32(r, 10);
        Note("scan " + std::to_string(last));
        // The last ID doubles as the next index: after ID 1 comes objects[1], sent as ID 2. With
        // two objects, last = 2 reaches the end and gets 0xFC.
        const size_t next = last == 0xFFFFFFFF ? 0 : last;  // object IDs are index + 1
        if (next >= bindery_.objects.size()) return Reply(r, 0xFC);
        const BinderyObject& o = bindery_.objects[next];
        std::vector<uint8_t> p = Reply(r, 0);
        const uint32_t id = static_cast<uint32_t>(next + 1);
        Big16(p, static_cast<uint16_t>(id >> 16));
        Big16(p, static_cast<uint16_t>(id));
        Big16(p, 4);
        Name48(p, o.name);
        p.insert(p.end(), {0, 0x31, static_cast<uint8_t>(o.hasAddress ? 0xFF : 0)});
        return p;
    }
    if (r[9] == 0x3D && r.size() == 74 && r[12] == 48) {
        // The name field spans bytes 13 to 60; the search stops at its end, so a full 48-character
        // name works without a zero.
        const auto nameEnd = std::find(r.begin() + 13, r.begin() + 61, uint8_t{0});
        const std::string name(r.begin() + 13, nameEnd);
        Note("read " + name);
        auto o = std::find_if(bindery_.objects.begin(), bindery_.objects.end(),
                              [&](const BinderyObject& b) { return b.name == name; });
        if (o == bindery_.objects.end() || !o->hasAddress) return Reply(r, 0xFB);  // no such property
        std::vector<uint8_t> p = Reply(r, 0);
        p.insert(p.end(), o->network.begin(), o->network.end());
        p.insert(p.end(), o->node.begin(), o->node.end());
        Big16(p, kNcpSocket);
        // The address takes 12 bytes after the header; zeros fill the rest of the 128-byte
        // segment, for 138 bytes with the two flags.
        p.resize(8 + 128, 0);
        p.insert(p.end(), {0, 0});  // no more segments, property flags
        return p;
    }
    return {};
}

void FileServerResponder::Loop() {
    std::vector<uint8_t> buffer(pn::IPX_MAX_DATA);
    while (!stop_) {
        // Each socket waits at most 20 ms, which bounds both the delay for the other socket and
        // the time Stop waits.
        for (auto* socket : {&sap_, &ncp_}) {
            const pn::IpxReceived got = socket->ReceiveFrom(buffer, 20ms);
            if (got.error != 0) continue;
            const std::span<const uint8_t> request(buffer.data(), got.bytes);
            const std::vector<uint8_t> answer = socket == &sap_ ? AnswerSap(request) : AnswerNcp(request);
            if (!answer.empty()) socket->SendTo(got.from, answer);
        }
    }
}

}  // namespace ipx_test
