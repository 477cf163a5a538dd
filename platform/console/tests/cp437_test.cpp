#include "platform/console/cp437.h"

#include <gtest/gtest.h>

namespace platform::console {
namespace {

TEST(Cp437, EveryPrintableByteRoundTrips) {
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;  // the house glyph is no typed character
        const auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b)));
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, b);
    }
}

TEST(Cp437, ControlGlyphsAreNotTypedKeys) {
    for (int b = 1; b < 0x20; ++b) EXPECT_FALSE(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b)))) << b;
    EXPECT_FALSE(UnicodeToCp437(0x20AC));   // euro sign
    EXPECT_FALSE(UnicodeToCp437(0x1F600));  // beyond the basic plane
    EXPECT_EQ(UnicodeToCp437(0x03B2), 0xE1);
}

}  // namespace
}  // namespace platform::console
