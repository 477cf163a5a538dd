/*
 * Holds the chart's lines, scale and polling interval, and changes them from the menu commands,
 * from dropped drives and from the profile. The constructor maps the commands and loads the
 * settings; the destructor stores them. Entries identify an object by its numbers, and
 * FindEntryObject looks up the index when one is needed. The views learn of a change by a hint:
 * STAT_HINT_REPAINT for a redraw, STAT_HINT_SAMPLING to make CStatView set its timer again.
 */
#include "guiconsole/statistics/stat_doc.h"

#include <algorithm>
#include <string>

#include "guiconsole/shared/app_globals.h"
#include "guiconsole/statistics/chart_dialogs.h"
#include "guiconsole/statistics/stat_ids.h"
#include "model/controller/child_index.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

constexpr int32_t kDefaultScale = 4096;
constexpr int32_t kDefaultPollInterval = 1000;
constexpr int32_t kKindCodeFactor = 256;

std::string DeviceKey(size_t n) { return "Device" + std::to_string(n); }

// The chart keeps a copy of the application's profile, which nothing commits at the end:
// the copy writes at once (turning its batch off writes what it took over).
ProfileFile AppProfile() {
    // Without an application object the profile is opened by a fixed file name.
    CWinApp* app = AfxGetApp();
    ProfileFile profile = app ? app->Profile() : ProfileFile("brimlet+.INI");
    profile.BatchWrites(false);
    return profile;
}

bool IndexInside(uint32_t index, size_t size) { return index < size; }

}  // namespace

bool ChartAcceptsDrop(const model::CController* controller, const DropData& record) {
    if (!controller) return false;
    // The index comes out of a drag record, so it is tested before it subscripts an array, here
    // for IsDisk and in AddDroppedDrive once this has returned true.
    switch (record.kind) {
        case ITEM_DEVICE:
            return IndexInside(record.index, controller->devices.size()) && controller->devices[record.index].IsDisk();
        case ITEM_LOGICAL_DRIVE: return IndexInside(record.index, controller->logicalDrives.size());
        case ITEM_HOST_DRIVE: return IndexInside(record.index, controller->hostDrives.size());
        default: return false;
    }
}

CStatDoc::CStatDoc() : CStatDoc(AppProfile()) {}

// SelectedController has to be set by now, since Load restores no line without it.
CStatDoc::CStatDoc(ProfileFile profile) : profile_(std::move(profile)) {
    MapCommands();
    Load();
}

CStatDoc::~CStatDoc() { Store(); }

void CStatDoc::MapCommands() {
    MapCommand(ID_CHART_OPTIONS, [this] { OnChartOptions(); });
    MapCommand(ID_CHART_ADD, [this] { OnAddToChart(); });
    MapCommand(ID_CHART_REMOVE, [this] { OnRemoveFromChart(); });
}

void CStatDoc::Load() {
    // Clamped into the Options dialog's ranges: a scale of 0 would divide by zero when drawing,
    // a negative interval would reach the timer.
    Scale = std::clamp(profile_.GetInt(kStatSection, "Scale", kDefaultScale), kMinScale, kMaxScale);
    PollInterval = std::clamp(profile_.GetInt(kStatSection, "PollInterval", kDefaultPollInterval), kMinPollInterval,
                              kMaxPollInterval);
    // Keys run from Device0 up to the first empty value. A value that does not parse, such as the
    // "-1" that Store leaves behind, is skipped without ending the loop, and so is a line whose
    // object the selected controller does not have.
    for (size_t n = 0;; ++n) {
        const std::string value = profile_.GetString(kStatSection, DeviceKey(n));
        if (value.empty()) break;
        const auto entry = ParseEntrySettings(value);
        if (!entry || !SelectedController || FindEntryObject(*SelectedController, *entry) < 0) continue;
        Entries.push_back(*entry);
    }
}

void CStatDoc::Store() {
    profile_.WriteInt(kStatSection, "Scale", Scale);
    profile_.WriteInt(kStatSection, "PollInterval", PollInterval);
    // Marks the keys in use with "-1" before the current lines are written, so that a shorter list
    // leaves no old line to be read back. With five keys stored and three entries now, Device0 to
    // Device2 get new settings while Device3 and Device4 stay "-1".
    for (size_t n = 0; !profile_.GetString(kStatSection, DeviceKey(n)).empty(); ++n)
        if (!profile_.Write(kStatSection, DeviceKey(n), "-1")) break;
    for (size_t n = 0; n < Entries.size(); ++n)
        profile_.Write(kStatSection, DeviceKey(n), FormatEntrySettings(Entries[n]));
}

BOOL CStatDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return FALSE;
    SetTitle("Statistics");
    // Makes an attached CStatView start its timer with the loaded interval.
    UpdateAllViews(nullptr, STAT_HINT_SAMPLING);
    return TRUE;
}

void CStatDoc::OnChartOptions() {
    CChartOptionsDlg dialog;
    dialog.scale = Scale;
    dialog.interval = static_cast<float>(PollInterval) / 1000.0f;
    const float shown = dialog.interval;
    if (dialog.DoModal() == IDOK) {
        Scale = dialog.scale;
        // An interval left as shown is not converted back, because the cast truncates: 700 ms is
        // shown as the float nearest 0.7, which lies just below it and would come back as 699.
        if (dialog.interval != shown) {
            // In double precision: a float product would round 0.7 s up to 700 ms.
            PollInterval = static_cast<int32_t>(static_cast<double>(dialog.interval) * 1000.0);
            UpdateAllViews(nullptr, STAT_HINT_SAMPLING);
        }
    }
    UpdateAllViews(nullptr, STAT_HINT_REPAINT);
}

void CStatDoc::OnAddToChart() {
    CAddChartDlg dialog(SelectedController);
    if (dialog.DoModal() != IDOK) return;
    const int32_t object = dialog.ChosenObject();
    if (object < 0 || !SelectedController) return;
    ChartEntry e;
    e.kind = dialog.driveType;
    // The entry takes the chosen object's own numbers, not its index; FindEntryObject turns them
    // back into an index at each later use.
    if (e.kind == CHART_KIND_DEVICE) {
        const model::CDevice* d = model::ChildAt(SelectedController->devices, object);
        if (!d) return;
        e.channel = d->channel;
        e.id = d->targetId;
        e.number = d->lun;
    } else if (e.kind == CHART_KIND_LOGICAL) {
        const model::CLogicalDrive* l = model::ChildAt(SelectedController->logicalDrives, object);
        if (!l) return;
        e.number = l->number;
    } else {
        const model::CHostDrive* h = model::ChildAt(SelectedController->hostDrives, object);
        if (!h) return;
        e.number = h->number;
    }
    e.measure = dialog.measure;
    e.penStyle = dialog.style;
    // The clamp keeps the subscript inside the eight colours; a position of -1 becomes 0.
    e.colour = kAddChartColours[static_cast<size_t>(std::clamp(dialog.colour, 0, 7))];
    // The dialog's value counts from 0, so 0 is a pen one pixel wide.
    e.penWidth = dialog.width + 1;
    Entries.push_back(e);
    UpdateAllViews(nullptr, STAT_HINT_REPAINT);
}

void CStatDoc::OnRemoveFromChart() {
    std::vector<CRemoveChartDlg::Line> lines;
    // One line per entry in the order of Entries, because dialog.selected is used below as a
    // position in Entries. The second value packs kind and index: the logical drive at index 2
    // gives 1 * 256 + 2 = 258. A missing object puts -1 in place of the index.
    for (const ChartEntry& e : Entries) {
        const int32_t index = SelectedController ? FindEntryObject(*SelectedController, e) : -1;
        lines.push_back({EntryChoiceText(SelectedController, e), e.kind * kKindCodeFactor + index});
    }
    CRemoveChartDlg dialog(std::move(lines));
    if (dialog.DoModal() != IDOK) return;
    if (dialog.selected < 0 || static_cast<size_t>(dialog.selected) >= Entries.size()) return;
    Entries.erase(Entries.begin() + dialog.selected);
    UpdateAllViews(nullptr, STAT_HINT_REPAINT);
}

bool CStatDoc::AddDroppedDrive(uint32_t kind, uint32_t index) {
    const model::CController* c = SelectedController;
    // Past this test the index is inside the array of its kind, so the subscripts below need no
    // check, and the last branch can only be a host drive.
    if (!ChartAcceptsDrop(c, DropData{kind, index})) return false;
    ChartEntry e;
    if (kind == ITEM_DEVICE) {
        const model::CDevice& d = c->devices[index];
        e.kind = CHART_KIND_DEVICE;
        e.channel = d.channel;
        e.id = d.targetId;
        e.number = d.lun;
    } else if (kind == ITEM_LOGICAL_DRIVE) {
        e.kind = CHART_KIND_LOGICAL;
        e.number = c->logicalDrives[index].number;
    } else {
        e.kind = CHART_KIND_HOST;
        e.number = c->hostDrives[index].number;
    }
    // The count includes lines added through the dialog. With 12 lines present the palette starts
    // over: 12 % 12 = 0.
    e.colour = ChartPalette[Entries.size() % ChartPalette.size()];
    e.penStyle = 0;
    e.penWidth = 1;
    e.measure = CHART_MEASURE_ALL;
    Entries.push_back(e);
    UpdateAllViews(nullptr, STAT_HINT_REPAINT);
    return true;
}

}  // namespace guiconsole
