// The controller's events: reading and classifying them, their texts, and clearing the
// driver's event buffer and the controller's log buffer.

#include <algorithm>
#include <array>

#include "access/byte_order.h"
#include "access/event_text.h"
#include "access/firmware_requests.h"
#include "model/controller/controller.h"
#include "model/controller/controller_records.h"
#include "model/events/event_buffer.h"
#include "model/events/event_class.h"

namespace model {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// The status is part of the description a running monitor swaps: write it under the lock.
bool Publish(CController& c, ResultCode rc) {
    auto lock = c.WriteLock();
    c.status = rc;
    return rc == RESULT_OK;
}

}  // namespace

bool CController::ReadEvent(uint32_t readMode, ctrlaccess::EventRequest& request) {
    request.readMode = readMode;
    if (!Publish(*this, ctrlaccess::ReadEvent(static_cast<uint16_t>(number), request))) return false;
    if (request.record.type == ctrlaccess::EVENT_NONE) return false;
    request.readMode = EventSeverityClass(request.record);
    return true;
}

bool CController::EventText(const ctrlaccess::EventRequest& request, std::span<char> text) const {
    return TranslateEventText(request, text);
}

bool CController::TranslateEventText(const ctrlaccess::EventRequest& request, std::span<char> text) {
    // A record without a text must not show the text of the one translated before it.
    ClearEventBuffer();
    const bool translated = ctrlaccess::TranslateEvent(request.record, &FormatToEventBuffer) == 1;
    const std::string_view out = translated ? EventBufferText() : std::string_view{};
    if (text.empty()) return translated;
    const size_t n = std::min(out.size(), text.size() - 1);
    std::copy_n(out.begin(), n, text.begin());
    text[n] = '\0';
    return translated;
}

bool CController::ClearEvents() {
    ctrlaccess::EventRequest request;
    request.readMode = ctrlaccess::EVENT_READ_CLEAR;
    return Publish(*this, ctrlaccess::ReadEvent(static_cast<uint16_t>(number), request));
}

bool CController::ClearLogBuffer() {
    const auto controller = static_cast<uint16_t>(number);
    uint32_t word = 0;
    {
        auto lock = ReadLock();
        word = driverWord;
    }
    if (!Publish(*this, ctrlaccess::RunDeviceOp2E(controller))) return false;
    std::array<uint8_t, DriverWordRecord::kSize> data{};
    ctrlaccess::PutU32(data, DriverWordRecord::kWordAt, word);
    if (!Publish(*this, ctrlaccess::WriteDeviceOp2F(controller, data))) return false;
    // The same word again, whatever the last request left.
    ctrlaccess::PutU32(data, DriverWordRecord::kWordAt, word);
    return Publish(*this, ctrlaccess::WriteControllerOp7E(controller, data));
}

}  // namespace model
