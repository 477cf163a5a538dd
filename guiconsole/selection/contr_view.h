#pragma once
// CContrView: the controller selection map. A double click (or Enter on the focus item)
// lists a transport's hosts, connects a host or selects a controller; Tab moves the focus.

#include <optional>
#include <string>

#include "platform/gui/dc.h"
#include "platform/gui/view.h"

namespace guiconsole {

class CContrDoc;
struct ContrItem;

class CContrView : public CScrollView {
public:
    CContrView();

    CContrDoc* GetDocument() const;
    void OnUpdate(CView* sender, intptr_t hint, void* hintObject) override;
    void OnDraw(CDC* dc) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnMouseMove(UINT flags, CPoint point) override;

    // The item under a logical point that can be acted on; -1 for none.
    int ItemAt(CPoint logical) const;
    // Acts on the item of the document's array as a double click on its icon does.
    void ActOn(int itemIndex);

private:
    void DrawItem(CDC* dc, const ContrItem& item, bool focus) const;
    void ActOnTransport(size_t index);
    void ActOnHost(size_t index);
    void ActOnController(size_t index);

    CFont labelFont_;
    CPen connectorPen_;
};

// The label of an item, or nothing when its index lies outside its list now.
std::optional<std::string> ContrItemLabel(const ContrItem& item);

}  // namespace guiconsole
