#include "notifier/mavrel_wnd.h"

#include <cstdio>

#include "access/event_record.h"
#include "access/event_text.h"
#include "access/transport_table.h"
#include "notifier/cp1252.h"
#include "notifier/notifier_resources.h"
#include "notifier/settings_dlg.h"
#include "notifier/workstation_message.h"
#include "platform/gui/dc.h"
#include "platform/gui/dialog.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/message_box.h"
#include "platform/gui/post_call.h"
#include "platform/gui/win_app.h"
#include "platform/messenger/messenger_library.h"

namespace notifier {

namespace ca = ctrlaccess;

namespace {

constexpr int kMaxEventsPerTick = 100;
constexpr size_t kMailBodyBytes = 20000;
constexpr size_t kMaxErrorChars = 260;
constexpr int kWidth = 140;
constexpr int kHeight = 120;

}  // namespace

struct EventReadState {
    ca::EventRequest request;
    bool first = true;
};

void ShowNotifierError(CWnd* window, UINT icon, std::string_view text) {
    ShowMessageBox(Cp1252ToUtf8(text.substr(0, std::min(text.size(), kMaxErrorChars))), kTitle, MB_OK | icon, window);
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
    dc->BitBlt((client.Width() - size.cx) / 2, (client.Height() - size.cy) / 2, size.cx, size.cy, &memory, 0, 0, SRCCOPY);
}

void CMavrelWnd::RestartTimer() { SetTimer(kPollTimer, settings_.interval); }

void CMavrelWnd::OpenLog() {
    std::string error;
    if (log_.Open(settings_.logName, &error)) return;
    settings_.log = false;
    ShowNotifierError(this, MB_ICONSTOP, "Cannot open the log file " + settings_.logName + ": " + error);
}

void CMavrelWnd::StartMail() {
    mapi_.Unload();
    if (mapi_.Load(this) && mapi_.Logon(this)) return;
    mapi_.Unload();
    ShowNotifierError(this, MB_ICONSTOP, "Cannot init MAPI !");
    settings_.mail = false;
}

void CMavrelWnd::StopMail() { mapi_.Unload(); }

void CMavrelWnd::SaveSettings() {
    std::string error;
    if (!WriteNotifierSettings(settings_, &error))
        ShowNotifierError(this, MB_ICONSTOP, "Cannot write the settings file " + std::string(kSettingsFileName) + ": " + error);
}

void CMavrelWnd::OnTimer(UINT id) {
    if (id == kPollTimer) PollControllerEvents();
}

bool CMavrelWnd::ReadNextEvent(EventReadState& state) {
    state.request.readMode = ca::EVENT_READ_NOTIFIER;
    // Later reads of a tick pass back the handle the read before returned.
    if (state.first) state.request.handle = ca::EVENT_HANDLE_START;
    state.first = false;
    const ca::ResultCode rc = ca::ReadEvent(0, state.request);
    if (rc != ca::RESULT_OK) {
        // One box for a run of failures, not one every tick.
        if (!readFailing_) {
            char text[64];
            std::snprintf(text, sizeof text, "Event reading error 0x%x", rc);
            ShowNotifierError(this, MB_ICONSTOP, text);
        }
        readFailing_ = true;
        return false;
    }
    readFailing_ = false;
    return state.request.record.type != ca::EVENT_NONE;
}

void CMavrelWnd::PollControllerEvents() {
    EventReadState state;
    int delivered = 0;
    while (delivered < kMaxEventsPerTick && ReadNextEvent(state)) {
        const std::string text = ca::EventText(state.request.record);
        const std::string stamp = AsctimeText(state.request.record.eventTime);
        DeliverEvent(stamp, text, delivered == 0);
        ++delivered;
    }
    if (settings_.mail && delivered > 0) SendMail();
}

void CMavrelWnd::DeliverEvent(const std::string& stamp, const std::string& text, bool first) {
    if (settings_.popup && ring_.Put(stamp + text) >= 0) PostWindowCall(*this, [this] { OnPopupMessage(); });
    if (log_.IsOpen()) log_.Write(stamp + text + "\n\n");
    if (settings_.remote) SendToWorkstations(text);
    if (settings_.mail) {
        if (first) mailBody_.clear();
        const std::string part = stamp + text + "\n\n";
        if (mailBody_.size() + part.size() <= kMailBodyBytes) mailBody_ += part;
    }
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

void CMavrelWnd::SendMail() {
    const std::string body = Cp1252ToUtf8(mailBody_);
    for (const std::string& recipient : settings_.recipients) mapi_.SendEventMail(recipient, body);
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
    mapi_.Unload();
    log_.Close();
    if (accessOpen_) (void)ca::AccessExit();  // the window is closing: nothing to report to
    accessOpen_ = false;
    CMDIFrameWnd::OnDestroy();
}

}  // namespace notifier
