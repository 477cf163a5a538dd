#pragma once
// Message boxes. While a MessageBoxRecorder exists, no box is shown: each one is recorded and
// answered from the recorder's script (or with its first button when the script is empty).

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui_types.h"

class CWnd;

// Caption empty: the application title.
int ShowMessageBox(std::string_view text, std::string_view caption, UINT type, CWnd* owner = nullptr);
int AfxMessageBox(std::string_view text, UINT type = MB_OK);
int AfxMessageBox(UINT stringId, UINT type = MB_OK);

struct RecordedMessageBox {
    std::string text;
    std::string caption;
    UINT type = 0;
    int answer = 0;
};

class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // Answers for the next boxes, in order.
    void Answer(int answer) { answers_.push_back(answer); }
    const std::vector<RecordedMessageBox>& Boxes() const { return boxes_; }
    void Clear() { boxes_.clear(); }
    // Runs while each box is "open", as the program's windows could repaint behind a real one.
    void WhileOpen(std::function<void(const RecordedMessageBox&)> hook) { whileOpen_ = std::move(hook); }

    static MessageBoxRecorder* Active();
    int Record(std::string_view text, std::string_view caption, UINT type);

private:
    std::deque<int> answers_;
    std::vector<RecordedMessageBox> boxes_;
    std::function<void(const RecordedMessageBox&)> whileOpen_;
    MessageBoxRecorder* previous_;
};

// The first button of a box kind (its answer when nobody chooses).
int FirstButtonOf(UINT type);
