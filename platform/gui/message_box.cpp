/*
 * Shows a modal box and translates the pressed button into an ID answer, or lets the active
 * recorder answer without a window. The title is settled before the two paths part, so a recorded
 * caption is the one a real box would carry. Recorders chain through previous_ and the newest
 * takes the calls, so they must be destroyed in reverse order of creation.
 */
#include "platform/gui/message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/gui/owner_activation.h"
#include "platform/gui/qt_convert.h"
#include "platform/gui/resources.h"
#include "platform/gui/widget_trace.h"
#include "platform/gui/wnd.h"

namespace {
MessageBoxRecorder* g_recorder = nullptr;
}

MessageBoxRecorder::MessageBoxRecorder() : previous_(g_recorder) { g_recorder = this; }
MessageBoxRecorder::~MessageBoxRecorder() { g_recorder = previous_; }
MessageBoxRecorder* MessageBoxRecorder::Active() { return g_recorder; }

int FirstButtonOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_YESNO:
        case MB_YESNOCANCEL: return IDYES;
        case MB_RETRYCANCEL: return IDRETRY;
        default: return IDOK;
    }
}

int MessageBoxRecorder::Record(std::string_view text, std::string_view caption, UINT type) {
    int answer = FirstButtonOf(type);
    // Scripted answers are used up in order and returned as given, whatever the box kind. With
    // only IDNO queued, two MB_YESNO boxes get IDNO and then IDYES.
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    boxes_.push_back({std::string(text), std::string(caption), type, answer});
    // The box is stored first, so the hook already finds it in Boxes(). Its reference points into
    // that vector and ends when the hook opens another box or calls Clear.
    if (whileOpen_) whileOpen_(boxes_.back());
    return answer;
}

int ShowMessageBox(std::string_view text, std::string_view caption, UINT type, CWnd* owner) {
    const std::string title = caption.empty() ? LoadStringResource(AFX_IDS_APP_TITLE) : std::string(caption);
    if (g_recorder) return g_recorder->Record(text, title, type);

    // With no owner and no active window the parent is null and the box stands alone.
    QWidget* parent = owner ? owner->Widget() : QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(ToQString(title));
    box.setText(ToQString(text));
    switch (type & MB_ICONMASK) {
        case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    // The first entry becomes the default button, so its order must agree with FirstButtonOf for
    // recorded and real boxes to favour the same answer.
    std::vector<Choice> choices;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
        case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
        case MB_YESNOCANCEL:
            choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_RETRYCANCEL: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
        default: choices = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices) buttons |= c.button;
    box.setStandardButtons(buttons);
    box.setDefaultButton(choices.front().button);
    TraceWidgetTexts(&box);
    int pressed = 0;
    {
        // The inner scope ends the activation as soon as the box closes, before the answer reaches
        // the caller.
        OwnerActivation activation(parent);
        pressed = box.exec();
    }
    for (const Choice& c : choices)
        if (pressed == c.button) return c.answer;
    // Closed without a button: the platform answers Cancel where there is one, else the only button.
    for (const Choice& c : choices)
        if (c.answer == IDCANCEL || c.answer == IDNO) return c.answer;
    // Reached only by the lone OK box, as each other kind has a Cancel or a No.
    return choices.front().answer;
}

int AfxMessageBox(std::string_view text, UINT type) { return ShowMessageBox(text, {}, type, nullptr); }

int AfxMessageBox(UINT stringId, UINT type) { return AfxMessageBox(LoadStringResource(stringId), type); }
