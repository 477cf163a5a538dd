/*
 * Composes messages from nested byte strings: Cat joins parts, T wraps them in a tag and length,
 * and Request stacks these into a full message. Tags and lengths are not checked against the
 * content, so a test can swap in a bad element anywhere. Single integers, strings and OIDs come
 * from BerWriter.
 */
#pragma once
// Test helpers that spell BER by hand, so that tests can build well-formed and broken
// messages element by element.

#include "platform/snmp/ber.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform::snmp::testing {

// Characters that are not hex digits are skipped, so "05 00" and "0500" give the same two bytes. A
// lone last digit yields no byte.
inline Bytes Hex(std::string_view text) {
    Bytes out;
    int nibble = -1;
    for (char c : text) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<uint8_t>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// tag, definite length (short or long form), content.
inline Bytes T(uint8_t tagValue, std::initializer_list<Bytes> parts) {
    Bytes content = Cat(parts);
    Bytes out{tagValue};
    size_t n = content.size();
    // 127 bytes still fit the short form. 200 is written as 81 c8 and 300 as 82 01 2c. Content
    // must stay below 65536 bytes, as two length octets are the most written here.
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline Bytes Int(int32_t v) {
    BerWriter w;
    w.Integer(v);
    return w.Take();
}
inline Bytes Str(std::string_view s) {
    BerWriter w;
    w.Octets(tag::OctetString, s);
    return w.Take();
}
inline Bytes OidOf(const Oid& oid) {
    BerWriter w;
    w.ObjectId(oid);
    return w.Take();
}
inline Bytes NullValue() { return Hex("05 00"); }

inline Bytes Binding(const Oid& name, Bytes value) { return T(0x30, {OidOf(name), value}); }

// A whole request: version, community, PDU with request id 77 and the given bindings.
inline Bytes Request(int32_t version, std::string_view community, uint8_t pduType,
                     std::initializer_list<Bytes> bindings, int32_t field2 = 0, int32_t field3 = 0) {
    // The two fields after the request id are error status and error index, or non-repeaters and
    // max-repetitions in a GetBulk.
    return T(0x30, {Int(version), Str(community), T(pduType, {Int(77), Int(field2), Int(field3), T(0x30, bindings)})});
}

}  // namespace platform::snmp::testing
