// Firmware files against a controller: the version rules, the file check, the search by
// family and board, and the choice of section flags.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "firmware_image_builder.h"
#include "model/abs_codes.h"
#include "model/firmware/firmware_file.h"
#include "model/firmware/firmware_section_flags.h"
#include "platform/machine/test_root.h"

namespace model {
namespace {

using testing::FirmwareImageBuilder;
using testing::PatternData;
using testing::WriteImageFile;

// Builds controller descriptions in memory, hands them to the firmware selection functions and
// compares the answers with tables of expected results. OlderController is the base; Family and
// WithBoard alter a copy of it to reach the family rules or the board rules, and numbers go into
// the raw records low byte first. The rule tests need only these descriptions, while the file
// tests also put small images on disk and then check or search them. In a search, count goes in as
// the room available and comes back as the number of files found, so it has to be set again before
// the next search.
void SetU32(std::span<uint8_t> b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A controller of the older series with nothing in its board record.
FirmwareTarget OlderController() {
    FirmwareTarget t;
    t.typeCode = 6;
    t.family = 34;
    // 255 keeps the index rules out of play. Other values can raise the lowest accepted minor: in
    // the version table index 3 needs x.26 and index 6 needs x.23.
    t.firmwareFamily = 255;
    t.firmwareBuild = 0x02120000;
    SetU32(t.sel1Record, 4, 0x40000);
    return t;
}

// The last byte of the board record moves the controller from the family rules to the board rules,
// and the word at 216 is the level an image must reach. WithBoard(3, 0x02150000) therefore takes
// 2.21 and refuses 2.20.
FirmwareTarget WithBoard(uint8_t boardByte, uint32_t firmwareWord) {
    FirmwareTarget t = OlderController();
    t.board[BOARD_RECORD_SIZE - 1] = boardByte;
    SetU32(t.board, 216, firmwareWord);
    return t;
}

// Tests that touch no file still run in a fresh machine directory, like every test.
class FirmwareRulesTest : public ::testing::Test {
protected:
    platform::machine::ScopedMachineRoot root_;
};

struct VersionCase {
    const char* name;
    // A function instead of a finished target, so a row can patch the board record in its own
    // lambda and each row gets a freshly built controller.
    std::function<FirmwareTarget()> target;
    uint32_t version;
    uint32_t minimum;
    // Zero means no upper limit: the board rows that pass 0 here still accept versions such as
    // 0x02400000.
    uint32_t maximum;
    bool accepted;
};

// mainSize replaces the 0x40000 of the base at the same offset. The size rules ask for more than
// 512 KB, so 0x80000, exactly 512 KB, still counts as small and 0x100000 as large. The default
// index of 255 leaves the outcome to family, size and subtype.
FirmwareTarget Family(int32_t family, uint32_t mainSize, uint16_t subtype = 0, int32_t index = 255) {
    FirmwareTarget t = OlderController();
    t.typeCode = 254;
    t.family = family;
    t.subtype = subtype;
    t.firmwareFamily = index;
    SetU32(t.sel1Record, 4, mainSize);
    return t;
}

TEST_F(FirmwareRulesTest, VersionRules) {
    const auto older = [] { return OlderController(); };
    // The top byte of a version is the major and the next the minor, in hexadecimal, while the row
    // names give it in decimal: 0x02150000 is 2.21. Many rows come in pairs on both sides of a
    // limit, so moving that limit by one minor turns a row over. Keep both halves when a rule
    // changes.
    const VersionCase cases[] = {
        // Default rules: major 1 or 2, minor 0x12 to 0x21.
        {"3.18 refused", older, 0x03120000, 0, 0, false},
        {"2.18 accepted", older, 0x02120000, 0, 0, true},
        {"1.18 accepted", older, 0x01120000, 0, 0, true},
        {"2.17 refused", older, 0x02110000, 0, 0, false},
        {"2.33 accepted", older, 0x02210000, 0, 0, true},
        {"2.34 refused", older, 0x02220000, 0, 0, false},
        {"0.20 refused", older, 0x00140000, 0, 0, false},
        {"limits do not apply by family", older, 0x02200000, 0x02120000, 0x02150000, true},
        // Family 36: more than 512 KB of flash needs x.20, subtype bit 3 needs x.22.
        {"36 large flash, x.19", [] { return Family(36, 0x100000); }, 0x02130000, 0, 0, false},
        {"36 large flash, x.20", [] { return Family(36, 0x100000); }, 0x02140000, 0, 0, true},
        {"36 small flash, x.19", [] { return Family(36, 0x80000); }, 0x02130000, 0, 0, true},
        {"36 subtype bit 3, x.21", [] { return Family(36, 0x80000, 0x6108); }, 0x02150000, 0, 0, false},
        {"36 subtype bit 3, x.22", [] { return Family(36, 0x80000, 0x6108); }, 0x02160000, 0, 0, true},
        // Family 37: x.21 at least; beyond x.22 more than 512 KB of flash.
        {"37 x.20", [] { return Family(37, 0x100000); }, 0x02140000, 0, 0, false},
        {"37 x.21", [] { return Family(37, 0x80000); }, 0x02150000, 0, 0, true},
        {"37 x.23 on 512 KB", [] { return Family(37, 0x80000); }, 0x02170000, 0, 0, false},
        {"37 x.23 on 1 MB", [] { return Family(37, 0x100000); }, 0x02170000, 0, 0, true},
        {"37 x.24 on 512 KB with a 1 KB extension",
         [] {
             FirmwareTarget t = Family(37, 0x80000);
             SetU32(t.board, 108, 1);
             return t;
         },
         0x02180000, 0, 0, true},
        // The extension counts only above 0x170000.
        {"37 x.23.00 on 512 KB with an extension",
         [] {
             FirmwareTarget t = Family(37, 0x80000);
             // A larger extension does not help here: the low 24 bits of the version are exactly
             // 0x170000, not above it, so 64 is refused where 1 was enough for x.24.
             SetU32(t.board, 108, 64);
             return t;
         },
         0x02170000, 0, 0, false},
        // Firmware family index rules.
        {"index 3, x.25", [] { return Family(36, 0x80000, 0, 3); }, 0x02190000, 0, 0, false},
        {"index 3, x.26", [] { return Family(36, 0x80000, 0, 3); }, 0x021A0000, 0, 0, true},
        {"index 5, x.27", [] { return Family(36, 0x80000, 0, 5); }, 0x021B0000, 0, 0, false},
        {"index 7, x.28", [] { return Family(36, 0x80000, 0, 7); }, 0x021C0000, 0, 0, true},
        {"index 6, x.22.FF", [] { return Family(36, 0x80000, 0, 6); }, 0x0216FFFF, 0, 0, false},
        {"index 6, x.23", [] { return Family(36, 0x80000, 0, 6); }, 0x02170000, 0, 0, true},
        {"model 263 with index 3, x.26",
         [] {
             FirmwareTarget t = Family(36, 0x80000, 0, 3);
             // Index 3 alone would accept x.26, as an earlier row shows. The refusal proves that
             // model 263 at offset 184 sets its own, higher limit of x.27 and that the stricter of
             // the two wins.
             SetU32(t.board, 184, 263);
             return t;
         },
         0x021A0000, 0, 0, false},
        {"model 263, x.27",
         [] {
             FirmwareTarget t = Family(36, 0x80000);
             SetU32(t.board, 184, 263);
             return t;
         },
         0x021B0000, 0, 0, true},
        // Board-selected controllers: the board's firmware word and the caller's limits.
        {"board: same major, at the board's level", [] { return WithBoard(3, 0x02150000); }, 0x02150000, 0, 0, true},
        {"board: below the board's level", [] { return WithBoard(3, 0x02150000); }, 0x02140000, 0, 0, false},
        {"board: other major", [] { return WithBoard(3, 0x02150000); }, 0x03200000, 0, 0, false},
        {"board: minor outside the default range", [] { return WithBoard(3, 0x02120000); }, 0x02400000, 0, 0, true},
        {"board major 1: major 2 accepted", [] { return WithBoard(0, 0x01120000); }, 0x02200000, 0, 0, true},
        {"board major 1: major 3 refused", [] { return WithBoard(0, 0x01120000); }, 0x03200000, 0, 0, false},
        {"board: above the maximum", [] { return WithBoard(3, 0x02120000); }, 0x02190000, 0, 0x02180000, false},
        {"board: at the maximum", [] { return WithBoard(3, 0x02120000); }, 0x02180000, 0, 0x02180000, true},
        {"board: below the minimum", [] { return WithBoard(3, 0x02120000); }, 0x02160000, 0x02170000, 0, false},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the row name tells which rule
    // broke.
    for (const VersionCase& c : cases)
        EXPECT_EQ(FirmwareVersionAccepted(c.target(), c.version, c.minimum, c.maximum), c.accepted) << c.name;
}

class FirmwareFileTest : public ::testing::Test {
protected:
    // Creating a folder that already exists is not an error, so tests can call this as often as
    // they like, before or after writing files.
    std::filesystem::path Dir() {
        auto d = root_.Path() / "fw";
        std::filesystem::create_directories(d);
        return d;
    }
    // A small valid image of the given version.
    static std::vector<uint8_t> Image(uint32_t version) {
        FirmwareImageBuilder b;
        b.version = version;
        b.Add(1, PatternData(16, 1));
        return b.Build();
    }
    void Put(const std::string& name, uint32_t version) { WriteImageFile(Dir() / name, Image(version)); }

    // The test framework makes a new fixture object for each test, so files put down by one test
    // cannot turn up in the search of another.
    platform::machine::ScopedMachineRoot root_;
};

TEST_F(FirmwareFileTest, CheckReadsTheHeaderAndKeepsItOnAcceptance) {
    const FirmwareTarget t = OlderController();
    FirmwareFile missing;
    ASSERT_TRUE(missing.SetPath((Dir() / "none.bin").string()));
    EXPECT_EQ(CheckFirmwareFile(t, missing, 0, 0), AbsResult(ABS_FILE_OPEN));
    EXPECT_EQ(missing.refusal, "none.bin: cannot be opened: No such file or directory");

    // One byte short of the 52-byte header, the closest size that must fail. The result code is
    // the same as for a missing file; only the refusal text tells the two apart.
    WriteImageFile(Dir() / "short.bin", std::vector<uint8_t>(51, 1));
    FirmwareFile shortFile;
    ASSERT_TRUE(shortFile.SetPath((Dir() / "short.bin").string()));
    EXPECT_EQ(CheckFirmwareFile(t, shortFile, 0, 0), AbsResult(ABS_FILE_OPEN));
    EXPECT_EQ(shortFile.refusal, "short.bin: shorter than a firmware header (52 bytes)");

    Put("new.bin", 0x03120000);
    FirmwareFile refused;
    ASSERT_TRUE(refused.SetPath((Dir() / "new.bin").string()));
    EXPECT_EQ(CheckFirmwareFile(t, refused, 0, 0), AbsResult(ABS_BAD_FIRMWARE_VERSION));
    // A version of zero shows that the header was read and judged but not stored, so a non-zero
    // version in a record can be taken as a sign of acceptance.
    EXPECT_EQ(refused.header.Version(), 0u) << "a refused header is not kept";
    EXPECT_EQ(refused.refusal, "new.bin: its firmware version 3.18.00 is not one this controller takes");

    // Four different bytes, so a mix-up between the accessors would show: 0x02 is the major, 0x14
    // the minor, 0x03 the subversion and 0x07 the build.
    Put("good.bin", 0x02140307);
    FirmwareFile good;
    ASSERT_TRUE(good.SetPath((Dir() / "good.bin").string()));
    EXPECT_EQ(CheckFirmwareFile(t, good, 0, 0), 0u);
    EXPECT_EQ(good.header.Version(), 0x02140307u);
    EXPECT_EQ(good.header.Major(), 2);
    EXPECT_EQ(good.header.Minor(), 0x14);
    EXPECT_EQ(good.header.SubVersion(), 3);
    EXPECT_EQ(good.header.BuildNumber(), 7);
    EXPECT_EQ(good.Name(), "good.bin");
    EXPECT_EQ(good.refusal, "");
}

// The search names each matching file it passes over for its contents, and why.
TEST_F(FirmwareFileTest, FindNamesTheMatchingFilesItPassesOver) {
    Put("TEZ_T4FW.218", 0x02120000);
    Put("TEZ_T4FW.317", 0x03110000);
    WriteImageFile(Dir() / "TEZ_T4FW.CUT", std::vector<uint8_t>(10, 1));
    // Has the same unacceptable version as TEZ_T4FW.317 but does not match the name pattern, so it
    // must not appear in passedOver.
    Put("OTHER.BIN", 0x03110000);
    std::array<FirmwareFile, 16> files;
    int32_t count = 16;
    std::vector<std::string> passedOver;
    ASSERT_EQ(FindFirmwareFiles(OlderController(), Dir().string(), "", files, count, &passedOver), 0u);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(files[0].Name(), "TEZ_T4FW.218");
    EXPECT_EQ(passedOver,
              (std::vector<std::string>{"TEZ_T4FW.317: its firmware version 3.17.00 is not one this controller takes",
                                        "TEZ_T4FW.CUT: shorter than a firmware header (52 bytes)"}));
}

// Covers both sides of the limit. The 81-character attempt uses another letter, so a partial
// overwrite of the stored path would be noticed.
TEST_F(FirmwareFileTest, PathFieldHoldsEightyCharacters) {
    FirmwareFile f;
    EXPECT_TRUE(f.SetPath(std::string(80, 'a')));
    EXPECT_FALSE(f.SetPath(std::string(81, 'b')));
    EXPECT_EQ(f.Path(), std::string(80, 'a')) << "a refused path leaves the record as it was";
    EXPECT_FALSE(f.SetPath(""));
}

// Matching ignores case, a question mark takes exactly one character and a star may take none. The
// dot is literal, so TEZ_T4FW without one fails. In a*b against aXbXb the star must not settle for
// the first b: it has to stretch over XbX so that the final b ends the name.
TEST_F(FirmwareRulesTest, WildcardNames) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"TEZ_T4FW.*", "TEZ_T4FW.218", true},
        {"TEZ_T4FW.*", "tez_t4fw.218", true},
        {"TEZ_T4FW.*", "TEZ_T4FW", false},
        {"TEZ_T4FW.*", "TEZ_RPFW.218", false},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},
        {"*", "", true},
        {"**a*b", "xxab", true},
        {"a*b", "aXbXb", true},
        {"a*b", "aXbX", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirmwareNameMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST_F(FirmwareFileTest, FindByFamilyAndType) {
    Put("TEZ_T4FW.218", 0x02120000);
    Put("tez_t4fw.219", 0x02130000);
    Put("TEZ_T4FW.317", 0x03110000);  // refused by the version rules
    Put("TEZ_RPFW.220", 0x02140000);
    Put("NOX_RXFW.221", 0x02150000);
    Put("OTHER.BIN", 0x02150000);
    // The name fits the older series pattern, but this is a directory and must not be returned as
    // a firmware file.
    std::filesystem::create_directories(Dir() / "TEZ_T4FW.DIR");

    struct Case {
        const char* name;
        FirmwareTarget target;
        // In the order the search must return them, with the letter case they have on disk.
        std::vector<std::string> found;
    };
    FirmwareTarget rp = Family(36, 0x80000);
    FirmwareTarget rx = Family(36, 0x80000);
    // Differs from rp only in the type code, which alone moves the search from the TEZ_RPFW files
    // to the NOX_RXFW ones.
    rx.typeCode = 253;
    const Case cases[] = {
        {"older series", OlderController(), {"TEZ_T4FW.218", "tez_t4fw.219"}},
        {"type 253", rx, {"NOX_RXFW.221"}},
        {"newer series", rp, {"TEZ_RPFW.220"}},
    };
    for (const Case& c : cases) {
        std::array<FirmwareFile, 16> files;
        int32_t count = 16;
        ASSERT_EQ(FindFirmwareFiles(c.target, Dir().string(), "", files, count), 0u) << c.name;
        ASSERT_EQ(count, static_cast<int32_t>(c.found.size())) << c.name;
        for (size_t i = 0; i < c.found.size(); ++i) {
            EXPECT_EQ(files[i].Name(), c.found[i]) << c.name;
            EXPECT_EQ(files[i].Path(), (Dir() / c.found[i]).string()) << c.name;
            EXPECT_NE(files[i].header.Version(), 0u) << "the header is kept for the file list";
        }
    }
}

TEST_F(FirmwareFileTest, FindByBoardStem) {
    Put("QRV7.A", 0x02150000);
    Put("QRV7.B", 0x02120000);  // below the board's firmware word
    // Its version would pass and its name fits the older series pattern, but the stem in the board
    // record takes the place of that pattern, so it must not be found.
    Put("TEZ_T4FW.218", 0x02150000);
    FirmwareTarget t = WithBoard(5, 0x02140000);
    const char stem[] = "QRV7";
    // Copies the four letters without the terminating zero. The stem starts right after the
    // four-byte firmware word at 216.
    std::copy(stem, stem + 4, t.board.begin() + 220);
    EXPECT_EQ(DefaultFirmwarePattern(t), "QRV7.*");
    std::array<FirmwareFile, 4> files;
    int32_t count = 4;
    // The added slash checks that a folder may be given with or without a trailing separator.
    ASSERT_EQ(FindFirmwareFiles(t, Dir().string() + "/", "", files, count), 0u);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(files[0].Name(), "QRV7.A");
}

TEST_F(FirmwareFileTest, FindStopsAtTheCountAndTheRoom) {
    for (const char* n : {"TEZ_T4FW.1", "TEZ_T4FW.2", "TEZ_T4FW.3"}) Put(n, 0x02120000);
    std::array<FirmwareFile, 4> files;
    // Smaller than both the array and the three matching files, so here count is what ends the
    // search; entry 2 must stay empty.
    int32_t count = 2;
    ASSERT_EQ(FindFirmwareFiles(OlderController(), Dir().string(), "", files, count), 0u);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(files[0].Name(), "TEZ_T4FW.1");
    EXPECT_EQ(files[1].Name(), "TEZ_T4FW.2");
    EXPECT_TRUE(files[2].Path().empty());

    // A count larger than the caller's array is held to the array.
    std::array<FirmwareFile, 1> one;
    count = 16;
    ASSERT_EQ(FindFirmwareFiles(OlderController(), Dir().string(), "", one, count), 0u);
    EXPECT_EQ(count, 1);
}

// No room is not an error. Entry 0 is left alone too, unlike in a search that has room but finds
// nothing.
TEST_F(FirmwareFileTest, FindWithCountZeroWritesNothing) {
    Put("TEZ_T4FW.1", 0x02120000);
    std::array<FirmwareFile, 2> files;
    ASSERT_TRUE(files[0].SetPath("untouched"));
    int32_t count = 0;
    EXPECT_EQ(FindFirmwareFiles(OlderController(), Dir().string(), "", files, count), 0u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(files[0].Path(), "untouched");
}

TEST_F(FirmwareFileTest, FindWithoutMatchLeavesTheSearchPathInEntryZero) {
    std::array<FirmwareFile, 2> files;
    int32_t count = 2;
    EXPECT_EQ(FindFirmwareFiles(OlderController(), Dir().string(), "*.XYZ", files, count), 0u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(files[0].Path(), (Dir() / "*.XYZ").string());

    // A folder that does not exist holds no files.
    count = 2;
    EXPECT_EQ(FindFirmwareFiles(OlderController(), (Dir() / "missing").string(), "", files, count), 0u);
    EXPECT_EQ(count, 0);
}

TEST_F(FirmwareFileTest, FindRefusesPathsThatDoNotFit) {
    // The search path itself too long: refused, entry 0 untouched.
    const std::string deep = Dir().string() + "/" + std::string(80, 'd');
    std::array<FirmwareFile, 2> files;
    ASSERT_TRUE(files[0].SetPath("untouched"));
    int32_t count = 2;
    EXPECT_EQ(FindFirmwareFiles(OlderController(), deep, "", files, count), AbsResult(ABS_INVALID_PARAMETER));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(files[0].Path(), "untouched");

    // A matching file whose path would not fit is passed over; the others are found.
    const std::string folder = Dir().string() + "/";
    // Leaves room for the 11 characters of TEZ_T4FW.OK and keeps the unsigned subtraction below
    // from wrapping round.
    ASSERT_LT(folder.size() + 12, FIRMWARE_PATH_SIZE);
    // The nine characters of the prefix come on top of the filled-up length, so the full path is
    // FIRMWARE_PATH_SIZE + 9 characters whatever the length of folder.
    const std::string longName = "TEZ_T4FW." + std::string(FIRMWARE_PATH_SIZE - folder.size(), 'L');
    Put(longName, 0x02120000);
    Put("TEZ_T4FW.OK", 0x02120000);
    count = 2;
    EXPECT_EQ(FindFirmwareFiles(OlderController(), folder, "", files, count), 0u);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(files[0].Name(), "TEZ_T4FW.OK");
}

TEST_F(FirmwareRulesTest, SectionFlagsByFamilyAndBoard) {
    struct Case {
        const char* name;
        // 255 leaves the choice to the family; the values 0 to 12 used here name a row directly.
        uint8_t boardByte;
        int32_t family;
        // Only the entries that tell the tables apart are listed; the others go unchecked. Family
        // 35, for instance, turns 17 from 1 to 2 and 18 from 2 to 1 against family 34, while 1 and
        // 13 stay as they were.
        std::vector<std::pair<size_t, uint8_t>> entries;  // id, flag
    };
    const Case cases[] = {
        {"older series", 255, 34, {{1, 1}, {13, 0}, {14, 3}, {17, 1}, {18, 2}, {20, 1}, {21, 2}}},
        {"family 35 amends 17 and 18", 255, 35, {{1, 1}, {13, 0}, {17, 2}, {18, 1}}},
        {"newer series", 255, 36, {{1, 129}, {13, 0}, {18, 131}, {23, 1}, {25, 3}, {26, 2}}},
        {"family 37 amends 26", 255, 37, {{1, 129}, {18, 131}, {26, 1}}},
        {"unknown family takes the newer table", 255, 255, {{1, 129}, {26, 2}}},
        {"row 0", 0, 34, {{3, 1}, {5, 1}, {8, 1}, {13, 2}, {17, 1}, {21, 1}}},
        {"row 2 equals row 1", 2, 34, {{11, 1}, {12, 1}, {13, 1}, {14, 1}, {16, 1}}},
        {"row 4", 4, 34, {{2, 1}, {3, 2}, {8, 1}}},
        {"row 5", 5, 34, {{9, 2}, {8, 1}}},
        {"row 7", 7, 34, {{17, 2}, {18, 1}, {13, 0}}},
        {"row 8", 8, 36, {{1, 129}, {18, 131}, {21, 1}, {26, 2}}},
        {"row 9", 9, 36, {{21, 1}, {26, 1}}},
        {"row 10", 10, 36, {{21, 2}, {26, 1}}},
        {"row 12", 12, 36, {{18, 2}, {30, 1}, {26, 2}}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a flag set by the previous table cannot satisfy this one.
        SectionFlags flags{};
        ASSERT_TRUE(ChooseSectionFlags(c.boardByte, c.family, flags)) << c.name;
        for (auto [id, flag] : c.entries) EXPECT_EQ(flags[id], flag) << c.name << " entry " << id;
    }
    SectionFlags flags{};
    // 13 lies just past the last row tested above and 254 just below the value that selects by
    // family. Both are refused even though family 36 has a table of its own.
    EXPECT_FALSE(ChooseSectionFlags(13, 36, flags));
    EXPECT_FALSE(ChooseSectionFlags(254, 36, flags));
}

}  // namespace
}  // namespace model
