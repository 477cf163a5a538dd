/*
 * Fills and exchanges three dialogs that each serve one channel number, given at construction. The
 * settings and information dialogs look the channel up on SelectedController when they open, and
 * without a controller or channel record they return early with their fields left as they are. The
 * rescan dialog only collects a choice, all IDs or a single one, which stays in its members for
 * the caller.
 */
#include "guiconsole/physical/channel_dlgs.h"

#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/device_fields.h"
#include "model/controller/record_names.h"
#include "platform/gui/ddx.h"

namespace guiconsole {
namespace {

using namespace devfield;

// 0xFF prints as a dash, 0 as "Off" and other values as "On", so the order of the tests matters:
// 0xFF is nonzero too.
const char* Termination(uint8_t v) { return v == 0xFF ? "-" : v ? "On" : "Off"; }
const char* Connector(uint8_t v) { return v == 0xFF ? "-" : v ? "1" : "0"; }

}  // namespace

std::string ChipName(uint8_t code) { return std::string(model::IoChipName(code)); }

// ---- Channel Settings ----

CChannelSettingsDlg::CChannelSettingsDlg(int32_t channel) : CDialog(IDD_CHANNEL_SETTINGS), m_channel(channel) {}

void CChannelSettingsDlg::DoDataExchange(CDataExchange* dx) {
    DDX_CBIndex(dx, IDC_CHANNEL_ID, m_idIndex);
    DDX_Radio(dx, IDC_TERMINATION_OFF, m_termination);
    DDX_Check(dx, IDC_CLUSTER_CHANNEL, m_clusterChannel);
}

// The base call comes first because its exchange writes the initial members, -1 for no selection,
// to the controls. The controller's values are then set on the controls directly and reach the
// members at the next saving exchange.
BOOL CChannelSettingsDlg::OnInitDialog() {
    for (int id = 0; id <= 7; ++id) AddItemString(IDC_CHANNEL_ID, std::to_string(id));
    CDialog::OnInitDialog();
    const model::CController* c = SelectedController;
    if (!c || !ChannelOf(*c, m_channel)) return TRUE;
    const size_t ch = size_t(m_channel);
    const uint8_t ownId = c->settings.ownId(ch);
    // The list holds 0 to 7 in order, so an ID equals its index; a larger ID leaves nothing
    // selected.
    SetCurSel(IDC_CHANNEL_ID, ownId <= 7 ? ownId : -1);
    if (IsFibre(*c, m_channel) || c->typeCode == 253) {
        for (UINT id : {IDC_TERMINATION_OFF, IDC_TERMINATION_ON, IDC_TERMINATION_AUTO, IDC_CHANNEL_ID})
            EnableDlgItem(id, false);
    } else {
        // The valid flag is tested first: when it is 0 the channel is on auto, whatever
        // terminationOn says.
        SetCheckedRadio(IDC_TERMINATION_OFF, c->settings.channelTerminationValid(ch) == 0 ? 2
                                             : c->settings.terminationOn(ch)              ? 1
                                                                                          : 0);
    }
    const bool cluster =
        c->board.clusterFeatures() && c->settings.settingsVersion() >= model::SettingsBlock::kVersionCluster;
    // One bit per channel: with a mask of 5, channels 0 and 2 are checked and channel 1 is not.
    if (cluster) CheckDlgButton(IDC_CLUSTER_CHANNEL, (c->settings.clusterChannels() >> ch) & 1);
    else EnableDlgItem(IDC_CLUSTER_CHANNEL, false);
    return TRUE;
}

// ---- Channel Info ----

CChannelInfoDlg::CChannelInfoDlg(int32_t channel) : CDialog(IDD_CHANNEL_INFO), m_channel(channel) {}

BOOL CChannelInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const model::CController* c = SelectedController;
    const model::ChannelRecord* r = c ? ChannelOf(*c, m_channel) : nullptr;
    if (!r) return TRUE;
    const size_t ch = size_t(m_channel);
    SetDlgItemText(IDC_CHANNEL_PROCESSOR, ChipName(r->chipCode()));
    SetDlgItemText(IDC_CHANNEL_OWN_ID, std::to_string(c->settings.ownId(ch)));
    const bool fibre = r->kind == model::CHANNEL_KIND_FIBRE;
    SetDlgItemText(IDC_CHANNEL_TYPE, fibre ? "FC" : "SCSI");
    if (fibre) {
        SetDlgItemText(IDC_CHANNEL_NARROW_WIDE, "-/-");
        SetDlgItemText(IDC_CHANNEL_CONNECTORS, "-/-/-/-");
        SetDlgItemText(IDC_CHANNEL_TERMINATION, "-");
        return TRUE;
    }
    SetDlgItemText(IDC_CHANNEL_NARROW_WIDE,
                   std::string(Termination(r->narrowTermination())) + "/" + Termination(r->wideTermination()));
    std::string connectors;
    // Every connector after the first gets a slash in front, so bytes 1, 0 and 0xFF read "1/0/-".
    for (size_t k = 0; k < model::ChannelRecord::kConnectorCount; ++k)
        connectors += std::string(k ? "/" : "") + Connector(r->connector(k));
    SetDlgItemText(IDC_CHANNEL_CONNECTORS, connectors);
    SetDlgItemText(IDC_CHANNEL_TERMINATION, c->settings.channelTerminationValid(ch) == 0 ? "Auto"
                                            : c->settings.terminationOn(ch)              ? "On"
                                                                                         : "Off");
    return TRUE;
}

// ---- Rescan ID(s) ----

CRescanDlg::CRescanDlg(int32_t channel) : CDialog(IDD_RESCAN_IDS), m_channel(channel) {
    MapCommand(IDC_RESCAN_ALL, [this] { OnAllIds(); });
}

void CRescanDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, IDC_RESCAN_ALL, m_allIds);
    DDX_Text(dx, IDC_RESCAN_ID, m_id);
    const bool fibre = SelectedController && IsFibre(*SelectedController, m_channel);
    // The range check runs even while the ID field is disabled. The initial 0 passes it in both
    // ranges.
    DDV_MinMaxInt(dx, m_id, 0, fibre ? 127 : 15);
}

BOOL CRescanDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Set after the base call, whose exchange has just cleared the box from m_allIds. The ID field
    // is disabled to match, as OnAllIds would do for a checked box.
    CheckDlgButton(IDC_RESCAN_ALL, 1);
    EnableDlgItem(IDC_RESCAN_ID, false);
    return TRUE;
}

void CRescanDlg::OnAllIds() { EnableDlgItem(IDC_RESCAN_ID, IsDlgButtonChecked(IDC_RESCAN_ALL) == 0); }

}  // namespace guiconsole
