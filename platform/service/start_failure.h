#pragma once
// Why a service stopped while it started: the error entries its program wrote to the event
// log during that start, in the words of its message table, so that the one who started it
// reads the reason where the failure is reported.

#include <cstddef>
#include <string>
#include <vector>

namespace platform::service {

// The number of records in the event log now (0 when it cannot be read).
size_t EventLogRecordCount();
// The texts of the error entries of `source` from record `first` on, each without its line
// end; the event id in brackets where the source has no text for it.
std::vector<std::string> ErrorTextsSince(const std::string& source, size_t first);

}  // namespace platform::service
