#pragma once
// The entries of the lists of free disks: a disk's holds its device index, a left-over
// drive's the drive's number with a bit that no device index reaches.

#include <cstdint>
#include <vector>

#include "platform/gui/list_ctrl.h"

namespace guiconsole {

inline constexpr uintptr_t kLeftOverEntry = uintptr_t{1} << 20;

inline bool IsLeftOverEntry(uintptr_t data) { return (data & kLeftOverEntry) != 0; }

// The item data of the selected entries, in list order.
std::vector<uintptr_t> SelectedData(const CListCtrl& list);

}  // namespace guiconsole
