#pragma once
// CDriveBuilder: one free drive number of a controller, collecting the devices a new
// logical drive is to be made of. No threads; copies copy every member and the list.

#include <cstdint>
#include <string>
#include <vector>

#include "access/result_code.h"

namespace model {

// The kind words of the logical drives a builder creates.
inline constexpr uint16_t BUILD_KIND_DISK = 0;
inline constexpr uint16_t BUILD_KIND_STRIPE = 16;
inline constexpr uint16_t BUILD_KIND_CHAIN = 32;

class CController;
class CDevice;

// The name a new single-disk drive gets after its disk: "PD_B005" for channel B, target id 5.
std::string NewDiskName(const CDevice& disk);

class CDriveBuilder {
public:
    CDriveBuilder() = default;
    CDriveBuilder(int32_t ownerNumber, int32_t driveNumber, CController* owner)
        : number(driveNumber), controller(owner), controllerNumber(ownerNumber) {}

    // Appends a device index; returns its position in `devices`.
    int32_t AddDevice(int32_t deviceIndex) {
        devices.push_back(deviceIndex);
        return static_cast<int32_t>(devices.size()) - 1;
    }

    // Creates the logical drive of `kindWord` (0 disk, 16 stripe, 32 chain) under `number`
    // from `devices`; the firmware's answer is the status.
    [[nodiscard]] bool Create(uint16_t kindWord);
    // The new drive's capacity in sectors (both outputs get it).
    [[nodiscard]] bool GetCapacity(uint32_t& sectors, uint32_t& copy);
    [[nodiscard]] bool SetCapacity(uint32_t sectors);
    // Names a new single-disk drive after its disk ("PD_B005": channel B, target id 5),
    // saves, and from x.19 gives it a host drive of its own number.
    [[nodiscard]] bool NameNewDisk(bool rescan);
    // Create, and only when that succeeded, NameNewDisk.
    [[nodiscard]] bool CreateAndName(uint16_t kindWord, bool rescan);

    ctrlaccess::ResultCode status = 0;
    int32_t number = 0;            // the free drive number
    std::vector<int32_t> devices;  // device indices, in the order added
    CController* controller = nullptr;
    int32_t controllerNumber = 0;
};

}  // namespace model
