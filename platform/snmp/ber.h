#pragma once
// BER as SNMP uses it: one-byte tags, definite lengths, INTEGERs, octet strings, NULLs and
// OBJECT IDENTIFIERs. The reader faces the network: every length is checked against what is
// left, long lengths are limited to four octets, nothing is read past the span.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform::snmp {

using Bytes = std::vector<uint8_t>;
using ByteSpan = std::span<const uint8_t>;
using Oid = std::vector<uint32_t>;

namespace tag {
inline constexpr uint8_t Integer = 0x02;
inline constexpr uint8_t OctetString = 0x04;
inline constexpr uint8_t Null = 0x05;
inline constexpr uint8_t ObjectId = 0x06;
inline constexpr uint8_t Sequence = 0x30;
inline constexpr uint8_t IpAddress = 0x40;
inline constexpr uint8_t Counter32 = 0x41;
inline constexpr uint8_t Gauge32 = 0x42;
inline constexpr uint8_t TimeTicks = 0x43;
inline constexpr uint8_t Opaque = 0x44;
inline constexpr uint8_t Counter64 = 0x46;
inline constexpr uint8_t NoSuchObject = 0x80;
inline constexpr uint8_t NoSuchInstance = 0x81;
inline constexpr uint8_t EndOfMibView = 0x82;
}  // namespace tag

// The most sub-identifiers an OBJECT IDENTIFIER may have on the wire.
inline constexpr size_t MaxOidLength = 128;

class BerReader {
public:
    explicit BerReader(ByteSpan data) : data_(data) {}

    bool AtEnd() const { return pos_ == data_.size(); }
    // Reads the next element. False (and nothing consumed) when it is truncated, uses a
    // multi-byte tag, an indefinite length or a length of more than four octets.
    bool Next(uint8_t& tagOut, ByteSpan& content);
    // Next, and its tag must be `expected`.
    bool Expect(uint8_t expected, ByteSpan& content);

private:
    ByteSpan data_;
    size_t pos_ = 0;
};

// Content decoders. Each is false for content that does not fit the target.
bool DecodeInteger32(ByteSpan content, int32_t& out);
bool DecodeUnsigned(ByteSpan content, unsigned bits, uint64_t& out);  // bits: 32 or 64
bool DecodeOid(ByteSpan content, Oid& out);

class BerWriter {
public:
    // Opens a constructed element; End closes the innermost one opened at `mark`.
    size_t Begin(uint8_t tagValue);
    void End(size_t mark);

    void Integer(int64_t value, uint8_t tagValue = tag::Integer);
    void Unsigned(uint8_t tagValue, uint64_t value);
    void Octets(uint8_t tagValue, ByteSpan bytes);
    void Octets(uint8_t tagValue, std::string_view text);
    void Null(uint8_t tagValue = tag::Null);
    // False when the OID cannot be encoded: a first sub-identifier above 2, or a second one
    // of 40 or more under a first of 0 or 1. The empty OID goes out as 0.0, a one-number
    // OID x as x.0.
    bool ObjectId(const Oid& oid);

    const Bytes& Data() const { return out_; }
    Bytes Take() { return std::move(out_); }
    size_t Size() const { return out_.size(); }

private:
    void Length(size_t length);
    Bytes out_;
};

// Bytes a definite length takes.
size_t LengthOfLength(size_t length);

}  // namespace platform::snmp
