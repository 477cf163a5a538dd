/*
 * Carries values between the tagged form and the SNMP service's AsnAny. The type tag decides which
 * one value field counts. FromAsnAny copies a service value in, while ToAsnAny builds a service
 * value with its own memory for octet strings and hands it over only when complete.
 */
#include "snmpagent/mib_value.h"

#include <cstring>

namespace snmpagent {

CMibValue::CMibValue(int32_t value) : type(Integer), intValue(value) {}

// A type outside these three leaves the defaults in place: Integer with 5 gives type NoValue and
// uintValue 0, so the number is dropped.
CMibValue::CMibValue(Type numericType, uint32_t value) {
    if (numericType == Counter32 || numericType == Gauge32 || numericType == TimeTicks) {
        type = numericType;
        uintValue = value;
    }
}

CMibValue::CMibValue(const CMibOid& value) : type(ObjectIdentifier), oid(value) {}

CMibValue::CMibValue(std::string_view text) : type(OctetString), string(text) {}

bool CMibValue::ToAsnAny(AsnAny* out) const {
    if (!out) return false;
    if (type == NoValue) return true;
    // Built apart from `out`, so that a failed allocation returns false with the old value of
    // `out` still whole.
    AsnAny fresh;
    std::memset(&fresh, 0, sizeof fresh);
    switch (type) {
        case Integer:
            fresh.asnType = ASN_INTEGER;
            fresh.asnValue.number = intValue;
            break;
        case Counter32:
            fresh.asnType = ASN_COUNTER32;
            fresh.asnValue.counter = uintValue;
            break;
        case Gauge32:
            fresh.asnType = ASN_GAUGE32;
            fresh.asnValue.gauge = uintValue;
            break;
        case TimeTicks:
            fresh.asnType = ASN_TIMETICKS;
            fresh.asnValue.ticks = uintValue;
            break;
        case OctetString: {
            fresh.asnType = ASN_OCTETSTRING;
            auto* bytes = static_cast<BYTE*>(SnmpUtilMemAlloc(static_cast<UINT>(string.size())));
            if (!bytes) return false;
            std::memcpy(bytes, string.data(), string.size());
            fresh.asnValue.string.stream = bytes;
            fresh.asnValue.string.length = static_cast<UINT>(string.size());
            // Marks the bytes as allocated, so that SnmpUtilAsnAnyFree releases them with the
            // value.
            fresh.asnValue.string.dynamic = TRUE;
            break;
        }
        case ObjectIdentifier:
            fresh.asnType = ASN_OBJECTIDENTIFIER;
            if (!oid.ToAsnOid(&fresh.asnValue.object)) return false;
            break;
        default: return true;
    }
    // The old value goes only now, when nothing can fail any more; the assignment then passes
    // ownership of the new memory to `out`.
    SnmpUtilAsnAnyFree(out);
    *out = fresh;
    return true;
}

// Starts from an empty value, so that no field of an earlier conversion survives a change of type.
void CMibValue::FromAsnAny(const AsnAny& in) {
    *this = CMibValue();
    switch (in.asnType) {
        case ASN_INTEGER:
            type = Integer;
            intValue = in.asnValue.number;
            break;
        case ASN_COUNTER32:
            type = Counter32;
            uintValue = in.asnValue.counter;
            break;
        case ASN_GAUGE32:
            type = Gauge32;
            uintValue = in.asnValue.gauge;
            break;
        case ASN_TIMETICKS:
            type = TimeTicks;
            uintValue = in.asnValue.ticks;
            break;
        case ASN_OCTETSTRING:
            type = OctetString;
            // An empty or null stream still gives an OctetString, with no bytes, rather than no
            // value.
            if (in.asnValue.string.stream && in.asnValue.string.length > 0)
                string.assign(reinterpret_cast<const char*>(in.asnValue.string.stream), in.asnValue.string.length);
            break;
        case ASN_OBJECTIDENTIFIER:
            type = ObjectIdentifier;
            oid.FromAsnOid(in.asnValue.object);
            break;
        default: break;
    }
}

}  // namespace snmpagent
