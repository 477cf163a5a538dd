#pragma once
// The event text buffer: the output of event translation for the controller's EventText and
// for every other caller of TranslateEvent that wants the text kept for it.
//
// Each thread has a buffer of its own: the agent translates on its trap thread and its
// request thread at once, and one shared buffer would mix their texts.

#include <cstddef>
#include <span>
#include <string_view>

#include "access/event_text.h"

namespace model {

// Formats `format` with `values` (the first `count` of them) into the calling thread's
// buffer, replacing what it held; returns 1. Its shape is that of an event text callback.
int FormatToEventBuffer(size_t count, std::string_view format, std::span<const ctrlaccess::EventValue> values);

// The calling thread's buffer; valid until its next change.
std::string_view EventBufferText();
void ClearEventBuffer();

}  // namespace model
