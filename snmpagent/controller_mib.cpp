/*
 * Answers requests for named values of the controllers. Walk has FindCandidate search the existing
 * names in ascending order for the first one at or past the request, and MatchCandidate then
 * checks access or serves the value, depending on the phase. ServeGroup handles the poll interval
 * and the history itself and passes the other tables to a reader or writer chosen by group. The
 * history is shared state behind historyMutex_, while table rows are listed under the read lock of
 * their controller.
 */
#include "snmpagent/controller_mib.h"

#include "model/controller/child_index.h"
#include "model/host.h"
#include "snmpagent/mib_access.h"
#include "snmpagent/mib_groups.h"
#include "snmpagent/mib_names.h"
#include "snmpagent/mib_rows.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace snmpagent {

namespace {

constexpr uint32_t kTableEntry = 1;
constexpr uint32_t kScalarInstance = 0;
// B (11 sub-identifiers), group, entry, column, K and at most three row sub-identifiers.
constexpr size_t kMaxNameLength = 20;

// Orders names by sub-identifier, and a name comes before its own extensions: 1.3 < 1.3.1 < 1.4.
int CompareIds(const uint32_t* a, size_t na, const uint32_t* b, size_t nb) {
    const size_t n = std::min(na, nb);
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return na < nb ? -1 : na > nb ? 1 : 0;
}

// Every name that begins with `prefix` lies below `request`.
bool AllBelow(const uint32_t* prefix, size_t np, const uint32_t* request, size_t nr) {
    const size_t n = std::min(np, nr);
    for (size_t i = 0; i < n; ++i) {
        if (prefix[i] != request[i]) return prefix[i] < request[i];
    }
    // One is the beginning of the other, or they are equal, so names under the prefix may still
    // lie at or past the request and have to be looked at.
    return false;
}

}  // namespace

CControllerMib::CControllerMib() : viewRoot(MibViewRoot()), objectBase(MibObjectBase()) {
    if (!Open(0)) return;
    if (!ListTransports() || transports.empty()) return;
    model::CTransport& transport = transports.front();
    if (!transport.ListHosts() || transport.hosts.empty()) return;
    // Points into the host list of the first transport and owns nothing, so that list must stay in
    // place while host is used. The other methods test it for null, as the early returns above
    // leave it unset.
    host = &transport.hosts.front();
    if (!host->ConnectNoLogin()) return;
    // A failed scan leaves empty tables, never half-read ones.
    for (model::CController& c : host->controllers) static_cast<void>(c.Rescan());
    RememberSignatures();
}

// The body runs before the members are destroyed, so the monitors are stopped while the
// controllers still exist.
CControllerMib::~CControllerMib() { StopAllMonitors(); }

void CControllerMib::StopAllMonitors() {
    if (!host) return;
    for (model::CController& c : host->controllers) StopMonitors(c);
}

int32_t CControllerMib::ControllerCount() const { return host ? static_cast<int32_t>(host->controllers.size()) : 0; }

uint32_t CControllerMib::HistoryCount() const {
    std::lock_guard lock(historyMutex_);
    return history_.count;
}

void CControllerMib::LoadEventHistory() {
    // Also covers a missing host, so front() below always has an element.
    if (ControllerCount() == 0) return;
    // Loaded into a local first, so the mutex is not held while the controller is read, and other
    // threads see either the old history or the whole new one.
    EventHistory loaded;
    snmpagent::LoadEventHistory(host->controllers.front(), loaded);
    std::lock_guard lock(historyMutex_);
    history_ = loaded;
}

// Looks no further than the column: B.g.1.c passes with or without a row behind it, and whether
// the row exists is left to FindCandidate.
bool CControllerMib::ObjectExists(const CMibOid& name) const {
    const size_t nb = objectBase.Length();
    // The name must be longer than the base, or there would be no group to read at ids[nb].
    if (name.Length() <= nb || !std::equal(objectBase.Ids(), objectBase.Ids() + nb, name.Ids())) return false;
    const uint32_t* ids = name.Ids();
    const uint32_t group = ids[nb];
    if (group == MIB_GROUP_POLL_INTERVAL) return true;
    if (group < MIB_FIRST_GROUP || group > MIB_LAST_GROUP) return false;
    // B.g.1.c: the table's entry, then the column.
    if (name.Length() < nb + 3 || ids[nb + 1] != kTableEntry) return false;
    return ids[nb + 2] >= 1 && ids[nb + 2] <= MibColumnCount(group);
}

// Builds names in ascending order in one buffer, each loop level writing its own position, so the
// first accepted name is the nearest one. This needs ListMibRows to give its rows in ascending
// order. `out` is filled only on success.
bool CControllerMib::FindCandidate(const CMibOid& request, bool strict, Candidate& out) {
    std::array<uint32_t, kMaxNameLength> name{};
    const size_t nb = objectBase.Length();
    std::copy_n(objectBase.Ids(), nb, name.begin());
    const uint32_t* r = request.Ids();
    const size_t nr = request.Length();
    auto accept = [&](size_t length) {
        const int c = CompareIds(name.data(), length, r, nr);
        // GETNEXT needs a name past the request; the other kinds also accept the request itself.
        return strict ? c > 0 : c >= 0;
    };
    auto found = [&](size_t length, uint32_t group, uint32_t column, int32_t controller, int32_t row) {
        out.name = CMibOid(static_cast<uint32_t>(length), name.data());
        out.group = group;
        out.column = column;
        out.controller = controller;
        out.row = row;
        return true;
    };

    const int32_t controllers = ControllerCount();
    for (uint32_t g = MIB_FIRST_GROUP; g <= MIB_LAST_GROUP; ++g) {
        name[nb] = g;
        // Skips whole groups, and further down columns and controllers, without listing their
        // rows. For a request B.g.1.2, column 1 is skipped and column 2 is searched from its first
        // row.
        if (AllBelow(name.data(), nb + 1, r, nr)) continue;
        if (g == MIB_GROUP_POLL_INTERVAL) {
            name[nb + 1] = kScalarInstance;
            if (accept(nb + 2)) return found(nb + 2, g, 1, -1, -1);
            continue;
        }
        name[nb + 1] = kTableEntry;
        // The rows of each controller, read once for all columns of the table.
        std::vector<std::optional<std::vector<MibRow>>> rows(static_cast<size_t>(controllers));
        const uint32_t columns = MibColumnCount(g);
        for (uint32_t c = 1; c <= columns; ++c) {
            name[nb + 2] = c;
            if (AllBelow(name.data(), nb + 3, r, nr)) continue;
            if (g == MIB_GROUP_HISTORY) {
                // History rows belong to no controller, so the entry number follows the column
                // directly and counts from 1.
                const uint32_t entries = HistoryCount();
                for (uint32_t e = 1; e <= entries; ++e) {
                    name[nb + 3] = e;
                    if (accept(nb + 4)) return found(nb + 4, g, c, -1, static_cast<int32_t>(e));
                }
                continue;
            }
            for (int32_t k = 0; k < controllers; ++k) {
                // Controllers count from 1 in names and from 0 in the list.
                name[nb + 3] = static_cast<uint32_t>(k + 1);
                if (AllBelow(name.data(), nb + 4, r, nr)) continue;
                auto& list = rows[static_cast<size_t>(k)];
                if (!list) {
                    const model::CController& controller = host->controllers[static_cast<size_t>(k)];
                    // Held only while the rows are listed; the comparisons below work on the list
                    // kept here.
                    auto lock = controller.ReadLock();
                    list = ListMibRows(controller, g, k);
                }
                for (const MibRow& row : *list) {
                    std::copy_n(row.ids.begin(), row.count, name.begin() + static_cast<std::ptrdiff_t>(nb + 4));
                    if (accept(nb + 4 + row.count)) return found(nb + 4 + row.count, g, c, k, row.index);
                }
            }
        }
    }
    return false;
}

int32_t CControllerMib::Walk(CMibOid& oid, CMibValue& value, uint8_t kind, uint8_t phase) {
    if (historyLoadAllowed_) {
        // Lowered before the load, so the next walks do not try again even if the history stays
        // empty.
        historyLoadAllowed_ = false;
        if (HistoryCount() == 0) LoadEventHistory();
    }
    // Every candidate before the first one at (GETNEXT: past) the request only asks to go
    // on, so that one decides, as in a full enumeration.
    Candidate candidate;
    if (!FindCandidate(oid, kind == MIB_KIND_GETNEXT, candidate)) return MIB_NO_SUCH_NAME;
    return MatchCandidate(candidate, oid, value, kind, phase).result;
}

// The second part of the result asks the caller to go on to the next name. Walk can ignore it,
// because FindCandidate has already passed over the names that would give it.
CControllerMib::Match CControllerMib::MatchCandidate(const Candidate& candidate, CMibOid& request, CMibValue& value,
                                                     uint8_t kind, uint8_t phase) {
    const int relation = request.Compare(candidate.name);
    if (relation > 0) return {MIB_NO_ERROR, true};
    const bool check = phase == MIB_PHASE_CHECK;
    if (relation == 0) {
        switch (kind) {
            case MIB_KIND_GET:
                if (check) return {CheckAccess(value, candidate.group, candidate.column, kind), false};
                return {
                    ServeGroup(value, candidate.group, candidate.column, candidate.controller, candidate.row, false),
                    false};
            case MIB_KIND_GETNEXT: return {MIB_NO_ERROR, true};
            case MIB_KIND_SET:
                if (check) return {CheckAccess(value, candidate.group, candidate.column, kind), false};
                return {ServeGroup(value, candidate.group, candidate.column, candidate.controller, candidate.row, true),
                        false};
            default: return {MIB_NO_SUCH_NAME, false};
        }
    }
    // The candidate lies past the request, so the exact name does not exist. That answers GET and
    // SET; only GETNEXT may move on to it.
    if (kind != MIB_KIND_GETNEXT) return {MIB_NO_SUCH_NAME, false};
    if (check) return {CheckAccess(value, candidate.group, candidate.column, kind), false};
    // GETNEXT returns the name it found through the request. The check phase returns before this
    // and leaves the request unchanged.
    request = candidate.name;
    return {ServeGroup(value, candidate.group, candidate.column, candidate.controller, candidate.row, false), false};
}

int32_t CControllerMib::CheckAccess(const CMibValue& value, uint32_t group, uint32_t column, uint8_t kind) const {
    if (group < MIB_FIRST_GROUP || group > MIB_LAST_GROUP) return MIB_NO_SUCH_NAME;
    const MibAccessEntry* entry = FindMibAccess(group, column);
    if (!entry) return MIB_NO_SUCH_NAME;
    switch (kind) {
        case MIB_KIND_GET:
        case MIB_KIND_GETNEXT: return (entry->access & MIB_READABLE) ? MIB_NO_ERROR : MIB_NO_SUCH_NAME;
        case MIB_KIND_SET:
            if (!(entry->access & MIB_WRITABLE)) return MIB_READ_ONLY;
            // The type is compared before the range, because CheckRange picks the field to test by
            // the value's own type.
            if (value.type != entry->type) return MIB_WRONG_TYPE;
            if (const int32_t range = CheckRange(value, entry->minimum, entry->maximum); range != MIB_NO_ERROR)
                return range;
            return MibValueWritable(group, column, value) ? MIB_NO_ERROR : MIB_BAD_VALUE;
        default: return MIB_NO_SUCH_NAME;
    }
}

int32_t CControllerMib::CheckRange(const CMibValue& value, int32_t minimum, int32_t maximum) {
    // This mark in the minimum switches off both bounds.
    if (minimum == MIB_NO_RANGE) return MIB_NO_ERROR;
    auto within = [&](int64_t v) { return v >= minimum && v <= maximum; };
    switch (value.type) {
        case CMibValue::Integer: return within(value.intValue) ? MIB_NO_ERROR : MIB_BAD_VALUE;
        case CMibValue::Counter32:
        case CMibValue::Gauge32:
        case CMibValue::TimeTicks:
            // Compared as unsigned, so values above 2147483647 are not taken for negative ones. A
            // maximum stored as -1 becomes 4294967295.
            return value.uintValue >= static_cast<uint32_t>(minimum) &&
                           value.uintValue <= static_cast<uint32_t>(maximum)
                       ? MIB_NO_ERROR
                       : MIB_BAD_VALUE;
        case CMibValue::OctetString:
            // For strings the bounds apply to the length, and a miss has its own error code.
            return within(static_cast<int64_t>(value.string.size())) ? MIB_NO_ERROR : MIB_WRONG_LENGTH;
        case CMibValue::ObjectIdentifier: return within(value.oid.Length()) ? MIB_NO_ERROR : MIB_BAD_VALUE;
        default: return MIB_NO_ERROR;
    }
}

int32_t CControllerMib::ServeGroup(CMibValue& value, uint32_t group, uint32_t column, int32_t controllerIndex,
                                   int32_t row, bool write) {
    if (group == MIB_GROUP_POLL_INTERVAL) {
        if (write) {
            // Stored before the pause restarts, so code that reads the interval after the restart
            // finds the new one.
            pollInterval.store(value.intValue);
            pollPause.Restart();
        } else {
            value = CMibValue(pollInterval.load());
        }
        return MIB_NO_ERROR;
    }
    if (group == MIB_GROUP_HISTORY) {
        if (write) return MIB_READ_ONLY;
        return ServeHistory(value, column, static_cast<uint32_t>(row));
    }
    model::CController* controller = host ? model::ChildAt(host->controllers, controllerIndex) : nullptr;
    if (!controller) return MIB_NO_SUCH_NAME;
    // The cell carries the controller number as names show it, so index 0 becomes 1.
    const MibCell cell{*controller, static_cast<uint32_t>(controllerIndex + 1), row};
    using Reader = void (*)(uint32_t, const MibCell&, CMibValue&);
    using Writer = bool (*)(uint32_t, const MibCell&, const CMibValue&);
    // Indexed by group minus MIB_GROUP_CONTROLLERS, so both tables must follow the order of the
    // group numbers and have an entry for each group up to MIB_GROUP_DEVICES.
    static constexpr Reader kReaders[] = {ReadControllerCell, ReadChannelCell,     ReadHostDriveCell,
                                          ReadArrayDriveCell, ReadMirrorDriveCell, ReadLogicalDriveCell,
                                          ReadDeviceCell};
    static constexpr Writer kWriters[] = {WriteControllerCell, WriteChannelCell,     WriteHostDriveCell,
                                          WriteArrayDriveCell, WriteMirrorDriveCell, WriteLogicalDriveCell,
                                          WriteDeviceCell};
    // Must come before the subtraction: a smaller group would wrap to a huge index.
    if (group < MIB_GROUP_CONTROLLERS || group > MIB_GROUP_DEVICES) return MIB_NO_SUCH_NAME;
    const size_t g = group - MIB_GROUP_CONTROLLERS;
    // Writers report failure, which becomes a general error. Readers return nothing, so a read at
    // this point always counts as successful.
    if (write) return kWriters[g](column, cell, value) ? MIB_NO_ERROR : MIB_GEN_ERR;
    kReaders[g](column, cell, value);
    return MIB_NO_ERROR;
}

}  // namespace snmpagent
