/*
 * Offers the free target IDs of one channel, or the places for a disk across channels, and hands
 * back the user's choice. Each OnInitDialog fills a vector and then the list in the same order, so
 * the list index that UpdateData fetches in OnOK picks the matching element. Changing one order
 * without the other would return the wrong place. The closing -1 is not listed, and OnOK's range
 * tests leave it out.
 */
#include "guiconsole/shared/hot_plug_dlgs.h"

#include <algorithm>
#include <array>

#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/device_fields.h"
#include "platform/gui/ddx.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

constexpr int kHotPlugIds = 16;

// The IDs 0 to 15 the controller reports free on a channel; all taken when the request fails.
std::array<bool, kHotPlugIds> ReportedFree(model::CController& c, int32_t channel) {
    // Starts all false, so a failed request offers no ID.
    std::array<bool, kHotPlugIds> free{};
    model::FreeIdRecord record;
    record.setChannel(uint8_t(channel));
    record.setIdCount(kHotPlugIds);
    if (!c.GetFreeIds(record)) return free;
    for (int id = 0; id < kHotPlugIds; ++id) free[size_t(id)] = record.IsFree(size_t(id));
    return free;
}

// Entries are (channel << 8) + id, so the shift drops the ID: 517 is channel 2, ID 5.
bool HasChannel(const std::vector<int>& table, int32_t channel) {
    return std::any_of(table.begin(), table.end(), [&](int e) { return (e >> 8) == channel; });
}

}  // namespace

// ---- Hot Plug ID ----

CHotPlugIdDlg::CHotPlugIdDlg(int32_t channel) : CDialog(IDD_HOT_PLUG_ID), m_channel(channel) {}

void CHotPlugIdDlg::DoDataExchange(CDataExchange* dx) { DDX_CBIndex(dx, IDC_HOT_PLUG_LIST, m_listIndex); }

BOOL CHotPlugIdDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_freeIds.clear();
    if (SelectedController) {
        model::CController& c = *SelectedController;
        std::array<bool, kHotPlugIds> free = ReportedFree(c, m_channel);
        // IDs of devices already known on this channel are struck out even if reported free. The
        // range test keeps targetId inside the array.
        for (const model::CDevice& d : c.devices)
            if (d.channel == m_channel && d.targetId >= 0 && d.targetId < kHotPlugIds) free[size_t(d.targetId)] = false;
        for (int id = 0; id < kHotPlugIds; ++id)
            if (free[size_t(id)]) m_freeIds.push_back(id);
    }
    // Nothing to offer: the dialog ends before the list is filled, with m_listIndex at -1 for the
    // caller.
    if (m_freeIds.empty()) {
        m_freeIds.push_back(-1);
        m_listIndex = -1;
        EndDialog(-1);
        return TRUE;
    }
    for (int id : m_freeIds) AddItemString(IDC_HOT_PLUG_LIST, std::to_string(id));
    // Added after the list is filled, so that it does not appear as a choice.
    m_freeIds.push_back(-1);
    SetCurSel(IDC_HOT_PLUG_LIST, 0);
    return TRUE;
}

void CHotPlugIdDlg::OnOK() {
    if (!UpdateData(TRUE)) return;
    // m_listIndex changes here from a list position to an ID. With m_freeIds {3, 5, -1}, position
    // 1 gives 5, while position 2 or no selection gives -1; the dialog still ends with IDOK.
    m_listIndex = m_listIndex >= 0 && size_t(m_listIndex) + 1 < m_freeIds.size() ? m_freeIds[size_t(m_listIndex)] : -1;
    EndDialog(IDOK);
}

// ---- Hot Plug Coordinates ----

CHotPlugCoordDlg::CHotPlugCoordDlg(int32_t channel, int32_t id, bool clusterOnly)
    : CDialog(IDD_HOT_PLUG_COORD), m_channel(channel), m_id(id), m_clusterOnly(clusterOnly) {}

void CHotPlugCoordDlg::DoDataExchange(CDataExchange* dx) { DDX_CBIndex(dx, IDC_HOT_PLUG_LIST, m_listIndex); }

BOOL CHotPlugCoordDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_coordinates.clear();
    // Channel 1 with ID 4 becomes 260. The preset goes in first, so it is the entry selected at
    // the start.
    const int preset = m_channel == -1 ? -1 : (m_channel << 8) + m_id;
    if (preset != -1) m_coordinates.push_back(preset);
    if (SelectedController) {
        model::CController& c = *SelectedController;
        for (const model::CDevice& d : c.devices) {
            const int place = (d.channel << 8) + d.targetId;
            // Takes disks that belong to no logical drive; the preset is left out because it is
            // already listed.
            if (d.IsDisk() && (d.params.logicalDrive() & 0xFFFF) == devfield::kNoLogicalDrive && place != preset)
                m_coordinates.push_back(place);
        }
        const int n = std::min<int>(c.channelCount, int(model::CONTROLLER_CHANNELS));
        for (int ch = 0; ch < n; ++ch) {
            // Bit `ch` of the mask stands for channel `ch`: a mask of 6 lets channels 1 and 2
            // through.
            if (m_clusterOnly && !((c.settings.clusterChannels() >> ch) & 1)) continue;
            if (devfield::IsFibre(c, ch)) {
                // A fibre channel gets a single entry with ID 0, and only if the preset or a disk
                // has not already listed that channel. The IDs are not requested for it.
                if (!HasChannel(m_coordinates, ch)) m_coordinates.push_back(ch << 8);
                continue;
            }
            const std::array<bool, kHotPlugIds> free = ReportedFree(c, ch);
            for (int id = 0; id < kHotPlugIds; ++id)
                if (free[size_t(id)]) m_coordinates.push_back((ch << 8) + id);
        }
    }
    if (m_coordinates.empty()) {
        m_coordinates.push_back(-1);
        EndDialog(-1);
        return TRUE;
    }
    for (int e : m_coordinates) {
        const int ch = e >> 8;
        const bool fibre = SelectedController && devfield::IsFibre(*SelectedController, ch);
        const std::string label = SelectedController ? devfield::ChannelLabel(*SelectedController, ch) : "???";
        CString text;
        // The ID of a fibre place is shown as "*", though the entry still carries a number that
        // OnOK returns.
        text.Format("Channel: %s  ID: %s", label.c_str(), fibre ? "*" : std::to_string(e & 0xFF).c_str());
        AddItemString(IDC_HOT_PLUG_LIST, text);
    }
    m_coordinates.push_back(-1);
    SetCurSel(IDC_HOT_PLUG_LIST, 0);
    return TRUE;
}

void CHotPlugCoordDlg::OnOK() {
    if (!UpdateData(TRUE)) return;
    // Without a valid selection m_channel and m_id keep the values given to the constructor.
    if (m_listIndex >= 0 && size_t(m_listIndex) + 1 < m_coordinates.size()) {
        const int e = m_coordinates[size_t(m_listIndex)];
        // Undoes the packing: 260 gives channel 1 and ID 4.
        m_channel = e >> 8;
        m_id = e & 0xFF;
    }
    EndDialog(IDOK);
}

}  // namespace guiconsole
