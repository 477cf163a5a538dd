// The commands of the physical window on the controller and on a channel: controller settings,
// save information, silence, channel settings, rescan IDs and hot plug of a new disk. Every
// library failure is reported; nothing is claimed that did not happen.

#include <array>
#include <string>

#include "guiconsole/physical/channel_dlgs.h"
#include "guiconsole/physical/ctrl_settings_dlg.h"
#include "guiconsole/physical/phys_commands.h"
#include "guiconsole/physical/phys_doc.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/device_fields.h"
#include "guiconsole/shared/file_error.h"
#include "guiconsole/shared/hot_plug_dlgs.h"
#include "guiconsole/shared/hot_plug_prompt.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/message_box.h"
#include "platform/gui/time_text.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

constexpr char kReportTitle[] = "Varno(r) Zarvex Plus - Version 3.01";
// The dialog's termination choice that stands for automatic; 0 and 1 are passed on as they are.
constexpr uint8_t kTerminationAuto = 2;

// A channel's triple as the settings block holds it: own id, termination valid, termination.
void PutCurrentTriple(const model::CController& c, size_t ch, model::SettingsRecord& record) {
    record.setOwnId(ch, c.settings.ownId(ch));
    record.setTerminationValid(ch, c.settings.channelTerminationValid(ch));
    record.setTermination(ch, c.settings.terminationOn(ch) ? model::SETTINGS_TERMINATION_BIT : 0);
}

// The options from the controller, every channel's triple as it stands.
bool ReadSettingsRecord(model::CController& c, model::SettingsRecord& record) {
    // The controller's answer goes in first and the channel triples are laid over it. After a
    // failure the record must not be sent, as it may not hold the controller's options.
    if (!c.GetSettings(record)) return false;
    // Bounded twice: by the number of channels the controller has and by the number the model has
    // room for.
    for (size_t ch = 0; int32_t(ch) < c.channelCount && ch < model::CONTROLLER_CHANNELS; ++ch)
        PutCurrentTriple(c, ch, record);
    return true;
}

void Report(const model::CController& c) { ReportLibraryError(c.status); }

bool OnCluster(model::CHostDrive& h) {
    uint8_t on = 0;
    // A failed query counts as not being on a cluster channel.
    return h.IsOnClusterChannel(on) && on != 0;
}

}  // namespace

void CPhysDoc::OnControllerSettings() {
    model::CController* c = SelectedController;
    if (!c) return;
    BusyScope busy(*this);
    CCtrlSettingsDlg dialog;
    if (dialog.DoModal() != IDOK) return;
    // Only a warning: the settings are still written after it.
    if (dialog.m_bios == 0) AfxMessageBox(GetMessageText("M5027"), MB_OK | MB_ICONEXCLAMATION);
    CWaitCursor wait;
    // The cache mode is a separate call from the settings block. Its failure is reported, and the
    // block is written all the same.
    if (!c->SetCacheMode(dialog.m_cache == 1, dialog.m_delayedWrite == 1)) Report(*c);
    model::SettingsRecord record;
    const bool read = ReadSettingsRecord(*c, record);
    if (read) {
        record.setBiosMode(dialog.BiosModeByte(*c));
        record.setBiosWarningLevel(dialog.WarningLevelByte(*c));
        record.setBiosDrives(dialog.BiosDrivesByte(*c));
        record.setMemoryTest(dialog.MemoryTestByte(*c));
    }
    // Without the controller's options nothing is written: they would go back as zeros.
    if (!read || !c->SetSettings(record)) Report(*c);
    // Set whatever the calls returned, since one of them may have succeeded when the other failed.
    c->flags |= model::CONTROLLER_CONFIG_CHANGED;
}

void CPhysDoc::OnSaveInformation() {
    model::CController* c = SelectedController;
    if (!c) return;
    BusyScope busy(*this);
    CFileDialog dialog(FALSE, "txt", "noxsave", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "Text Files (*.txt)|*.txt||");
    if (dialog.DoModal() != IDOK) return;
    CWaitCursor wait;
    std::string why;
    // A failure has two sources. Text in `why` is shown as a save error; when it is empty, the
    // reason is the controller's status.
    if (c->WriteReport(dialog.GetPathName(), kReportTitle, {}, &why)) return;
    if (why.empty()) Report(*c);
    else ShowSaveError(why);
}

void CPhysDoc::OnSilenceAlarm() {
    model::CController* c = SelectedController;
    if (!c) return;
    BusyScope busy(*this);
    if (!c->SetAlarm(false)) return Report(*c);
    AfxMessageBox(GetMessageText("M2008"), MB_OK | MB_ICONEXCLAMATION);
}

void CPhysDoc::OnChannelSettings() {
    model::CController* c = SelectedController;
    const PhysItem* item = SelectedItem();
    // CheckItem is asked before the item's index is used as a channel number.
    if (!c || !item || !CheckItem(*item)) return;
    const int32_t channel = item->index;
    const size_t ch = size_t(channel);
    BusyScope busy(*this);
    CChannelSettingsDlg dialog(channel);
    if (dialog.DoModal() != IDOK) return;
    CWaitCursor wait;
    model::SettingsRecord record;
    // The block covers all channels, so it is read whole, changed for this channel alone and sent
    // back. A failure here is reported and does not stop the cluster step below.
    if (ReadSettingsRecord(*c, record)) {
        // A negative choice leaves the channel's present value in the record.
        if (dialog.m_idIndex >= 0) record.setOwnId(ch, uint8_t(dialog.m_idIndex));
        if (dialog.m_termination >= 0) {
            // Auto is a termination the controller is told not to keep as set: valid byte 0.
            const bool automatic = dialog.m_termination == kTerminationAuto;
            record.setTerminationValid(ch, automatic ? 0 : 1);
            // Choice 2 gives valid 0 and termination 1, choice 1 gives 1 and 1, and choice 0 gives
            // 1 and 0.
            record.setTermination(ch, automatic ? 1 : uint8_t(dialog.m_termination));
        }
        if (!c->SetSettings(record)) Report(*c);
    } else {
        Report(*c);
    }
    std::array<bool, model::CONTROLLER_CHANNELS> cluster{};
    // One bit for each channel, lowest first: a value of 5 means channels 0 and 2.
    // SetClusterChannels takes the full set, so the other channels must be passed on unchanged.
    for (size_t i = 0; i < cluster.size(); ++i) cluster[i] = (c->settings.clusterChannels() >> i) & 1;
    if (ch < cluster.size()) cluster[ch] = dialog.m_clusterChannel != 0;
    std::vector<bool> before;
    // Has to be recorded before SetClusterChannels, because the loop after it finds the affected
    // drives by comparing old and new membership.
    for (model::CHostDrive& h : c->hostDrives) before.push_back(OnCluster(h));
    if (!c->SetClusterChannels(cluster)) Report(*c);
    // Only drives that came onto or left a cluster channel change: a user's write-through
    // elsewhere stays.
    for (size_t i = 0; i < c->hostDrives.size() && i < before.size(); ++i) {
        model::CHostDrive& h = c->hostDrives[i];
        const bool now = OnCluster(h);
        if (now == before[i]) continue;
        // A drive that came onto a cluster channel has write-back turned off; one that left has it
        // turned on. A failure on one drive is reported and the loop goes on to the next.
        if (!h.SetWriteBack(!now, false)) ReportLibraryError(h.status);
    }
    c->flags |= model::CONTROLLER_CONFIG_CHANGED;
}

void CPhysDoc::OnRescanIds() {
    model::CController* c = SelectedController;
    const PhysItem* item = SelectedItem();
    if (!c || !item || !CheckItem(*item)) return;
    const int32_t channel = item->index;
    BusyScope busy(*this);
    CRescanDlg dialog(channel);
    if (dialog.DoModal() != IDOK) return;
    CWaitCursor wait;
    // Scans either the whole channel or the single ID chosen in the dialog.
    const bool ok = dialog.m_allIds ? c->RescanChannel(channel, true) : c->RescanId(channel, dialog.m_id, true);
    // No return here: the documents are rebuilt after a failed rescan too.
    if (!ok) Report(*c);
    // The controller's arrays were rebuilt: no document may keep indices into the old ones.
    RebuildConfigurationDocuments();
}

void CPhysDoc::OnHotPlugAddDisk() {
    model::CController* c = SelectedController;
    const PhysItem* item = SelectedItem();
    if (!c || !item || !CheckItem(*item)) return;
    const int32_t channel = item->index;
    const bool fibre = devfield::IsFibre(*c, channel);
    // Read once, so that the start and the prompt work with the same value even if the switch
    // changes in between.
    const bool lock = LockSwitch != 0;
    BusyScope busy(*this);
    int32_t id = 0;
    // On a fibre channel no ID is asked for, and the procedure runs with ID 0.
    if (!fibre) {
        CHotPlugIdDlg dialog(channel);
        if (dialog.DoModal() != IDOK || dialog.m_listIndex < 0) return;
        id = dialog.m_listIndex;  // OK turned the list position into the ID
    }
    bool started = false;
    {
        // The inner block ends the wait cursor before the prompt or an error message appears.
        CWaitCursor wait;
        started = c->HotPlugStart(channel, id, -1, false, lock);
    }
    if (!started) return Report(*c);
    // From here on the procedure has been started, so leaving without adding the disk must go
    // through HotPlugResume. A failed start returns above without it.
    if (!HotPlugPrompt(*c, channel, id, lock)) {
        c->HotPlugResume();
        return;
    }
    CWaitCursor wait;
    model::HotPlugAddRecord record;
    record.channel = channel;
    record.targetId = id;
    record.maintenance = true;  // a plain disk: the drive the procedure makes is taken away again
    record.rescan = true;
    record.value = 2;
    // A failure is reported, and the documents are rebuilt in either case.
    if (!c->HotPlugAddDisk(record)) Report(*c);
    RebuildConfigurationDocuments();
}

// ---- update rules ----

bool CPhysDoc::SelectedKindIs(uint32_t kind) const {
    const PhysItem* item = SelectedItem();
    return item && item->kind == kind;
}

void CPhysDoc::OnUpdateSilenceAlarm(CCmdUI* ui) {
    bool on = false;
    // A failed query turns the command off, whatever the call left in `on`. Without a controller
    // it is off as well.
    if (SelectedController && !SelectedController->GetAlarm(on)) on = false;
    ui->Enable(on);
}

void CPhysDoc::OnUpdateFlashFirmware(CCmdUI* ui) { ui->Enable(AdminSwitch == 1 && SelectedKindIs(ITEM_CONTROLLER)); }

void CPhysDoc::OnUpdateHotPlugAddDisk(CCmdUI* ui) {
    // With no host selected this is false, and the command then depends on AdminSwitch alone.
    const bool local = SelectedHost && SelectedHost->info.remoteTransport == 0;
    ui->Enable(SelectedKindIs(ITEM_CHANNEL) && (AdminSwitch == 1 || local));
}

void CPhysDoc::MapControllerCommands() {
    MapCommand(ID_PHYS_CONTROLLER_SETTINGS, [this] { OnControllerSettings(); });
    MapCommand(ID_PHYS_SAVE_INFORMATION, [this] { OnSaveInformation(); });
    MapCommand(ID_PHYS_SILENCE_ALARM, [this] { OnSilenceAlarm(); });
    MapCommand(ID_PHYS_FLASH_FIRMWARE, [this] { OnFlashFirmware(); });
    MapCommand(ID_PHYS_CHANNEL_SETTINGS, [this] { OnChannelSettings(); });
    MapCommand(ID_PHYS_RESCAN_IDS, [this] { OnRescanIds(); });
    MapCommand(ID_PHYS_HOT_PLUG_ADD_DISK, [this] { OnHotPlugAddDisk(); });
    // These two rules are shared by the commands that need nothing beyond the right kind of item
    // being selected.
    auto controller = [this](CCmdUI* ui) { ui->Enable(SelectedKindIs(ITEM_CONTROLLER)); };
    auto channel = [this](CCmdUI* ui) { ui->Enable(SelectedKindIs(ITEM_CHANNEL)); };
    MapUpdate(ID_PHYS_CONTROLLER_SETTINGS, controller);
    MapUpdate(ID_PHYS_SAVE_INFORMATION, controller);
    MapUpdate(ID_PHYS_SILENCE_ALARM, [this](CCmdUI* ui) { OnUpdateSilenceAlarm(ui); });
    MapUpdate(ID_PHYS_FLASH_FIRMWARE, [this](CCmdUI* ui) { OnUpdateFlashFirmware(ui); });
    MapUpdate(ID_PHYS_CHANNEL_SETTINGS, channel);
    MapUpdate(ID_PHYS_RESCAN_IDS, channel);
    MapUpdate(ID_PHYS_HOT_PLUG_ADD_DISK, [this](CCmdUI* ui) { OnUpdateHotPlugAddDisk(ui); });
}

}  // namespace guiconsole
