// The refusals of a firmware file open against a controller with a flash store of its own:
// each comes before anything is written to the flash.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "access/transport_table.h"
#include "firmware_image_builder.h"
#include "flash_transport.h"
#include "model/abs_codes.h"
#include "model/firmware_update.h"
#include "platform/machine/test_root.h"

namespace model {
namespace {

using ctrlaccess::ControllerResult;
using ctrlaccess::ResultCode;
using testing::FirmwareImageBuilder;
using testing::FlashStore;
using testing::FlashTransport;
using testing::PartsData;
using testing::PatternData;
using testing::WriteImageFile;
using testing::WriteU32;

constexpr uint32_t kMainBase = 0x100000;
constexpr uint32_t kMainSize = 0x10000;
constexpr uint32_t kSecondBase = 0x400000;
constexpr uint32_t kDriverWord = 0x5A5A0001;
constexpr uint32_t kFittingKey = 0x23610042;  // subtype 0x6123, identity word 0x42

// Lowest byte first, without a bounds check: the caller keeps at + 3 inside the record.
void SetU32(std::span<uint8_t> b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A local controller of a newer build whose board selects row 6: sections 1, 4, 9, 15, 17,
// 19, 20 and 21 required, 13 kept by the controller, 14 optional.
FirmwareTarget NewController() {
    FirmwareTarget t;
    t.number = 0;
    t.typeCode = 254;
    t.subtype = 0x6123;
    t.identityWord3 = 0x42;
    t.family = 36;
    t.firmwareFamily = 0;
    t.firmwareBuild = 0x021C0000;
    t.infoFlag = 1;
    t.driverWord = kDriverWord;
    // The last byte of the board record selects the row of section rules. The refusal test puts 13
    // here to get a board without a row.
    t.board[BOARD_RECORD_SIZE - 1] = 6;
    // The sizes and bases given here must match what SetUp hands to the store, because the store
    // checks addresses against its own areas.
    SetU32(t.sel1Record, 4, kMainSize);
    SetU32(t.sel1Record, 8, kMainBase);
    SetU32(t.sel2Record, 8, kSecondBase);
    return t;
}

// Builds a section as the controller would hold it. Word 0 is the whole length, byte 33 the id and
// byte 34 the header length, so HeldSection(13, 40) is 76 bytes long with 76 in its first word.
// The pattern fills the rest.
std::vector<uint8_t> HeldSection(uint8_t id, size_t length, uint8_t headerLength = 36) {
    std::vector<uint8_t> s = PatternData(headerLength + length, 0xC0);
    WriteU32(s, 0, static_cast<uint32_t>(headerLength + length));
    s[33] = id;
    s[34] = headerLength;
    return s;
}

// Section indexes in the image below.
enum : size_t { kS1, kS4, kS13, kS14, kS15, kS3, kS17, kS19, kS20, kS21, kS9 };

// The order of the Add calls must follow the enum above, since tests reach a section as
// sections[kS4]. A new section needs its enum name at the same place. Removing one, as drop does,
// shifts the indexes after it.
FirmwareImageBuilder FullImage() {
    FirmwareImageBuilder b;
    b.version = 0x021C0105;
    b.Add(1, PatternData(100, 1));
    // The first part has another subtype and the second carries the fitting key, so a search has
    // to go past the first entry to succeed.
    b.Add(4, PartsData({{0x23620042, PatternData(20, 2)}, {kFittingKey, PatternData(10, 3)}}), 0x03, 0x2000000);
    b.Add(13, PatternData(24, 4));  // the controller keeps its own copy
    b.Add(14, PatternData(8, 5));
    b.Add(15, PatternData(12, 6));
    b.Add(3, PatternData(16, 7));  // not downloaded
    b.Add(17, PatternData(4, 8));
    b.Add(19, PatternData(4, 9));
    b.Add(20, PatternData(2100, 10));  // more than one block
    b.Add(21, PatternData(32, 11));
    b.Add(9, PatternData(128, 12));
    return b;
}

class FirmwareUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Install replaces the whole store, so the areas and the held section must be set after
        // it.
        ASSERT_EQ(FlashTransport::Install(), 0u);
        Store().SetMain(kMainBase, kMainSize);
        // Puts a recognizable old header at the start of the main area, which is otherwise filled
        // with 0xFF.
        oldHeader_ = PatternData(52, 0xEE);
        std::copy(oldHeader_.begin(), oldHeader_.end(), Store().main.bytes.begin());
        Store().held[13] = HeldSection(13, 40);
    }
    void TearDown() override { ctrlaccess::ResetTransportTable(); }

    static FlashStore& Store() { return FlashTransport::Store(); }

    // Writes the image over the same file each time and opens it. The checks use EXPECT because
    // ASSERT returns without a value and cannot stand in a function that returns the file.
    FirmwareFile Open(const FirmwareTarget& t, const std::vector<uint8_t>& image, ResultCode expected = 0) {
        WriteImageFile(root_.Path() / "fw.bin", image);
        FirmwareFile f;
        EXPECT_TRUE(f.SetPath((root_.Path() / "fw.bin").string()));
        EXPECT_EQ(OpenFirmwareFile(t, f), expected);
        return f;
    }

    platform::machine::ScopedMachineRoot root_;
    std::vector<uint8_t> oldHeader_;
};

// Every refusal of the open comes before anything is written to the flash.
TEST_F(FirmwareUpdateTest, OpenRefusals) {
    struct Case {
        const char* name;
        // Changes the target or the image builder before the image is built. Some cases leave both
        // alone and change the store instead, so the store must be reset before setup runs, not
        // after.
        std::function<void(FirmwareTarget&, FirmwareImageBuilder&)> setup;
        ResultCode expected;
    };
    const auto drop = [](FirmwareImageBuilder& b, uint8_t id) {
        std::erase_if(b.sections, [&](const testing::SectionSpec& s) { return s.id == id; });
    };
    // Each entry spoils one thing in an otherwise complete setup, so the result names the check
    // that refused it. In the first, the main area has 2000 bytes while section 20 alone brings
    // 2100. In the last, the header length 10 is less than the 36 bytes of a head.
    const Case cases[] = {
        {"main area too small", [](auto& t, auto&) { SetU32(t.sel1Record, 4, 2000); }, AbsResult(ABS_NO_FREE_SPACE)},
        {"required section missing", [&](auto&, auto& b) { drop(b, 17); }, AbsResult(ABS_COMPONENT_MISSING)},
        {"no fitting part",
         [](auto&, auto& b) { b.sections[kS4].data = PartsData({{0x23620042, PatternData(8, 1)}}); },
         AbsResult(ABS_COMPONENT_MISSING)},
        {"parts section outside its load range", [](auto&, auto& b) { b.sections[kS4].loadAddress = 0x1000000; },
         AbsResult(ABS_COMPONENT_MISSING)},
        {"board byte without a row", [](auto& t, auto&) { t.board[BOARD_RECORD_SIZE - 1] = 13; },
         AbsResult(ABS_NOT_SUPPORTED)},
        {"bad checksum", [](auto&, auto& b) { b.useCorrection = true, b.variant = 3, b.correctionA = 1; },
         AbsResult(ABS_CHECKSUM)},
        {"boot section too short", [](auto&, auto& b) { b.sections[kS9].data = PatternData(32, 1); },
         AbsResult(ABS_FILE_IO)},
        {"kept section too large", [](auto&, auto&) { Store().held[13] = HeldSection(13, 3000); },
         AbsResult(ABS_NO_FREE_SPACE)},
        {"kept section unknown to the controller", [](auto&, auto&) { Store().held.clear(); },
         ControllerResult(testing::FLASH_NO_SECTION)},
        {"kept section answered with a wrong sum", [](auto&, auto&) { Store().corruptReadSum = true; },
         AbsResult(ABS_CHECKSUM)},
        {"kept section head with a short header length", [](auto&, auto&) { Store().held[13][34] = 10; },
         AbsResult(ABS_PROTOCOL_ERROR)},
    };
    for (const Case& c : cases) {
        // Setups may clear the held sections or turn on corrupt sums, so every case starts from a
        // new store.
        ASSERT_EQ(FlashTransport::Install(), 0u);
        Store().SetMain(kMainBase, kMainSize);
        Store().held[13] = HeldSection(13, 40);
        FirmwareTarget t = NewController();
        FirmwareImageBuilder b = FullImage();
        c.setup(t, b);
        FirmwareFile f = Open(t, b.Build(), c.expected);
        EXPECT_FALSE(f.open) << c.name;
        // The log is the evidence here: an open that wrote first and failed afterwards would
        // return the same code but leave write requests behind.
        EXPECT_EQ(Store().WriteCount(), 0u) << c.name;
        EXPECT_EQ(Store().Count(0x44), 0u) << c.name << ": flash access not opened";
        CloseFirmwareFile(t, f);
    }

    FirmwareFile missing;
    // SetPath accepts a path whose file does not exist. The missing file shows up in
    // OpenFirmwareFile.
    ASSERT_TRUE(missing.SetPath((root_.Path() / "none.bin").string()));
    EXPECT_EQ(OpenFirmwareFile(NewController(), missing), AbsResult(ABS_FILE_OPEN));
}

}  // namespace
}  // namespace model
