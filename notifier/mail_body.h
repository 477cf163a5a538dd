#pragma once
// The body of one poll's mail: the events in the order they were read, within a bound. When
// they do not all fit, its last line says how many were left out and where they are.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace notifier {

inline constexpr size_t kMailBodyBytes = 20000;

class MailBody {
public:
    explicit MailBody(size_t limit = kMailBodyBytes) : limit_(limit) {}

    void Clear();
    // One event's text; one that no longer fits is counted as left out.
    void Add(std::string_view part);
    // The body, at most the limit: the events that fit before the line that ends a full body,
    // "N events are left out ...; " and `whereTheyAre`.
    std::string Text(std::string_view whereTheyAre) const;

private:
    size_t limit_;
    std::string text_;
    std::vector<size_t> ends_;  // where each event's text ends
    size_t leftOut_ = 0;
};

}  // namespace notifier
