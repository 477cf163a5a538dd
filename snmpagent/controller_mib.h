#pragma once
// CControllerMib: the private MIB over the controllers of the local machine. It opens a
// local session at construction and scans every controller; every request reads the
// objects live. Walk finds the instance a binding names (GET, SET) or the next one
// (GETNEXT) among all instances that exist at that moment, in name order.

#include "model/session.h"
#include "snmpagent/event_history.h"
#include "snmpagent/mib_oid.h"
#include "snmpagent/mib_value.h"
#include "snmpagent/poll_pause.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace model {
class CController;
class CHost;
}  // namespace model

namespace snmpagent {

// Request kinds and phases of Walk.
inline constexpr uint8_t MIB_KIND_GET = 0;
inline constexpr uint8_t MIB_KIND_GETNEXT = 1;
inline constexpr uint8_t MIB_KIND_SET = 2;
inline constexpr uint8_t MIB_KIND_OTHER = 0xFF;
inline constexpr uint8_t MIB_PHASE_CHECK = 0;
inline constexpr uint8_t MIB_PHASE_DO = 1;

// Results: the SNMPv1 error statuses.
inline constexpr int32_t MIB_NO_ERROR = 0;
inline constexpr int32_t MIB_NO_SUCH_NAME = 2;
inline constexpr int32_t MIB_BAD_VALUE = 3;
inline constexpr int32_t MIB_READ_ONLY = 4;
inline constexpr int32_t MIB_GEN_ERR = 5;
// SNMPv2 statuses, which the service gives a v1 manager as badValue (wrongType,
// wrongLength) and genErr (commitFailed, undoFailed).
inline constexpr int32_t MIB_WRONG_TYPE = 7;
inline constexpr int32_t MIB_WRONG_LENGTH = 8;
inline constexpr int32_t MIB_COMMIT_FAILED = 14;
inline constexpr int32_t MIB_UNDO_FAILED = 15;

// The trap a poll found, as SnmpExtensionTrap hands it out.
struct PendingTrap {
    int32_t specific = 0;
    uint32_t eventTime = 0;  // seconds since 1970
    int32_t varbindCount = 0;
    std::array<CMibOid, 4> names;
    std::array<CMibValue, 4> values;
};

// Ends every monitor of the controller and of its drives and devices, and waits for them.
void StopMonitors(model::CController& controller);

class CControllerMib : public model::CSession {
public:
    static constexpr int32_t kDefaultPollInterval = 10;

    CControllerMib();
    // StopAllMonitors.
    ~CControllerMib();
    CControllerMib(const CControllerMib&) = delete;
    CControllerMib& operator=(const CControllerMib&) = delete;

    // One candidate instance: its name, table, column, controller index and row index.
    struct Candidate {
        CMibOid name;
        uint32_t group = 0;
        uint32_t column = 0;
        int32_t controller = -1;
        int32_t row = -1;
    };
    struct Match {
        int32_t result = MIB_NO_ERROR;
        bool proceed = false;  // the candidate does not decide: look at the next one
    };

    // Called once at the start of each query: the history may load again.
    void BeginQuery() { historyLoadAllowed_ = true; }
    // `oid` and `value` in; for GETNEXT in the do phase `oid` becomes the next name, and a
    // read fills `value`.
    int32_t Walk(CMibOid& oid, CMibValue& value, uint8_t kind, uint8_t phase);
    Match MatchCandidate(const Candidate& candidate, CMibOid& request, CMibValue& value, uint8_t kind, uint8_t phase);
    int32_t CheckAccess(const CMibValue& value, uint32_t group, uint32_t column, uint8_t kind) const;
    static int32_t CheckRange(const CMibValue& value, int32_t minimum, int32_t maximum);
    // Reads a cell into `value`, or writes `value` through the object's setter. A write the
    // library refuses gives genErr.
    int32_t ServeGroup(CMibValue& value, uint32_t group, uint32_t column, int32_t controllerIndex, int32_t row,
                       bool write);

    // The name lies at or below a column of a table, or below the scalar: the object exists,
    // whether or not that instance does.
    bool ObjectExists(const CMibOid& name) const;

    // The first instance above `request` (strictly, with `strict`); false when none is.
    bool FindCandidate(const CMibOid& request, bool strict, Candidate& out);

    // The next controller event as a pending trap; false when no controller has one.
    bool PollEvent(PendingTrap& trap);
    // Loads the history from the first controller.
    void LoadEventHistory();
    uint32_t HistoryCount() const;

    int32_t ControllerCount() const;
    // Every monitor ends before the session closes controller access under it.
    void StopAllMonitors();

    // ---- Loss and return (controller_return.cpp). Called on one thread at a time: the
    // agent's request thread, or its poll thread holding the agent's query lock.
    // A request of `controller` failed because access itself is gone (its device left its
    // port, the driver fails): said once in the log, and the poll thread is woken to find
    // it again.
    void NoteIfLost(const model::CController& controller);
    void NoteIfLost(int32_t number, ctrlaccess::ResultCode status);
    // Every controller whose last request found access gone.
    void NoteLostControllers();
    // When a controller was lost: opens access anew and rescans; once every controller known
    // before answers, the monitors they had run again on the new objects. Otherwise the
    // tables hold what answers (nothing, when no controller does) until the next try.
    void FindAgain();
    // Reads the description of and rescans every controller whose configuration signature
    // changed since the last round, or that delivered an event in it.
    void FollowConfiguration();

    model::CHost* host = nullptr;
    CMibOid viewRoot;
    CMibOid objectBase;
    std::atomic<int32_t> pollInterval{kDefaultPollInterval};
    PollPause pollPause;

private:
    int32_t ServeHistory(CMibValue& value, uint32_t column, uint32_t entry);
    void RememberSignatures();
    // One line of the log: standard error, which the SNMP service's host keeps.
    static void Say(const std::string& line);

    // The controllers served when access was lost, their monitors stopped: what the new
    // objects take their monitor intervals from once every one of them answers again.
    std::deque<model::CController> departed_;
    std::vector<int32_t> lostNumbers_;  // said to be gone, to be said back
    bool lost_ = false;
    // By position in the host's controller list.
    std::vector<uint64_t> signatures_;
    std::vector<uint8_t> deliveredEvents_;

    mutable std::mutex historyMutex_;
    EventHistory history_;
    bool historyLoadAllowed_ = true;
};

}  // namespace snmpagent
