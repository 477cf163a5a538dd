#pragma once
// The base of the statistics windows: where a window lies, its rows, its sample count, the
// status line it saves and puts back, its log file, and the wait between samples.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/controller/controller.h"
#include "textconsole/statistics/stat_log.h"
#include "textconsole/statistics/stat_row.h"
#include "textconsole/twin/text_window.h"

namespace textconsole {

// Kinds of statistics window.
enum StatKind { STAT_PHYSICAL = 0, STAT_LOGICAL = 1, STAT_HOST = 2, STAT_CACHE = 3, STAT_DRIVER = 4 };

inline constexpr size_t kMaxStatRows = 256;
inline constexpr unsigned kSampleStepMs = 100;

// Holds the background's output while a window draws, and writes the screen once at the end
// (batches nest: the outermost one writes).
class FlushBatch {
public:
    FlushBatch();
    ~FlushBatch();
    FlushBatch(const FlushBatch&) = delete;
    FlushBatch& operator=(const FlushBatch&) = delete;
};

class CStatWindow : public twin::CTextWindow {
public:
    // At column 0, row 4 of the background, as wide as it and 5 rows less high.
    explicit CStatWindow(const twin::WindowStyle& style);

    virtual void WriteLogHeader() = 0;
    virtual void WriteLogLine() = 0;
    virtual void WriteLogTrailer() {}
    virtual void ShowStatus() = 0;
    virtual void Start();
    virtual void Stop();
    virtual bool Setup(model::CController& controller, int kind, int period) = 0;
    // Samples until Esc.
    virtual void Run() = 0;

    void SetLogging(bool on) { logging_ = on; }
    bool Logging() const { return logging_; }
    int SampleCount() const { return samples_; }
    const std::string& Title() const { return title_; }
    const std::string& DefaultLogName() const { return defaultLogName_; }
    size_t RowCount() const { return rows_.size(); }
    CStatRow* Row(size_t i) const { return rows_[i].get(); }

protected:
    // Writes `text` to the log. A failure ends logging for this window: the file is closed,
    // the status line says so and M4010 is shown once.
    void Log(std::string_view text);
    // The three header lines every log starts with.
    std::string CommonLogHeader() const;
    // Row 0's time word since the last logged line (which it then becomes).
    uint32_t LoggedInterval();
    // Waits the sample period in 100 ms steps; after each step every waiting key goes to
    // `onKey` (Esc excepted). False when Esc was among them.
    bool WaitForSample(const std::function<void(int)>& onKey = {});
    // The controller and host names of the status line.
    std::string ControllerName() const;
    static std::string HostName();
    // The status line of the cache and driver windows.
    void ShowPlainStatus();
    // The title centred in row 0, in the text colour of scheme 0.
    void PutTitle();
    static uint8_t LabelAttr();

    std::vector<std::unique_ptr<CStatRow>> rows_;
    std::string title_;
    model::CController* controller_ = nullptr;
    int kind_ = 0;
    int period_ = 20;
    int samples_ = 0;
    bool logging_ = false;
    CStatLog log_;
    uint32_t lastLoggedTime_ = 0;
    std::string defaultLogName_;
};

// Asks for the log file name with the window's default in the field; an existing file is
// replaced only when the user says so. None when the user wants no log.
std::optional<std::string> AskLogFileName(const CStatWindow& window);

}  // namespace textconsole
