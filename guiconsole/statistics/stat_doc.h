#pragma once
// CStatDoc: the statistics chart's entries, its vertical scale and sampling interval, kept in
// profile section "Statistics" (read when the document is made, written when it goes).

#include <cstdint>
#include <vector>

#include "guiconsole/shared/drop_data.h"
#include "guiconsole/statistics/chart_entry.h"
#include "platform/gui/document.h"
#include "platform/gui/profile_file.h"

namespace guiconsole {

inline constexpr char kStatSection[] = "Statistics";
inline constexpr int32_t kMinScale = 256;
inline constexpr int32_t kMaxScale = 131072;
inline constexpr int32_t kMinPollInterval = 0;
inline constexpr int32_t kMaxPollInterval = 60000;

// Update hints: repaint, restart sampling.
inline constexpr intptr_t STAT_HINT_REPAINT = 0;
inline constexpr intptr_t STAT_HINT_SAMPLING = 1;

// Whether the chart takes a dragged record: a logical or host drive, or a disk, of the
// selected controller, by an index inside its array.
bool ChartAcceptsDrop(const model::CController* controller, const DropData& record);

class CStatDoc : public CDocument {
public:
    // With the application's profile.
    CStatDoc();
    explicit CStatDoc(ProfileFile profile);
    ~CStatDoc() override;

    BOOL OnNewDocument() override;
    void OnChartOptions();
    void OnAddToChart();
    void OnRemoveFromChart();
    // An entry for a dropped drive; false (nothing added) for a record the chart refuses.
    bool AddDroppedDrive(uint32_t kind, uint32_t index);

    std::vector<ChartEntry> Entries;
    int32_t Scale = 4096;
    int32_t PollInterval = 1000;

private:
    void Load();
    void Store();
    void MapCommands();

    ProfileFile profile_;
};

}  // namespace guiconsole
