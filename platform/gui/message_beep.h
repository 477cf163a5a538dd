#pragma once
// The bell that goes with a message box. While a MessageBeepCounter exists no sound is made:
// each beep is only counted, with its kind.

#include <cstddef>
#include <vector>

#include "platform/gui/gui_types.h"

// MB_OK, MB_ICONSTOP, MB_ICONEXCLAMATION, ... as the box it announces.
void MessageBeep(UINT type);

class MessageBeepCounter {
public:
    MessageBeepCounter();
    ~MessageBeepCounter();
    MessageBeepCounter(const MessageBeepCounter&) = delete;
    MessageBeepCounter& operator=(const MessageBeepCounter&) = delete;

    size_t Count() const { return types_.size(); }
    const std::vector<UINT>& Types() const { return types_; }

    static MessageBeepCounter* Active();
    void Note(UINT type) { types_.push_back(type); }

private:
    std::vector<UINT> types_;
    MessageBeepCounter* previous_;
};
