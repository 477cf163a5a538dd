// The report's "SCSI Device Information": one block a device of the controller's list.

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "model/controller/controller.h"
#include "model/report/config_report.h"
#include "model/report/config_report_format.h"
#include "model/report/report_writer.h"

namespace model {
namespace report {
namespace {

// The disk's grown defect count; 0 for what has no defect list or cannot be read.
uint32_t GrownDefects(const CController& c, const CDevice& d) {
    // No request is sent for a device that is not a disk or not ready.
    if (!d.IsDisk() || d.params.ready() == 0) return 0;
    std::array<uint8_t, DefectCountAnswer::kSize> answer{};
    // The request names the device by its index in the controller's numbering, not by its target
    // ID, and selects the grown list.
    const ctrlaccess::DeviceLocation at{static_cast<uint16_t>(c.number), DEFECT_LIST_GROWN,
                                        static_cast<uint8_t>(d.channel), static_cast<uint16_t>(d.index)};
    // A failed request ends as 0 too, so a printed 0 does not tell an empty list from an
    // unreadable one.
    if (ctrlaccess::ReadDeviceOp15(at, answer) != 0) return 0;
    return ctrlaccess::GetU32(answer, DefectCountAnswer::kCountAt);
}

// The shift divides by 1,048,576 and drops the rest: 4,000,000 blocks of 512 bytes print "1953
// MB". The product is formed in 64 bits because the block count is 64 bits wide.
std::string CapacityMB(uint64_t blocks, uint32_t blockSize) { return Fmt("{} MB", (blocks * blockSize) >> 20); }

// The range is checked before the channel is used as an index; a device with a negative or too
// high channel counts as not on Fibre Channel.
bool OnFibreChannel(const CController& c, const CDevice& d) {
    return d.channel >= 0 && static_cast<size_t>(d.channel) < CONTROLLER_CHANNELS &&
           c.channels[static_cast<size_t>(d.channel)].kind == CHANNEL_KIND_FIBRE;
}

void WriteDevice(const CController& c, const CDevice& d, CReportWriter& w) {
    const DeviceParameters& p = d.params;
    // Only the low byte of the version counts, and 19 is decimal: 0x0113 qualifies. It decides
    // below which cache bits are read.
    const bool fromX19 = (c.firmwareVersion & 0xFF) >= 19;
    std::string name;
    // Tested first, so an I/O processor is named by its bus even if its record carries vendor or
    // product text.
    if (d.IsIoProcessor()) {
        name = OnFibreChannel(c, d) ? "FC I/O Processor" : "SCSI I/O Processor";
    } else if (!p.vendor().empty() || !p.product().empty()) {
        // One of the two texts is enough to get here; "--" is kept for a device that has neither.
        name = Fmt("{} {}", p.vendor(), p.product());
    } else {
        name = "--";
    }
    w.Pair("SCSI Drive Name:", name);
    std::string attributes(p.U8(DeviceParameters::kWriteProtectedAt) ? "RO" : "RW");
    // Only bit 0 marks removable media; other bits of the byte have no effect here.
    if (p.U8(DeviceParameters::kRemovableAt) & 1) attributes += " RM";
    w.Columns("Rev.:", p.revision(), "Attributes:", attributes);
    w.Columns("Capacity:", CapacityMB(p.capacityBlocks(), p.blockSize()),
              "Cap.(Blocks):", Fmt("{}", p.capacityBlocks()));
    // The record carries one capacity: the total is the same.
    w.Columns("Total Capacity:", CapacityMB(p.capacityBlocks(), p.blockSize()),
              "Tot. Cap.(Blk.):", Fmt("{}", p.capacityBlocks()));
    w.Columns("Channel:", Fmt("{}", d.channel), "Target ID:", Fmt("{}", d.targetId));
    // The width byte: bit 4 the 16-bit data path, bit 5 double transition clocking.
    const uint8_t mode = p.U8(DeviceParameters::kScsiLevelAt);
    w.Columns("LUN:", Fmt("{}", d.lun), "Data Path Width:", (mode & 0x10) ? "16 Bit" : "8 Bit");
    // Bits 2 and 3 must both be set for validation to show as on: 0x0C does, 0x04 alone does not.
    const uint32_t flags = p.U32(DeviceParameters::kTransferFlagsAt);
    w.Columns("Sync. Trans. Md.:", (mode & 0x20) ? "DT" : "ST", "Dom. Validation:", OnOff((flags & 0x0C) == 0x0C));
    // The rate is in thousandths of a MB/s and is cut to one decimal, not rounded: 13333 prints
    // "13.3" and 160000 prints "160.0". It is shown only when the sync byte is nonzero.
    const uint32_t rate = p.U32(DeviceParameters::kSyncRateAt);
    w.Columns("Synchr. Transfer:",
              p.U8(DeviceParameters::kSyncTransferAt) ? Fmt("Yes ({}.{} MB/s)", rate / 1000, (rate % 1000) / 100)
                                                      : std::string("No"),
              "Disconnect:", YesNo(p.U8(DeviceParameters::kDisconnectAt) != 0));
    w.Columns("Cache:", YesNo(p.U8(DeviceParameters::kTagCapableAt) != 0),
              "Tagged Queues:", YesNo(p.U8(DeviceParameters::kTaggedQueuesAt) != 0));
    const uint8_t cache = p.U8(DeviceParameters::kCacheFlagsAt);
    // From 19 on, read and write cache have bits of their own; before that, bit 0 stands for both.
    // A byte of 0x08 thus means write cache only on newer firmware, and both off on older.
    const bool readCache = fromX19 ? (cache & 0x20) != 0 : (cache & 0x01) != 0;
    const bool writeCache = fromX19 ? (cache & 0x08) != 0 : (cache & 0x01) != 0;
    w.Columns("Read Cache:", OnOff(readCache), "Write Cache:", OnOff(writeCache));
    // The format matters only for an initialized disk; any value other than 1 is shown as "DDF2".
    const std::string initialized = p.U8(DeviceParameters::kInitializedAt)
                                        ? Fmt("Yes ({})", p.oldDiskFormat() == 1 ? "DDF1" : "DDF2")
                                        : std::string("No");
    w.Columns("Initialized:", initialized, "Last Status:", Fmt("0x{:08X}", p.U32(DeviceParameters::kLastStatusAt)));
    // The controller keeps no retry or reassign counts in the record.
    w.Columns("Retries:", "NA", "Reassigns:", "NA");
    // 0xFFFF means the device belongs to no logical drive. The same line also calls GrownDefects,
    // so writing it can send a request to the controller for each ready disk.
    const uint32_t user = p.logicalDrive();
    w.Columns("Logical Drive:", user == 0xFFFF || d.IsIoProcessor() ? std::string("--") : Fmt("{}", user),
              "Grown Defects:", Fmt("{}", GrownDefects(c, d)));
    // Disks on a SCSI channel and the I/O processors themselves get neither of these two lines.
    if (OnFibreChannel(c, d) && !d.IsIoProcessor()) {
        // A device that reports no WWN information has neither value.
        const bool wwn = p.fcWwnValid() != 0;
        w.Pair("World Wide Name:", wwn ? WorldWideNameText(p.fcWwnHigh(), p.fcWwnLow()) : std::string("NA"));
        w.Pair("Frame size[Byte]:", wwn ? Fmt("{}", p.fcFrameSize()) : std::string("NA"));
    }
}

}  // namespace

// Blocks follow the order of the controller's list, and I/O processors are listed along with the
// other devices.
void WriteDeviceSection(const CController& c, CReportWriter& w) {
    w.EmptyLines(2);
    w.Heading("SCSI Device Information", 2, true);
    for (const CDevice& d : c.devices) WriteDevice(c, d, w);
}

}  // namespace report
}  // namespace model
