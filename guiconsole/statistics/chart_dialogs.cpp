/*
 * Fills and reads the three chart dialogs and registers their templates. Choices travel between
 * controls and members in DoDataExchange, mostly as list positions rather than values. Add to
 * Chart rebuilds its drive list when the drive type changes and keeps a parallel list of object
 * indices, through which ChosenObject turns the chosen line back into an object of the controller.
 * The templates use the same control ids as the exchange code, so the two must change together.
 */
#include "guiconsole/statistics/chart_dialogs.h"

#include "guiconsole/statistics/chart_entry.h"
#include "guiconsole/statistics/stat_doc.h"
#include "guiconsole/statistics/stat_ids.h"
#include "model/controller/child_index.h"
#include "model/controller/controller.h"
#include "platform/gui/ddx.h"
#include "platform/gui/resources.h"

namespace guiconsole {
namespace {

// The order is fixed: FillDriveList compares the selected position with the CHART_KIND_ values.
constexpr const char* kDriveTypes[] = {"Physical Drive", "Logical Drive", "Host Drive"};
constexpr const char* kColours[] = {"Red", "Green", "Blue", "Yellow", "Magenta", "Light blue", "Brown", "Black"};
// Position 0 is width 1, so a position is one less than the width it stands for. OnWidthChanged
// relies on this, as OnStyleChanged relies on "Solid" coming first in the styles.
constexpr const char* kWidths[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
constexpr const char* kStyles[] = {"Solid", "Dash", "Dot", "DashDot", "DashDotDot"};

// The array size is deduced, so a text added to a table appears without a count to update.
// Emptying the combo first keeps a second filling from doubling the lines.
template <size_t N>
void FillCombo(CDialog& dialog, UINT id, const char* const (&texts)[N]) {
    dialog.ResetItemContent(id);
    for (const char* t : texts) dialog.AddItemString(id, t);
}

}  // namespace

// ---- Add to Chart ----

CAddChartDlg::CAddChartDlg(const model::CController* controller) : CDialog(IDD_ADD_CHART), controller_(controller) {
    // These run when a selection changes. OnInitDialog calls the same methods directly to bring
    // the controls into their first state.
    MapNotify(IDC_CHART_DRIVE_TYPE, ControlNotify::SelChange, [this] { OnDriveTypeChanged(); });
    MapNotify(IDC_CHART_WIDTH, ControlNotify::SelChange, [this] { OnWidthChanged(); });
    MapNotify(IDC_CHART_STYLE, ControlNotify::SelChange, [this] { OnStyleChanged(); });
}

BOOL CAddChartDlg::OnInitDialog() {
    // The fixed lists are filled before the base call, since a position can only be selected once
    // its line exists. The drive list follows it, because FillDriveList reads the type that is
    // selected by then.
    FillCombo(*this, IDC_CHART_DRIVE_TYPE, kDriveTypes);
    FillCombo(*this, IDC_CHART_COLOR, kColours);
    FillCombo(*this, IDC_CHART_WIDTH, kWidths);
    FillCombo(*this, IDC_CHART_STYLE, kStyles);
    driveType = measure = colour = width = style = 0;
    CDialog::OnInitDialog();
    FillDriveList();
    OnWidthChanged();
    OnStyleChanged();
    return TRUE;
}

void CAddChartDlg::DoDataExchange(CDataExchange* dx) {
    DDX_CBIndex(dx, IDC_CHART_DRIVE_TYPE, driveType);
    DDX_CBIndex(dx, IDC_CHART_DRIVE, drive);
    // One number stands for the whole radio group that begins at Read: 0 for Read, 1 for Write and
    // 2 for All, in the order of the template.
    DDX_Radio(dx, IDC_CHART_READ, measure);
    DDX_CBIndex(dx, IDC_CHART_COLOR, colour);
    DDX_CBIndex(dx, IDC_CHART_WIDTH, width);
    DDX_CBIndex(dx, IDC_CHART_STYLE, style);
}

void CAddChartDlg::FillDriveList() {
    ResetItemContent(IDC_CHART_DRIVE);
    objects.clear();
    // Without a controller the list and its map both stay empty, and ChosenObject then finds
    // nothing.
    if (controller_) {
        const int type = GetCurSel(IDC_CHART_DRIVE_TYPE);
        if (type == CHART_KIND_DEVICE) {
            for (size_t i = 0; i < controller_->devices.size(); ++i) {
                if (!controller_->devices[i].IsDisk()) continue;
                AddItemString(IDC_CHART_DRIVE, DeviceChoiceText(*controller_, static_cast<int32_t>(i)));
                objects.push_back(static_cast<int32_t>(i));
            }
        } else if (type == CHART_KIND_LOGICAL) {
            for (size_t i = 0; i < controller_->logicalDrives.size(); ++i) {
                AddItemString(IDC_CHART_DRIVE, LogicalDriveText(controller_->logicalDrives[i].number));
                objects.push_back(static_cast<int32_t>(i));
            }
        } else if (type == CHART_KIND_HOST) {
            for (size_t i = 0; i < controller_->hostDrives.size(); ++i) {
                AddItemString(IDC_CHART_DRIVE, HostDriveText(controller_->hostDrives[i].number));
                objects.push_back(static_cast<int32_t>(i));
            }
        }
    }
    SetCurSel(IDC_CHART_DRIVE, 0);
}

void CAddChartDlg::OnDriveTypeChanged() { FillDriveList(); }

// Together with OnStyleChanged this keeps one of the two at its first line: picking width 3 locks
// the style at Solid, and picking Dash locks the width at 1. Going back to the first line unlocks
// the other.
void CAddChartDlg::OnWidthChanged() { EnableDlgItem(IDC_CHART_STYLE, GetCurSel(IDC_CHART_WIDTH) == 0); }

void CAddChartDlg::OnStyleChanged() { EnableDlgItem(IDC_CHART_WIDTH, GetCurSel(IDC_CHART_STYLE) == 0); }

// Reads the member drive, not the combo, so it reflects the last data exchange. A position outside
// the map gives -1.
int32_t CAddChartDlg::ChosenObject() const {
    const int32_t* object = model::ChildAt(objects, drive);
    return object ? *object : -1;
}

// ---- Remove from Chart ----

CRemoveChartDlg::CRemoveChartDlg(std::vector<Line> lines) : CDialog(IDD_REMOVE_CHART), lines_(std::move(lines)) {}

BOOL CRemoveChartDlg::OnInitDialog() {
    ResetItemContent(IDC_CHART_REMOVE_DRIVE);
    for (const Line& line : lines_) AddItemString(IDC_CHART_REMOVE_DRIVE, line.text);
    // Set before the base call so that the first line is preselected, or none when there are no
    // lines.
    selected = lines_.empty() ? -1 : 0;
    return CDialog::OnInitDialog();
}

void CRemoveChartDlg::DoDataExchange(CDataExchange* dx) { DDX_CBIndex(dx, IDC_CHART_REMOVE_DRIVE, selected); }

// ---- Chart Options ----

CChartOptionsDlg::CChartOptionsDlg() : CDialog(IDD_CHART_OPTIONS) {}

void CChartOptionsDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_CHART_SCALE, scale);
    // Each range check directly follows the exchange of its own field, as a failed check refers to
    // the control exchanged last.
    DDV_MinMaxInt(dx, scale, kMinScale, kMaxScale);
    DDX_Text(dx, IDC_CHART_INTERVAL, interval);
    DDV_MinMaxFloat(dx, interval, 0.0f, 60.0f);
}

// ---- templates ----

void RegisterChartDialogs() {
    // Static, so the table stays alive after this function returns. The true on the Read button
    // starts the radio group that DDX_Radio counts from.
    static const DialogResource dialogs[] = {
        {IDD_ADD_CHART,
         "Add to Chart",
         {{ControlKind::Label, 0, "Drive Type:"},
          {ControlKind::Combo, IDC_CHART_DRIVE_TYPE},
          {ControlKind::Label, 0, "Choose Drive:"},
          {ControlKind::Combo, IDC_CHART_DRIVE},
          {ControlKind::Radio, IDC_CHART_READ, "Read", true},
          {ControlKind::Radio, IDC_CHART_WRITE, "Write"},
          {ControlKind::Radio, IDC_CHART_ALL, "All"},
          {ControlKind::Label, 0, "Color:"},
          {ControlKind::Combo, IDC_CHART_COLOR},
          {ControlKind::Label, 0, "Width:"},
          {ControlKind::Combo, IDC_CHART_WIDTH},
          {ControlKind::Label, 0, "Style:"},
          {ControlKind::Combo, IDC_CHART_STYLE},
          {ControlKind::Button, IDOK, "OK"},
          {ControlKind::Button, IDCANCEL, "Cancel"}}},
        {IDD_REMOVE_CHART,
         "Remove from Chart",
         {{ControlKind::Label, 0, "Choose Drive:"},
          {ControlKind::Combo, IDC_CHART_REMOVE_DRIVE},
          {ControlKind::Button, IDOK, "OK"},
          {ControlKind::Button, IDCANCEL, "Cancel"}}},
        {IDD_CHART_OPTIONS,
         "Chart Options",
         {{ControlKind::Label, 0, "Vertical Maximum (KB/s):"},
          {ControlKind::Edit, IDC_CHART_SCALE},
          {ControlKind::Label, 0, "Interval (seconds):"},
          {ControlKind::Edit, IDC_CHART_INTERVAL},
          {ControlKind::Button, IDOK, "OK"},
          {ControlKind::Button, IDCANCEL, "Cancel"}}},
    };
    resources::RegisterDialogs(dialogs);
}

}  // namespace guiconsole
