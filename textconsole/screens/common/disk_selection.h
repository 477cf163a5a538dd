#pragma once
// The " Select Physical Drive " list of free disks that the creation screens share: Space
// marks a disk, Enter ends the selection.

#include <functional>
#include <memory>
#include <vector>

#include "model/controller/controller.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {

// Whether disk `d` is taken: in a drive, or from firmware x.30 on reported in use by the
// firmware.
bool IsDiskTaken(model::CController& c, model::CDevice& d);

// The free disks a new drive may be built of: usable and not taken.
std::vector<int> CandidateDisks(model::CController& c);

// Runs the selection over `candidates` (device indices). `mayMark` is asked before a disk
// is marked; `onEnter` gets the marked disks in list order and returns true to end the
// list. `beside`, when given, draws a window beside the list for the number of marked disks
// each time the list waits for a key; it stays while the list runs, and the list then stands
// at the place of `tmpl`. False when the list was left with Esc.
bool RunDiskSelection(model::CController& c, const std::vector<int>& candidates,
                      const std::function<bool(int deviceIndex)>& mayMark,
                      const std::function<bool(const std::vector<int>& marked)>& onEnter,
                      const std::function<std::shared_ptr<void>(int markedCount)>& beside = {},
                      const ListTemplate& tmpl = kDeviceListTemplate);

// The selection of RunDiskSelection over the free disks (M5003 and false when there are
// none). A refusal after which the free disks are others (the rescan that explains it found
// one taken by another program) starts the selection again over the disks now free.
bool SelectFreeDisks(model::CController& c, const std::function<bool(int deviceIndex)>& mayMark,
                     const std::function<bool(const std::vector<int>& marked)>& onEnter,
                     const std::function<std::shared_ptr<void>(int markedCount)>& beside = {},
                     const ListTemplate& tmpl = kDeviceListTemplate);

// The smallest capacity among `devices`.
uint32_t SmallestCapacity(const model::CController& c, const std::vector<int>& devices);

}  // namespace textconsole::screens
