#pragma once
// CView: a window showing a document inside a child frame. CScrollView scrolls a larger
// drawing; mouse points reach the handlers in the view's client (device) coordinates, and Tab
// and Enter reach OnKeyDown like any other key.

#include <cstdint>

#include "platform/gui/wnd.h"

class CDocument;
class CFrameWnd;
class COleDataObject;
class QScrollArea;

class CView : public CWnd {
public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return document_; }
    CFrameWnd* GetParentFrame() const { return frame_; }

    // Creates the view's widget inside its frame.
    virtual bool Create(CFrameWnd* frame);

    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
    virtual void OnUpdate(CView* sender, intptr_t hint, void* hintObject);
    virtual void OnActivateView(bool activate) { (void)activate; }

    // Drops, once a COleDropTarget registered the view (effects as in drag_drop.h).
    virtual unsigned OnDragEnter(COleDataObject* data, unsigned keyState, CPoint point) {
        return OnDragOver(data, keyState, point);
    }
    virtual unsigned OnDragOver(COleDataObject* data, unsigned keyState, CPoint point) {
        (void)data;
        (void)keyState;
        (void)point;
        return 0;
    }
    virtual void OnDragLeave() {}
    virtual BOOL OnDrop(COleDataObject* data, unsigned effect, CPoint point) {
        (void)data;
        (void)effect;
        (void)point;
        return FALSE;
    }

    bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) override;

protected:
    friend class CDocument;
    friend class CDocTemplate;
    void PostNcDestroy() override;

    CDocument* document_ = nullptr;
    CFrameWnd* frame_ = nullptr;
};

class CScrollView : public CView {
public:
    bool Create(CFrameWnd* frame) override;
    void SetScrollSizes(CSize total, CSize page = {}, CSize line = {});
    CSize GetTotalSize() const { return total_; }
    CPoint GetDeviceScrollPosition() const;
    void ScrollToPosition(CPoint logical);
    CPoint ClientPoint(int x, int y) const override;
    CRect GetClientRect() const;
    CPoint ClientToScreen(CPoint client) const override;
    QWidget* EventWidget() const override { return canvas_; }

protected:
    void OnPaint() override;

private:
    QScrollArea* area_ = nullptr;
    QWidget* canvas_ = nullptr;
    CSize total_{};
};
