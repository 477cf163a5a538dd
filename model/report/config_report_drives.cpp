// The report's "Logical Drive Information" (array, RAID-1 and logical drive blocks, then the
// pool hot fix drives) and its "Host Drive Information" with the partition tables.

#include <array>

#include "access/byte_order.h"
#include "access/firmware_requests.h"
#include "model/controller/controller.h"
#include "model/report/config_report.h"
#include "model/report/config_report_format.h"
#include "model/report/report_writer.h"

namespace model {
namespace report {
namespace {

// The entries of an array component's error information (ErrorInfoLayout) the report asks for.
constexpr size_t kErrorRoom = 8;

// A sector is 512 bytes, so 2048 make one MB; 1,000,000 sectors print "488 MB", the rest being
// dropped.
std::string SectorsMB(uint64_t sectors) { return Fmt("{} MB", sectors >> 11); }

// Prints the drives as a nest: an array block holds its components, a component may be a mirror,
// and a mirror holds its logical drives. Write picks the outermost blocks and the private methods
// descend from there, each undoing the indent it made.
class DriveWriter {
public:
    DriveWriter(CController& c, CReportWriter& w) : c_(c), w_(w) {}

    // Walks the flat list of logical drives but prints each group once, at the drive that shares
    // the group's number; the other members are skipped here and appear inside their group.
    void Write() {
        w_.EmptyLines(2);
        w_.Heading("Logical Drive Information", 2, true);
        for (size_t i = 0; i < c_.logicalDrives.size(); ++i) {
            const CLogicalDrive& l = c_.logicalDrives[i];
            // Left for the second loop, which puts them under a heading of their own.
            if (l.IsPoolHotFix()) continue;
            // This lookup has to come before the membership test: the drive that bears the array's
            // number may itself be a component, and skipping it first would lose the whole array
            // block.
            if (const int32_t a = c_.FindArrayDrive(l.number); a >= 0) {
                ArrayBlock(c_.arrayDrives[static_cast<size_t>(a)]);
            } else if (l.arrayIndex >= 0 || InArrayMirror(l)) {
                continue;  // inside its array's block
            } else if (const int32_t m = c_.FindMirrorDrive(l.number); m >= 0) {
                // Reached only for a mirror that is outside every array; one that serves as an
                // array component was skipped above and is printed by ArrayBlock.
                MirrorBlock(c_.mirrorDrives[static_cast<size_t>(m)]);
            } else if (l.mirrorIndex >= 0) {
                continue;  // inside its RAID-1 drive's block
            } else {
                LogicalBlock(l, false);
            }
        }
        // The heading is written even if no pool drive follows.
        w_.Heading("Pool Hot Fix Drives", 1, false);
        for (const CLogicalDrive& l : c_.logicalDrives)
            if (l.IsPoolHotFix()) LogicalBlock(l, false);
    }

private:
    // Catches the drives two levels down: the drive points to its mirror, and the mirror to an
    // array. The index is checked before use, and a drive without a valid mirror is simply not in
    // one.
    bool InArrayMirror(const CLogicalDrive& l) const {
        return l.mirrorIndex >= 0 && static_cast<size_t>(l.mirrorIndex) < c_.mirrorDrives.size() &&
               c_.mirrorDrives[static_cast<size_t>(l.mirrorIndex)].arrayIndex >= 0;
    }

    // Turns an index into a drive, or null for a negative or too large one, so callers must test
    // the result.
    const CLogicalDrive* Logical(int32_t index) const {
        return index >= 0 && static_cast<size_t>(index) < c_.logicalDrives.size()
                   ? &c_.logicalDrives[static_cast<size_t>(index)]
                   : nullptr;
    }

    void ArrayBlock(const CArrayDrive& a) {
        const ArrayRecord& r = a.record;
        w_.Heading(Fmt("Logical Drive {} (Array Drive)", a.number), 1, false);
        w_.Columns("Drive Number:", Fmt("{}", a.number), "Type:", FixedTextView(a.levelText));
        w_.Columns("Capacity:", SectorsMB(r.capacity()), "Status:", FixedTextView(a.stateText));
        w_.Columns("Name:", r.name(), "Attributes:", FixedTextView(a.accessText));
        // The stripe is kept in sectors: 128 prints "64 KB".
        w_.Columns("HotFix Pool acc.:", EnabledText(a.poolAccess != 0), "Striping size:", Fmt("{} KB", r.stripe() / 2));
        w_.EndSection();
        w_.Indent();
        const size_t components = r.Components();
        for (size_t pos = 0; pos < a.logicalIndices.size(); ++pos) {
            const CLogicalDrive* l = Logical(a.logicalIndices[pos]);
            // A skipped component leaves a gap in the numbering, since the headings use the
            // position in the list.
            if (!l) continue;
            w_.Heading(Fmt("Array Drive Component #{}", pos), 1, false);
            // Starts as "not found"; any value below the component count means the array record
            // has an entry for this drive.
            size_t entry = components;
            // The record is searched by number because its order need not be that of
            // logicalIndices. Only the low byte of the drive number is compared, so drive 0x105
            // matches component number 5. If several match, the last one wins.
            for (size_t k = 0; k < components; ++k)
                if (r.ComponentNumber(k) == (l->number & 0xFF)) entry = k;
            // Without an entry the state is 0, and the component shows "OK" unless the drive
            // itself is missing.
            const uint8_t state = entry < components ? r.ComponentState(entry) : 0;
            // The flags can be set together, so the order ranks them: missing hides failed, and
            // failed hides invalid.
            std::string status = l->IsMissing() || (state & ARRAY_COMPONENT_MISSING) ? "MISSING"
                                 : (state & ARRAY_COMPONENT_FAILED)                  ? "FAIL"
                                 : (state & ARRAY_COMPONENT_INVALID)                 ? "INVALID"
                                                                                     : "OK";
            // The suffix is added only to a faulty component, giving for example "FAIL/FIRST", so
            // an intact component is not marked even if the record's index points at it.
            if (status != "OK" && entry < components && r.firstFailedComponent() == entry) status += "/FIRST";
            w_.Columns("Component Status:", status, "Property:", PropertyText(*l));
            w_.EndSection();
            // A component that is a mirror prints its own block with its members one level deeper;
            // a single drive prints just its logical block.
            if (const int32_t m = c_.FindMirrorDrive(l->number); m >= 0)
                MirrorBlock(c_.mirrorDrives[static_cast<size_t>(m)]);
            else LogicalBlock(*l, true);
            // The error request takes the position in the list, not the record entry found above.
            ErrorInfo(a, *l, static_cast<uint32_t>(pos));
        }
        w_.Unindent();
    }

    // A drive can be master and parity at once, so the pair is tested before either alone. A
    // private hot fix shows as such only if it is neither.
    static std::string_view PropertyText(const CLogicalDrive& l) {
        const bool master = l.IsMaster(), parity = l.IsParity(), hotFix = l.IsPrivateHotFix();
        if (master && parity) return "Master/Parity";
        if (parity) return "Parity";
        if (master) return "Master";
        if (hotFix) return "Hot Fix";
        return "Component";
    }

    // Asks the controller for this component's error record and lists its entries. If the request
    // fails, nothing is printed and the report goes on.
    void ErrorInfo(const CArrayDrive& a, const CLogicalDrive& l, uint32_t position) {
        using Info = ErrorInfoLayout;
        std::array<uint8_t, Info::kHeadSize + Info::kEntrySize * kErrorRoom> record{};
        // The same buffer carries the question and the answer, so the position must be written
        // before the call.
        record[Info::kPositionAt] = static_cast<uint8_t>(position);
        if (ctrlaccess::ReadArrayOp32(static_cast<uint16_t>(c_.number), a.number, record) != 0) return;
        w_.Columns("Drive Number:", Fmt("{}", l.number), "Name:", l.record.name());
        // The count comes from the controller and is capped at the buffer's room: an answer
        // claiming 12 entries prints 8, and the slices below stay inside the record.
        const size_t count = std::min<size_t>(record[Info::kEntryCountAt], kErrorRoom);
        for (size_t k = 0; k < count; ++k) {
            const std::span<const uint8_t> e =
                std::span<const uint8_t>(record).subspan(Info::kHeadSize + Info::kEntrySize * k, Info::kEntrySize);
            w_.Heading(Fmt("Logical Drive Component #{}", k), 0, false);
            w_.Columns("Log. Drive:", Fmt("{}", ctrlaccess::GetU32(e, Info::kEntryLogicalAt)),
                       "R/W Error:", Fmt("{}", ctrlaccess::GetU32(e, Info::kEntryErrorAt)));
            w_.Columns("Channel:", Fmt("{}", e[Info::kEntryChannelAt]),
                       "ID/LUN:", Fmt("{}/{}", e[Info::kEntryTargetAt], e[Info::kEntryLunAt]));
        }
    }

    void MirrorBlock(const CMirrorDrive& m) {
        // The mirror has no capacity, name or access text here; they come from the logical drive
        // with the same number. If that is not found, the capacity shows "--" and the other two
        // stay empty.
        const int32_t masterIndex = c_.FindLogicalDrive(m.number);
        const CLogicalDrive* master = Logical(masterIndex);
        w_.Heading(Fmt("Logical Drive {} (Mirror Drive)", m.number), 1, false);
        w_.Columns("Drive Number:", Fmt("{}", m.number), "Type:", "Mirror");
        w_.Columns("Capacity:", master ? SectorsMB(master->record.capacity()) : std::string("--"),
                   "Status:", FixedTextView(m.stateText));
        w_.Columns("Name:", master ? master->record.chainName() : std::string_view(),
                   "Attributes:", master ? FixedTextView(master->accessText) : std::string_view());
        w_.Pair("HotFix Pool acc.:", EnabledText(m.poolAccess != 0));
        // Every member that is not ready counts as invalid: 3 members with 1 ready give 2. The
        // subtraction is signed, so a ready count above the list size ends as 0 rather than a huge
        // number.
        const int32_t invalid = static_cast<int32_t>(m.logicalIndices.size()) - m.readyCount;
        w_.Columns("Missing drives:", Fmt("{}", m.missingCount),
                   "Invalid drives:", Fmt("{}", invalid > 0 ? invalid : 0));
        w_.EndSection();
        w_.Indent();
        // k stays the position in the full list even when an entry is skipped, so the comparison
        // with the ready count still holds for the members after it.
        for (size_t k = 0; k < m.logicalIndices.size(); ++k) {
            const CLogicalDrive* l = Logical(m.logicalIndices[k]);
            if (!l) continue;
            w_.Heading(Fmt("Mirror Drive Component #{}", k), 1, false);
            // Ready members come first in the list.
            w_.Pair("Component Status:", static_cast<int32_t>(k) < m.readyCount ? "valid" : "invalid");
            w_.EndSection();
            LogicalBlock(*l, true);
        }
        w_.Unindent();
    }

    // The flag affects only the heading: a drive printed inside an array or mirror is "s5", one
    // that stands alone is "5".
    void LogicalBlock(const CLogicalDrive& l, bool inside) {
        w_.Heading(inside ? Fmt("Logical Drive s{}", l.number) : Fmt("Logical Drive {}", l.number), 1, false);
        w_.Columns("Drive Number:", Fmt("{}", l.number), "Type:", FixedTextView(l.kindText));
        w_.Columns("Capacity:", SectorsMB(l.record.capacity()), "Status:", FixedTextView(l.stateText));
        w_.Columns("Name:", l.record.name(), "Attributes:", FixedTextView(l.accessText));
        w_.EndSection();
        for (size_t k = 0; k < l.members.size(); ++k) {
            const int32_t di = l.members[k];
            // Members are indices into the device list; one that points outside it is skipped, and
            // the next components keep their own numbers.
            if (di < 0 || static_cast<size_t>(di) >= c_.devices.size()) continue;
            const CDevice& d = c_.devices[static_cast<size_t>(di)];
            // Indented per component and after the skip above, so each step in has its step out.
            w_.Indent();
            w_.Heading(Fmt("Logical Drive Component #{}", k), 0, false);
            const bool named = !d.params.vendor().empty() || !d.params.product().empty();
            w_.Pair("SCSI Drive Name:",
                    named ? Fmt("{} {}", d.params.vendor(), d.params.product()) : std::string("--"));
            w_.Columns("Channel:", Fmt("{}", d.channel), "ID/LUN:", Fmt("{}/{}", d.targetId, d.lun));
            w_.Unindent();
        }
    }

    // Both references must outlive the writer; it keeps no copy, so it sees the controller as it
    // is while writing.
    CController& c_;
    CReportWriter& w_;
};

std::string_view ClusterText(uint8_t type) {
    switch (type) {
        case CLUSTER_NONE: return "None";
        case CLUSTER_SHARED: return "Cluster";
        case CLUSTER_PRIVATE: return "Private";
        default: return "???";
    }
}

void PartitionTableLines(const PartitionTable& t, CReportWriter& w) {
    w.Indent();
    // Without the right signature the entries are not shown. This early way out has to undo the
    // indent itself, or all later host drives would shift right.
    if (t.signature != PARTITION_SIGNATURE) {
        w.Heading("Invalid partition table !", 1, false);
        w.Unindent();
        return;
    }
    w.Heading("Partition Table", 1, false);
    for (size_t k = 0; k < PARTITION_ENTRIES; ++k) {
        const PartitionInfo& p = t.entries[k];
        // The boot flag is read from the raw table, where entry k starts at k times the entry
        // size; only the exact active value counts.
        const bool active = t.raw[PARTITION_ENTRY_SIZE * k + PartitionEntryLayout::kBootFlagAt] == PARTITION_ACTIVE;
        w.Heading(Fmt("Partition {}{}", k + 1, active ? ", active" : ""), 0, false);
        // An empty slot keeps its heading, so the partition numbers on paper match their places in
        // the table.
        if (p.empty) {
            w.WriteLine("No Partition entry");
            continue;
        }
        w.Columns("Partition:", Fmt("{}", k + 1), "Type:", FixedTextView(p.typeName));
        w.Columns("Start cyl.:", Fmt("{}", p.startCylinder), "End cyl.:", Fmt("{}", p.endCylinder));
        w.Columns("Capacity:", Fmt("{} MB", p.sizeMB), "Space used:", Fmt("{} %", p.percent));
    }
    w.Unindent();
}

}  // namespace

// The writer is a temporary that lives until Write returns.
void WriteLogicalSection(CController& c, CReportWriter& w) { DriveWriter(c, w).Write(); }

// Prints each host drive with its partition table straight from the controller data; no request is
// sent from here.
void WriteHostDriveSection(const CController& c, CReportWriter& w) {
    w.EmptyLines(2);
    w.Heading("Host Drive Information", 2, true);
    for (const CHostDrive& h : c.hostDrives) {
        const HostDriveEntry& e = h.entry;
        w.Heading(Fmt("Host Drive {}", h.number), 1, false);
        w.Columns("Drive Number:", Fmt("{}", h.number), "Part of Log. Dr.", Fmt("{}", e.baseNumber()));
        w.Columns("Name:", e.name(), "Capacity:", SectorsMB(e.size()));
        w.Columns("Cap.(Blocks):", Fmt("{}", e.size()), "Start Sector:", Fmt("{}", e.start()));
        w.Columns("Heads:", Fmt("{}", h.heads), "Sectors:", Fmt("{}", h.sectors));
        w.Columns("Cluster Type:", ClusterText(h.clusterType), "Location: ", Fmt("0x{:X}", e.numberWord()));
        // The first attribute is a negative one: tracking is on when its bit is clear, while write
        // through is on when its bit is set.
        w.Columns("Trans. Tracking", OnOff((e.attributes() & HOST_ATTR_NO_TRANSACTION_TRACKING) == 0), "Write Through",
                  OnOff((e.attributes() & HOST_ATTR_WRITE_THROUGH) != 0));
        w.EndSection();
        w.EmptyLines(1);
        PartitionTableLines(h.partitions, w);
    }
}

}  // namespace report
}  // namespace model
