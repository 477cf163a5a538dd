/*
 * Turns the state of controller model objects into picture ids and short text lines. The picture
 * functions only read fields and test them in order of precedence, so the first matching condition
 * decides. A logical drive's picture is chosen in two stages: its own kind and state first, then
 * the component entry that its array's record holds for it. The array and RAID-1 status texts poll
 * for running work through the drive objects, which is why they take non-const references.
 */
#include "guiconsole/logical/log_nodes.h"

#include <algorithm>
#include <optional>

#include "guiconsole/shared/device_fields.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

// The array's component entry state for the drive, or nullopt when it has none.
std::optional<uint8_t> ComponentState(const model::CController& c, const model::CLogicalDrive& l, int32_t own) {
    // The negative test comes first because a cast of -1 to size_t would give a huge index.
    if (l.arrayIndex < 0 || size_t(l.arrayIndex) >= c.arrayDrives.size()) return std::nullopt;
    const model::CArrayDrive& a = c.arrayDrives[size_t(l.arrayIndex)];
    const auto at = std::find(a.logicalIndices.begin(), a.logicalIndices.end(), own);
    if (at == a.logicalIndices.end()) return std::nullopt;
    // The drive's position in `logicalIndices` is not itself the record's entry number;
    // FindComponent translates one into the other and may find none.
    const int32_t entry = a.FindComponent(int32_t(at - a.logicalIndices.begin()));
    if (entry < 0) return std::nullopt;
    return a.record.ComponentState(size_t(entry));
}

std::string Percent(const char* what, int32_t percent) {
    CString s;
    s.Format("%s: %d%%", what, int(percent));
    return s;
}

}  // namespace

UINT HostDriveBitmap(const model::CHostDrive& h) {
    if (h.logicalIndex < 0) return IDB_LOG_HOST_CLUSTER_REMOTE;
    if (h.clusterType == model::CLUSTER_PRIVATE && h.ownerWord != 0) return IDB_LOG_HOST_PRIVATE_FOREIGN;
    if (h.clusterType == model::CLUSTER_SHARED)
        return h.ownerWord != 0 ? IDB_LOG_HOST_CLUSTER_REMOTE : IDB_LOG_HOST_CLUSTER;
    return IDB_LOG_HOST_DRIVE;
}

UINT ArrayDriveBitmap(const model::CArrayDrive& a) {
    // Level 0 is decided before the state is read, so a RAID-0 array in the fail state still gets
    // the stripe picture.
    if (a.record.level() == 0) return IDB_LOG_STRIPE;
    switch (a.record.state()) {
        case model::ARRAY_STATE_IDLE: return IDB_LOG_ARRAY_IDLE;
        case model::ARRAY_STATE_BUILD:
        case model::ARRAY_STATE_REBUILD:
        case model::ARRAY_STATE_REBUILD_2: return IDB_LOG_ARRAY_BUSY;
        case model::ARRAY_STATE_READY: return IDB_LOG_ARRAY_READY;
        case model::ARRAY_STATE_FAIL: return IDB_LOG_ARRAY_FAIL;
        default: return IDB_LOG_ARRAY_OTHER;
    }
}

UINT Raid1DriveBitmap(const model::CMirrorDrive& m) {
    // Missing members outrank building ones when a mirror has both.
    if (m.missingCount != 0) return IDB_LOG_RAID1_MISSING;
    if (m.buildingCount != 0) return IDB_LOG_RAID1_BUILDING;
    return IDB_LOG_RAID1;
}

UINT LogicalDriveBitmap(const model::CController& c, int32_t own) {
    const model::CLogicalDrive& l = c.logicalDrives[size_t(own)];
    // The pool hot fix bit is masked out so that the equality tests below match the bare kind.
    const uint32_t kind = l.kind & ~model::LOGICAL_KIND_POOL_HOT_FIX;
    UINT bitmap = IDB_LOG_DISK;
    if (kind == model::LOGICAL_KIND_MISSING || (l.record.driveState() & model::LOGICAL_STATE_FAULT) != 0)
        bitmap = IDB_LOG_FAILED;
    else if (l.IsAnyHotFix()) bitmap = IDB_LOG_HOT_FIX;
    else if (kind == model::LOGICAL_KIND_CHAIN) bitmap = IDB_LOG_CHAIN;
    else if (kind == model::LOGICAL_KIND_STRIPE) bitmap = IDB_LOG_STRIPE;
    // The array knows best whether its component failed.
    if (bitmap != IDB_LOG_FAILED && bitmap != IDB_LOG_DISK) return bitmap;
    // Only the failed and plain disk pictures get this far, and the array can overrule either: a
    // drive with its fault bit set but a component state of 0 ends as IDB_LOG_DISK. Chain, stripe
    // and hot fix pictures have already returned.
    const std::optional<uint8_t> state = ComponentState(c, l, own);
    if (!state) return bitmap;
    return (*state & (model::ARRAY_COMPONENT_FAILED | model::ARRAY_COMPONENT_MISSING)) != 0 ? IDB_LOG_FAILED
                                                                                            : IDB_LOG_DISK;
}

std::string ParityVerifyText(int32_t progress, bool parityError) {
    if (progress == -1) return {};
    // Zero counts as running and gives "Parity Verify: 0%"; the negative values are end codes.
    if (progress >= 0) return Percent("Parity Verify", progress);
    // The firmware ends a verify that found parity errors as finished, with the array's error flag set.
    const bool ok = progress == -2 && !parityError;
    // Progress -2 with the error flag set reads "error", as does any other negative code except -1
    // and -4.
    return std::string("Parity Verify: ") + (ok ? "ok" : progress == -4 ? "aborted" : "error");
}

std::string ArrayStatusText(model::CArrayDrive& a) {
    model::ProgressRecord p;
    p.mode = model::PROGRESS_POLL;
    if (a.Expand(p)) {
        a.progress = -1;
        return Percent("Expand", p.percent);
    }
    // Each poll starts from a fresh record, so nothing the previous call left in it is carried
    // over.
    p = {};
    p.mode = model::PROGRESS_POLL;
    if (a.BuildProgress(p)) return Percent("Array Build", p.percent);
    p = {};
    p.mode = model::PROGRESS_POLL;
    if (a.RebuildProgress(p)) return Percent("Array Rebuild", p.percent);
    // The verify is not polled here: the text comes from the progress last stored in the array
    // object.
    return ParityVerifyText(a.progress, (a.record.arrayFlags() & model::ARRAY_FLAG_PARITY_ERROR) != 0);
}

std::string Raid1StatusText(model::CMirrorDrive& m) {
    int32_t percent = 0, state = 0, reserved = 0;
    if (m.BuildProgress(model::PROGRESS_POLL, percent, state, reserved)) return Percent("Mirror Build", percent);
    return {};
}

std::string DeviceTitle(const model::CController& c, const model::CDevice& d) {
    CString s;
    s.Format("%s ID: %d LUN: %d", devfield::ChannelLabel(c, d.channel).c_str(), int(d.targetId), int(d.lun));
    return s;
}

std::string DeviceName(const model::CDevice& d) {
    std::string vendor(d.params.vendor());
    // Padding keeps the two fields apart: "ABC" and "DISK" give "ABC", five blanks, then "DISK". A
    // longer vendor text is cut to 8.
    vendor.resize(8, ' ');
    return devfield::TrimmedField(vendor + std::string(d.params.product()));
}

}  // namespace guiconsole
