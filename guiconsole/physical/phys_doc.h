#pragma once
// CPhysDoc: the document of the physical configuration window. It lays out the hardware of
// the selected controller as PhysItems and keeps the window's refresh settings (profile
// section PhysRefresh), the selection and the busy flag of the view's and commands' actions.

#include <cstdint>

#include "guiconsole/physical/phys_item.h"
#include "guiconsole/physical/phys_layout.h"
#include "guiconsole/shared/busy_flag.h"
#include "guiconsole/shared/config_rescan.h"
#include "platform/gui/document.h"

namespace model {
class CDevice;
}

namespace guiconsole {

inline constexpr UINT ID_CONFIGURATION_PHYS_REFRESH = 32817;
inline constexpr UINT ID_LOW_LEVEL_IO = 32823;
inline constexpr UINT ID_SEP_CONFIGURE_SLOTS = 32826;
inline constexpr UINT ID_SES_ENCLOSURE_STATUS = 32827;
inline constexpr UINT ID_SES_ENCLOSURE_CONFIGURATION = 32828;
inline constexpr UINT ID_UNMANAGED_ENCLOSURES = 32830;
inline constexpr char kPhysRefreshSection[] = "PhysRefresh";

class CPhysDoc : public CDocument, public ConfigurationDocument {
public:
    CPhysDoc();
    ~CPhysDoc() override;

    BOOL OnNewDocument() override;
    // Rebuilds the layout from SelectedController and updates the views when it changed.
    void BuildLayout() override;
    void OnRefresh();
    void OnUpdateRefresh(CCmdUI* ui);

    // The selected item, null for none.
    const PhysItem* SelectedItem() const;
    // The device an item stands for when the controller's array still holds it at the item's
    // index; otherwise null (the arrays changed since the layout was built).
    model::CDevice* DeviceOf(const PhysItem& item) const;
    // Whether the item still names what the controller holds; when not, the layout is rebuilt.
    bool CheckItem(const PhysItem& item);

    // Controller and channel commands (phys_ctrl_commands.cpp, phys_firmware_command.cpp).
    void OnControllerSettings();
    void OnSaveInformation();
    void OnSilenceAlarm();
    void OnFlashFirmware();
    void OnChannelSettings();
    void OnRescanIds();
    void OnHotPlugAddDisk();
    void OnUpdateSilenceAlarm(CCmdUI* ui);
    void OnUpdateFlashFirmware(CCmdUI* ui);
    void OnUpdateHotPlugAddDisk(CCmdUI* ui);
    // Disk commands (phys_disk_commands.cpp).
    void OnScsiParameters();
    void OnFormatDisk();
    void OnCheckSurface();
    void OnDiskProgress();
    void OnDeinitializeDisk();
    void OnLockDisk();
    void OnUnlockDisk();
    // The device of the selected item while the controller still holds it; else null.
    model::CDevice* SelectedDevice();
    bool SelectedKindIs(uint32_t kind) const;
    // Low-Level IO and the enclosure commands (phys_raw_commands.cpp).
    void OnLowLevelIo();
    void OnUnmanagedEnclosures();
    bool HasUnmanagedEnclosures() const;
    void OnSepConfigureSlots();
    void OnSesEnclosureStatus();
    void OnSesEnclosureConfiguration();
    // The device index of the selected item when it is an enclosure-services device, else -1.
    int32_t SelectedSesDevice() const;

    PhysItemArray m_items;
    PhysItemArray m_buildItems;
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
    void MapControllerCommands();
    void MapDiskCommands();
    void MapRawCommands();
};

// Sets the document's busy flag for its lifetime and puts back what it was on every way out
// (a double click arrives while the press's drag still waits for the mouse).
class BusyScope : public BusyFlagScope {
public:
    explicit BusyScope(CPhysDoc& doc) : BusyFlagScope(doc.m_busy) {}
};

}  // namespace guiconsole
