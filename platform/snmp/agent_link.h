#pragma once
// What snmphost's request engine needs of an extension agent: the regions it serves and
// one query over a list of bindings. CExtensionAgent is the real one, a shared library
// loaded with dlopen; tests put fakes in its place.

#include "platform/snmp/snmp_api.h"
#include "platform/snmp/snmp_message.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::snmp {

class CAgentLink {
public:
    virtual ~CAgentLink() = default;
    // The regions (OID prefixes) the agent serves, in increasing order.
    virtual const std::vector<Oid>& Views() const = 0;
    // One call of the agent's query entry point. Bindings go in and come back with the
    // agent's names and values. False when the agent failed the call, or handed back
    // something that is not a valid binding list.
    virtual bool Query(uint8_t pduType, std::vector<VarBind>& bindings, int32_t& errorStatus, int32_t& errorIndex) = 0;
};

struct AgentTrap {
    Oid enterprise;
    int32_t genericTrap = 0;
    int32_t specificTrap = 0;
    uint32_t timeStamp = 0;
    std::vector<VarBind> bindings;
};

class CExtensionAgent : public CAgentLink {
public:
    // Loads the library and finds its entry points (SnmpExtensionInit, SnmpExtensionQuery
    // required; SnmpExtensionInitEx, SnmpExtensionTrap, SnmpExtensionClose optional).
    static std::unique_ptr<CExtensionAgent> Load(const std::string& path, std::string& error);
    ~CExtensionAgent() override;
    CExtensionAgent(const CExtensionAgent&) = delete;
    CExtensionAgent& operator=(const CExtensionAgent&) = delete;

    // Calls SnmpExtensionInit with the time-zero reference, takes the trap event and the
    // view (and any further views from SnmpExtensionInitEx). False when the agent refuses.
    bool Init(DWORD timeZeroReference, std::string& error);
    // The agent's trap event; null when it has none.
    HANDLE TrapEvent() const { return trapEvent_; }
    // Asks for traps until the agent has no more, at most `limit`. Traps whose enterprise
    // or bindings cannot be taken over are dropped (counted in `dropped`).
    std::vector<AgentTrap> CollectTraps(size_t limit, size_t& dropped);
    // SnmpExtensionClose, once.
    void Close();

    const std::vector<Oid>& Views() const override { return views_; }
    bool Query(uint8_t pduType, std::vector<VarBind>& bindings, int32_t& errorStatus, int32_t& errorIndex) override;

private:
    CExtensionAgent() = default;

    void* library_ = nullptr;
    PFNSNMPEXTENSIONINIT init_ = nullptr;
    PFNSNMPEXTENSIONINITEX initEx_ = nullptr;
    PFNSNMPEXTENSIONQUERY query_ = nullptr;
    PFNSNMPEXTENSIONTRAP trap_ = nullptr;
    PFNSNMPEXTENSIONCLOSE close_ = nullptr;
    HANDLE trapEvent_ = nullptr;
    bool initialised_ = false;
    bool closed_ = false;
    std::vector<Oid> views_;
};

// Conversions between the wire values and the interface's records. ToAsn allocates with
// the utility functions (the caller frees with SnmpUtilAsnAnyFree / SnmpUtilOidFree);
// FromAsn is false for a value the wire cannot carry.
bool ToAsnOid(const Oid& oid, AsnObjectIdentifier& out);
bool FromAsnOid(const AsnObjectIdentifier& in, Oid& out);
bool ToAsnAny(const SnmpValue& value, AsnAny& out);
bool FromAsnAny(const AsnAny& in, SnmpValue& out);

}  // namespace platform::snmp
