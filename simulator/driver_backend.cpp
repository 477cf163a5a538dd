#include "simulator/driver_backend.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/driver/driver_backend.h"
#include "simulator/machine_store.h"

namespace sim {
namespace {

// The device calls, run against the machine of the current machine directory under its lock
// and journalled. The handle numbers belong to the caller; they are only recorded here.

std::optional<Device> BackendOpen(std::string_view name, bool win9xPlatform, int64_t handle) {
    std::optional<Device> dev;
    MachineStore::Instance().Update([&](Machine& m, Journal& journal) {
        dev = ResolveDevice(m, win9xPlatform, name);
        JournalEntry e;
        e.kind = EntryKind::Open;
        e.time = MachineNow(m);
        e.device = std::string(name.substr(0, 256));
        e.port = dev ? dev->port : -1;
        e.handle = dev ? handle : -1;
        e.ok = dev.has_value();
        journal.Append(e, m.journalLimit);
        return false;
    });
    return dev;
}

// Loads the machine (seeding the default sample into an empty machine directory); false
// with `error` when its file cannot be used.
bool BackendCheck(std::string* error) {
    return MachineStore::Instance().Update([](Machine&, Journal&) { return false; }, error);
}

void BackendClose(const Device& dev, int64_t handle) {
    MachineStore::Instance().Update([&](Machine& m, Journal& journal) {
        JournalEntry e;
        e.kind = EntryKind::Close;
        e.time = MachineNow(m);
        e.device = dev.name;
        e.port = dev.port;
        e.handle = handle;
        e.ok = true;
        journal.Append(e, m.journalLimit);
        return false;
    });
}

std::mutex g_hookMutex;
std::function<void(Machine&)> g_hook;

void RunHook(Machine& m) {
    std::function<void(Machine&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook) hook(m);
}

// A fault of the simulator itself inside a call (an exception) fails the call: the journal
// records it and the machine keeps what it was before the call.
bool BackendControl(const Device& dev, int64_t handle, uint32_t ioctlCode, void* buffer, uint32_t inSize,
                    uint32_t outSize, uint32_t* bytesReturned) {
    if (bytesReturned) *bytesReturned = 0;
    if (!buffer && (inSize || outSize)) return false;
    std::vector<uint8_t> work(std::max(inSize, outSize), 0);
    if (inSize) std::memcpy(work.data(), buffer, inSize);
    ControlOutcome outcome;
    bool ran = MachineStore::Instance().Update([&](Machine& m, Journal& journal) {
        JournalEntry e;
        e.time = MachineNow(m);
        e.device = dev.name;
        e.port = dev.port;
        e.handle = handle;
        e.inputSize = inSize;
        e.input.assign(work.begin(), work.begin() + std::min<uint32_t>(inSize, JournalInputLimit));
        auto failed = [&](const std::string& why) {
            // The call fails, as a driver call the driver could not carry out; the journal
            // says why, and the store drops what the call half changed.
            e.ok = false;
            e.fault = "simulator fault: " + why;
            journal.Append(e, m.journalLimit);
        };
        try {
            RunHook(m);
            outcome = ExecuteControl(m, dev, ioctlCode, work, inSize, outSize, e);
        } catch (const std::exception& ex) {
            failed(ex.what());
            throw;
        } catch (...) {
            failed("unknown exception");
            throw;
        }
        e.ok = outcome.ok;
        journal.Append(e, m.journalLimit);
        return outcome.changed;
    });
    if (!ran || !outcome.ok) return false;
    uint32_t n = std::min(outcome.bytesReturned, outSize);
    if (n) std::memcpy(buffer, work.data(), n);
    if (bytesReturned) *bytesReturned = n;
    return true;
}

// What platform/driver keeps of a device the simulator opened.
struct OpenedDevice final : platform::driver::BackendDevice {
    explicit OpenedDevice(Device d) : device(std::move(d)) {}
    Device device;
};

const Device& Of(const platform::driver::BackendDevice& dev) { return static_cast<const OpenedDevice&>(dev).device; }

class SimulatorBackend final : public platform::driver::DriverBackend {
public:
    std::shared_ptr<const platform::driver::BackendDevice> Open(std::string_view name, bool win9xPlatform,
                                                                platform::driver::DeviceHandle handle) override {
        auto dev = BackendOpen(name, win9xPlatform, handle);
        if (!dev) return nullptr;
        return std::make_shared<const OpenedDevice>(std::move(*dev));
    }
    void Close(const platform::driver::BackendDevice& dev, platform::driver::DeviceHandle handle) override {
        BackendClose(Of(dev), handle);
    }
    bool CheckMachine(std::string* error) override { return BackendCheck(error); }
    bool Control(const platform::driver::BackendDevice& dev, platform::driver::DeviceHandle handle,
                 uint32_t controlCode, void* buffer, uint32_t inSize, uint32_t outSize,
                 uint32_t* bytesReturned) override {
        return BackendControl(Of(dev), handle, controlCode, buffer, inSize, outSize, bytesReturned);
    }
};

}  // namespace

void SetControlHookForTesting(std::function<void(Machine&)> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
}

bool RegisterAsDriverBackend() {
    // Never destroyed: calls may come from threads still running while the process exits. It
    // lives in static storage, not on the heap: a shared library that registers it (kestrin)
    // can be unloaded, and a heap object that only the unloaded library pointed at would be
    // a leak.
    alignas(SimulatorBackend) static unsigned char storage[sizeof(SimulatorBackend)];
    static SimulatorBackend* const backend = new (storage) SimulatorBackend;
    return platform::driver::RegisterDriverBackend(*backend);
}

}  // namespace sim
