#pragma once
// CView: a window showing a document inside a child frame. CScrollView scrolls a larger
// drawing; mouse points reach the handlers in the view's client (device) coordinates, and Tab
// and Enter reach OnKeyDown like any other key.

#include <cstdint>

#include "platform/gui/wnd.h"

class CDocument;
class CFrameWnd;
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
    QWidget* EventWidget() const override { return canvas_; }

protected:
    void OnPaint() override;

private:
    QScrollArea* area_ = nullptr;
    QWidget* canvas_ = nullptr;
    CSize total_{};
};
