#pragma once
// Event text translation: a constant descriptor per kind of event says which values of
// the event data go into which text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "access/event_record.h"

namespace ctrlaccess {

inline constexpr size_t MAX_EVENT_VALUES = 10;

// One value of a descriptor: where it lies in the event data and how wide it is. A size
// other than 1, 2 or 4 contributes no value.
struct EventArgument {
    uint8_t offset = 0;
    uint8_t size = 0;
};

struct EventDescriptor {
    std::array<EventArgument, MAX_EVENT_VALUES> arguments{};
    uint8_t argumentCount = 0;
    std::string_view format;
};

constexpr EventDescriptor Describe(std::string_view format, std::initializer_list<EventArgument> arguments = {}) {
    EventDescriptor d;
    d.format = format;
    for (const EventArgument& a : arguments) {
        if (d.argumentCount == MAX_EVENT_VALUES) break;
        d.arguments[d.argumentCount++] = a;
    }
    return d;
}

// A value handed to the formatting callback: a number (zero-extended from its size) or,
// for the events with their own text, that text.
using EventValue = std::variant<uint32_t, std::string_view>;

// Called with the number of values, the format and the values; its result is
// TranslateEvent's.
using EventTextCallback = std::function<int(size_t count, std::string_view format, std::span<const EventValue> values)>;

// The descriptor of a record, or nullptr for a type without one.
const EventDescriptor* FindEventDescriptor(const EventRecord& record);

// The values a descriptor takes from the event data, in order (sizes other than 1, 2 and
// 4 skipped; offsets past the data give no value).
size_t CollectEventValues(const EventDescriptor& descriptor, std::span<const uint8_t> data,
                          std::array<EventValue, MAX_EVENT_VALUES>& values);

// -1 when there is no callback or no descriptor; else the callback's result.
int TranslateEvent(const EventRecord& record, const EventTextCallback& callback);

// Formats the format's %u, %lu, %d, %ld, %x, %lx, %s and %% with the values in order,
// type-safely: a conversion without a value, or with a value of the other kind, is
// written as it stands in the format. Other text is copied.
std::string FormatEventText(std::string_view format, std::span<const EventValue> values);

// The record's text, formatted; empty for a record without a descriptor.
std::string EventText(const EventRecord& record);

}  // namespace ctrlaccess
