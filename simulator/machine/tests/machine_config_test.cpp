// The machine file's enclosures, lost array components, foreign host drives, requests an
// older firmware lacks and defect counts: what they read as, and what is refused.
#include <gtest/gtest.h>

#include "simulator/machine/machine_file.h"
#include "simulator/sim_api.h"

namespace {

using namespace sim;

// An unknown name is reported with EXPECT, since ASSERT leaves by a plain return and does not
// compile in a function that returns a string. The test then goes on with an empty text.
std::string SampleNamed(const char* name) {
    auto t = SampleText(name);
    EXPECT_TRUE(t.has_value()) << name;
    return t.value_or("");
}

// The text with `from` (which must occur) replaced by `to`.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
    // Changes the first occurrence and leaves later ones alone. The check matters because an edit
    // that found nothing would hand back the valid sample, and the test would then complain that a
    // good text was accepted.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Parses four samples one after another into the same Machine. References such as `c` and `e`
// point into it, so none may be used once the next sample has been parsed.
TEST(MachineConfig, NewFieldsReadAsWritten) {
    Machine m;
    std::string error;
    ASSERT_TRUE(ParseMachine(SampleNamed("scanfixture"), m, error)) << error;
    const Controller& c = m.controllers.at(0);
    EXPECT_EQ(c.arrayDrives.at(1).missing, std::vector<uint8_t>{4});
    EXPECT_TRUE(c.hostDrives.at(3).foreign);
    EXPECT_FALSE(c.hostDrives.at(2).foreign);
    EXPECT_EQ(ArrayCapacity(c, c.arrayDrives.at(1)), 3u * 17783240u);
    EXPECT_TRUE(IsMirrorMaster(c, 5));
    EXPECT_FALSE(IsMirrorMaster(c, 6)) << "a member that names a next one is no master";
    EXPECT_FALSE(IsMirrorMaster(c, 9));

    ASSERT_TRUE(ParseMachine(SampleNamed("families"), m, error)) << error;
    EXPECT_EQ(m.controllers.at(0).lacks, (std::vector<uint32_t>{0x5D, 0x6E, 0x20023}));
    EXPECT_TRUE(m.controllers.at(4).lacks.empty());

    ASSERT_TRUE(ParseMachine(SampleNamed("enclosure"), m, error)) << error;
    ASSERT_EQ(m.controllers.at(0).enclosures.size(), 1u);
    const Enclosure& e = m.controllers.at(0).enclosures[0];
    EXPECT_EQ(e.channel, 0);
    EXPECT_EQ(e.position, 5);
    EXPECT_EQ(e.identity, 0x5AFE0001u);
    // The sample's line `slots = 0:0 0:1 0:2 0:3 0:4 -` gives six slots: the fifth holds the disk
    // at channel 0, position 4, and the dash leaves the sixth empty.
    ASSERT_EQ(e.slots.size(), 6u);
    EXPECT_TRUE(e.slots[4].occupied);
    EXPECT_EQ(e.slots[4].position, 4);
    EXPECT_FALSE(e.slots[5].occupied);
    EXPECT_EQ(e.temperatures, (std::vector<int16_t>{25, 26, 31}));
    EXPECT_EQ(e.fans, (std::vector<uint8_t>{0, 0, 2}));

    ASSERT_TRUE(ParseMachine(SampleNamed("enclosures"), m, error)) << error;
    const auto& plain = m.controllers.at(0).plainEnclosures;
    ASSERT_EQ(plain.size(), 2u);
    // The sample parsed before this one left an enclosure in controller 0, so the empty list also
    // shows that a parse replaces the old contents instead of adding to them.
    EXPECT_TRUE(m.controllers.at(0).enclosures.empty());
    EXPECT_TRUE(plain[0].entries.empty());
    EXPECT_EQ(plain[1].slots, 8u);
    EXPECT_EQ(plain[1].vendor, "RAIDSIM");
    EXPECT_EQ(plain[1].name, "SHELF B");
    ASSERT_EQ(plain[1].entries.size(), 4u);
    // The entry is written `1:3:4`: channel, target ID, slot.
    EXPECT_EQ(plain[1].entries[3].channel, 1);
    EXPECT_EQ(plain[1].entries[3].targetId, 3);
    EXPECT_EQ(plain[1].entries[3].slot, 4);
}

// Each case makes one edit to a sample, so the expected part of the message tells that the text
// was refused for that edit and not for something else.
TEST(MachineConfig, RefusedDescriptions) {
    const std::string enclosure = SampleNamed("enclosure");
    const std::string fixture = SampleNamed("scanfixture");
    const std::string plain = SampleNamed("enclosures");
    std::string manyEmpty;
    // Together with the `0:0` in front of them, these 32 empty slots make 33, one more than the
    // limit.
    for (int i = 0; i < 32; ++i) manyEmpty += " -";
    struct Case {
        const char* what;
        std::string text;
        const char* error;  // a part of the message
    };
    // The `missing` list must agree with the logical drives both ways: naming drive 1, which
    // exists, is refused, and so is dropping the line while component 4 does not exist. Plain
    // enclosure slots count from 0, so with 8 slots the entry `1:3:8` is one too far. The second
    // number of an enclosure header must follow on from the one before, starting at 0.
    const Case cases[] = {
        {"enclosure on a disk", Edited(enclosure, "device = 0:5", "device = 0:4"), "no processor device"},
        {"enclosure without its device", Edited(enclosure, "device = 0:5\n", ""), "needs 'device"},
        {"slot with no disk", Edited(enclosure, "slots = 0:0", "slots = 1:7"), "no disk at 1:7"},
        {"a disk in two slots", Edited(enclosure, "slots = 0:0 0:1", "slots = 0:0 0:0"), "in two slots"},
        {"slot that is no channel:position", Edited(enclosure, "slots = 0:0", "slots = x"), "'slots'"},
        {"33 slots", Edited(enclosure, "slots = 0:0 0:1 0:2 0:3 0:4 -", "slots = 0:0" + manyEmpty), "at most 32 slots"},
        {"a temperature out of range", Edited(enclosure, "temperatures = 25", "temperatures = 2500"), "'temperatures'"},
        {"unknown enclosure key", Edited(enclosure, "fans = 0 0 2", "fans = 0 0 2\nsirens = 2"),
         "unknown key 'sirens'"},
        {"enclosure numbers out of order", Edited(enclosure, "[enclosure 0 0]", "[enclosure 0 1]"),
         "expected enclosure 0"},
        {"enclosure of a missing controller", Edited(enclosure, "[enclosure 0 0]", "[enclosure 3 0]"),
         "before its [controller]"},
        {"missing master", Edited(fixture, "missing = 4", "missing = 1"), "is listed missing but is a logical drive"},
        {"missing drive that is no component", Edited(fixture, "missing = 4", "missing = 4 30"), "is no component"},
        {"lost component not listed missing", Edited(fixture, "missing = 4\n", ""), "component 4 is no logical drive"},
        {"foreign host drive without a size", Edited(fixture, "size = 4096000", "size = 0"), "needs its size"},
        {"lacks, not a number", Edited(SampleNamed("families"), "lacks = 0x6E\n", "lacks = 0x6E six\n"), "'lacks'"},
        {"plain enclosure slot beyond its slots", Edited(plain, "1:3:4", "1:3:8"), "slot 8 beyond its slots"},
        {"plain enclosure slot twice", Edited(plain, "1:3:4", "1:3:2"), "slot 2 named twice"},
        {"plain enclosure entry of two fields", Edited(plain, "1:3:4", "1:3"), "'entries'"},
        {"plain enclosures of different slot counts",
         Edited(plain, "slots = 8\nvendor = \"RAIDSIM\"", "slots = 4\nvendor = \"RAIDSIM\""), "slot count differs"},
        {"plain enclosure of no slots", Edited(plain, "slots = 8", "slots = 0"), "'slots'"},
        {"plain enclosure vendor of 13 bytes", Edited(plain, "\"RAIDSIM\"", "\"RAIDSIM-ABCDE\""), "'vendor'"},
        {"plain enclosure numbers out of order", Edited(plain, "[plain_enclosure 0 1]", "[plain_enclosure 0 2]"),
         "expected enclosure 1"},
        {"unknown plain enclosure key", Edited(plain, "slots = 8", "slots = 8\nfans = 2"), "unknown key 'fans'"},
        {"defect count too large",
         Edited(SampleNamed("default"), "capacity = 0\n", "capacity = 0\ngrown_defects = 70000\n"), "'grown_defects'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        std::string error;
        EXPECT_FALSE(ParseMachine(c.text, m, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(MachineConfig, ArrayRecordsHoldAtMost34Components) {
    // Entries run from byte 40 to the count at byte 316: a 35th would overwrite the count.
    std::string text = SampleNamed("empty");
    // Entries of 8 bytes fit these figures: 34 of them end at byte 312, and a 35th would cover 312
    // to 319.
    std::string numbers;
    for (int i = 1; i <= 35; ++i) numbers += " " + std::to_string(i);
    // The added text describes drive 1 but not 2 to 35. The message expected is still the one on
    // the count, so the count has to be checked before the components are looked up.
    text +=
        "\n[logical 0 1]\nkind = disk\ndisks = 0:0\nname = \"A\"\n\n[array 0 1]\nlevel = 0\ncomponents =" + numbers +
        "\n";
    Machine m;
    std::string error;
    EXPECT_FALSE(ParseMachine(text, m, error));
    EXPECT_NE(error.find("up to 34"), std::string::npos) << error;
}

}  // namespace
