#pragma once
// A sample machine's text with lines replaced, for tests that start from a sample and change
// a little of it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "simulator/sim_api.h"

namespace guiconsole::testing {

// The sample's text with each (line, replacement) applied once; an empty line appends its
// replacement. A line the sample lacks fails the test by name and changes nothing.
inline std::string EditedSample(const std::string& sample,
                                const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = sim::SampleText(sample).value_or("");
    for (const auto& [line, by] : edits) {
        if (line.empty()) {
            text += "\n" + by;
            continue;
        }
        const size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) text.replace(at, line.size(), by);
    }
    return text;
}

}  // namespace guiconsole::testing
