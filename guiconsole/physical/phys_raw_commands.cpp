// The physical window's Low-Level IO command (the Execute Command dialog, only with the debug
// switch /UloDebug) and its enclosure commands. None of them sets the busy flag: each only
// runs a modal dialog.
#include "guiconsole/physical/enclosure_list_dlgs.h"
#include "guiconsole/physical/enclosure_slot_dlgs.h"
#include "guiconsole/physical/enclosure_status_dlg.h"
#include "guiconsole/physical/exec_cmd_dlg.h"
#include "guiconsole/physical/phys_doc.h"
#include "guiconsole/shared/app_globals.h"

namespace guiconsole {

// Every command gets a pair: a handler, and an update lambda that enables the menu entry under the
// condition the handler tests again before opening its dialog. Change both together, or an enabled
// entry would do nothing when chosen.
void CPhysDoc::MapRawCommands() {
    MapCommand(ID_LOW_LEVEL_IO, [this] { OnLowLevelIo(); });
    MapUpdate(ID_LOW_LEVEL_IO, [](CCmdUI* ui) { ui->Enable(DebugSwitch == 1); });
    MapCommand(ID_UNMANAGED_ENCLOSURES, [this] { OnUnmanagedEnclosures(); });
    MapUpdate(ID_UNMANAGED_ENCLOSURES, [this](CCmdUI* ui) { ui->Enable(HasUnmanagedEnclosures()); });
    MapCommand(ID_SEP_CONFIGURE_SLOTS, [this] { OnSepConfigureSlots(); });
    MapUpdate(ID_SEP_CONFIGURE_SLOTS, [this](CCmdUI* ui) {
        const PhysItem* item = SelectedItem();
        ui->Enable(item && item->kind == ITEM_ENCLOSURE);
    });
    MapCommand(ID_SES_ENCLOSURE_STATUS, [this] { OnSesEnclosureStatus(); });
    MapUpdate(ID_SES_ENCLOSURE_STATUS, [this](CCmdUI* ui) { ui->Enable(SelectedSesDevice() >= 0); });
    MapCommand(ID_SES_ENCLOSURE_CONFIGURATION, [this] { OnSesEnclosureConfiguration(); });
    MapUpdate(ID_SES_ENCLOSURE_CONFIGURATION, [this](CCmdUI* ui) { ui->Enable(SelectedSesDevice() >= 0); });
}

// Yields the item index only for a selected device whose isEnclosure equals 2. No selection,
// another item kind or a null device gives -1; index 0 is a valid result, so callers compare with
// < 0.
int32_t CPhysDoc::SelectedSesDevice() const {
    const PhysItem* item = SelectedItem();
    if (!item || item->kind != ITEM_DEVICE) return -1;
    const model::CDevice* d = DeviceOf(*item);
    return d && d->isEnclosure == 2 ? item->index : -1;
}

bool CPhysDoc::HasUnmanagedEnclosures() const {
    const PhysItem* item = SelectedItem();
    return item && item->kind == ITEM_CONTROLLER && SelectedController && SelectedController->enclosureCount != 0 &&
           SelectedController->enclosureWord != 0;
}

void CPhysDoc::OnUnmanagedEnclosures() {
    if (!HasUnmanagedEnclosures()) return;
    CEnclosuresDlg dialog;
    dialog.DoModal();
}

// Also called straight from CPhysView::OnKeyDown, where no menu state guards it, so the switch is
// tested here too.
void CPhysDoc::OnLowLevelIo() {
    if (DebugSwitch != 1) return;
    CExecCmdDlg dialog;
    dialog.DoModal();
}

void CPhysDoc::OnSepConfigureSlots() {
    const PhysItem* item = SelectedItem();
    if (!item || item->kind != ITEM_ENCLOSURE) return;
    // The index is handed over before the modal loop starts, and the item pointer is not touched
    // afterwards.
    CSepSlotsDlg dialog(item->index);
    dialog.DoModal();
}

void CPhysDoc::OnSesEnclosureStatus() {
    const int32_t device = SelectedSesDevice();
    if (device < 0) return;
    CEnclosureStatusDlg dialog(device);
    dialog.DoModal();
}

// Opens the same dialog class as OnSepConfigureSlots, but with the index of a device item instead
// of an enclosure item.
void CPhysDoc::OnSesEnclosureConfiguration() {
    const int32_t device = SelectedSesDevice();
    if (device < 0) return;
    CSepSlotsDlg dialog(device);
    dialog.DoModal();
}

}  // namespace guiconsole
