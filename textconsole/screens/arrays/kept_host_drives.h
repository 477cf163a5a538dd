#pragma once
// The host drives of the drives an array is to be built of, read before they are taken off:
// a build the controller then refuses gives them back as they were.

#include <cstdint>
#include <vector>

#include "model/controller/controller.h"
#include "model/drives/host_drive_list_edit.h"

namespace textconsole::screens {

class KeptHostDrives {
public:
    // Reads the host drive list of each drive of `numbers` that carries host drives, from
    // the configuration as last read. False, with the error shown, when one cannot be read:
    // nothing may be taken off then.
    bool Keep(model::CController& c, const std::vector<int>& numbers);
    // Reads the configuration again and writes each kept list back, under its drive's
    // maintenance hold, for every drive the refused change left as it was (a drive that
    // joined an array or a RAID-1 drive before the refusal keeps none); then says which host
    // drives came back, and which did not.
    void Restore(model::CController& c) const;

private:
    struct Kept {
        uint16_t drive = 0;
        bool mirrored = false;  // a RAID-1 drive or member when kept
        model::RawHostDriveList list;
    };
    std::vector<Kept> kept_;
};

}  // namespace textconsole::screens
