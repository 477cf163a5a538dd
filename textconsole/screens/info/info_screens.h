#pragma once
// brimlet's View Events and View Hard Disk Info screens; the column and row rules are free
// functions beside them.

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "access/event_record.h"
#include "model/controller/controller.h"

namespace textconsole::screens {

// ---- events ----
inline constexpr size_t kMaxEvents = 100;
inline constexpr size_t kEventColumns = 5;
inline constexpr int kTimeColumn = 1;
inline constexpr int kTextColumn = 4;

struct EventEntry {
    ctrlaccess::EventRequest request;
    std::array<std::string, kEventColumns> columns;
};
struct EventTable {
    std::vector<EventEntry> events;  // in the order read
    bool showTime = false;
};

// The 24-character calendar text of `t` in local time ("Tue Dec 15 22:57:44 2026").
std::string CalendarText(std::time_t t);
std::vector<ctrlaccess::EventRequest> ReadAllEvents(model::CController& c);
// The columns of every event; the Time column shows when the first event has a time or
// `adminMode` is set.
EventTable BuildEventColumns(const model::CController& c, std::vector<ctrlaccess::EventRequest> requests,
                             bool adminMode);
// The list's header and rows for a window `width` wide, newest first; M0008 without events.
std::string EventHeader(const EventTable& t, int width);
std::vector<std::string> EventRows(const EventTable& t, int width);
std::string EventDetailsText(const EventTable& t, const EventEntry& e);
// Line breaks at the last blank at or before every `width`th position.
std::string WrapText(std::string_view text, size_t width);
// Appends (or creates with the heading) the event file; false after any failed write.
bool WriteEventFile(const model::CController& c, const EventTable& t, const std::string& host,
                    const std::string& fileName);
bool SaveEventLog(model::CController& c, const EventTable& t);
bool ViewEvents(model::CController& c);
// The event file name kept for the run ("raidevent.log" at first).
std::string& EventFileName();

// ---- hard disks ----
std::string FormatDiskRow(model::CController& c, model::CDevice& d);
std::vector<std::string> DiskDetailLines(const model::CController& c, model::CDevice& d, bool adminMode);
bool ShowDiskDetails(model::CController& c, int deviceIndex);
bool ViewHardDiskInfo(model::CController& c);

}  // namespace textconsole::screens
