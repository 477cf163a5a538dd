/*
 * Loads an SNMP extension agent from a shared library and translates between the service's own
 * types and the C structures the agent works with. An agent goes through Load, then Init, then any
 * number of Query and CollectTraps calls, and last Close, which the destructor also calls. Memory
 * that crosses the border is allocated and freed with the SnmpUtil functions, because the agent
 * may replace or add to what it was given. Everything an agent returns is checked for length and
 * null pointers while it is copied, and its own structures are freed afterwards.
 */
#include "platform/snmp/agent_link.h"

#include <dlfcn.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform::snmp {

// Overwrites the output without freeing it, so it must not own anything yet. The caller frees the
// result with SnmpUtilOidFree or as part of a binding list. If the allocation fails, the output
// stays empty with a null pointer.
bool ToAsnOid(const Oid& oid, AsnObjectIdentifier& out) {
    out.idLength = 0;
    out.ids = nullptr;
    if (oid.empty()) return true;
    auto* ids = static_cast<UINT*>(SnmpUtilMemAlloc(static_cast<UINT>(oid.size() * sizeof(UINT))));
    if (!ids) return false;
    std::copy(oid.begin(), oid.end(), ids);
    out.ids = ids;
    out.idLength = static_cast<UINT>(oid.size());
    return true;
}

bool FromAsnOid(const AsnObjectIdentifier& in, Oid& out) {
    out.clear();
    if (in.idLength == 0) return true;
    // The length comes from the agent, so it is bounded before anything is copied. The input is
    // left as it is, and the caller still has to free it.
    if (!in.ids || in.idLength > MaxOidLength) return false;
    out.assign(in.ids, in.ids + in.idLength);
    return true;
}

bool ToAsnAny(const SnmpValue& value, AsnAny& out) {
    // Clearing the whole structure leaves pointers null and lengths zero when an allocation below
    // fails.
    std::memset(&out, 0, sizeof out);
    out.asnType = value.tag;
    switch (value.tag) {
        case tag::Integer: out.asnValue.number = value.integer; return true;
        case tag::Counter32:
        case tag::Gauge32:
        // These types are 32 bits wide while the value is kept in 64, so only the low half is
        // sent: 4294967301 becomes 5.
        case tag::TimeTicks: out.asnValue.unsigned32 = static_cast<uint32_t>(value.number); return true;
        case tag::Counter64: out.asnValue.counter64.QuadPart = value.number; return true;
        case tag::OctetString:
        case tag::IpAddress:
        case tag::Opaque: {
            auto* bytes = static_cast<BYTE*>(SnmpUtilMemAlloc(static_cast<UINT>(value.octets.size())));
            if (!bytes) return false;
            std::copy(value.octets.begin(), value.octets.end(), bytes);
            out.asnValue.string.stream = bytes;
            out.asnValue.string.length = static_cast<UINT>(value.octets.size());
            // Marks the bytes as allocated, which tells the SnmpUtil free functions to release
            // them.
            out.asnValue.string.dynamic = TRUE;
            return true;
        }
        case tag::ObjectId: return ToAsnOid(value.oid, out.asnValue.object);
        default:
            // NULL, and the exceptions, which an agent never sees: NULL.
            out.asnType = ASN_NULL;
            return true;
    }
}

// The result owns copies and keeps no pointer into the agent's memory. After a false return it may
// be partly filled, so a caller must discard it.
bool FromAsnAny(const AsnAny& in, SnmpValue& out) {
    out = SnmpValue();
    // Shared by the types that are plain bytes. A length of zero is accepted even with a null
    // pointer; any other length needs one and may not exceed MaxMessageSize.
    auto octets = [&](uint8_t t) {
        out.tag = t;
        const AsnOctetString& s = in.asnValue.string;
        if (s.length > MaxMessageSize) return false;
        if (s.length > 0) {
            if (!s.stream) return false;
            out.octets.assign(s.stream, s.stream + s.length);
        }
        return true;
    };
    switch (in.asnType) {
        case ASN_INTEGER: out = SnmpValue::Integer(in.asnValue.number); return true;
        case ASN_COUNTER32:
        case ASN_GAUGE32:
        case ASN_TIMETICKS: out = SnmpValue::Unsigned(in.asnType, in.asnValue.unsigned32); return true;
        case ASN_UNSIGNED32:  // the same syntax as Gauge32 on the wire
            out = SnmpValue::Unsigned(tag::Gauge32, in.asnValue.unsigned32);
            return true;
        case ASN_COUNTER64: out = SnmpValue::Unsigned(tag::Counter64, in.asnValue.counter64.QuadPart); return true;
        case ASN_OCTETSTRING:
        case ASN_BITS: return octets(tag::OctetString);
        case ASN_OPAQUE: return octets(tag::Opaque);
        // An address must have exactly four bytes, so a string of five is copied but then refused.
        case ASN_IPADDRESS: return octets(tag::IpAddress) && out.octets.size() == 4;
        case ASN_OBJECTIDENTIFIER: out.tag = tag::ObjectId; return FromAsnOid(in.asnValue.object, out.oid);
        // The output was reset at the top, and that default value stands for NULL.
        case ASN_NULL: return true;
        case SNMP_EXCEPTION_NOSUCHOBJECT:
        case SNMP_EXCEPTION_NOSUCHINSTANCE: out = SnmpValue::Exception(in.asnType); return true;
        default: return false;
    }
}

namespace {

// A binding list the service owns: built from wire bindings, freed on destruction with
// whatever the agent put into it.
class OwnedBindingList {
public:
    OwnedBindingList() = default;
    ~OwnedBindingList() { SnmpUtilVarBindListFree(&list_); }
    // A copy would share the pointers, and both destructors would free the same list.
    OwnedBindingList(const OwnedBindingList&) = delete;
    OwnedBindingList& operator=(const OwnedBindingList&) = delete;

    // Meant for a list that is still empty, since a second call would overwrite the pointer
    // without freeing it. Without values, each binding carries its name and NULL.
    bool Build(const std::vector<VarBind>& bindings, bool withValues) {
        if (bindings.empty()) return true;
        list_.list =
            static_cast<SnmpVarBind*>(SnmpUtilMemAlloc(static_cast<UINT>(bindings.size() * sizeof(SnmpVarBind))));
        if (!list_.list) return false;
        // The length is set before the names are filled in, so that after a failure halfway the
        // destructor still frees the ones already built.
        list_.len = static_cast<UINT>(bindings.size());
        for (size_t i = 0; i < bindings.size(); ++i) {
            SnmpVarBind& b = list_.list[i];
            b.value.asnType = ASN_NULL;
            if (!ToAsnOid(bindings[i].name, b.name)) return false;
            if (withValues && !ToAsnAny(bindings[i].value, b.value)) return false;
        }
        return true;
    }

    // The agent may have changed the length, the pointer and the entries, so all are checked again
    // here. Bindings are collected in a local list and moved out at the end, so the caller's list
    // stays unchanged on failure.
    bool Read(std::vector<VarBind>& bindings) const {
        if (list_.len > MaxBindings || (list_.len > 0 && !list_.list)) return false;
        std::vector<VarBind> out(list_.len);
        for (UINT i = 0; i < list_.len; ++i) {
            if (!FromAsnOid(list_.list[i].name, out[i].name)) return false;
            if (!FromAsnAny(list_.list[i].value, out[i].value)) return false;
        }
        bindings = std::move(out);
        return true;
    }

    // The agent works on the member itself, so whatever it stores there is freed by the
    // destructor.
    SnmpVarBindList* Get() { return &list_; }

private:
    SnmpVarBindList list_{nullptr, 0};
};

template <typename T>
T Symbol(void* library, const char* name) {
    // A missing symbol gives a null pointer, which callers must test before they use it.
    return reinterpret_cast<T>(::dlsym(library, name));
}

}  // namespace

// Only the init and query functions are required. The other three may be null and are tested
// before each use.
std::unique_ptr<CExtensionAgent> CExtensionAgent::Load(const std::string& path, std::string& error) {
    // Resolving everything now makes a library with missing symbols fail here and not at its first
    // call. Keeping its symbols local lets several agents export the same function names.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Reading the message also clears it, so it is fetched once and kept.
        const char* why = ::dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    std::unique_ptr<CExtensionAgent> agent(new CExtensionAgent);
    // From here the object owns the library, so the early return below unloads it through the
    // destructor. Close does not call into the agent then, because it was not initialised.
    agent->library_ = library;
    agent->init_ = Symbol<PFNSNMPEXTENSIONINIT>(library, "SnmpExtensionInit");
    agent->initEx_ = Symbol<PFNSNMPEXTENSIONINITEX>(library, "SnmpExtensionInitEx");
    agent->query_ = Symbol<PFNSNMPEXTENSIONQUERY>(library, "SnmpExtensionQuery");
    agent->trap_ = Symbol<PFNSNMPEXTENSIONTRAP>(library, "SnmpExtensionTrap");
    agent->close_ = Symbol<PFNSNMPEXTENSIONCLOSE>(library, "SnmpExtensionClose");
    if (!agent->init_ || !agent->query_) {
        error = path + " is not an extension agent (SnmpExtensionInit or SnmpExtensionQuery missing)";
        return nullptr;
    }
    return agent;
}

CExtensionAgent::~CExtensionAgent() {
    // The close function lives in the library, so it has to run before the library is unloaded.
    Close();
    if (library_) ::dlclose(library_);
}

bool CExtensionAgent::Init(DWORD timeZeroReference, std::string& error) {
    HANDLE event = nullptr;
    AsnObjectIdentifier view{0, nullptr};
    // The agent says why it refuses on the log: its last error line while it starts is the
    // reason; its other lines go to standard error as always.
    std::string reason;
    SnmpSetLogHandler(
        [](int level, const char* text, void* context) {
            // Each error line replaces the one before, so the last one is kept as the reason.
            if (level == SNMP_LOG_FATAL || level == SNMP_LOG_ERROR) *static_cast<std::string*>(context) = text;
            else std::fprintf(stderr, "%s\n", text);
        },
        &reason);
    const BOOL started = init_(timeZeroReference, &event, &view);
    // The handler holds a pointer to a local string, so it is removed before this function can
    // return.
    SnmpSetLogHandler(nullptr, nullptr);
    if (!started) {
        // The agent may have filled in a view even though it refused, so it is freed on this path
        // too.
        SnmpUtilOidFree(&view);
        error = "the agent refused to start" + (reason.empty() ? std::string() : ": " + reason);
        return false;
    }
    // The agent started despite an error line; the line was held back above and is printed now.
    if (!reason.empty()) std::fprintf(stderr, "%s\n", reason.c_str());
    // Set before the view is checked: the agent has started, so Close must reach its close
    // function even if Init fails below.
    initialised_ = true;
    trapEvent_ = event;
    Oid first;
    bool ok = FromAsnOid(view, first) && !first.empty();
    SnmpUtilOidFree(&view);
    if (!ok) {
        error = "the agent gave no valid view";
        return false;
    }
    views_.push_back(std::move(first));
    // Further regions; bounded so that an agent that always answers TRUE cannot hold us.
    for (int i = 0; initEx_ && i < 64; ++i) {
        AsnObjectIdentifier more{0, nullptr};
        if (!initEx_(&more)) {
            SnmpUtilOidFree(&more);
            break;
        }
        Oid next;
        if (FromAsnOid(more, next) && !next.empty()) views_.push_back(std::move(next));
        SnmpUtilOidFree(&more);
    }
    std::sort(views_.begin(), views_.end());
    // unique removes only neighbours that are equal, so it depends on the sort: 1.3, 1.2, 1.3
    // becomes 1.2, 1.3, 1.3 and then 1.2, 1.3.
    views_.erase(std::unique(views_.begin(), views_.end()), views_.end());
    return true;
}

// A false return means that the exchange itself failed, and the bindings are then unchanged. A
// true return can still carry an error from the agent in the status and index, so callers must
// look at those too.
bool CExtensionAgent::Query(uint8_t pduType, std::vector<VarBind>& bindings, int32_t& errorStatus,
                            int32_t& errorIndex) {
    errorStatus = 0;
    errorIndex = 0;
    OwnedBindingList list;
    // Only a SET sends values; for other requests the agent gets names with NULL and fills in the
    // values.
    if (!list.Build(bindings, pduType == SNMP_PDU_SET)) return false;
    AsnInteger32 status = 0, index = 0;
    if (!query_(pduType, list.Get(), &status, &index)) return false;
    errorStatus = status;
    errorIndex = index;
    // The agent must hand back as many bindings as it was given.
    std::vector<VarBind> back;
    if (!list.Read(back) || back.size() != bindings.size()) return false;
    bindings = std::move(back);
    return true;
}

// Asks the agent for one trap at a time until it has no more or the limit is reached. Malformed
// traps use up the limit as well: with a limit of 10 and 2 of them malformed, 8 are returned and
// dropped is 2.
std::vector<AgentTrap> CExtensionAgent::CollectTraps(size_t limit, size_t& dropped) {
    std::vector<AgentTrap> traps;
    dropped = 0;
    if (!trap_ || !initialised_ || closed_) return traps;
    for (size_t n = 0; n < limit; ++n) {
        AsnObjectIdentifier enterprise{0, nullptr};
        AsnInteger32 generic = 0, specific = 0;
        AsnTimeticks stamp = 0;
        // Declared inside the loop, so each trap starts with an empty list and its bindings are
        // freed before the next call.
        OwnedBindingList list;
        BOOL more = trap_(&enterprise, &generic, &specific, &stamp, list.Get());
        if (!more) {
            SnmpUtilOidFree(&enterprise);
            break;
        }
        AgentTrap trap;
        trap.genericTrap = generic;
        trap.specificTrap = specific;
        trap.timeStamp = stamp;
        bool ok = FromAsnOid(enterprise, trap.enterprise) && list.Read(trap.bindings);
        // The enterprise was copied above, and it is freed whether or not the trap could be read.
        SnmpUtilOidFree(&enterprise);
        if (ok) {
            traps.push_back(std::move(trap));
        } else {
            ++dropped;
        }
    }
    return traps;
}

// Can be called repeatedly: the agent's close function runs at most once, and only after a
// successful start. Afterwards CollectTraps returns nothing.
void CExtensionAgent::Close() {
    if (initialised_ && !closed_ && close_) close_();
    closed_ = true;
}

}  // namespace platform::snmp
