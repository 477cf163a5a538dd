#pragma once
// mavrel's window: sits minimised, polls controller events on its timer and delivers each to
// the outputs of its settings (message box, log file, network messages, mail).

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "notifier/mail_body.h"
#include "notifier/mapi_client.h"
#include "notifier/notifier_log.h"
#include "notifier/notifier_settings.h"
#include "notifier/popup_ring.h"
#include "platform/gui/frame_wnd.h"
#include "platform/mail/mail_spooler.h"

namespace notifier {

class CMavrelWnd : public CMDIFrameWnd {
public:
    CMavrelWnd();
    ~CMavrelWnd() override;

    // Creates the window (LoadFrame); false when creation failed and the program ends.
    bool Create();

    int OnCreate() override;
    void OnTimer(UINT id) override;
    void OnDestroy() override;
    // The program icon in the middle of the client area.
    void OnPaintClient(CDC* dc, const CRect& client) override;

    // The poll of one timer tick.
    void PollControllerEvents();
    // The user message: the waiting popups, one box at a time.
    void OnPopupMessage();

    // For the settings dialog.
    NotifierSettings& Settings() { return settings_; }
    void RestartTimer();
    // Opens the log of the settings' name; a failure shows a box and turns log output off.
    void OpenLog();
    void CloseLog() { log_.Close(); }
    // Loads mail support and logs on; a failure shows "Cannot init MAPI !" and turns mail off.
    void StartMail();
    void StopMail();
    // Writes the settings; a failure shows a box naming the file and the reason.
    void SaveSettings();

    const PopupRing& Ring() const { return ring_; }
    bool LogOpen() const { return log_.IsOpen(); }
    bool MailReady() const { return mapi_.Ready(); }
    // Mail is on its way to the server (the spooler's round is under way or its reports wait).
    bool MailBusy() const { return spooler_.Busy() || spooler_.HasReports(); }
    // The spooler's reports: a recipient's mail that starts failing, fails otherwise or goes
    // again is a log line, and a failure a box; the same failure again says nothing.
    void TakeMailReports(bool showBox = true);

    static constexpr UINT kMailReportTimerId = 112;

private:
    void DeliverEvent(const std::string& stamp, const std::string& text, bool first);
    // A failed read is said once for a run of failures; one that lost access has the next
    // polls open access anew until the controller answers, which is said once as well.
    void ReadFails(uint32_t rc);
    void ControllerAnswersAgain();
    void OpenAccessAgain();
    // Writes to the open log; the first failure of a run is said once (box and standard error),
    // and the first write that goes again says in the log what it could not take meanwhile.
    bool WriteLog(std::string_view text);
    // Where this poll's events are, for the mail's note.
    std::string WhereEventsAre() const;
    void SayInBoxAndLog(UINT icon, const std::string& box, const std::string& logLine);
    void SendToWorkstations(std::string_view text);
    void SendMail();
    // How mail to a recipient (or an outbox file) fares; a change is logged, a failure boxed.
    enum class MailState { Waits, Failed, NotKept };
    // `box`: the box's text when it is one (empty: none).
    void MailStateIs(const std::string& recipient, MailState state, const std::string& answer, std::string_view detail,
                     const std::string& box);
    void MailGoes(const std::string& recipient);
    void LogMailLine(std::string_view recipient, std::string_view why);
    bool ReadNextEvent(struct EventReadState& state);

    NotifierSettings settings_;
    PopupRing ring_;
    NotifierLog log_;
    MapiClient mapi_;
    platform::mail::MailSpooler spooler_;
    MailBody mailBody_;
    // The recipients whose mail does not go, and the answer last said for each.
    std::map<std::string, std::pair<MailState, std::string>> mailStates_;
    std::string messengerError_;  // the refused messenger.conf last said
    bool accessOpen_ = false;
    bool readFailing_ = false;
    bool accessLost_ = false;     // access is opened anew at each poll until a read succeeds
    std::string logError_;        // why the log could not take a write (empty: it takes them)
    std::string logFailedAt_;     // since when
    bool pollNotLogged_ = false;  // an event of this poll is not in the log
    bool showingPopup_ = false;
};

// ShowNotifierError: the text (UTF-8, at most 260 characters) in a box titled "Mavrel", never
// used as a format.
void ShowNotifierError(CWnd* window, UINT icon, std::string_view text);
inline constexpr size_t kMaxErrorChars = 260;

}  // namespace notifier
