/*
 * Turns chart entries into settings text and back, finds the object an entry means and words the
 * lines that name drives. An entry holds a channel, id and number instead of an array index, so it
 * can be stored and looked up again on whatever controller is present. Parsing accepts exactly
 * eight numbers in the order they are written and rejects the whole text if one is out of range.
 * An entry whose object is missing still gets a text, marked as not present.
 */
#include "guiconsole/statistics/chart_entry.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <vector>

#include "model/controller/child_index.h"
#include "model/controller/controller.h"
#include "model/fixed_text.h"
#include "platform/machine/settings_line.h"

namespace guiconsole {
namespace {

// Profile values are short; anything longer is not one of ours.
constexpr size_t kMaxSettingsText = 256;
constexpr int32_t kMaxPenStyle = 4;
constexpr int32_t kMaxPenWidth = 8;

// snprintf returns the length it wanted, not what it wrote, so the length is capped at 127, the
// buffer less its terminator. Longer text is cut, and an encoding error gives an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return n < 0 ? std::string() : std::string(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

using platform::machine::Trim;

// from_chars takes neither blanks nor a leading plus, so both are removed first. The whole field
// must be used up: " +12 " gives 12, while "12x", an empty field and a number too big for 64 bits
// give nothing.
std::optional<int64_t> ParseNumber(std::string_view s) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<std::vector<int64_t>> SplitNumbers(std::string_view text) {
    std::vector<int64_t> out;
    while (true) {
        const size_t comma = text.find(',');
        const auto n = ParseNumber(text.substr(0, comma));
        // Tested before the push, so a ninth number is refused and the list stays at eight at
        // most. An empty field, as in "1,,2" or after a trailing comma, fails as a number.
        if (!n || out.size() == 8) return std::nullopt;
        out.push_back(*n);
        if (comma == std::string_view::npos) return out;
        text.remove_prefix(comma + 1);
    }
}

bool InInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A channel the controller has no record for is shown by its number.
std::string ChannelLabelOf(const model::CController& controller, int32_t channel) {
    const model::ChannelRecord* record = model::ChildAt(controller.channels, channel);
    return record ? std::string(model::FixedTextView(record->label)) : std::to_string(channel);
}

// Vendor and product are padded and cut to 8 and 16 columns, so the result is 24 wide. The
// std::string copies supply the terminator that %s needs.
std::string InquiryText(const model::CDevice& device) {
    return Format("%-8.8s%-16.16s", std::string(device.params.vendor()).c_str(),
                  std::string(device.params.product()).c_str());
}

}  // namespace

// The field order is the stored format and must match the indices in ParseEntrySettings. The cast
// to int prints a colour with its top bit set as a negative number: 0xFF000000 becomes -16777216.
std::string FormatEntrySettings(const ChartEntry& e) {
    return Format("%d,%d,%d,%d,%d,%d,%d,%d", e.kind, e.channel, e.id, e.number, e.penStyle, e.penWidth,
                  static_cast<int>(e.colour), e.measure);
}

std::optional<ChartEntry> ParseEntrySettings(std::string_view text) {
    if (text.size() > kMaxSettingsText) return std::nullopt;
    const auto numbers = SplitNumbers(text);
    if (!numbers || numbers->size() != 8) return std::nullopt;
    const std::vector<int64_t>& n = *numbers;
    // Index 6 is the colour, which has a wider range of its own below. The others must fit before
    // they are narrowed, or a large value could wrap into a valid one.
    for (size_t i = 0; i < 8; ++i)
        if (i != 6 && !InInt32(n[i])) return std::nullopt;
    // The colour is written as a signed number but is an unsigned value.
    if (n[6] < INT32_MIN || n[6] > UINT32_MAX) return std::nullopt;
    ChartEntry e;
    e.kind = static_cast<int32_t>(n[0]);
    e.channel = static_cast<int32_t>(n[1]);
    e.id = static_cast<int32_t>(n[2]);
    e.number = static_cast<int32_t>(n[3]);
    e.penStyle = static_cast<int32_t>(n[4]);
    e.penWidth = static_cast<int32_t>(n[5]);
    // Conversion to uint32_t wraps modulo 2^32, so -16777216 and 4278190080 both give back
    // 0xFF000000.
    e.colour = static_cast<COLORREF>(static_cast<uint32_t>(n[6]));
    e.measure = static_cast<int32_t>(n[7]);
    if (e.kind < CHART_KIND_DEVICE || e.kind > CHART_KIND_HOST) return std::nullopt;
    if (e.penStyle < 0 || e.penStyle > kMaxPenStyle || e.penWidth < 1 || e.penWidth > kMaxPenWidth) return std::nullopt;
    if (e.measure < CHART_MEASURE_READ || e.measure > CHART_MEASURE_ALL) return std::nullopt;
    return e;
}

int32_t FindEntryObject(const model::CController& controller, const ChartEntry& entry) {
    switch (entry.kind) {
        case CHART_KIND_DEVICE: return controller.FindDevice(entry.channel, entry.id, entry.number);
        case CHART_KIND_LOGICAL:
            // Checked before the cast to 16 bits, where 65536 would turn into 0 and find a
            // different drive. The host drive case has the same guard.
            if (entry.number < 0 || entry.number > 0xFFFF) return -1;
            return controller.FindLogicalDrive(static_cast<uint16_t>(entry.number));
        case CHART_KIND_HOST:
            if (entry.number < 0 || entry.number > 0xFFFF) return -1;
            return controller.FindHostDrive(static_cast<uint16_t>(entry.number));
        default: return -1;
    }
}

// The index must be valid, since at() throws for -1 or one past the end. EntryChoiceText checks
// the lookup result before it calls this.
std::string DeviceChoiceText(const model::CController& controller, int32_t deviceIndex) {
    const model::CDevice& d = controller.devices.at(static_cast<size_t>(deviceIndex));
    return Format("Chn: %s ID: %-3d LUN: %d  ", ChannelLabelOf(controller, d.channel).c_str(), d.targetId, d.lun) +
           InquiryText(d);
}

std::string DeviceLegendText(const model::CController& controller, int32_t deviceIndex) {
    const model::CDevice& d = controller.devices.at(static_cast<size_t>(deviceIndex));
    return Format("%s/%d/%d ", ChannelLabelOf(controller, d.channel).c_str(), d.targetId, d.lun) + InquiryText(d);
}

std::string LogicalDriveText(int32_t number) { return Format("Log. Drive %-2d", number); }

std::string HostDriveText(int32_t number) { return Format("Host Drive %-2d", number); }

std::string EntryChoiceText(const model::CController* controller, const ChartEntry& entry) {
    // A null controller counts as not found, so every entry is then worded as not present.
    const int32_t index = controller ? FindEntryObject(*controller, entry) : -1;
    if (entry.kind == CHART_KIND_DEVICE) {
        if (index >= 0) return DeviceChoiceText(*controller, index);
        const std::string label =
            controller ? ChannelLabelOf(*controller, entry.channel) : std::to_string(entry.channel);
        // Repeats the layout of DeviceChoiceText so that missing and present devices line up in
        // one list. Change both formats together.
        return Format("Chn: %s ID: %-3d LUN: %d  ", label.c_str(), entry.id, entry.number) + "(not present)";
    }
    const std::string text =
        entry.kind == CHART_KIND_LOGICAL ? LogicalDriveText(entry.number) : HostDriveText(entry.number);
    return index >= 0 ? text : text + " (not present)";
}

}  // namespace guiconsole
