#pragma once
// The statistics window of the physical, logical or host drives: a rate ruler above and
// below, one row per drive (as many visible as fit, the rest scrolled in), the TOTAL row.

#include <memory>

#include "textconsole/statistics/stat_row.h"
#include "textconsole/statistics/stat_scale.h"
#include "textconsole/statistics/stat_settings.h"
#include "textconsole/statistics/stat_window.h"

namespace textconsole {

class CDriveStatWindow final : public CStatWindow {
public:
    CDriveStatWindow();

    bool Show() override;
    void Draw() override;
    void WriteLogHeader() override;
    void WriteLogLine() override;
    void ShowStatus() override;
    bool Setup(model::CController& controller, int kind, int period) override;
    void Run() override;

    // Both rulers, every row and the TOTAL row to scale `index`; the window is redrawn.
    void SetScale(int index);
    // The key handling of the sample loop (scrolling and scale keys).
    void HandleKey(int key);

    int FirstVisible() const { return first_; }
    int VisibleCount() const { return visible_; }
    int ScaleIndex() const { return top_ ? top_->ScaleIndex() : RateScaleIndex; }
    const CTotalStatRow* Total() const { return total_.get(); }
    const CStatRwRow* DriveRow(size_t i) const { return static_cast<const CStatRwRow*>(rows_[i].get()); }

private:
    int RowsBelow() const;
    // Shows the rows from `first` on at the visible places.
    void ScrollTo(int first);
    void DrawMarkers();
    int32_t RowPlace(int slot) const;

    std::unique_ptr<CStatScale> top_;
    std::unique_ptr<CStatScale> bottom_;
    std::unique_ptr<CTotalStatRow> total_;
    int first_ = 0;
    int visible_ = 1;
};

}  // namespace textconsole
