/*
 * Sets up the logical window's document: it loads the refresh settings, maps the commands and
 * builds the first tree. Tree nodes hold no pointers to drives, only a kind, an index and a
 * number, which the lookup methods resolve against SelectedController on each call. Commands can
 * thus run CheckNode on a node before acting on its drive, and a stale node leads to a rebuilt
 * tree.
 */
#include "guiconsole/logical/log_doc.h"

#include "guiconsole/logical/log_resources.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/refresh_settings_dlg.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

// Taking the index as unsigned makes one comparison enough: -1 becomes 4294967295 and gives null
// like any index past the end.
template <class Array>
auto* At(Array& array, uint32_t index) {
    return index < array.size() ? &array[index] : nullptr;
}

}  // namespace

CLogDoc::CLogDoc() {
    ReadRefreshSettings(kLogRefreshSection, {m_refreshOn, m_refreshOnFocus, m_refreshTime});
    MapCommand(ID_CONFIGURATION_LOG_REFRESH, [this] { OnRefresh(); });
    MapUpdate(ID_CONFIGURATION_LOG_REFRESH, [this](CCmdUI* ui) { OnUpdateRefresh(ui); });
    // RAID-1 components and replace drive
    MapRaid1Commands();
    // Drive names, parity verify, progress and hot fix commands.
    MapNameCommands();
    MapParityCommands();
    MapHotFixCommands();
    // Host drive commands.
    MapHostDriveCommands();
    // expand array and hot plug commands
    MapExpandCommands();
    MapHotPlugCommands();
}

// Stores the settings under the section the constructor read them from, so changes made through
// OnRefresh last beyond this document.
CLogDoc::~CLogDoc() { WriteRefreshSettings(kLogRefreshSection, {m_refreshOn, m_refreshOnFocus, m_refreshTime}); }

BOOL CLogDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return FALSE;
    if (CDocTemplate* t = GetDocTemplate()) SetTitle(t->GetDocString(CDocTemplate::windowTitle));
    BuildTree();
    return TRUE;
}

void CLogDoc::OnRefresh() { EditRefreshSettings({m_refreshOn, m_refreshOnFocus, m_refreshTime}); }

void CLogDoc::OnUpdateRefresh(CCmdUI* ui) { ui->Enable(true); }

const LogItem* CLogDoc::SelectedNode() const {
    // The pointer leads into m_items, so it must not be kept across a BuildTree, which may swap
    // the items.
    return m_items.InRange(m_selected) ? &m_items[size_t(m_selected)] : nullptr;
}

model::CLogicalDrive* CLogDoc::LogicalDriveOf(const LogItem& node) const {
    auto* l = node.kind == ITEM_LOGICAL_DRIVE && SelectedController ? At(SelectedController->logicalDrives, node.index)
                                                                    : nullptr;
    // The index alone is not enough, since another drive may have taken the slot after a rescan: a
    // node with index 2 and number 3 gives null once slot 2 holds number 5. The other three
    // lookups apply the same test.
    return l && l->number == node.number ? l : nullptr;
}

model::CMirrorDrive* CLogDoc::MirrorDriveOf(const LogItem& node) const {
    auto* m = node.kind == ITEM_RAID1_DRIVE && SelectedController ? At(SelectedController->mirrorDrives, node.index)
                                                                  : nullptr;
    return m && m->number == node.number ? m : nullptr;
}

model::CArrayDrive* CLogDoc::ArrayDriveOf(const LogItem& node) const {
    auto* a =
        node.kind == ITEM_ARRAY_DRIVE && SelectedController ? At(SelectedController->arrayDrives, node.index) : nullptr;
    return a && a->number == node.number ? a : nullptr;
}

model::CHostDrive* CLogDoc::HostDriveOf(const LogItem& node) const {
    auto* h =
        node.kind == ITEM_HOST_DRIVE && SelectedController ? At(SelectedController->hostDrives, node.index) : nullptr;
    return h && h->number == node.number ? h : nullptr;
}

bool CLogDoc::CheckNode(const LogItem& node) {
    bool valid = false;
    switch (node.kind) {
        case ITEM_LOGICAL_DRIVE: valid = LogicalDriveOf(node) != nullptr; break;
        case ITEM_RAID1_DRIVE: valid = MirrorDriveOf(node) != nullptr; break;
        case ITEM_ARRAY_DRIVE: valid = ArrayDriveOf(node) != nullptr; break;
        case ITEM_HOST_DRIVE: valid = HostDriveOf(node) != nullptr; break;
        case ITEM_NEW_HOST_DRIVE: valid = SelectedController != nullptr; break;
        default: break;  // devices are passive: nothing acts on them
    }
    // The rebuild may replace the item that node refers to, so a caller must not use the node
    // after a false result.
    if (!valid) BuildTree();
    return valid;
}

}  // namespace guiconsole
