#pragma once
// The extension-agent interface of the SNMP service, as agents expect it: the value,
// object identifier and variable binding records, the four entry points an agent exports,
// and the utility functions agents and the service share (libsnmpapi).
//
// Memory rules (the agent and the service each rely on them):
// - Every buffer inside these records (OID arrays, dynamic octet strings, binding lists)
//   comes from SnmpUtilMemAlloc and goes back through SnmpUtilMemFree or one of the
//   SnmpUtil*Free helpers. SnmpUtilMemAlloc zero-fills.
// - The service owns every variable binding it hands to SnmpExtensionQuery. The agent may
//   replace a binding's name or value; it then frees the old one with the helpers and puts
//   in a new one allocated the same way. The service frees the whole list afterwards.
// - What SnmpExtensionTrap and SnmpExtensionInit hand out (the enterprise OID, the binding
//   list, the supported view) is allocated by the agent and freed by the service.
// - A binding list is an array of SnmpVarBind records: size it as count * sizeof(SnmpVarBind),
//   never with a byte count worked out by hand (the record's size depends on the platform).

#include <cstddef>
#include <cstdint>

#include "platform/os/win_bool.h"

typedef uint8_t BYTE;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef void* HANDLE;

typedef int32_t AsnInteger32;
typedef uint32_t AsnUnsigned32;
typedef uint32_t AsnCounter32;
typedef uint32_t AsnGauge32;
typedef uint32_t AsnTimeticks;

typedef struct {
    uint64_t QuadPart;
} AsnCounter64;

typedef struct {
    BYTE* stream;
    UINT length;
    BOOL dynamic;  // TRUE when stream came from SnmpUtilMemAlloc and is freed with the value
} AsnOctetString;

typedef struct {
    UINT idLength;
    UINT* ids;
} AsnObjectIdentifier;

typedef AsnOctetString AsnIPAddress;
typedef AsnOctetString AsnOpaque;
typedef AsnOctetString AsnBits;
typedef AsnOctetString AsnSequence;
typedef AsnObjectIdentifier AsnObjectName;

typedef struct {
    BYTE asnType;
    union {
        AsnInteger32 number;
        AsnUnsigned32 unsigned32;
        AsnCounter64 counter64;
        AsnOctetString string;
        AsnBits bits;
        AsnObjectIdentifier object;
        AsnSequence sequence;
        AsnIPAddress address;
        AsnCounter32 counter;
        AsnGauge32 gauge;
        AsnTimeticks ticks;
        AsnOpaque arbitrary;
    } asnValue;
} AsnAny;

typedef AsnAny AsnObjectSyntax;

typedef struct {
    AsnObjectName name;
    AsnObjectSyntax value;
} SnmpVarBind;

typedef struct {
    SnmpVarBind* list;
    UINT len;
} SnmpVarBindList;

// Value types (the BER tags of the SNMP syntaxes).
#define ASN_INTEGER 0x02
#define ASN_INTEGER32 0x02
#define ASN_BITS 0x03
#define ASN_OCTETSTRING 0x04
#define ASN_NULL 0x05
#define ASN_OBJECTIDENTIFIER 0x06
#define ASN_SEQUENCE 0x30
#define ASN_IPADDRESS 0x40
#define ASN_COUNTER32 0x41
#define ASN_GAUGE32 0x42
#define ASN_TIMETICKS 0x43
#define ASN_OPAQUE 0x44
#define ASN_COUNTER64 0x46
#define ASN_UNSIGNED32 0x47
// An agent may put one of these as the value of the binding it answers noSuchName for, so
// that a v2c manager learns whether the object itself or only that instance is missing.
#define SNMP_EXCEPTION_NOSUCHOBJECT 0x80
#define SNMP_EXCEPTION_NOSUCHINSTANCE 0x81

// PDU types handed to SnmpExtensionQuery.
#define SNMP_PDU_GET 0xA0
#define SNMP_PDU_GETNEXT 0xA1
#define SNMP_PDU_RESPONSE 0xA2
#define SNMP_PDU_SET 0xA3
#define SNMP_PDU_V1TRAP 0xA4
#define SNMP_PDU_GETBULK 0xA5
#define SNMP_PDU_INFORM 0xA6
#define SNMP_PDU_TRAP 0xA7

// Error statuses an agent reports: the SNMPv1 set and four of SNMPv2; the service gives each
// manager the status of its version.
#define SNMP_ERRORSTATUS_NOERROR 0
#define SNMP_ERRORSTATUS_TOOBIG 1
#define SNMP_ERRORSTATUS_NOSUCHNAME 2
#define SNMP_ERRORSTATUS_BADVALUE 3
#define SNMP_ERRORSTATUS_READONLY 4
#define SNMP_ERRORSTATUS_GENERR 5
#define SNMP_ERRORSTATUS_WRONGTYPE 7
#define SNMP_ERRORSTATUS_WRONGLENGTH 8
#define SNMP_ERRORSTATUS_COMMITFAILED 14
#define SNMP_ERRORSTATUS_UNDOFAILED 15

// Generic trap numbers.
#define SNMP_GENERICTRAP_COLDSTART 0
#define SNMP_GENERICTRAP_WARMSTART 1
#define SNMP_GENERICTRAP_LINKDOWN 2
#define SNMP_GENERICTRAP_LINKUP 3
#define SNMP_GENERICTRAP_AUTHFAILURE 4
#define SNMP_GENERICTRAP_EGPNEIGHLOSS 5
#define SNMP_GENERICTRAP_ENTERSPECIFIC 6

// Waits on events.
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define INFINITE 0xFFFFFFFFu

extern "C" {

// The entry points an extension agent exports.
// SnmpExtensionInit: timeZeroReference is the service's start in SnmpGetTickCount units;
// the agent hands out its trap event (or null) and the first region of the OID space it serves.
typedef BOOL (*PFNSNMPEXTENSIONINIT)(DWORD timeZeroReference, HANDLE* trapEvent, AsnObjectIdentifier* supportedView);
// Optional: further regions, asked for until it returns FALSE.
typedef BOOL (*PFNSNMPEXTENSIONINITEX)(AsnObjectIdentifier* supportedView);
typedef BOOL (*PFNSNMPEXTENSIONQUERY)(BYTE pduType, SnmpVarBindList* bindings, AsnInteger32* errorStatus,
                                      AsnInteger32* errorIndex);
typedef BOOL (*PFNSNMPEXTENSIONTRAP)(AsnObjectIdentifier* enterprise, AsnInteger32* genericTrap,
                                     AsnInteger32* specificTrap, AsnTimeticks* timeStamp, SnmpVarBindList* bindings);
typedef void (*PFNSNMPEXTENSIONCLOSE)(void);

// Memory. Alloc zero-fills and never returns null for a size of 0; null on exhaustion.
void* SnmpUtilMemAlloc(UINT size);
void* SnmpUtilMemReAlloc(void* block, UINT size);
void SnmpUtilMemFree(void* block);

// Object identifiers. Copies return SNMPAPI_NOERROR (1) or SNMPAPI_ERROR (0).
int SnmpUtilOidCpy(AsnObjectIdentifier* dest, const AsnObjectIdentifier* src);
int SnmpUtilOidAppend(AsnObjectIdentifier* dest, const AsnObjectIdentifier* src);
// Compare the first `count` sub-identifiers (all of them for SnmpUtilOidCmp): <0, 0, >0.
int SnmpUtilOidNCmp(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b, UINT count);
int SnmpUtilOidCmp(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b);
void SnmpUtilOidFree(AsnObjectIdentifier* oid);

// Octet strings and values.
int SnmpUtilOctetsCpy(AsnOctetString* dest, const AsnOctetString* src);
void SnmpUtilOctetsFree(AsnOctetString* octets);
int SnmpUtilAsnAnyCpy(AsnAny* dest, const AsnAny* src);
void SnmpUtilAsnAnyFree(AsnAny* any);

// Variable bindings and lists.
int SnmpUtilVarBindCpy(SnmpVarBind* dest, const SnmpVarBind* src);
void SnmpUtilVarBindFree(SnmpVarBind* binding);
int SnmpUtilVarBindListCpy(SnmpVarBindList* dest, const SnmpVarBindList* src);
void SnmpUtilVarBindListFree(SnmpVarBindList* list);

// Milliseconds on a monotonic clock, wrapping at 2^32: the time base of timeZeroReference.
DWORD SnmpGetTickCount(void);

// Events, auto-reset or manual-reset, as agents hand them to the service. A waiter that
// returns WAIT_OBJECT_0 from an auto-reset event has reset it. Close frees the handle.
HANDLE SnmpCreateEvent(BOOL manualReset, BOOL initialState);
BOOL SnmpSetEvent(HANDLE event);
BOOL SnmpResetEvent(HANDLE event);
DWORD SnmpWaitForEvent(HANDLE event, DWORD timeoutMs);
BOOL SnmpCloseEvent(HANDLE event);
// The service's side: a descriptor that polls readable while the event is signalled
// (-1 for an invalid handle).
int SnmpEventDescriptor(HANDLE event);

// An agent's line for the service's log (printf format, no line end): why it refuses to
// start, what fails while it runs. Levels below.
void SnmpUtilDbgPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The service's side: where those lines go; standard error while no handler is set (null).
// The handler may be called on any of the agent's threads.
typedef void (*SNMPLOGHANDLER)(int level, const char* text, void* context);
void SnmpSetLogHandler(SNMPLOGHANDLER handler, void* context);

}  // extern "C"

#define SNMPAPI_NOERROR 1
#define SNMPAPI_ERROR 0

#define SNMP_LOG_SILENT 0
#define SNMP_LOG_FATAL 1
#define SNMP_LOG_ERROR 2
#define SNMP_LOG_WARNING 3
#define SNMP_LOG_TRACE 4
#define SNMP_LOG_VERBOSE 5
