#pragma once
// Drives looked up again by number: every rescan rebuilds the controller's arrays, so a
// command that changed the configuration never keeps an index or a reference across it.

#include <cstdint>

#include "model/controller/controller.h"

namespace guiconsole {

inline model::CLogicalDrive* LogicalDriveNumbered(model::CController& c, uint16_t number) {
    const int32_t i = c.FindLogicalDrive(number);
    return i >= 0 ? &c.logicalDrives[size_t(i)] : nullptr;
}

inline model::CMirrorDrive* MirrorDriveNumbered(model::CController& c, uint16_t number) {
    const int32_t i = c.FindMirrorDrive(number);
    return i >= 0 ? &c.mirrorDrives[size_t(i)] : nullptr;
}

inline model::CArrayDrive* ArrayDriveNumbered(model::CController& c, uint16_t number) {
    const int32_t i = c.FindArrayDrive(number);
    return i >= 0 ? &c.arrayDrives[size_t(i)] : nullptr;
}

}  // namespace guiconsole
