/*
 * Turns an Ask into request bytes, passes them straight to CSnmpEngine::HandleDatagram with no
 * socket between, and decodes the reply. Send also checks the parts of a reply that must repeat
 * the request, which leaves status and bindings to the caller.
 */
#pragma once
// Test side of a request: builds one, hands it to the engine, decodes the answer.

#include "platform/snmp/snmp_engine.h"
#include "platform/snmp/snmp_message.h"

#include <gtest/gtest.h>

#include <optional>

namespace platform::snmp::testing {

inline const Oid kTestView{1, 3, 6, 1, 4, 1, 54321, 999, 1};

inline Oid Sub(std::initializer_list<uint32_t> tail) {
    Oid oid = kTestView;
    oid.insert(oid.end(), tail);
    return oid;
}

struct Ask {
    int32_t version = SnmpVersion2c;
    std::string community = "public";
    uint8_t pduType = pdu::Get;
    std::vector<VarBind> bindings;
    int32_t field2 = 0;  // non-repeaters for GETBULK
    int32_t field3 = 0;  // max-repetitions for GETBULK
};

inline std::vector<VarBind> Names(std::initializer_list<Oid> names) {
    std::vector<VarBind> out;
    // A request that reads carries Null in the place of the value.
    for (const Oid& n : names) out.push_back({n, SnmpValue::Null()});
    return out;
}

inline Bytes Encode(const Ask& ask, int32_t requestId = 4711) {
    SnmpMessage m;
    m.version = ask.version;
    m.community = ask.community;
    m.pduType = ask.pduType;
    m.requestId = requestId;
    // GETBULK has its two counts where the other PDUs have error-status and error-index, so the
    // same two message fields carry them.
    m.errorStatus = ask.field2;
    m.errorIndex = ask.field3;
    m.bindings = ask.bindings;
    return EncodeMessage(m).value();
}

// The decoded response; nullopt when the engine sent nothing.
inline std::optional<SnmpMessage> Send(CSnmpEngine& engine, const Ask& ask) {
    // Uses the default request id, which the check of the response below expects to come back.
    Bytes request = Encode(ask);
    std::optional<Bytes> answer = engine.HandleDatagram(request);
    if (!answer) return std::nullopt;
    SnmpMessage response;
    EXPECT_EQ(DecodeMessage(*answer, response), DecodeStatus::Ok);
    EXPECT_EQ(response.pduType, pdu::Response);
    EXPECT_EQ(response.requestId, 4711);
    EXPECT_EQ(response.version, ask.version);
    EXPECT_EQ(response.community, ask.community);
    return response;
}

}  // namespace platform::snmp::testing
