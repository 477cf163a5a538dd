/*
 * Appends asynchronous events to a bounded log, cutting over-long strings to their limits first.
 */
#include "simulator/machine/message_log.h"

namespace sim {

void LogAsyncEvent(MessageLog& log, std::string source, std::string text) {
    if (source.size() > MaxMessageSourceBytes) source.resize(MaxMessageSourceBytes);
    if (text.size() > MaxMessageTextBytes) text.resize(MaxMessageTextBytes);
    if (log.entries.size() >= MaxMessageLogEntries) {
        log.entries.erase(log.entries.begin());
        // The erase shifts the entries down, so a cursor of 5 becomes 4 and still names the same
        // entry.
        if (log.cursor > 0) --log.cursor;
    }
    log.entries.push_back({.kind = 3, .source = std::move(source), .text = std::move(text)});
}

}  // namespace sim
