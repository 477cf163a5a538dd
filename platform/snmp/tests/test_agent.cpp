// A small extension agent for snmphost's tests: a few scalars and a table under
// 1.3.6.1.4.1.54321.999.1, some of them writable, and a trap raised by writing its number
// into testTrap.0. It answers the way a v1 extension agent does: noSuchName, badValue and
// readOnly with an error index, a SET checked in full before anything is written, and the
// name just past its view when a GETNEXT runs off its end. A GET of a name it lacks marks
// the binding noSuchObject when no object of it begins the name, else noSuchInstance.
//
//   .1.0      testName     OCTET STRING  read-write, 0 to 32 bytes
//   .2.0      testCount    INTEGER       read-write, 0 to 1000
//   .3.0      testGauge    Gauge32       read-only, 4000000000
//   .4.0      testTicks    TimeTicks     read-only, hundredths of a second since init
//   .5.0      testCounter  Counter32     read-only, 4294967295
//   .6.0      testOid      OID           read-only, 1.3.6.1.4.1.54321.999
//   .7.1.1.r  testIndex    INTEGER       read-only, r (rows 1 to 3)
//   .7.1.2.r  testDescr    OCTET STRING  read-only, "row r"
//   .7.1.3.r  testValue    INTEGER       read-write, any
//   .8.0      testTrap     INTEGER       read-write, 1 to 1000: raises enterprise-specific trap N
//   .9.0      testBig      Counter64     read-only, 2^40
//
// Setting SNMPHOST_TEST_AGENT_REFUSE in the environment makes SnmpExtensionInit refuse, with
// its reason on the service's log (none when the value is "quietly") after a line that is
// not an error.

#include "platform/snmp/snmp_api.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<UINT>;

const Ids kView = {1, 3, 6, 1, 4, 1, 54321, 999, 1};

enum class Kind { Name, Count, Gauge, Ticks, Counter, ObjectId, Index, Descr, Value, Trap, Big };

struct Instance {
    Ids name;
    Kind kind;
    int row = 0;
};

struct State {
    std::mutex mutex;
    DWORD timeZero = 0;
    HANDLE trapEvent = nullptr;
    std::string name = "snmphost test agent";
    int32_t count = 42;
    int32_t values[3] = {10, 20, 30};
    std::deque<int32_t> pendingTraps;
    std::vector<Instance> instances;  // in increasing OID order
};

State& Agent() {
    static State state;
    return state;
}

Ids Under(std::initializer_list<UINT> tail) {
    Ids ids = kView;
    ids.insert(ids.end(), tail);
    return ids;
}

void BuildInstances(State& s) {
    s.instances.clear();
    s.instances.push_back({Under({1, 0}), Kind::Name});
    s.instances.push_back({Under({2, 0}), Kind::Count});
    s.instances.push_back({Under({3, 0}), Kind::Gauge});
    s.instances.push_back({Under({4, 0}), Kind::Ticks});
    s.instances.push_back({Under({5, 0}), Kind::Counter});
    s.instances.push_back({Under({6, 0}), Kind::ObjectId});
    for (UINT column = 1; column <= 3; ++column)
        for (UINT row = 1; row <= 3; ++row)
            s.instances.push_back({Under({7, 1, column, row}),
                                   column == 1   ? Kind::Index
                                   : column == 2 ? Kind::Descr
                                                 : Kind::Value,
                                   static_cast<int>(row)});
    s.instances.push_back({Under({8, 0}), Kind::Trap});
    s.instances.push_back({Under({9, 0}), Kind::Big});
}

// Some instance's object (its name without the last sub-identifier) begins the name.
bool ObjectKnown(const State& s, const AsnObjectIdentifier& name) {
    for (const Instance& inst : s.instances) {
        const size_t object = inst.name.size() - 1;
        if (name.idLength >= object && std::equal(inst.name.begin(), inst.name.begin() + object, name.ids)) return true;
    }
    return false;
}

int Compare(const AsnObjectIdentifier& a, const Ids& b) {
    AsnObjectIdentifier other{static_cast<UINT>(b.size()), const_cast<UINT*>(b.data())};
    return SnmpUtilOidCmp(&a, &other);
}

bool SetName(AsnObjectIdentifier& name, const Ids& ids) {
    SnmpUtilOidFree(&name);
    AsnObjectIdentifier src{static_cast<UINT>(ids.size()), const_cast<UINT*>(ids.data())};
    return SnmpUtilOidCpy(&name, &src) == SNMPAPI_NOERROR;
}

bool SetString(AsnAny& value, const std::string& text) {
    SnmpUtilAsnAnyFree(&value);
    auto* bytes = static_cast<BYTE*>(SnmpUtilMemAlloc(static_cast<UINT>(text.size())));
    if (!bytes) return false;
    std::memcpy(bytes, text.data(), text.size());
    value.asnType = ASN_OCTETSTRING;
    value.asnValue.string = {bytes, static_cast<UINT>(text.size()), TRUE};
    return true;
}

void SetNumber(AsnAny& value, BYTE type, uint32_t number) {
    SnmpUtilAsnAnyFree(&value);
    value.asnType = type;
    value.asnValue.unsigned32 = number;
}

bool Read(State& s, const Instance& inst, AsnAny& value) {
    switch (inst.kind) {
        case Kind::Name: return SetString(value, s.name);
        case Kind::Count: SetNumber(value, ASN_INTEGER, static_cast<uint32_t>(s.count)); return true;
        case Kind::Gauge: SetNumber(value, ASN_GAUGE32, 4000000000u); return true;
        case Kind::Ticks: SetNumber(value, ASN_TIMETICKS, (SnmpGetTickCount() - s.timeZero) / 10); return true;
        case Kind::Counter: SetNumber(value, ASN_COUNTER32, 4294967295u); return true;
        case Kind::ObjectId: {
            SnmpUtilAsnAnyFree(&value);
            Ids ids = {1, 3, 6, 1, 4, 1, 54321, 999};
            AsnObjectIdentifier src{static_cast<UINT>(ids.size()), ids.data()};
            value.asnType = ASN_OBJECTIDENTIFIER;
            return SnmpUtilOidCpy(&value.asnValue.object, &src) == SNMPAPI_NOERROR;
        }
        case Kind::Index: SetNumber(value, ASN_INTEGER, static_cast<uint32_t>(inst.row)); return true;
        case Kind::Descr: return SetString(value, "row " + std::to_string(inst.row));
        case Kind::Value: SetNumber(value, ASN_INTEGER, static_cast<uint32_t>(s.values[inst.row - 1])); return true;
        case Kind::Trap: SetNumber(value, ASN_INTEGER, 0); return true;
        case Kind::Big:
            SnmpUtilAsnAnyFree(&value);
            value.asnType = ASN_COUNTER64;
            value.asnValue.counter64.QuadPart = 1ull << 40;
            return true;
    }
    return false;
}

// The v1 check of a SET: exists, writable, right type, in range.
AsnInteger32 CheckWrite(const Instance& inst, const AsnAny& value) {
    switch (inst.kind) {
        case Kind::Name:
            if (value.asnType != ASN_OCTETSTRING) return SNMP_ERRORSTATUS_BADVALUE;
            return value.asnValue.string.length <= 32 ? SNMP_ERRORSTATUS_NOERROR : SNMP_ERRORSTATUS_BADVALUE;
        case Kind::Count:
            if (value.asnType != ASN_INTEGER) return SNMP_ERRORSTATUS_BADVALUE;
            return value.asnValue.number >= 0 && value.asnValue.number <= 1000 ? SNMP_ERRORSTATUS_NOERROR
                                                                               : SNMP_ERRORSTATUS_BADVALUE;
        case Kind::Value: return value.asnType == ASN_INTEGER ? SNMP_ERRORSTATUS_NOERROR : SNMP_ERRORSTATUS_BADVALUE;
        case Kind::Trap:
            if (value.asnType != ASN_INTEGER) return SNMP_ERRORSTATUS_BADVALUE;
            return value.asnValue.number >= 1 && value.asnValue.number <= 1000 ? SNMP_ERRORSTATUS_NOERROR
                                                                               : SNMP_ERRORSTATUS_BADVALUE;
        default: return SNMP_ERRORSTATUS_READONLY;
    }
}

void Write(State& s, const Instance& inst, const AsnAny& value) {
    switch (inst.kind) {
        case Kind::Name:
            s.name.assign(reinterpret_cast<const char*>(value.asnValue.string.stream), value.asnValue.string.length);
            break;
        case Kind::Count: s.count = value.asnValue.number; break;
        case Kind::Value: s.values[inst.row - 1] = value.asnValue.number; break;
        case Kind::Trap:
            s.pendingTraps.push_back(value.asnValue.number);
            if (s.trapEvent) SnmpSetEvent(s.trapEvent);
            break;
        default: break;
    }
}

const Instance* Exact(State& s, const AsnObjectIdentifier& name) {
    for (const Instance& inst : s.instances)
        if (Compare(name, inst.name) == 0) return &inst;
    return nullptr;
}

const Instance* After(State& s, const AsnObjectIdentifier& name) {
    for (const Instance& inst : s.instances)
        if (Compare(name, inst.name) < 0) return &inst;
    return nullptr;
}

bool AddBinding(SnmpVarBind& b, const Ids& name, const std::string* text, int32_t number) {
    if (!SetName(b.name, name)) return false;
    if (text) return SetString(b.value, *text);
    SetNumber(b.value, ASN_INTEGER, static_cast<uint32_t>(number));
    return true;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL SnmpExtensionInit(DWORD timeZero, HANDLE* trapEvent,
                                                              AsnObjectIdentifier* view) {
    if (const char* refuse = std::getenv("SNMPHOST_TEST_AGENT_REFUSE")) {
        SnmpUtilDbgPrint(SNMP_LOG_TRACE, "test agent: starting");
        if (std::strcmp(refuse, "quietly") != 0)
            SnmpUtilDbgPrint(SNMP_LOG_ERROR, "test agent: refused as asked (%s)", refuse);
        return FALSE;
    }
    State& s = Agent();
    std::lock_guard lock(s.mutex);
    s.timeZero = timeZero;
    s.name = "snmphost test agent";
    s.count = 42;
    s.values[0] = 10;
    s.values[1] = 20;
    s.values[2] = 30;
    s.pendingTraps.clear();
    BuildInstances(s);
    if (s.trapEvent) SnmpCloseEvent(s.trapEvent);
    s.trapEvent = SnmpCreateEvent(FALSE, FALSE);
    *trapEvent = s.trapEvent;
    AsnObjectIdentifier src{static_cast<UINT>(kView.size()), const_cast<UINT*>(kView.data())};
    return SnmpUtilOidCpy(view, &src) == SNMPAPI_NOERROR && s.trapEvent ? TRUE : FALSE;
}

__attribute__((visibility("default"))) BOOL SnmpExtensionQuery(BYTE pduType, SnmpVarBindList* list,
                                                               AsnInteger32* errorStatus, AsnInteger32* errorIndex) {
    State& s = Agent();
    std::lock_guard lock(s.mutex);
    *errorStatus = SNMP_ERRORSTATUS_NOERROR;
    *errorIndex = 0;
    auto fail = [&](AsnInteger32 status, UINT i) {
        *errorStatus = status;
        *errorIndex = static_cast<AsnInteger32>(i + 1);
        return TRUE;
    };
    if (pduType == SNMP_PDU_SET) {
        for (UINT i = 0; i < list->len; ++i) {
            const Instance* inst = Exact(s, list->list[i].name);
            if (!inst) return fail(SNMP_ERRORSTATUS_NOSUCHNAME, i);
            if (AsnInteger32 status = CheckWrite(*inst, list->list[i].value)) return fail(status, i);
        }
        for (UINT i = 0; i < list->len; ++i) Write(s, *Exact(s, list->list[i].name), list->list[i].value);
        return TRUE;
    }
    for (UINT i = 0; i < list->len; ++i) {
        SnmpVarBind& b = list->list[i];
        if (pduType == SNMP_PDU_GET) {
            const Instance* inst = Exact(s, b.name);
            if (!inst) {
                SnmpUtilAsnAnyFree(&b.value);
                b.value.asnType = ObjectKnown(s, b.name) ? SNMP_EXCEPTION_NOSUCHINSTANCE : SNMP_EXCEPTION_NOSUCHOBJECT;
                return fail(SNMP_ERRORSTATUS_NOSUCHNAME, i);
            }
            if (!Read(s, *inst, b.value)) return fail(SNMP_ERRORSTATUS_GENERR, i);
        } else if (pduType == SNMP_PDU_GETNEXT) {
            const Instance* inst = After(s, b.name);
            if (!inst) {
                // Past the end: the name just after the view tells the service so.
                Ids past = kView;
                ++past.back();
                if (!SetName(b.name, past)) return fail(SNMP_ERRORSTATUS_GENERR, i);
                continue;
            }
            if (!SetName(b.name, inst->name) || !Read(s, *inst, b.value)) return fail(SNMP_ERRORSTATUS_GENERR, i);
        } else {
            return fail(SNMP_ERRORSTATUS_GENERR, i);
        }
    }
    return TRUE;
}

__attribute__((visibility("default"))) BOOL SnmpExtensionTrap(AsnObjectIdentifier* enterprise,
                                                              AsnInteger32* genericTrap, AsnInteger32* specificTrap,
                                                              AsnTimeticks* timeStamp, SnmpVarBindList* list) {
    State& s = Agent();
    std::lock_guard lock(s.mutex);
    if (s.pendingTraps.empty()) return FALSE;
    int32_t number = s.pendingTraps.front();
    s.pendingTraps.pop_front();
    AsnObjectIdentifier src{static_cast<UINT>(kView.size()), const_cast<UINT*>(kView.data())};
    SnmpUtilOidCpy(enterprise, &src);
    *genericTrap = SNMP_GENERICTRAP_ENTERSPECIFIC;
    *specificTrap = number;
    *timeStamp = (SnmpGetTickCount() - s.timeZero) / 10;
    // Sized by the record type: the record is larger than 24 bytes on 64-bit machines.
    const UINT count = 2;
    list->list = static_cast<SnmpVarBind*>(SnmpUtilMemAlloc(count * sizeof(SnmpVarBind)));
    list->len = list->list ? count : 0;
    if (list->list) {
        AddBinding(list->list[0], Under({1, 0}), &s.name, 0);
        AddBinding(list->list[1], Under({2, 0}), nullptr, s.count);
    }
    return TRUE;
}

__attribute__((visibility("default"))) void SnmpExtensionClose(void) {
    State& s = Agent();
    std::lock_guard lock(s.mutex);
    if (s.trapEvent) SnmpCloseEvent(s.trapEvent);
    s.trapEvent = nullptr;
}

}  // extern "C"
