#include "notifier/mavrel_wnd.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "access/event_record.h"
#include "access/event_text.h"
#include "access/transport_table.h"
#include "notifier/notifier_resources.h"
#include "notifier/settings_dlg.h"
#include "notifier/utf8_text.h"
#include "notifier/workstation_message.h"
#include "platform/gui/dc.h"
#include "platform/gui/dialog.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/message_box.h"
#include "platform/gui/post_call.h"
#include "platform/gui/win_app.h"
#include "platform/mail/outbox.h"
#include "platform/messenger/messenger_library.h"
#include "platform/os/ansi_code_page.h"

namespace notifier {

namespace ca = ctrlaccess;

namespace {

constexpr int kWidth = 140;
constexpr int kHeight = 120;
constexpr UINT kMailReportIntervalMs = 200;

}  // namespace

void ShowNotifierError(CWnd* window, UINT icon, std::string_view text) {
    ShowMessageBox(Utf8Head(text, kMaxErrorChars), kTitle, MB_OK | icon, window);
}

CMavrelWnd::CMavrelWnd() {
    MapCommand(IDM_SETTINGS, [this] { SettingsDlgProc(*this); });
    MapCommand(IDM_ABOUT, [this] {
        CDialog about(IDD_ABOUT, this);
        about.DoModal();
    });
    MapCommand(IDM_EXIT, [this] { OnClose(); });
}

CMavrelWnd::~CMavrelWnd() = default;

bool CMavrelWnd::Create() {
    RegisterNotifierResources();
    return LoadFrame(IDR_MAVREL_MENU);
}

int CMavrelWnd::OnCreate() {
    CreateStatusBar({ID_SEPARATOR});
    SetIcon(IDI_MAVREL);
    EnableClientPaint();
    WINDOWPLACEMENT placement;
    GetWindowPlacement(&placement);
    const CRect& r = placement.rcNormalPosition;
    MoveWindow({r.left, r.top, r.left + kWidth, r.top + kHeight});
    if (ca::AccessInit(0) != 0) {
        ShowNotifierError(this, MB_ICONSTOP, "No controller found !");
        if (CWinApp* app = AfxGetApp()) app->exitCode_ = 1;
        return -1;
    }
    accessOpen_ = true;
    // Without a controller nothing is opened and no timer polls (its failing reads would stack
    // their boxes over this one).
    uint16_t count = 0;
    if (ca::GetControllerCount(count) != ca::RESULT_OK || count == 0) {
        ShowNotifierError(this, MB_ICONSTOP, "No controller found !");
        if (CWinApp* app = AfxGetApp()) app->exitCode_ = 1;
        return -1;
    }
    settings_ = ReadNotifierSettings();
    if (settings_.log) OpenLog();
    if (settings_.mail) StartMail();
    RestartTimer();
    return 0;
}

void CMavrelWnd::OnPaintClient(CDC* dc, const CRect& client) {
    CBitmap icon;
    if (!icon.LoadBitmap(IDI_MAVREL)) return;
    const CSize size = icon.GetSize();
    CDC memory;
    memory.CreateCompatibleDC(dc);
    memory.SelectObject(&icon);
    dc->BitBlt((client.Width() - size.cx) / 2, (client.Height() - size.cy) / 2, size.cx, size.cy, &memory, 0, 0,
               SRCCOPY);
}

void CMavrelWnd::RestartTimer() {
    SetTimer(kPollTimer, settings_.interval);
    // Mail that waits is tried again after one poll interval, then after ever longer pauses.
    spooler_.SetFirstRetryPause(std::chrono::milliseconds(settings_.interval));
}

void CMavrelWnd::OpenLog() {
    std::string error;
    logError_.clear();
    if (log_.Open(settings_.logName, &error)) return;
    settings_.log = false;
    // A long name is cut, never the reason after it.
    ShowNotifierError(this, MB_ICONSTOP,
                      FitMiddle("Cannot open the log file ", settings_.logName, ": " + error, kMaxErrorChars));
}

void CMavrelWnd::StartMail() {
    mapi_.Unload();
    if (mapi_.Load(this) && mapi_.Logon(this)) return;
    mapi_.Unload();
    ShowNotifierError(this, MB_ICONSTOP, "Cannot init MAPI !");
    settings_.mail = false;
}

void CMavrelWnd::StopMail() {
    // Mail that has not gone waits in the outbox; what the round found so far is logged.
    spooler_.Stop();
    TakeMailReports(false);
    mapi_.Unload();
}

void CMavrelWnd::SaveSettings() {
    std::string error;
    if (!WriteNotifierSettings(settings_, &error))
        ShowNotifierError(this, MB_ICONSTOP,
                          "Cannot write the settings file " + std::string(kSettingsFileName) + ": " + error);
}

void CMavrelWnd::OnTimer(UINT id) {
    if (id == kPollTimer) PollControllerEvents();
    if (id == kMailReportTimerId) TakeMailReports();
}

void CMavrelWnd::SendToWorkstations(std::string_view text) {
    for (const std::string& name : settings_.workstations) {
        if (!settings_.remote) break;  // the messenger went missing
        if (SendWorkstationMessage(text, name) == MessageResult::MessengerMissing) settings_.remote = false;
    }
    // A refused messenger.conf is said once, as a refused mail.conf is; boxes come from the loop.
    std::string why = platform::messenger::MessengerConfError();
    if (why == messengerError_) return;
    messengerError_ = why;
    if (!why.empty()) PostWindowCall(*this, [this, why] { ShowNotifierError(this, MB_ICONEXCLAMATION, why); });
}

namespace {

// The reply whole where it fits, the detail and when it goes again after it.
std::string RetryBox(const std::string& recipient, const std::string& answer, const std::string& detail,
                     const std::string& when) {
    return FitMiddle("Cannot send mail to " + recipient + ": ", answer, "; " + detail + "\n" + when, kMaxErrorChars);
}

// When the spooler tries a mail that waits again, by what held it back.
std::string WhenItGoesAgain(const platform::mail::DeliveryReport& r) {
    if (r.serverUnreachable) return "Mavrel tries the server again after each poll interval.";
    if (r.brokenSessions > 0)
        return "Mavrel tries again after a poll interval; after " + std::to_string(platform::mail::kMaxBrokenSessions) +
               " broken connections it keeps the mail in " + platform::mail::FailedFolder().string() + ".";
    return "Mavrel tries again by itself, after a longer pause each time (the first one poll interval, at most an "
           "hour).";
}

// The reply whole; a long folder name gives way.
std::string FailedBox(const std::string& recipient, const std::string& answer, const std::string& folder) {
    return FitMiddle("Cannot send mail to " + recipient + ": " + answer + "\nThe mail is kept in ", folder,
                     ".\nMavrel does not send it again.", kMaxErrorChars);
}

}  // namespace

void CMavrelWnd::SendMail() {
    // Each mail goes to the outbox at once; the spooler takes the outbox to the server beside
    // the window, the oldest first.
    const std::string body = mailBody_.Text(WhereEventsAre());
    for (const std::string& recipient : settings_.recipients) {
        const platform::mail::ULONG rc = mapi_.SendEventMail(recipient, body);
        if (rc != platform::mail::SUCCESS_SUCCESS)
            MailStateIs(recipient, MailState::NotKept, "MAPISendMail failed (" + std::to_string(rc) + ")",
                        "the mail is not kept",
                        RetryBox(recipient, "MAPISendMail failed (" + std::to_string(rc) + ")", "the mail is not kept",
                                 "Mavrel writes the next poll's mail to it again."));
    }
    spooler_.Kick();
    if (!HasTimer(kMailReportTimerId)) SetTimer(kMailReportTimerId, kMailReportIntervalMs);
}

void CMavrelWnd::LogMailLine(std::string_view recipient, std::string_view why) {
    if (log_.IsOpen())
        WriteLog("Cannot send mail to " + std::string(recipient) + " at " + TimeText() + ": " + std::string(why) +
                 "\n\n");
}

void CMavrelWnd::MailStateIs(const std::string& recipient, MailState state, const std::string& answer,
                             std::string_view detail, const std::string& box) {
    auto& known = mailStates_[recipient];
    const bool same = known.first == state && known.second == answer;
    known = {state, answer};
    if (same) return;  // said when it began
    LogMailLine(recipient, answer + "; " + std::string(detail));
    // From the message loop, as the popups are.
    if (!box.empty()) PostWindowCall(*this, [this, box] { ShowNotifierError(this, MB_ICONEXCLAMATION, box); });
}

void CMavrelWnd::MailGoes(const std::string& recipient) {
    if (mailStates_.erase(recipient) && log_.IsOpen())
        WriteLog("Mail to " + recipient + " goes again at " + TimeText() + "\n\n");
}

void CMavrelWnd::TakeMailReports(bool showBox) {
    const bool busy = spooler_.Busy() || spooler_.RetryPlanned();
    for (const platform::mail::DeliveryReport& r : spooler_.TakeReports()) {
        std::string to;
        for (const std::string& address : r.to) to += (to.empty() ? "" : ", ") + address;
        if (to.empty()) to = r.mail;
        if (r.sent) {
            for (const std::string& address : r.to) MailGoes(address);
            continue;
        }
        const std::string waiting =
            r.waiting == 1 ? "1 mail waits in the outbox" : std::to_string(r.waiting) + " mails wait in the outbox";
        // A wait cut short by the exit or by mail switched off is said in the log alone.
        if (r.stopped) LogMailLine(to, "not sent before the mail output stopped; " + waiting);
        else if (r.failed) {
            const std::string folder = platform::mail::FailedFolder().string();
            MailStateIs(to, MailState::Failed, r.answer, "the mail is kept in " + folder,
                        showBox ? FailedBox(to, r.answer, folder) : "");
        } else if (r.brokenSessions > 0 && mailStates_.count(to) && mailStates_[to].first == MailState::Failed) {
            continue;  // its mail before broke the session as often and was given up: said then
        } else {
            MailStateIs(to, MailState::Waits, r.answer, waiting,
                        showBox ? RetryBox(to, r.answer, waiting, WhenItGoesAgain(r)) : "");
        }
    }
    if (!busy) KillTimer(kMailReportTimerId);
}

void CMavrelWnd::OnPopupMessage() {
    // One box at a time: the box's own loop may deliver further messages, which wait.
    if (showingPopup_) return;
    showingPopup_ = true;
    while (!ring_.Empty() && IsWindow()) {
        const std::string text = ring_.Front();
        MessageBeep(MB_ICONEXCLAMATION);
        ShowNotifierError(this, MB_ICONEXCLAMATION, text);
        ring_.Advance();
    }
    showingPopup_ = false;
}

void CMavrelWnd::OnDestroy() {
    KillTimer(kPollTimer);
    // The spooler's wait ends at once: exit never waits for a server.
    spooler_.Stop();
    TakeMailReports(false);
    mapi_.Unload();
    log_.Close();
    if (accessOpen_) (void)ca::AccessExit();  // the window is closing: nothing to report to
    accessOpen_ = false;
    CMDIFrameWnd::OnDestroy();
}

}  // namespace notifier
