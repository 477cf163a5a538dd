/*
 * Turns a command line into an event record for a controller's buffer, or lists and clears what is
 * held. EventCommand derives the number of positional arguments from the kind, reads the options
 * after them, builds the record and then patches it; the patches come last because they overwrite
 * bytes that the builders lay down. A flag travels with the record and picks the injection call,
 * depending on whether its time words count as ages. Helpers report trouble as a message beside a
 * false result, and the command functions turn that into an exit code. DiskFaultCommand fails a
 * disk instead and describes the resulting events by handle.
 */
#include "simulator/ctrlsim/event_command.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "simulator/ctrlsim/ctrlsim_command.h"
#include "simulator/event_api.h"
#include "simulator/event_sources.h"
#include "simulator/le_bytes.h"
#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

// Printed by EventCommand alone. The limits in the text (294 bytes, 255 bytes, controller default)
// are repeated by hand, so a change to the constants or defaults in the code has to be made here
// as well.
const char* const EventUsage = R"(usage: ctrlsim event KIND ARGS [OPTIONS]

Puts an event into the driver's event buffer of a controller:
  async SERVICE INDEX   asynchronous status INDEX of firmware service SERVICE
  sync SERVICE INDEX    synchronous status
  driver CODE           driver event
  test CODE             test event
  text SEVERITY TEXT    an event carrying its own text (severity 0 error, 1 warning,
                        2 information; at most 255 bytes); --index N sets its status index
  raw HEX               the 294-byte record itself (fewer bytes: the rest zero); its
                        nonzero time words are ages in seconds
    options: --controller C (default 0), --adapter N (default: the controller),
             --byte OFF=V, --word OFF=V, --dword OFF=V (values at event-data offsets),
             --count N, --age SECONDS (the event happened that long ago),
             --no-time (both time words 0)
  list [--controller C]   the events held, oldest first
  clear [--controller C]  empty the buffer (every controller without --controller)

Prints the handle of the event. "ctrlsim fault disk C CHANNEL POSITION" makes a disk fail
and raises the events of its drives.
)";

namespace {

// Raw record bytes: hexadecimal digit pairs, blanks and colons between them allowed.
std::optional<EventBytes> RawRecord(const std::string& text) {
    std::string digits;
    // Separators go before the digits are parsed, so their place does not matter: "01:02 03" and
    // "010203" give the same three bytes.
    for (char ch : text)
        if (ch != ' ' && ch != ':' && ch != '\t') digits += ch;
    auto bytes = ParseHexBytes(digits, EventRecordBytes);
    if (!bytes) return std::nullopt;
    // The zeroed array supplies the tail of a short record: three parsed bytes leave the other 291
    // at 0. The copy relies on the limit handed to ParseHexBytes, since more than EventRecordBytes
    // bytes would run past the end of the array.
    EventBytes r{};
    std::copy(bytes->begin(), bytes->end(), r.begin());
    return r;
}

void PrintEvent(const StoredEvent& e) {
    // An absent time prints as "-", which keeps it apart from a time of 0.
    auto time = [](const std::optional<int64_t>& t) { return t ? std::to_string(*t) : std::string("-"); };
    std::span<const uint8_t> r(e.record);
    // Two views of one record: count, type, service and flag are read at offsets from its start,
    // but severity, adapter and index at offsets from the event data. Mixing up r and d reads the
    // wrong field without an error.
    std::span<const uint8_t> d = r.subspan(EventDataOffset);
    std::cout << "handle " << e.sequence << "  time " << time(e.eventTime) << "  first " << time(e.firstTime)
              << "  count " << Get16(r, event_record::CountAt) << "  type " << Get16(r, event_record::TypeAt)
              << "  service " << Get16(r, event_record::ServiceAt);
    // A zero flag word marks an event that carries its own text; with another value the data holds
    // an adapter and a status index instead.
    if (Get16(r, event_record::FlagAt) == 0) {
        std::string text;
        // The text ends at the first zero byte or at the end of the record, so one that fills the
        // record needs no terminator.
        for (size_t i = EventTextOffset; i < r.size() && r[i] != 0; ++i) text += static_cast<char>(r[i]);
        std::cout << "  severity " << Get32(d, event_record::DataSeverityAt) << "  text " << Quote(text);
    } else {
        std::cout << "  adapter " << Get16(d, event_record::DataAdapterAt) << "  index "
                  << Get16(d, event_record::DataIndexAt);
    }
    // Trailing zero bytes are left out of the hex line. The search stops at 8, where the dump
    // begins, so the range below cannot turn negative; a record that is zero from there on prints
    // an empty hex line.
    size_t end = r.size();
    while (end > 8 && r[end - 1] == 0) --end;
    std::cout << "\n    " << HexBytes(std::vector<uint8_t>(r.begin() + 8, r.begin() + static_cast<std::ptrdiff_t>(end)))
              << "\n";
}

// The options after an event's positional arguments.
struct EventOptions {
    int controller = 0;
    // Tells an explicit "--controller 0" from the default 0. Clearing needs the difference, as it
    // empties the buffers of all controllers when none was named.
    bool controllerGiven = false;
    // Empty means the option was not given. Zero is a legal value for these and cannot serve as
    // that mark.
    std::optional<uint16_t> adapter, index, count;
    std::optional<uint32_t> age;
    bool noTime = false;
    struct Value {
        size_t offset, size;
        uint32_t value;
    };
    // Kept in command line order and applied in that order, so where two values overlap the later
    // one wins.
    std::vector<Value> values;  // --byte, --word, --dword
};

// One option with its value; false with `error` for a bad one.
bool ReadValueOption(const std::string& o, const std::string& v, EventOptions& out, std::string& error) {
    if (o == "--controller") {
        auto n = ParseUnsigned(v, MaxControllers - 1);
        // The comma expression stores the message and then yields false, which lets the error
        // paths here stay on one return statement.
        if (!n) return error = "event: --controller expects 0 to 15", false;
        out.controller = static_cast<int>(*n);
        out.controllerGiven = true;
    } else if (o == "--adapter" || o == "--index" || o == "--count") {
        auto n = ParseUnsigned(v, 0xFFFF);
        if (!n) return error = "event: " + o + " expects 0 to 65535", false;
        (o == "--adapter" ? out.adapter : o == "--index" ? out.index : out.count) = static_cast<uint16_t>(*n);
    } else if (o == "--age") {
        auto n = ParseUnsigned(v, UINT32_MAX);
        if (!n) return error = "event: --age expects seconds", false;
        out.age = static_cast<uint32_t>(*n);
    } else if (o == "--byte" || o == "--word" || o == "--dword") {
        const size_t size = o == "--byte" ? 1 : o == "--word" ? 2 : 4;
        const size_t eq = v.find('=');
        auto off = eq == std::string::npos ? std::nullopt : ParseUnsigned(v.substr(0, eq), 0xFFFF);
        // The largest value follows from the width: 255 for --byte, 65535 for --word, 4294967295
        // for --dword. "--byte 4=255" passes and "--byte 4=256" is refused. The shifted 1 is 64
        // bits wide because --dword shifts it by 32.
        auto val =
            eq == std::string::npos ? std::nullopt : ParseUnsigned(v.substr(eq + 1), (uint64_t{1} << (8 * size)) - 1);
        if (!off || !val)
            return error = "event: " + o + " expects OFFSET=VALUE fitting " + std::to_string(size) + " bytes", false;
        out.values.push_back({static_cast<size_t>(*off), size, static_cast<uint32_t>(*val)});
    } else {
        return error = "event: unknown option '" + o + "'", false;
    }
    return true;
}

bool ReadEventOptions(const std::vector<std::string>& a, size_t from, EventOptions& out, std::string& error) {
    for (size_t i = from; i < a.size(); ++i) {
        // This option stands alone and must be caught before the check for a following value, or
        // it would swallow the next option.
        if (a[i] == "--no-time") {
            out.noTime = true;
            continue;
        }
        if (i + 1 >= a.size()) return error = "event: option " + a[i] + " needs a value", false;
        if (!ReadValueOption(a[i], a[i + 1], out, error)) return false;
        // Steps over the value just used; the loop's own increment then reaches the next option.
        ++i;
    }
    return true;
}

// The record an event kind and its positional arguments make; `withAges` when its time
// words are ages.
bool BuildEventRecord(const std::vector<std::string>& a, size_t positional, const EventOptions& o, EventBytes& record,
                      bool& withAges, std::string& error) {
    const std::string& kind = a[0];
    // The adapter number in the event defaults to the controller that receives it. With
    // "--controller 2" and no --adapter the event names adapter 2, while "--adapter 5" makes it
    // name 5 but still lands in controller 2.
    const uint16_t who = o.adapter.value_or(static_cast<uint16_t>(o.controller));
    if (kind == "raw") {
        auto r = RawRecord(a[1]);
        if (!r) return error = "event raw: expects at most 294 bytes in hexadecimal", false;
        record = *r;
        // Set for raw records here; for the other kinds the caller's false stands unless --age or
        // --no-time changes it later.
        withAges = true;
        return true;
    }
    if (kind == "text") {
        auto severity = ParseUnsigned(a[1], UINT32_MAX);
        if (!severity) return error = "event text: SEVERITY is a number (0 error, 1 warning, 2 information)", false;
        // Checked before OwnTextEvent is called, so an overlong text is refused with a message
        // rather than reaching the builder. The size counts bytes, not characters.
        if (a[2].size() > MaxOwnTextBytes) return error = "event text: at most 255 bytes of text", false;
        record = OwnTextEvent(who, static_cast<uint32_t>(*severity), o.index.value_or(0), a[2]);
        return true;
    }
    auto first = ParseUnsigned(a[1], 0xFFFF);
    // Driver and test events take a single number; the 0 stands in for the second so that one
    // check covers both shapes.
    auto second = positional == 2 ? ParseUnsigned(a[2], 0xFFFF) : std::optional<uint64_t>(0);
    if (!first || !second) return error = "event " + kind + ": numbers from 0 to 65535 expected", false;
    const auto f = static_cast<uint16_t>(*first), s = static_cast<uint16_t>(*second);
    // The last branch needs no comparison because EventCommand has already turned away unknown
    // kinds, and raw and text have returned above. A new kind with numbers must be added here too,
    // or it becomes a test event.
    record = kind == "async"    ? AsyncEvent(who, f, s)
             : kind == "sync"   ? SyncEvent(who, f, s)
             : kind == "driver" ? DriverEvent(who, f)
                                : TestEvent(who, f);
    return true;
}

// The options that patch the record: adapter, index, values, count and time words.
bool ApplyEventOptions(const std::string& kind, const EventOptions& o, EventBytes& record, bool& withAges,
                       std::string& error) {
    const std::span<uint8_t> data = std::span<uint8_t>(record).subspan(EventDataOffset);
    // For raw records the adapter has to be patched in, as their bytes come straight from the
    // user; the other builders were given it already.
    if (kind == "raw" && o.adapter) Put16(data, event_record::DataAdapterAt, *o.adapter);
    // Text events received their index from the builder. For async and sync, --index replaces the
    // INDEX given as a positional argument.
    if (kind != "text" && o.index) Put16(data, event_record::DataIndexAt, *o.index);
    for (const EventOptions::Value& v : o.values)
        if (!PutEventValue(record, v.offset, v.value, v.size))
            return error = "event: a value at data offset " + std::to_string(v.offset) + " does not fit the event data",
                   false;
    if (o.count) Put16(record, event_record::CountAt, *o.count);
    if (o.noTime || o.age) {
        // An age of 0 is raised to 1 because a zero time word means no time at all. --no-time wins
        // when both options are given, and the age is read only where it is known to be present.
        const uint32_t words = o.noTime ? 0 : std::max<uint32_t>(*o.age, 1);
        Put32(record, event_record::FirstTimeAt, words);
        Put32(record, event_record::TimeAt, words);
        // Marks the words just written as ages, not as points in time.
        withAges = true;
    }
    return true;
}

int ListOrClearEvents(const std::string& kind, const EventOptions& o) {
    std::string error;
    // -1 stands for all controllers and is passed when --controller was absent. Listing differs:
    // it falls back to controller 0.
    if (kind == "clear") return ClearEvents(o.controllerGiven ? o.controller : -1, &error) ? 0 : Fail(error);
    auto events = ListEvents(o.controller, &error);
    if (!events) return Fail(error);
    for (const StoredEvent& e : *events) PrintEvent(e);
    if (events->empty()) std::cout << "no events\n";
    return 0;
}

// What a drive event that a failing disk raises says, as a line beside its handle.
std::string DriveEventText(const StoredEvent& e) {
    std::span<const uint8_t> d = std::span<const uint8_t>(e.record).subspan(EventDataOffset);
    using namespace event_record;
    const uint16_t index = Get16(d, DataIndexAt);
    const std::string first = std::to_string(Get16(d, DataFirstAt)), second = std::to_string(Get16(d, DataSecondAt));
    // The named texts hold for the firmware service only; the same index under another service
    // means something else and falls through to the generic line at the end.
    if (Get16(d, DataServiceAt) == SERVICE_FIRMWARE) {
        switch (index) {
            case async9::ARRAY_LOGICAL_FAILED:
                return "array drive " + first + ": component logical drive " + second + " failed";
            case async9::ARRAY_FAIL_STATE: return "array drive " + first + " is in fail state (no longer redundant)";
            case async9::ARRAY_ERROR_STATE: return "array drive " + first + " is in error state (its data is lost)";
            case async9::ARRAY_PARITY_BUILD_FAILED: return "array drive " + first + ": the parity build failed";
            case async9::ARRAY_REBUILD_FAILED: return "array drive " + first + ": the rebuild failed";
            case async9::ARRAY_NO_POOL_HOT_FIX:
                return "array drive " + first + ": no hot fix drive takes the failed component's place";
            case async9::RAID1_DRIVE_FAILED: return "RAID-1 component logical drive " + first + " failed";
            case async9::RAID1_NO_POOL_HOT_FIX:
                return "RAID-1 drive " + first + ": no hot fix drive takes the failed component's place";
            case async9::HOST_DRIVE_OFFLINE: return "host drive " + first + " is offline";
            default: break;
        }
    }
    return "service " + std::to_string(Get16(d, DataServiceAt)) + " status index " + std::to_string(index);
}

}  // namespace

int EventCommand(const std::vector<std::string>& a) {
    // A bare "event" is a mistake: usage goes to stderr with code 2. Asked for help, it goes to
    // stdout with code 0.
    if (a.empty() || a[0] == "--help" || a[0] == "help") {
        (a.empty() ? std::cerr : std::cout) << EventUsage;
        return a.empty() ? 2 : 0;
    }
    const std::string& kind = a[0];
    size_t positional = 0;
    if (kind == "async" || kind == "sync" || kind == "text") positional = 2;
    else if (kind == "driver" || kind == "test" || kind == "raw") positional = 1;
    else if (kind != "list" && kind != "clear")
        return WrongLine("event: unknown kind '" + kind + "' (ctrlsim event --help)");
    // BuildEventRecord indexes a[1] and a[2] without checking, and relies on this test for it.
    if (a.size() < 1 + positional) return WrongLine("event " + kind + ": missing arguments (ctrlsim event --help)");

    EventOptions options;
    std::string error;
    if (!ReadEventOptions(a, 1 + positional, options, error)) return Fail(error);
    if (kind == "list" || kind == "clear") return ListOrClearEvents(kind, options);
    EventBytes record{};
    bool withAges = false;
    if (!BuildEventRecord(a, positional, options, record, withAges, error) ||
        !ApplyEventOptions(kind, options, record, withAges, error))
        return Fail(error);
    // The flag decides how the time words are understood, so records with ages, or with both words
    // zeroed by --no-time, must take the first call.
    auto handle = withAges ? InjectEventWithAges(options.controller, record, &error)
                           : InjectEvent(options.controller, record, &error);
    if (!handle) return Fail(error);
    std::cout << *handle << "\n";
    return 0;
}

int DiskFaultCommand(const std::vector<std::string>& a) {
    if (a.size() != 3) return WrongLine("fault disk: expects CONTROLLER CHANNEL POSITION");
    auto c = ParseUnsigned(a[0], MaxControllers - 1);
    auto ch = ParseUnsigned(a[1], MaxChannels - 1);
    auto pos = ParseUnsigned(a[2], MaxPositions - 1);
    if (!c || !ch || !pos) return WrongLine("fault disk: controller 0-15, channel index 0-5, position 0-63");
    std::string error;
    auto handles = InjectDiskFailure(static_cast<int>(*c), static_cast<int>(*ch), static_cast<int>(*pos), &error);
    if (!handles) return Fail(error);
    // Each event raised, by its handle and what it says.
    auto events = ListEvents(static_cast<int>(*c), &error);
    if (!events) return Fail(error);
    for (uint32_t h : *handles) {
        // A handle may be missing from the list when the buffer has let the event go in the
        // meantime, which gets its own text instead of an error.
        auto e = std::find_if(events->begin(), events->end(), [h](const StoredEvent& s) { return s.sequence == h; });
        std::cout << "handle " << h << "  "
                  << (e == events->end() ? std::string("(no longer held)") : DriveEventText(*e)) << "\n";
    }
    if (handles->empty()) std::cout << "no event raised\n";
    return 0;
}

}  // namespace sim
