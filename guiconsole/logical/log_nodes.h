#pragma once
// What each node of the logical configuration window shows: its picture and text lines, read
// from the controller object model. The progress texts poll the library.

#include <cstdint>
#include <string>

#include "model/controller/controller.h"
#include "platform/gui/gui_types.h"

namespace guiconsole {

inline constexpr UINT IDB_LOG_HOST_DRIVE = 122;
inline constexpr UINT IDB_LOG_ARRAY_READY = 123;
inline constexpr UINT IDB_LOG_RAID1 = 124;
inline constexpr UINT IDB_LOG_STRIPE = 126;  // also every RAID-0 array drive
inline constexpr UINT IDB_LOG_CHAIN = 128;
inline constexpr UINT IDB_LOG_DISK = 129;
inline constexpr UINT IDB_LOG_HOT_FIX = 130;
inline constexpr UINT IDB_LOG_NEW_HOST_DRIVE = 132;
inline constexpr UINT IDB_LOG_RAID1_MISSING = 138;
inline constexpr UINT IDB_LOG_RAID1_BUILDING = 140;
inline constexpr UINT IDB_LOG_ARRAY_BUSY = 142;
inline constexpr UINT IDB_LOG_ARRAY_OTHER = 144;
inline constexpr UINT IDB_LOG_ARRAY_FAIL = 146;
inline constexpr UINT IDB_LOG_ARRAY_IDLE = 148;
inline constexpr UINT IDB_LOG_FAILED = 175;
inline constexpr UINT IDB_LOG_HOST_CLUSTER_REMOTE = 179;  // also a host drive without a drive
inline constexpr UINT IDB_LOG_HOST_PRIVATE_FOREIGN = 180;
inline constexpr UINT IDB_LOG_HOST_CLUSTER = 181;

UINT HostDriveBitmap(const model::CHostDrive& h);
UINT ArrayDriveBitmap(const model::CArrayDrive& a);
UINT Raid1DriveBitmap(const model::CMirrorDrive& m);
// The picture of logical drive `index` (in range): its own, then the state its array's
// component entry gives it.
UINT LogicalDriveBitmap(const model::CController& c, int32_t index);

// The status line of an array drive: the running expansion, build or rebuild (polled; an
// expansion that answers clears the parity verify progress), else the parity verify.
std::string ArrayStatusText(model::CArrayDrive& a);
std::string Raid1StatusText(model::CMirrorDrive& m);
// `parityError`: the array record's parity error flag, which a finished verify leaves set when it found errors.
std::string ParityVerifyText(int32_t progress, bool parityError = false);

std::string DeviceTitle(const model::CController& c, const model::CDevice& d);
// The vendor field (8 characters, blank-padded) followed by the product field, without
// trailing blanks; neither field is read past its width.
std::string DeviceName(const model::CDevice& d);

}  // namespace guiconsole
