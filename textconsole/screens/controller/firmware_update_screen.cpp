// Firmware Update: the image files of a folder that fit the controller, the rules that stop
// an update, and the download between maintenance mode and the closing of the file.

#include <array>
#include <cctype>
#include <filesystem>
#include <string>

#include "model/abs_codes.h"
#include "model/controller/child_index.h"
#include "model/controller/config_change.h"
#include "model/controller/firmware_builds.h"
#include "model/controller/maintenance_hold.h"
#include "textconsole/con_list.h"
#include "textconsole/con_prompt.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/controller/controller_config.h"

namespace textconsole::screens {
namespace {

constexpr size_t kPathMax = 260;
constexpr int kPathField = 65;
constexpr int32_t kMaxFiles = 16;
constexpr uint32_t kEightMegabytes = 0x800000;
constexpr uint32_t kMegabyteMask = 0xFFFFF;
constexpr uint32_t kOldProcessorBelow = 37;
constexpr uint32_t kClusterLimit = 0x1CFFFF;
constexpr int kMinimumBuildNumber = 73;

const char* const kFirmwareRow[] = {"%-12s   %-15s Firmware  %2d.%02d.%02d-%c%03X"};
const ListTemplate kFileList{3,
                             8,
                             0,
                             1,
                             63,
                             -1,
                             " Select Firmware File ",
                             nullptr,
                             "Name           Description                Version",
                             kFirmwareRow};

// The build number of the controller's firmware text: hex digits after the letter of its
// last field ("2.30.05-R01A" gives 0x01A).
int BuildNumberOf(std::string_view text) {
    const size_t dash = text.rfind('-');
    if (dash == std::string_view::npos || dash + 2 > text.size()) return 0;
    int n = 0;
    for (size_t i = dash + 2; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i)
        n = n * 16 +
            (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : std::toupper(text[i]) - 'A' + 10);
    return n;
}

template <class F>
[[nodiscard]] bool BusyWith(std::string_view key, F call, bool alert = false) {
    ShowBusy(GetMessageText(key), alert);
    const bool ok = call();
    HideBusy();
    return ok;
}

std::optional<std::string> AskPath() {
    CConPrompt prompt(PromptTemplate{1, 11, 0, "Path: ", kPathField});
    std::string path;
    if (!OpenAndRead(prompt, nullptr, path)) return std::nullopt;
    while (!path.empty() && path.back() == ' ') path.pop_back();
    if (path.empty()) return std::nullopt;
    return path;
}

// The files of the folder, or none (the search ended).
std::vector<model::FirmwareFile> FindFiles(model::CController& c, const FirmwarePath& p) {
    std::vector<model::FirmwareFile> files(kMaxFiles);
    for (;;) {
        int32_t count = kMaxFiles;
        std::vector<std::string> passedOver;
        if (BusyWith("M2005", [&] { return c.FindFirmwareFiles(p.folder, p.pattern, files, count, &passedOver); })) {
            files.resize(static_cast<size_t>(count));
            if (files.empty()) {
                ShowMessage(GetMessageText("M5018"));
                // The files of the pattern that were there, and why none is offered: a box
                // each for the first few, one more that counts the rest.
                constexpr size_t kNamed = 3;
                for (size_t i = 0; i < passedOver.size() && i < kNamed; ++i) ShowMessage(passedOver[i], true);
                if (passedOver.size() > kNamed)
                    ShowMessage(std::to_string(passedOver.size() - kNamed) + " more matching files cannot be used",
                                true);
            }
            return files;
        }
        if (c.status == ctrlaccess::MakeResult(ctrlaccess::LAYER_ABSTRACTION, model::ABS_FILE_OPEN2)) {
            if (Ask("M3018")) continue;
        } else {
            ErrorBox(c.status);
        }
        return {};
    }
}

int ChooseFile(const model::CController& c, const std::vector<model::FirmwareFile>& files) {
    const bool info = c.info.infoFlag() != 0;
    const std::string description = info ? std::string(model::FixedTextView(c.name)) : "RAID-1";
    CConList list(kFileList, static_cast<int>(files.size()), true);
    for (size_t i = 0; i < files.size(); ++i) {
        const model::FirmwareHeader& h = files[i].header;
        list.SetRow(static_cast<int>(i), files[i].Name(), description, h.Major() + (info ? 1 : 0), h.Minor(),
                    h.SubVersion(), info ? 'R' : 'N', h.BuildNumber());
    }
    const std::optional<DialogResult> opened = OpenAndRun(list, {}, 0);
    if (!opened) return -1;
    const DialogResult r = *opened;
    return r.ByKey() ? -1 : r.value;
}

// The whole controller in maintenance mode: firmware from x.23 on has only the newer
// request, whose whole-controller form (drive -1) holds every drive.
constexpr int32_t kWholeController = -1;
bool EnterWholeController(model::CController& c) {
    return model::UsesDriveMaintenance(c) ? c.EnterMaintenanceModeNew(kWholeController) : c.EnterMaintenanceModeOld();
}
[[nodiscard]] bool LeaveWholeController(model::CController& c) {
    return model::UsesDriveMaintenance(c) ? c.LeaveMaintenanceModeNew(kWholeController) : c.LeaveMaintenanceModeOld();
}

// Maintenance mode, the file opened, the question and the download; everything entered is
// left again, also after a failure.
bool Program(model::CController& c, model::FirmwareFile& file) {
    bool entered = false;
    bool opened = false;
    bool downloaded = false;
    const bool prepared = BusyWith("M2006", [&] {
        if (c.remote == 0) {
            if (!EnterWholeController(c)) return false;
            entered = true;
        }
        // Always true: a drive that refuses does not stop the others.
        static_cast<void>(c.PrepareDrivesForMaintenance());
        opened = c.OpenFirmwareFile(file);
        return opened;
    });
    if (!prepared) {
        ErrorBox(c.status);
        // A refused image says which file and why, a controller held by another who holds
        // it and until when, beside the code's text.
        if (!file.refusal.empty()) ShowMessage(file.refusal, true);
        if (const std::string notice = model::MaintenanceHoldNotice(c); !notice.empty()) ShowMessage(notice, true);
    }
    if (prepared && Ask("M3017", true)) {
        downloaded = BusyWith(
            "M2007", [&] { return c.DownloadFirmware(file); }, true);
        c.flags |= model::CONTROLLER_RESTART_FOR_FIRMWARE;
        if (!downloaded) ErrorBox(c.status);
    }
    // A release of flash access the controller refuses is shown after what went before: the
    // controller may still hold its flash open.
    if ((opened || file.open) && !c.CloseFirmwareFile(file)) ErrorBox(c.status);
    if (entered && !Busy([&] { return LeaveWholeController(c); })) ErrorBox(c.status);
    if (downloaded) ShowMessage(GetMessageText("M5062"));
    return downloaded;
}

}  // namespace

FirmwareGuardInput GuardInputOf(const model::CController& c) {
    FirmwareGuardInput in;
    in.remote = c.remote != 0;
    in.memoryBytes = c.info.memoryBytes();
    in.controllerBuild = FirmwareBuild(c);
    in.processorCode = c.info.processorCode();
    in.controllerMinor = FirmwareMinor(c);
    in.cluster = HasClusterFeatures(c);
    in.buildNumber = BuildNumberOf(model::FixedTextView(c.firmwareText));
    in.rpUpgrade = RpUpgradeOption;
    in.adminMode = AdminMode;
    return in;
}

std::string FirmwareGuard(const FirmwareGuardInput& in, uint32_t version) {
    version &= 0xFFFFFF;
    const int minor = static_cast<int>(version >> 16);
    if (!in.remote && minor >= model::FIRMWARE_MINOR_BIG_MEMORY && (in.memoryBytes & ~kMegabyteMask) < kEightMegabytes)
        return "M4030";
    if (!in.rpUpgrade) {
        if (in.controllerBuild >= model::FIRMWARE_BUILD_DISK_FORMAT && version < model::FIRMWARE_BUILD_DISK_FORMAT)
            return "M4055";
        if (version >= model::FIRMWARE_BUILD_NEW_SERIES && in.processorCode < kOldProcessorBelow) return "M4056";
        if (in.controllerMinor < model::FIRMWARE_MINOR_CLUSTER && in.cluster && version > kClusterLimit) return "M4059";
    }
    const bool goesOn = in.rpUpgrade || in.controllerBuild >= model::FIRMWARE_BUILD_NEW_SERIES || in.adminMode ||
                        version < model::FIRMWARE_BUILD_NEW_SERIES || in.buildNumber > kMinimumBuildNumber;
    return goesOn ? std::string() : "M4060";
}

std::optional<FirmwarePath> SplitFirmwarePath(std::string_view typed) {
    std::string path(typed);
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    // A folder is what is typed; a last part with wildcards is the file pattern.
    const size_t lastSep = path.rfind('/');
    const std::string last = lastSep == std::string::npos ? path : path.substr(lastSep + 1);
    if (last.find_first_of("*?") == std::string::npos && (path.empty() || path.back() != '/')) path += '/';
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).string();
    if (ec || absolute.size() > kPathMax) return std::nullopt;
    const size_t sep = absolute.rfind('/');
    return FirmwarePath{absolute.substr(0, sep + 1), absolute.substr(sep + 1)};
}

bool FirmwareUpdate(model::CController& c) {
    if (FirmwareBuild(c) <= model::FIRMWARE_BUILD_FLASH_AREAS && c.remote == 0) {
        // The program is never started from a floppy drive here.
        ShowMessage(GetMessageText("M4025"));
        return false;
    }
    const auto typed = AskPath();
    if (!typed) return false;
    const auto path = SplitFirmwarePath(*typed);
    if (!path) {
        ShowMessage(GetMessageText("M4007"));
        return false;
    }
    std::vector<model::FirmwareFile> files = FindFiles(c, *path);
    if (files.empty()) return false;
    model::FirmwareFile* chosen = model::ChildAt(files, ChooseFile(c, files));
    if (!chosen) return false;
    model::FirmwareFile& file = *chosen;
    const std::string stop = FirmwareGuard(GuardInputOf(c), file.header.Version24());
    if (!stop.empty()) {
        ShowMessage(GetMessageText(stop));
        return false;
    }
    return Program(c, file);
}

}  // namespace textconsole::screens
