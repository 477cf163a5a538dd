#pragma once
// The free disks that the drive dialogs of the logical window offer: direct-access disks of no
// drive with room enough, listed in reverse device order as "channel/id/lun" over vendor and
// product, each entry's data its device index.

#include <cstdint>
#include <string>
#include <vector>

#include "model/controller.h"
#include "platform/gui/list_ctrl.h"

namespace guiconsole {

// What the controller's initialisation takes from a disk that does not carry it yet.
inline constexpr uint32_t kInitialisationSectors = 66736;
// How much smaller than the component a replacement disk may be.
inline constexpr uint32_t kReplacementSlackSectors = 2048;

// The sectors a disk offers a drive: its capacity, less the initialisation when it is not
// initialised (never below 0).
uint32_t UsableSectors(const model::CDevice& disk);

// A direct-access disk that belongs to no drive, is ready, and whose usable sectors plus
// `slack` reach `minimum`.
bool IsFreeDiskFor(const model::CDevice& disk, uint32_t minimum, uint32_t slack = 0);

// "%s/%d/%d\n" with the channel label, target id and lun, then vendor (8) and product (16).
std::string DiskEntryText(const model::CController& c, const model::CDevice& disk);

// Image 0 a disk (bitmap 114), image 1 a removable disk (152), 32 x 32.
void CreateDiskImages(CImageList& images);

// Inserts every disk of `c` passing IsFreeDiskFor at position 0.
void FillFreeDiskList(CListCtrl& list, const model::CController& c, uint32_t minimum, uint32_t slack = 0);

// The item data of the selected entries, in list order.
std::vector<int32_t> SelectedDevices(const CListCtrl& list);

}  // namespace guiconsole
