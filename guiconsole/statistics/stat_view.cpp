/*
 * Draws the statistics chart, samples the drives on a timer and takes keys and dropped drives. The
 * sampling hint from CStatDoc sets the timer; a tick that yields a sample refreshes the
 * controller, moves the sweep on, samples the entries into the new slot and invalidates strips for
 * OnDraw to paint. Ticks and painting share layout_, sweep_ and charHeight_. A rate needs two
 * readings of the same access, so baselineGeneration_ records which access the baseline came from.
 */
#include "guiconsole/statistics/stat_view.h"

#include <array>
#include <cstdio>
#include <string>

#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/statistics/stat_doc.h"
#include "guiconsole/statistics/stat_ids.h"
#include "model/access_lost.h"
#include "model/controller/controller.h"

namespace guiconsole {
namespace {

constexpr COLORREF kLightGrey = RGB(192, 192, 192);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr int kLabelFontHeight = 10;
constexpr char kLabelFace[] = "Liberation Sans";
// Equals ComputeChartLayout's left edge, client.left + 40, for a client area that starts at 0, so
// the cursor has its place before a layout exists.
constexpr int kInitialSweepX = 40;
// Limits for the arrow keys that keep a step inside the document's ranges: 65536 doubles to
// 131072, 512 halves to 256, and an interval of 59750 rises to 60000.
constexpr int32_t kMaxScaleToDouble = 0x10000;
constexpr int32_t kMinScaleToHalve = 512;
constexpr int32_t kIntervalStep = 250;
constexpr int32_t kMaxIntervalToRaise = 59751;

const char* MeasureText(int32_t measure) {
    return measure == CHART_MEASURE_READ ? "Read" : measure == CHART_MEASURE_WRITE ? "Write" : "All";
}

// A missing data object or format gives nullopt, which the callers treat as a refused drop.
std::optional<DropData> RecordOf(COleDataObject* data, UINT format) {
    if (!data) return std::nullopt;
    const auto bytes = data->GetData(format);
    if (!bytes) return std::nullopt;
    return DecodeDropData(*bytes);
}

std::string DriveText(const model::CController& c, const ChartEntry& e, int32_t index) {
    // Only a device needs the index; the other two kinds are named from the stored number alone.
    if (e.kind == CHART_KIND_DEVICE) return DeviceLegendText(c, index);
    return e.kind == CHART_KIND_LOGICAL ? LogicalDriveText(e.number) : HostDriveText(e.number);
}

}  // namespace

// RegisterClipboardFormat returns the same id for the same name, so the view can find records that
// a drag source offers under kDropDataFormat.
CStatView::CStatView()
    : greyPen_(PS_SOLID, 1, kGrey),
      whitePen_(PS_SOLID, 1, kWhite),
      redPen_(PS_SOLID, 1, kRed),
      dropFormat_(RegisterClipboardFormat(kDropDataFormat)) {
    // The negative height asks for a character height of 10, not a cell height.
    labelFont_.CreateFont(-kLabelFontHeight, FW_NORMAL, false, kLabelFace);
}

bool CStatView::Create(CFrameWnd* frame) {
    if (!CView::Create(frame)) return false;
    // The character height the layout uses, measured once with the label font.
    CBitmap scratch;
    // Declared after the bitmap, so it is destroyed first, while the bitmap selected into it still
    // exists.
    CDC measure;
    if (scratch.CreateBitmap(1, 1) && measure.CreateCompatibleDC(nullptr)) {
        measure.SelectObject(&scratch);
        measure.SelectObject(&labelFont_);
        const int h = measure.GetTextExtent("0").cy;
        // A failed measurement keeps the former height.
        if (h > 0) charHeight_ = h;
    }
    dropTarget_.Register(this);
    return true;
}

CStatDoc* CStatView::GetDocument() const { return dynamic_cast<CStatDoc*>(CView::GetDocument()); }

void CStatView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    // Starts at slot 0 and reads a baseline below, so that the first timer tick has an earlier
    // reading to subtract.
    sweep_ = SweepState{kInitialSweepX, kInitialSweepX, 0};
    baselineGeneration_ = AccessGeneration();
    // A failed read keeps the figures shown.
    if (SelectedController) static_cast<void>(SelectedController->RefreshStatus(true));
}

void CStatView::OnUpdate(CView* sender, intptr_t hint, void* hintObject) {
    // Other hints are left to the base class. For the sampling hint, setting a timer under an id
    // already in use replaces its interval, and a PollInterval of 0 stops sampling.
    if (hint != STAT_HINT_SAMPLING) {
        CView::OnUpdate(sender, hint, hintObject);
        return;
    }
    CStatDoc* doc = GetDocument();
    if (doc && doc->PollInterval > 0) SetTimer(STAT_TIMER_ID, static_cast<UINT>(doc->PollInterval));
    else KillTimer(STAT_TIMER_ID);
}

// With a null dc, as OnTimer passes, the layout uses the character height measured before.
void CStatView::UpdateLayout(CDC* dc) {
    if (dc) {
        dc->SelectObject(&labelFont_);
        const int h = dc->GetTextExtent("0").cy;
        if (h > 0) charHeight_ = h;
    }
    const CStatDoc* doc = GetDocument();
    layout_ = ComputeChartLayout(GetClientRect(), charHeight_, doc ? static_cast<int>(doc->Entries.size()) : 0);
}

void CStatView::OnDraw(CDC* dc) {
    // The order matters. The layout comes first because the drawing below reads it; the
    // backgrounds come before DrawLines, which also puts the colour samples on the legend's white
    // area; and the cursor follows the lines so that it stays on top of them.
    UpdateLayout(dc);
    dc->FillSolidRect(GetClientRect(), kLightGrey);
    const ChartLayout& l = layout_;
    if (l.HasLegend())
        dc->FillSolidRect(CRect{l.legendLeft, l.legendTop, l.legendLeft + l.legendWidth, l.legendTop + l.legendHeight},
                          kWhite);
    DrawFrame(dc);
    DrawAxis(dc);
    DrawLines(dc);
    dc->SelectObject(&redPen_);
    dc->MoveTo(sweep_.sweepX, l.top);
    dc->LineTo(sweep_.sweepX, l.Bottom());
    if (l.HasLegend()) DrawLegend(dc);
}

// Traces a border one pixel outside the plot area: grey up the left side and along the top, then
// white from the point reached, down the right side and back along the bottom.
void CStatView::DrawFrame(CDC* dc) {
    const ChartLayout& l = layout_;
    dc->SelectObject(&greyPen_);
    dc->MoveTo(l.left - 1, l.Bottom() + 1);
    dc->LineTo(l.left - 1, l.top - 1);
    dc->LineTo(l.Right() + 1, l.top - 1);
    dc->SelectObject(&whitePen_);
    dc->LineTo(l.Right() + 1, l.Bottom() + 1);
    dc->LineTo(l.left - 1, l.Bottom() + 1);
}

void CStatView::DrawAxis(CDC* dc) {
    const CStatDoc* doc = GetDocument();
    if (!doc) return;
    dc->SelectObject(&labelFont_);
    dc->SetTextColor(kBlack);
    dc->SetBkColor(kLightGrey);
    dc->SetBkMode(OPAQUE);
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    // Right-aligned, ending two pixels left of the chart, and raised by half a character because
    // label.y is the middle of the text while TA_TOP expects its top.
    for (const AxisLabel& label : AxisLabels(layout_, charHeight_, doc->Scale))
        dc->TextOut(layout_.left - 2, label.y - charHeight_ / 2, label.text);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
}

void CStatView::DrawLines(CDC* dc) {
    const CStatDoc* doc = GetDocument();
    const model::CController* c = SelectedController;
    if (!doc || !c) return;
    const ChartLayout& l = layout_;
    for (size_t i = 0; i < doc->Entries.size(); ++i) {
        const ChartEntry& e = doc->Entries[i];
        // A line whose object is gone is not drawn, yet it keeps its row number i, so the other
        // legend rows do not move.
        if (FindEntryObject(*c, e) < 0) continue;
        CPen pen(e.penStyle, e.penWidth, e.colour);
        dc->SelectObject(&pen);
        // 61 points: point 60 closes the sweep with slot 0's sample.
        std::array<CPoint, kChartSlots + 1> points;
        for (int j = 0; j <= kChartSlots; ++j)
            points[static_cast<size_t>(j)] = {PointX(l, j),
                                              PointY(l, e.samples[static_cast<size_t>(j % kChartSlots)], doc->Scale)};
        dc->Polyline(points.data(), static_cast<int>(points.size()));
        if (l.HasLegend()) {
            // The middle of the row. The colour sample is legendWidth / 20 long, half of the Color
            // column.
            const int y = LegendRowTop(l, charHeight_, static_cast<int>(i)) + (charHeight_ + 1) / 2;
            dc->MoveTo(l.legendLeft + 1, y);
            dc->LineTo(l.legendLeft + l.legendWidth / 20 + 1, y);
        }
        // Takes the local pen out of the dc before the pen is destroyed at the end of the loop
        // body.
        dc->SelectObject(&greyPen_);
    }
}

void CStatView::DrawLegend(CDC* dc) {
    const CStatDoc* doc = GetDocument();
    if (!doc) return;
    dc->SelectObject(&labelFont_);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->SetBkMode(OPAQUE);
    dc->SetTextColor(kBlack);
    dc->SetBkColor(kLightGrey);
    const auto columns = LegendColumns(layout_);
    const char* const headers[] = {"Color", "Drive", "Type", "Last", "Max.", "Retries/Reass."};
    const int headerY = layout_.legendTop - (charHeight_ + 1);
    for (size_t k = 0; k < columns.size(); ++k) dc->TextOut(columns[k], headerY, headers[k]);
    // The headers stand on the grey above legendTop and the rows on the white area, so the opaque
    // text background has to change in between.
    dc->SetBkColor(kWhite);
    for (size_t row = 0; row < doc->Entries.size(); ++row) DrawLegendRow(dc, row);
}

void CStatView::DrawLegendRow(CDC* dc, size_t row) {
    const CStatDoc* doc = GetDocument();
    const model::CController* c = SelectedController;
    const ChartEntry& e = doc->Entries[row];
    const int32_t index = c ? FindEntryObject(*c, e) : -1;
    // An absent object leaves its row blank.
    if (index < 0) return;
    const auto columns = LegendColumns(layout_);
    const int y = LegendRowTop(layout_, charHeight_, static_cast<int>(row));
    dc->SetTextColor(kBlack);
    dc->TextOut(columns[1], y, DriveText(*c, e, index));
    dc->TextOut(columns[2], y, MeasureText(e.measure));
    // The cursor's slot is the one the latest tick sampled, or slot 0 before the first sample.
    dc->TextOut(columns[3], y, std::to_string(e.samples[static_cast<size_t>(sweep_.slot)]));
    dc->TextOut(columns[4], y, std::to_string(e.maximum));
    // SampleEntry fills retries and reassigns for devices only, so the other kinds leave the last
    // column empty.
    if (e.kind != CHART_KIND_DEVICE) return;
    dc->SetTextColor(e.retries != 0 || e.reassigns != 0 ? kRed : kBlack);
    dc->TextOut(columns[5], y, std::to_string(e.retries) + " / " + std::to_string(e.reassigns));
    dc->SetTextColor(kBlack);
}

void CStatView::OnTimer(UINT id) {
    if (id != STAT_TIMER_ID) return;
    CStatDoc* doc = GetDocument();
    model::CController* c = doc ? ControllerForRequest() : nullptr;
    if (!c) return;
    // The new generation is recorded only when the read succeeds; after a failure the next tick
    // comes back here and tries the baseline again.
    if (baselineGeneration_ != AccessGeneration()) {
        // Opened anew: the counters read before belong to the old access, so this tick reads
        // the new baseline and the next one samples.
        if (c->RefreshStatus(true)) baselineGeneration_ = AccessGeneration();
        Invalidate();  // the legend rows drawn empty while the controller was away
        return;
    }
    // A failed refresh may have moved some blocks and not others: no sample from it.
    if (!c->RefreshStatus(false)) {
        // Access opened anew at once gives the next tick its baseline.
        if (model::AccessLost(c->status)) static_cast<void>(ReopenAfterLoss(c->status));
        return;
    }
    const uint32_t elapsed =
        c->stats.words[model::StatisticsBlock::kElapsedWord] - c->prevStats.words[model::StatisticsBlock::kElapsedWord];
    // A reading that follows the last one too closely gives no sample, and the cursor stays: at an
    // interval of 1000 ms, anything under 100 ms elapsed is passed over.
    if (elapsed < static_cast<uint32_t>(doc->PollInterval / 10)) return;
    UpdateLayout(nullptr);
    // The sweep needs the layout just computed, and the samples need the slot it moves to. The
    // entries share this one slot; an entry whose object is gone keeps the old value there.
    const bool wrapped = AdvanceSweep(sweep_, layout_.left, layout_.width);
    for (ChartEntry& e : doc->Entries) SampleEntry(e, sweep_.slot, *c);
    // The strips run from the previous cursor to the new one, so AdvanceSweep must have saved
    // previousSweepX. They are kept in lastStrips_ as well as invalidated.
    lastStrips_ = TickStrips(layout_, sweep_.previousSweepX, sweep_.sweepX, wrapped);
    for (const CRect& r : lastStrips_) InvalidateRect(r);
}

void CStatView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CStatDoc* doc = GetDocument();
    if (doc) {
        switch (nChar) {
            case VK_LEFT:
                // The interval has to be above 250, so the key cannot bring it to 0 and stop the
                // sampling: 300 becomes 50, and 250 stays.
                if (doc->PollInterval > kIntervalStep) {
                    doc->PollInterval -= kIntervalStep;
                    doc->UpdateAllViews(nullptr, STAT_HINT_SAMPLING);
                }
                break;
            case VK_RIGHT:
                // An interval of 0 means sampling is off, and this key does not turn it on.
                if (doc->PollInterval != 0 && doc->PollInterval < kMaxIntervalToRaise) {
                    doc->PollInterval += kIntervalStep;
                    doc->UpdateAllViews(nullptr, STAT_HINT_SAMPLING);
                }
                break;
            case VK_UP:
                if (doc->Scale <= kMaxScaleToDouble) {
                    doc->Scale *= 2;
                    doc->UpdateAllViews(nullptr, STAT_HINT_REPAINT);
                }
                break;
            case VK_DOWN:
                if (doc->Scale >= kMinScaleToHalve) {
                    doc->Scale /= 2;
                    doc->UpdateAllViews(nullptr, STAT_HINT_REPAINT);
                }
                break;
            default: break;
        }
    }
    // Keys go on to the base class whether or not they were used above.
    CView::OnKeyDown(nChar, nRepCnt, nFlags);
}

unsigned CStatView::OnDragEnter(COleDataObject* data, unsigned keyState, CPoint point) {
    return OnDragOver(data, keyState, point);
}

unsigned CStatView::OnDragOver(COleDataObject* data, unsigned keyState, CPoint point) {
    (void)keyState;
    (void)point;
    // Applies the same ChartAcceptsDrop test that AddDroppedDrive makes on the drop, so the cursor
    // shown while dragging and the drop follow one rule.
    const auto record = RecordOf(data, dropFormat_);
    return record && ChartAcceptsDrop(SelectedController, *record) ? DROPEFFECT_LINK : DROPEFFECT_NONE;
}

BOOL CStatView::OnDrop(COleDataObject* data, unsigned effect, CPoint point) {
    (void)effect;
    (void)point;
    // Decoded again, since nothing is kept from the drag; AddDroppedDrive then repeats the
    // acceptance test itself.
    const auto record = RecordOf(data, dropFormat_);
    CStatDoc* doc = GetDocument();
    return record && doc && doc->AddDroppedDrive(record->kind, record->index) ? TRUE : FALSE;
}

}  // namespace guiconsole
