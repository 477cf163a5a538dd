// The controller classification and the texts derived from controller words.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "model/controller/controller.h"
#include "model/controller/controller_class.h"
#include "model/controller/controller_refresh.h"
#include "model/controller/controller_text.h"
#include "model/fixed_text.h"

namespace model {
namespace {

// One row: the controller words that are set, then the class expected in each of the three modes.
// 255 stands for unknown in every mode.
struct ClassCase {
    uint8_t type;
    uint16_t subtype;
    int32_t remote;
    uint16_t firmware;
    uint32_t processor;
    int32_t bus, family, firmwareFamily;
};

// Each row fills a fresh controller directly, without a transport, and asks all modes. For type
// 254 the rows also pin the subtype's high byte: 0x61 gives family 36, 0x62 gives 37, and 0x63 or
// 0x00 none.
TEST(ControllerClassTest, EveryTypeSubtypeRemoteAndFirmwareInEveryMode) {
    const ClassCase cases[] = {
        // The older series.
        {6, 0, 0, 0x0221, 0, 32, 34, 255},
        {86, 0x6120, 1, 0x0112, 0, 32, 34, 255},
        {102, 0, 0, 0x0221, 0, 32, 35, 255},
        {214, 0, 0, 0x0221, 0, 32, 35, 255},
        // Type 253: the firmware family comes from the processor.
        {253, 0, 0, 0x0221, 37, 32, 36, 6},
        {253, 0, 0, 0x0221, 39, 32, 36, 3},
        {253, 0, 0, 0x0221, 40, 32, 36, 7},
        {253, 0, 0, 0x0221, 38, 32, 36, -1},
        // Type 254: family from bits 4-6 of the subtype's low byte.
        {254, 0x6120, 0, 0x0112, 0, 32, 36, 2},
        {254, 0x61F5, 0, 0x0221, 0, 32, 36, 7},
        {254, 0x6230, 0, 0x0215, 0, 32, 37, 3},  // x.21: fibre family
        {254, 0x6230, 0, 0x0121, 0, 32, 37, 3},
        {254, 0x6230, 0, 0x0214, 0, 255, 255, 3},  // x.20 locally: unknown
        {254, 0x6230, 1, 0x0214, 0, 32, 37, 3},    // but known over the network
        // A subtype of no family is unknown in every mode.
        {254, 0x6320, 0, 0x0221, 0, 255, 255, 255},
        {254, 0x0020, 1, 0x0221, 0, 255, 255, 255},
        // Any other type.
        {0, 0x6120, 0, 0x0221, 0, 255, 255, 255},
        {7, 0, 0, 0x0221, 0, 255, 255, 255},
        {252, 0x6120, 1, 0x0221, 37, 255, 255, 255},
        {255, 0x6120, 0, 0x0221, 0, 255, 255, 255},
    };
    for (const ClassCase& c : cases) {
        CController controller;
        controller.typeCode = c.type;
        controller.subtype = c.subtype;
        controller.remote = c.remote;
        controller.firmwareVersion = c.firmware;
        // The processor code is the word at byte 8 of the information block; the type 253 rows
        // differ in nothing else.
        controller.info.SetU32(8, c.processor);
        const std::string what = "type " + std::to_string(c.type) + " subtype " + HexText(c.subtype, 4) + " remote " +
                                 std::to_string(c.remote) + " firmware " + HexText(c.firmware, 4);
        EXPECT_EQ(controller.GetClass(CLASS_MODE_BUS), c.bus) << what;
        EXPECT_EQ(controller.GetClass(CLASS_MODE_FAMILY), c.family) << what;
        EXPECT_EQ(controller.GetClass(CLASS_MODE_FIRMWARE), c.firmwareFamily) << what;
        // A mode outside the three gives 255 even for a controller whose class is known.
        for (int32_t mode : {-1, 3, 100}) EXPECT_EQ(controller.GetClass(mode), 255) << what << " mode " << mode;
    }
}

TEST(ControllerTextTest, FirmwareText) {
    struct Case {
        uint32_t build, suffix;
        uint8_t raidFlags;
        const char* text;
    };
    // Build 0x021E0105 reads as 2, 0x1E = 30 and 05; its third byte, 01, is not shown. The suffix
    // is hexadecimal with at least three digits. R appears for flags 0x10 and 0x20, while 0x03
    // alone gives N.
    const Case cases[] = {
        {0x021E0105, 0x1A, 0x33, "2.30.05-R01A"},
        {0x021E0105, 0x1A, 0x03, "2.30.05-N01A"},
        {0x021E0105, 0x1A, 0x10, "2.30.05-R01A"},
        {0x00000000, 0x0, 0x00, "0.00.00-N000"},
        {0x01120009, 0xABC, 0x20, "1.18.09-RABC"},
        // Extreme words: every byte and digit shows, the caller's field cuts the text.
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFF, "255.255.255-RFFFFFFFF"},
        {0x80FF7F00, 0x80000000, 0x00, "128.255.00-N80000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirmwareText(c.build, c.suffix, c.raidFlags), c.text);
        FixedText<16> field{};
        // The filler makes a missing terminator or an unwritten byte visible.
        field.fill('#');
        SetFixedText(field, FirmwareText(c.build, c.suffix, c.raidFlags));
        // Sixteen bytes hold 15 characters and the zero, so the longest text is cut to
        // "255.255.255-RFF".
        EXPECT_EQ(FixedTextView(field), std::string(c.text).substr(0, 15));
        EXPECT_EQ(field[15], '\0');
    }
}

TEST(ControllerTextTest, DriverPciAndChannelTexts) {
    // The high byte is the major number, the low byte the minor in at least two decimal digits:
    // 0x0A1E is 10 and 30.
    EXPECT_EQ(DriverVersionText(0x0203), "2.03");
    EXPECT_EQ(DriverVersionText(0x0A1E), "10.30");
    EXPECT_EQ(DriverVersionText(0xFFFF), "255.255");
    EXPECT_EQ(DriverVersionText(0x0100), "1.00");
    // The high byte is the bus and the low byte shifted right by three the device: 0x20 gives 4.
    // The low three bits are dropped, so 0x0007 is device 0.
    EXPECT_EQ(PciText(0x0220), "[PCI 2/4]");
    EXPECT_EQ(PciText(0xFFFF), "[PCI 255/31]");
    EXPECT_EQ(PciText(0x0007), "[PCI 0/0]");
    EXPECT_EQ(ChannelLabel(false, 0), "SCSI-A");
    EXPECT_EQ(ChannelLabel(true, 2), "FCAL-C");
}

TEST(ControllerTextTest, NumbersAtTheirLimits) {
    EXPECT_EQ(DecimalText(0), "0");
    EXPECT_EQ(DecimalText(7, 3), "007");
    // The width counts digits only; the sign comes on top.
    EXPECT_EQ(DecimalText(-7, 3), "-007");
    // The smallest value has no positive counterpart in int64_t, so plain negation would overflow.
    EXPECT_EQ(DecimalText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(DecimalText(std::numeric_limits<int64_t>::max()), "9223372036854775807");
    EXPECT_EQ(HexText(0xABCDEF, 8), "00ABCDEF");
    EXPECT_EQ(HexText(std::numeric_limits<uint64_t>::max()), "FFFFFFFFFFFFFFFF");
    // Zero still prints one digit when the width is 0.
    EXPECT_EQ(HexText(0, 0), "0");
}

TEST(ControllerTextTest, FixedTextKeepsItsZeroAndClearsTheRest) {
    FixedText<8> field{};
    field.fill('x');
    SetFixedText(field, "abc");
    EXPECT_EQ(FixedTextView(field), "abc");
    // The rest must be zeroed, or the earlier x bytes would stay behind the text.
    for (size_t i = 3; i < field.size(); ++i) EXPECT_EQ(field[i], '\0');
    // Eleven characters into eight bytes: seven stay and the last byte is the zero.
    SetFixedText(field, "abcdefghijk");
    EXPECT_EQ(FixedTextView(field), "abcdefg");
    SetFixedText(field, "");
    EXPECT_EQ(FixedTextView(field), "");
}

// The minor is the low byte, so 0x12 to 0x21 are 18 to 33. The rows sit on both sides of each
// limit, and 0x10212 shows that bits above the major are not ignored.
TEST(FirmwareGateTest, MajorOneOrTwoMinorEighteenToThirtyThree) {
    struct Case {
        uint32_t version;
        bool supported;
    };
    const Case cases[] = {
        {0x111, false}, {0x112, true},    {0x121, true},       {0x122, false}, {0x211, false},
        {0x212, true},  {0x221, true},    {0x222, false},      {0x320, false}, {0x012, false},
        {0x0, false},   {0x10212, false}, {0xFFFFFFFF, false},
    };
    for (const Case& c : cases) EXPECT_EQ(FirmwareVersionSupported(c.version), c.supported) << HexText(c.version);
}

}  // namespace
}  // namespace model
