#pragma once
// One fact the simulator and the suite each keep: its two names and the two values. The
// table tests below report every pair that differs, by both names, at once.

#include <cstdint>
#include <span>
#include <string_view>

#include <gtest/gtest.h>

namespace layouts {

struct SameValue {
    std::string_view simulatorName;
    std::string_view suiteName;
    uint64_t simulatorValue;
    uint64_t suiteValue;
};

// Both values widened: a u16 status and a u32 return code compare as numbers, whatever type
// each side gives them.
constexpr SameValue Same(std::string_view simulatorName, std::string_view suiteName, uint64_t simulatorValue,
                         uint64_t suiteValue) {
    return {simulatorName, suiteName, simulatorValue, suiteValue};
}

// Both names as written.
#define SAME_VALUE(simulatorName, suiteName) ::layouts::Same(#simulatorName, #suiteName, simulatorName, suiteName)

inline void ExpectSameValues(std::span<const SameValue> pairs) {
    for (const SameValue& pair : pairs)
        EXPECT_EQ(pair.simulatorValue, pair.suiteValue)
            << pair.simulatorName << " (simulator) differs from " << pair.suiteName << " (suite)";
}

}  // namespace layouts
