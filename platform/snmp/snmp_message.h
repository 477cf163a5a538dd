#pragma once
// SNMP v1 and v2c messages: decoding of requests (bounded, strict) and encoding of
// responses, v1 traps and v2c notifications.

#include "platform/snmp/ber.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::snmp {

inline constexpr int32_t SnmpVersion1 = 0;
inline constexpr int32_t SnmpVersion2c = 1;

// The largest message we take or send: the largest UDP payload over IPv4.
inline constexpr size_t MaxMessageSize = 65507;
// Bindings a request may carry, and the longest community.
inline constexpr size_t MaxBindings = 512;
inline constexpr size_t MaxCommunityLength = 255;

namespace pdu {
inline constexpr uint8_t Get = 0xA0;
inline constexpr uint8_t GetNext = 0xA1;
inline constexpr uint8_t Response = 0xA2;
inline constexpr uint8_t Set = 0xA3;
inline constexpr uint8_t TrapV1 = 0xA4;
inline constexpr uint8_t GetBulk = 0xA5;
inline constexpr uint8_t Inform = 0xA6;
inline constexpr uint8_t TrapV2 = 0xA7;
inline constexpr uint8_t Report = 0xA8;
}  // namespace pdu

// Error statuses; 0 to 5 are those of v1.
namespace err {
inline constexpr int32_t NoError = 0;
inline constexpr int32_t TooBig = 1;
inline constexpr int32_t NoSuchName = 2;
inline constexpr int32_t BadValue = 3;
inline constexpr int32_t ReadOnly = 4;
inline constexpr int32_t GenErr = 5;
inline constexpr int32_t NoAccess = 6;
inline constexpr int32_t WrongType = 7;
inline constexpr int32_t WrongLength = 8;
inline constexpr int32_t WrongEncoding = 9;
inline constexpr int32_t WrongValue = 10;
inline constexpr int32_t NoCreation = 11;
inline constexpr int32_t InconsistentValue = 12;
inline constexpr int32_t ResourceUnavailable = 13;
inline constexpr int32_t CommitFailed = 14;
inline constexpr int32_t UndoFailed = 15;
inline constexpr int32_t AuthorizationError = 16;
inline constexpr int32_t NotWritable = 17;
inline constexpr int32_t InconsistentName = 18;
}  // namespace err

// A value as it travels: `tag` says which member holds it.
struct SnmpValue {
    uint8_t tag = tag::Null;
    int32_t integer = 0;  // INTEGER
    uint64_t number = 0;  // Counter32, Gauge32, TimeTicks, Counter64
    Bytes octets;         // OCTET STRING, IpAddress (4 bytes), Opaque
    Oid oid;              // OBJECT IDENTIFIER

    static SnmpValue Null() { return {}; }
    static SnmpValue Exception(uint8_t exceptionTag);
    static SnmpValue Integer(int32_t v);
    static SnmpValue Unsigned(uint8_t numberTag, uint64_t v);
    static SnmpValue String(std::string_view text);
    static SnmpValue ObjectId(Oid v);

    bool IsException() const {
        return tag == tag::NoSuchObject || tag == tag::NoSuchInstance || tag == tag::EndOfMibView;
    }
    bool operator==(const SnmpValue&) const = default;
};

struct VarBind {
    Oid name;
    SnmpValue value;
    bool operator==(const VarBind&) const = default;
};

struct SnmpMessage {
    int32_t version = SnmpVersion1;
    std::string community;
    uint8_t pduType = pdu::Get;
    int32_t requestId = 0;
    // For GETBULK these carry non-repeaters and max-repetitions.
    int32_t errorStatus = 0;
    int32_t errorIndex = 0;
    std::vector<VarBind> bindings;
};

struct TrapV1Message {
    std::string community;
    Oid enterprise;
    std::array<uint8_t, 4> agentAddress{127, 0, 0, 1};
    int32_t genericTrap = 0;
    int32_t specificTrap = 0;
    uint32_t timeStamp = 0;
    std::vector<VarBind> bindings;
};

enum class DecodeStatus {
    Ok,
    Malformed,   // not a well-formed SNMP message, or over our limits
    BadVersion,  // well-formed, but neither v1 nor v2c
};

// Decodes one message of any PDU type (the caller decides what to serve). The trap PDU of
// v1 has another shape and is refused as Malformed.
DecodeStatus DecodeMessage(ByteSpan data, SnmpMessage& out);

// Encodes; nullopt when a value cannot be put on the wire (an OID the BER cannot carry,
// an unknown tag).
std::optional<Bytes> EncodeMessage(const SnmpMessage& message);
std::optional<Bytes> EncodeTrapV1(const TrapV1Message& trap);

// Bytes one binding takes inside the binding list; 0 when it cannot be encoded.
size_t EncodedBindingSize(const VarBind& binding);

// Dotted text of an OID for logs (".1.3.6.1").
std::string OidText(const Oid& oid);

}  // namespace platform::snmp
