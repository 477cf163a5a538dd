// The configuration report's message log walk and the controller's firmware wrappers.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "access/byte_order.h"
#include "model/controller/controller.h"
#include "model/report/config_report.h"
#include "model/report/config_report_format.h"
#include "platform/machine/test_root.h"

namespace model {
namespace {

// Builds a firmware answer with the entry count at byte 32 and the entries one after the other.
// Each has its length at offset 0, its source at 12 and its text at 40; the zeroed buffer ends
// both strings.
std::vector<uint8_t> Answer(uint32_t count, std::vector<uint32_t> lengths) {
    std::vector<uint8_t> b(MESSAGE_LOG_BUFFER);
    ctrlaccess::PutU32(b, 32, count);
    size_t at = MESSAGE_LOG_ENTRIES_AT;
    for (uint32_t len : lengths) {
        // An oversized length such as 0x7FFFFFFF moves the position past the buffer, and the next
        // entry must not be written there.
        if (at + 48 > b.size()) break;
        ctrlaccess::PutU32(b, at, len);
        std::memcpy(b.data() + at + 12, "src", 3);
        std::memcpy(b.data() + at + 40, "text", 4);
        // Even a length of 0 moves on by 4, so that the next entry does not overwrite the length
        // under test.
        at += len >= 4 ? len : 4;
    }
    return b;
}

TEST(MessageLogLines, WalksOnlySoundEntries) {
    struct Case {
        uint32_t count;
        std::vector<uint32_t> lengths;
        size_t lines;
    } cases[] = {
        {2, {48, 48}, 2},
        {5, {48, 0, 48}, 1},       // a zero length ends the walk instead of looping
        {3, {48, 0x7FFFFFFF}, 1},  // a length past the buffer is refused
        {0xFFFFFFFF, {48}, 1},     // a huge count stops at the first empty entry
    };
    platform::machine::ScopedMachineRoot root;
    for (const auto& c : cases) {
        const auto lines = MessageLogLines(Answer(c.count, c.lengths));
        EXPECT_EQ(lines.size(), c.lines);
        if (!lines.empty()) {
            EXPECT_EQ(lines[0], "src: text");
        }
    }
}

// The byte sum is 1 + 2 + 3 + 4 + 16 = 26, or 0x1A. The word sum reads two little-endian words,
// 0x04030201 and 0x10.
TEST(ControllerFirmware, ChecksumKindsThroughTheController) {
    const std::array<uint8_t, 8> d{1, 2, 3, 4, 0x10, 0, 0, 0};
    EXPECT_EQ(CController::Checksum(d, CHECKSUM_BYTE_SUM), 0x1Au);
    EXPECT_EQ(CController::Checksum(d, CHECKSUM_WORD_SUM), 0x04030201u + 0x10u);
    EXPECT_EQ(CController::Checksum(d, CHECKSUM_BYTE_XOR), 1u ^ 2u ^ 3u ^ 4u ^ 0x10u);
}

TEST(ReportFormat, SignedValuesDownToTheLowest) {
    // The lowest value has no positive counterpart in its type, so a formatter that simply negates
    // it would overflow.
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(report::Fmt("{}", lowest), "-9223372036854775808");
    EXPECT_EQ(report::Fmt("{}", lowest + 1), "-9223372036854775807");
    EXPECT_EQ(report::Fmt("{}", std::numeric_limits<int32_t>::min()), "-2147483648");
    EXPECT_EQ(report::Fmt("{}", int8_t{-128}), "-128");
    // The width counts digits only and the sign comes on top, unlike std::format, which would give
    // "-007".
    EXPECT_EQ(report::Fmt("{:04}", -7), "-0007");
    EXPECT_EQ(report::Fmt("{} {:X}", std::numeric_limits<int64_t>::max(), uint64_t{0xFFFFFFFFFFFFFFFF}),
              "9223372036854775807 FFFFFFFFFFFFFFFF");
}

}  // namespace
}  // namespace model
