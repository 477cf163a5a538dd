#include "snmpagent/snmp_agent.h"

#include "access/composite_requests.h"
#include "model/controller/controller_records.h"
#include "model/host.h"
#include "platform/driver/driver.h"
#include "snmpagent/mib_names.h"
#include "snmpagent/mib_set_undo.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <ctime>

namespace snmpagent {

namespace {

std::atomic<CSnmpAgent*> g_currentAgent{nullptr};
std::atomic<CSnmpAgent::EntryHook> g_entryHook{nullptr};
std::atomic<CSnmpAgent::Builder> g_builder{nullptr};

void RunEntryHook(const char* entry) {
    if (const CSnmpAgent::EntryHook hook = g_entryHook.load()) hook(entry);
}

constexpr DWORD kConsumedWaitStep = 1000;
constexpr uint16_t kFirstController = 0;

uint8_t KindOf(BYTE pduType) {
    switch (pduType) {
        case SNMP_PDU_GET: return MIB_KIND_GET;
        case SNMP_PDU_GETNEXT: return MIB_KIND_GETNEXT;
        case SNMP_PDU_SET: return MIB_KIND_SET;
        default: return MIB_KIND_OTHER;
    }
}

AsnInteger32 StatusOf(int32_t result) {
    switch (result) {
        case MIB_NO_ERROR:
        case MIB_NO_SUCH_NAME:
        case MIB_BAD_VALUE:
        case MIB_READ_ONLY:
        case MIB_WRONG_TYPE:
        case MIB_WRONG_LENGTH:
        case MIB_COMMIT_FAILED:
        case MIB_UNDO_FAILED: return result;
        default: return MIB_GEN_ERR;
    }
}

// The order of the do pass: a SET writes what can still be taken back before the actions
// (statistics resets, parity commands), so that a write that fails leaves them undone.
std::vector<UINT> DoOrder(CControllerMib& mib, const SnmpVarBindList& bindings, uint8_t kind) {
    std::vector<UINT> order(bindings.len);
    for (UINT i = 0; i < bindings.len; ++i) order[i] = i;
    if (kind != MIB_KIND_SET) return order;
    std::stable_partition(order.begin(), order.end(), [&](UINT i) {
        CMibOid oid;
        oid.FromAsnOid(bindings.list[i].name);
        return !StartsAction(mib, oid);
    });
    return order;
}

}  // namespace

CSnmpAgent::CSnmpAgent() : model::CThreadPool(1) {
    CSnmpAgent* none = nullptr;
    g_currentAgent.compare_exchange_strong(none, this);
}

CSnmpAgent::~CSnmpAgent() {
    Close();
    StopThreads();
    CSnmpAgent* self = this;
    g_currentAgent.compare_exchange_strong(self, nullptr);
}

CSnmpAgent* CSnmpAgent::Current() { return g_currentAgent.load(); }

void CSnmpAgent::SetBuilder(Builder builder) { g_builder.store(builder); }

CSnmpAgent* CSnmpAgent::CurrentOrBuilt() {
    if (CSnmpAgent* agent = Current()) return agent;
    const Builder builder = g_builder.load();
    return builder ? builder() : nullptr;
}

void CSnmpAgent::Shutdown() {
    Close();
    StopThreads();
    mib.StopAllMonitors();
}

void CSnmpAgent::SetEntryHookForTesting(EntryHook hook) { g_entryHook.store(hook); }

BOOL CSnmpAgent::Init(DWORD timeZeroReference, HANDLE* trapEventOut, AsnObjectIdentifier* supportedView) {
    std::lock_guard life(lifeMutex_);
    RunEntryHook("Init");
    if (trapEvent_) return FALSE;  // already running
    // Each refusal says why on the SNMP service's log.
    if (mib.ControllerCount() == 0) {
        std::string why;
        if (platform::driver::CheckMachineReady(why)) why = "no controller on this machine";
        SnmpUtilDbgPrint(SNMP_LOG_ERROR, "%s", why.c_str());
        return FALSE;
    }
    std::array<uint8_t, ctrlaccess::CONTROLLER_PARAMETERS_SIZE> record{};
    if (ctrlaccess::ResultCode r = ctrlaccess::ReadControllerParameters(kFirstController, record);
        r != ctrlaccess::RESULT_OK) {
        SnmpUtilDbgPrint(SNMP_LOG_ERROR, "the parameters of controller 0 cannot be read (result 0x%08X)", r);
        return FALSE;
    }
    // The low byte of the version word.
    const uint8_t firmwareMinor = record[model::ControllerParametersRecord::kVersionWordAt];
    if (firmwareMinor < kMinimumFirmwareMinor) {
        SnmpUtilDbgPrint(SNMP_LOG_ERROR, "the firmware of controller 0 is x.%02u, older than x.%02u",
                         static_cast<unsigned>(firmwareMinor), static_cast<unsigned>(kMinimumFirmwareMinor));
        return FALSE;
    }

    HANDLE trap = SnmpCreateEvent(FALSE, FALSE);
    HANDLE consumed = SnmpCreateEvent(FALSE, FALSE);
    if (!trap || !consumed || (supportedView && !mib.viewRoot.ToAsnOid(supportedView))) {
        if (trap) SnmpCloseEvent(trap);
        if (consumed) SnmpCloseEvent(consumed);
        return FALSE;
    }
    timeZero_ = timeZeroReference;
    {
        std::lock_guard lock(trapMutex_);
        trapEvent_ = trap;
        consumedEvent_ = consumed;
        trapPending_ = false;
        trapHandedOut_ = false;
    }
    if (Start(kPollThreadType, 0, 0) < 0) {
        std::lock_guard lock(trapMutex_);
        SnmpCloseEvent(trapEvent_);
        SnmpCloseEvent(consumedEvent_);
        trapEvent_ = consumedEvent_ = nullptr;
        return FALSE;
    }
    if (trapEventOut) *trapEventOut = trap;
    return TRUE;
}

void CSnmpAgent::Close() {
    std::lock_guard life(lifeMutex_);
    RunEntryHook("Close");
    if (!trapEvent_) return;
    static_cast<void>(Stop(-1, false));  // refused only for an index naming no slot
    SnmpSetEvent(consumedEvent_);        // a poll thread waiting for its trap to be taken
    static_cast<void>(Stop(-1, true));
    Slot(0).CloseHandle();
    std::lock_guard lock(trapMutex_);
    SnmpCloseEvent(consumedEvent_);
    SnmpCloseEvent(trapEvent_);
    consumedEvent_ = trapEvent_ = nullptr;
    trapPending_ = trapHandedOut_ = false;
}

BOOL CSnmpAgent::Query(BYTE pduType, SnmpVarBindList* bindings, AsnInteger32* errorStatus, AsnInteger32* errorIndex) {
    std::lock_guard serve(queryMutex_);
    RunEntryHook("Query");
    AsnInteger32 status = MIB_NO_ERROR, index = 0;
    if (bindings && (bindings->len == 0 || bindings->list)) {
        const uint8_t kind = KindOf(pduType);
        mib.BeginQuery();
        for (UINT i = 0; i < bindings->len && status == MIB_NO_ERROR; ++i) {
            SnmpVarBind& b = bindings->list[i];
            CMibOid oid;
            oid.FromAsnOid(b.name);
            CMibValue value;
            value.FromAsnAny(b.value);
            int32_t result = mib.Walk(oid, value, kind, MIB_PHASE_CHECK);
            if (kind == MIB_KIND_GETNEXT && result == MIB_NO_SUCH_NAME) {
                // Past the last instance: the first name after the view tells the service
                // that this region has ended.
                result = MIB_NO_ERROR;
                AsnObjectIdentifier end{0, nullptr};
                if (MibEndOfView().ToAsnOid(&end)) {
                    SnmpUtilOidFree(&b.name);
                    b.name = end;
                } else {
                    result = MIB_GEN_ERR;
                }
            }
            if (kind == MIB_KIND_GET && result == MIB_NO_SUCH_NAME) {
                // For a v2c manager: the column (or scalar) is missing, or only this row.
                SnmpUtilAsnAnyFree(&b.value);
                b.value.asnType = mib.ObjectExists(oid) ? SNMP_EXCEPTION_NOSUCHINSTANCE : SNMP_EXCEPTION_NOSUCHOBJECT;
            }
            if (result != MIB_NO_ERROR) {
                status = StatusOf(result);
                index = static_cast<AsnInteger32>(i + 1);
            }
        }
        MibSetUndo undo;
        const std::vector<UINT> order = status == MIB_NO_ERROR ? DoOrder(mib, *bindings, kind) : std::vector<UINT>{};
        for (UINT i : order) {
            SnmpVarBind& b = bindings->list[i];
            CMibOid oid;
            oid.FromAsnOid(b.name);
            CMibValue value;
            value.FromAsnAny(b.value);
            if (kind == MIB_KIND_SET) undo.Save(mib, oid);
            const int32_t result = mib.Walk(oid, value, kind, MIB_PHASE_DO);
            if (kind == MIB_KIND_SET && result != MIB_NO_ERROR) {
                // The library refused the change: a SET changes all of its bindings or none,
                // so the ones written before it (and this one, when the controller took it)
                // get their earlier values back. commitFailed names the binding that failed;
                // undoFailed names none, as more than one may have been left changed.
                undo.SettleLast(mib);
                const bool undone = undo.RestoreAll(mib);
                status = undone ? MIB_COMMIT_FAILED : MIB_UNDO_FAILED;
                index = undone ? static_cast<AsnInteger32>(i + 1) : 0;
                break;
            }
            if (!value.ToAsnAny(&b.value) || !oid.ToAsnOid(&b.name)) {
                status = MIB_GEN_ERR;
                index = static_cast<AsnInteger32>(i + 1);
                break;
            }
        }
        // A write that found a controller gone: the poll thread goes to find it again.
        mib.NoteLostControllers();
    } else {
        status = MIB_GEN_ERR;
    }
    if (errorStatus) *errorStatus = status;
    if (errorIndex) *errorIndex = index;
    return TRUE;
}

void CSnmpAgent::Run(model::CThreadSlot& slot) {
    // The thread works on the controller objects only under the query lock: finding a
    // controller again replaces them.
    do {
        {
            std::lock_guard serve(queryMutex_);
            mib.FindAgain();
        }
        if (mib.pollInterval.load() > 0) {
            for (;;) {
                if (slot.StopRequested()) return;
                PendingTrap trap;
                bool found = false;
                {
                    std::lock_guard serve(queryMutex_);
                    found = mib.PollEvent(trap);
                }
                if (!found) break;
                if (!HandOver(slot, trap)) return;
            }
        }
        {
            std::lock_guard serve(queryMutex_);
            mib.FollowConfiguration();
        }
    } while (mib.pollPause.Wait(slot, mib.pollInterval));
}

bool CSnmpAgent::HandOver(model::CThreadSlot& slot, const PendingTrap& trap) {
    HANDLE trapEvent, consumedEvent;
    {
        std::lock_guard lock(trapMutex_);
        pending_ = trap;
        pendingSpecific_ = trap.specific;
        trapPending_ = true;
        trapHandedOut_ = false;
        trapEvent = trapEvent_;
        consumedEvent = consumedEvent_;
    }
    SnmpSetEvent(trapEvent);
    // Checked for a stop every second; the trap stays pending until the service takes it.
    while (SnmpWaitForEvent(consumedEvent, kConsumedWaitStep) != WAIT_OBJECT_0) {
        if (slot.StopRequested()) return false;
    }
    return !slot.StopRequested();
}

BOOL CSnmpAgent::Trap(AsnObjectIdentifier* enterprise, AsnInteger32* genericTrap, AsnInteger32* specificTrap,
                      AsnTimeticks* timeStamp, SnmpVarBindList* bindings) {
    std::lock_guard lock(trapMutex_);
    RunEntryHook("Trap");
    if (trapHandedOut_) {
        // The second call for the same trap: it has been taken.
        trapHandedOut_ = false;
        trapPending_ = false;
        if (consumedEvent_) SnmpSetEvent(consumedEvent_);
        return FALSE;
    }
    if (!trapPending_ || !enterprise || !genericTrap || !specificTrap || !timeStamp || !bindings) return FALSE;
    if (!FillTrap(enterprise, timeStamp, bindings)) {
        // Not handed out: the trap is dropped rather than left to block the poll thread.
        trapPending_ = false;
        if (consumedEvent_) SnmpSetEvent(consumedEvent_);
        return FALSE;
    }
    *genericTrap = SNMP_GENERICTRAP_ENTERSPECIFIC;
    *specificTrap = pendingSpecific_;
    trapHandedOut_ = true;
    return TRUE;
}

bool CSnmpAgent::FillTrap(AsnObjectIdentifier* enterprise, AsnTimeticks* timeStamp, SnmpVarBindList* bindings) const {
    *enterprise = AsnObjectIdentifier{0, nullptr};
    if (!mib.objectBase.ToAsnOid(enterprise)) return false;
    // Hundredths of a second since time zero, less the event's age.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const int64_t age = now > pending_.eventTime ? now - pending_.eventTime : 0;
    const int64_t uptime = static_cast<int64_t>(static_cast<DWORD>(SnmpGetTickCount() - timeZero_) / 10);
    const int64_t stamp = uptime - age * 100;
    *timeStamp = stamp > 0 ? static_cast<AsnTimeticks>(stamp) : 0;

    bindings->list = nullptr;
    bindings->len = 0;
    const UINT count = static_cast<UINT>(pending_.varbindCount);
    if (count == 0) return true;
    auto* list = static_cast<SnmpVarBind*>(SnmpUtilMemAlloc(count * static_cast<UINT>(sizeof(SnmpVarBind))));
    if (!list) {
        SnmpUtilOidFree(enterprise);
        return false;
    }
    bindings->list = list;
    bindings->len = count;
    for (UINT i = 0; i < count; ++i) {
        if (!pending_.names[i].ToAsnOid(&list[i].name) || !pending_.values[i].ToAsnAny(&list[i].value)) {
            SnmpUtilVarBindListFree(bindings);
            bindings->list = nullptr;
            bindings->len = 0;
            SnmpUtilOidFree(enterprise);
            return false;
        }
    }
    return true;
}

}  // namespace snmpagent
