/*
 * Reads the whole event log afresh on each call and selects records by position. A caller takes
 * the count before a start and passes it as `first` afterwards, which leaves out older entries.
 */
#include "platform/service/start_failure.h"

#include "platform/service/event_log.h"

namespace platform::service {

size_t EventLogRecordCount() {
    EventLogContents log;
    return ReadEventLog(log) ? log.records.size() : 0;
}

std::vector<std::string> ErrorTextsSince(const std::string& source, size_t first) {
    EventLogContents log;
    std::vector<std::string> out;
    if (!ReadEventLog(log)) return out;
    const auto table = ReadMessageTable(source);
    for (size_t i = first; i < log.records.size(); ++i) {
        const EventLogRecord& r = log.records[i];
        if (r.source != source || r.type != EVENTLOG_ERROR_TYPE) continue;
        // Without a table, or without this id in it, id 1000 gives "event 1000".
        auto text = table && table->count(r.eventId) ? FormatMessageText(table->at(r.eventId), r.strings)
                                                     : "event " + std::to_string(r.eventId);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        out.push_back(std::move(text));
    }
    return out;
}

}  // namespace platform::service
