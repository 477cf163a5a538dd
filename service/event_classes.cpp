/*
 * Turns a controller event record into the type, id and raw-data flag of its event log entry.
 * Records with a zero descriptor flag take their type from the severity and go without raw data;
 * the others are sorted by event type, and driver and asynchronous events look theirs up in a
 * table. Both tables are guarded by a size check, and an index beyond them becomes a warning under
 * a fixed id.
 */
#include "service/event_classes.h"

#include <array>

#include "platform/service/event_log.h"
#include "service/nt_service.h"

namespace dolvane {

namespace svc = platform::service;
namespace ca = ctrlaccess;

namespace {

constexpr uint16_t E = svc::EVENTLOG_ERROR_TYPE;
constexpr uint16_t W = svc::EVENTLOG_WARNING_TYPE;
constexpr uint16_t I = svc::EVENTLOG_INFORMATION_TYPE;

// Indexed by the record's service, which also gives the id: service 5 is a warning under 109 + 5 =
// 114. The sixteen entries end at 124, right below kDriverOtherId.
constexpr std::array<uint16_t, 16> kDriverTypes = {E, E, E, E, E, W, W, E, E, E, W, E, E, I, I, I};

constexpr std::array<uint16_t, 85> kAsyncTypes = {
    W, E, E, E, E, E, E, E, W, E, W, E, E, E, W, E, I, E, E, W, I, I, I, E, I, E, I, I, W,
    I, I, I, E, E, W, W, W, I, I, W, W, I, I, E, I, I, W, I, W, I, E, I, I, E, E, I, I, I,
    W, W, W, I, I, I, E, E, W, I, I, I, W, E, W, I, I, E, I, E, I, E, I, E, I, E, I,
};

constexpr uint32_t kDriverFirstId = 109;
constexpr uint32_t kDriverOtherId = 125;
constexpr uint32_t kSyncId = 126;
constexpr uint32_t kOtherTypeId = 127;
constexpr uint32_t kAsyncFirstId = 131;

uint16_t SeverityType(uint32_t severity) {
    switch (severity) {
        case ca::EVENT_SEVERITY_ERROR: return E;
        case ca::EVENT_SEVERITY_INFORMATION: return I;
        default: return W;
    }
}

}  // namespace

EventLogClass ClassifyEvent(const ca::EventRecord& r) {
    if (r.descriptorFlag == 0) {
        // The id follows the status index; one beyond the message table would leave the
        // entry without its text, so those take the first asynchronous id.
        uint32_t id = kAsyncFirstId + r.StatusIndex();
        if (id > EVMSG_CONTROLLER_LAST) id = kAsyncFirstId;
        return {SeverityType(r.Severity()), id, false};
    }
    switch (r.type) {
        case ca::EVENT_DRIVER:
            if (r.service < kDriverTypes.size()) return {kDriverTypes[r.service], kDriverFirstId + r.service, true};
            return {W, kDriverOtherId, true};
        case ca::EVENT_SYNC: return {E, kSyncId, true};
        case ca::EVENT_ASYNC: {
            const uint16_t index = r.StatusIndex();
            if (index < kAsyncTypes.size()) return {kAsyncTypes[index], kAsyncFirstId + index, true};
            // An index of 85 or more gets the same result as index 0: a warning under 131.
            return {W, kAsyncFirstId, true};
        }
        default: return {W, kOtherTypeId, true};
    }
}

}  // namespace dolvane
