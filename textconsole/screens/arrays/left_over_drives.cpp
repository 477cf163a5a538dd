#include "textconsole/screens/arrays/left_over_drives.h"

#include <algorithm>
#include <string>

#include "model/controller/child_index.h"
#include "model/drives/left_over_drive.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

// "Logical Drive 9 (PD_A005, channel SCSI-B, ID 5)": the drive and where its disk sits.
std::string DriveText(const model::CController& c, const model::CLogicalDrive& ld) {
    std::string text = twin::FormatString("Logical Drive %d (", ld.number);
    if (!ld.record.name().empty()) text += std::string(ld.record.name()) + ", ";
    const model::CDevice* disk = ld.members.empty() ? nullptr : model::ChildAt(c.devices, ld.members.front());
    if (disk) text += twin::FormatString("channel %s, ID %d, ", ChannelLabel(c, disk->channel), disk->targetId);
    return text + twin::FormatString("%ld MB)", static_cast<long>(ld.record.capacity() / 2048));
}

bool Known(const std::vector<uint16_t>& numbers, uint16_t n) {
    return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
}

constexpr const char* kLeftOverText =
    "\nis a single disk that belongs to no Array Drive or RAID 1\n"
    "drive and carries no Host Drive: a change that was stopped\n"
    "before it ended may have left it.\n";

// Asks whether drive `number` goes, and removes it on Yes. The disk's own record names the
// drive it belonged to until the devices are read again.
void OfferRemoval(model::CController& c, uint16_t number, const std::string& explanation) {
    if (!AskYesNo(explanation + twin::FormatString("Without Logical Drive %d its disk is free again.\n", number) +
                  GetMessageText("M3007")))
        return;
    if (Busy([&] { return RemoveNewLogicalDrive(c, c.FindLogicalDrive(number)); }) && !Busy([&] { return c.Rescan(); }))
        ErrorBox(c.status);
}

// Each left-over drive of at least `minimumSectors` not asked about yet, in turn; `take`
// asks whether it is taken (true stops the asking about it), else it is offered for removal.
// The numbers of the drives taken, at most `most` of them.
std::vector<uint16_t> AskAboutLeftOvers(model::CController& c, uint32_t minimumSectors, size_t most, bool take) {
    std::vector<uint16_t> taken;
    std::vector<uint16_t> asked;  // taken, kept or not removed: not asked again
    while (!take || taken.size() < most) {
        const model::CLogicalDrive* next = nullptr;
        for (const int32_t i : model::LeftOverDiskDrives(c, minimumSectors)) {
            const model::CLogicalDrive& ld = c.logicalDrives[static_cast<size_t>(i)];
            if (!Known(asked, ld.number)) {
                next = &ld;
                break;
            }
        }
        if (!next) break;
        const uint16_t number = next->number;
        const std::string explanation = DriveText(c, *next) + kLeftOverText;
        asked.push_back(number);
        if (take && AskYesNo(explanation + GetMessageText("M3008"))) {
            taken.push_back(number);
            continue;
        }
        OfferRemoval(c, number, take ? std::string() : explanation);
    }
    return taken;
}

}  // namespace

std::vector<uint16_t> OfferLeftOverDrives(model::CController& c, uint32_t minimumSectors, size_t most) {
    return AskAboutLeftOvers(c, minimumSectors, most, true);
}

void OfferToFreeLeftOverDisks(model::CController& c) { static_cast<void>(AskAboutLeftOvers(c, 0, 0, false)); }

}  // namespace textconsole::screens
