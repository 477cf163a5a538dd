// The drive name commands of the logical window: host, array, RAID-1 and logical drives.
// A name is refused before anything is written when it is empty, begins with a blank or
// holds a character the controller's Latin-1 text cannot keep.

#include <optional>
#include <string>

#include "guiconsole/logical/drive_name_dlg.h"
#include "guiconsole/logical/log_doc.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/busy_flag.h"
#include "guiconsole/shared/latin1_text.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "model/controller/firmware_builds.h"
#include "platform/gui/message_box.h"

namespace guiconsole {
namespace {

// Asks for a new name starting from the controller's; nullopt when the dialog was
// cancelled. A refused name has shown M4050 and comes back empty.
std::optional<std::string> AskDriveName(std::string_view current) {
    CDriveNameDlg dialog;
    dialog.m_name = Latin1ToUtf8(current);
    if (dialog.DoModal() != IDOK) return std::nullopt;
    std::optional<std::string> name = ControllerDriveName(dialog.m_name);
    if (!name) {
        AfxMessageBox(GetMessageText("M4050"), MB_OK | MB_ICONEXCLAMATION);
        return std::string();
    }
    return name;
}

// Runs the dialog and, for an accepted name, the write; rebuilds the tree after OK.
template <class Write>
void RenameDrive(CLogDoc& doc, std::string_view current, Write write) {
    const std::optional<std::string> name = AskDriveName(current);
    if (!name) return;
    if (!name->empty()) write(*name);
    doc.BuildTree();
}

}  // namespace

void CLogDoc::OnHostDriveName() {
    const LogItem* node = SelectedNode();
    if (!node || !CheckNode(*node)) return;
    BusyFlagScope busy(m_busy);
    const int32_t number = HostDriveOf(*node)->number;
    RenameDrive(*this, HostDriveOf(*node)->entry.name(), [&](const std::string& name) {
        const int32_t i = SelectedController->FindHostDrive(uint16_t(number));
        if (i < 0) return;
        model::CHostDrive& h = SelectedController->hostDrives[size_t(i)];
        if (!h.SetName(name, true)) ReportLibraryError(h.status);
    });
}

void CLogDoc::OnArrayDriveName() {
    const LogItem* node = SelectedNode();
    if (!node || !CheckNode(*node)) return;
    BusyFlagScope busy(m_busy);
    const LogItem selected = *node;
    if (model::CArrayDrive* a = ArrayDriveOf(selected)) {
        RenameDrive(*this, a->record.name(), [&](const std::string& name) {
            if (model::CArrayDrive* again = ArrayDriveOf(selected); again && !again->SetName(name))
                ReportLibraryError(again->status);
        });
    } else if (model::CMirrorDrive* m = MirrorDriveOf(selected)) {
        RenameDrive(*this, m->GetName(), [&](const std::string& name) {
            if (model::CMirrorDrive* again = MirrorDriveOf(selected); again && !again->SetName(name))
                ReportLibraryError(again->status);
        });
    }
}

void CLogDoc::OnLogDriveName() {
    const LogItem* node = SelectedNode();
    if (!node || !CheckNode(*node)) return;
    BusyFlagScope busy(m_busy);
    const LogItem selected = *node;
    model::CLogicalDrive* l = LogicalDriveOf(selected);
    if (!l) return;
    RenameDrive(*this, l->record.name(), [&](const std::string& name) {
        if (model::CLogicalDrive* again = LogicalDriveOf(selected); again && !again->SetName(name))
            ReportLibraryError(again->status);
    });
}

void CLogDoc::OnUpdateHostDriveName(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    const model::CHostDrive* h = node ? HostDriveOf(*node) : nullptr;
    bool on = h && h->logicalIndex != -1;
    if (on && (SelectedController->firmwareVersion & 0xFF) >= model::FIRMWARE_MINOR_CLUSTER && h->clusterType == 1 &&
        h->mountedHere == 0)
        on = false;  // a cluster drive mounted by the other controller
    ui->Enable(on);
}

void CLogDoc::OnUpdateArrayDriveName(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    const model::CArrayDrive* a = node ? ArrayDriveOf(*node) : nullptr;
    const model::CMirrorDrive* m = node ? MirrorDriveOf(*node) : nullptr;
    ui->Enable((a && a->IsConfigAllowed()) || (m && m->IsConfigAllowed()));
}

void CLogDoc::OnUpdateLogDriveName(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    ui->Enable(node && LogicalDriveOf(*node) != nullptr);
}

void CLogDoc::MapNameCommands() {
    RegisterDriveNameDialog();
    MapCommand(ID_HOST_DRIVE_NAME, [this] { OnHostDriveName(); });
    MapCommand(ID_ARRAY_DRIVE_NAME, [this] { OnArrayDriveName(); });
    MapCommand(ID_LOG_DRIVE_NAME, [this] { OnLogDriveName(); });
    MapUpdate(ID_HOST_DRIVE_NAME, [this](CCmdUI* ui) { OnUpdateHostDriveName(ui); });
    MapUpdate(ID_ARRAY_DRIVE_NAME, [this](CCmdUI* ui) { OnUpdateArrayDriveName(ui); });
    MapUpdate(ID_LOG_DRIVE_NAME, [this](CCmdUI* ui) { OnUpdateLogDriveName(ui); });
}

}  // namespace guiconsole
