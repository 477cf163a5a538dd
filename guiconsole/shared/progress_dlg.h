#pragma once
// The Progress Information dialog: watches a surface check (mode 0), a RAID-1 build (1), the
// operation running on an array drive (2) or an expansion or build after an expand command
// (3), polling once a second. It keeps the identity of the watched object, not a pointer, and
// looks it up at each poll: a rescan may rebuild the arrays while it is open.

#include <cstdint>
#include <string>

#include "access/result_code.h"
#include "platform/gui/dialog.h"
#include "platform/gui/time_text.h"

namespace guiconsole {

inline constexpr UINT IDD_PROGRESS = 125;
inline constexpr UINT IDC_PROGRESS_BAR = 1066;
inline constexpr UINT IDC_PROGRESS_ELAPSED = 1068;
inline constexpr UINT IDC_PROGRESS_ESTIMATED = 1069;
inline constexpr UINT IDC_PROGRESS_PERCENT = 1070;
inline constexpr UINT IDC_PROGRESS_CLOSE = 1215;
inline constexpr UINT PROGRESS_TIMER_ID = 33001;

inline constexpr int32_t PROGRESS_RESULT_ABORT_FAILED = -1;
inline constexpr int32_t PROGRESS_RESULT_CANCELLED = -2;
inline constexpr int32_t PROGRESS_RESULT_CLOSED = -3;
inline constexpr int32_t PROGRESS_DISABLE_CLOSE = 0x80;

// Seconds as hours:minutes:seconds; the hours are not wrapped at a day.
std::string ElapsedText(int64_t seconds);
// The expected total time from the start to 100 %.
int64_t EstimateSeconds(int startPercent, int percent, int64_t elapsed);

class CProgressDlg : public CDialog {
public:
    CProgressDlg();
    ~CProgressDlg() override;

    // The object to watch: a disk by its place, a drive by its number.
    void WatchDevice(int32_t channel, int32_t targetId, int32_t lun);
    void WatchMirrorDrive(uint16_t number);
    void WatchArrayDrive(uint16_t number);

    BOOL OnInitDialog() override;
    void OnTimer(UINT id) override;
    void OnCancel() override;
    void OnClose() override;
    void OnDestroy() override;
    void OnCloseButton();

    std::string m_operationName;
    int32_t m_mode = 0;
    int32_t m_arrayOperation = 0;
    int32_t m_result = PROGRESS_RESULT_CLOSED;  // nothing learned yet: never "finished without errors"
    std::string m_percentText;
    std::string m_elapsedText;
    std::string m_estimatedText;
    int32_t m_lastPercent = 0;
    CTime m_startTime;
    int32_t m_startPercent = 0;
    UINT m_timerId = 0;
    // The window closed because the controller stopped answering (said once): the work was
    // left running on it.
    bool m_accessLost = false;

private:
    enum class Answer { Running, Ended, Gone };
    struct Poll {
        Answer answer = Answer::Gone;
        int32_t percent = 0;
        int32_t result = 1;
        ctrlaccess::ResultCode status = 0;  // of the watched object after the poll
    };
    Poll Query(int32_t operation, int32_t mode);
    Poll QueryDevice(int32_t mode);
    Poll QueryMirror();
    bool FindOperation(Poll& poll);
    bool FollowBuildAfterExpansion();
    static bool LostAccess(const Poll& poll);
    void EndWithLoss(ctrlaccess::ResultCode status);
    void EndWith(int32_t result, int code);
    void ShowTexts(int32_t percent);

    int32_t channel_ = -1, targetId_ = -1, lun_ = -1;
    int32_t driveNumber_ = -1;
    int64_t estimate_ = -1;
};

}  // namespace guiconsole
