// The utility functions shared by the SNMP service and its extension agents.

#include "platform/snmp/snmp_api.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

namespace {

// Fails when the byte count would not fit a UINT, because the allocators below take their size as
// one. With four-byte UINTs the largest accepted count is 1073741823.
bool SizeOfIds(UINT count, size_t& bytes) {
    if (count > std::numeric_limits<UINT>::max() / sizeof(UINT)) return false;
    bytes = static_cast<size_t>(count) * sizeof(UINT);
    return true;
}

// Where the agents' log lines go; held while a line is handed over, so that a handler is
// never called after it was replaced.
std::mutex& LogHandlerMutex() {
    static std::mutex mutex;
    return mutex;
}
// The handler and its context belong together and are read and written only under LogHandlerMutex.
SNMPLOGHANDLER g_logHandler = nullptr;
void* g_logContext = nullptr;

}  // namespace

extern "C" {

// The block is zeroed. A size of 0 becomes 1, so a null result means that memory ran out and not
// that nothing was asked for.
void* SnmpUtilMemAlloc(UINT size) { return std::calloc(size == 0 ? 1 : size, 1); }

// Bytes gained by growing are not zeroed. On failure the old block stays valid and still belongs
// to the caller.
void* SnmpUtilMemReAlloc(void* block, UINT size) { return std::realloc(block, size == 0 ? 1 : size); }

void SnmpUtilMemFree(void* block) { std::free(block); }

// The old contents of `dest` are overwritten, not freed. It is emptied first, so after a failure
// it can still be passed to SnmpUtilOidFree.
int SnmpUtilOidCpy(AsnObjectIdentifier* dest, const AsnObjectIdentifier* src) {
    if (!dest) return SNMPAPI_ERROR;
    dest->idLength = 0;
    dest->ids = nullptr;
    if (!src || src->idLength == 0) return SNMPAPI_NOERROR;
    if (!src->ids) return SNMPAPI_ERROR;
    size_t bytes = 0;
    if (!SizeOfIds(src->idLength, bytes)) return SNMPAPI_ERROR;
    auto* ids = static_cast<UINT*>(SnmpUtilMemAlloc(static_cast<UINT>(bytes)));
    if (!ids) return SNMPAPI_ERROR;
    std::memcpy(ids, src->ids, bytes);
    dest->ids = ids;
    dest->idLength = src->idLength;
    return SNMPAPI_NOERROR;
}

// Appending nothing succeeds and leaves `dest` alone. Its ids must come from SnmpUtilMemAlloc or
// be null, since they are reallocated here.
int SnmpUtilOidAppend(AsnObjectIdentifier* dest, const AsnObjectIdentifier* src) {
    if (!dest) return SNMPAPI_ERROR;
    if (!src || src->idLength == 0) return SNMPAPI_NOERROR;
    if (!src->ids || (dest->idLength > 0 && !dest->ids)) return SNMPAPI_ERROR;
    // Written as a subtraction because the sum itself could wrap around and pass as a small
    // length.
    if (src->idLength > std::numeric_limits<UINT>::max() - dest->idLength) return SNMPAPI_ERROR;
    UINT total = dest->idLength + src->idLength;
    size_t bytes = 0;
    if (!SizeOfIds(total, bytes)) return SNMPAPI_ERROR;
    auto* ids = static_cast<UINT*>(SnmpUtilMemReAlloc(dest->ids, static_cast<UINT>(bytes)));
    // `dest` has not been touched yet, so on failure it keeps its old ids and length.
    if (!ids) return SNMPAPI_ERROR;
    std::memcpy(ids + dest->idLength, src->ids, static_cast<size_t>(src->idLength) * sizeof(UINT));
    dest->ids = ids;
    dest->idLength = total;
    return SNMPAPI_NOERROR;
}

int SnmpUtilOidNCmp(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b, UINT count) {
    UINT la = a ? a->idLength : 0;
    UINT lb = b ? b->idLength : 0;
    UINT common = la < lb ? la : lb;
    if (common > count) common = count;
    for (UINT i = 0; i < common; ++i) {
        if (a->ids[i] != b->ids[i]) return a->ids[i] < b->ids[i] ? -1 : 1;
    }
    // Equal over the common part: the shorter one is smaller, unless both reach `count`.
    UINT ea = la < count ? la : count;
    UINT eb = lb < count ? lb : count;
    if (ea == eb) return 0;
    return ea < eb ? -1 : 1;
}

int SnmpUtilOidCmp(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b) {
    return SnmpUtilOidNCmp(a, b, std::numeric_limits<UINT>::max());
}

void SnmpUtilOidFree(AsnObjectIdentifier* oid) {
    if (!oid) return;
    SnmpUtilMemFree(oid->ids);
    oid->ids = nullptr;
    oid->idLength = 0;
}

// A successful copy of a non-empty string owns its bytes, and `dynamic` records that for
// SnmpUtilOctetsFree. An empty source gives a null stream with nothing to free.
int SnmpUtilOctetsCpy(AsnOctetString* dest, const AsnOctetString* src) {
    if (!dest) return SNMPAPI_ERROR;
    dest->stream = nullptr;
    dest->length = 0;
    dest->dynamic = FALSE;
    if (!src || src->length == 0) return SNMPAPI_NOERROR;
    if (!src->stream) return SNMPAPI_ERROR;
    auto* bytes = static_cast<BYTE*>(SnmpUtilMemAlloc(src->length));
    if (!bytes) return SNMPAPI_ERROR;
    std::memcpy(bytes, src->stream, src->length);
    dest->stream = bytes;
    dest->length = src->length;
    dest->dynamic = TRUE;
    return SNMPAPI_NOERROR;
}

void SnmpUtilOctetsFree(AsnOctetString* octets) {
    if (!octets) return;
    // A stream that is not marked dynamic belongs to someone else, so it is only forgotten here.
    if (octets->dynamic) SnmpUtilMemFree(octets->stream);
    octets->stream = nullptr;
    octets->length = 0;
    octets->dynamic = FALSE;
}

// Copying and freeing must agree on which types hold a string: a type missing here would be copied
// as a bare pointer and never freed.
static bool IsOctetType(BYTE type) {
    return type == ASN_OCTETSTRING || type == ASN_BITS || type == ASN_IPADDRESS || type == ASN_OPAQUE ||
           type == ASN_SEQUENCE;
}

int SnmpUtilAsnAnyCpy(AsnAny* dest, const AsnAny* src) {
    if (!dest || !src) return SNMPAPI_ERROR;
    // Cleared before the type is set, so a copy that fails later leaves no stray pointer for
    // SnmpUtilAsnAnyFree.
    std::memset(dest, 0, sizeof *dest);
    dest->asnType = src->asnType;
    if (src->asnType == ASN_OBJECTIDENTIFIER) return SnmpUtilOidCpy(&dest->asnValue.object, &src->asnValue.object);
    if (IsOctetType(src->asnType)) return SnmpUtilOctetsCpy(&dest->asnValue.string, &src->asnValue.string);
    dest->asnValue = src->asnValue;
    return SNMPAPI_NOERROR;
}

void SnmpUtilAsnAnyFree(AsnAny* any) {
    if (!any) return;
    if (any->asnType == ASN_OBJECTIDENTIFIER) {
        SnmpUtilOidFree(&any->asnValue.object);
    } else if (IsOctetType(any->asnType)) {
        SnmpUtilOctetsFree(&any->asnValue.string);
    }
    // The type decides what to free, so it is reset only now. As ASN_NULL, a second call finds
    // nothing to release.
    std::memset(any, 0, sizeof *any);
    any->asnType = ASN_NULL;
}

int SnmpUtilVarBindCpy(SnmpVarBind* dest, const SnmpVarBind* src) {
    if (!dest || !src) return SNMPAPI_ERROR;
    std::memset(dest, 0, sizeof *dest);
    if (!SnmpUtilOidCpy(&dest->name, &src->name)) return SNMPAPI_ERROR;
    if (!SnmpUtilAsnAnyCpy(&dest->value, &src->value)) {
        // The name was already copied; without this its ids would leak when the value fails.
        SnmpUtilOidFree(&dest->name);
        return SNMPAPI_ERROR;
    }
    return SNMPAPI_NOERROR;
}

void SnmpUtilVarBindFree(SnmpVarBind* binding) {
    if (!binding) return;
    SnmpUtilOidFree(&binding->name);
    SnmpUtilAsnAnyFree(&binding->value);
}

// All or nothing: `dest` stays empty until every binding has been copied.
int SnmpUtilVarBindListCpy(SnmpVarBindList* dest, const SnmpVarBindList* src) {
    if (!dest) return SNMPAPI_ERROR;
    dest->list = nullptr;
    dest->len = 0;
    if (!src || src->len == 0) return SNMPAPI_NOERROR;
    if (!src->list || src->len > std::numeric_limits<UINT>::max() / sizeof(SnmpVarBind)) return SNMPAPI_ERROR;
    auto* list = static_cast<SnmpVarBind*>(SnmpUtilMemAlloc(static_cast<UINT>(src->len * sizeof(SnmpVarBind))));
    if (!list) return SNMPAPI_ERROR;
    for (UINT i = 0; i < src->len; ++i) {
        if (!SnmpUtilVarBindCpy(&list[i], &src->list[i])) {
            // Only the entries before `i` are complete; SnmpUtilVarBindCpy has already released
            // what it allocated for the failed one.
            for (UINT j = 0; j < i; ++j) SnmpUtilVarBindFree(&list[j]);
            SnmpUtilMemFree(list);
            return SNMPAPI_ERROR;
        }
    }
    dest->list = list;
    dest->len = src->len;
    return SNMPAPI_NOERROR;
}

void SnmpUtilVarBindListFree(SnmpVarBindList* list) {
    if (!list) return;
    if (list->list) {
        for (UINT i = 0; i < list->len; ++i) SnmpUtilVarBindFree(&list->list[i]);
        SnmpUtilMemFree(list->list);
    }
    list->list = nullptr;
    list->len = 0;
}

// Waits for a line being handed over, so once this returns the previous handler and context are no
// longer in use. A handler must not call this or SnmpUtilDbgPrint, because the mutex is not
// recursive.
void SnmpSetLogHandler(SNMPLOGHANDLER handler, void* context) {
    std::lock_guard lock(LogHandlerMutex());
    g_logHandler = handler;
    g_logContext = context;
}

void SnmpUtilDbgPrint(int level, const char* format, ...) {
    if (!format) return;
    std::va_list args;
    va_start(args, format);
    // A va_list cannot be read twice, and the text is formatted twice: once to measure it, once to
    // write it.
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (size > 0) {
        // One byte extra for the terminator that vsnprintf writes; the second resize drops it
        // again.
        text.resize(static_cast<size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(size));
    }
    va_end(again);
    std::lock_guard lock(LogHandlerMutex());
    if (g_logHandler) g_logHandler(level, text.c_str(), g_logContext);
    else std::fprintf(stderr, "%s\n", text.c_str());
}

DWORD SnmpGetTickCount(void) {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // Only the low bits are kept, so with a 32-bit DWORD the count wraps about every 49.7 days.
    // Callers should work with differences.
    return static_cast<DWORD>(static_cast<uint64_t>(ms));
}

}  // extern "C"
