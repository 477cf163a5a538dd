/*
 * Sorts an event record into a severity class. A record without the descriptor flag is judged by
 * its own severity word; the others go by type, with table look-ups for driver and asynchronous
 * events.
 */
#include "model/events/event_class.h"

#include <array>

namespace model {

namespace {

constexpr uint32_t E = EVENT_CLASS_ERROR;
constexpr uint32_t W = EVENT_CLASS_WARNING;
constexpr uint32_t I = EVENT_CLASS_INFORMATION;

// By driver event code.
constexpr std::array<uint32_t, 16> kDriverClasses = {E, E, E, E, E, W, W, E, E, E, W, E, E, I, I, I};

// By asynchronous event status.
constexpr std::array<uint32_t, 85> kAsyncClasses = {
    W, E, E, E, E, E, E, E, W, E,  // 0-9
    W, E, E, E, E, E, I, E, E, W,  // 10-19
    I, I, I, E, I, E, I, I, E, I,  // 20-29
    I, I, E, E, E, E, E, I, I, I,  // 30-39
    I, I, I, E, I, I, W, I, W, I,  // 40-49
    E, I, I, E, E, I, I, I, W, W,  // 50-59
    W, W, I, I, E, E, W, I, I, I,  // 60-69
    W, E, W, I, I, E, I, E, I, E,  // 70-79
    I, E, I, E, I,                 // 80-84
};

constexpr uint32_t kOwnTextClasses = 3;

template <size_t N>
uint32_t Lookup(const std::array<uint32_t, N>& table, uint32_t index) {
    // An index past the end, such as 85 in the asynchronous table, gives a warning instead of
    // reading outside the array.
    return index < N ? table[index] : EVENT_CLASS_WARNING;
}

}  // namespace

uint32_t EventSeverityClass(const ctrlaccess::EventRecord& record) {
    if (record.descriptorFlag == 0) {
        const uint32_t severity = record.Severity();
        // Severities 0 to 2 are already class values and pass unchanged; 3 and above become a
        // warning.
        return severity < kOwnTextClasses ? severity : EVENT_CLASS_WARNING;
    }
    switch (record.type) {
        case ctrlaccess::EVENT_DRIVER: return Lookup(kDriverClasses, record.service);
        case ctrlaccess::EVENT_SYNC: return EVENT_CLASS_ERROR;
        case ctrlaccess::EVENT_ASYNC: return Lookup(kAsyncClasses, record.StatusIndex());
        default: return EVENT_CLASS_WARNING;
    }
}

}  // namespace model
