/*
 * Finds out whether a SCSI port belongs to a controller by opening its device and sending the
 * driver a version request. The caller gets, and must close, a handle only when that request
 * succeeds.
 */
#include "service/port_probe.h"

#include "access/driver_buffer.h"

namespace dolvane {

namespace drv = platform::driver;
namespace ca = ctrlaccess;

namespace {
constexpr uint32_t kVersionTimeout = 10;
constexpr size_t kVersionData = 2;
}  // namespace

std::string ScsiPortDeviceName(int port) { return "\\\\.\\Scsi" + std::to_string(port) + ":"; }

drv::DeviceHandle OpenControllerPort(int port) {
    const drv::DeviceHandle h = drv::OpenDevice(ScsiPortDeviceName(port));
    if (h == drv::INVALID_DEVICE_HANDLE) return h;
    ca::DriverBuffer buffer(ca::DRV_VERSION, kVersionData, kVersionTimeout);
    const auto size = static_cast<uint32_t>(buffer.Size());
    uint32_t returned = 0;
    // The call itself can succeed while the driver reports a failure inside the buffer, so both
    // are checked.
    if (drv::DeviceIoControl(h, drv::IOCTL_SCSI_MINIPORT, buffer.Bytes().data(), size, size, &returned) &&
        buffer.ReturnCode() == ca::DRIVER_RETURN_SUCCESS)
        return h;
    drv::CloseDevice(h);
    return drv::INVALID_DEVICE_HANDLE;
}

}  // namespace dolvane
