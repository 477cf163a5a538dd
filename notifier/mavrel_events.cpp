// mavrel's poll: the controller's new events, read one by one and delivered to each output,
// and what it says when reading fails, when the controller answers again and when the log
// cannot take an event.
#include <cstdio>
#include <iostream>

#include "access/event_record.h"
#include "access/event_text.h"
#include "access/transport_table.h"
#include "model/access_lost.h"
#include "notifier/mavrel_wnd.h"
#include "notifier/utf8_text.h"
#include "platform/gui/post_call.h"
#include "platform/os/ansi_code_page.h"

namespace notifier {

namespace ca = ctrlaccess;

namespace {

constexpr int kMaxEventsPerTick = 100;

}  // namespace

struct EventReadState {
    ca::EventRequest request;
    bool first = true;
};

void CMavrelWnd::SayInBoxAndLog(UINT icon, const std::string& box, const std::string& logLine) {
    if (log_.IsOpen()) WriteLog(logLine + "\n\n");
    // From the message loop: the poll goes on while the box waits.
    PostWindowCall(*this, [this, icon, box] { ShowNotifierError(this, icon, box); });
}

void CMavrelWnd::ReadFails(uint32_t rc) {
    // One box for a run of failures, not one every tick.
    if (readFailing_) return;
    readFailing_ = true;
    accessLost_ = model::AccessLost(rc);
    char text[64];
    std::snprintf(text, sizeof text, "Event reading error 0x%x", rc);
    std::string box = text;
    if (accessLost_)
        box +=
            "\nController 0 does not answer. Mavrel opens it again at each poll; the events it keeps meanwhile "
            "are delivered when it answers.";
    SayInBoxAndLog(MB_ICONSTOP, box, std::string(text) + " at " + TimeText());
}

void CMavrelWnd::ControllerAnswersAgain() {
    readFailing_ = false;
    if (!accessLost_) return;
    accessLost_ = false;
    SayInBoxAndLog(MB_ICONINFORMATION, "Controller 0 answers again; its new events are delivered again.",
                   "Controller 0 answers again at " + TimeText());
}

void CMavrelWnd::OpenAccessAgain() {
    // A handle opened before the controller left stays dead: only access opened anew reaches it.
    if (accessOpen_) (void)ca::AccessExit();  // the old handle is given up either way
    accessOpen_ = ca::AccessInit(0) == 0;
}

bool CMavrelWnd::ReadNextEvent(EventReadState& state) {
    state.request.readMode = ca::EVENT_READ_NOTIFIER;
    // Later reads of a tick pass back the handle the read before returned.
    if (state.first) state.request.handle = ca::EVENT_HANDLE_START;
    state.first = false;
    const ca::ResultCode rc = ca::ReadEvent(0, state.request);
    if (rc != ca::RESULT_OK) {
        ReadFails(rc);
        return false;
    }
    if (readFailing_) ControllerAnswersAgain();
    return state.request.record.type != ca::EVENT_NONE;
}

void CMavrelWnd::PollControllerEvents() {
    if (accessLost_) OpenAccessAgain();
    pollNotLogged_ = false;
    EventReadState state;
    int delivered = 0;
    while (delivered < kMaxEventsPerTick && ReadNextEvent(state)) {
        // Event texts are code page 1252: from here on every text is UTF-8.
        const std::string text = platform::os::AnsiToUtf8(ca::EventText(state.request.record));
        const std::string stamp = AsctimeText(state.request.record.eventTime);
        DeliverEvent(stamp, text, delivered == 0);
        ++delivered;
    }
    if (settings_.mail && delivered > 0) SendMail();
}

void CMavrelWnd::DeliverEvent(const std::string& stamp, const std::string& text, bool first) {
    if (settings_.popup && ring_.Put(stamp + text) >= 0) PostWindowCall(*this, [this] { OnPopupMessage(); });
    if (log_.IsOpen() && !WriteLog(stamp + text + "\n\n")) pollNotLogged_ = true;
    if (settings_.remote) SendToWorkstations(text);
    if (settings_.mail) {
        if (first) mailBody_.Clear();
        mailBody_.Add(stamp + text + "\n\n");
    }
}

bool CMavrelWnd::WriteLog(std::string_view text) {
    std::string error;
    if (!logError_.empty()) {
        // Room again: the gap is said where it is, before the text that follows it.
        const std::string gap = "The log file could not be written from " + logFailedAt_ + " to " + TimeText() + " (" +
                                logError_ + "); what came meanwhile is not in it\n\n";
        if (!log_.Write(gap, &error)) return false;
        logError_.clear();
    }
    if (log_.Write(text, &error)) return true;
    if (!logError_.empty()) return false;  // said when the run of failures began
    logError_ = error;
    logFailedAt_ = TimeText();
    std::cerr << "mavrel: cannot write to the log file " << log_.Path() << ": " << logError_ << std::endl;
    const std::string box = FitMiddle("Cannot write to the log file ", log_.Path(),
                                      ": " + logError_ + "\nMavrel tries again with each event.", kMaxErrorChars);
    PostWindowCall(*this, [this, box] { ShowNotifierError(this, MB_ICONEXCLAMATION, box); });
    return false;
}

std::string CMavrelWnd::WhereEventsAre() const {
    if (!log_.IsOpen()) return "the log file output is off, so they are not kept.";
    if (pollNotLogged_)
        return "the log file " + log_.Path() + " could not take them (" + logError_ + "), so they are not kept.";
    return "they are in the log file " + log_.Path() + ".";
}

}  // namespace notifier
