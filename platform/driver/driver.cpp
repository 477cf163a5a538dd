#include "platform/driver/driver.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/driver/driver_backend.h"
#include "platform/os/os_info.h"

namespace platform::driver {
namespace {

// The backend of this process; registered once at start-up, read by every call on any thread.
std::atomic<DriverBackend*> g_backend{nullptr};

// Handles of this process. Each open gives a new handle, also for the shared Windows 9x
// device, as the system's open does; the journal shows which were closed.
struct HandleTable {
    std::mutex mutex;
    std::map<DeviceHandle, std::shared_ptr<const BackendDevice>> open;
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

// The device an open handle names, null for an unknown handle.
std::shared_ptr<const BackendDevice> Find(DeviceHandle handle) {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.open.find(handle);
    return it == t.open.end() ? nullptr : it->second;
}

}  // namespace

bool RegisterDriverBackend(DriverBackend& backend) {
    DriverBackend* expected = nullptr;
    return g_backend.compare_exchange_strong(expected, &backend) || expected == &backend;
}

DeviceHandle OpenDevice(const std::string& name) {
    DriverBackend* backend = g_backend.load();
    if (!backend) return INVALID_DEVICE_HANDLE;
    HandleTable& t = Handles();
    DeviceHandle handle;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        handle = t.next++;
    }
    auto dev = backend->Open(name, IsWin9x(), handle);
    if (!dev) return INVALID_DEVICE_HANDLE;
    std::lock_guard<std::mutex> lock(t.mutex);
    t.open.emplace(handle, std::move(dev));
    return handle;
}

bool DeviceIoControl(DeviceHandle handle, uint32_t controlCode, void* buffer, uint32_t inSize, uint32_t outSize,
                     uint32_t* bytesReturned) {
    if (bytesReturned) *bytesReturned = 0;
    // A handle exists only once a backend opened it.
    auto dev = Find(handle);
    if (!dev) return false;
    return g_backend.load()->Control(*dev, handle, controlCode, buffer, inSize, outSize, bytesReturned);
}

bool CheckMachineReady(std::string& error) {
    if (!platform::os::CheckMachineDirectory(error)) return false;
    DriverBackend* backend = g_backend.load();
    return !backend || backend->CheckMachine(&error);
}

bool CloseDevice(DeviceHandle handle) {
    std::shared_ptr<const BackendDevice> dev;
    {
        HandleTable& t = Handles();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.open.find(handle);
        if (it == t.open.end()) return false;
        dev = std::move(it->second);
        t.open.erase(it);
    }
    g_backend.load()->Close(*dev, handle);
    return true;
}

}  // namespace platform::driver
