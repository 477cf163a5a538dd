// Writes the seed inputs of the remote request fuzzers, built by the client's own packet
// encoders: a login of each scramble kind and a packet of each request type, so that a short
// run starts past the framing. Usage: remote_fuzz_seeds sockets|netbios DIR
// Each seed is one connection's byte stream, as the fuzz targets read it: sockets packets
// back to back (their own length leads each), or NetBIOS packets each behind a u16 length.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/login_scramble.h"
#include "access/remote_packet.h"
#include "access/request_record.h"
#include "platform/machine/usage.h"
#include "service/netbios_packet.h"

namespace {

namespace ca = ctrlaccess;

// The session word both fuzz targets give their session, and the users their backends know.
constexpr uint16_t kSession = 7;
constexpr uint16_t kSeed = 1234;

using Packet = std::vector<uint8_t>;

// Builds the same packets for either transport, so the seed streams are written once in Seeds and
// the flag alone picks the encoders.
struct Form {
    bool netbios = false;

    Packet Open(std::string_view user, std::string_view password, uint8_t kind, uint16_t level = ca::LEVEL_ANY) const {
        std::vector<uint8_t> pw(password.begin(), password.end());
        // A plain login carries key 0. For the other kinds the key comes from the fixed seed, and
        // the password copy is scrambled in place with it before either encoder sees it.
        const uint16_t key = kind == ca::SCRAMBLE_PLAIN ? 0 : ca::ScrambleKeyOfSeed(kSeed);
        ca::ApplyScramble(kind, key, pw);
        if (netbios) {
            // Kind 1 over NetBIOS keys with its own constant; kind 2 with the sockets one.
            const uint16_t sent =
                kind == ca::SCRAMBLE_LCG ? static_cast<uint16_t>(kSeed ^ dolvane::NB_KEY_CONSTANT) : key;
            return dolvane::BuildNbOpenPacket(level, sent, kind, user, pw);
        }
        ca::OpenRequest open;
        open.levelAsked = level;
        open.key = key;
        open.kind = kind;
        open.user.assign(user.begin(), user.end());
        open.password = pw;
        return ca::BuildOpenPacket(open);
    }
    Packet Session(uint16_t type) const {
        return netbios ? dolvane::BuildNbSessionPacket(type, kSession) : ca::BuildSessionPacket(type, kSession);
    }
    Packet Lock(uint8_t controller, uint8_t lockClass, uint32_t parameter) const {
        return netbios ? dolvane::BuildNbLockPacket(kSession, controller, lockClass, parameter)
                       : ca::BuildLockPacket(kSession, controller, lockClass, parameter);
    }
    // There is one encoder for requests: the packet is built in its sockets form and then
    // converted in place for NetBIOS, so both transports carry the same request.
    Packet Request(uint8_t controller, const ca::RequestRecord& record) const {
        Packet p;
        if (ca::BuildRequestPacket(kSession, controller, record, p) != ca::RESULT_OK) {
            std::fprintf(stderr, "remote_fuzz_seeds: command 0x%x has no remote form\n", record.command);
            // Ends the program instead of skipping the packet, so a table entry that cannot be
            // sent is noticed and does not silently shorten a seed.
            std::exit(1);
        }
        if (netbios) dolvane::SocketsToNetbios(p);
        return p;
    }
};

// A plain record with a data block of `length` bytes.
struct PlainRequest {
    std::vector<uint8_t> data;
    ca::RequestRecord record;
    PlainRequest(uint16_t command, uint8_t access, uint8_t requestClass, uint32_t parameter, uint16_t length)
        : data(length, 0) {
        record.command = command;
        record.access = access;
        record.requestClass = requestClass;
        record.parameter = parameter;
        // Has to agree with the size of the data block, which is why both come from the same
        // length argument.
        record.dataLength = length;
        record.data = data;
    }
};

// A firmware request with its blocks.
struct FirmwareCall {
    ca::FirmwareRequest body;
    std::vector<uint8_t> block1, block2;
    ca::RequestRecord record;
    // The blocks get different fill bytes, 0x11 and 0x22, so they can be told apart in a packet.
    // The second is empty unless a length is given.
    FirmwareCall(uint8_t requestClass, uint8_t access, const ca::FirmwareRequest& b, size_t length1, size_t length2 = 0)
        : body(b), block1(length1, 0x11), block2(length2, 0x22) {
        // Describes body, block1 and block2, so it is made in the constructor body, once those
        // members are filled.
        record = ca::FirmwareRecord(requestClass, access, body.Span(), block1, block2);
    }
};

// Returns the packets of one named stream in sending order. Order matters, because the fuzz target
// reads them as one connection: a request placed after the login meets a different session state
// than one before it.
std::vector<Packet> Seeds(const Form& f, std::string_view name) {
    const Packet login = f.Open("admin", "pw", ca::SCRAMBLE_LCG);
    if (name == "login-lcg-session")
        return {login, f.Session(ca::RF_NODECNT), f.Session(ca::RF_SERVER), f.Session(ca::RF_CLOSE)};
    if (name == "login-ranmar-lock")
        return {f.Open("admin", "pw", ca::SCRAMBLE_RANMAR, ca::LEVEL_FULL), f.Lock(0, 1, 0x00050003), f.Lock(1, 2, 0),
                f.Session(ca::RF_CLOSE)};
    if (name == "login-plain-viewer")
        return {f.Open("viewer", "pw", ca::SCRAMBLE_PLAIN, ca::LEVEL_READ_ONLY), f.Session(ca::RF_NODECNT)};
    if (name == "login-refused") return {f.Open("admin", "wrong", ca::SCRAMBLE_LCG)};
    // The reverse of the usual order: the request arrives while nobody is logged in, and a valid
    // login follows on the same connection.
    if (name == "request-before-login") return {f.Session(ca::RF_NODECNT), login};
    if (name == "requests-plain") {
        // Every command the remote protocol carries beside the firmware requests (the lock
        // travels as RF_LOCK).
        std::vector<Packet> out{login};
        const PlainRequest calls[] = {
            {ca::REQ_DRIVER_VERSION, ca::ACCESS_READ, 0, 0, 16},
            {ca::REQ_OS_INFO, ca::ACCESS_READ, 0, 0, 32},
            {ca::REQ_SYSTEM_INFO, ca::ACCESS_READ, 0, 0, 64},
            {ca::REQ_CONTROLLER_IDENTITY, ca::ACCESS_READ, 0, 0, 64},
            {ca::REQ_DRIVER_STATISTICS, ca::ACCESS_READ, 0, 0, 128},
            {ca::REQ_READ_EVENT, ca::ACCESS_READ, 1, 0, 64},
            {ca::REQ_CONFIG_CHANGED, ca::ACCESS_READ, 0, 0, 0},
            {ca::REQ_SUSPEND_DRIVES, ca::ACCESS_CHANGE, 1, 0, 0},
            {ca::REQ_SUSPEND_CHANNEL, ca::ACCESS_CHANGE, 0, 1, 0},
        };
        for (const PlainRequest& c : calls) out.push_back(f.Request(0, c.record));
        out.push_back(f.Session(ca::RF_CLOSE));
        return out;
    }
    if (name == "requests-firmware") {
        // The block length has to fit the request: one block takes 512 bytes and two blocks take
        // 1024, while the first call asks for 84 bytes and supplies an 84-byte block.
        const FirmwareCall calls[] = {
            {ca::CLASS_FIRMWARE, ca::ACCESS_READ, ca::FirmwareRequest::ForFirmware(0, 84, 0x28, ca::ADDRESS_CONTROLLER),
             84},
            {ca::CLASS_FIRMWARE, ca::ACCESS_CHANGE, ca::FirmwareRequest::ForFirmware(0, 0, 0x3, ca::ADDRESS_CONTROLLER),
             0},
            {ca::CLASS_FIRMWARE, ca::ACCESS_READ, ca::FirmwareRequest::ForBlocks(1, 0, 0, 1), 512},
            {ca::CLASS_FIRMWARE, ca::ACCESS_CHANGE, ca::FirmwareRequest::ForBlocks(2, 0, 8, 2), 1024},
        };
        std::vector<Packet> out{login};
        for (const FirmwareCall& c : calls) out.push_back(f.Request(1, c.record));
        out.push_back(f.Session(ca::RF_CLOSE));
        return out;
    }
    // An unknown name gives no packets, and main would then write an empty seed file without an
    // error. Names in kSeedNames must therefore match the branches above exactly.
    return {};
}

constexpr const char* kSeedNames[] = {"login-lcg-session", "login-ranmar-lock",    "login-plain-viewer",
                                      "login-refused",     "request-before-login", "requests-plain",
                                      "requests-firmware"};

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: remote_fuzz_seeds sockets|netbios DIR   write the seed streams into DIR\n";
    // Comes before the argument count check, which would treat a lone help option as a usage
    // error.
    if (platform::machine::AsksForHelp(argc, argv)) return platform::machine::PrintUsage(kUsage);
    if (argc != 3 || (std::strcmp(argv[1], "sockets") != 0 && std::strcmp(argv[1], "netbios") != 0))
        return platform::machine::UsageError(kUsage);
    const Form form{std::strcmp(argv[1], "netbios") == 0};
    const std::filesystem::path dir = argv[2];
    std::error_code ec;
    // A failure is not reported here. If the directory cannot be used, opening the file below
    // fails and the check after the write catches it.
    std::filesystem::create_directories(dir, ec);
    for (const char* name : kSeedNames) {
        std::string stream;
        for (const Packet& p : Seeds(form, name)) {
            if (form.netbios) {
                // Low byte first: a packet of 300 bytes, 0x012C, is preceded by 2C 01. Sockets
                // packets get no such prefix because they begin with their own length.
                stream += static_cast<char>(p.size() & 0xFF);
                stream += static_cast<char>(p.size() >> 8);
            }
            stream.append(p.begin(), p.end());
        }
        std::ofstream out(dir / (std::string(name) + ".bin"), std::ios::binary | std::ios::trunc);
        out << stream;
        // Flushing before the test brings out errors of data still in the buffer. A file that
        // could not be opened is caught here too, since the stream stays in its failed state.
        if (!out.flush()) {
            std::fprintf(stderr, "remote_fuzz_seeds: cannot write %s\n", (dir / name).c_str());
            // Stops at the first file that fails; seeds written before it stay in the directory.
            return 1;
        }
    }
    return 0;
}
