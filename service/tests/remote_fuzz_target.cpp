// libFuzzer entry point: each input is the byte stream of one connection, cut into packets
// as the session thread cuts it, every packet in a buffer of exactly its length (so the
// sanitizers see any access outside it) and handled in one session.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "access/byte_order.h"
#include "access/remote_packet.h"
#include "service/remote_request_handler.h"

namespace {

namespace ca = ctrlaccess;

// Aborting is what makes libFuzzer keep the current input as a failing one, so a broken property
// is reported the same way as a sanitizer error.
[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

class FuzzBackend : public dolvane::IRemoteBackend {
public:
    // Both pointers are borrowed. The session outlives the loop over the packets, but each
    // packet's buffer lives for one turn, so the entry point sets `packet` again before each call
    // of the handler.
    const dolvane::RemoteSession* session = nullptr;
    const std::vector<uint8_t>* packet = nullptr;

    bool WaitUntilServing() override { return true; }
    int refusals = 0;

    dolvane::LoginOutcome ValidateUser(std::string_view user, std::string_view password, uint16_t& level) override {
        // The comparison is exact, so "Admin" is refused here, and an unknown name gets
        // WrongPassword too.
        if (user == "admin" && password == "pw") level = 0;
        else if (user == "viewer" && password == "pw") level = 1;
        else return dolvane::LoginOutcome::WrongPassword;
        return dolvane::LoginOutcome::Accepted;
    }
    void LoginRefused(std::string_view user, dolvane::LoginOutcome why) override {
        if (why == dolvane::LoginOutcome::Accepted) Broken("an accepted login reported as refused");
        if (user.find('\0') != std::string_view::npos) Broken("a user name past its end");
        ++refusals;
    }
    ca::ResultCode ControllerCount(uint32_t& count) override {
        count = 2;
        return 0;
    }
    ca::ResultCode Request(uint16_t, ca::RequestRecord& record) override {
        if (!session->level) Broken("a request ran before a login");
        Inside(record.data);
        Inside(record.block1);
        Inside(record.block2);
        // The transport writes its answers over every byte it was given.
        for (auto* s : {&record.data, &record.block1, &record.block2})
            if (!s->empty()) std::memset(s->data(), 0xA5, s->size());
        record.parameter ^= 0x5A5A5A5A;
        return 0;
    }

private:
    void Inside(std::span<uint8_t> s) {
        // An empty span may hold a null pointer, which would fail the lower bound below although
        // it covers no bytes.
        if (s.empty()) return;
        const uint8_t* begin = packet->data();
        // A block may end exactly at the packet's end, but may not reach back into the header.
        if (s.data() < begin + ca::REMOTE_HEADER_SIZE || s.data() + s.size() > begin + packet->size())
            Broken("a block outside the packet");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dolvane::RemoteSession session;
    session.sessionWord = 7;
    FuzzBackend backend;
    backend.session = &session;
    size_t at = 0;
    // The subtraction cannot wrap: `at` grows only by a length already checked against `size -
    // at`.
    while (size - at >= ca::REMOTE_MIN_PACKET) {
        // The length word is little-endian: bytes 0x39 0x00 give 57.
        const size_t length = data[at] | (data[at + 1] << 8);
        if (length < ca::REMOTE_MIN_PACKET || length > ca::REMOTE_MAX_PACKET || length > size - at) break;
        std::vector<uint8_t> packet(data + at, data + at + length);
        backend.packet = &packet;
        const int refusals = backend.refusals;
        const int result = dolvane::HandleWSRequest(packet, session, backend);
        if (packet.size() != length) Broken("the reply changed length");
        // The handler answers in place, so the type, the magic and the status are all read from
        // the reply. This counts on the reply keeping the first two as they were sent.
        const bool refusedLogin = ca::GetU16(packet, 4) == ca::RF_OPEN && ca::GetU16(packet, 2) == ca::REMOTE_MAGIC &&
                                  ca::GetU16(packet, 6) == 5;
        if (backend.refusals != refusals + (refusedLogin ? 1 : 0)) Broken("a refused login not reported once");
        // This backend is always serving, so the handler has no ground to end without a reply.
        if (result == dolvane::HANDLE_SILENT) Broken("a silent end while serving");
        const uint16_t status = ca::GetU16(packet, 6);
        if (status != 0 && status != 1 && status != 3 && status != 5 && status != 6) Broken("an unknown status");
        if (result == dolvane::HANDLE_CLOSE) break;
        at += length;
    }
    return 0;
}
