// The firmware update of the physical window: the file chosen and checked against the
// controller, then the download between the older maintenance mode and the closing of the file.
// Every check that fails ends the command before the controller is touched; once maintenance
// mode is entered every path leaves it, and an opened file is always closed.

#include <string>

#include "guiconsole/physical/phys_doc.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/file_error.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/maintenance_refusal.h"
#include "guiconsole/shared/message_table.h"
#include "model/controller/controller_class.h"
#include "model/controller/firmware_builds.h"
#include "model/fixed_text.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/message_box.h"
#include "platform/gui/time_text.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

constexpr int32_t kRpFamilyFrom = 36;
constexpr uint32_t kMinimumMegabytes = 8;
constexpr uint32_t kNewSeriesProcessor = 37;
constexpr uint32_t kWideBuildVariant = 3;

void Exclaim(const char* key) { AfxMessageBox(GetMessageText(key), MB_OK | MB_ICONEXCLAMATION); }

uint32_t BuildOf(const model::CController& c) { return c.info.firmwareBuild() & 0xFFFFFF; }

// The version rules of the new firmware against the controller; the message key that stops
// the update, or null.
const char* RefusalOf(const model::CController& c, uint32_t version) {
    const uint32_t minor = (version >> 16) & 0xFF;
    if (minor >= model::FIRMWARE_MINOR_BIG_MEMORY && (c.info.memoryBytes() >> 20) < kMinimumMegabytes) return "M4032";
    if (minor < model::FIRMWARE_MINOR_NEW_SERIES && BuildOf(c) >= model::FIRMWARE_BUILD_NEW_SERIES) return "M4055";
    if (minor >= model::FIRMWARE_MINOR_NEW_SERIES && c.info.processorCode() < kNewSeriesProcessor) return "M4056";
    return nullptr;
}

bool Confirm(const model::CController& c, const model::FirmwareHeader& h) {
    const uint32_t v = h.Version();
    const bool info = c.info.infoFlag() != 0;
    const std::string name = info ? std::string(c.info.firmwareNameText()) : "RAID-1";
    unsigned build = h.bytes[model::image_header::kBuildNumber];
    if (h.Variant() >= kWideBuildVariant) build |= unsigned(h.bytes[model::image_header::kFlashByte18]) << 8;
    CString text;
    text.Format(GetMessageText("M3017"), name.c_str(), int(v >> 24) + (info ? 1 : 0), int((v >> 16) & 0xFF),
                int(v & 0xFF), info ? 'R' : 'N', build);
    return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The whole controller in maintenance mode: the older request below firmware x.23, the
// newer one from x.23 on, which no longer knows the older.
constexpr int32_t kWholeController = -1;

// Maintenance mode, the file opened, the download; left and closed on every way out.
void Program(model::CController& c, model::FirmwareFile& file) {
    if (!c.EnterMaintenanceMode(kWholeController)) {
        ReportMaintenanceRefusal(c);
        return;
    }
    static_cast<void>(c.PrepareDrivesForMaintenance());  // always true: a drive that refuses does not stop the others
    bool opened = false;
    {
        CWaitCursor wait;
        opened = c.OpenFirmwareFile(file);
    }
    if (!opened) {
        const ctrlaccess::ResultCode failure = c.status;
        const bool closed = c.CloseFirmwareFile(file);
        const ctrlaccess::ResultCode closeFailure = c.status;
        // The lock is released whatever the leave answers.
        static_cast<void>(c.LeaveMaintenanceMode(kWholeController));
        ReportLibraryError(failure);
        // A refused image says which file and why, beside the code's text.
        if (!file.refusal.empty()) AfxMessageBox(file.refusal, MB_OK | MB_ICONEXCLAMATION);
        if (!closed) ReportLibraryError(closeFailure);
        return;
    }
    Exclaim("M2007");
    bool downloaded = false;
    {
        CWaitCursor wait;
        downloaded = c.DownloadFirmware(file);
    }
    const ctrlaccess::ResultCode result = c.status;
    c.flags |= model::CONTROLLER_RESTART_FOR_FIRMWARE;
    const bool closed = c.CloseFirmwareFile(file);
    const ctrlaccess::ResultCode closeFailure = c.status;
    const bool left = c.LeaveMaintenanceMode(kWholeController);
    const ctrlaccess::ResultCode leaveFailure = c.status;
    if (!downloaded) ReportLibraryError(result);
    // A refused release of flash access (the controller may still hold its flash open) and,
    // after a download, a refused leave of maintenance mode are shown too; the flash holds the
    // new image all the same, so the news of the update comes last.
    if (!closed) ReportLibraryError(closeFailure);
    if (downloaded && !left) ReportLibraryError(leaveFailure);
    if (downloaded) AfxMessageBox(GetMessageText("M5021"), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void CPhysDoc::OnFlashFirmware() {
    model::CController* c = SelectedController;
    if (!c) return;
    if (BuildOf(*c) <= model::FIRMWARE_BUILD_FLASH_AREAS) return Exclaim("M4030");
    const std::string stem = c->GetClass(model::CLASS_MODE_FAMILY) >= kRpFamilyFrom ? "TEZ_RPFW" : "TEZ_T4FW";
    BusyScope busy(*this);
    const std::string pattern = stem + ".*";
    const std::string filter = "Firmware Files (" + pattern + ")|" + pattern + "||";
    CFileDialog dialog(TRUE, "*", stem.c_str(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str());
    if (dialog.DoModal() != IDOK) return;
    model::FirmwareFile file;
    const std::string path = dialog.GetPathName();
    if (path.size() > model::FIRMWARE_PATH_MAX || !file.SetPath(path))
        return ShowFileError(path,
                             "the path is longer than " + std::to_string(model::FIRMWARE_PATH_MAX) + " characters");
    if (!c->CheckFirmwareFile(file, 0, 0)) return Exclaim("M4017");
    if (const char* refusal = RefusalOf(*c, file.header.Version())) return Exclaim(refusal);
    if (!Confirm(*c, file.header)) return;
    Program(*c, file);
}

}  // namespace guiconsole
