#pragma once
// How dolvane reports a controller event: the event log type, the event id of its
// message table and whether the record goes along as raw data.

#include <cstdint>

#include "access/event_record.h"

namespace dolvane {

struct EventLogClass {
    uint16_t type = 0;  // EVENTLOG_ERROR_TYPE, _WARNING_TYPE or _INFORMATION_TYPE
    uint32_t eventId = 0;
    bool withRecord = true;
    bool operator==(const EventLogClass&) const = default;
};

EventLogClass ClassifyEvent(const ctrlaccess::EventRecord& record);

}  // namespace dolvane
