/*
 * Supplies the agent, settings, starting requests and property check that the fuzz drivers share.
 * Seeds builds valid datagrams, and whatever a driver makes of them goes to CheckOneInput, which
 * tests decoding and encoding alone before passing the same bytes to the engine. The engine's
 * questions to its agent end in Query, answered here from a map. That map outlives a single
 * datagram, so an accepted Set changes what later requests read.
 */
#include "snmp_fuzz_harness.h"

#include "platform/snmp/snmp_message.h"

namespace platform::snmp::fuzz {

namespace {

const Oid kBase{1, 3, 6, 1, 4, 1, 54321, 999, 1};

Oid Sub(std::initializer_list<uint32_t> tail) {
    Oid oid = kBase;
    oid.insert(oid.end(), tail);
    return oid;
}

}  // namespace

// The values are chosen to stretch the encoder: 4000000000 does not fit a signed 32-bit integer,
// and 1 << 40 does not fit 32 bits at all.
CMemoryAgent::CMemoryAgent() : views_{kBase} {
    values_[Sub({1, 0})] = SnmpValue::String("fuzz agent");
    values_[Sub({2, 0})] = SnmpValue::Integer(42);
    values_[Sub({3, 0})] = SnmpValue::Unsigned(tag::Gauge32, 4000000000u);
    values_[Sub({4, 0})] = SnmpValue::Unsigned(tag::TimeTicks, 100);
    values_[Sub({5, 0})] = SnmpValue::Unsigned(tag::Counter32, 7);
    values_[Sub({6, 0})] = SnmpValue::ObjectId({1, 3, 6, 1});
    // Three rows of one column give GetNext neighbours to walk. Nothing lives under 8, so the step
    // after row 3 lands on 9.0.
    for (uint32_t row = 1; row <= 3; ++row)
        values_[Sub({7, 1, 3, row})] = SnmpValue::Integer(static_cast<int32_t>(row));
    values_[Sub({9, 0})] = SnmpValue::Unsigned(tag::Counter64, 1ull << 40);
}

// Works through the bindings in order and stops at the first failure. Even then it returns true:
// the failure travels in errorStatus and errorIndex.
bool CMemoryAgent::Query(uint8_t pduType, std::vector<VarBind>& bindings, int32_t& errorStatus, int32_t& errorIndex) {
    errorStatus = 0;
    errorIndex = 0;
    for (size_t i = 0; i < bindings.size(); ++i) {
        VarBind& b = bindings[i];
        auto fail = [&](int32_t status) {
            errorStatus = status;
            // The index counts from 1, so a bad second binding (i = 1) reports 2, and 0 stays free
            // for "no error".
            errorIndex = static_cast<int32_t>(i + 1);
            return true;
        };
        if (pduType == pdu::Get) {
            auto it = values_.find(b.name);
            if (it == values_.end()) return fail(err::NoSuchName);
            b.value = it->second;
        } else if (pduType == pdu::GetNext) {
            // The name asked for need not exist. upper_bound gives the first instance strictly
            // after it, so repeated GetNext calls move forward.
            auto it = values_.upper_bound(b.name);
            if (it == values_.end()) {
                // Past the last instance the answer is a name just outside the view, ending in
                // 999.2 instead of 999.1, which tells the caller that the walk has left this
                // subtree.
                Oid past = kBase;
                ++past.back();
                b = {past, SnmpValue::Null()};
            } else {
                b = {it->first, it->second};
            }
        } else if (pduType == pdu::Set) {
            auto it = values_.find(b.name);
            if (it == values_.end()) return fail(err::NoSuchName);
            if (it->second.tag != b.value.tag) return fail(err::BadValue);
        } else {
            return fail(err::GenErr);
        }
    }
    // Values are stored only after every binding has passed, so a refused Set changes nothing.
    // Each name is known to exist by now, so no instance is added, and of two bindings with the
    // same name the later wins.
    if (pduType == pdu::Set)
        for (const VarBind& b : bindings) values_[b.name] = b.value;
    return true;
}

SnmpHostSettings FuzzSettings() {
    SnmpHostSettings s;
    s.communities = {{"public", CommunityAccess::ReadOnly}, {"private", CommunityAccess::ReadWrite}};
    return s;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    // f2 and f3 fill the two integers after the request id. They are error status and index in
    // most PDUs, but non-repeaters and max-repetitions in GetBulk.
    auto add = [&](int32_t version, const char* community, uint8_t type, std::vector<VarBind> bindings, int32_t f2 = 0,
                   int32_t f3 = 0) {
        SnmpMessage m;
        m.version = version;
        m.community = community;
        m.pduType = type;
        m.requestId = 0x1234;
        m.errorStatus = f2;
        m.errorIndex = f3;
        m.bindings = std::move(bindings);
        // value() throws if a seed cannot be encoded, so a broken seed stops the run at once.
        seeds.push_back(EncodeMessage(m).value());
    };
    std::vector<VarBind> names = {
        {Sub({1, 0}), SnmpValue::Null()}, {Sub({7, 1, 3, 2}), SnmpValue::Null()}, {Sub({9, 0}), SnmpValue::Null()}};
    for (int32_t v : {SnmpVersion1, SnmpVersion2c}) {
        add(v, "public", pdu::Get, names);
        add(v, "public", pdu::GetNext, {{kBase, SnmpValue::Null()}});
        add(v, "private", pdu::Set,
            {{Sub({2, 0}), SnmpValue::Integer(-7)},
             {Sub({1, 0}), SnmpValue::String("x")},
             {Sub({6, 0}), SnmpValue::ObjectId({1, 3, 6, 1, 4, 1, 4294967295u})},
             {Sub({3, 0}), SnmpValue::Unsigned(tag::Gauge32, 0xFFFFFFFFu)}});
    }
    add(SnmpVersion2c, "public", pdu::GetBulk, {{Sub({1}), SnmpValue::Null()}, {Sub({7}), SnmpValue::Null()}}, 1, 20);
    SnmpValue ip;
    ip.tag = tag::IpAddress;
    ip.octets = {127, 0, 0, 1};
    // The second binding offers an IpAddress where the memory agent holds a Counter32. Query
    // answers BadValue with index 2, and 9.0 keeps its old value.
    add(SnmpVersion2c, "private", pdu::Set,
        {{Sub({9, 0}), SnmpValue::Unsigned(tag::Counter64, 5)},
         {Sub({5, 0}), ip},
         {Sub({4, 0}), SnmpValue::Unsigned(tag::TimeTicks, 1)}});
    return seeds;
}

// Decoding comes first because the checks on the answer compare it with the decoded request id and
// binding count.
std::string CheckOneInput(CSnmpEngine& engine, ByteSpan datagram) {
    SnmpMessage decoded;
    if (DecodeMessage(datagram, decoded) == DecodeStatus::Ok) {
        std::optional<Bytes> again = EncodeMessage(decoded);
        if (!again) return "an accepted message does not encode again";
        SnmpMessage twice;
        if (DecodeMessage(*again, twice) != DecodeStatus::Ok) return "a re-encoded message does not decode";
        if (twice.bindings != decoded.bindings || twice.community != decoded.community ||
            twice.requestId != decoded.requestId || twice.pduType != decoded.pduType)
            return "a re-encoded message decodes differently";
    }
    std::optional<Bytes> answer = engine.HandleDatagram(datagram);
    // Silence is a valid outcome, whether or not the datagram decoded.
    if (!answer) return {};
    if (answer->size() > MaxMessageSize) return "an answer larger than a datagram";
    SnmpMessage response;
    if (DecodeMessage(*answer, response) != DecodeStatus::Ok) return "an answer that does not decode";
    if (response.pduType != pdu::Response) return "an answer that is not a response";
    if (response.requestId != decoded.requestId) return "an answer with another request id";
    if (response.errorStatus < 0 || response.errorStatus > err::InconsistentName) return "an unknown error status";
    // For a request with three bindings, 0 to 3 are accepted: 0 names no binding and 3 is the last
    // one.
    if (response.errorIndex < 0 || static_cast<size_t>(response.errorIndex) > decoded.bindings.size())
        return "an error index outside the request";
    return {};
}

}  // namespace platform::snmp::fuzz
