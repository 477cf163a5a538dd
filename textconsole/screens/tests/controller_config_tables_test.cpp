// The rules of the controller configuration screens, one table each: the item states of
// " Configure Controller ", the settings values and the bytes written from them, the cache
// record, the firmware guards and the periodic verify schedule.

#include <gtest/gtest.h>

#include "model/controller/controller_settings.h"
#include "textconsole/screens/controller/controller_config.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

// Checks the rules behind the controller screens as plain inputs and results, without pressing
// keys or reading the screen. The two fixture tests open the simulated machine and overwrite bytes
// of its controller before asking for item states or settings values; the remaining tests build
// their own records and need no machine. Limits such as a build number or a memory size are tested
// by cases on both sides, so moving a limit means changing both neighbours. The byte tests use
// records with bits already set, so a writer that disturbs bits belonging to another setting
// fails.
constexpr uint32_t kClusterFeatures = 0x0D;

class ControllerConfigTables : public ScreenFixture {
protected:
    // The build is the 32-bit word at offset 24 of the info record. Its third byte is the minor
    // version in hex, so 0x1F0000 stands for x.31.
    void SetBuild(uint32_t build) { controller->info.SetU32(24, build); }
};

TEST_F(ControllerConfigTables, ConfigureControllerItemStates) {
    Open("default");
    struct Case {
        const char* what;
        uint32_t build;
        uint32_t settingsVersion;
        uint32_t features;
        bool local;
        bool admin;
        std::set<int> disabled;
    };
    // An item is listed as disabled whenever any of its conditions fails, so low values disable
    // several at once: build 0x1A0001 is also below 0x1B0003 and 0x1F0000, and settings version
    // 0x50002 is also below the 0x60000 that the cluster item needs. The features 0x0D hold bits
    // 0, 2 and 3; 0x09 drops only bit 2 and 0x0C only bit 0, which shows that both are required.
    const Case cases[] = {
        {"newest, local, admin", 0x210105, 0x60000, kClusterFeatures, true, true, {}},
        {"remote without admin",
         0x210105,
         0x60000,
         kClusterFeatures,
         false,
         false,
         {kItemFirmwareUpdate, kItemClearLogBuffer}},
        {"remote with admin", 0x210105, 0x60000, kClusterFeatures, false, true, {}},
        {"clear log below 1A0002",
         0x1A0001,
         0x60000,
         kClusterFeatures,
         true,
         true,
         {kItemClearLogBuffer, kItemRemoveEnclosureConfig, kItemPeriodicParityVerify}},
        {"clear log from 1A0002",
         0x1A0002,
         0x60000,
         kClusterFeatures,
         true,
         true,
         {kItemRemoveEnclosureConfig, kItemPeriodicParityVerify}},
        {"remove enclosure from 1B0003", 0x1B0003, 0x60000, kClusterFeatures, true, true, {kItemPeriodicParityVerify}},
        {"parity verify from 1F0000", 0x1F0000, 0x60000, kClusterFeatures, true, true, {}},
        {"advanced below 50003",
         0x210105,
         0x50002,
         kClusterFeatures,
         true,
         true,
         {kItemAdvancedSettings, kItemClusterSettings}},
        {"cluster below 60000", 0x210105, 0x5FFFF, kClusterFeatures, true, true, {kItemClusterSettings}},
        {"cluster without bit 2", 0x210105, 0x60000, 0x09, true, true, {kItemClusterSettings}},
        {"cluster without bit 0", 0x210105, 0x60000, 0x0C, true, true, {kItemClusterSettings}},
    };
    for (const Case& k : cases) {
        // The loop shares one controller, so all three words are set for each case; a word left
        // out would keep the value of the case before.
        SetBuild(k.build);
        controller->settings.setSettingsVersion(k.settingsVersion);
        controller->board.SetU32(20, k.features);
        const ItemStates s = ConfigureControllerStates(*controller, k.local, k.admin);
        // Compares in both directions: an item disabled without being listed fails just like a
        // listed one left enabled. The loop ends at kItemPeriodicParityVerify, so an id above it
        // would not be checked.
        for (int id = 0; id <= kItemPeriodicParityVerify; ++id)
            EXPECT_EQ(s.Disabled(id), k.disabled.count(id) != 0) << k.what << ", item " << id;
    }
}

TEST_F(ControllerConfigTables, SettingsValueTextsAndAutoTermination) {
    Open("default");
    EXPECT_STREQ(BiosModeText(0), "Removed");
    EXPECT_STREQ(BiosModeText(1), "Enabled");
    EXPECT_STREQ(BiosModeText(2), "Disabled");
    EXPECT_STREQ(BiosModeText(3), "Disabled");
    // A channel whose termination the controller marks as not valid reads as Auto.
    controller->settings.SetU8(36, 0);
    // The valid marks lie one byte per channel from offset 36, so this one belongs to channel 1.
    controller->settings.SetU8(37, 1);
    // 0x87 splits into the top bit, termination on, and the low bits, id 7.
    controller->settings.SetU8(17, 0x87);
    const ControllerSettingsValues v = ReadControllerSettings(*controller);
    EXPECT_STREQ(TerminationText(v.termination[0]), "Auto");
    EXPECT_STREQ(TerminationText(v.termination[1]), "On");
    EXPECT_EQ(v.ownId[1], 7);
    // Supported BIOS drives read as 0 before settings version 0x50002.
    controller->settings.SetU8(15, 1);
    // 0x50002 is the first version whose BIOS drives byte counts; one lower, the same stored 1 is
    // ignored.
    controller->settings.setSettingsVersion(0x50002);
    EXPECT_EQ(ReadControllerSettings(*controller).biosDrives, 1);
    controller->settings.setSettingsVersion(0x50001);
    EXPECT_EQ(ReadControllerSettings(*controller).biosDrives, 0);
}

TEST(ControllerSettingsBytes, BasicPartAndBiosOptions) {
    ControllerSettingsValues v;
    v.biosMode = 0;
    v.warningLevel = 1;
    v.biosDrives = 1;
    v.memoryTest = 3;
    v.immediateStart = 0;
    // In these values 2 means Auto, which has no termination code of its own in the record: it
    // becomes a cleared valid mark plus TERMINATION_UNKNOWN.
    v.termination = {2, 1, 0, 0, 0, 0};
    v.ownId = {7, 6, 0, 0, 0, 0};
    model::SettingsRecord r;
    r.setOption2(0, 0x02);  // the repair bit of the schedule stays
    PutBasicSettings(v, 2, r);
    EXPECT_EQ(r.biosMode(), 0);
    EXPECT_EQ(r.biosWarningLevel(), 1);
    EXPECT_EQ(r.biosDrives(), 1);
    EXPECT_EQ(r.memoryTest(), 3);
    EXPECT_EQ(r.terminationValid(0), 0) << "Auto is written as not valid";
    EXPECT_EQ(r.termination(0), model::TERMINATION_UNKNOWN);
    EXPECT_EQ(r.terminationValid(1), 1);
    EXPECT_EQ(r.termination(1), 1);
    EXPECT_EQ(r.ownId(1), 6);
    EXPECT_EQ(r.option2Count(), 2);
    EXPECT_EQ(r.options2(0), 0x03) << "immediate start off sets bit 0";
    v.immediateStart = 1;
    // Writes into the same record again, so bit 0, set by the first call, has to be cleared
    // actively: 0x03 goes back to 0x02 with the repair bit intact.
    PutBasicSettings(v, 2, r);
    EXPECT_EQ(r.options2(0), 0x02);

    struct Case {
        int ctrlG, setup, cdRom, halt;
        uint8_t oldFirst;
        uint32_t build;
        uint8_t count, first, second;
    };
    // Ctrl-G off, setup off and CD-ROM boot on each set a bit among 4, 5 and 7 of the first byte,
    // together 0xB0; halt off puts 1 in the second byte. In the last row the old 0x4A lies wholly
    // within the kept mask 0x4F, and Ctrl-G off adds 0x10, giving 0x5A.
    const Case cases[] = {
        {1, 1, 0, 1, 0x00, 0x1B0001, 2, 0x00, 0},
        {0, 0, 1, 0, 0x00, 0x1B0001, 2, 0xB0, 1},
        {1, 1, 0, 1, 0xFF, 0x1B0000, 1, 0x4F, 0},  // bits 0-3 and 6 kept; one option below 1B0001
        {0, 1, 0, 1, 0x4A, 0x210105, 2, 0x5A, 0},
    };
    for (const Case& k : cases) {
        ControllerSettingsValues b;
        b.ctrlG = k.ctrlG;
        b.setupFromFlash = k.setup;
        b.cdRomBoot = k.cdRom;
        b.haltOnMessages = k.halt;
        model::SettingsRecord o;
        PutBiosOptions(b, k.oldFirst, k.build, o);
        EXPECT_EQ(o.optionCount(), k.count) << std::hex << k.build;
        EXPECT_EQ(o.options(0), k.first) << std::hex << int(k.oldFirst);
        EXPECT_EQ(o.options(1), k.second);
    }
}

TEST(AdvancedSettingsBytes, ShrinkAllocationAndMapping) {
    struct Case {
        uint8_t in;
        int shrink, older, doNotMove;
    };
    // Bit 1 tells whether a shrink choice is stored and bit 0 which one: 0x02 reads as 0 and 0x03
    // as 1. Without bit 1 the result is 2, whatever bit 0 holds. 0x44 sets the two remaining flags
    // together.
    const Case cases[] = {{0x00, 2, 0, 0}, {0x02, 0, 0, 0}, {0x03, 1, 0, 0}, {0x01, 2, 0, 0}, {0x44, 2, 1, 1}};
    for (const Case& k : cases) {
        const AdvancedValues v = ReadAdvancedValues(k.in);
        EXPECT_EQ(v.shrink, k.shrink) << int(k.in);
        EXPECT_EQ(v.older, k.older) << int(k.in);
        EXPECT_EQ(v.doNotMove, k.doNotMove) << int(k.in);
    }
    // Ctrl-G, setup and CD-ROM bits stay; the rest comes from the values.
    EXPECT_EQ(AdvancedOptionByte({0, 0, 0}, 0xFF), 0xB2);
    EXPECT_EQ(AdvancedOptionByte({1, 1, 1}, 0x00), 0x47);
    // Shrink 2 clears both of its bits, so an old 0x03 does not survive.
    EXPECT_EQ(AdvancedOptionByte({2, 0, 0}, 0x03), 0x00);
}

TEST(CacheRecord, ValuesAndBackWithSecondsInMicroseconds) {
    model::CacheSettingsRecord r;
    // Each byte first holds its own offset, so a value read from the wrong place shows up as a
    // wrong number.
    for (size_t i = 0; i < 72; ++i) r.SetU8(i, static_cast<uint8_t>(i));
    r.SetU8(8, 1);
    r.SetU8(9, 0);
    r.SetU32(12, 8);
    r.SetU32(48, 5 * 1000000);
    r.SetU32(52, 1200 * 1000000u);
    r.SetU32(56, 11);
    r.SetU32(68, 55);
    CacheValues v{};
    CacheRecordToValues(r, v);
    EXPECT_EQ(v[0], 1u);
    EXPECT_EQ(v[1], 0u);
    EXPECT_EQ(v[4], 8u);
    EXPECT_EQ(v[13], 5u);
    EXPECT_EQ(v[14], 1200u);
    EXPECT_EQ(v[15], 55u) << "MIN_PERCENT_DIRTY lives at 68";
    EXPECT_EQ(v[16], 11u) << "FSTRAT1_THRESHOLD lives at 56";
    // Starts as a copy because the write fills in only the values; the head bytes 0 to 7 must come
    // through unchanged.
    model::CacheSettingsRecord back = r;
    v[13] = 20;
    CacheValuesToRecord(v, back);
    EXPECT_EQ(back.U32(48), 20u * 1000000u);
    EXPECT_EQ(back.U32(52), 1200u * 1000000u);
    for (size_t at : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) EXPECT_EQ(back.U8(at), r.U8(at)) << "head byte " << at;
}

TEST(CacheRecord, TypedValuesThatDoNotFitAreRefused) {
    struct Case {
        const char* text;
        size_t index;
        bool taken;
        uint32_t value;
    };
    // Indexes 13 and 14 are stored in microseconds, so the product must fit 32 bits: 4294 gives
    // 4,294,000,000, while 4295 gives 4,295,000,000, above 4,294,967,295. Index 12 is not
    // multiplied and takes 4295. Blanks around a number are accepted, trailing letters are not.
    const Case cases[] = {
        {"abc", 4, false, 0},        {"", 4, false, 0},
        {"-1", 4, false, 0},         {"12x", 4, false, 0},
        {"4295", 13, false, 0},      {"4295", 14, false, 0},
        {"4294", 13, true, 4294},    {"4295", 12, true, 4295},
        {"  16 ", 4, true, 16},      {"999999999", 5, true, 999999999},
        {"1000000000", 5, false, 0}, {"300", 6, true, 300},
        {"5", 3, false, 0},  // the flags are not typed
    };
    for (const Case& k : cases) {
        const auto v = ParseCacheValue(k.text, k.index);
        EXPECT_EQ(v.has_value(), k.taken) << "'" << k.text << "' for " << k.index;
        // EXPECT_EQ does not end the test, so an empty result must be kept from being dereferenced
        // here.
        if (v && k.taken) {
            EXPECT_EQ(*v, k.value) << k.text;
        }
    }
}

TEST(FirmwareGuard, StopsAndTheirExceptions) {
    // A controller that passes the guard with a newer image; each case changes only the fields its
    // rule needs.
    FirmwareGuardInput base;
    base.memoryBytes = 64u << 20;
    base.controllerBuild = 0x210105;
    base.processorCode = 39;
    base.controllerMinor = 33;
    base.buildNumber = 0x1A;
    struct Case {
        const char* what;
        FirmwareGuardInput in;
        uint32_t version;
        const char* want;
    };
    // Changes a copy, so no case can affect base or another case.
    auto with = [&](auto change) {
        FirmwareGuardInput in = base;
        change(in);
        return in;
    };
    const Case cases[] = {
        {"newer image", base, 0x220000, ""},
        {"small memory, minor above 23", with([](auto& i) { i.memoryBytes = 0x7FFFFF; }), 0x180000, "M4030"},
        {"small memory, minor 23", with([](auto& i) {
             // One byte below 8 MB. The limit allows minor 23 (0x17), but that image is also older
             // than build 0x210105, so the RP option is needed to keep M4055 out. In the row
             // above, 0x180000 is a downgrade too, yet M4030 is the answer expected.
             i.memoryBytes = 0x7FFFFF;
             i.rpUpgrade = true;
         }),
         0x170000, ""},
        {"small memory, remote", with([](auto& i) {
             i.memoryBytes = 0x7FFFFF;
             i.remote = true;
         }),
         0x220000, ""},
        {"8 MB with odd low bits", with([](auto& i) { i.memoryBytes = 0x8FFFFF; }), 0x220000, ""},
        {"downgrade", base, 0x20FFFF, "M4055"},
        {"downgrade with the RP option", with([](auto& i) { i.rpUpgrade = true; }), 0x20FFFF, ""},
        {"downgrade from 20FFFF", with([](auto& i) { i.controllerBuild = 0x20FFFF; }), 0x200000, ""},
        {"old processor beyond x.31", with([](auto& i) {
             // 0x1F is minor 31, the first one refused for this processor; 0x1EFFFF in the next
             // row is the highest x.30 image and passes.
             i.processorCode = 36;
             i.controllerBuild = 0x1E0000;
         }),
         0x1F0000, "M4056"},
        {"old processor at x.30", with([](auto& i) {
             i.processorCode = 36;
             i.controllerBuild = 0x1E0000;
         }),
         0x1EFFFF, ""},
        {"cluster below x.30 beyond x.28", with([](auto& i) {
             // The minor is a separate input and is not derived from controllerBuild, so both are
             // set to describe the case.
             i.cluster = true;
             i.controllerMinor = 29;
             i.controllerBuild = 0x1C0000;
         }),
         0x1D0000, "M4059"},
        {"cluster at x.30", with([](auto& i) {
             i.cluster = true;
             i.controllerBuild = 0x1E0000;
         }),
         0x1E0000, ""},
        {"new series from an old build", with([](auto& i) {
             // The lower build keeps 0x1F0000 from being a downgrade. Build number 73 is the last
             // one refused, and 74 passes in the next row.
             i.controllerBuild = 0x1E0000;
             i.buildNumber = 73;
         }),
         0x1F0000, "M4060"},
        {"new series, build number 74", with([](auto& i) {
             i.controllerBuild = 0x1E0000;
             i.buildNumber = 74;
         }),
         0x1F0000, ""},
        {"new series, admin mode", with([](auto& i) {
             i.controllerBuild = 0x1E0000;
             i.buildNumber = 0;
             i.adminMode = true;
         }),
         0x1F0000, ""},
        {"old series image", with([](auto& i) {
             i.controllerBuild = 0x1E0000;
             i.buildNumber = 0;
         }),
         0x1EFFFF, ""},
    };
    // An empty expected text means that the guard lets the image through.
    for (const Case& k : cases) EXPECT_EQ(FirmwareGuard(k.in, k.version), k.want) << k.what;
}

TEST(FirmwarePathSplit, FoldersPatternsAndTheLengthLimit) {
    auto p = SplitFirmwarePath("/tmp/fw");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->folder, "/tmp/fw/");
    EXPECT_EQ(p->pattern, "");
    // Backslashes become slashes, and the last part, having a wildcard, is split off as the
    // pattern. The plain name above counts as a folder and gains a closing slash.
    p = SplitFirmwarePath("\\tmp\\fw\\*.bin");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->folder, "/tmp/fw/");
    EXPECT_EQ(p->pattern, "*.bin");
    p = SplitFirmwarePath("fw");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->folder.front(), '/') << "made absolute";
    EXPECT_FALSE(SplitFirmwarePath("/" + std::string(260, 'a')).has_value());
}

TEST(ParitySchedule, IntervalHourAndDays) {
    // The days come from interval - day % interval, so a day that divides evenly gives the whole
    // interval and never 0. The parity screen's own message shows one less: 0 for day 8 and 2 for
    // day 9.
    EXPECT_EQ(DaysUntilVerify(3, 8 * 86400 + 3600), 1) << "day 8, interval 3: 3 - 2";
    EXPECT_EQ(DaysUntilVerify(3, 9 * 86400), 3);
    EXPECT_EQ(DaysUntilVerify(1, 12345678), 1);
    // The schedule byte holds the interval in bits 0 to 2 and the hour above them. 200 >> 3 is 25,
    // which is limited to 23; 183 is 22 * 8 + 7, so hour 22 and interval 7.
    EXPECT_EQ(ReadParitySchedule(0, 200).hour, 23);
    EXPECT_EQ(HourText(ReadParitySchedule(0, 200).hour), " 11 pm ");
    EXPECT_EQ(ReadParitySchedule(0, 183).hour, 22);
    EXPECT_EQ(ReadParitySchedule(0, 183).interval, 7);
    // Repair is bit 1 of the first argument, not part of the schedule byte.
    EXPECT_TRUE(ReadParitySchedule(0x02, 0).repair);
    EXPECT_FALSE(ReadParitySchedule(0x01, 0).repair);
    EXPECT_EQ(HourText(0), " 12 am ");
    EXPECT_EQ(HourText(11), " 11 am ");
    EXPECT_EQ(HourText(12), " 12 pm ");
    // The shift binds tighter than the or: 3 | 112 = 115. The repair flag leaves no trace in this
    // byte.
    EXPECT_EQ(ScheduleByte({3, 14, true}), 3 | 14 << 3);
}

}  // namespace
}  // namespace textconsole::screens
