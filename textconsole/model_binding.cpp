/*
 * Forwards the console's calls to the controller library's objects and hands their data back as
 * plain copies. Session, transport and host each hold wrappers that refer to the library's objects
 * one level down, so a call that lists or connects clears the wrappers, runs the library call and
 * binds again, whether or not it succeeded. A wrapper pointer got from Transport, Host or
 * Controller is therefore dead after the next such call at its level or above. Controller
 * operations first zero the wrapper's own status, which lets Status report the library's.
 */
#include "textconsole/model_binding.h"
#include "textconsole/access_loss.h"

#include "model/abs_codes.h"
#include "model/controller/child_index.h"
#include "model/drives/array_record.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/controller/controller_config.h"
#include "textconsole/screens/devices/device_screens.h"
#include "textconsole/screens/host_drives/host_drive_screens.h"
#include "textconsole/screens/info/info_screens.h"
#include "textconsole/screens/logical_drives/logical_drive_screens.h"
#include "textconsole/statistics/view_statistics.h"

namespace textconsole {

ctrlaccess::ResultCode NotSupportedResult() {
    return ctrlaccess::MakeResult(ctrlaccess::LAYER_ABSTRACTION, model::ABS_NOT_SUPPORTED);
}

// ---- controller ----

ControllerFields ModelController::Fields() {
    const model::CController& c = controller_;
    ControllerFields f;
    f.number = c.number;
    // Text is copied out of the fixed fields, so the result stays good when a later scan
    // overwrites them.
    f.name = std::string(model::FixedTextView(c.name));
    f.pciText = std::string(model::FixedTextView(c.pciText));
    f.firmwareText = std::string(model::FixedTextView(c.firmwareText));
    f.driverText = std::string(model::FixedTextView(c.driverText));
    f.chaining = c.chaining != 0;
    f.raid0 = c.raid0 != 0;
    f.raid1 = c.raid1 != 0;
    f.raidFlags = c.raidFlags;
    f.serialNumber = c.info.serialNumber();
    f.options = c.settings.options(0);
    f.firmwareVersion = c.firmwareVersion;
    f.firmwareBuild = c.info.firmwareBuild();
    f.memoryBytes = c.info.memoryBytes();
    f.memoryType = c.board.memoryType();
    f.memoryCheck = c.board.memoryCheck();
    return f;
}

bool ModelController::NotSupported() {
    status_ = NotSupportedResult();
    return false;
}

bool ModelController::Rescan() {
    status_ = 0;
    return controller_.Rescan();
}

bool ModelController::Refresh() {
    // A read that changes nothing of the model: a description read would replace fields
    // the last scan filled.
    status_ = 0;
    bool on = false;
    // A failed alarm read counts as a failed refresh only when AccessGone recognises its status;
    // after another refusal the controller still counts as reachable. The alarm state itself is
    // dropped.
    return controller_.GetAlarm(on) || !AccessGone(controller_.status);
}

bool ModelController::GetAlarm(bool& on) {
    status_ = 0;
    on = false;
    return controller_.GetAlarm(on);
}

bool ModelController::SetAlarm(bool on) {
    status_ = 0;
    return controller_.SetAlarm(on);
}

std::vector<DriveCheck> ModelController::DriveChecks() {
    std::vector<DriveCheck> checks;
    for (size_t i = 0; i < controller_.arrayDrives.size(); ++i) {
        const model::CArrayDrive& a = controller_.arrayDrives[i];
        // The entry keeps both the position in the list, which PollOperation uses for its lookup,
        // and the drive's number. The position holds only as long as the list does, so entries
        // have to be fetched again after a rescan.
        checks.push_back(
            {DriveCheck::Kind::Array, static_cast<int>(i), a.number, std::string(model::FixedTextView(a.levelText))});
    }
    // A RAID-1 drive inside an array is followed through its array.
    for (size_t i = 0; i < controller_.mirrorDrives.size(); ++i) {
        const model::CMirrorDrive& m = controller_.mirrorDrives[i];
        if (m.arrayIndex >= 0) continue;
        checks.push_back(
            {DriveCheck::Kind::Mirror, static_cast<int>(i), m.number, std::string(model::FixedTextView(m.levelText))});
    }
    return checks;
}

// The operation and its percent as the library polls them.
OperationProgress ModelController::PollOperation(const DriveCheck& drive) {
    OperationProgress p;
    screens::ArrayOperation op;
    if (drive.kind == DriveCheck::Kind::Array) {
        model::CArrayDrive* a = model::ChildAt(controller_.arrayDrives, drive.index);
        // A drive that is no longer at its position gives the default progress instead of an
        // error.
        if (!a) return p;
        op = screens::PollArrayOperation(*a);
    } else {
        model::CMirrorDrive* m = model::ChildAt(controller_.mirrorDrives, drive.index);
        if (!m) return p;
        op = screens::PollMirrorOperation(*m);
    }
    return {op.kind, op.percent, op.title};
}

bool ModelController::WriteReport(const std::string& fileName, const std::string& heading, std::string* error) {
    status_ = 0;
    return controller_.WriteReport(fileName, heading, {}, error);
}

// True means that the item has a screen here, not that the screen's work succeeded; an item
// without a case gives false.
bool ModelController::RunScreen(MainMenuItem item) {
    switch (item) {
        case MENU_CONFIGURE_HOST_DRIVES: screens::ConfigureHostDrives(controller_); return true;
        case MENU_CONFIGURE_CONTROLLER: screens::ConfigureController(controller_); return true;
        case MENU_CONFIGURE_PHYSICAL_DEVICES: screens::ConfigurePhysicalDevices(controller_); return true;
        case MENU_CONFIGURE_LOGICAL_DRIVES: screens::ConfigureLogicalDrives(controller_); return true;
        case MENU_CONFIGURE_ARRAY_DRIVES: screens::ConfigureArrayDrives(controller_); return true;
        case MENU_SAVE_INFORMATION: screens::SaveInformation(controller_); return true;
        case MENU_VIEW_STATISTICS:
            if (!ViewStatistics(controller_)) SayDialogUnusable();
            return true;
        case MENU_VIEW_EVENTS: screens::ViewEvents(controller_); return true;
        case MENU_VIEW_HARD_DISK_INFO: screens::ViewHardDiskInfo(controller_); return true;
        case MENU_REPAIR_ARRAY_DRIVES: screens::RepairArrayDrives(controller_); return true;
        case SCREEN_FIRMWARE_UPDATE: screens::FirmwareUpdate(controller_); return true;
    }
    return false;
}

// ---- host ----

void ModelHost::BindControllers() {
    controllers_.clear();
    // A deque does not move its elements when it grows at the end, so wrappers made earlier in the
    // loop keep their addresses.
    for (model::CController& c : host_.controllers) controllers_.emplace_back(c);
}

bool ModelHost::ConnectNoLogin() {
    controllers_.clear();  // the connection rebuilds the library's controllers
    const bool ok = host_.ConnectNoLogin();
    // Bound after a failure too: the wrappers then match whatever controllers the host holds,
    // possibly none.
    BindControllers();
    return ok;
}

bool ModelHost::Login(std::string_view user, std::string_view password) {
    // The wrappers go before the login for the same reason as in ConnectNoLogin: none may refer to
    // a controller that is being replaced.
    controllers_.clear();
    const bool ok = host_.Login(user, password);
    BindControllers();
    return ok;
}

ConsoleController* ModelHost::Controller(int index) { return model::ChildAt(controllers_, index); }

// ---- transport ----

void ModelTransport::BindHosts() {
    hosts_.clear();
    for (model::CHost& h : transport_.hosts) hosts_.emplace_back(h);
}

bool ModelTransport::ListHosts(std::optional<std::string_view> hostName) {
    // Dropping the host wrappers also drops the controller wrappers inside them, before the
    // listing touches the hosts they refer to.
    hosts_.clear();
    const bool ok = transport_.ListHosts(hostName);
    BindHosts();
    return ok;
}

ConsoleHost* ModelTransport::Host(int index) { return model::ChildAt(hosts_, index); }

// ---- session ----

bool ModelSession::ListTransports() {
    transports_.clear();
    const bool ok = session_.ListTransports();
    // Constructing a transport wrapper binds its hosts, and each of those binds its controllers,
    // so this loop builds the whole tree from what the library holds at this moment.
    for (model::CTransport& t : session_.transports) transports_.emplace_back(t);
    return ok;
}

ConsoleTransport* ModelSession::Transport(int index) { return model::ChildAt(transports_, index); }

SessionFactory ModelSessionFactory() {
    // Each call of the factory makes a new session, which belongs to the caller.
    return []() -> std::unique_ptr<ConsoleSession> { return std::make_unique<ModelSession>(); };
}

}  // namespace textconsole
