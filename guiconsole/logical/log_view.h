#pragma once
// CLogView: draws the LogItem tree of its CLogDoc, keeps the selection, opens a node's
// information dialog, offers the node's Configuration submenu as a popup, starts drags towards
// the statistics chart and re-reads the configuration on its timer (while it has the focus),
// on focus gain and on F5.

#include <cstdint>

#include "guiconsole/logical/log_doc.h"
#include "platform/gui/dc.h"
#include "platform/gui/view.h"

class CMDIFrameWnd;

namespace guiconsole {

inline constexpr UINT LOG_REFRESH_TIMER_ID = 33004;

class CLogView : public CScrollView {
public:
    CLogView();

    CLogDoc* GetDocument() const;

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

    // The index of the first non-passive node whose icon holds the client point, -1 for none.
    int32_t HitTest(CPoint client) const;

private:
    void OpenNode(int32_t index);
    void ShowPopup(int32_t index, CPoint client);
    void SelectNext();
    CMDIFrameWnd* MainFrame() const;

    CFont m_font;
    CPen m_pen;
};

}  // namespace guiconsole
