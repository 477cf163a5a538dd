#pragma once
// The controller classification on which file names, channel kinds and feature tests
// depend.

#include <cstdint>

#include "model/controller/controller_description.h"

namespace model {

inline constexpr int32_t CLASS_MODE_BUS = 0;       // 32 a PCI controller
inline constexpr int32_t CLASS_MODE_FAMILY = 1;    // 34 and 35 the older series, 36 and 37 the newer
inline constexpr int32_t CLASS_MODE_FIRMWARE = 2;  // firmware family index

inline constexpr int32_t CLASS_UNKNOWN = 255;
inline constexpr int32_t CLASS_BUS_PCI = 32;
inline constexpr int32_t CLASS_FAMILY_OLDER_A = 34;
inline constexpr int32_t CLASS_FAMILY_OLDER_B = 35;
inline constexpr int32_t CLASS_FAMILY_NEWER = 36;
inline constexpr int32_t CLASS_FAMILY_FIBRE = 37;  // has Fibre Channel channels

// `remote` is the controller's remote flag. Any unknown type or subtype is CLASS_UNKNOWN in
// every mode, as is any other mode.
int32_t ControllerClass(const ControllerDescription& d, int32_t remote, int32_t mode);

}  // namespace model
