/*
 * Turns channel messages into a flat run of bytes and back, and moves them over a socket. A
 * message starts with its kind, which decides the fields that follow; encoding and decoding walk
 * the same fields in the same order, so a change to one needs the same change in the other.
 * Sending makes one send of a whole message and receiving expects one recv to return exactly one,
 * so the socket has to be of a type that keeps message boundaries. Nothing is remembered between
 * calls.
 */
#include "control_channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace platform::service {

namespace {

class Writer {
public:
    void U32(uint32_t v) {
        // The lowest byte goes first whatever the byte order of the host, so 0x01020304 becomes 04
        // 03 02 01.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Str(std::string_view s) {
        // The length comes first and no terminator follows, so a string may be empty or contain
        // zero bytes.
        U32(static_cast<uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> out;
};

// Reads from memory it does not own, which must outlive it. The position p_ stays at or below n_,
// so n_ - p_ is the number of bytes left and cannot wrap. A read that would pass the end returns
// false.
class Reader {
public:
    Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool U32(uint32_t& v) {
        if (n_ - p_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(d_[p_ + i]) << (8 * i);
        p_ += 4;
        return true;
    }
    bool U64(uint64_t& v) {
        if (n_ - p_ < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(d_[p_ + i]) << (8 * i);
        p_ += 8;
        return true;
    }
    bool Str(std::string& s) {
        uint32_t len = 0;
        // The length is compared with what is left and not added to the position, so a huge value
        // cannot overflow. The four length bytes are used up even when the text is refused, so
        // decoding stops after a failure.
        if (!U32(len) || len > n_ - p_) return false;
        s.assign(reinterpret_cast<const char*>(d_ + p_), len);
        p_ += len;
        return true;
    }
    bool Done() const { return p_ == n_; }

private:
    const uint8_t* d_;
    size_t n_;
    size_t p_ = 0;
};

// The count is checked before the first string is read, so a message that claims 65 strings is
// refused at once.
constexpr uint32_t kMaxStrings = 64;

}  // namespace

std::vector<uint8_t> EncodeMessage(const ChannelMessage& m) {
    Writer w;
    w.U32(static_cast<uint32_t>(m.kind));
    switch (m.kind) {
        case MessageKind::Hello:
        case MessageKind::Start:
            w.U32(static_cast<uint32_t>(m.strings.size()));
            for (const auto& s : m.strings) w.Str(s);
            break;
        case MessageKind::Handler: w.U32(m.a); break;
        case MessageKind::Status: {
            const ServiceStatus& s = m.status;
            // The order of this list is the order on the wire, and the decoder reads the seven
            // fields by a list in the same order.
            for (uint32_t v : {s.serviceType, s.currentState, s.controlsAccepted, s.win32ExitCode,
                               s.serviceSpecificExitCode, s.checkPoint, s.waitHint})
                w.U32(v);
            break;
        }
        case MessageKind::Result:
            w.U32(m.a);
            w.U32(m.b);
            break;
        case MessageKind::Control:
            w.U32(m.a);
            w.U32(m.b);
            w.U32(m.c);
            w.U32(m.device.deviceType);
            w.U64(m.device.deviceHandle);
            w.U64(m.device.notification);
            w.Str(m.device.name);
            break;
        case MessageKind::Query:
        case MessageKind::WaitExit:
        case MessageKind::Kill: break;
    }
    // The buffer is a member of w and not a local of its own, so without the move it would be
    // copied.
    return std::move(w.out);
}

// The result is cleared first, so fields of an earlier message cannot show through. After a false
// return it may be partly filled.
bool DecodeMessage(const uint8_t* data, size_t size, ChannelMessage& m) {
    m = ChannelMessage{};
    if (size > kMaxChannelMessage) return false;
    Reader r(data, size);
    uint32_t kind = 0;
    if (!r.U32(kind)) return false;
    // The number is converted before it is checked; a value that is no known kind ends in the
    // default branch and is refused.
    m.kind = static_cast<MessageKind>(kind);
    switch (m.kind) {
        case MessageKind::Hello:
        case MessageKind::Start: {
            uint32_t count = 0;
            if (!r.U32(count) || count > kMaxStrings) return false;
            for (uint32_t i = 0; i < count; ++i) {
                std::string s;
                if (!r.Str(s)) return false;
                m.strings.push_back(std::move(s));
            }
            break;
        }
        case MessageKind::Handler:
            if (!r.U32(m.a)) return false;
            break;
        case MessageKind::Status: {
            ServiceStatus& s = m.status;
            for (uint32_t* v : {&s.serviceType, &s.currentState, &s.controlsAccepted, &s.win32ExitCode,
                                &s.serviceSpecificExitCode, &s.checkPoint, &s.waitHint})
                if (!r.U32(*v)) return false;
            break;
        }
        case MessageKind::Result:
            if (!r.U32(m.a) || !r.U32(m.b)) return false;
            break;
        case MessageKind::Control:
            if (!r.U32(m.a) || !r.U32(m.b) || !r.U32(m.c) || !r.U32(m.device.deviceType) ||
                !r.U64(m.device.deviceHandle) || !r.U64(m.device.notification) || !r.Str(m.device.name))
                return false;
            break;
        case MessageKind::Query:
        case MessageKind::WaitExit:
        case MessageKind::Kill: break;
        default: return false;
    }
    // Bytes left over make the message invalid, so a Kill message, which is just its four-byte
    // kind, is refused at five bytes.
    return r.Done();
}

bool SendMessage(int fd, const ChannelMessage& m) {
    std::vector<uint8_t> bytes = EncodeMessage(m);
    if (bytes.size() > kMaxChannelMessage) return false;
    while (true) {
        // Without MSG_NOSIGNAL, sending to a peer that has closed a stream-like socket could end
        // this process with SIGPIPE. With it the call fails and the caller gets false.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(bytes.size());
    }
}

// An empty result has three causes. After a timeout both flags stay false, closed means that the
// peer has gone or the socket failed, and malformed means that a message came but could not be
// decoded. Either pointer may be null.
std::optional<ChannelMessage> ReceiveMessage(int fd, int timeoutMs, bool* closed, bool* malformed) {
    if (closed) *closed = false;
    if (malformed) *malformed = false;
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        // A signal starts the wait again with the full timeout. A negative timeout waits without
        // limit.
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        if (closed) *closed = true;
        return std::nullopt;
    }
    if (ready == 0) return std::nullopt;
    uint8_t buf[kMaxChannelMessage + 1];
    ssize_t n;
    do {
        // With MSG_TRUNC the call returns the real length of the message even when it did not fit.
        // The size check below therefore sees an oversized one and refuses it before decoding
        // could read past the buffer.
        n = ::recv(fd, buf, sizeof buf, MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (closed) *closed = true;
        return std::nullopt;
    }
    ChannelMessage m;
    if (static_cast<size_t>(n) > kMaxChannelMessage || !DecodeMessage(buf, static_cast<size_t>(n), m)) {
        if (malformed) *malformed = true;
        return std::nullopt;
    }
    return m;
}

}  // namespace platform::service
