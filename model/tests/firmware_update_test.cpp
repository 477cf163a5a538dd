// The firmware update against a controller with a flash store: where the header, the
// sections and the kept section land, what a failed write leaves behind, and the requests
// each kind of controller is sent.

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
using testing::FlashRequest;
using testing::FlashStore;
using testing::FlashTransport;
using testing::PartsData;
using testing::PatternData;
using testing::ReadU32;
using testing::SealChecksum;
using testing::WriteImageFile;
using testing::WriteU32;

constexpr uint32_t kMainBase = 0x100000;
constexpr uint32_t kMainSize = 0x10000;
constexpr uint32_t kSecondBase = 0x400000;
constexpr uint32_t kDriverWord = 0x5A5A0001;
constexpr uint32_t kFittingKey = 0x23610042;  // subtype 0x6123, identity word 0x42
constexpr uint32_t kOp2F = 0x2000002F;

uint16_t ReadU16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }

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
    t.board[BOARD_RECORD_SIZE - 1] = 6;
    SetU32(t.sel1Record, 4, kMainSize);
    SetU32(t.sel1Record, 8, kMainBase);
    SetU32(t.sel2Record, 8, kSecondBase);
    return t;
}

std::vector<uint8_t> HeldSection(uint8_t id, size_t length, uint8_t headerLength = 36) {
    std::vector<uint8_t> s = PatternData(headerLength + length, 0xC0);
    WriteU32(s, 0, static_cast<uint32_t>(headerLength + length));
    s[33] = id;
    s[34] = headerLength;
    return s;
}

// Section indexes in the image below.
enum : size_t { kS1, kS4, kS13, kS14, kS15, kS3, kS17, kS19, kS20, kS21, kS9 };

FirmwareImageBuilder FullImage() {
    FirmwareImageBuilder b;
    b.version = 0x021C0105;
    b.Add(1, PatternData(100, 1));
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
        ASSERT_EQ(FlashTransport::Install(), 0u);
        Store().SetMain(kMainBase, kMainSize);
        oldHeader_ = PatternData(52, 0xEE);
        std::copy(oldHeader_.begin(), oldHeader_.end(), Store().main.bytes.begin());
        Store().held[13] = HeldSection(13, 40);
    }
    void TearDown() override { ctrlaccess::ResetTransportTable(); }

    static FlashStore& Store() { return FlashTransport::Store(); }

    FirmwareFile Open(const FirmwareTarget& t, const std::vector<uint8_t>& image, ResultCode expected = 0) {
        WriteImageFile(root_.Path() / "fw.bin", image);
        FirmwareFile f;
        EXPECT_TRUE(f.SetPath((root_.Path() / "fw.bin").string()));
        EXPECT_EQ(OpenFirmwareFile(t, f), expected);
        return f;
    }

    std::vector<FlashRequest> Writes() const {
        std::vector<FlashRequest> w;
        for (const FlashRequest& r : Store().requests)
            if (r.IsWrite()) w.push_back(r);
        return w;
    }

    platform::machine::ScopedMachineRoot root_;
    std::vector<uint8_t> oldHeader_;
};

std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t at, size_t n) {
    return std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

TEST_F(FirmwareUpdateTest, DownloadWritesHeaderSectionsAndKeptSection) {
    const FirmwareTarget t = NewController();
    const FirmwareImageBuilder b = FullImage();
    const auto image = b.Build();
    FirmwareFile f = Open(t, image);
    ASSERT_TRUE(f.open);
    ASSERT_EQ(DownloadFirmware(t, f), 0u);
    const auto& flash = Store().main.bytes;

    // Regular sections in file order from offset 52, each taking head and data; section 4
    // shrinks to its one fitting part; the kept section follows them.
    const auto extent = [&](size_t i) { return 36 + b.sections[i].data.size(); };
    const size_t compacted4 = 36 + 2 * 12 + 12;
    size_t at = 52;
    const size_t at1 = at;
    at += extent(kS1);
    const size_t at4 = at;
    at += compacted4;
    struct Placed {
        size_t index;
        size_t offset;
    };
    std::vector<Placed> regular = {{kS1, at1}};
    for (size_t i : {kS14, kS15, kS17, kS19, kS20}) {
        regular.push_back({i, at});
        at += extent(i);
    }
    const size_t keptAt = at;
    const size_t bootAt = kMainSize - extent(kS9);
    const size_t lateAt = bootAt - extent(kS21);

    for (const Placed& p : regular)
        EXPECT_EQ(Slice(flash, p.offset, extent(p.index)), Slice(image, b.SectionOffset(p.index), extent(p.index)))
            << "section " << int(b.sections[p.index].id);
    EXPECT_EQ(Slice(flash, keptAt, 76), Store().held[13]) << "kept section written back";
    EXPECT_EQ(flash[keptAt + 76], 0xFF) << "nothing after the kept section";
    EXPECT_EQ(Slice(flash, lateAt, extent(kS21)), Slice(image, b.SectionOffset(kS21), extent(kS21)));

    // Section 4: bit 1 of its flags cleared, only the fitting part left.
    EXPECT_EQ(flash[at4 + 32], 0x01);
    EXPECT_EQ(flash[at4 + 33], 4);
    EXPECT_EQ(ReadU32(flash, at4 + 36), kFittingKey);
    EXPECT_EQ(ReadU32(flash, at4 + 48), 0u);
    EXPECT_EQ(Slice(flash, at4 + 60, 10), PatternData(10, 3));

    // The new header: the controller's with the file's fields, and the completion bit 2 of
    // the word at 12 cleared by the last write.
    const auto header = Slice(flash, 0, 52);
    EXPECT_EQ(ReadU16(header, 12), 0x0007 & ~1 & ~4);
    EXPECT_EQ(header[18], image[18]);
    EXPECT_EQ(header[22], image[22]);
    EXPECT_EQ(header[21], 255);
    EXPECT_EQ(ReadU32(header, 28), 0x021C0105u);
    EXPECT_EQ(ReadU32(header, 4), ReadU32(oldHeader_, 4) | (1u << 22));
    for (size_t i : {0, 1, 2, 3, 8, 9, 10, 11, 16, 20, 23, 40, 51}) EXPECT_EQ(header[i], oldHeader_[i]) << "byte " << i;

    // The boot section at the top of the area, its trailer filled from the new header.
    const auto boot = Slice(flash, bootAt, extent(kS9));
    const auto fileBoot = Slice(image, b.SectionOffset(kS9), extent(kS9));
    EXPECT_TRUE(std::equal(boot.begin(), boot.end() - 28, fileBoot.begin()));
    const size_t tr = boot.size() - 28;
    EXPECT_EQ(boot[tr + 0], 2);
    EXPECT_EQ(boot[tr + 1], 1);
    EXPECT_EQ(boot[tr + 2], header[23]);
    EXPECT_EQ(boot[tr + 3], header[20]);
    EXPECT_EQ(ReadU32(boot, tr + 4), 0x30000008u);
    EXPECT_EQ(ReadU32(boot, tr + 8), ReadU16(header, 0) | (ReadU32(header, 4) << 16));
    EXPECT_EQ(ReadU16(boot, tr + 12), 254 >> 4);
    EXPECT_EQ(ReadU16(boot, tr + 14), ReadU16(header, 8));
    EXPECT_EQ(ReadU32(boot, tr + 20), extent(kS9) + extent(kS21));
    EXPECT_EQ(Slice(boot, tr + 16, 4), Slice(fileBoot, tr + 16, 4)) << "bytes the trailer leaves alone";

    // The order of the requests around the writes.
    const auto& req = Store().requests;
    ASSERT_GE(req.size(), 6u);
    EXPECT_EQ(req[0].subOpcode, kOp2F);
    EXPECT_EQ(req[0].Word(0), kDriverWord);
    EXPECT_EQ(req[1].subOpcode, 0x42u);
    EXPECT_EQ(req[1].Word(16), 13u);
    EXPECT_EQ(req[2].subOpcode, 0x42u);
    EXPECT_EQ(req[2].Word(28), 36u) << "kept data read after its head";
    EXPECT_EQ(req[3].subOpcode, 0x44u);
    EXPECT_EQ(req[4].subOpcode, 0x40u);
    EXPECT_EQ(req[4].Word(28), kMainBase);
    EXPECT_EQ(req[5].subOpcode, 0x4Cu);
    EXPECT_EQ(Store().Count(0x4C), 1u) << "no second area";
    EXPECT_EQ(req.back().subOpcode, 0x41u);
    EXPECT_EQ(req.back().Word(28), kMainBase + 12);
    EXPECT_EQ(req.back().Word(32), 2u);
    for (const FlashRequest& w : Writes()) EXPECT_LE(w.Word(32), FIRMWARE_BLOCK_SIZE);

    EXPECT_EQ(CloseFirmwareFile(t, f), 0u);
    EXPECT_EQ(Store().requests.back().subOpcode, 0x48u);
}

TEST_F(FirmwareUpdateTest, FailedWriteRestoresTheHeaderAndReturnsTheFirstError) {
    const FirmwareTarget t = NewController();
    const auto image = FullImage().Build();
    {
        FirmwareFile f = Open(t, image);
        ASSERT_EQ(DownloadFirmware(t, f), 0u);
    }
    const int total = Store().writes;
    ASSERT_GT(total, 10);

    for (int n : {1, 2, 3, total / 2, total - 1, total}) {
        SCOPED_TRACE("failing write " + std::to_string(n));
        ASSERT_EQ(FlashTransport::Install(), 0u);
        Store().SetMain(kMainBase, kMainSize);
        std::copy(oldHeader_.begin(), oldHeader_.end(), Store().main.bytes.begin());
        Store().held[13] = HeldSection(13, 40);
        Store().failWriteAt = n;
        FirmwareFile f = Open(t, image);
        EXPECT_EQ(DownloadFirmware(t, f), Store().writeFailure);
        EXPECT_EQ(Store().MainBytes(0, 52), oldHeader_);
        const auto writes = Writes();
        ASSERT_EQ(writes.size(), static_cast<size_t>(n) + 1) << "the restore is the only write after the failure";
        EXPECT_EQ(writes.back().Word(28), kMainBase);
        EXPECT_EQ(Slice(writes.back().data, 43, 52), oldHeader_);
    }
}

TEST_F(FirmwareUpdateTest, CorruptSectionChainEndsBeforeAnyRequest) {
    const FirmwareImageBuilder b = FullImage();
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> corrupt;
    };
    const size_t s3 = b.SectionOffset(kS14), s4 = b.SectionOffset(kS15);
    const Case cases[] = {
        {"distance 0", [&](auto& i) { WriteU32(i, s3, 0); }},
        {"distance back to the first section", [&](auto& i) { WriteU32(i, s4, static_cast<uint32_t>(0x100000000ull - (s4 - 52))); }},
        {"header length beyond the distance", [&](auto& i) { i[s3 + 34] = 250; }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(FlashTransport::Install(), 0u);
        auto image = b.Build();
        c.corrupt(image);
        SealChecksum(image);
        FirmwareFile f = Open(NewController(), image, AbsResult(ABS_FILE_IO));
        EXPECT_FALSE(f.open) << c.name;
        EXPECT_TRUE(Store().requests.empty()) << c.name;
        EXPECT_EQ(DownloadFirmware(NewController(), f), AbsResult(ABS_INVALID_PARAMETER)) << c.name;
        EXPECT_EQ(CloseFirmwareFile(NewController(), f), 0u);
        EXPECT_TRUE(Store().requests.empty()) << c.name;
    }
}

TEST_F(FirmwareUpdateTest, RemoteOpenEndsAfterTheKeptSection) {
    FirmwareTarget t = NewController();
    t.remote = true;
    const FirmwareImageBuilder b = FullImage();
    const auto image = b.Build();
    FirmwareFile f = Open(t, image);
    ASSERT_TRUE(f.open);
    ASSERT_EQ(Store().requests.size(), 2u);
    EXPECT_EQ(Store().requests[0].subOpcode, 0x42u);
    EXPECT_EQ(Store().requests[1].subOpcode, 0x42u);

    ASSERT_EQ(DownloadFirmware(t, f), 0u);
    EXPECT_EQ(Store().Count(0x4C), 1u);
    // The parts section goes to a remote controller as the file has it.
    const size_t at4 = 52 + 136;
    const size_t extent4 = 36 + b.sections[kS4].data.size();
    EXPECT_EQ(Store().MainBytes(at4, extent4), Slice(image, b.SectionOffset(kS4), extent4));
    EXPECT_EQ(CloseFirmwareFile(t, f), 0u);
    EXPECT_EQ(Store().Count(0x48), 0u) << "no flash access was opened";
}

// Family 37 with a second flash area: a section that may go there does when it fits.
TEST_F(FirmwareUpdateTest, SecondAreaTakesSectionsThatFit) {
    struct Case {
        size_t sectionLength;
        bool inSecondArea;
    };
    for (const Case c : {Case{1000, true}, Case{9000, false}}) {
        SCOPED_TRACE(c.sectionLength);
        ASSERT_EQ(FlashTransport::Install(), 0u);
        Store().SetMain(kMainBase, 0x40000);
        Store().SetSecond(kSecondBase, 8192);
        Store().held[13] = HeldSection(13, 40);
        FirmwareTarget t = NewController();
        t.family = 37;
        t.board = FirmwareTarget::UnsetBoard();
        SetU32(t.board, 108, 8);  // 8 KB second area
        SetU32(t.sel1Record, 4, 0x40000);

        FirmwareImageBuilder b;
        b.version = 0x02180000;
        b.Add(1, PatternData(c.sectionLength, 1));
        b.Add(4, PartsData({{kFittingKey, PatternData(16, 3)}}), 0x02, 0x2000000);
        for (uint8_t id : {23, 24, 26}) b.Add(id, PatternData(8, id));
        const auto image = b.Build();
        FirmwareFile f = Open(t, image);
        ASSERT_EQ(f.secondAreaSize, 8192u);
        ASSERT_EQ(DownloadFirmware(t, f), 0u);
        EXPECT_EQ(Store().Count(0x4C), 2u);

        const size_t extent1 = 36 + c.sectionLength;
        const auto section1 = Slice(image, b.SectionOffset(0), extent1);
        if (c.inSecondArea) {
            EXPECT_EQ(Store().SecondBytes(52, extent1), section1);
            EXPECT_EQ(Store().main.bytes[52 + 33], 4) << "section 4 first in the main area";
        } else {
            EXPECT_EQ(Store().MainBytes(52, extent1), section1);
            EXPECT_EQ(Store().second.bytes[52], 0xFF);
        }
        // The header copy of the second area.
        const auto main = Store().MainBytes(0, 52);
        const auto copy = Store().SecondBytes(0, 52);
        EXPECT_EQ(ReadU32(copy, 36), 8192u);
        EXPECT_EQ(ReadU32(copy, 44), SECOND_AREA_MAGIC);
        EXPECT_EQ(Slice(copy, 0, 36), Slice(main, 0, 36));
        EXPECT_EQ(ReadU16(copy, 12) & 4, 0) << "completion bit cleared in both areas";
    }
}

TEST_F(FirmwareUpdateTest, OlderBuildDownloadsAtOpenThroughTheFlashHandle) {
    FirmwareTarget t = NewController();
    t.firmwareBuild = 0x02120000;
    const FirmwareImageBuilder b = FullImage();
    const auto image = b.Build();
    FirmwareFile f = Open(t, image);
    ASSERT_TRUE(f.open);
    EXPECT_EQ(f.flashHandle, Store().handle);
    EXPECT_EQ(Store().Count(0x4C), 0u);
    EXPECT_EQ(Store().Count(0x41), 0u);
    ASSERT_GT(Store().Count(0x46), 0u);
    for (const FlashRequest& w : Writes()) EXPECT_EQ(w.Word(24), static_cast<uint32_t>(Store().handle));
    const auto& store = Store().handleStore;
    EXPECT_EQ(ReadU32(store, 28), 0x021C0105u);
    EXPECT_EQ(ReadU16(store, 12), 0x0006) << "no completion write below the area build";
    EXPECT_EQ(Slice(store, 52, 136), Slice(image, b.SectionOffset(kS1), 136));

    const size_t before = Store().requests.size();
    ASSERT_EQ(DownloadFirmware(t, f), 0u);
    ASSERT_EQ(Store().requests.size(), before + 1);
    const FlashRequest& program = Store().requests.back();
    EXPECT_EQ(program.subOpcode, 0x47u);
    const FlashRecord expected = MakeFlashRecord(kDriverWord, Store().handle);
    EXPECT_EQ(program.data, std::vector<uint8_t>(expected.begin(), expected.end()));
}

TEST_F(FirmwareUpdateTest, ProgramFlashFallsBackToTheRecordOnAFirmwareStatus) {
    const FirmwareTarget t = NewController();
    const FlashRecord record = MakeFlashRecord(0x1111, 3);
    struct Case {
        const char* name;
        ResultCode program;
        bool withRecord;
        bool fallback;
        ResultCode expected;
    };
    const Case cases[] = {
        {"firmware status, record", ControllerResult(0x0F0A), true, true, 0},
        {"firmware status, no record", ControllerResult(0x0F0A), false, false, ControllerResult(0x0F0A)},
        {"driver failure, record", ctrlaccess::RC_DRIVER_CALL_FAILED, true, false, ctrlaccess::RC_DRIVER_CALL_FAILED},
        {"success, record", 0, true, false, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(FlashTransport::Install(), 0u);
        if (c.program != 0) Store().failSubOpcode[0x47] = c.program;
        EXPECT_EQ(ProgramFlash(t, 5, c.withRecord ? &record : nullptr), c.expected) << c.name;
        ASSERT_FALSE(Store().requests.empty());
        EXPECT_EQ(Store().requests[0].Word(24), 5u) << c.name;
        EXPECT_EQ(Store().Count(0x4F), c.fallback ? 1u : 0u) << c.name;
        if (c.fallback) {
            EXPECT_EQ(Store().requests.back().data, std::vector<uint8_t>(record.begin(), record.end())) << c.name;
        }
    }
}

// Every refusal of the open comes before anything is written to the flash.
TEST_F(FirmwareUpdateTest, OpenRefusals) {
    struct Case {
        const char* name;
        std::function<void(FirmwareTarget&, FirmwareImageBuilder&)> setup;
        ResultCode expected;
    };
    const auto drop = [](FirmwareImageBuilder& b, uint8_t id) {
        std::erase_if(b.sections, [&](const testing::SectionSpec& s) { return s.id == id; });
    };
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
        ASSERT_EQ(FlashTransport::Install(), 0u);
        Store().SetMain(kMainBase, kMainSize);
        Store().held[13] = HeldSection(13, 40);
        FirmwareTarget t = NewController();
        FirmwareImageBuilder b = FullImage();
        c.setup(t, b);
        FirmwareFile f = Open(t, b.Build(), c.expected);
        EXPECT_FALSE(f.open) << c.name;
        EXPECT_EQ(Store().WriteCount(), 0u) << c.name;
        EXPECT_EQ(Store().Count(0x44), 0u) << c.name << ": flash access not opened";
        CloseFirmwareFile(t, f);
    }

    FirmwareFile missing;
    ASSERT_TRUE(missing.SetPath((root_.Path() / "none.bin").string()));
    EXPECT_EQ(OpenFirmwareFile(NewController(), missing), AbsResult(ABS_FILE_OPEN));
}

TEST_F(FirmwareUpdateTest, SecondStoreTakesTheLateSection) {
    FirmwareTarget t = NewController();
    SetU32(t.sel1Record, 12, 1);
    const FirmwareImageBuilder b = FullImage();
    const auto image = b.Build();
    FirmwareFile f = Open(t, image);
    ASSERT_EQ(DownloadFirmware(t, f), 0u);
    const size_t extent21 = 36 + 32;
    EXPECT_EQ(Slice(Store().handleStore, 0, extent21), Slice(image, b.SectionOffset(kS21), extent21));
    EXPECT_EQ(f.mainAreaEnd, kMainSize - (36 + 128)) << "only the boot section at the end of the main area";
    ASSERT_EQ(Store().requests.back().subOpcode, 0x4Du);
    EXPECT_EQ(Store().requests.back().Word(0), kDriverWord);
    for (const FlashRequest& w : Writes()) {
        if (w.subOpcode == 0x46) {
            EXPECT_EQ(w.Word(24), static_cast<uint32_t>(Store().handle));
        }
    }

    // Without a late section (section 21 is regular for firmware family 2) the part fails.
    ASSERT_EQ(FlashTransport::Install(), 0u);
    Store().SetMain(kMainBase, kMainSize);
    Store().held[13] = HeldSection(13, 40);
    t.firmwareFamily = 2;
    FirmwareFile g = Open(t, image);
    EXPECT_EQ(DownloadFirmware(t, g), AbsResult(ABS_COMPONENT_MISSING));
    EXPECT_EQ(Store().Count(0x4D), 0u);
}

TEST_F(FirmwareUpdateTest, TransferBlockLayout) {
    const FirmwareTarget t = NewController();
    Store().SetSecond(kSecondBase, 4096);
    Store().second.opened = true;
    FirmwareFile f;
    std::vector<uint8_t> data = {1, 2, 3, 250};
    ASSERT_EQ(SendFirmwareBlock(t, f, BlockKind::Write, 100, data, 2), 0u);
    const FlashRequest& r = Store().requests.back();
    ASSERT_EQ(r.data.size(), 48u);
    EXPECT_EQ(r.subOpcode, 0x41u);
    EXPECT_EQ(r.Word(0), 48u);
    EXPECT_EQ(r.Word(4), 1u);
    EXPECT_EQ(r.Word(8), kDriverWord);
    EXPECT_EQ(r.Word(12), 43u);
    EXPECT_EQ(r.Word(24), 2u);
    EXPECT_EQ(r.Word(28), kSecondBase + 100);
    EXPECT_EQ(r.Word(32), 4u);
    EXPECT_EQ(r.Word(36), 256u);
    EXPECT_EQ(r.data[40], 1);
    EXPECT_EQ(Slice(r.data, 43, 4), data);
    EXPECT_EQ(Store().SecondBytes(100, 4), data);

    std::vector<uint8_t> tooLong(FIRMWARE_BLOCK_SIZE + 1);
    EXPECT_EQ(SendFirmwareBlock(t, f, BlockKind::Write, 0, tooLong, 1), AbsResult(ABS_INVALID_PARAMETER));

    const FlashRecord record = MakeFlashRecord(kDriverWord, 9);
    EXPECT_EQ(ReadU32(std::vector<uint8_t>(record.begin(), record.end()), 0), 44u);
    EXPECT_EQ(ReadU32(std::vector<uint8_t>(record.begin(), record.end()), 24), 9u);
}

TEST_F(FirmwareUpdateTest, CloseReleasesFlashAccessOnce) {
    const FirmwareTarget t = NewController();
    FirmwareFile f = Open(t, FullImage().Build());
    ASSERT_EQ(CloseFirmwareFile(t, f), 0u);
    ASSERT_EQ(Store().Count(0x48), 1u);
    const FlashRequest& close = Store().requests.back();
    EXPECT_EQ(close.Word(8), kDriverWord);
    EXPECT_EQ(close.Word(24), static_cast<uint32_t>(Store().handle));
    EXPECT_FALSE(f.open);
    EXPECT_TRUE(f.image.empty());
    EXPECT_EQ(CloseFirmwareFile(t, f), 0u);
    EXPECT_EQ(Store().Count(0x48), 1u);
}

}  // namespace
}  // namespace model
