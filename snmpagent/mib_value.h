#pragma once
// CMibValue: a tagged SNMP value as the agent's group handlers fill it: an integer, an
// unsigned number (Counter32, Gauge32, TimeTicks), an octet string or an object identifier.

#include "platform/snmp/snmp_api.h"
#include "snmpagent/mib_oid.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace snmpagent {

class CMibValue {
public:
    enum Type : uint8_t {
        Integer = 0,
        Counter32 = 1,
        Gauge32 = 2,
        TimeTicks = 3,
        OctetString = 4,
        ObjectIdentifier = 5,
        NoValue = 0xFF,
    };

    CMibValue() = default;  // no value
    explicit CMibValue(int32_t value);
    // Counter32, Gauge32 or TimeTicks; NoValue (or any other type) gives no value.
    CMibValue(Type numericType, uint32_t value);
    explicit CMibValue(const CMibOid& value);
    explicit CMibValue(std::string_view text);
    explicit CMibValue(const char* text) : CMibValue(std::string_view(text ? text : "")) {}

    // Writes the value into a service value. What `out` held before is freed: `out` must be
    // zeroed or hold a value from the utility functions. No value leaves `out` untouched.
    // False when out of memory.
    bool ToAsnAny(AsnAny* out) const;
    // Any service type other than INTEGER, OCTET STRING, OBJECT IDENTIFIER, Counter32,
    // Gauge32 and TimeTicks (NULL included) gives no value.
    void FromAsnAny(const AsnAny& in);

    Type type = NoValue;
    int32_t intValue = 0;
    uint32_t uintValue = 0;
    CMibOid oid;
    std::string string;  // the bytes of an OCTET STRING, kept whole (zero bytes included)
};

}  // namespace snmpagent
