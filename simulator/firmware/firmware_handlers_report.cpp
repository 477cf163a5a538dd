// The report data request (0x7F): the controller's message log, handed out in rounds.
//
// Head (36 bytes): u32 0x10000, u32 36 (where entries start), u32 room for entries, u32
// start (0: from the first entry; else continue after the last round), byte 16 255; the
// answer sets byte 19 when entries remain and the entry count at byte 32. Each entry: u32
// length (a multiple of 4), u32 kind, 4 zero bytes, the source text from byte 12 and the
// message text from byte 40 (44 for kind 3), zero-terminated. A round whose room takes not
// even the next entry is refused, so that no answer says "more" without handing any out.

#include <algorithm>

#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/machine/message_log.h"
#include "simulator/record_layouts.h"

namespace sim {
namespace {

using report_data::kLogHead, report_data::kSourceAt;

// `text` cut to `width` bytes at `off`; the zero after it is already there.
void PutUnpaddedText(std::span<uint8_t> b, size_t off, size_t width, const std::string& text) {
    for (size_t i = 0; i < width && i < text.size() && off + i < b.size(); ++i)
        b[off + i] = static_cast<uint8_t>(text[i]);
}

size_t EntrySize(const MessageLogEntry& e) {
    using report_data::Kind3MessageAt, report_data::MessageAt;
    const size_t textAt = e.kind == 3 ? Kind3MessageAt : MessageAt;
    return (textAt + e.text.size() + 1 + 3) & ~size_t{3};
}

void ReadReportData(FirmwareCall& c) {
    using namespace report_data;
    if (c.data.size() < kLogHead) return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    MessageLog& log = c.controller.messageLog;
    const uint32_t entriesAt = Get32(c.data, EntriesAtAt);
    const uint32_t room = Get32(c.data, RoomAt);
    const uint32_t start = Get32(c.data, StartAt);
    if (entriesAt != kLogHead) return c.Fail(FW_COMMON_ERROR, entriesAt);
    const size_t end = std::min<size_t>(c.data.size(), size_t{kLogHead} + room);
    size_t next = start == 0 ? 0 : std::min<size_t>(log.cursor, log.entries.size());
    Zero(c.data, kLogHead);
    size_t at = kLogHead;
    uint32_t count = 0;
    while (next < log.entries.size()) {
        const MessageLogEntry& e = log.entries[next];
        const size_t size = EntrySize(e);
        if (at + size > end) break;
        Put32(c.data, at + EntryLengthAt, static_cast<uint32_t>(size));
        Put32(c.data, at + EntryKindAt, e.kind);
        PutUnpaddedText(c.data, at + kSourceAt, std::min(e.source.size(), MaxMessageSourceBytes), e.source);
        PutUnpaddedText(c.data, at + (e.kind == 3 ? Kind3MessageAt : MessageAt), e.text.size(), e.text);
        at += size;
        ++count;
        ++next;
    }
    if (count == 0 && next < log.entries.size()) return c.Fail(FW_COMMON_ERROR, room);
    Put8(c.data, MoreAt, next < log.entries.size() ? 1 : 0);
    Put32(c.data, CountAt, count);
    const uint32_t cursor = next < log.entries.size() ? static_cast<uint32_t>(next) : 0;
    if (cursor != log.cursor) {
        log.cursor = cursor;
        c.changed = true;
    }
}

constexpr FirmwareHandler kReportHandlers[] = {
    {.subOpcode = 0x7F,
     .name = "read report data",
     .minLength = 36,
     .maxLength = 0xFFFF,
     .address = AddressKind::Controller,
     .run = ReadReportData},
};

}  // namespace

std::span<const FirmwareHandler> ReportHandlers() { return kReportHandlers; }

}  // namespace sim
