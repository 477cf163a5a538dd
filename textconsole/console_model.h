#pragma once
// What the start-up and main loop of brimlet need of the controller object library: a
// session with its transports, the hosts of a transport, and per controller the fields the
// controller list and main menu show, the rescan, the alarm, the drives the leaving checks
// wait for and the configuration report. The program binds these to the object library;
// tests bind them to fakes, so the screens run without a machine.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/result_code.h"

namespace textconsole {

// The controller fields the screens of this layer show or test.
struct ControllerFields {
    int number = 0;
    std::string name;
    std::string pciText;  // the Position column
    std::string firmwareText;
    std::string driverText;
    bool chaining = false;
    bool raid0 = false;
    bool raid1 = false;
    uint8_t raidFlags = 0;  // model::RAID_FLAG_* bits
    uint32_t serialNumber = 0;
    uint8_t options = 0;           // first option byte of the settings block
    uint16_t firmwareVersion = 0;  // x.NN in the low byte
    uint32_t firmwareBuild = 0;    // compared by its low 24 bits
    uint32_t memoryBytes = 0;
    int memoryType = 0;   // 0..5: 30-pin, FPM, FPM i., EDO, BEDO, SDRAM
    int memoryCheck = 0;  // 1 parity, 2 ECC
};

// A drive the leaving checks wait for: an array drive or a RAID-1 drive whose configuration
// this console may change.
struct DriveCheck {
    enum class Kind { Array, Mirror };
    Kind kind = Kind::Array;
    int index = 0;   // in the controller's array of that kind
    int number = 0;  // the drive number the user sees
    std::string levelText;
};

// The background operation running on a drive.
struct OperationProgress {
    // -1 none; for arrays 0 expansion, 1 build, 2 rebuild; for RAID-1 drives 0 build.
    int kind = -1;
    int percent = 0;
    std::string title;  // "Expansion ", "Array Rebuild ", ...
};

// The screens of the controller main menu, by their item ids in the menu templates, and the
// firmware update the start-up offers for a too old firmware (no menu item of its own).
enum MainMenuItem : int {
    MENU_CONFIGURE_HOST_DRIVES = 0,
    MENU_CONFIGURE_CONTROLLER = 1,
    MENU_CONFIGURE_PHYSICAL_DEVICES = 2,
    MENU_CONFIGURE_LOGICAL_DRIVES = 3,
    MENU_CONFIGURE_ARRAY_DRIVES = 4,
    MENU_SAVE_INFORMATION = 5,
    MENU_VIEW_STATISTICS = 7,
    MENU_VIEW_EVENTS = 8,
    MENU_VIEW_HARD_DISK_INFO = 9,
    MENU_REPAIR_ARRAY_DRIVES = 10,
    SCREEN_FIRMWARE_UPDATE = 100,
};

class ConsoleController {
public:
    virtual ~ConsoleController() = default;
    virtual ControllerFields Fields() = 0;
    virtual ctrlaccess::ResultCode Status() = 0;
    [[nodiscard]] virtual bool Rescan() = 0;
    // Whether the controller still answers, before a screen works on it: false (with the
    // status) only when access itself is lost; nothing of what was read changes.
    [[nodiscard]] virtual bool Refresh() = 0;
    [[nodiscard]] virtual bool GetAlarm(bool& on) = 0;
    [[nodiscard]] virtual bool SetAlarm(bool on) = 0;
    // Array drives first, then RAID-1 drives, in controller order.
    virtual std::vector<DriveCheck> DriveChecks() = 0;
    virtual OperationProgress PollOperation(const DriveCheck& drive) = 0;
    // Writes the configuration report to `fileName` with `heading` as its first line; on failure
    // `error` names the file and the reason.
    virtual bool WriteReport(const std::string& fileName, const std::string& heading, std::string* error) = 0;
    // Runs the screen of `item`; false for a value that names no screen.
    virtual bool RunScreen(MainMenuItem item) = 0;
};

class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;
    virtual std::string Name() = 0;
    virtual bool Answered() = 0;
    virtual bool LoginRequired() = 0;
    virtual bool ConnectNoLogin() = 0;
    virtual bool Login(std::string_view user, std::string_view password) = 0;
    // Opens access anew keeping the controllers (their objects stay, with what was read):
    // without credentials for a local machine, with them for a remote one. A host that
    // cannot do so answers false.
    virtual bool Reopen(std::optional<std::string_view> user, std::optional<std::string_view> password) {
        static_cast<void>(user);
        static_cast<void>(password);
        return false;
    }
    virtual ctrlaccess::ResultCode Status() = 0;
    virtual int ControllerCount() = 0;
    virtual ConsoleController* Controller(int index) = 0;
};

class ConsoleTransport {
public:
    virtual ~ConsoleTransport() = default;
    virtual std::string Name() = 0;
    // All systems of the transport, or only `hostName`.
    virtual bool ListHosts(std::optional<std::string_view> hostName) = 0;
    virtual int HostCount() = 0;
    virtual ConsoleHost* Host(int index) = 0;
};

class ConsoleSession {
public:
    virtual ~ConsoleSession() = default;
    // A nonzero mode also registers the sockets transport.
    virtual bool Open(int mode) = 0;
    virtual bool ListTransports() = 0;
    virtual ctrlaccess::ResultCode Status() = 0;
    virtual int TransportCount() = 0;
    virtual ConsoleTransport* Transport(int index) = 0;
};

// Makes the session of one program run.
using SessionFactory = std::function<std::unique_ptr<ConsoleSession>()>;

}  // namespace textconsole
