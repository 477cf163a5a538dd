// CController::WriteReport: the plain-text description of one controller and its whole
// configuration. Its headings, labels and columns are read by people and by other tools, so
// they stay exactly as they are.

#include "model/report/config_report.h"
#include "model/controller/processor_type_table.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>

#include "access/byte_order.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/report/config_report_format.h"
#include "model/report/report_writer.h"

namespace model {
namespace {

using report::BoundedText;
using report::Fmt;
using report::OnOff;

// Guards g_clock, so that the clock can be replaced while another thread is starting a report.
std::mutex g_clockMutex;
ReportClock g_clock;

// The clock runs with the lock held, so a clock function must not call SetReportClock itself.
std::time_t ReportNow() {
    std::lock_guard lock(g_clockMutex);
    return g_clock ? g_clock() : std::time(nullptr);
}

std::string_view PciSpeedText(uint8_t b) { return b == 0 ? "33 MHz" : b == 1 ? "66 MHz" : "unknown"; }
std::string_view WidthText(uint8_t b) { return b != 0 ? "64 Bit" : "32 Bit"; }

struct BatteryRow {
    uint8_t mask;
    uint8_t value;
    std::string_view text;
};
// Searched from the top, and the first row whose masked state equals its value wins, so the order
// is part of the meaning. State 0x06 matches the first row (0x06 & 0x0F is 6) and would also match
// the "Available" row (0x06 & 0x03 is 2).
constexpr BatteryRow kBatteryRows[] = {
    {0x0F, 6, "Battery Backup Enabled"},     {0x0B, 0, "Bad Battery/Charger or Battery recharging"},
    {0x0B, 8, "SDRAM Data NOT Retained"},    {0x03, 1, "No Battery Installed"},
    {0x03, 3, "No Battery Back-Up Circuit"}, {0x03, 2, "Battery Backup Available"},
    {0x04, 0, "Battery Backup Disabled"},
};

// Writes the report's sections in their fixed order. It holds references only, so the controller
// and the opened writer must outlive it, and it returns no result: the caller learns of write
// trouble from closing the writer.
class ReportBuilder {
public:
    ReportBuilder(CController& c, CReportWriter& w) : c_(c), w_(w) {}

    void Write(std::string_view title) {
        w_.Heading(title, 2, true);
        w_.EmptyLines(1);
        HostPart();
        ControllerPart();
        CachePart();
        ModulePart();
        report::WriteChannelSection(c_, w_);
        report::WriteDeviceSection(c_, w_);
        report::WriteLogicalSection(c_, w_);
        report::WriteHostDriveSection(c_, w_);
        report::WriteMessageLogSection(c_, w_);
    }

private:
    // Drops the top byte so that builds compare by their lower 24 bits: 0x011C0000 counts as
    // 0x1C0000.
    uint32_t Build() const { return c_.info.firmwareBuild() & 0xFFFFFF; }

    void HostPart() {
        w_.WriteLine("Date/Time:        " + ReportTimeText(ReportNow()));
        const auto& os = c_.hostInfo.os;
        w_.WriteLine(Fmt("Operating system: {}, Version: {}.{:02}, Rev. {}", FixedTextView(os.osText), os.osMajor,
                         os.osMinor, os.osBuild));
        // The low byte is the minor version, printed with two digits: 0x0105 gives "1.05".
        w_.WriteLine(Fmt("Driver version:   {}.{:02}", c_.driverVersion >> 8, c_.driverVersion & 0xFF));
        const auto& sys = c_.hostInfo.system;
        // Only the first processor is described, and only when it is x86; otherwise the line is
        // left out.
        if (sys.processorCount > 0 && sys.processors[0].architecture == 1) {
            const auto& p = sys.processors[0];
            if (p.model == 0 && p.stepping == 0) w_.WriteLine(Fmt("Processor:        x86 Family {}", p.family));
            else
                w_.WriteLine(
                    Fmt("Processor:        x86 Family {} Model {} Stepping {}", p.family, p.model, p.stepping));
        }
        if (sys.memoryKB != 0) w_.WriteLine(Fmt("Physical memory:  {} KB", sys.memoryKB));
        w_.EmptyLines(2);
    }

    void ControllerPart() {
        w_.Heading("Controller Information", 2, true);
        w_.EmptyLines(1);
        const auto& info = c_.info;
        // The location's low three bits are dropped: 0x0238 gives slot 2 and 0x38 >> 3 = 7,
        // printed as "2/7".
        w_.Columns("Type:", FixedTextView(c_.name),
                   "Slot/Address:", Fmt("{}/{}", c_.pciLocation >> 8, (c_.pciLocation & 0xFF) >> 3));
        w_.Columns("Firmware version:", FixedTextView(c_.firmwareText),
                   "Serial no.:", Fmt("{:08X}", info.serialNumber()));
        std::string features;
        if (c_.chaining) features += "C ";
        // RAID 0 can be announced by its own field or by a flag; either is enough, and the level
        // is listed once.
        if (c_.raid0 || (c_.raidFlags & RAID_FLAG_RAID0)) features += "0 ";
        if (c_.raid1) features += "1 ";
        if (c_.raidFlags & RAID_FLAG_RAID4) features += "4 ";
        if (c_.raidFlags & RAID_FLAG_RAID5) features += "5 ";
        if (c_.raidFlags & RAID_FLAG_RAID10) features += "10 ";
        w_.Columns("Features:", features, "Channel count:", Fmt("{}", c_.channelCount));
        // Only the lowest bit of each setting counts, so a value of 2 is passed on as 0.
        w_.Columns("Cache:", OnOff(c_.cacheOn & 1), "Delayed Write:", OnOff(c_.delayedWrite & 1));
        const BoardRecord& board = c_.board;
        const int level = info.hardwareLevel();
        // The shift cuts to whole megabytes: 134217728 bytes print as 128 MB.
        w_.Columns("Hardware level:", Fmt("{}", level),
                   "Cache RAM:", Fmt("{} MB, {} bank(s)", info.memoryBytes() >> 20, info.memoryBanks()));
        std::string ram(MemoryTypeName(board.memoryType()));
        if (board.memoryCheck() == MEMORY_CHECK_PARITY) ram += ", Parity";
        else if (board.memoryCheck() == MEMORY_CHECK_ECC) ram += ", ECC";
        w_.Columns("RAM Type:", ram,
                   "RAM Speed:", board.memorySpeed() == 0 ? std::string("unknown") : Fmt("{} ns", board.memorySpeed()));
        if (board.memoryType() == MEMORY_TYPE_SDRAM) {
            w_.WriteLine("SDRAM Parameters (hex.):");
            w_.Indent();
            // Four rows of sixteen bytes, each led by its hexadecimal offset, so the third row
            // starts with "20:".
            for (size_t row = 0; row < 4; ++row) {
                std::string line = Fmt("{:02X}:", row * 16);
                for (size_t i = 0; i < 16; ++i) line += Fmt(" {:02X}", board.sdramParameter(row * 16 + i));
                w_.WriteLine(line);
            }
            w_.Unindent();
        }
        const uint32_t ext = board.extensionFlashKb();
        w_.Columns("Base Flash Size:", Fmt("{} KB", board.baseFlashKb()),
                   "Ext. Flash Size:", ext != 0 ? Fmt("{} KB", ext) : std::string("Not present"));
        w_.Columns("Processor:", ProcessorTypeName(info.processorCode()),
                   "ID(hex):", Fmt("{:08x} {:08x}", board.boardId1(), board.boardId2()));
        // Compares the low byte alone, so 0x0219 passes because 0x19 is 25. Below that the bus
        // width and ACPI rows are left out altogether.
        if ((c_.firmwareVersion & 0xFF) >= 25) {
            w_.Columns("ACPI Interface:", board.acpi() ? "Supported" : "Not supported",
                       "Memory bus width:", WidthText(board.busWidth(BoardRecord::kMemoryBus)));
            w_.Columns("Prim. PCI width:", WidthText(board.busWidth(BoardRecord::kPrimaryPci)),
                       "Sec. PCI width:", WidthText(board.busWidth(BoardRecord::kSecondaryPci)));
        }
        if (Build() >= 0x1C0000)
            w_.Columns("Prim. PCI speed:", PciSpeedText(board.pciSpeed(BoardRecord::kPrimaryPciSpeed)),
                       "Sec. PCI speed:", PciSpeedText(board.pciSpeed(BoardRecord::kSecondaryPciSpeed)));
        // Unlike the speed row above, the DIMM row appears for older builds too, with "Not
        // supported". Newer builds show the DIMM's text, or "Not present" when it is empty.
        if (Build() >= 0x1F0000) {
            const std::string_view dimm =
                BoundedText(board.Span(), BoardRecord::kBatteryDimmAt, BoardRecord::kBatteryDimmEnd);
            w_.Pair("Batt.Backup DIMM:", dimm.empty() ? std::string_view("Not present") : dimm);
            // The state is decoded only when a battery is reported and the state carries its valid
            // bit; otherwise the row is missing rather than showing a meaningless state.
            if (board.batteryPresent() != 0 && (board.batteryState() & BoardRecord::kBatteryStateValid)) {
                for (const auto& row : kBatteryRows) {
                    if ((board.batteryState() & row.mask) == row.value) {
                        w_.Pair("Batt.Back. State:", row.text);
                        break;
                    }
                }
            }
        } else {
            w_.Pair("Batt.Backup DIMM:", "Not supported");
        }
    }

    void CachePart() {
        const CacheSettingsRecord& k = c_.cacheSettings;
        using R = CacheSettingsRecord;
        const auto value = [&](size_t at) { return Fmt("{}", k.U32(at)); };
        // The stored number is divided by a million and the fraction is dropped, so 2500000 prints
        // as 2.
        const auto seconds = [&](size_t at) { return Fmt("{}", k.U32(at) / 1000000); };
        w_.Columns("DO_EVENT_HIT:", OnOff(k.U8(R::kEventHitAt)), "READ_AHEAD:", OnOff(k.U8(R::kReadAheadAt)));
        w_.Columns("ADD_FLUSH_PROCS:", OnOff(k.U8(R::kAddFlushProcsAt)),
                   "USE_XOR_ENGINE:", OnOff(k.U8(R::kUseXorEngineAt)));
        w_.Columns("NUM_SETS:", value(R::kNumSetsAt), "BLOCK_SIZE:", value(R::kBlockSizeAt));
        w_.Columns("PARITY_FRACTION:", value(R::kParityFractionAt),
                   "MAX_RD_AHD_PROCS:", value(R::kMaxReadAheadProcsAt));
        w_.Columns("MIN_RD_AHD_DEPTH:", value(R::kMinReadAheadDepthAt),
                   "MAX_RD_AHD_DEPTH:", value(R::kMaxReadAheadDepthAt));
        w_.Columns("RD_AHD_FTR:", value(R::kReadAheadFactorAt), "MAX_NUM_BLOCKS:", value(R::kMaxNumBlocksAt));
        w_.Columns("FLUSH_START_RATE:", value(R::kFlushStartRateAt),
                   "MAX_TIME_F_STOP:", seconds(R::kMaxTimeFlushStoppedAt));
        w_.Columns("MAX_AGE_DIRTY_BUF:", seconds(R::kMaxAgeDirtyBufferAt),
                   "FSTRAT1_THRESHOLD:", value(R::kFlushStrategy1ThresholdAt));
        w_.Columns("FSTRAT2_TX_LENGTH:", value(R::kFlushStrategy2LengthAt),
                   "FSTRAT2_DCNT:", value(R::kFlushStrategy2CountAt));
        w_.Pair("MIN_PERCENT_DIRTY:", value(R::kMinPercentDirtyAt));
    }

    // The information record's module byte: one bit a module.
    void ModulePart() {
        // A text's position is its bit number, so the order must not change. A module byte of 0x09
        // has bits 0 and 3 set and prints the duplexing and XOR engine lines.
        static constexpr std::string_view kModules[] = {"Duplexing Module installed", "3-Channel-Module installed",
                                                        "Cache RAM Expansion installed", "XOR Engine installed",
                                                        "ECC/Parity support"};
        const uint8_t modules = c_.info.modules();
        for (size_t bit = 0; bit < std::size(kModules); ++bit)
            if (modules & (1u << bit)) w_.WriteLine(kModules[bit]);
    }

    CController& c_;
    CReportWriter& w_;
};

}  // namespace

namespace report {

// Reads the log in rounds, turning each answer into lines, until the firmware reports nothing
// more, a request fails or the round limit is reached. A failure ends the section quietly: the
// heading and earlier lines stay, the controller's status is not touched and the report goes on.
void WriteMessageLogSection(const CController& c, CReportWriter& w) {
    w.EmptyLines(2);
    w.Heading("Screen service messages / Async. events", 2, true);
    std::vector<uint8_t> buffer(MESSAGE_LOG_BUFFER);
    uint32_t start = 0;
    // The limit ends the loop even if the firmware keeps announcing more entries.
    for (int round = 0; round < MESSAGE_LOG_MAX_ROUNDS; ++round) {
        // The same buffer carries the request out and the answer back, so it is cleared and its
        // head written again in each round.
        std::fill(buffer.begin(), buffer.end(), 0);
        ctrlaccess::PutU32(buffer, MessageLogHead::kSelectorAt, MessageLogHead::kSelector);
        ctrlaccess::PutU32(buffer, MessageLogHead::kEntriesWordAt, static_cast<uint32_t>(MESSAGE_LOG_ENTRIES_AT));
        ctrlaccess::PutU32(buffer, MessageLogHead::kRoomAt, MESSAGE_LOG_ROOM);
        ctrlaccess::PutU32(buffer, MessageLogHead::kStartAt, start);
        buffer[MessageLogHead::kMarkAt] = MessageLogHead::kMark;
        if (ctrlaccess::ReadControllerOp7F(static_cast<uint16_t>(c.number), buffer) != 0) return;
        for (const auto& line : MessageLogLines(buffer)) w.WriteLine(line);
        if (buffer[MessageLogHead::kMoreAt] == 0) return;
        start = MESSAGE_LOG_ROOM;
    }
}

}  // namespace report

// Replaces the source of the report's date line; an empty function brings back the system time.
void SetReportClock(ReportClock clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

// Formats in the process's local time zone. localtime_r fills the caller's own structure, so
// concurrent reports do not share one. %e pads a one-digit day with a space, which keeps the
// columns aligned.
std::string ReportTimeText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64] = {};
    const size_t n = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &tm);
    return std::string(text, n);
}

// Walks the entries after the head, each of which begins a length further on than the one before.
// The count comes from the firmware, so the loop also stops at the end of the buffer. An answer
// too short for its head gives no lines.
std::vector<std::string> MessageLogLines(std::span<const uint8_t> answer) {
    std::vector<std::string> lines;
    if (answer.size() < MESSAGE_LOG_ENTRIES_AT) return lines;
    const uint32_t count = ctrlaccess::GetU32(answer, MessageLogHead::kCountAt);
    size_t at = MESSAGE_LOG_ENTRIES_AT;
    for (uint32_t i = 0; i < count && at + 4 <= answer.size(); ++i) {
        const uint32_t length = ctrlaccess::GetU32(answer, at + MessageLogEntry::kLengthAt);
        // A length below 4 could not cover its own length word, and 0 would keep the walk in
        // place. A length of 24 with 20 bytes left would run past the buffer. Either one ends the
        // walk, and lines already collected are kept.
        if (length < 4 || length > answer.size() - at) break;
        const auto entry = answer.subspan(at, length);
        // An entry too short to hold the kind is treated as kind 0, and so takes the normal text
        // position.
        const uint32_t kind =
            entry.size() >= MessageLogEntry::kKindEnd ? ctrlaccess::GetU32(entry, MessageLogEntry::kKindAt) : 0;
        const size_t textAt =
            kind == MessageLogEntry::kLongSourceKind ? MessageLogEntry::kLongSourceTextAt : MessageLogEntry::kTextAt;
        // The source field ends where the text begins, so the chosen text position bounds both
        // parts: source first, then the rest of the entry.
        lines.push_back(std::string(BoundedText(entry, MessageLogEntry::kSourceAt, textAt)) + ": " +
                        std::string(BoundedText(entry, textAt, entry.size())));
        at += length;
    }
    return lines;
}

// Opens the file, writes all sections and closes it again. A given line function is handed to the
// writer. On failure the status is set and, if the caller passed a string, the writer's error text
// is stored in it; on success both are left alone here.
bool CController::WriteReport(const std::filesystem::path& path, std::string_view title,
                              const std::function<void(std::string_view)>& lineFunction, std::string* fileError) {
    auto writer = lineFunction ? std::make_unique<CReportWriter>(lineFunction) : std::make_unique<CReportWriter>();
    if (const int32_t open = writer->Open(path, true); open != 0) {
        status = AbsResult(ABS_FILE_OPEN);
        if (fileError) *fileError = writer->LastError();
        return false;
    }
    ReportBuilder(*this, *writer).Write(title);
    // The sections return nothing, so the result of closing decides whether the report counts as
    // written; its code becomes the status.
    if (const int32_t closed = writer->Close(); closed != 0) {
        status = AbsResult(static_cast<uint16_t>(closed));
        if (fileError) *fileError = writer->LastError();
        return false;
    }
    return true;
}

}  // namespace model
