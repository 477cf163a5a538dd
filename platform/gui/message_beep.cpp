/*
 * Routes each beep to the newest live counter, else to Qt's bell once an application exists;
 * counters nest, so they must end in reverse order of creation.
 */
#include "platform/gui/message_beep.h"

#include <QApplication>

namespace {
MessageBeepCounter* g_counter = nullptr;
}

MessageBeepCounter::MessageBeepCounter() : previous_(g_counter) { g_counter = this; }
MessageBeepCounter::~MessageBeepCounter() { g_counter = previous_; }
MessageBeepCounter* MessageBeepCounter::Active() { return g_counter; }

void MessageBeep(UINT type) {
    if (g_counter) {
        g_counter->Note(type);
        return;
    }
    if (QApplication::instance()) QApplication::beep();
}
