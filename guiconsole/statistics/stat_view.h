#pragma once
// CStatView: draws the statistics chart of its CStatDoc, samples the selected controller on
// its timer, changes scale and interval with the arrow keys and takes drives dropped on it.

#include <cstdint>
#include <vector>

#include "guiconsole/statistics/chart_layout.h"
#include "guiconsole/statistics/chart_sampling.h"
#include "platform/gui/dc.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/view.h"

namespace guiconsole {

class CStatDoc;

class CStatView : public CView {
public:
    CStatView();

    bool Create(CFrameWnd* frame) override;
    CStatDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, intptr_t hint, void* hintObject) override;
    void OnDraw(CDC* dc) override;
    void OnTimer(UINT id) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

    unsigned OnDragEnter(COleDataObject* data, unsigned keyState, CPoint point) override;
    unsigned OnDragOver(COleDataObject* data, unsigned keyState, CPoint point) override;
    void OnDragLeave() override {}
    BOOL OnDrop(COleDataObject* data, unsigned effect, CPoint point) override;

    const SweepState& Sweep() const { return sweep_; }
    const ChartLayout& Layout() const { return layout_; }
    // The rectangles the last tick repainted (for tests).
    const std::vector<CRect>& LastTickStrips() const { return lastStrips_; }
    // The label font's character height, measured at the last drawing.
    int CharHeight() const { return charHeight_; }

private:
    void UpdateLayout(CDC* dc);
    void DrawFrame(CDC* dc);
    void DrawAxis(CDC* dc);
    void DrawLines(CDC* dc);
    void DrawLegend(CDC* dc);
    void DrawLegendRow(CDC* dc, size_t row);

    CFont labelFont_;
    CPen greyPen_;
    CPen whitePen_;
    CPen redPen_;
    COleDropTarget dropTarget_;
    UINT dropFormat_;
    SweepState sweep_;
    ChartLayout layout_;
    int charHeight_ = 12;
    std::vector<CRect> lastStrips_;
    // The access the statistics baseline was read through (see AccessGeneration).
    uint32_t baselineGeneration_ = 0;
};

}  // namespace guiconsole
