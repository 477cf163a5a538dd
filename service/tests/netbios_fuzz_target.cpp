// libFuzzer entry point for the NetBIOS framing: each input is a sequence of messages,
// each a u16 length and that many bytes, handled in one session in a buffer of exactly the
// received length, as the session thread hands them over.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "access/byte_order.h"
#include "service/netbios_request_handler.h"

namespace {

namespace ca = ctrlaccess;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

class FuzzBackend : public dolvane::IRemoteBackend {
public:
    const dolvane::RemoteSession* session = nullptr;

    bool WaitUntilServing() override { return true; }
    int refusals = 0;

    dolvane::LoginOutcome ValidateUser(std::string_view user, std::string_view password, uint16_t& level) override {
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
        // The transport writes its answers over every byte it was given.
        for (auto* s : {&record.data, &record.block1, &record.block2})
            if (!s->empty()) std::memset(s->data(), 0xA5, s->size());
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dolvane::RemoteSession session;
    session.sessionWord = 7;
    FuzzBackend backend;
    backend.session = &session;
    size_t at = 0;
    while (size - at >= 2) {
        const size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        if (length > 0x4000 || length > size - at) break;
        std::vector<uint8_t> packet(data + at, data + at + length);
        const int result = dolvane::HandleNBRequest(packet, session, backend);
        if (packet.size() != length) Broken("the reply changed length");
        if (result == dolvane::HANDLE_SILENT) Broken("a silent end while serving");
        if (length >= 6) {
            const uint16_t status = ca::GetU16(packet, dolvane::nb_offset::STATUS);
            if (status != 0 && status != 1 && status != 3 && status != 5 && status != 6) Broken("an unknown status");
        }
        if (result == dolvane::HANDLE_CLOSE) break;
        at += length;
    }
    return 0;
}
