/*
 * Answers SNMP requests by turning one datagram into one response, or into none when the request
 * is to be dropped. HandleDatagram decodes the message, looks up its community and passes it to
 * the handler for its PDU type. The handlers query the agent and return an outcome of status,
 * index and bindings. GETNEXT and GETBULK share one search that walks the agent's regions in
 * order. The outcome is then encoded, with genErr and tooBig replies as fallbacks, while counters
 * record what became of the datagram.
 */
#include "platform/snmp/snmp_engine.h"

#include <algorithm>

namespace platform::snmp {

namespace {

// GETNEXT steps over values v1 cannot carry (Counter64); bounded so that an agent full of
// them cannot hold a request for long.
constexpr int MaxSkippedSteps = 64;

// Leaves out untouched on failure, so the caller can change the message and encode again into the
// same buffer.
bool Encode(const SnmpMessage& message, Bytes& out) {
    std::optional<Bytes> bytes = EncodeMessage(message);
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
}

}  // namespace

// Gives the first OID after everything under view, as an exclusive upper bound: 1.3.6 ends at
// 1.3.7, and 1.3.4294967295 at 1.4, because the last number cannot be raised. An empty result
// means there is no upper bound.
Oid ViewEnd(const Oid& view) {
    Oid end = view;
    while (!end.empty() && end.back() == 0xFFFFFFFFu) end.pop_back();
    if (!end.empty()) ++end.back();
    return end;
}

// A name equal to the prefix counts as well. The size test must come first, or std::equal would
// read past the end of a shorter name.
bool HasPrefix(const Oid& name, const Oid& prefix) {
    return prefix.size() <= name.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

CSnmpEngine::CSnmpEngine(const SnmpHostSettings& settings, CAgentLink& agent, size_t maxResponseSize)
    : settings_(settings), agent_(agent), maxResponseSize_(std::min(maxResponseSize, MaxMessageSize)) {}

bool CSnmpEngine::InView(const Oid& name) const {
    for (const Oid& view : agent_.Views())
        if (HasPrefix(name, view)) return true;
    return false;
}

// Maps an agent's status to one the manager's version knows. A status outside the known range
// becomes genErr. The PDU type matters only for v1 statuses sent to a v2c manager.
int32_t CSnmpEngine::ForVersion(int32_t status, uint8_t pduType, int32_t version) const {
    if (status < err::NoError || status > err::InconsistentName) return err::GenErr;
    if (status > err::GenErr) {
        // An SNMPv2 status of the agent: a v2c manager gets it as it is, a v1 manager the
        // v1 status it stands for (RFC 3584, 4.4).
        if (version != SnmpVersion1) return status;
        switch (status) {
            case err::WrongValue:
            case err::WrongEncoding:
            case err::WrongType:
            case err::WrongLength:
            case err::InconsistentValue: return err::BadValue;
            case err::NoAccess:
            case err::NotWritable:
            case err::NoCreation:
            case err::InconsistentName:
            case err::AuthorizationError: return err::NoSuchName;
            default: return err::GenErr;
        }
    }
    if (version == SnmpVersion1) return status;
    // v2c reports a missing or read-only object in a SET with its own, finer statuses. For the
    // other requests a v1 status such as noSuchName has no counterpart here and becomes genErr.
    switch (status) {
        case err::NoError:
        case err::TooBig:
        case err::GenErr: return status;
        case err::NoSuchName: return pduType == pdu::Set ? err::NoCreation : err::GenErr;
        case err::BadValue: return pduType == pdu::Set ? err::WrongValue : err::GenErr;
        case err::ReadOnly: return pduType == pdu::Set ? err::NotWritable : err::GenErr;
        default: return err::GenErr;
    }
}

// Puts the request's own bindings in the outcome, so nothing gathered so far gets out. Set also
// uses it with noError, since a successful SET echoes the request.
CSnmpEngine::Outcome CSnmpEngine::Failure(const SnmpMessage& request, int32_t status, int32_t index) const {
    Outcome out;
    out.status = status;
    out.index = index;
    out.bindings = request.bindings;
    return out;
}

// Bindings outside the agent's regions are settled without asking it. The rest are sent in one
// query, and pending holds their positions in the request. For v1 the first binding that cannot be
// answered fails the whole request; for v2c it only gets an exception value.
CSnmpEngine::Outcome CSnmpEngine::Get(const SnmpMessage& request) {
    const bool v1 = request.version == SnmpVersion1;
    Outcome out;
    out.bindings = request.bindings;
    std::vector<size_t> pending;
    for (size_t i = 0; i < out.bindings.size(); ++i) {
        out.bindings[i].value = SnmpValue::Null();
        if (InView(out.bindings[i].name)) {
            pending.push_back(i);
        } else if (v1) {
            return Failure(request, err::NoSuchName, static_cast<int32_t>(i + 1));
        } else {
            out.bindings[i].value = SnmpValue::Exception(tag::NoSuchObject);
        }
    }
    // A v2c GET answers every binding: one the agent does not have becomes noSuchInstance
    // (noSuchObject when the agent says its object is missing too) and the others are asked
    // again. Each round removes one binding, so this ends.
    while (!pending.empty()) {
        std::vector<VarBind> ask;
        for (size_t i : pending) ask.push_back({out.bindings[i].name, SnmpValue::Null()});
        int32_t status = 0, index = 0;
        if (!agent_.Query(pdu::Get, ask, status, index))
            return Failure(request, err::GenErr, static_cast<int32_t>(pending.front() + 1));
        bool indexValid = index >= 1 && static_cast<size_t>(index) <= pending.size();
        if (status == err::NoError) {
            // ask runs parallel to pending, which relies on Query keeping the number and order of
            // the bindings. v1 has no Counter64, so such a value counts as a missing name.
            for (size_t k = 0; k < pending.size(); ++k) {
                if (v1 && ask[k].value.tag == tag::Counter64)
                    return Failure(request, err::NoSuchName, static_cast<int32_t>(pending[k] + 1));
                out.bindings[pending[k]].value = std::move(ask[k].value);
            }
            break;
        }
        if (!indexValid) return Failure(request, ForVersion(status, pdu::Get, request.version), 0);
        // The agent's index counts within ask, not within the request. With three bindings and the
        // second outside the regions, pending is {0, 2}; an agent index of 2 gives k = 1 and
        // position 3.
        size_t k = static_cast<size_t>(index - 1);
        int32_t position = static_cast<int32_t>(pending[k] + 1);
        if (status != err::NoSuchName || v1)
            return Failure(request, ForVersion(status, pdu::Get, request.version), position);
        // Read before the erase below, while k still matches both ask and pending.
        const bool noObject = ask[k].value.tag == tag::NoSuchObject;
        out.bindings[pending[k]].value = SnmpValue::Exception(noObject ? tag::NoSuchObject : tag::NoSuchInstance);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return out;
}

// Finds the first binding after name across all regions. It depends on Views being in increasing
// order, and on vector comparison being lexicographic, which is OID order. An error status is
// returned as the agent gave it; callers pass it through ForVersion.
CSnmpEngine::NextResult CSnmpEngine::NextOf(const Oid& name, bool v1) {
    NextResult result;
    for (const Oid& view : agent_.Views()) {
        Oid end = ViewEnd(view);
        if (!end.empty() && !(name < end)) continue;  // the whole region lies before the name
        // A name that lies before the region is moved up to its start, so the agent is asked only
        // about OIDs it serves. Within the region the name is used as it is.
        Oid ask = name < view ? view : name;
        for (int step = 0; step < MaxSkippedSteps; ++step) {
            std::vector<VarBind> one{{ask, SnmpValue::Null()}};
            int32_t status = 0, index = 0;
            if (!agent_.Query(pdu::GetNext, one, status, index)) {
                result.kind = NextKind::Error;
                result.status = err::GenErr;
                return result;
            }
            if (status == err::NoSuchName) break;  // the agent's region has ended
            if (status != err::NoError) {
                result.kind = NextKind::Error;
                result.status = status;
                return result;
            }
            VarBind& got = one.front();
            // A name outside the region, or one that does not advance, ends the region.
            if (!HasPrefix(got.name, view) || !(ask < got.name)) break;
            // Continues from the skipped name. The check above has shown that it advances, so the
            // steps cannot go round in a circle.
            if (v1 && got.value.tag == tag::Counter64) {
                ask = got.name;
                continue;
            }
            if (got.value.IsException()) break;
            result.kind = NextKind::Found;
            result.binding = std::move(got);
            return result;
        }
    }
    result.kind = NextKind::End;
    return result;
}

// Each binding is searched for on its own. Running off the last region is an error in v1, but in
// v2c it gives endOfMibView under the requested name.
CSnmpEngine::Outcome CSnmpEngine::GetNext(const SnmpMessage& request) {
    const bool v1 = request.version == SnmpVersion1;
    Outcome out;
    for (size_t i = 0; i < request.bindings.size(); ++i) {
        const Oid& name = request.bindings[i].name;
        NextResult next = NextOf(name, v1);
        int32_t position = static_cast<int32_t>(i + 1);
        if (next.kind == NextKind::Error)
            return Failure(request, ForVersion(next.status, pdu::GetNext, request.version), position);
        if (next.kind == NextKind::End) {
            if (v1) return Failure(request, err::NoSuchName, position);
            out.bindings.push_back({name, SnmpValue::Exception(tag::EndOfMibView)});
        } else {
            out.bindings.push_back(std::move(next.binding));
        }
    }
    return out;
}

// In a GETBULK the two error fields carry non-repeaters and max-repetitions; negative values count
// as 0. With three bindings, 1 and 10, the first name is looked up once and the other two up to
// ten times each, at most 21 bindings.
CSnmpEngine::Outcome CSnmpEngine::GetBulk(const SnmpMessage& request, size_t budget) {
    const size_t n = request.bindings.size();
    const size_t nonRepeaters =
        static_cast<size_t>(std::clamp<int64_t>(request.errorStatus, 0, static_cast<int64_t>(n)));
    const size_t maxRepetitions = static_cast<size_t>(std::clamp<int64_t>(request.errorIndex, 0, MaxBulkBindings));
    Outcome out;
    size_t used = 0;
    // A refusal ends the response with what it already holds. That is how GETBULK stays within the
    // size limit by being cut short, instead of failing with tooBig.
    auto add = [&](VarBind binding) {
        size_t size = EncodedBindingSize(binding);
        if (size == 0 || used + size > budget || out.bindings.size() == MaxBulkBindings) return false;
        used += size;
        out.bindings.push_back(std::move(binding));
        return true;
    };
    for (size_t i = 0; i < nonRepeaters; ++i) {
        const Oid& name = request.bindings[i].name;
        NextResult next = NextOf(name, false);
        if (next.kind == NextKind::Error)
            return Failure(request, ForVersion(next.status, pdu::GetBulk, request.version),
                           static_cast<int32_t>(i + 1));
        VarBind binding = next.kind == NextKind::Found ? std::move(next.binding)
                                                       : VarBind{name, SnmpValue::Exception(tag::EndOfMibView)};
        if (!add(std::move(binding))) return out;
    }
    std::vector<Oid> current;
    std::vector<bool> ended;
    for (size_t i = nonRepeaters; i < n; ++i) {
        current.push_back(request.bindings[i].name);
        ended.push_back(false);
    }
    if (current.empty()) return out;
    for (size_t rep = 0; rep < maxRepetitions; ++rep) {
        for (size_t j = 0; j < current.size(); ++j) {
            // A column that has ended repeats endOfMibView under its last name without asking the
            // agent again, which keeps the repetitions aligned.
            VarBind binding{current[j], SnmpValue::Exception(tag::EndOfMibView)};
            if (!ended[j]) {
                NextResult next = NextOf(current[j], false);
                if (next.kind == NextKind::Error) {
                    // An error in the first repetition fails the request, including the
                    // non-repeaters already found.
                    if (rep == 0)
                        return Failure(request, ForVersion(next.status, pdu::GetBulk, request.version),
                                       static_cast<int32_t>(nonRepeaters + j + 1));
                    return out;  // keep the repetitions already made
                }
                if (next.kind == NextKind::Found) {
                    binding = std::move(next.binding);
                    current[j] = binding.name;
                } else {
                    ended[j] = true;
                }
            }
            if (!add(std::move(binding))) return out;
        }
        // Tested after a full repetition, so each column's endOfMibView is sent at least once.
        if (std::all_of(ended.begin(), ended.end(), [](bool e) { return e; })) break;
    }
    return out;
}

// Every binding is checked before the agent is called, so a request refused here has changed
// nothing. All bindings go to the agent in a single query, which lets it judge the SET as a whole.
CSnmpEngine::Outcome CSnmpEngine::Set(const SnmpMessage& request, bool writable) {
    const bool v1 = request.version == SnmpVersion1;
    if (!writable) {
        ++counters_.badCommunityUse;
        return Failure(request, v1 ? err::NoSuchName : err::NoAccess, request.bindings.empty() ? 0 : 1);
    }
    for (size_t i = 0; i < request.bindings.size(); ++i) {
        int32_t position = static_cast<int32_t>(i + 1);
        if (!InView(request.bindings[i].name)) return Failure(request, v1 ? err::NoSuchName : err::NoAccess, position);
        if (request.bindings[i].value.IsException())
            return Failure(request, v1 ? err::BadValue : err::WrongType, position);
    }
    if (request.bindings.empty()) return Failure(request, err::NoError, 0);
    // Query overwrites what it is given, so the agent gets a copy and the request stays intact for
    // the reply.
    std::vector<VarBind> bindings = request.bindings;
    int32_t status = 0, index = 0;
    if (!agent_.Query(pdu::Set, bindings, status, index)) return Failure(request, err::GenErr, 0);
    if (status == err::NoError) return Failure(request, err::NoError, 0);
    bool indexValid = index >= 1 && static_cast<size_t>(index) <= request.bindings.size();
    return Failure(request, ForVersion(status, pdu::Set, request.version), indexValid ? index : 0);
}

// An empty result means that no reply is sent. Undecodable messages, unknown communities and
// unexpected PDU types end that way, each with its own counter.
std::optional<Bytes> CSnmpEngine::HandleDatagram(ByteSpan datagram) {
    ++counters_.received;
    SnmpMessage request;
    switch (DecodeMessage(datagram, request)) {
        case DecodeStatus::Ok: break;
        case DecodeStatus::Malformed: ++counters_.malformed; return std::nullopt;
        case DecodeStatus::BadVersion: ++counters_.badVersion; return std::nullopt;
    }
    const CommunitySetting* community = settings_.FindCommunity(request.community);
    if (!community) {
        ++counters_.badCommunity;
        return std::nullopt;
    }

    SnmpMessage response;
    response.version = request.version;
    response.community = request.community;
    response.pduType = pdu::Response;
    response.requestId = request.requestId;

    // What the response's header and an empty binding list take: the rest is for bindings.
    Bytes empty;
    Encode(response, empty);
    // The size measured for an empty list is too small once bindings are added, because the
    // enclosing lengths themselves then take more octets. With a limit of 484 and 30 bytes
    // measured, the budget is 484 - 38 = 446.
    size_t overhead = empty.size() + 8;
    // The comparison keeps the unsigned subtraction from wrapping to a huge budget when the limit
    // is small.
    size_t budget = maxResponseSize_ > overhead ? maxResponseSize_ - overhead : 0;

    Outcome outcome;
    switch (request.pduType) {
        case pdu::Get: outcome = Get(request); break;
        case pdu::GetNext: outcome = GetNext(request); break;
        case pdu::Set: outcome = Set(request, community->access == CommunityAccess::ReadWrite); break;
        case pdu::GetBulk:
            if (request.version == SnmpVersion1) {
                ++counters_.unexpectedPdu;
                return std::nullopt;
            }
            outcome = GetBulk(request, budget);
            break;
        default: ++counters_.unexpectedPdu; return std::nullopt;
    }

    response.errorStatus = outcome.status;
    response.errorIndex = outcome.index;
    response.bindings = std::move(outcome.bindings);
    Bytes bytes;
    // Falls back to genErr over the request's own bindings, with index 0 because the binding at
    // fault is not known here.
    if (!Encode(response, bytes)) {
        // The agent handed out a value the wire cannot carry.
        response.errorStatus = err::GenErr;
        response.errorIndex = 0;
        response.bindings = request.bindings;
        if (!Encode(response, bytes)) return std::nullopt;
    }
    // Needed although GETBULK keeps to the budget: the other handlers do not know the limit.
    if (bytes.size() > maxResponseSize_) {
        ++counters_.tooBig;
        response.errorStatus = err::TooBig;
        response.errorIndex = 0;
        // v1 sends the request's bindings back; v2c an empty list.
        if (request.version == SnmpVersion1) {
            response.bindings = request.bindings;
        } else {
            response.bindings.clear();
        }
        // The v1 reply echoes the request and may itself be too long. In that case nothing is
        // sent, and the request counts as tooBig but not as answered.
        if (!Encode(response, bytes) || bytes.size() > maxResponseSize_) return std::nullopt;
    }
    ++counters_.answered;
    return bytes;
}

}  // namespace platform::snmp
