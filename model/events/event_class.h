#pragma once
// The severity class of a controller event: 0, 1 or 2, the same classes the service's event
// poller turns into the types of its log entries.

#include <cstdint>

#include "access/event_record.h"

namespace model {

inline constexpr uint32_t EVENT_CLASS_ERROR = 0;
inline constexpr uint32_t EVENT_CLASS_WARNING = 1;
inline constexpr uint32_t EVENT_CLASS_INFORMATION = 2;

// The class of a record read from the event buffer (not of an empty one): an event with its
// own text by its severity word, a driver event by its code, an asynchronous one by its
// status, a synchronous one always an error; values beyond the tables and any other type are
// warnings.
uint32_t EventSeverityClass(const ctrlaccess::EventRecord& record);

}  // namespace model
