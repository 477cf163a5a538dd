/*
 * Shows the settings dialog and applies its result to the window. The dialog works on a
 * DialogCopy, written back from the controls in OnOK, so the window's settings stay untouched
 * until DoModal has returned IDOK. Then the interval and timer, the outputs with their follow-up
 * dialogs, and the save run in that order.
 */
#include "notifier/settings_dlg.h"

#include <charconv>
#include <filesystem>

#include "notifier/mavrel_wnd.h"
#include "notifier/name_list_dlg.h"
#include "notifier/notifier_resources.h"
#include "platform/gui/dialog.h"
#include "platform/gui/file_dialog.h"

namespace notifier {

namespace {

constexpr size_t kMaxLogPathChars = kLogNameBytes - 1;

struct DialogCopy {
    std::string minutes;
    bool popup, log, remote, mail;
};

class CSettingsDlg : public CDialog {
public:
    CSettingsDlg(DialogCopy& copy, CWnd* parent) : CDialog(IDD_SETTINGS, parent), copy_(copy) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetDlgItemText(IDC_MINUTES, copy_.minutes);
        CheckDlgButton(IDC_LOCAL_SYSTEM, copy_.popup);
        CheckDlgButton(IDC_LOG_FILE, copy_.log);
        CheckDlgButton(IDC_REMOTE_SYSTEM, copy_.remote);
        CheckDlgButton(IDC_MAIL, copy_.mail);
        return TRUE;
    }
    void OnOK() override {
        copy_.minutes = GetDlgItemText(IDC_MINUTES);
        copy_.popup = IsDlgButtonChecked(IDC_LOCAL_SYSTEM);
        copy_.log = IsDlgButtonChecked(IDC_LOG_FILE);
        copy_.remote = IsDlgButtonChecked(IDC_REMOTE_SYSTEM);
        copy_.mail = IsDlgButtonChecked(IDC_MAIL);
        EndDialog(IDOK);
    }

private:
    DialogCopy& copy_;
};

// The minutes as a new interval: above 70560 count as 70560; 0, or text that is no whole
// number, keeps the interval.
uint32_t IntervalOf(const std::string& minutes, uint32_t current) {
    uint64_t value = 0;
    const char* end = minutes.data() + minutes.size();
    // Text such as "5 min" or "1.5" stops before the end and keeps the interval. Too many digits
    // for 64 bits are still consumed to the end, which is why overflow is judged separately and
    // clamps.
    auto [p, ec] = std::from_chars(minutes.data(), end, value);
    if (minutes.empty() || p != end) return current;
    if (ec == std::errc::result_out_of_range) value = kMaxIntervalMinutes;
    else if (ec != std::errc()) return current;
    if (value == 0) return current;
    // 70560 * 60000 is 4233600000, which still fits in 32 bits.
    return uint32_t(std::min<uint64_t>(value, kMaxIntervalMinutes) * 60000u);
}

// The save prompt: starts with the current name; a name without extension gets ".LOG".
void AskLogName(CMavrelWnd& window) {
    NotifierSettings& s = window.Settings();
    // No question before an existing file: the log is appended to, never replaced.
    CFileDialog dialog(FALSE, "LOG", s.logName.c_str(), OFN_HIDEREADONLY, "Log Files(*.LOG)|*.LOG||", &window);
    dialog.SetTitle("Log File Name");
    if (dialog.DoModal() != IDOK) return;
    std::string name = dialog.GetPathName();
    if (name.empty() || name.size() > kMaxLogPathChars) return;
    if (!std::filesystem::path(name).has_extension()) name += ".LOG";
    // The added extension is counted too: 255 characters become 259 and pass, 256 become 260 and
    // the old name stays.
    if (name.size() <= kMaxLogPathChars) s.logName = name;
}

void ApplyOutputs(CMavrelWnd& window, const DialogCopy& copy) {
    NotifierSettings& s = window.Settings();
    s.popup = copy.popup;
    s.log = copy.log;
    s.remote = copy.remote;
    s.mail = copy.mail;
    window.CloseLog();
    if (s.log) {
        AskLogName(window);
        window.OpenLog();
    }
    if (s.remote) WorkstationsDlgProc(s.workstations, &window);
    else s.workstations.clear();
    if (s.mail) {
        window.StartMail();
        // StartMail can clear s.mail when mail is not available, so the flag is tested again, and
        // the block below serves both that failure and an unchecked box.
        if (s.mail) RecipientsDlgProc(s.recipients, &window);
    }
    if (!s.mail) {
        s.recipients.clear();
        window.StopMail();
    }
}

}  // namespace

int SettingsDlgProc(CMavrelWnd& window) {
    NotifierSettings& s = window.Settings();
    // Whole minutes: an interval under one minute shows as 0, which IntervalOf leaves unchanged on
    // OK.
    DialogCopy copy{std::to_string(s.interval / 60000u), s.popup, s.log, s.remote, s.mail};
    CSettingsDlg dialog(copy, &window);
    if (dialog.DoModal() != IDOK) return IDCANCEL;
    s.interval = IntervalOf(copy.minutes, s.interval);
    window.RestartTimer();
    ApplyOutputs(window, copy);
    // Last, so that the file takes in the log name, lists and mail flag changed above.
    window.SaveSettings();
    return IDOK;
}

}  // namespace notifier
