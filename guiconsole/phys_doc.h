#pragma once
// CPhysDoc: the document of the physical configuration window. It lays out the hardware of
// the selected controller as PhysItems and keeps the window's refresh settings (profile
// section PhysRefresh), the selection and the busy flag of the view's and commands' actions.

#include <cstdint>

#include "guiconsole/config_rescan.h"
#include "guiconsole/phys_item.h"
#include "guiconsole/phys_layout.h"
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
    void MapRawCommands();
};

// Sets the document's busy flag for its lifetime and puts back what it was on every way out
// (a double click arrives while the press's drag still waits for the mouse).
class BusyScope {
public:
    explicit BusyScope(CPhysDoc& doc) : doc_(doc), previous_(doc.m_busy) { doc_.m_busy = 1; }
    ~BusyScope() { doc_.m_busy = previous_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    CPhysDoc& doc_;
    uint8_t previous_;
};

}  // namespace guiconsole
