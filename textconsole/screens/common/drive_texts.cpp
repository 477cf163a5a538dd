#include "textconsole/screens/common/drive_texts.h"

#include <algorithm>

#include "model/controller/child_index.h"
#include "textconsole/message_table.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/twin/format_output.h"

namespace textconsole::screens {
namespace {

// The top bit of a logical drive's number is a flag, and the low 15 bits are the number shown:
// 0x8003 gives an 's' and 3.
constexpr uint16_t kShadowBit = 0x8000;

std::string Row(char mark, char second, int number, std::string_view name, std::string_view state,
                std::string_view access, uint32_t sectors, std::string_view type, std::string_view owner) {
    std::string row = twin::FormatString("%c %c%-3d %-8s %-14s%-9s%7ld MB  %-9s %s", mark, second, number, name, state,
                                         access, sectors / 2048, type, owner);
    // An owner text longer than its column ("Pool Hot Fix Drive") takes the blanks before
    // it, one kept, rather than losing its end at the list's edge.
    const size_t width = static_cast<size_t>(kDriveListTemplate.lineWidth);
    if (row.size() > width && !owner.empty()) {
        // The owner is the last column, so its start follows from the two lengths.
        const size_t at = row.size() - owner.size();
        size_t blanks = 0;
        while (blanks < at && row[at - 1 - blanks] == ' ') ++blanks;
        // For a row 3 too long with 5 blanks before the owner, 3 go and 2 stay. For a row 9 too
        // long, 4 go, one stays and the row is still 5 over.
        const size_t take = std::min(row.size() - width, blanks > 0 ? blanks - 1 : 0);
        row.erase(at - take, take);
    }
    return row;
}

}  // namespace

std::string Text(std::span<const char> field) { return std::string(model::FixedTextView(field)); }

// The base number is looked up among the arrays first, then the RAID-1 drives; if neither knows
// it, the host drive lies directly on its logical drive.
DriveBase BaseOf(const model::CController& c, const model::CHostDrive& h) {
    // A link from before a rescan that dropped drives names none, like -1.
    if (!model::HoldsIndex(c.logicalDrives, h.logicalIndex)) return {};
    const uint8_t base = h.baseNumber();
    if (const int a = c.FindArrayDrive(base); a >= 0) return {DriveBase::Kind::Array, a};
    if (const int m = c.FindMirrorDrive(base); m >= 0) return {DriveBase::Kind::Mirror, m};
    return {DriveBase::Kind::Logical, h.logicalIndex};
}

// Skips indices that no longer resolve; -1 means no host drive was found.
int FirstHostNumber(const model::CController& c, const std::vector<int32_t>& hostIndices) {
    for (int32_t i : hostIndices)
        if (const model::CHostDrive* h = model::ChildAt(c.hostDrives, i)) return h->number;
    return -1;
}

// The first member of a RAID-1 drive is taken as its master.
const model::CLogicalDrive* MasterOf(const model::CController& c, const model::CMirrorDrive& m) {
    return m.logicalIndices.empty() ? nullptr : model::ChildAt(c.logicalDrives, m.logicalIndices.front());
}

BaseDrive BaseDriveOf(const model::CController& c, const model::CHostDrive& h) {
    const DriveBase base = BaseOf(c, h);
    switch (base.kind) {
        case DriveBase::Kind::Array: return {.array = model::ChildAt(c.arrayDrives, base.index)};
        case DriveBase::Kind::Mirror: return {.mirror = model::ChildAt(c.mirrorDrives, base.index)};
        case DriveBase::Kind::Logical: return {.logical = model::ChildAt(c.logicalDrives, base.index)};
        case DriveBase::Kind::None: break;
    }
    return {};
}

std::string FormatHostDriveOwner(const model::CController& c, const model::CHostDrive& h) {
    const auto [a, m, ld] = BaseDriveOf(c, h);
    std::string text;
    if (a) text = twin::FormatString("Array  %2d", a->number);
    else if (m) text = twin::FormatString("RAID-1 %2d", m->number);
    else if (ld) text = twin::FormatString("Logic. %2d", ld->number & 0x7FFF);
    else return "???";
    // The index counts from 0, so the first half of a drive split in two reads "1/2".
    if (h.splitCount >= 2) text += twin::FormatString(" %d/%d", h.splitIndex + 1, h.splitCount);
    return text;
}

// The outermost use wins: RAID-1, then array, then host drive. The pool hot fix text comes last,
// and a drive with none of these gets an empty label.
std::string FormatDriveLabel(const model::CController& c, const model::CLogicalDrive& ld) {
    if (const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, ld.mirrorIndex))
        return twin::FormatString("RAID-1 %d", m->number);
    if (const model::CArrayDrive* a = model::ChildAt(c.arrayDrives, ld.arrayIndex))
        return twin::FormatString("Array  %d", a->number);
    if (const int host = FirstHostNumber(c, ld.hostDriveIndices); host >= 0)
        return twin::FormatString("Host   %d", host);
    if (ld.IsPoolHotFix()) return GetMessageText("M1027");
    return {};
}

// An array built on the RAID-1 drive is named before any host drive.
std::string FormatMirrorOwner(const model::CController& c, const model::CMirrorDrive& m) {
    if (const model::CArrayDrive* a = model::ChildAt(c.arrayDrives, m.arrayIndex))
        return twin::FormatString("Array %d", a->number);
    if (const int host = FirstHostNumber(c, m.hostDrives); host >= 0) return twin::FormatString("Host  %d", host);
    return {};
}

std::string FormatArrayOwner(const model::CController& c, const model::CArrayDrive& a) {
    if (const int host = FirstHostNumber(c, a.hostDrives); host >= 0) return twin::FormatString("Host  %d", host);
    return {};
}

// Name and size come from the host drive's own entry; state, access and type come from the drive
// beneath it.
std::string HostDriveRow(const model::CController& c, const model::CHostDrive& h) {
    std::string state = "???", access, type;
    uint64_t sectors = h.entry.size();
    const auto [a, m, ld] = BaseDriveOf(c, h);
    if (a) {
        state = Text(a->stateText);
        access = Text(a->accessText);
        type = Text(a->levelText);
    } else if (m) {
        state = Text(m->stateText);
        // The access text is taken from the logical drive the host drive links to and stays empty
        // if that link doesn't resolve.
        if (const model::CLogicalDrive* own = model::ChildAt(c.logicalDrives, h.logicalIndex))
            access = Text(own->accessText);
        type = Text(m->levelText);
    } else if (ld) {
        state = Text(ld->stateText);
        access = Text(ld->accessText);
        type = Text(ld->kindText);
    }
    // Comes after the branches above so that write protection of the host drive overrides the
    // access text of its base.
    if ((h.entry.attributes() & model::HOST_ATTR_WRITE_PROTECTED) != 0) access = "RO";
    if (h.clusterType == model::CLUSTER_SHARED) type += "/Clu";
    else if (h.clusterType == model::CLUSTER_PRIVATE) type += "/Pri";
    return Row(' ', ' ', h.number, Text(std::span<const char>(h.entry.name().data(), h.entry.name().size())), state,
               access, static_cast<uint32_t>(sectors), type, FormatHostDriveOwner(c, h));
}

// State, type and owner are left to the caller, while number, name, access and size are read from
// the drive.
std::string LogicalDriveRow(const model::CController&, const model::CLogicalDrive& ld, char mark,
                            const std::string& state, const std::string& type, const std::string& owner) {
    return Row(mark, (ld.number & kShadowBit) != 0 ? 's' : ' ', ld.number & 0x7FFF, ld.record.name(), state,
               Text(ld.accessText), ld.record.capacity(), type, owner);
}

std::string ArrayDriveRow(const model::CController& c, const model::CArrayDrive& a) {
    return Row(' ', ' ', a.number, a.record.name(), Text(a.stateText), Text(a.accessText), a.record.capacity(),
               Text(a.levelText), FormatArrayOwner(c, a));
}

// Name, access and size are those of the master. Without one the row still appears, with blank
// texts and 0 MB.
std::string MirrorDriveRow(const model::CController& c, const model::CMirrorDrive& m) {
    const model::CLogicalDrive* master = MasterOf(c, m);
    return Row(' ', ' ', m.number, master ? master->record.name() : std::string_view(), Text(m.stateText),
               master ? Text(master->accessText) : std::string(), master ? master->record.capacity() : 0,
               Text(m.levelText), FormatMirrorOwner(c, m));
}

}  // namespace textconsole::screens
