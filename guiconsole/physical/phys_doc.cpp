/*
 * Keeps the laid-out items of the selected controller in step with its device arrays. BuildLayout
 * computes a fresh layout and replaces the shown one only when they differ. Items refer to devices
 * by index, so DeviceOf and CheckItem compare an item with the controller before it is used again,
 * and CheckItem rebuilds when it no longer fits. The refresh settings are read in the constructor
 * and written back in the destructor.
 */
#include "guiconsole/physical/phys_doc.h"

#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/refresh_settings_dlg.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/win_app.h"

namespace guiconsole {

CPhysDoc::CPhysDoc() {
    ReadRefreshSettings(kPhysRefreshSection, {m_refreshOn, m_refreshOnFocus, m_refreshTime});
    MapCommand(ID_CONFIGURATION_PHYS_REFRESH, [this] { OnRefresh(); });
    MapUpdate(ID_CONFIGURATION_PHYS_REFRESH, [this](CCmdUI* ui) { OnUpdateRefresh(ui); });
    MapControllerCommands();
    MapDiskCommands();
    MapRawCommands();
}

CPhysDoc::~CPhysDoc() { WriteRefreshSettings(kPhysRefreshSection, {m_refreshOn, m_refreshOnFocus, m_refreshTime}); }

BOOL CPhysDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return FALSE;
    if (CDocTemplate* t = GetDocTemplate()) SetTitle(t->GetDocString(CDocTemplate::windowTitle));
    BuildLayout();
    return TRUE;
}

void CPhysDoc::BuildLayout() {
    PhysLayout build;
    if (SelectedController) BuildPhysLayout(*SelectedController, build);
    m_buildWidth = build.width;
    m_buildHeight = build.height;
    // An unchanged layout returns here, which keeps the selection and spares the views an update.
    if (build.items == m_items && m_buildWidth == m_treeWidth && m_buildHeight == m_treeHeight) return;
    if (!m_items.SetSize(build.items.Count())) return;  // the shown layout stays
    // The selection is an index into m_items, so it would point at a different item once the items
    // are replaced.
    m_selected = -1;
    m_treeWidth = m_buildWidth;
    m_treeHeight = m_buildHeight;
    for (size_t i = 0; i < build.items.Count(); ++i) m_items[i] = build.items[i];
    UpdateAllViews(nullptr, 0, nullptr);
}

void CPhysDoc::OnRefresh() { EditRefreshSettings({m_refreshOn, m_refreshOnFocus, m_refreshTime}); }

void CPhysDoc::OnUpdateRefresh(CCmdUI* ui) { ui->Enable(true); }

const PhysItem* CPhysDoc::SelectedItem() const {
    return m_items.InRange(m_selected) ? &m_items[size_t(m_selected)] : nullptr;
}

model::CDevice* CPhysDoc::DeviceOf(const PhysItem& item) const {
    if (!SelectedController || item.index < 0 || size_t(item.index) >= SelectedController->devices.size())
        return nullptr;
    model::CDevice& d = SelectedController->devices[size_t(item.index)];
    // An index can still be in range after the arrays changed but hold another device; the address
    // tells them apart.
    if (d.channel != item.channel || d.targetId != item.targetId || d.lun != item.lun) return nullptr;
    return &d;
}

bool CPhysDoc::CheckItem(const PhysItem& item) {
    bool valid = SelectedController != nullptr;
    if (valid && item.kind == ITEM_CHANNEL) valid = item.index >= 0 && item.index < SelectedController->channelCount;
    else if (valid && item.kind != ITEM_CONTROLLER) valid = DeviceOf(item) != nullptr;
    // The rebuild may overwrite m_items, so after a false answer a pointer obtained from
    // SelectedItem must not be used.
    if (!valid) BuildLayout();
    return valid;
}

}  // namespace guiconsole
