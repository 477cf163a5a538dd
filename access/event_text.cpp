/*
 * Turns an event record into readable text in two stages. A lookup picks a constant descriptor by
 * the record's type, service and status index, and the descriptor's offsets pull numbers out of
 * the record's data. Format and numbers then go to a callback, so a caller can format them itself
 * or use EventText, which plugs in the formatter defined here. Records that bring their own text
 * skip the lookup and go through a fixed format. No state is kept between calls; the tables are
 * compile-time constants in which a row's position is its key.
 */
#include "access/event_text.h"

#include <charconv>

#include "access/byte_order.h"

namespace ctrlaccess {

namespace {

// One byte at the given offset. B, W and D keep the table rows short, and the sizes they set, 1, 2
// and 4, are the ones CollectEventValues reads.
constexpr EventArgument B(uint8_t offset) { return {offset, 1}; }
// Two bytes, so W(6) covers bytes 6 and 7.
constexpr EventArgument W(uint8_t offset) { return {offset, 2}; }
// Four bytes, so D(6) covers bytes 6 to 9 and overlaps both W(6) and W(8). Rows choose between the
// wide and the narrow reading of the same bytes.
constexpr EventArgument D(uint8_t offset) { return {offset, 4}; }

// Fallback for asynchronous events. The l in %lu does not affect how the value is read: the width
// comes from D(6), and FormatEventText goes by the type the value holds.
constexpr EventDescriptor kAsyncDefault =
    Describe("Adapter %u, service %u, async. status %u/%lu unknown", {W(0), W(2), W(4), D(6)});
// Driver events lay out their data differently: the four-byte value starts at offset 4, where the
// async and sync defaults read a two-byte status.
constexpr EventDescriptor kDriverDefault =
    Describe("Unknown error on adapter %u!\r\nService %u, Index %lu", {W(0), W(2), D(4)});
// Describe's argument list defaults to empty, so TranslateEvent passes this text on with a count
// of 0.
constexpr EventDescriptor kTestEvent0 = Describe("Test event 0");
constexpr EventDescriptor kTestUnknown = Describe("Unknown test event");
// Reads the same offsets as kAsyncDefault and differs only in wording. A change to this layout
// also concerns the table rows below that repeat the text.
constexpr EventDescriptor kSyncDefault =
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)});

// Service 0, indexes 0xFFFF down to 0xFFFB.
constexpr EventDescriptor kSyncService0[] = {
    Describe("Adapter %u : Unknown service", {W(0)}),        Describe("Adapter %u : Unknown function", {W(0)}),
    Describe("Adapter %u : Unknown node", {W(0)}),           Describe("Adapter %u : Initialization failed", {W(0)}),
    Describe("Adapter %u : Invalid command offset", {W(0)}),
};

// Indexed directly by the status index, so the trailing row numbers must stay in step; a row
// inserted in the middle would shift every later text. Rows 0 and 1 repeat the default text and
// hold their places. The drive number has no common offset: row 4 reads it as D(6), row 14 as W(6)
// and row 24 as W(8), so check a row's own arguments before copying them. In row 34 the arguments
// follow the order of the conversions, not that of the offsets.
constexpr EventDescriptor kAsyncService9[] = {
    Describe("Adapter %u, service %u, async. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),  // 0
    Describe("Adapter %u, service %u, async. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),  // 1
    Describe("Adapter %u, Host Drive %lu not ready", {W(0), D(6)}),                              // 2
    Describe("Adapter %u, Host Drive %lu: REASSIGN not successful and/or data error on reassigned blocks. Drive may "
             "crash in the future and should be replaced",
             {W(0), D(6)}),                                                           // 3
    Describe("Adapter %u, RAID 1 Host Drive %lu: drive build failed", {W(0), D(6)}),  // 4
    Describe("Adapter %u, RAID 1 Drive %lu failed", {W(0), D(6)}),                    // 5
    Describe("Adapter %u, RAID 1 Drive %lu: REASSIGN not successful and/or data error on reassigned blocks. Drive may "
             "crash in the future and should be replaced",
             {W(0), D(6)}),                                                     // 6
    Describe("Adapter %u, Host Drive %lu write protected", {W(0), D(6)}),       // 7
    Describe("Adapter %u, media changed in Host Drive %lu", {W(0), D(6)}),      // 8
    Describe("Adapter %u, Host Drive %lu is offline", {W(0), D(6)}),            // 9
    Describe("Adapter %u, media change of RAID 1 Drive %lu", {W(0), D(6)}),     // 10
    Describe("Adapter %u, RAID 1 Drive %lu is write protected", {W(0), D(6)}),  // 11
    Describe("Adapter %u, general error on Host Drive %lu. Please check the SCSI devices of this drive!",
             {W(0), D(6)}),                                                                                     // 12
    Describe("Adapter %u, Array Drive %u: Logical Drive %u failed", {W(0), W(6), W(8)}),                        // 13
    Describe("Adapter %u, Array Drive %u: FAIL state entered", {W(0), W(6)}),                                   // 14
    Describe("Adapter %u, Array Drive %u: ERROR state entered", {W(0), W(6)}),                                  // 15
    Describe("Adapter %u, Array Drive %u: failed drive replaced by Logical Drive %u", {W(0), W(6), W(8)}),      // 16
    Describe("Adapter %u, Array Drive %u: parity build failed", {W(0), W(6)}),                                  // 17
    Describe("Adapter %u, Array Drive %u: drive rebuild failed", {W(0), W(6)}),                                 // 18
    Describe("Adapter %u: Test of Hot Fix %u failed", {W(0), W(8)}),                                            // 19
    Describe("Adapter %u, Array Drive %u: drive build finished successfully", {W(0), W(6)}),                    // 20
    Describe("Adapter %u, Array Drive %u: drive rebuild finished successfully", {W(0), W(6)}),                  // 21
    Describe("Adapter %u, Array Drive %u: Hot Fix %u activated", {W(0), W(6), W(8)}),                           // 22
    Describe("Adapter %u, Host Drive %u: processing of I/O aborted due to serious drive error", {W(0), W(6)}),  // 23
    Describe("Adapter %u, RAID 1 Drive %u: drive build finished successfully", {W(0), W(8)}),                   // 24
    Describe("Adapter %u, RAID 1 Drive %u: drive build failed", {W(0), W(8)}),                                  // 25
    Describe("Adapter %u, Array Drive %u: drive rebuild started", {W(0), W(6)}),                                // 26
    Describe("Adapter %u, Fault bus %u: SHELF OK detected", {W(0), B(10)}),                                     // 27
    Describe("Adapter %u, Fault bus %u: SHELF NOT OK detected", {W(0), B(10)}),                                 // 28
    Describe("Adapter %u, Fault bus %u, ID %u: Auto Hot Plug started", {W(0), B(10), B(11)}),                   // 29
    Describe("Adapter %u, Fault bus %u, ID %u: new disk detected", {W(0), B(10), B(11)}),                       // 30
    Describe("Adapter %u, Fault bus %u, ID %u: old disk detected", {W(0), B(10), B(11)}),                       // 31
    Describe("Adapter %u, Fault bus %u, ID %u: plugging an active disk is illegal", {W(0), B(10), B(11)}),      // 32
    Describe("Adapter %u, Fault bus %u, ID %u: illegal device detected", {W(0), B(10), B(11)}),                 // 33
    Describe("Adapter %u, Fault bus %u, ID %u: insufficient disk capacity (%lu MB required)",
             {W(0), B(10), B(11), D(6)}),                                                                    // 34
    Describe("Adapter %u, Fault bus %u, ID %u: disk write protected", {W(0), B(10), B(11)}),                 // 35
    Describe("Adapter %u, Fault bus %u, ID %u: disk not available", {W(0), B(10), B(11)}),                   // 36
    Describe("Adapter %u, Fault bus %u: swap detected (%lu)", {W(0), B(10), D(6)}),                          // 37
    Describe("Adapter %u, Fault bus %u, ID %u: Auto Hot Plug finished successfully", {W(0), B(10), B(11)}),  // 38
    Describe("Adapter %u, Fault bus %u, ID %u: Auto Hot Plug aborted due to user Hot Plug",
             {W(0), B(10), B(11)}),                                                                              // 39
    Describe("Adapter %u, Fault bus %u, ID %u: Auto Hot Plug aborted", {W(0), B(10), B(11)}),                    // 40
    Describe("Adapter %u, Fault bus %u, ID %u: Auto Hot Plug for Hot Fix started", {W(0), B(10), B(11)}),        // 41
    Describe("Adapter %u, Array Drive %u: drive build started", {W(0), W(6)}),                                   // 42
    Describe("Adapter %u, DRAM parity error detected", {W(0)}),                                                  // 43
    Describe("Adapter %u, RAID 1 Drive %u: drive build started", {W(0), W(6)}),                                  // 44
    Describe("Adapter %u, RAID 1 Drive %u: Hot Fix %u activated", {W(0), W(6), W(8)}),                           // 45
    Describe("Adapter %u, Array Drive %u: no matching Pool Hot Fix Drive available", {W(0), W(6)}),              // 46
    Describe("Adapter %u, Array Drive %u: Pool Hot Fix Drive available", {W(0), W(6)}),                          // 47
    Describe("Adapter %u, RAID 1 Drive %u: no matching Pool Hot Fix Drive available", {W(0), W(6)}),             // 48
    Describe("Adapter %u, RAID 1 Drive %u: Pool Hot Fix Drive available", {W(0), W(6)}),                         // 49
    Describe("Adapter %u, SCSI channel %u, ID %u: IGNORE_WIDE_RESIDUE message received", {W(0), B(10), B(11)}),  // 50
    Describe("Adapter %u, Array Drive %u: Expand started", {W(0), W(6)}),                                        // 51
    Describe("Adapter %u, Array Drive %u: Expand finished successfully", {W(0), W(6)}),                          // 52
    Describe("Adapter %u, Array Drive %u: Expand failed", {W(0), W(6)}),                                         // 53
    Describe("Adapter %u: CPU temperature critical !", {W(0)}),                                                  // 54
    Describe("Adapter %u: CPU temperature OK", {W(0)}),                                                          // 55
    Describe("Adapter %u, Host Drive %lu created", {W(0), D(6)}),                                                // 56
    Describe("Adapter %u, Array Drive %u: Expand restarted", {W(0), W(6)}),                                      // 57
    Describe("Adapter %u, Array Drive %u: Expand stopped", {W(0), W(6)}),                                        // 58
    Describe("Adapter %u, RAID 1 Drive %u: drive build aborted", {W(0), W(8)}),                                  // 59
    Describe("Adapter %u, Array Drive %u: parity build aborted", {W(0), W(6)}),                                  // 60
    Describe("Adapter %u, Array Drive %u: drive rebuild aborted", {W(0), W(6)}),                                 // 61
    Describe("Adapter %u, Array Drive %u: parity verify started", {W(0), W(6)}),                                 // 62
    Describe("Adapter %u, Array Drive %u: parity verify finished successfully", {W(0), W(6)}),                   // 63
    Describe("Adapter %u, Array Drive %u: parity verify failed", {W(0), W(6)}),                                  // 64
    Describe("Adapter %u, Array Drive %u: parity error detected", {W(0), W(6)}),                                 // 65
    Describe("Adapter %u, Array Drive %u: parity verify aborted", {W(0), W(6)}),                                 // 66
    Describe("Adapter %u, Host Drive %u reserved", {W(0), W(6)}),                                                // 67
    Describe("Adapter %u, Host Drive %u mounted and released", {W(0), W(6)}),                                    // 68
    Describe("Adapter %u, Host Drive %u released", {W(0), W(6)}),                                                // 69
    Describe("Adapter %u: DRAM error detected and corrected with ECC", {W(0)}),                                  // 70
    Describe("Adapter %u: Uncorrectable DRAM error detected with ECC", {W(0)}),                                  // 71
    Describe("Adapter %u, SCSI channel %u, ID %u, LUN %u: reassigning block", {W(0), B(10), B(11), B(12)}),      // 72
    Describe("Adapter %u, Host Drive %u resetted locally", {W(0), W(6)}),                                        // 73
    Describe("Adapter %u, Host Drive %u resetted remotely", {W(0), W(6)}),                                       // 74
    Describe("Adapter %u, Async. status 75 unknown", {W(0)}),                                                    // 75
};

// Indexed by the record's service number, not by its status index, unlike the other tables.
// Service 10, for example, gives the text about no free command index. The same offset can mean
// different things: W(0) is an adapter number in row 13 and an I/O count in row 14.
constexpr EventDescriptor kDriverEvents[] = {
    Describe("Timeout on adapter %u, Service %u, Index %lu!\r\n\ndescription: the controller did not answer in "
             "time\r\ncheck controller for correct operation",
             {W(0), W(2), D(4)}),                                                                      // 0
    Describe("Status to unused command (idx %lu),\r\noccured possible due to prior timeout", {D(4)}),  // 1
    Describe("Status to a command which was never sent to any controller,\r\ndescription: driver got impossible "
             "command index %lu",
             {D(4)}),                                     // 2
    Describe("Command structure to release not in use"),  // 3
    Describe("Adapter %u: Cannot read command, DMA error!?!\r\nDescription: driver received index 1 in status phase",
             {W(0)}),                                  // 4
    Describe("Spurious hardware interrupt detected"),  // 5
    Describe("Got message structure, but message passing is not supported,\r\ndescription: InternalAnswer() detected "
             "message pointer in command"),                                                         // 6
    Describe("Internal error in ioctl status,\r\ndescription: got status from ioctl without I/O"),  // 7
    Describe("Lost a NetWare I/O Control during I/O,\r\noperation may not continue successfully.\r\nDescription: "
             "PutIOCTL returned not OK"),  // 8
    Describe("Lost a NetWare request during I/O,\r\noperation may not continue successfully.\r\nDescription: "
             "PutRequest returned not OK"),                                                         // 9
    Describe("Adapter %u: No free command index available", {W(0)}),                                // 10
    Describe("Adapter %u: Unable to initialize service %u,status %lu", {W(0), W(2), D(4)}),         // 11
    Describe("Adapter %u stopped because of internal errors", {W(0)}),                              // 12
    Describe("Adapter %u: Reboot hook not enabled", {W(0)}),                                        // 13
    Describe("Maximum I/O count set to %u", {W(0)}),                                                // 14
    Describe("Reset Bus: Adapter %u, SCSI channel %u (%lu pending commands)", {W(0), W(2), D(4)}),  // 15
};

// Rows 0 to 3 repeat kSyncDefault's text so that index 4 lands on the parameter error. The rows
// from 4 on take the host drive from W(10), so the data must have at least 12 bytes for the drive
// to be shown.
constexpr EventDescriptor kSyncService9[] = {
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),                   // 0
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),                   // 1
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),                   // 2
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),                   // 3
    Describe("Adapter %u, Host Drive %u: Parameter error", {W(0), W(10)}),                                       // 4
    Describe("Adapter %u, Host Drive %u: May be wrong data (reassign during read)", {W(0), W(10)}),              // 5
    Describe("Adapter %u, Host Drive %u: General error", {W(0), W(10)}),                                         // 6
    Describe("Adapter %u, Host Drive %u: Controller busy", {W(0), W(10)}),                                       // 7
    Describe("Adapter %u, Host Drive %u: Controller error", {W(0), W(10)}),                                      // 8
    Describe("Adapter %u, Host Drive %u: Device write protected", {W(0), W(10)}),                                // 9
    Describe("Adapter %u, Host Drive %u: Maintenance mode active", {W(0), W(10)}),                               // 10
    Describe("Adapter %u, Host Drive %u: Unmount error", {W(0), W(10)}),                                         // 11
    Describe("Adapter %u, Host Drive %u: Device error", {W(0), W(10)}),                                          // 12
    Describe("Adapter %u, Host Drive %u: Medium error (reassign failed)", {W(0), W(10)}),                        // 13
    Describe("Adapter %u, Host Drive %u: Cache buffer replacement failed", {W(0), W(10)}),                       // 14
    Describe("Adapter %u, Host Drive %u: Scatter/gather misaligned", {W(0), W(10)}),                             // 15
    Describe("Adapter %u, Host Drive %u: Command aborted due to pending reset command", {W(0), W(10)}),          // 16
    Describe("Adapter %u, Host Drive %u: Processing of I/O aborted due to serious drive error", {W(0), W(10)}),  // 17
};

// Keyed by status index like kSyncService9, but the device is given by three single bytes at 12,
// 13 and 14. Rows with the default text, such as 5 and 6, hold their places. Row 12 lists D(6)
// before B(15) because values are matched to conversions by order alone, so arguments must stand
// as the format prints them.
constexpr EventDescriptor kSyncService3[] = {
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),                // 0
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),                // 1
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),                // 2
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),                // 3
    Describe("Adapter %u, Bus %u, ID %u, LUN %u: Parameter error", {W(0), B(12), B(13), B(14)}),              // 4
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),                // 5
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),                // 6
    Describe("Adapter %u, Bus %u, ID %u, LUN %u: Controller busy", {W(0), B(12), B(13), B(14)}),              // 7
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),                // 8
    Describe("Adapter %u, service %u, sync. status %u/%lu unknown", {W(0), W(2), W(4), D(6)}),                // 9
    Describe("Adapter %u, SCSI channel %u, ID %u, LUN %u: No device found", {W(0), B(12), B(13), B(14)}),     // 10
    Describe("Adapter %u, SCSI channel %u, ID %u, LUN %u: Cache device found", {W(0), B(12), B(13), B(14)}),  // 11
    Describe("Adapter %u, SCSI channel %u, ID %u, LUN %u: Target error: SCSI status %lu, Sense key %u",
             {W(0), B(12), B(13), B(14), D(6), B(15)}),  // 12
    Describe("Adapter %u, SCSI channel %u, ID %u, LUN %u: Not enough memory to do I/O",
             {W(0), B(12), B(13), B(14)}),                                                                   // 13
    Describe("Adapter %u, SCSI channel %u, ID %u, LUN %u: Initialized drive", {W(0), B(12), B(13), B(14)}),  // 14
    Describe("Adapter %u, SCSI channel %u, ID %u, LUN %u: Used drive", {W(0), B(12), B(13), B(14)}),         // 15
    Describe("Adapter %u, SCSI channel %u, ID %u, LUN %u: Scatter/gather list inconsistent",
             {W(0), B(12), B(13), B(14)}),  // 16
};
}  // namespace

// Chooses first by event type, then by service or index. The pointer refers to a constant table,
// so it stays valid for the whole program and needs no release. Tables counted up from 0 are
// bounded by std::size and can grow at their end without a change here; kSyncService0 has a
// literal bound.
const EventDescriptor* FindEventDescriptor(const EventRecord& record) {
    const uint16_t index = record.StatusIndex();
    switch (record.type) {
        case EVENT_ASYNC:
            // Services 11 and 3 know indexes 0 to 4, but all of them have the default's text.
            if (record.service == 9 && index < std::size(kAsyncService9)) return &kAsyncService9[index];
            // Reached for services other than 9, and for service 9 with an index of 76 or more,
            // since its table ends at 75.
            return &kAsyncDefault;
        case EVENT_DRIVER:
            // Services 0 to 15 have a row; 16 and above get the default. The status index plays no
            // part here.
            return record.service < std::size(kDriverEvents) ? &kDriverEvents[record.service] : &kDriverDefault;
        // Only service 0 has a text of its own; the status index is not looked at.
        case EVENT_TEST: return record.service == 0 ? &kTestEvent0 : &kTestUnknown;
        case EVENT_SYNC:
            // This table runs backwards: 0xFFFF gives row 0, 0xFFFD gives row 2, the unknown node,
            // and 0xFFFB gives row 4, the last one. A sixth row would need the bound lowered to
            // 0xFFFA as well.
            if (record.service == 0 && index >= 0xFFFB) return &kSyncService0[0xFFFF - index];
            // Indexes 0 to 17 have rows; 18 and above fall through to kSyncDefault.
            if (record.service == 9 && index < std::size(kSyncService9)) return &kSyncService9[index];
            if (record.service == 3 && index < std::size(kSyncService3)) return &kSyncService3[index];
            return &kSyncDefault;
        // TranslateEvent turns this null into -1, so the callback is not run for such a type.
        default: return nullptr;
    }
}

// Packs the values at the front of the array and returns how many it filled. Elements past that
// count keep what the caller had there, so only the first n may be used.
size_t CollectEventValues(const EventDescriptor& descriptor, std::span<const uint8_t> data,
                          std::array<EventValue, MAX_EVENT_VALUES>& values) {
    size_t n = 0;
    for (size_t i = 0; i < descriptor.argumentCount && n < MAX_EVENT_VALUES; ++i) {
        const EventArgument a = descriptor.arguments[i];
        // An argument must lie wholly inside the data: D(6) needs 6 + 4 = 10 bytes, so it is read
        // from 10 bytes and skipped with 9. A skipped argument leaves no gap; the values after it
        // move up one place.
        if (size_t{a.offset} + a.size > data.size()) continue;
        switch (a.size) {
            case 1: values[n++] = uint32_t{data[a.offset]}; break;
            // The bytes are little-endian, so 0x34 followed by 0x12 gives 0x1234, widened to 32
            // bits with zeros above.
            case 2: values[n++] = uint32_t{GetU16(data, a.offset)}; break;
            case 4: values[n++] = GetU32(data, a.offset); break;
            default: break;
        }
    }
    return n;
}

// Runs the callback at most once. The value array lives in this stack frame, so a callback must
// copy what it wants to keep. A callback that itself returns -1 cannot be told apart from a
// missing descriptor.
int TranslateEvent(const EventRecord& record, const EventTextCallback& callback) {
    // Invoking an empty std::function would throw std::bad_function_call, so it is tested before
    // any other work.
    if (!callback) return -1;
    // A flag of 0 marks a record with its own text. No descriptor is looked up, and the adapter
    // number is read as a single byte, not as the two-byte W(0) of the tables.
    if (record.descriptorFlag == 0) {
        const std::array<EventValue, 2> values = {uint32_t{record.data[EventRecord::kAdapterAt]}, record.OwnText()};
        return callback(2, "Adapter %u, %s", values);
    }
    const EventDescriptor* d = FindEventDescriptor(record);
    if (d == nullptr) return -1;
    // Describe stops at the same MAX_EVENT_VALUES, so a row built by it always fits.
    std::array<EventValue, MAX_EVENT_VALUES> values{};
    const size_t n = CollectEventValues(*d, record.data, values);
    // first(n) hides the unfilled elements, which hold the variant's default, the number 0, and
    // could otherwise be printed as real values.
    return callback(n, d->format, std::span<const EventValue>(values).first(n));
}

// Walks the format once, with next as the index of the first unused value. A value is used up only
// when a conversion prints it, so after a mismatch the same value is offered to the next
// conversion: "%s %u" with the single number 5 gives "%s 5". Values left over at the end are
// ignored.
std::string FormatEventText(std::string_view format, std::span<const EventValue> values) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out.push_back(format[i]);
            continue;
        }
        // Handled before the conversion is parsed, so an escaped percent uses up no value. The
        // extra step over the second percent keeps it from starting a new conversion.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        size_t j = i + 1;
        // At most one l is skipped. In %llu the second l becomes the conversion, which matches
        // nothing, so "%ll" is copied and the u follows as plain text.
        if (j < format.size() && format[j] == 'l') ++j;
        // The format ended inside a conversion, as in "50%" or "%l"; the remainder is copied and
        // the walk is over.
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        const char conversion = format[j];
        const std::string_view spec = format.substr(i, j - i + 1);
        // Null means the values have run out; both conversion branches test for it, so the
        // conversion is then copied.
        const EventValue* v = next < values.size() ? &values[next] : nullptr;
        // The held type is tested first because std::get throws std::bad_variant_access on a
        // mismatch.
        if (conversion == 's' && v && std::holds_alternative<std::string_view>(*v)) {
            out.append(std::get<std::string_view>(*v));
            ++next;
        } else if ((conversion == 'u' || conversion == 'd' || conversion == 'x') && v &&
                   std::holds_alternative<uint32_t>(*v)) {
            uint32_t n = std::get<uint32_t>(*v);
            // Room for the longest result, the 11 characters of -2147483648, so to_chars cannot
            // run out of space and its error code needs no test.
            char digits[16];
            std::to_chars_result r;
            // The conversion decides how the same 32 bits print: 0xFFFFFFFF is -1 with %d,
            // 4294967295 with %u and ffffffff with %x.
            if (conversion == 'd') r = std::to_chars(std::begin(digits), std::end(digits), static_cast<int32_t>(n));
            else r = std::to_chars(std::begin(digits), std::end(digits), n, conversion == 'x' ? 16 : 10);
            // to_chars writes no terminating zero, so r.ptr marks the end of the digits.
            out.append(digits, r.ptr);
            ++next;
        } else {
            out.append(spec);
        }
        // Leaves i on the conversion character; the loop's own increment then moves to the text
        // after it.
        i = j;
    }
    return out;
}

// The lambda formats while TranslateEvent's value array is still alive. The status can be dropped,
// because text stays empty when the callback is not run.
std::string EventText(const EventRecord& record) {
    std::string text;
    TranslateEvent(record, [&](size_t, std::string_view format, std::span<const EventValue> values) {
        text = FormatEventText(format, values);
        return 0;
    });
    return text;
}

}  // namespace ctrlaccess
