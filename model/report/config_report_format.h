#pragma once
// The configuration report's own helpers, shared by its section files: bounded type-safe
// formatting of the few patterns the report prints, and the small value texts.

#include <algorithm>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace model {

class CController;
class CReportWriter;

namespace report {

// "{}" and "{:0N}", "{:0NX}", "{:0Nx}" with a one-digit width; "{:X}" plain upper hex.
inline void FormatUnsigned(std::ostringstream& out, std::string_view spec, uint64_t v) {
    if (spec.size() >= 3 && spec[0] == ':' && spec[1] == '0' && spec[2] >= '1' && spec[2] <= '9') {
        out.width(spec[2] - '0');
        out.fill('0');
        if (spec.size() == 4) out << (spec[3] == 'X' ? std::uppercase : std::nouppercase) << std::hex;
    } else if (spec == ":X") {
        out << std::uppercase << std::hex;
    }
    out << v;
    out << std::dec << std::nouppercase;
    out.width(0);
}

template <typename T>
void FormatArg(std::ostringstream& out, std::string_view spec, const T& v) {
    if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>) {
            if (v < 0) {
                out << '-';
                // Negated in unsigned arithmetic: the lowest value has no positive counterpart.
                FormatUnsigned(out, spec, uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(v)));
                return;
            }
        }
        FormatUnsigned(out, spec, static_cast<uint64_t>(v));
    } else {
        out << std::string_view(v);
    }
}

inline void FormatRest(std::ostringstream& out, std::string_view pattern) { out << pattern; }

template <typename T, typename... Rest>
void FormatRest(std::ostringstream& out, std::string_view pattern, const T& first, const Rest&... rest) {
    const size_t open = pattern.find('{');
    const size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
    if (close == std::string_view::npos) {
        out << pattern;
        return;
    }
    out << pattern.substr(0, open);
    FormatArg(out, pattern.substr(open + 1, close - open - 1), first);
    FormatRest(out, pattern.substr(close + 1), rest...);
}

template <typename... Args>
std::string Fmt(std::string_view pattern, const Args&... args) {
    std::ostringstream out;
    FormatRest(out, pattern, args...);
    return out.str();
}

inline std::string_view OnOff(bool on) { return on ? "On" : "Off"; }
inline std::string_view YesNo(bool yes) { return yes ? "Yes" : "No"; }
inline std::string_view EnabledText(bool on) { return on ? "Enabled" : "Disabled"; }

// Text in [at, end) of `bytes` up to its zero byte; empty outside the bytes.
inline std::string_view BoundedText(std::span<const uint8_t> bytes, size_t at, size_t end) {
    end = std::min(end, bytes.size());
    if (at >= end) return {};
    const auto* begin = reinterpret_cast<const char*>(bytes.data() + at);
    const auto* stop = std::find(begin, begin + (end - at), '\0');
    return std::string_view(begin, static_cast<size_t>(stop - begin));
}

// Joins texts with ", ".
inline void Join(std::string& into, std::string_view text) {
    if (!into.empty()) into += ", ";
    into += text;
}

// The sections after the controller's own, each in its own file.
void WriteChannelSection(const CController& c, CReportWriter& w);
void WriteDeviceSection(const CController& c, CReportWriter& w);
void WriteLogicalSection(CController& c, CReportWriter& w);
void WriteHostDriveSection(const CController& c, CReportWriter& w);
void WriteMessageLogSection(const CController& c, CReportWriter& w);

}  // namespace report
}  // namespace model
