// View Events: the controller's event buffer as a table, newest first, with the details of
// one event, the save to a text file and the clear of the buffer.

#include <cstdio>
#include <memory>

#include "model/controller/record_names.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/console_globals.h"
#include "textconsole/console_model.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/controller/controller_config.h"
#include "textconsole/screens/info/info_screens.h"
#include "textconsole/twin/format_output.h"

namespace textconsole::screens {
namespace {

// width is the space a column gets in the header and in the fit test of a row; size is the cut
// made on the formatted text. They differ only for Text, which has 37 places in the header but
// keeps up to 256 characters for the details and the file.
struct Column {
    const char* title;
    const char* format;
    size_t width;
    size_t size;
};
// The positions must agree with kTimeColumn (1) and kTextColumn (4). The Time and Evt formats give
// one blank more than fits: 24 calendar characters and two blanks make 26, cut to 25, so the rows
// stay under their titles.
constexpr Column kColumns[kEventColumns] = {
    {"Ctr", "%3d ", 4, 4},  {"Time", "%s  ", 25, 25}, {"Cnt", "%3d ", 4, 4},
    {"Evt", "%3d  ", 4, 4}, {"Text", "%s", 37, 256},
};
constexpr size_t kTextBuffer = 512;
constexpr size_t kWrapWidth = 50;
constexpr int kMinRows = 3;

std::string Cut(std::string text, size_t size) {
    if (text.size() > size) text.resize(size);
    return text;
}

// Drops everything up to and including the first ", ", so "Disk 3, not ready" gives "not ready"; a
// text without that mark stays whole. The buffer starts zeroed, so a call that writes nothing
// yields an empty string.
std::string TextOf(const model::CController& c, const ctrlaccess::EventRequest& r) {
    std::array<char, kTextBuffer> buffer{};
    static_cast<void>(c.EventText(r, buffer));  // false only for an event without text, which shows empty
    std::string text(buffer.data());
    const size_t comma = text.find(", ");
    return comma == std::string::npos ? text : text.substr(comma + 2);
}

// The header, the rows, the file heading and the file lines all ask here, which keeps their
// columns the same.
bool Shown(const EventTable& t, size_t column) { return column != kTimeColumn || t.showTime; }

// The shift by 20 turns bytes into MB: 134217728 gives 128.
std::string MemoryText(const model::CController& c) {
    std::string text = twin::FormatString("%d MB %s", static_cast<int>(c.info.memoryBytes() >> 20),
                                          std::string(model::MemoryTypeName(c.board.memoryType())).c_str());
    if (c.board.memoryCheck() == model::MEMORY_CHECK_PARITY) text += "/P";
    else if (c.board.memoryCheck() == model::MEMORY_CHECK_ECC) text += "/ECC";
    return text;
}

std::string FileHeading(const model::CController& c, const EventTable& t, const std::string& host) {
    std::string h = "Varno RAID Controller event log\n";
    h += "Time: " + CalendarText(std::time(nullptr)) + "\n";
    h += std::string(model::FixedTextView(c.name)) + " on " + host + ", " +
         std::string(model::FixedTextView(c.pciText)) + ", RAM " + MemoryText(c) +
         ", FW: " + std::string(model::FixedTextView(c.firmwareText)) + "\n\n";
    for (size_t k = 0; k < kEventColumns; ++k) {
        if (!Shown(t, k)) continue;
        std::string title = kColumns[k].title;
        // The larger of the two sizes is taken so that a title is only ever padded, never cut.
        title.resize(std::max(title.size(), kColumns[k].width), ' ');
        h += title;
    }
    return h + "\n";
}

// The list window with the events of `t`; null when it cannot be made.
std::unique_ptr<CConList> OpenList(const EventTable& t) {
    const int width = ScreenWidth - 4;
    const std::vector<std::string> rows = EventRows(t, width);
    // On a screen of 25 lines the height lies between 3 and 20. The inner max keeps the upper
    // bound from falling below the lower one on a very small screen, which std::clamp does not
    // allow.
    const int height = std::clamp(static_cast<int>(rows.size()), kMinRows, std::max(kMinRows, ScreenHeight - 5));
    const std::string header = EventHeader(t, width);
    const ListTemplate tmpl{1, 3, 0, 1, width, height, " Controller Events ", nullptr, nullptr, kTextRow};
    auto list = std::make_unique<CConList>(tmpl, static_cast<int>(rows.size()), true);
    for (size_t i = 0; i < rows.size(); ++i) list->SetLine(static_cast<int>(i), rows[i]);
    const std::string hint = "\x18\x19: scroll, F8: clear, F2: save + clear";
    if (!list->Open(nullptr, hint.c_str(), header.c_str())) return nullptr;
    return list;
}

// The table is a snapshot: events that arrive while the list is open appear only after the next
// call, which ViewEvents makes after a clear.
EventTable ReadTable(model::CController& c) { return BuildEventColumns(c, ReadAllEvents(c), AdminMode); }

}  // namespace

std::string& EventFileName() {
    static std::string name = "raidevent.log";
    return name;
}

// %e fills a one-digit day with a blank, so the length does not vary with the date and the Time
// column stays aligned. Unlike ctime, the text has no line break at its end.
std::string CalendarText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[64];
    const size_t n = std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", &tm);
    return std::string(buffer, n);
}

// Walks the buffer by the handle that each read leaves in r. The walk ends when a read fails, when
// the handle is back at the start value, or at kMaxEvents, which also bounds a handle that never
// returns. Events read before a failure are kept.
std::vector<ctrlaccess::EventRequest> ReadAllEvents(model::CController& c) {
    std::vector<ctrlaccess::EventRequest> out;
    ctrlaccess::EventRequest r;
    r.handle = ctrlaccess::EVENT_HANDLE_START;
    while (out.size() < kMaxEvents) {
        if (!c.ReadEvent(ctrlaccess::EVENT_READ_CONSOLE, r)) break;
        out.push_back(r);
        // Tested after the push, because the event that came with the start handle is itself valid
        // and is the last one.
        if (r.handle == ctrlaccess::EVENT_HANDLE_START) break;
        // The stored copy keeps the readMode the read left, which the details use as the severity;
        // r needs the read mode back before the next call.
        r.readMode = ctrlaccess::EVENT_READ_CONSOLE;
    }
    return out;
}

EventTable BuildEventColumns(const model::CController& c, std::vector<ctrlaccess::EventRequest> requests,
                             bool adminMode) {
    EventTable t;
    // One decision for the whole table, taken from the first event. The empty test must come
    // first, since front() on an empty vector is undefined.
    t.showTime = adminMode || (!requests.empty() && requests.front().record.eventTime != 0);
    for (const ctrlaccess::EventRequest& r : requests) {
        EventEntry e;
        e.request = r;
        const ctrlaccess::EventRecord& rec = r.record;
        e.columns[0] = Cut(twin::FormatString(kColumns[0].format, rec.Adapter()), kColumns[0].size);
        e.columns[1] = Cut(twin::FormatString(kColumns[1].format, CalendarText(rec.eventTime)), kColumns[1].size);
        e.columns[2] = Cut(twin::FormatString(kColumns[2].format, rec.count), kColumns[2].size);
        e.columns[3] = Cut(twin::FormatString(kColumns[3].format, rec.StatusIndex()), kColumns[3].size);
        e.columns[4] = Cut(TextOf(c, r), kColumns[4].size);
        t.events.push_back(std::move(e));
    }
    return t;
}

// Stops at the first column that does not fit whole. With all five, 4 + 25 + 4 + 4 + 37 = 74
// places are needed; at a width of 70 the Text title is left out.
std::string EventHeader(const EventTable& t, int width) {
    std::string h;
    for (size_t k = 0; k < kEventColumns; ++k) {
        if (!Shown(t, k)) continue;
        if (static_cast<int>(h.size() + kColumns[k].width) > width) break;
        std::string title = kColumns[k].title;
        title.resize(kColumns[k].width, ' ');
        h += title;
    }
    return h;
}

// Row 0 is the last event read, so ViewEvents has to turn a row back into an index. An empty table
// still gives one row, the message, which stands for no event.
std::vector<std::string> EventRows(const EventTable& t, int width) {
    if (t.events.empty()) return {GetMessageText("M0008")};
    std::vector<std::string> rows;
    const size_t limit = width > 0 ? static_cast<size_t>(width) : 0;
    for (auto it = t.events.rbegin(); it != t.events.rend(); ++it) {
        std::string row;
        for (size_t k = 0; k < kEventColumns; ++k) {
            if (!Shown(t, k)) continue;
            // Text is exempt from the fit test because it is shortened below instead of being
            // dropped.
            if (k != kTextColumn && row.size() + kColumns[k].width > limit) break;
            row += it->columns[k];
        }
        // At a width of 76, 73 characters and the three dots remain. With three places or fewer
        // there is no room for dots beside any text, so the row is simply cut.
        if (row.size() > limit) row = limit > 3 ? row.substr(0, limit - 3) + "..." : row.substr(0, limit);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Turns blanks into line breaks in place, so the length never changes. "aaa bbb ccc" at width 7
// breaks at the blank in position 7 and gives "aaa bbb" and "ccc": searching from the limit itself
// allows a line of exactly width characters.
std::string WrapText(std::string_view text, size_t width) {
    std::string out(text);
    if (width == 0) return out;
    size_t lineStart = 0;
    while (out.size() - lineStart > width) {
        const size_t limit = lineStart + width;
        size_t blank = out.rfind(' ', limit);
        // A blank before lineStart belongs to a line already finished and must not be used again.
        if (blank == std::string::npos || blank < lineStart) {
            // A piece without blank stays unbroken up to its next blank.
            blank = out.find(' ', limit);
            if (blank == std::string::npos) break;
        }
        out[blank] = '\n';
        lineStart = blank + 1;
    }
    return out;
}

std::string EventDetailsText(const EventTable& t, const EventEntry& e) {
    const ctrlaccess::EventRecord& r = e.request.record;
    const uint32_t severity = e.request.readMode;
    const char* severityText = severity == 0 ? "critical" : severity == 1 ? "warning" : "information";
    static const char* const kTypes[] = {"unknown", "asynchronous", "driver", "test", "synchronous"};
    // The type comes from the record, so it is checked against the table before it is used as an
    // index.
    const char* type = r.type < std::size(kTypes) ? kTypes[r.type] : "unknown";
    std::string text;
    // The second time word is the one the system shows.
    if (t.showTime) text += "Time    : " + CalendarText(r.eventTime) + "\n";
    text += std::string("Severity: ") + severityText + "\nType    : " + type + "\n";
    if (r.type == 1) {
        std::string origin = r.service == 3    ? "Controller (raw service)"
                             : r.service == 9  ? "Controller (cache service)"
                             : r.service == 11 ? "Controller (screen service)"
                                               : "Controller (service " + std::to_string(r.service) + ")";
        text += "Origin  : " + origin + "\n";
    }
    return text + "\nText:\n" + WrapText(e.columns[kTextColumn], kWrapWidth);
}

bool WriteEventFile(const model::CController& c, const EventTable& t, const std::string& host,
                    const std::string& fileName) {
    // The test must come before the open for appending, which creates the file; afterwards a new
    // file could not be told from an old one.
    std::FILE* probe = std::fopen(fileName.c_str(), "r");
    const bool exists = probe != nullptr;
    if (probe) std::fclose(probe);
    std::FILE* f = std::fopen(fileName.c_str(), "a");
    if (!f) {
        ShowMessage(GetMessageText("M5055"), true);
        return false;
    }
    bool ok = true;
    // After the first failed write, ok stays false and nothing more is written.
    auto put = [&](const std::string& s) { ok = ok && std::fwrite(s.data(), 1, s.size(), f) == s.size(); };
    if (!exists) put(FileHeading(c, t, host));
    for (const EventEntry& e : t.events) {
        std::string line;
        for (size_t k = 0; k < kEventColumns; ++k)
            if (Shown(t, k)) line += e.columns[k];
        put(line + "\n");
    }
    // The calls stand before "&& ok" so that both run even after a failed write: buffered data may
    // fail only here, and the file must be closed in any case.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) ShowMessage(GetMessageText("M4010"));
    return ok;
}

// The new name is remembered before the write, so a failed save offers it again. False, also on a
// cancelled question, keeps ViewEvents from clearing the buffer.
bool SaveEventLog(model::CController& c, const EventTable& t) {
    const auto name = AskOutputFile(EventFileName());
    if (!name) return false;
    EventFileName() = *name;
    return WriteEventFile(c, t, CurrentHost ? CurrentHost->Name() : std::string("Local_Sys"), *name);
}

// Builds a new list window on every pass and clears the buffer only after a complete save or a
// confirmed question.
bool ViewEvents(model::CController& c) {
    EventTable t = ReadTable(c);
    static constexpr std::array<int, 2> kKeys = {twin::KEY_F8, twin::KEY_F2};
    int row = 0;
    for (;;) {
        auto list = OpenList(t);
        if (!list) {
            ShowMessage(GetMessageText("M5052"));
            return true;
        }
        const DialogResult r = list->Run(row, kKeys);
        if (!r.ByKey() && r.value < 0) return true;
        row = std::max(r.value, 0);
        if (t.events.empty()) continue;
        bool clear = false;
        if (!r.ByKey()) {
            // Undoes the reversed order of EventRows: of 5 events, row 0 is index 4 and row 4 is
            // index 0. The min keeps the unsigned subtraction from wrapping.
            const size_t at =
                t.events.size() - 1 - static_cast<size_t>(std::min<int>(row, static_cast<int>(t.events.size()) - 1));
            ShowMessage(EventDetailsText(t, t.events[at]), t.events[at].request.readMode == 0, false);
        } else if (r.key == twin::KEY_F2) {
            clear = SaveEventLog(c, t);
        } else {
            clear = Ask("M3103");
        }
        if (!clear) continue;
        if (!Busy([&] { return c.ClearEvents(); })) ErrorBox(c.status);
        // Read again even after a failed clear, so that the list shows what the controller still
        // holds.
        t = ReadTable(c);
        row = 0;
    }
}

}  // namespace textconsole::screens
