#include "platform/driver/driver.h"

#include <map>
#include <mutex>

#include "platform/os/os_info.h"
#include "simulator/driver_backend.h"

namespace platform::driver {
namespace {

// Handles of this process. Each open gives a new handle, also for the shared Windows 9x
// device, as the system's open does; the journal shows which were closed.
struct HandleTable {
    std::mutex mutex;
    std::map<DeviceHandle, sim::Device> open;
    DeviceHandle next = 0x100;
};

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

bool IsWin9x() {
    platform::os::OsVersion v;
    // Without an answer the NT family's devices are the ones to look for.
    return platform::os::GetOsVersion(v) && v.platform == platform::os::Platform::Windows9x;
}

}  // namespace

DeviceHandle OpenDevice(const std::string& name) {
    HandleTable& t = Handles();
    DeviceHandle handle;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        handle = t.next++;
    }
    auto dev = sim::BackendOpen(name, IsWin9x(), handle);
    if (!dev) return INVALID_DEVICE_HANDLE;
    std::lock_guard<std::mutex> lock(t.mutex);
    t.open.emplace(handle, std::move(*dev));
    return handle;
}

bool DeviceIoControl(DeviceHandle handle, uint32_t controlCode, void* buffer, uint32_t inSize, uint32_t outSize,
                     uint32_t* bytesReturned) {
    if (bytesReturned) *bytesReturned = 0;
    sim::Device dev;
    {
        HandleTable& t = Handles();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.open.find(handle);
        if (it == t.open.end()) return false;
        dev = it->second;
    }
    return sim::BackendControl(dev, handle, controlCode, buffer, inSize, outSize, bytesReturned);
}

bool CheckMachineReady(std::string& error) {
    if (!platform::os::CheckMachineDirectory(error)) return false;
    return sim::BackendCheck(&error);
}

bool CloseDevice(DeviceHandle handle) {
    sim::Device dev;
    {
        HandleTable& t = Handles();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.open.find(handle);
        if (it == t.open.end()) return false;
        dev = std::move(it->second);
        t.open.erase(it);
    }
    sim::BackendClose(dev, handle, true);
    return true;
}

}  // namespace platform::driver
