#pragma once
// CLogDoc: the document of the logical configuration window. It turns the configuration of
// the selected controller into LogItem nodes and keeps the window's refresh settings (profile
// section LogRefresh), the selection and the busy flag of the view's and commands' actions.

#include <cstdint>
#include <vector>

#include "guiconsole/logical/log_item.h"
#include "guiconsole/shared/config_rescan.h"
#include "platform/gui/document.h"

namespace model {
class CArrayDrive;
class CController;
class CHostDrive;
class CLogicalDrive;
class CMirrorDrive;
}  // namespace model

namespace guiconsole {

inline constexpr char kLogRefreshSection[] = "LogRefresh";

class CLogDoc : public CDocument, public ConfigurationDocument {
public:
    CLogDoc();
    ~CLogDoc() override;

    BOOL OnNewDocument() override;
    // Rebuilds the tree from SelectedController and, when it differs from the shown one,
    // swaps it in and updates the views.
    void BuildTree();
    void BuildLayout() override { BuildTree(); }
    void OnRefresh();
    void OnUpdateRefresh(CCmdUI* ui);
    // Ctrl+F2 on an array node: offers the array state patch when the controller allows one.
    void OnPatchArrayState();

    // RAID-1 components and replace drive (log_raid1_commands.cpp, log_replace_commands.cpp).
    void OnUpdateAddRaid1Component(CCmdUI* ui);
    void OnAddRaid1Component();
    void OnUpdateRemoveRaid1Component(CCmdUI* ui);
    void OnRemoveRaid1Component();
    // The rule of Replace Drive (hotPlug false) and, after its own check, of Hot Plug: Replace
    // Drive (true).
    void CanReplaceDrive(CCmdUI* ui, bool hotPlug);
    void OnUpdateReplaceDrive(CCmdUI* ui) { CanReplaceDrive(ui, false); }
    void OnReplaceDrive();
    // Expand array and the hot plug commands (log_expand_command.cpp, log_hot_plug_commands.cpp).
    void OnExpandArray();
    void OnUpdateExpandArray(CCmdUI* ui);
    void OnHotPlugReplaceDrive();
    void OnUpdateHotPlugReplaceDrive(CCmdUI* ui);
    void OnHotPlugAddRaid1Component();
    void OnUpdateHotPlugAddRaid1Component(CCmdUI* ui);
    void MapExpandCommands();
    void MapHotPlugCommands();

    // The selected node, null for none.
    const LogItem* SelectedNode() const;
    // The object a node stands for when the controller's array still holds it at the node's
    // index with the node's number; otherwise null.
    model::CLogicalDrive* LogicalDriveOf(const LogItem& node) const;
    model::CMirrorDrive* MirrorDriveOf(const LogItem& node) const;
    model::CArrayDrive* ArrayDriveOf(const LogItem& node) const;
    model::CHostDrive* HostDriveOf(const LogItem& node) const;
    // Whether the node still names its object; when not, the tree is rebuilt.
    bool CheckNode(const LogItem& node);

    // Drive names, parity verify, progress and hot fix commands (log_name_commands.cpp,
    // log_parity_commands.cpp, log_hotfix_commands.cpp).
    void OnHostDriveName();
    void OnArrayDriveName();
    void OnLogDriveName();
    void OnParityVerify();
    void OnRecalculateParity();
    void OnArrayProgress();
    void OnHotFixPoolAccess();
    void OnAddHotFix();
    void OnRemoveHotFix();
    void OnUpdateHostDriveName(CCmdUI* ui);
    void OnUpdateArrayDriveName(CCmdUI* ui);
    void OnUpdateLogDriveName(CCmdUI* ui);
    void OnUpdateParityVerify(CCmdUI* ui);
    void OnUpdateArrayProgress(CCmdUI* ui);
    void OnUpdateHotFixPoolAccess(CCmdUI* ui);
    void OnUpdateAddHotFix(CCmdUI* ui);
    // Host drive commands: Create New, Remove, Properties (log_host_commands.cpp).
    void OnCreateHostDrive();
    void OnRemoveHostDrive();
    void OnHostDriveProperties();
    void OnUpdateCreateHostDrive(CCmdUI* ui);
    void OnUpdateRemoveHostDrive(CCmdUI* ui);
    void OnUpdateHostDriveProperties(CCmdUI* ui);

    LogItemArray m_items;
    LogItemArray m_buildItems;
    int32_t m_treeWidth = 0;
    int32_t m_treeHeight = 0;
    int32_t m_buildWidth = 0;
    int32_t m_buildHeight = 0;
    int32_t m_refreshTime = 30;
    BOOL m_refreshOnFocus = FALSE;
    BOOL m_refreshOn = TRUE;
    uint8_t m_busy = 0;
    int32_t m_selected = -1;

private:
    // Host drive commands (log_host_commands.cpp).
    void MapHostDriveCommands();
    bool EnterMaintenanceForRemove(model::CController& c, const model::CHostDrive& h);
    bool ChangeHostDriveAttributes(model::CController& c, model::CHostDrive& h, bool writeBack, bool tracking,
                                   bool writeBackChanged, bool trackingChanged);

    // One mark per logical drive index: each logical drive starts at most one subtree.
    using ProcessedMarks = std::vector<uint8_t>;

    int32_t AddArrayNode(int32_t arrayIndex, ProcessedMarks& processed, int32_t x, int32_t y);
    int32_t AddRaid1Node(int32_t mirrorIndex, ProcessedMarks& processed, int32_t x, int32_t y);
    int32_t AddLogicalNode(int32_t logicalIndex, ProcessedMarks& processed, int32_t x, int32_t y);
    int32_t AddDeviceNode(int32_t deviceIndex, int32_t x, int32_t y);
    int32_t AddHostDriveNodes(int32_t logicalIndex, int32_t x, int32_t y);
    void AddTailNodes(int32_t y);
    void Append(const LogItem& node) { m_buildItems.Append(node); }
    bool BuildMatchesShown() const;
    // RAID-1 components and replace drive.
    void MapRaid1Commands();
    // Drive names, parity verify, progress and hot fix commands.
    void MapNameCommands();
    void MapParityCommands();
    void MapHotFixCommands();
    // Runs the progress dialog on the selected array (mode 2) or RAID-1 drive (mode 1).
    void RunArrayProgress();
};

}  // namespace guiconsole
