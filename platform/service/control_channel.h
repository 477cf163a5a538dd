#pragma once
// The local channel between a service program's dispatcher and its controller (svcctl's
// supervisor, or the in-process manager of tests): a SOCK_SEQPACKET socket, one message
// per packet, fields little-endian. The controller hands one end to the service program
// as file descriptor kServiceChannelFd and names it in the environment variable
// kServiceChannelVariable; a program started any other way finds no channel.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service_types.h"

namespace platform::service {

inline constexpr const char* kServiceChannelVariable = "RAIDSUITE_SERVICE_CHANNEL";
inline constexpr int kServiceChannelFd = 3;
inline constexpr size_t kMaxChannelMessage = 8192;

enum class MessageKind : uint32_t {
    // service -> controller
    Hello = 1,    // strings: the service names of the dispatch table
    Handler = 2,  // a: 1 for an extended handler
    Status = 3,   // status
    Result = 4,   // a: control sequence, b: the handler's result
    // controller -> service
    Start = 10,    // strings: the arguments of ServiceMain (the service name first)
    Control = 11,  // a: sequence, b: code, c: event type, device: event data
    // svcctl -> its supervisor (which answers with Status and Result)
    Query = 20,     // the current status
    WaitExit = 21,  // a Result (b: the program's exit code) once the program has ended
    Kill = 22,      // end the program at once
};

struct ChannelMessage {
    MessageKind kind = MessageKind::Hello;
    uint32_t a = 0, b = 0, c = 0;
    ServiceStatus status;
    DeviceEventData device;
    std::vector<std::string> strings;
};

std::vector<uint8_t> EncodeMessage(const ChannelMessage& m);
// Strict and bounded: unknown kinds, short packets and trailing bytes are refused.
bool DecodeMessage(const uint8_t* data, size_t size, ChannelMessage& out);

// One packet each; false when the peer is gone or the packet is malformed.
bool SendMessage(int fd, const ChannelMessage& m);
// Waits at most timeoutMs (-1: no limit) for a packet. nullopt with `closed` set when the
// peer is gone, without it on a timeout or a malformed packet (then `malformed` is set).
std::optional<ChannelMessage> ReceiveMessage(int fd, int timeoutMs, bool* closed, bool* malformed = nullptr);

}  // namespace platform::service
