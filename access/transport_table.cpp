#include "access/transport_table.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "access/local_transport.h"

namespace ctrlaccess {

namespace {

struct TableState {
    std::array<TransportEntry, TRANSPORT_TABLE_SIZE> entries{};
    // Loadable transports and whether each was started (so that unloading stops it).
    std::array<TransportEntryFunction, TRANSPORT_TABLE_SIZE> entryFunctions{};
    std::array<bool, TRANSPORT_TABLE_SIZE> started{};
};

TableState& State() {
    static TableState state = [] {
        TableState s;
        s.entries[0] = LocalTransportEntry();
        return s;
    }();
    return state;
}

// The table changes (a transport registered or unloaded, the table reset) while requests on
// other threads look transports up in it: entries are read and written under this lock, and
// a transport's own functions are called after it is released, on a copy of its entry.
std::mutex g_tableMutex;

// Requests on other threads read these while a control thread may close and reopen access.
std::atomic<int> g_currentIndex{-1};
std::atomic<SystemHandle> g_currentHandle{NO_SYSTEM};

constexpr size_t kLoadableEntry = 1;

bool HasOperations(const TransportEntry& e) {
    return e.displayName != nullptr && e.enumerate != nullptr && e.open != nullptr && e.close != nullptr &&
           e.controllerCount != nullptr && e.request != nullptr;
}

// A copy of the entry at `index` (an empty one beyond the table).
TransportEntry EntryAt(size_t index) {
    if (index >= TRANSPORT_TABLE_SIZE) return {};
    std::lock_guard lock(g_tableMutex);
    return State().entries[index];
}

// A copy of the entry in use (an empty one before AccessInit).
TransportEntry CurrentEntry() {
    const int index = g_currentIndex.load();
    return index < 0 ? TransportEntry{} : EntryAt(static_cast<size_t>(index));
}

}  // namespace

const TransportEntry* TransportAt(size_t index) {
    return index < TRANSPORT_TABLE_SIZE ? &State().entries[index] : nullptr;
}

const TransportEntry* CurrentTransport() {
    const int index = g_currentIndex.load();
    return index < 0 ? nullptr : TransportAt(static_cast<size_t>(index));
}

SystemHandle CurrentHandle() { return g_currentHandle.load(); }

void RegisterTransport(TransportEntryFunction entryFunction) {
    if (entryFunction == nullptr || entryFunction(TRANSPORT_START, nullptr) != RESULT_OK) return;
    {
        std::lock_guard lock(g_tableMutex);
        TableState& s = State();
        s.entryFunctions[kLoadableEntry] = entryFunction;
        s.started[kLoadableEntry] = true;
    }
    TransportDescriptor d;
    d.size = TRANSPORT_DESCRIPTOR_SIZE;
    if (entryFunction(TRANSPORT_DESCRIBE, &d) != RESULT_OK || d.size != TRANSPORT_DESCRIPTOR_SIZE) return;
    TransportEntry entry;
    entry.displayName = d.displayName;
    entry.enumerate = d.enumerate;
    entry.open = d.open;
    entry.close = d.close;
    entry.controllerCount = d.controllerCount;
    entry.request = d.request;
    std::lock_guard lock(g_tableMutex);
    State().entries[kLoadableEntry] = entry;
}

void RegisterSocketTransport() { RegisterTransport(&SocketTransportEntry); }

ResultCode UnloadSocketTransport() {
    TransportEntryFunction stop = nullptr;
    {
        std::lock_guard lock(g_tableMutex);
        TableState& s = State();
        if (s.started[kLoadableEntry]) stop = s.entryFunctions[kLoadableEntry];
        s.started[kLoadableEntry] = false;  // asked once: a refused stop is reported, not retried
    }
    // The stop runs outside the lock, as every call into a transport does.
    return stop == nullptr ? RESULT_OK : stop(TRANSPORT_STOP, nullptr);
}

int AccessInit(int flag) {
    if (flag != 0) RegisterSocketTransport();
    g_currentIndex.store(0);
    uint8_t access = OPEN_ACCESS_ANY;
    SystemHandle handle = NO_SYSTEM;
    const ResultCode rc = EntryAt(0).open(LOCAL_SYSTEM_NAME, access, handle, "", "");
    g_currentHandle.store(handle);
    return rc == RESULT_OK ? 0 : -1;
}

ResultCode AccessExit() {
    if (g_currentIndex.load() < 0) return RC_IOCTL_BAD_PARAMETER;
    if (const TransportEntry current = CurrentEntry(); current.close != nullptr) current.close(g_currentHandle.load());
    (void)UnloadSocketTransport();  // leaving: a transport that will not stop leaves nothing to undo
    return RESULT_OK;
}

ResultCode ListTransportNames(uint16_t& count, std::span<TransportName> names) {
    const size_t room = std::min<size_t>(count, names.size());
    size_t copied = 0;
    std::lock_guard lock(g_tableMutex);
    for (const TransportEntry& e : State().entries) {
        if (copied >= room || e.displayName == nullptr) break;
        CopyFixedName(names[copied], e.displayName);
        ++copied;
    }
    count = static_cast<uint16_t>(copied);
    return RESULT_OK;
}

ResultCode EnumerateSystems(uint16_t transportIndex, uint16_t& count, std::span<SystemListEntry> list) {
    if (transportIndex >= TRANSPORT_TABLE_SIZE) return RC_IOCTL_BAD_PARAMETER;
    const TransportEntry e = EntryAt(transportIndex);
    if (!HasOperations(e)) return RC_IOCTL_BAD_PARAMETER;
    const size_t room = std::min<size_t>(count, list.size());
    std::vector<SystemEntry> records;
    try {
        records.resize(room);
    } catch (const std::bad_alloc&) {
        return RC_IOCTL_NO_MEMORY;
    }
    if (room > 0) records[0].SetName(list[0].Name());
    uint32_t returned = static_cast<uint32_t>(room);
    const ResultCode rc = e.enumerate(records, returned);
    if (rc != RESULT_OK) return rc;
    // A transport reporting more systems than it was given room for must not make us
    // write past the caller's list.
    const size_t n = std::min<size_t>(returned, room);
    const bool remote = e.displayName[0] != '(';
    for (size_t i = 0; i < n; ++i) {
        SystemListEntry out;
        out.remoteFlag = remote ? 1 : 0;
        out.notLocalFlag = records[i].localFlag == 0 ? 1 : 0;
        out.answeredFlag = records[i].answeredFlag;
        out.SetName(records[i].Name());
        list[i] = out;
    }
    count = static_cast<uint16_t>(n);
    return RESULT_OK;
}

ResultCode ConnectSystem(uint16_t transportIndex, std::string_view name, std::string_view user,
                         std::string_view password) {
    const TransportEntry target = EntryAt(transportIndex);
    if (target.open == nullptr) return RC_IOCTL_BAD_PARAMETER;
    if (const TransportEntry current = CurrentEntry(); current.close != nullptr) current.close(g_currentHandle.load());
    uint8_t access = OPEN_ACCESS_ANY;
    SystemHandle handle = g_currentHandle.load();
    const ResultCode rc = target.open(name, access, handle, user, password);
    g_currentHandle.store(handle);
    g_currentIndex.store(rc == RESULT_OK ? transportIndex : 0);
    return rc;
}

ResultCode GetControllerCount(uint16_t& count) {
    count = 0;
    const TransportEntry current = CurrentEntry();
    if (current.controllerCount == nullptr) return RC_IOCTL_BAD_PARAMETER;
    uint32_t n = 0;
    const ResultCode rc = current.controllerCount(g_currentHandle.load(), n);
    if (rc == RESULT_OK) count = static_cast<uint16_t>(std::min<uint32_t>(n, UINT16_MAX));
    return rc;
}

ResultCode SendRequest(uint16_t controller, RequestRecord& record) {
    const TransportEntry current = CurrentEntry();
    if (current.request == nullptr) return RC_IOCTL_BAD_PARAMETER;
    return current.request(g_currentHandle.load(), controller, record);
}

void ResetTransportTable() {
    if (const TransportEntry current = CurrentEntry(); current.close != nullptr && g_currentHandle.load() != NO_SYSTEM)
        current.close(g_currentHandle.load());
    (void)UnloadSocketTransport();  // the table is reset whether or not it stops cleanly
    std::lock_guard lock(g_tableMutex);
    TableState& s = State();
    s = TableState{};
    s.entries[0] = LocalTransportEntry();
    g_currentIndex.store(-1);
    g_currentHandle.store(NO_SYSTEM);
}

}  // namespace ctrlaccess
