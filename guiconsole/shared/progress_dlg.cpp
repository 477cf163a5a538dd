#include "guiconsole/shared/progress_dlg.h"

#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/library_error.h"
#include "model/abs_codes.h"
#include "model/access_lost.h"
#include "model/drives/array_record.h"
#include "model/fixed_text.h"
#include "platform/gui/message_box.h"

namespace guiconsole {
namespace {

model::CArrayDrive* ArrayDrive(int32_t number) {
    if (!SelectedController || number < 0) return nullptr;
    const int32_t i = SelectedController->FindArrayDrive(uint16_t(number));
    return i < 0 ? nullptr : &SelectedController->arrayDrives[size_t(i)];
}

// The result word of a poll the controller did not answer: never "finished without errors".
constexpr int32_t kUnansweredResult = 1;

const char* const kArrayOperationNames[] = {"Parity Verify", "Array Expand", "Array Build", "Array Rebuild"};

// An array operation that ended with the array in a failed state (a disk lost during it):
// once the window is closed, how the work ended and what the array is now, with the state
// and level texts the windows show.
void ReportFailedState(int32_t number, const std::string& operation) {
    model::CArrayDrive* a = ArrayDrive(number);
    if (!a || !a->Refresh() || !a->record.InAFailedState()) return;
    CString text;
    text.Format("%s stopped.\nArray Drive %d is %s (%s).", operation.c_str(), int(number),
                std::string(model::FixedTextView(a->stateText)).c_str(),
                std::string(model::FixedTextView(a->levelText)).c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

std::string ElapsedText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    CString s;
    s.Format("%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
             static_cast<long long>(seconds % 60));
    return s;
}

int64_t EstimateSeconds(int startPercent, int percent, int64_t elapsed) {
    if (percent <= startPercent) return -1;
    return int64_t(100 - startPercent) * elapsed / (percent - startPercent);
}

CProgressDlg::CProgressDlg() : CDialog(IDD_PROGRESS) {
    MapCommand(IDC_PROGRESS_CLOSE, [this] { OnCloseButton(); });
}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::WatchDevice(int32_t channel, int32_t targetId, int32_t lun) {
    channel_ = channel;
    targetId_ = targetId;
    lun_ = lun;
}
void CProgressDlg::WatchMirrorDrive(uint16_t number) { driveNumber_ = number; }
void CProgressDlg::WatchArrayDrive(uint16_t number) { driveNumber_ = number; }

CProgressDlg::Poll CProgressDlg::QueryDevice(int32_t mode) {
    Poll poll;
    const int32_t i = SelectedController ? SelectedController->FindDevice(channel_, targetId_, lun_) : -1;
    if (i < 0) return poll;
    model::SurfaceCheckProgress record;
    record.mode = mode;
    record.completion = 1;
    model::CDevice& d = SelectedController->devices[size_t(i)];
    const bool running = d.CheckSurface(record);
    if (mode == model::SURFACE_STOP && !running) ReportLibraryError(d.status);
    int32_t result = record.completion;
    // A false poll tells an ended check only when the disk's record was read and shows it
    // ended. A failed read leaves the completion byte of the last read, 0 while a check runs:
    // taken as the result it would report a check that never finished as passed.
    if (!running && mode != model::SURFACE_STOP && d.status != model::AbsResult(model::ABS_ALREADY_ACTIVE))
        result = kUnansweredResult;
    poll = {running ? Answer::Running : Answer::Ended, record.percent, result, d.status};
    return poll;
}

CProgressDlg::Poll CProgressDlg::QueryMirror() {
    Poll poll;
    const int32_t i =
        SelectedController && driveNumber_ >= 0 ? SelectedController->FindMirrorDrive(uint16_t(driveNumber_)) : -1;
    if (i < 0) return poll;
    int32_t reserved = 0;
    model::CMirrorDrive& m = SelectedController->mirrorDrives[size_t(i)];
    const bool running = m.BuildProgress(2, poll.percent, poll.result, reserved);
    poll.answer = running ? Answer::Running : Answer::Ended;
    poll.status = m.status;
    return poll;
}

CProgressDlg::Poll CProgressDlg::Query(int32_t operation, int32_t mode) {
    if (m_mode == 0) return QueryDevice(mode);
    if (m_mode == 1) return QueryMirror();
    Poll poll;
    model::CArrayDrive* a = ArrayDrive(driveNumber_);
    if (!a) return poll;
    model::ProgressRecord record;
    record.mode = mode;
    record.state = 1;
    bool running = false;
    switch (operation) {
        case 0: running = a->ParityVerify(record); break;
        case 1: running = a->Expand(record); break;
        case 2: running = a->BuildProgress(record); break;
        case 3: running = a->RebuildProgress(record); break;
        default: break;
    }
    if (mode == model::PROGRESS_ABORT && !running) ReportLibraryError(a->status);
    return {running ? Answer::Running : Answer::Ended, record.percent, record.state, a->status};
}

bool CProgressDlg::FindOperation(Poll& poll) {
    const int32_t first = m_mode == 3 ? 1 : 0;
    const int32_t last = m_mode == 3 ? 2 : 3;
    for (int32_t op = first; op <= last; ++op) {
        poll = Query(op, model::PROGRESS_POLL);
        if (poll.answer == Answer::Gone) return false;
        if (poll.answer == Answer::Running) {
            m_arrayOperation = op;
            if (m_mode == 2) m_operationName = kArrayOperationNames[op];
            if (op != 0) EnableDlgItem(IDCANCEL, false);
            return true;
        }
    }
    return false;
}

BOOL CProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    Poll poll;
    bool running = false;
    if (m_mode == 0 || m_mode == 1) {
        poll = Query(0, model::PROGRESS_POLL);
        running = poll.answer == Answer::Running;
        if (running) m_operationName = m_mode == 0 ? "Check Surface" : "Mirror Build";
        if (m_mode == 1) EnableDlgItem(IDCANCEL, false);
    } else if (m_mode == 2 || m_mode == 3) {
        if (m_mode == 3) {
            if (m_arrayOperation == PROGRESS_DISABLE_CLOSE) EnableDlgItem(IDC_PROGRESS_CLOSE, false);
            EnableDlgItem(IDCANCEL, false);
        }
        running = FindOperation(poll);
    }
    if (!running && LostAccess(poll)) {
        EndWithLoss(poll.status);
        return TRUE;
    }
    if (!running) {
        EndWith(poll.answer == Answer::Gone ? PROGRESS_RESULT_CLOSED : poll.result, 0);
        return TRUE;
    }
    m_lastPercent = m_startPercent = poll.percent;
    m_startTime = CTime::GetCurrentTime();
    SetWindowText(GetWindowText() + " - " + m_operationName);
    m_timerId = SetTimer(PROGRESS_TIMER_ID, 1000);
    SetProgress(IDC_PROGRESS_BAR, 0, 100, 0);
    return TRUE;
}

bool CProgressDlg::LostAccess(const Poll& poll) {
    return poll.answer == Answer::Ended && model::AccessLost(poll.status);
}

// The controller stopped answering, which ends no work, whatever the mode: the window closes
// as Close and says what happened; the work goes on on the controller.
void CProgressDlg::EndWithLoss(ctrlaccess::ResultCode status) {
    m_accessLost = true;
    EndWith(PROGRESS_RESULT_CLOSED, IDCANCEL);
    ReportLibraryErrorOnce(status);
}

void CProgressDlg::EndWith(int32_t result, int code) {
    m_result = result;
    EndDialog(code);
}

void CProgressDlg::ShowTexts(int32_t percent) {
    const int64_t elapsed = CTime::GetCurrentTime().GetTime() - m_startTime.GetTime();
    m_elapsedText = ElapsedText(elapsed);
    if (percent > m_lastPercent) {
        m_lastPercent = percent;
        estimate_ = EstimateSeconds(m_startPercent, percent, elapsed);
        m_estimatedText = ElapsedText(estimate_);
    }
    CString text;
    text.Format("%3d %%", int(percent));
    m_percentText = text;
    SetDlgItemText(IDC_PROGRESS_ELAPSED, m_elapsedText);
    SetDlgItemText(IDC_PROGRESS_ESTIMATED, m_estimatedText);
    SetDlgItemText(IDC_PROGRESS_PERCENT, m_percentText);
    SetProgress(IDC_PROGRESS_BAR, 0, 100, percent);
}

void CProgressDlg::OnTimer(UINT) {
    if (!IsOpen()) return;
    const Poll poll = Query(m_arrayOperation, model::PROGRESS_POLL);
    if (poll.answer == Answer::Gone) {
        // The watched object is gone (a rescan rebuilt the arrays): as Close.
        EndWith(PROGRESS_RESULT_CLOSED, IDCANCEL);
        return;
    }
    const bool ended = poll.answer == Answer::Ended;
    if (LostAccess(poll)) {
        // Back already: the next tick looks the object up through access opened anew.
        if (!ReopenAfterLoss(poll.status)) EndWithLoss(poll.status);
        return;
    }
    if (ended) {
        if (FollowBuildAfterExpansion()) return;
        EndWith(poll.result, 0);
    }
    ShowTexts(poll.percent);
    if (ended && (m_mode == 2 || m_mode == 3))
        ReportFailedState(driveNumber_, kArrayOperationNames[m_arrayOperation & 3]);
}

// After an expansion that adds a parity drive the controller builds the parity at once and
// takes no further level change until that build ends: the dialog of an expand command
// watches the build too, so that its caller's next pass finds the array ready.
bool CProgressDlg::FollowBuildAfterExpansion() {
    if (m_mode != 3 || m_arrayOperation != 1) return false;
    const Poll build = Query(2, model::PROGRESS_POLL);
    if (build.answer != Answer::Running) return false;
    m_arrayOperation = 2;
    m_lastPercent = m_startPercent = build.percent;
    m_startTime = CTime::GetCurrentTime();
    estimate_ = -1;
    m_estimatedText.clear();
    ShowTexts(build.percent);
    return true;
}

void CProgressDlg::OnCancel() {
    if (!IsDlgItemEnabled(IDCANCEL)) return;  // the operation cannot be aborted
    m_result = PROGRESS_RESULT_CANCELLED;
    if (m_mode == 0 || (m_mode == 2 && m_arrayOperation == 0)) {
        const Poll poll = Query(m_arrayOperation, model::SURFACE_STOP);
        if (poll.answer == Answer::Gone) m_result = PROGRESS_RESULT_CLOSED;
        else if (poll.answer != Answer::Running) m_result = PROGRESS_RESULT_ABORT_FAILED;
    }
    EndDialog(IDCANCEL);
}

void CProgressDlg::OnClose() { OnCloseButton(); }

void CProgressDlg::OnCloseButton() {
    if (!IsDlgItemEnabled(IDC_PROGRESS_CLOSE)) return;
    EndWith(PROGRESS_RESULT_CLOSED, IDCANCEL);
}

void CProgressDlg::OnDestroy() {
    if (m_timerId) KillTimer(m_timerId);
    m_timerId = 0;
}

}  // namespace guiconsole
