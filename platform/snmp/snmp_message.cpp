/*
 * Translates between SNMP messages and BER bytes. DecodeMessage works from the outside in, opening
 * a reader on the content of each nested element and rejecting leftovers at each level. The
 * encoders build the same nesting with Begin and End pairs on one writer and give nullopt if a
 * name or value cannot be written. DecodeValue and EncodeValue both use the tag to choose the
 * member that holds the value, so a new type has to be added to both.
 */
#include "platform/snmp/snmp_message.h"

namespace platform::snmp {

SnmpValue SnmpValue::Exception(uint8_t exceptionTag) {
    SnmpValue v;
    v.tag = exceptionTag;
    return v;
}

SnmpValue SnmpValue::Integer(int32_t value) {
    SnmpValue v;
    v.tag = tag::Integer;
    v.integer = value;
    return v;
}

// The number is not checked against the tag here; EncodeValue later refuses one too wide for a
// 32-bit type.
SnmpValue SnmpValue::Unsigned(uint8_t numberTag, uint64_t value) {
    SnmpValue v;
    v.tag = numberTag;
    v.number = value;
    return v;
}

SnmpValue SnmpValue::String(std::string_view text) {
    SnmpValue v;
    v.tag = tag::OctetString;
    v.octets.assign(text.begin(), text.end());
    return v;
}

SnmpValue SnmpValue::ObjectId(Oid value) {
    SnmpValue v;
    v.tag = tag::ObjectId;
    v.oid = std::move(value);
    return v;
}

namespace {

bool DecodeValue(uint8_t t, ByteSpan content, SnmpValue& out) {
    // Clearing first leaves the members the tag does not use at their defaults, which matters
    // because operator== compares all of them.
    out = SnmpValue();
    out.tag = t;
    switch (t) {
        case tag::Integer: return DecodeInteger32(content, out.integer);
        case tag::OctetString:
        case tag::Opaque: out.octets.assign(content.begin(), content.end()); return true;
        case tag::IpAddress:
            if (content.size() != 4) return false;
            out.octets.assign(content.begin(), content.end());
            return true;
        case tag::Null:
        case tag::NoSuchObject:
        case tag::NoSuchInstance:
        // These four carry their whole meaning in the tag, so any content bytes make the value
        // malformed.
        case tag::EndOfMibView: return content.empty();
        case tag::ObjectId: return DecodeOid(content, out.oid);
        case tag::Counter32:
        case tag::Gauge32:
        case tag::TimeTicks: return DecodeUnsigned(content, 32, out.number);
        case tag::Counter64: return DecodeUnsigned(content, 64, out.number);
        default: return false;
    }
}

bool EncodeValue(BerWriter& w, const SnmpValue& v) {
    switch (v.tag) {
        case tag::Integer: w.Integer(v.integer); return true;
        case tag::OctetString:
        case tag::Opaque: w.Octets(v.tag, ByteSpan(v.octets)); return true;
        case tag::IpAddress:
            if (v.octets.size() != 4) return false;
            w.Octets(v.tag, ByteSpan(v.octets));
            return true;
        case tag::Null:
        case tag::NoSuchObject:
        case tag::NoSuchInstance:
        case tag::EndOfMibView: w.Null(v.tag); return true;
        case tag::ObjectId: return w.ObjectId(v.oid);
        case tag::Counter32:
        case tag::Gauge32:
        case tag::TimeTicks:
            // The member is 64 bits wide for Counter64's sake. 4294967296 is therefore refused as
            // a Counter32 but written as a Counter64.
            if (v.number > 0xFFFFFFFFu) return false;
            w.Unsigned(v.tag, v.number);
            return true;
        case tag::Counter64: w.Unsigned(v.tag, v.number); return true;
        default: return false;
    }
}

// Elements close in reverse order of opening, each End taking what its own Begin returned. A false
// return leaves elements open, so the writer's content must be discarded, as the callers here do.
bool EncodeBindings(BerWriter& w, const std::vector<VarBind>& bindings) {
    size_t list = w.Begin(tag::Sequence);
    for (const VarBind& b : bindings) {
        size_t one = w.Begin(tag::Sequence);
        if (!w.ObjectId(b.name) || !EncodeValue(w, b.value)) return false;
        w.End(one);
    }
    w.End(list);
    return true;
}

}  // namespace

// On any status but Ok, `out` may be partly filled and must not be used.
DecodeStatus DecodeMessage(ByteSpan data, SnmpMessage& out) {
    out = SnmpMessage();
    if (data.size() > MaxMessageSize) return DecodeStatus::Malformed;
    BerReader top(data);
    ByteSpan messageBody;
    if (!top.Expect(tag::Sequence, messageBody) || !top.AtEnd()) return DecodeStatus::Malformed;

    BerReader message(messageBody);
    ByteSpan content;
    int32_t version = 0;
    if (!message.Expect(tag::Integer, content) || !DecodeInteger32(content, version)) return DecodeStatus::Malformed;
    ByteSpan community;
    if (!message.Expect(tag::OctetString, community)) return DecodeStatus::Malformed;
    uint8_t pduType = 0;
    ByteSpan pduBody;
    if (!message.Next(pduType, pduBody) || !message.AtEnd()) return DecodeStatus::Malformed;
    // Comes after the outer framing has been read, so broken framing is Malformed whatever the
    // version. It also comes before the community length and PDU type checks, which therefore
    // apply to v1 and v2c alone.
    if (version != SnmpVersion1 && version != SnmpVersion2c) return DecodeStatus::BadVersion;
    if (community.size() > MaxCommunityLength) return DecodeStatus::Malformed;
    // Leaves 0xA0 to 0xA3 and 0xA5 to 0xA8, the types whose body starts with three integers and a
    // binding list.
    if (pduType < pdu::Get || pduType > pdu::Report || pduType == pdu::TrapV1) return DecodeStatus::Malformed;

    out.version = version;
    out.community.assign(community.begin(), community.end());
    out.pduType = pduType;

    BerReader body(pduBody);
    // GETBULK has its two numbers in the same places, so one loop reads every accepted type. What
    // the numbers may be is left to the caller.
    int32_t* fields[] = {&out.requestId, &out.errorStatus, &out.errorIndex};
    for (int32_t* field : fields) {
        if (!body.Expect(tag::Integer, content) || !DecodeInteger32(content, *field)) return DecodeStatus::Malformed;
    }
    ByteSpan listBody;
    if (!body.Expect(tag::Sequence, listBody) || !body.AtEnd()) return DecodeStatus::Malformed;
    BerReader list(listBody);
    while (!list.AtEnd()) {
        // Tested before the next binding is read: 512 bindings pass and a 513th rejects the
        // message. An empty list is accepted.
        if (out.bindings.size() == MaxBindings) return DecodeStatus::Malformed;
        ByteSpan bindingBody;
        if (!list.Expect(tag::Sequence, bindingBody)) return DecodeStatus::Malformed;
        BerReader binding(bindingBody);
        VarBind vb;
        ByteSpan nameBody, valueBody;
        uint8_t valueTag = 0;
        if (!binding.Expect(tag::ObjectId, nameBody) || !DecodeOid(nameBody, vb.name)) return DecodeStatus::Malformed;
        if (!binding.Next(valueTag, valueBody) || !binding.AtEnd()) return DecodeStatus::Malformed;
        if (!DecodeValue(valueTag, valueBody, vb.value)) return DecodeStatus::Malformed;
        out.bindings.push_back(std::move(vb));
    }
    return DecodeStatus::Ok;
}

// Sets no limit on the size of the result, so a caller has to compare it with MaxMessageSize
// before sending.
std::optional<Bytes> EncodeMessage(const SnmpMessage& m) {
    BerWriter w;
    size_t top = w.Begin(tag::Sequence);
    w.Integer(m.version);
    w.Octets(tag::OctetString, std::string_view(m.community));
    size_t body = w.Begin(m.pduType);
    w.Integer(m.requestId);
    w.Integer(m.errorStatus);
    w.Integer(m.errorIndex);
    if (!EncodeBindings(w, m.bindings)) return std::nullopt;
    w.End(body);
    w.End(top);
    return w.Take();
}

// The v1 trap body has no request id or error fields, so it cannot go through EncodeMessage.
std::optional<Bytes> EncodeTrapV1(const TrapV1Message& t) {
    BerWriter w;
    size_t top = w.Begin(tag::Sequence);
    w.Integer(SnmpVersion1);
    w.Octets(tag::OctetString, std::string_view(t.community));
    size_t body = w.Begin(pdu::TrapV1);
    if (!w.ObjectId(t.enterprise)) return std::nullopt;
    w.Octets(tag::IpAddress, ByteSpan(t.agentAddress));
    w.Integer(t.genericTrap);
    w.Integer(t.specificTrap);
    w.Unsigned(tag::TimeTicks, t.timeStamp);
    if (!EncodeBindings(w, t.bindings)) return std::nullopt;
    w.End(body);
    w.End(top);
    return w.Take();
}

// Measures by encoding into a scratch writer, so it agrees with EncodeBindings. With minimal
// lengths, .1.3.6.1 holding Null takes 2 + 5 + 2 = 9 bytes. The headers of the list and the
// message are not included. Zero is free to mean failure because a real binding has at least its
// own header.
size_t EncodedBindingSize(const VarBind& binding) {
    BerWriter w;
    size_t one = w.Begin(tag::Sequence);
    if (!w.ObjectId(binding.name) || !EncodeValue(w, binding.value)) return 0;
    w.End(one);
    return w.Size();
}

// An empty OID gives empty text.
std::string OidText(const Oid& oid) {
    std::string text;
    for (uint32_t id : oid) {
        text += '.';
        text += std::to_string(id);
    }
    return text;
}

}  // namespace platform::snmp
