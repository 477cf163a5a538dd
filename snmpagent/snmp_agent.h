#pragma once
// CSnmpAgent: the one agent object of the process. It owns the MIB, runs the poll thread
// that turns controller events into traps, and carries the four entry points the SNMP
// service calls (snmp_exports.cpp forwards them here).
//
// Threads: the service calls the entry points; queries are served one at a time. The poll
// thread hands a trap over through two auto-reset events: it stores the trap, signals the
// trap event and waits for the consumed event, which the second SnmpExtensionTrap call of
// that trap signals. The pending trap itself is kept under a mutex.

#include "model/thread_pool.h"
#include "platform/snmp/snmp_api.h"
#include "snmpagent/controller_mib.h"

#include <cstdint>
#include <mutex>

namespace snmpagent {

class CSnmpAgent : public model::CThreadPool {
public:
    static constexpr int32_t kPollThreadType = 1;
    static constexpr uint8_t kMinimumFirmwareMinor = 26;

    // Builds the MIB (a local session, every controller scanned) and becomes the process's
    // agent when there is none yet.
    CSnmpAgent();
    // Closes, stops the poll thread and every monitor, then closes controller access.
    ~CSnmpAgent() override;
    CSnmpAgent(const CSnmpAgent&) = delete;
    CSnmpAgent& operator=(const CSnmpAgent&) = delete;

    static CSnmpAgent* Current();
    // The library's agent is built by the first SnmpExtensionInit, not at load, so that a
    // failure to build it is one the entry point's fence catches. `builder` makes it (the
    // library sets it as it loads); CurrentOrBuilt gives the current agent, or with none the
    // one the builder makes (null without a builder). The builder may throw.
    using Builder = CSnmpAgent* (*)();
    static void SetBuilder(Builder builder);
    static CSnmpAgent* CurrentOrBuilt();

    // Tests only: called with the name of the entry point ("Init", "Query", "Trap", "Close")
    // inside each of them, under its lock, before its work (null: none). A hook that throws
    // stands for a fault deep in the work.
    using EntryHook = void (*)(const char* entry);
    static void SetEntryHookForTesting(EntryHook hook);

    BOOL Init(DWORD timeZeroReference, HANDLE* trapEventOut, AsnObjectIdentifier* supportedView);
    BOOL Query(BYTE pduType, SnmpVarBindList* bindings, AsnInteger32* errorStatus, AsnInteger32* errorIndex);
    BOOL Trap(AsnObjectIdentifier* enterprise, AsnInteger32* genericTrap, AsnInteger32* specificTrap,
              AsnTimeticks* timeStamp, SnmpVarBindList* bindings);
    // Stops the poll thread and waits for it, then closes both events; once.
    void Close();
    // Close, then every thread of the agent and every monitor of the MIB ends: all of the
    // destruction that can fail, for a caller that fences it.
    void Shutdown();

    void ThreadBody1(model::CThreadSlot& slot) override { Run(slot); }
    // The poll thread.
    void Run(model::CThreadSlot& slot);

    CControllerMib mib;

private:
    // Stores a found event as the pending trap; false when the trap was not taken because a
    // stop came first.
    bool HandOver(model::CThreadSlot& slot, const PendingTrap& trap);
    bool FillTrap(AsnObjectIdentifier* enterprise, AsnTimeticks* timeStamp, SnmpVarBindList* bindings) const;

    std::mutex queryMutex_;
    std::mutex lifeMutex_;  // Init and Close
    mutable std::mutex trapMutex_;
    DWORD timeZero_ = 0;
    HANDLE trapEvent_ = nullptr;
    HANDLE consumedEvent_ = nullptr;
    bool trapPending_ = false;
    bool trapHandedOut_ = false;
    int32_t pendingSpecific_ = 0;
    PendingTrap pending_;
};

}  // namespace snmpagent
