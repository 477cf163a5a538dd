// The framework's hot-plug table: the service watches each SCSI port that hosts a
// controller and lets go of it, and of controller access, while the controller goes or
// comes; a continue reopens access so that the controllers present are found afresh.

#include "service/nt_service.h"
#include "service/port_probe.h"

namespace dolvane {

namespace drv = platform::driver;

HotPlugEntry* CNTService::EntryOf(const svc::DeviceEventData& event) {
    if (event.notification == 0) return nullptr;
    for (HotPlugEntry& e : hotPlug_)
        if (e.notification == event.notification) return &e;
    return nullptr;
}

void CNTService::ReleaseEntry(HotPlugEntry& entry) {
    if (entry.device != drv::INVALID_DEVICE_HANDLE) drv::CloseDevice(entry.device);
    if (entry.notification != 0) svc::UnregisterDeviceNotification(entry.notification);
    entry = HotPlugEntry{};
}

void CNTService::RegisterHotPlug() {
    std::lock_guard lock(hotPlugMutex_);
    for (HotPlugEntry& e : hotPlug_) ReleaseEntry(e);
    size_t next = 0;
    for (int port = 0; port < kHotPlugPorts && next < hotPlug_.size(); ++port) {
        const drv::DeviceHandle device = OpenControllerPort(port);
        if (device == drv::INVALID_DEVICE_HANDLE) continue;
        const svc::NotificationHandle n = svc::RegisterDeviceNotification(statusHandle_.load(), svc::DBT_DEVTYP_HANDLE,
                                                                          static_cast<uint64_t>(device), {});
        // A handle nobody is told about would only keep the device from going.
        if (n == 0) {
            drv::CloseDevice(device);
            continue;
        }
        hotPlug_[next++] = HotPlugEntry{device, n, ScsiPortDeviceName(port)};
    }
}

void CNTService::RemoveHandle(const svc::DeviceEventData& event) {
    std::lock_guard lock(hotPlugMutex_);
    if (HotPlugEntry* e = EntryOf(event)) e->device = drv::INVALID_DEVICE_HANDLE;
}

void CNTService::UnregisterHotPlug(const svc::DeviceEventData* event) {
    std::lock_guard lock(hotPlugMutex_);
    if (!event) {
        for (HotPlugEntry& e : hotPlug_) ReleaseEntry(e);
        return;
    }
    if (HotPlugEntry* e = EntryOf(*event)) ReleaseEntry(*e);
}

void CNTService::ReregisterHotPlug(const svc::DeviceEventData& event) {
    std::lock_guard lock(hotPlugMutex_);
    HotPlugEntry* e = EntryOf(event);
    if (!e) return;
    if (e->device != drv::INVALID_DEVICE_HANDLE) drv::CloseDevice(e->device);
    e->device = drv::OpenDevice(e->name);
    if (e->device == drv::INVALID_DEVICE_HANDLE) return;
    svc::UnregisterDeviceNotification(e->notification);
    e->notification = svc::RegisterDeviceNotification(statusHandle_.load(), svc::DBT_DEVTYP_HANDLE,
                                                      static_cast<uint64_t>(e->device), {});
}

std::array<HotPlugEntry, kHotPlugEntries> CNTService::HotPlugEntries() const {
    std::lock_guard lock(hotPlugMutex_);
    return hotPlug_;
}

// An event whose notification names no entry (one already renewed or released) still
// pauses and continues: the service lets go of the controllers whatever port goes. Only
// the table's own entry, when there is one, changes; no other handle is closed.
uint32_t CNTService::OnHandleEvent(uint32_t eventType, const svc::DeviceEventData& event) {
    switch (eventType) {
        case svc::DBT_DEVICEQUERYREMOVE: {
            // Only the service's own handle is closed, whatever handle the event names.
            std::lock_guard lock(hotPlugMutex_);
            if (HotPlugEntry* e = EntryOf(event); e && e->device != drv::INVALID_DEVICE_HANDLE)
                drv::CloseDevice(e->device);
        }
            RemoveHandle(event);
            OnPause();
            break;
        case svc::DBT_DEVICEQUERYREMOVEFAILED:
            ReregisterHotPlug(event);
            OnContinue();
            break;
        case svc::DBT_DEVICEREMOVECOMPLETE:
            UnregisterHotPlug(&event);
            OnContinue();
            break;
        default: break;  // arrival and remove pending of a handle: nothing
    }
    return svc::ERROR_SUCCESS;
}

uint32_t CNTService::OnInterfaceEvent(uint32_t eventType) {
    if (eventType == svc::DBT_DEVICEARRIVAL) {
        UnregisterHotPlug(nullptr);
        OnPause();
        OnContinue();
        RegisterHotPlug();
    } else if (eventType == svc::DBT_DEVICEREMOVECOMPLETE) {
        UnregisterHotPlug(nullptr);
        RegisterHotPlug();
        OnContinue();
    }
    return svc::ERROR_SUCCESS;
}

uint32_t CNTService::OnDeviceEvent(uint32_t eventType, const svc::DeviceEventData* data) {
    switch (eventType) {
        case svc::DBT_DEVICEARRIVAL:
        case svc::DBT_DEVICEQUERYREMOVE:
        case svc::DBT_DEVICEQUERYREMOVEFAILED:
        case svc::DBT_DEVICEREMOVEPENDING:
        case svc::DBT_DEVICEREMOVECOMPLETE: break;
        default: return svc::ERROR_CALL_NOT_IMPLEMENTED;
    }
    const uint32_t type = data ? data->deviceType : 0;
    if (type == svc::DBT_DEVTYP_HANDLE) return OnHandleEvent(eventType, *data);
    if (type == svc::DBT_DEVTYP_DEVICEINTERFACE) return OnInterfaceEvent(eventType);
    // A removal of any other kind of device may still have changed the controllers.
    if (eventType == svc::DBT_DEVICEREMOVECOMPLETE) OnContinue();
    return svc::ERROR_SUCCESS;
}

}  // namespace dolvane
