#pragma once
// CPhysView: draws the PhysItem layout of its CPhysDoc, keeps the selection, opens an item's
// information dialog, offers the Configuration submenus as a popup, starts drags towards the
// statistics chart and re-reads the configuration on its timer, on focus gain and on F5.

#include <cstdint>
#include <vector>

#include "guiconsole/physical/phys_doc.h"
#include "platform/gui/dc.h"
#include "platform/gui/view.h"

class CMDIFrameWnd;

namespace guiconsole {

inline constexpr UINT PHYS_REFRESH_TIMER_ID = 33003;

// The 8 bytes of the drag format: u32 kind, u32 index, little-endian.
std::vector<uint8_t> DropDataBytes(const PhysItem& item);

class CPhysView : public CScrollView {
public:
    CPhysView();

    CPhysDoc* GetDocument() const;

    void OnUpdate(CView* sender, intptr_t hint, void* hintObject) override;
    void OnDraw(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnTimer(UINT id) override;
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;

    // The index of the item whose icon holds the client point, -1 for none.
    int32_t HitTest(CPoint client) const;

private:
    void OpenItem(int32_t index);
    void ShowPopup(int32_t index, CPoint client);
    void SelectNext();
    void ToggleAlarm();
    void DrawItem(CDC& dc, CDC& memory, const PhysItem& item, bool selected, int lineHeight);
    CMDIFrameWnd* MainFrame() const;

    CFont m_font;
    CPen m_pen;
};

}  // namespace guiconsole
