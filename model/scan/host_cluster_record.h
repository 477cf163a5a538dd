#pragma once
// The cluster data of a drive that carries host drives (firmware x.30 and later): the
// request names the drive, the answer says where its host drives are mounted and who owns
// them.

#include <cstddef>
#include <cstdint>

namespace model {

struct HostClusterRecord {
    static constexpr size_t kSize = 8;
    static constexpr size_t kMountFlagsAt = 0;
    static constexpr size_t kOwnerAt = 4;  // u32 the owning node
    // Bits of the mount flags.
    static constexpr uint8_t kMountedByOwner = 0x01;
    static constexpr uint8_t kMountedHere = 0x02;
};

}  // namespace model
