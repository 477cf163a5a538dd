#pragma once
// Stand-in for NetBIOS: network control blocks submitted to a LAN adapter. Each simulated
// machine has one adapter, LANA 0. Names live in a table shared by the machines that name
// one segment directory; datagrams travel over UDP and sessions over TCP, on loopback.
//
// The machine's file "netbios" (all keys optional, '#' starts a comment):
//   segment = DIR        the shared name table (default: the machine's own netbios-segment)
//   address = 127.0.0.N  the adapter's loopback address (default 127.0.0.1)
//   computer = NAME      the computer name in the adapter's name table (default the host's)

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::netbios {

inline constexpr size_t NCBNAMSZ = 16;
using NetbiosName = std::array<uint8_t, NCBNAMSZ>;

// Commands; ASYNCH added makes a command asynchronous.
inline constexpr uint8_t NCBCALL = 0x10, NCBLISTEN = 0x11, NCBHANGUP = 0x12, NCBSEND = 0x14, NCBRECV = 0x15;
inline constexpr uint8_t NCBDGSEND = 0x20, NCBDGRECV = 0x21;
inline constexpr uint8_t NCBADDNAME = 0x30, NCBDELNAME = 0x31, NCBRESET = 0x32, NCBASTAT = 0x33, NCBCANCEL = 0x35;
inline constexpr uint8_t NCBADDGRNAME = 0x36, NCBENUM = 0x37;
inline constexpr uint8_t ASYNCH = 0x80;

// Return codes.
inline constexpr uint8_t NRC_GOODRET = 0x00;
inline constexpr uint8_t NRC_BUFLEN = 0x01;     // buffer length or address wrong
inline constexpr uint8_t NRC_ILLCMD = 0x03;     // unknown command
inline constexpr uint8_t NRC_CMDTMO = 0x05;     // timed out
inline constexpr uint8_t NRC_INCOMP = 0x06;     // message incomplete: the buffer was too small
inline constexpr uint8_t NRC_SNUMOUT = 0x08;    // no such session
inline constexpr uint8_t NRC_NORES = 0x09;      // no resource
inline constexpr uint8_t NRC_SCLOSED = 0x0A;    // session closed
inline constexpr uint8_t NRC_CMDCAN = 0x0B;     // command cancelled
inline constexpr uint8_t NRC_DUPNAME = 0x0D;    // name already in the local table
inline constexpr uint8_t NRC_NAMTFUL = 0x0E;    // name table full
inline constexpr uint8_t NRC_ACTSES = 0x0F;     // name has active sessions (deleted on close)
inline constexpr uint8_t NRC_LOCTFUL = 0x11;    // session table full
inline constexpr uint8_t NRC_ILLNN = 0x13;      // no such name number
inline constexpr uint8_t NRC_NOCALL = 0x14;     // nobody listens for that name
inline constexpr uint8_t NRC_NOWILD = 0x15;     // '*' or a zero first byte is no name
inline constexpr uint8_t NRC_INUSE = 0x16;      // name registered elsewhere
inline constexpr uint8_t NRC_NAMERR = 0x17;     // name deleted
inline constexpr uint8_t NRC_SABORT = 0x18;     // session ended abnormally
inline constexpr uint8_t NRC_BRIDGE = 0x23;     // no such adapter
inline constexpr uint8_t NRC_CANOCCR = 0x24;    // nothing to cancel
inline constexpr uint8_t NRC_ENVNOTDEF = 0x34;  // adapter not reset
inline constexpr uint8_t NRC_PENDING = 0xFF;

inline constexpr uint8_t MAX_LANA = 254;
inline constexpr uint16_t MAX_DATAGRAM = 512;
inline constexpr size_t MAX_NAMES = 16;  // per adapter, number 1 is the computer name
inline constexpr size_t MAX_SESSIONS = 64;
inline constexpr uint8_t NAME_FLAGS_GROUP = 0x80;
inline constexpr uint8_t NAME_REGISTERED = 0x04;

// ADAPTER STATUS: a 60-byte head (adapter address at 0, name count u16 at 58), then 18
// bytes a name (16 name bytes, its number, its flags).
inline constexpr size_t ADAPTER_STATUS_SIZE = 60;
inline constexpr size_t ADAPTER_STATUS_ADDRESS_AT = 0;
inline constexpr size_t ADAPTER_STATUS_ADDRESS_SIZE = 6;
inline constexpr size_t ADAPTER_STATUS_NAME_COUNT_AT = 58;
inline constexpr size_t NAME_BUFFER_SIZE = 18;
inline constexpr size_t NAME_BUFFER_SUFFIX_AT = 15;  // the 16th name byte
inline constexpr size_t NAME_BUFFER_FLAGS_AT = 17;
// ENUM: u8 count, then the LANA numbers.

struct NCB {
    uint8_t command = 0;
    uint8_t retcode = 0;
    uint8_t lsn = 0;  // local session number
    uint8_t num = 0;  // name number (ADD NAME's answer; RECEIVE DATAGRAM: 0xFF any)
    uint8_t* buffer = nullptr;
    uint16_t length = 0;
    NetbiosName callname{};
    NetbiosName name{};
    uint8_t rto = 0;  // receive timeout in 500 ms units, 0 none
    uint8_t sto = 0;  // send timeout
    uint8_t lana_num = 0;
    std::atomic<uint8_t> cmd_cplt{0};  // NRC_PENDING until an asynchronous command completes
    NCB* cancelTarget = nullptr;       // CANCEL: the command to cancel (the buffer on Windows)
};

// Submits the command. Synchronous: its return code. Asynchronous: NRC_GOODRET once it is
// under way (then poll cmd_cplt), or the code of a command refused at once.
uint8_t Netbios(NCB& ncb);

// A blank-padded 16-byte name from text (cut at 15 characters, the 16th byte `suffix`).
NetbiosName MakeName(std::string_view text, uint8_t suffix = ' ');
std::string NameText(const NetbiosName& name);  // without the padding

}  // namespace platform::netbios
