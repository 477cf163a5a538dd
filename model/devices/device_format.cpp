// The low-level format of a disk.
#include "access/format_disk.h"
#include "model/devices/device.h"

namespace model {

// Formats the disk at this channel and list position with one request that carries the flag;
// status keeps the result, and params is not reread afterwards.
bool CDevice::FormatDisk(uint8_t flag) {
    const ctrlaccess::DeviceLocation location{static_cast<uint16_t>(controllerNumber), 0, static_cast<uint8_t>(channel),
                                              static_cast<uint16_t>(index)};
    uint8_t data = flag;
    status = ctrlaccess::FormatDisk(location, data);
    return status == ctrlaccess::RESULT_OK;
}

}  // namespace model
