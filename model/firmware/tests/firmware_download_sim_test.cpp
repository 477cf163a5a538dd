// A firmware download through CController into a simulated controller's flash store: where
// the header, the sections and the kept section land, what a failed write leaves behind, a
// corrupt section chain, and the flash access sequence errors the controller gives.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "access/local_transport.h"
#include "access/result_code.h"
#include "access/transport_table.h"
#include "firmware_image_builder.h"
#include "firmware_mutations.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/controller/controller_class.h"
#include "model/firmware/firmware_update.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "simulator/flash_api.h"
#include "simulator/machine/machine_file.h"
#include "simulator/sim_api.h"
#include "simulator/text_fields.h"

namespace model {
namespace {

using ctrlaccess::ControllerResult;
using testing::FirmwareImageBuilder;
using testing::PartsData;
using testing::PatternData;
using testing::ReadU32;
using testing::SealChecksum;
using testing::WriteImageFile;
using testing::WriteU32;

// A main area of 256 KB above the start of the flash, so that every offset must have the base
// added; no second area (that needs a board word naming its size).
constexpr uint32_t kMainSize = 0x40000;
constexpr uint32_t kMainBase = 0x10000;
// The board's flag table row: sections 1, 4, 9, 15, 17, 19, 20 and 21 required, 13 kept by
// the controller, 14 optional, the rest not downloaded.
constexpr uint8_t kBoardRow = 6;
constexpr uint8_t kKeptId = 13;
constexpr uint16_t kWriteFault = 0x0F07;
// A build that loads the image through the flash handle and has the controller program it.
constexpr uint32_t kOlderBuild = 0x02120000;

using FlashBytes = std::map<uint32_t, uint8_t>;

uint16_t ReadU16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t at, size_t n) {
    return std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

uint32_t ByteSum(const std::vector<uint8_t>& b) {
    uint32_t s = 0;
    for (uint8_t v : b) s += v;
    return s;
}

// The section the controller holds: 36-byte head and 40 bytes of its own data.
std::vector<uint8_t> HeldSection() {
    std::vector<uint8_t> s = PatternData(36 + 40, 0xC0);
    WriteU32(s, 0, 36 + 40);
    s[33] = kKeptId;
    s[34] = 36;
    return s;
}

// Section indexes in the image below.
enum : size_t { kS1, kS4, kS13, kS14, kS15, kS3, kS17, kS19, kS20, kS21, kS9 };

FirmwareImageBuilder FullImage(uint32_t fittingKey) {
    FirmwareImageBuilder b;
    b.version = 0x021C0105;
    b.Add(1, PatternData(100, 1));
    b.Add(4, PartsData({{fittingKey ^ 0x00010000, PatternData(20, 2)}, {fittingKey, PatternData(10, 3)}}), 0x03,
          0x2000000);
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

class FirmwareDownloadSimTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Seed()); }
    void TearDown() override {
        controller_.reset();
        ctrlaccess::ResetTransportTable();
    }

    // The default machine with the flash layout above, the board row that keeps a section,
    // the controller's current header in the flash and its kept section held.
    // `build` replaces the controller's firmware build and `subtype` its subtype word (and
    // with it the firmware family index) when given.
    void Seed(const std::function<void(sim::FlashStore&)>& layout = {}, uint32_t build = 0, uint16_t subtype = 0) {
        controller_.reset();
        ctrlaccess::ResetTransportTable();
        std::string text = sim::SampleText("default").value();
        const auto replace = [&](const std::string& line, const std::string& by) {
            ASSERT_NE(text.find(line), std::string::npos) << line;
            text.replace(text.find(line), line.size(), by);
        };
        if (build != 0) {
            ASSERT_NO_FATAL_FAILURE(
                replace("firmware_build = 0x02210105", "firmware_build = " + std::to_string(build)));
        }
        if (subtype != 0) {
            ASSERT_NO_FATAL_FAILURE(replace("subtype = 0x6120", "subtype = " + std::to_string(subtype)));
        }
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
        ASSERT_TRUE(sim::EditFlashStore(
            0,
            [&](sim::FlashStore& f) {
                f.boardRow = kBoardRow;
                f.mainSize = kMainSize;
                f.mainBase = kMainBase;
                if (layout) layout(f);
            },
            &error))
            << error;
        ASSERT_EQ(ctrlaccess::AccessInit(0), 0);
        controller_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        ASSERT_EQ(controller_->status, 0u);
        const FirmwareTarget t = controller_->MakeFirmwareTarget();
        const sim::FlashStore seeded = Store();
        ASSERT_EQ(t.MainAreaSize(), seeded.mainSize);
        ASSERT_EQ(t.BoardByte(), seeded.boardRow);
        ASSERT_EQ(t.Build(), (build != 0 ? build : 0x02210105u) & 0xFFFFFF);
        build_ = t.Build();
        base_ = t.MainAreaBase();
        ASSERT_EQ(base_, seeded.mainBase);
        lateSection21_ = t.firmwareFamily == 0 || t.firmwareFamily == 1;
        secondStore_ = t.SecondStoreWord() != 0;
        oldHeader_ = PatternData(52, 0xEE);
        ASSERT_TRUE(sim::EditFlashStore(
            0,
            [&](sim::FlashStore& f) {
                f.Write(base_, oldHeader_);
                f.held[kKeptId] = HeldSection();
            },
            &error))
            << error;
        ASSERT_TRUE(sim::ClearJournal(&error)) << error;
    }

    CController& C() { return *controller_; }

    // The key of a part that fits the controller: its identity word and subtype.
    uint32_t FittingKey() const {
        const FirmwareTarget t = controller_->MakeFirmwareTarget();
        return static_cast<uint32_t>(t.subtype & 0xFF) << 24 | static_cast<uint32_t>(t.subtype >> 8) << 16 |
               t.identityWord3;
    }

    FirmwareFile FileOf(const std::vector<uint8_t>& image) {
        const auto path = root_.Path() / "fw.bin";
        WriteImageFile(path, image);
        FirmwareFile f;
        EXPECT_TRUE(f.SetPath(path.string()));
        return f;
    }

    sim::FlashStore Store() {
        std::string error;
        auto s = sim::ReadFlashStore(0, &error);
        EXPECT_TRUE(s) << error;
        return s.value_or(sim::FlashStore{});
    }

    // Controller 0's flash store as the next process finds it: the machine file parsed afresh.
    sim::FlashStore FromMachineFile() {
        std::string error;
        const auto text = platform::machine::ReadWholeFile(root_.Path() / "controllers.txt", sim::MaxTextBytes, &error);
        EXPECT_TRUE(text) << error;
        sim::Machine next;
        EXPECT_TRUE(sim::ParseMachine(text.value_or(""), next, error)) << error;
        const sim::Controller* c = next.Find(0);
        EXPECT_NE(c, nullptr);
        return c ? c->flash : sim::FlashStore{};
    }

    // Firmware requests of the flash sub-opcodes since the journal was cleared.
    std::vector<sim::JournalEntry> FlashRequests(uint32_t subOpcode = 0) {
        std::vector<sim::JournalEntry> out;
        for (const sim::JournalEntry& e : sim::ReadJournal().value_or(std::vector<sim::JournalEntry>{})) {
            const bool flash = (e.subOpcode >= 0x40 && e.subOpcode <= 0x4F) || e.subOpcode == 0x2000002F;
            if (e.fwClass == 9 && flash && (subOpcode == 0 || e.subOpcode == subOpcode)) out.push_back(e);
        }
        return out;
    }

    // Word `at` of a journalled request's data block (after the SRB header and the request).
    static uint32_t BlockWord(const sim::JournalEntry& e, size_t at) {
        return e.input.size() >= kBlockAt + at + 4 ? ReadU32(e.input, kBlockAt + at) : 0xDEADBEEF;
    }
    static std::vector<uint8_t> Block(const sim::JournalEntry& e, size_t n) {
        return e.input.size() >= kBlockAt + n ? Slice(e.input, kBlockAt, n) : std::vector<uint8_t>{};
    }
    static constexpr size_t kBlockAt = 28 + 76;

    // Where the download must put everything, worked out from the image on its own: regular
    // sections in file order from offset 52 (section 4 as its one fitting part), the kept
    // section after them, the boot section at the top of the area with section 21 below it
    // when it is a late section of this firmware family and there is no second store to take
    // it, and the new header at 0 (its
    // completion bit cleared by a last write from build 0x130000).
    FlashBytes ExpectedFlash(const FirmwareImageBuilder& b, const std::vector<uint8_t>& image) const {
        FlashBytes out;
        const auto put = [&](uint32_t offset, const std::vector<uint8_t>& bytes) {
            for (size_t i = 0; i < bytes.size(); ++i) out[base_ + offset + static_cast<uint32_t>(i)] = bytes[i];
        };
        const auto fileSection = [&](size_t i) {
            return Slice(image, b.SectionOffset(i), 36 + b.sections[i].data.size());
        };
        std::vector<uint8_t> parts = Slice(image, b.SectionOffset(kS4), 36);
        parts[32] = 0x01;                  // bit 1 of the flags cleared
        WriteU32(parts, 0, 36 + 24 + 12);  // distance: head, two table entries, the part
        WriteU32(parts, 24, 24 + 12);
        std::vector<uint8_t> table(24 + 12, 0);
        WriteU32(table, 0, FittingKey());
        WriteU32(table, 4, 36 + 24);
        WriteU32(table, 8, 10);
        const auto part = PatternData(10, 3);
        std::copy(part.begin(), part.end(), table.begin() + 24);
        parts.insert(parts.end(), table.begin(), table.end());

        uint32_t at = 52;
        for (size_t i : {kS1, kS4, kS14, kS15, kS17, kS19, kS20, kS21}) {
            if (i == kS21 && lateSection21_) continue;
            const auto bytes = i == kS4 ? parts : fileSection(i);
            put(at, bytes);
            at += static_cast<uint32_t>(bytes.size());
        }
        put(at, HeldSection());

        const FirmwareTarget t = controller_->MakeFirmwareTarget();
        std::vector<uint8_t> header = oldHeader_;
        const uint8_t cleared = build_ >= FIRMWARE_BUILD_FLASH_AREAS ? 0x05 : 0x01;  // bit 0; bit 2 by the last write
        header[12] = static_cast<uint8_t>(image[12] & ~cleared);
        header[13] = image[13];
        header[18] = image[18];
        header[21] = 255;
        header[22] = image[22];
        WriteU32(header, 28, b.version);
        const uint32_t word4 = ReadU32(oldHeader_, 4);
        WriteU32(header, 4, t.infoFlag ? word4 | 1u << 22 : word4 & ~(1u << 22));
        put(0, header);

        std::vector<uint8_t> boot = fileSection(kS9);
        const uint32_t bootAt = kMainSize - static_cast<uint32_t>(boot.size());
        uint32_t mainEnd = bootAt;
        if (lateSection21_ && !secondStore_) {
            const auto late = fileSection(kS21);
            mainEnd -= static_cast<uint32_t>(late.size());
            put(mainEnd, late);
        }
        const size_t tr = boot.size() - 28;
        boot[tr + 0] = 2;
        boot[tr + 1] = 1;
        boot[tr + 2] = header[23];
        boot[tr + 3] = header[20];
        WriteU32(boot, tr + 4, 0x30000008);
        WriteU32(boot, tr + 8, ReadU16(header, 0) | ReadU32(header, 4) << 16);
        boot[tr + 12] = static_cast<uint8_t>(t.typeCode >> 4);
        boot[tr + 13] = 0;
        boot[tr + 14] = header[8];
        boot[tr + 15] = header[9];
        WriteU32(boot, tr + 20, kMainSize - mainEnd);
        put(bootAt, boot);
        return out;
    }

    platform::machine::ScopedMachineRoot root_;
    std::unique_ptr<CController> controller_;
    uint32_t base_ = 0;
    uint32_t build_ = 0;
    bool lateSection21_ = false;
    bool secondStore_ = false;
    std::vector<uint8_t> oldHeader_;
};

TEST_F(FirmwareDownloadSimTest, DownloadPutsHeaderSectionsAndKeptSectionInTheFlash) {
    const FirmwareImageBuilder b = FullImage(FittingKey());
    const auto image = b.Build();
    FirmwareFile f = FileOf(image);
    ASSERT_TRUE(C().OpenFirmwareFile(f)) << std::hex << C().status;
    ASSERT_TRUE(C().DownloadFirmware(f)) << std::hex << C().status;

    const sim::FlashStore store = Store();
    const FlashBytes expected = ExpectedFlash(b, image);
    // Region by region first, so that a misplaced section is named.
    const auto region = [&](uint32_t from, size_t n) {
        std::vector<uint8_t> got, want;
        for (uint32_t a = base_ + from; a < base_ + from + n; ++a) {
            got.push_back(store.At(a));
            want.push_back(expected.count(a) ? expected.at(a) : 0xFF);
        }
        EXPECT_EQ(ByteSum(got), ByteSum(want)) << "byte sum at " << from;
        return got == want;
    };
    EXPECT_TRUE(region(0, 52)) << "header";
    EXPECT_TRUE(region(52, 136)) << "section 1";
    EXPECT_TRUE(region(kMainSize - 164, 164)) << "boot section with its trailer";
    // Then the whole store: every byte written is one the layout names, nothing else.
    EXPECT_EQ(store.bytes, expected);
    EXPECT_EQ(store.held.at(kKeptId), HeldSection()) << "the controller still holds its section";

    // Every write carried a byte sum the controller checked, and no block was too long.
    const auto writes = FlashRequests(0x41);
    ASSERT_FALSE(writes.empty());
    for (const sim::JournalEntry& w : writes) {
        EXPECT_EQ(w.firmwareStatus, 1) << std::hex << w.firmwareStatus;
        EXPECT_LE(w.dataLength, 44u + FIRMWARE_BLOCK_SIZE);
    }
    EXPECT_EQ(FlashRequests(0x4C).size(), 1u) << "area 1 only: no second area";
    EXPECT_TRUE(store.handle.has_value()) << "access stays open until the file is closed";

    ASSERT_TRUE(C().CloseFirmwareFile(f));
    const sim::FlashStore closed = Store();
    EXPECT_FALSE(closed.handle.has_value());
    EXPECT_FALSE(closed.areaOpen[1]);
    EXPECT_EQ(closed.bytes, expected);

    // The next process loads the machine file and finds the download there.
    EXPECT_TRUE(FromMachineFile() == closed);
}

// The write that fails, counted from the first: the first section's head, a data block of a
// section in the middle, the last write (the completion word of the header).
TEST_F(FirmwareDownloadSimTest, FailedWriteRestoresTheHeaderAndReturnsTheFirstError) {
    const FirmwareImageBuilder b = FullImage(FittingKey());
    const auto image = b.Build();
    uint32_t total = 0, middle = 0;
    {
        FirmwareFile f = FileOf(image);
        ASSERT_TRUE(C().OpenFirmwareFile(f));
        ASSERT_TRUE(C().DownloadFirmware(f));
        const auto writes = FlashRequests(0x41);
        total = static_cast<uint32_t>(writes.size());
        // Section 20 starts after sections 1, 4, 14, 15, 17 and 19; its second data block.
        const uint32_t second20 = base_ + 52 + 136 + 72 + 44 + 48 + 40 + 40 + 36 + FIRMWARE_BLOCK_SIZE;
        for (uint32_t i = 0; i < total; ++i)
            if (ReadU32(writes[i].input, 28 + 76 + 28) == second20) middle = i + 1;
        ASSERT_TRUE(C().CloseFirmwareFile(f));
    }
    ASSERT_GT(total, 10u);
    ASSERT_GT(middle, 1u) << "a block of section 20";

    struct Case {
        const char* name;
        uint32_t failAt;
    };
    for (const Case c :
         {Case{"first write", 1}, Case{"second write", 2}, Case{"third write", 3}, Case{"middle section", middle},
          Case{"write before the last", total - 1}, Case{"last write", total}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Seed());
        std::string error;
        ASSERT_TRUE(sim::EditFlashStore(
            0,
            [&](sim::FlashStore& s) {
                s.failWriteIn = c.failAt;
                s.failStatus = kWriteFault;
            },
            &error))
            << error;
        FirmwareFile f = FileOf(image);
        ASSERT_TRUE(C().OpenFirmwareFile(f));
        EXPECT_FALSE(C().DownloadFirmware(f));
        EXPECT_EQ(C().status, ControllerResult(kWriteFault)) << std::hex << C().status;

        const sim::FlashStore store = Store();
        EXPECT_EQ(store.Read(base_, 52), oldHeader_) << "the old header is back";
        const auto writes = FlashRequests(0x41);
        ASSERT_EQ(writes.size(), c.failAt + 1) << "the restore is the only write after the failure";
        EXPECT_EQ(writes[c.failAt - 1].firmwareStatus, kWriteFault);
        EXPECT_EQ(writes.back().firmwareStatus, 1);
        EXPECT_EQ(ReadU32(writes.back().input, 28 + 76 + 28), base_);
        EXPECT_EQ(Slice(Block(writes.back(), 43 + 52), 43, 52), oldHeader_) << "the restore writes the old header";

        // The machine is left sound: access closes, and the same file downloads afterwards.
        ASSERT_TRUE(C().CloseFirmwareFile(f));
        EXPECT_FALSE(Store().handle.has_value());
        FirmwareFile again = FileOf(image);
        ASSERT_TRUE(C().OpenFirmwareFile(again)) << std::hex << C().status;
        ASSERT_TRUE(C().DownloadFirmware(again)) << std::hex << C().status;
        EXPECT_EQ(Store().bytes, ExpectedFlash(b, image));
        ASSERT_TRUE(C().CloseFirmwareFile(again));
    }
}

// A board whose row lets sections 1 and 18 go to a second area of 8 KB: a section goes there
// when it fits (else to the main area), and the second area gets a copy of the header.
TEST_F(FirmwareDownloadSimTest, SecondAreaTakesTheSectionsThatFit) {
    constexpr uint32_t kSecondBase = 0x200000;
    constexpr uint32_t kSecondSize = 8 * 1024;
    struct Case {
        size_t section1;
        bool section1InSecond;
    };
    for (const Case c : {Case{1000, true}, Case{9000, false}}) {
        SCOPED_TRACE(c.section1);
        ASSERT_NO_FATAL_FAILURE(Seed([&](sim::FlashStore& f) {
            f.boardRow = 8;  // 1 and 18 required (may go to the second area), 4, 21, 23, 24 required
            f.extensionKb = kSecondSize / 1024;
            f.secondBase = kSecondBase;
        }));
        FirmwareImageBuilder b;
        b.version = 0x02180000;
        b.Add(1, PatternData(c.section1, 1));
        b.Add(4, PartsData({{FittingKey(), PatternData(16, 3)}}), 0x02, 0x2000000);
        b.Add(18, PatternData(40, 18));
        for (uint8_t id : {21, 23, 24}) b.Add(id, PatternData(8, id));
        const auto image = b.Build();
        FirmwareFile f = FileOf(image);
        ASSERT_TRUE(C().OpenFirmwareFile(f)) << std::hex << C().status;
        ASSERT_EQ(f.secondAreaSize, kSecondSize);
        ASSERT_TRUE(C().DownloadFirmware(f)) << std::hex << C().status;
        EXPECT_EQ(FlashRequests(0x4C).size(), 2u) << "both areas opened";

        const sim::FlashStore store = Store();
        const size_t extent1 = 36 + c.section1;
        const auto section1 = Slice(image, b.SectionOffset(0), extent1);
        const auto section18 = Slice(image, b.SectionOffset(2), 36 + 40);
        if (c.section1InSecond) {
            EXPECT_EQ(store.Read(kSecondBase + 52, extent1), section1);
            EXPECT_EQ(store.Read(kSecondBase + 52 + static_cast<uint32_t>(extent1), section18.size()), section18);
            EXPECT_EQ(store.At(base_ + 52 + 33), 4) << "section 4 first in the main area";
        } else {
            EXPECT_EQ(store.Read(base_ + 52, extent1), section1);
            EXPECT_EQ(store.Read(kSecondBase + 52, section18.size()), section18) << "section 18 still fits";
        }
        const auto main = store.Read(base_, 52);
        const auto copy = store.Read(kSecondBase, 52);
        EXPECT_EQ(ReadU32(copy, 36), kSecondSize);
        EXPECT_EQ(ReadU32(copy, 44), SECOND_AREA_MAGIC);
        EXPECT_EQ(Slice(copy, 0, 36), Slice(main, 0, 36));
        EXPECT_EQ(ReadU32(main, 28), b.version);
        EXPECT_EQ(ReadU16(copy, 12) & 4, 0) << "completion bit cleared in both areas";
        EXPECT_EQ(store.At(kSecondBase + kSecondSize), 0xFF) << "nothing past the second area";
        ASSERT_TRUE(C().CloseFirmwareFile(f));
    }
}

// Builds up to 0x130000 load the image through the flash handle while the file is opened and
// have the controller program its main area from it at the download: afterwards the flash
// holds byte for byte what the image says, as on the builds that write their areas.
TEST_F(FirmwareDownloadSimTest, OlderBuildLoadsTheImageThroughTheHandleAndProgramsIt) {
    ASSERT_NO_FATAL_FAILURE(Seed({}, kOlderBuild));
    const FirmwareImageBuilder b = FullImage(FittingKey());
    const auto image = b.Build();
    const FlashBytes expected = ExpectedFlash(b, image);
    FirmwareFile f = FileOf(image);
    ASSERT_TRUE(C().OpenFirmwareFile(f)) << std::hex << C().status;
    EXPECT_TRUE(FlashRequests(0x41).empty()) << "no area writes below the area build";
    EXPECT_TRUE(FlashRequests(0x4C).empty());
    const auto loads = FlashRequests(0x46);
    ASSERT_FALSE(loads.empty());
    const sim::FlashStore opened = Store();
    ASSERT_TRUE(opened.handle.has_value());
    EXPECT_EQ(f.flashHandle, *opened.handle);
    for (const sim::JournalEntry& w : loads) {
        EXPECT_EQ(w.firmwareStatus, 1);
        EXPECT_EQ(ReadU32(w.input, 28 + 76 + 24), static_cast<uint32_t>(*opened.handle)) << "the file's flash handle";
    }
    // The controller holds the main area's content to be, by offset in the area; the flash
    // itself is untouched until it is programmed, also for the next process.
    FlashBytes toLoad;
    for (const auto& [address, v] : expected) toLoad[address - base_] = v;
    EXPECT_EQ(opened.loaded, toLoad);
    EXPECT_EQ(opened.Read(base_, 52), oldHeader_);
    EXPECT_EQ(opened.programmed, 0u);
    EXPECT_TRUE(FromMachineFile() == opened);

    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(C().DownloadFirmware(f)) << std::hex << C().status;
    const auto requests = FlashRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].subOpcode, 0x47u);
    const FlashRecord record = MakeFlashRecord(C().MakeFirmwareTarget().driverWord, f.flashHandle);
    EXPECT_EQ(Block(requests[0], record.size()), std::vector<uint8_t>(record.begin(), record.end()));
    const sim::FlashStore programmed = Store();
    EXPECT_EQ(programmed.bytes, expected);
    EXPECT_TRUE(programmed.loaded.empty());
    EXPECT_EQ(programmed.programmed, 1u);
    EXPECT_TRUE(programmed.secondStore.empty()) << "no second store on this controller";

    // Read back through the controller's own read request, whose byte sum the library checks.
    const FirmwareTarget t = C().MakeFirmwareTarget();
    for (const auto& [from, n] : {std::pair<uint32_t, uint32_t>{0, 52}, {52, 136}, {kMainSize - 164, 164}}) {
        SCOPED_TRACE(from);
        std::vector<uint8_t> got(n), want;
        ASSERT_EQ(SendFirmwareBlock(t, f, BlockKind::ReadFlash, base_ + from, got, 1), ctrlaccess::RESULT_OK);
        for (uint32_t a = base_ + from; a < base_ + from + n; ++a) want.push_back(expected.at(a));
        EXPECT_EQ(got, want);
    }

    // The image is programmed once; the next program of the same access has nothing to write.
    EXPECT_FALSE(C().ProgramFlash(f.flashHandle, nullptr));
    EXPECT_EQ(C().status, ControllerResult(sim::FW_FLASH_NOT_LOADED)) << std::hex << C().status;
    ASSERT_TRUE(C().CloseFirmwareFile(f));
    EXPECT_TRUE(FromMachineFile() == Store());
    EXPECT_EQ(Store().bytes, expected);
}

// A load that fails at its Nth write leaves the flash as it was: the open fails with the first
// error, nothing is programmed, and closing the file drops what was loaded.
TEST_F(FirmwareDownloadSimTest, OlderBuildFailedLoadProgramsNothing) {
    const FirmwareImageBuilder b = FullImage(FittingKey());
    const auto image = b.Build();
    for (const uint32_t failAt : {1u, 7u}) {
        SCOPED_TRACE(failAt);
        ASSERT_NO_FATAL_FAILURE(Seed(
            [&](sim::FlashStore& s) {
                s.failWriteIn = failAt;
                s.failStatus = kWriteFault;
            },
            kOlderBuild));
        const FlashBytes before = Store().bytes;
        FirmwareFile f = FileOf(image);
        EXPECT_FALSE(C().OpenFirmwareFile(f));
        EXPECT_EQ(C().status, ControllerResult(kWriteFault)) << std::hex << C().status;
        const sim::FlashStore failed = Store();
        EXPECT_EQ(failed.bytes, before);
        ASSERT_FALSE(failed.loaded.empty());
        std::vector<uint8_t> loadedHead;
        for (uint32_t a = 0; a < 52; ++a) loadedHead.push_back(failed.loaded.count(a) ? failed.loaded.at(a) : 0xFF);
        EXPECT_EQ(loadedHead, oldHeader_) << "the old header put back in the loaded image";
        EXPECT_FALSE(C().DownloadFirmware(f)) << "nothing to program from a failed open";
        EXPECT_TRUE(FlashRequests(0x47).empty());
        ASSERT_TRUE(C().CloseFirmwareFile(f));
        EXPECT_TRUE(Store().loaded.empty());
        EXPECT_EQ(Store().bytes, before);
    }
}

// A controller with a second store and a firmware family whose section 21 comes late: the
// section goes through the flash handle into the second store, head at 0 and data after its
// header, the second part ends with 0x4D, and the main area holds everything else. On the
// older builds the second part follows the program of the loaded image.
TEST_F(FirmwareDownloadSimTest, LateSectionGoesThroughTheSecondStore) {
    constexpr uint16_t kFamilyOneSubtype = 0x6110;  // firmware family index 1
    const auto withSecondStore = [](sim::FlashStore& f) { f.secondStoreWord = 1; };
    for (const uint32_t build : {0u, kOlderBuild}) {
        SCOPED_TRACE(build);
        ASSERT_NO_FATAL_FAILURE(Seed(withSecondStore, build, kFamilyOneSubtype));
        ASSERT_TRUE(lateSection21_);
        ASSERT_TRUE(secondStore_);
        const FirmwareImageBuilder b = FullImage(FittingKey());
        const auto image = b.Build();
        FirmwareFile f = FileOf(image);
        ASSERT_TRUE(C().OpenFirmwareFile(f)) << std::hex << C().status;
        ASSERT_TRUE(sim::ClearJournal());
        ASSERT_TRUE(C().DownloadFirmware(f)) << std::hex << C().status;

        const sim::FlashStore store = Store();
        EXPECT_EQ(store.secondStore, Slice(image, b.SectionOffset(kS21), 36 + 32));
        EXPECT_EQ(store.bytes, ExpectedFlash(b, image));
        EXPECT_TRUE(store.loaded.empty());

        // The second part's requests come last: its writes with the file's handle, then the end.
        std::vector<sim::JournalEntry> part;
        for (const sim::JournalEntry& e : FlashRequests())
            if (e.subOpcode == 0x46 || e.subOpcode == 0x4D) part.push_back(e);
        ASSERT_EQ(part.size(), 3u) << "the head, the data, the end";
        for (const sim::JournalEntry& e : part) EXPECT_EQ(e.firmwareStatus, 1);
        EXPECT_EQ(ReadU32(part[0].input, 28 + 76 + 24), static_cast<uint32_t>(f.flashHandle));
        EXPECT_EQ(ReadU32(part[1].input, 28 + 76 + 28), 36u) << "data after the section's header";
        EXPECT_EQ(part[2].subOpcode, 0x4Du);
        EXPECT_EQ(BlockWord(part[2], 0), C().MakeFirmwareTarget().driverWord);
        EXPECT_EQ(f.mainAreaEnd, kMainSize - (36 + 128)) << "only the boot section at the end of the main area";
        EXPECT_EQ(FlashRequests().back().subOpcode, 0x4Du);
        EXPECT_EQ(store.programmed, build == kOlderBuild ? 1u : 0u);

        ASSERT_TRUE(C().CloseFirmwareFile(f));
        EXPECT_TRUE(FromMachineFile() == Store());
        EXPECT_EQ(Store().secondStore, store.secondStore);
    }

    // Section 21 is a regular section of firmware family 2: with no late section the second
    // part fails, and the second store is never ended.
    ASSERT_NO_FATAL_FAILURE(Seed(withSecondStore));
    ASSERT_FALSE(lateSection21_);
    ASSERT_TRUE(secondStore_);
    FirmwareFile g = FileOf(FullImage(FittingKey()).Build());
    ASSERT_TRUE(C().OpenFirmwareFile(g)) << std::hex << C().status;
    EXPECT_FALSE(C().DownloadFirmware(g));
    EXPECT_EQ(C().status, AbsResult(ABS_COMPONENT_MISSING)) << std::hex << C().status;
    EXPECT_TRUE(FlashRequests(0x4D).empty());
    EXPECT_TRUE(C().CloseFirmwareFile(g));
}

TEST_F(FirmwareDownloadSimTest, CorruptSectionChainEndsWithAnErrorBeforeAnyFlashRequest) {
    const FirmwareImageBuilder b = FullImage(FittingKey());
    const size_t s14 = b.SectionOffset(kS14), s15 = b.SectionOffset(kS15);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> corrupt;
    };
    const Case cases[] = {
        {"distance 0", [&](auto& i) { WriteU32(i, s14, 0); }},
        {"distance back to the first section",
         [&](auto& i) { WriteU32(i, s15, static_cast<uint32_t>(0x100000000ull - (s15 - 52))); }},
        {"header length beyond the distance", [&](auto& i) { i[s14 + 34] = 250; }},
        {"distance past the end of the file", [&](auto& i) { WriteU32(i, s14, static_cast<uint32_t>(i.size())); }},
        {"last section longer than the file", [&](auto& i) { WriteU32(i, b.SectionOffset(kS9) + 24, 0x10000); }},
    };
    const FlashBytes before = Store().bytes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = b.Build();
        c.corrupt(image);
        SealChecksum(image);
        FirmwareFile f = FileOf(image);
        EXPECT_FALSE(C().OpenFirmwareFile(f));
        EXPECT_EQ(C().status, AbsResult(ABS_FILE_IO)) << std::hex << C().status;
        EXPECT_FALSE(C().DownloadFirmware(f));
        EXPECT_EQ(C().status, AbsResult(ABS_INVALID_PARAMETER));
        EXPECT_TRUE(C().CloseFirmwareFile(f));
        EXPECT_TRUE(FlashRequests().empty());
        EXPECT_EQ(Store().bytes, before);
    }
}

// The flash access handle through the object library, on a build that programs what was
// loaded through the handle: a second open gets the access already open, a close ends it,
// program or close without open access is refused, and so is a program with nothing loaded.
// A controller still busy with its flash answers the first flash state read 0xFFF8; the open
// asks once more with all ones and gets the handle. Another refusal of the first read ends
// the open with it.
TEST_F(FirmwareDownloadSimTest, FlashAccessRetriesOnceWithAllOnes) {
    const FirmwareTarget t = C().MakeFirmwareTarget();
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x44, 0xFFF8, 0));
    int32_t handle = -1;
    ASSERT_EQ(OpenFlashAccess(t, handle), ctrlaccess::RESULT_OK);
    EXPECT_GE(handle, 0);
    const auto opens = FlashRequests(0x44);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].parameter, 0u);
    EXPECT_EQ(opens[0].firmwareStatus, 0xFFF8);
    EXPECT_EQ(opens[1].parameter, 0xFFFFFFFFu);
    ASSERT_TRUE(C().CloseFlashAccess(handle));

    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x44, 0x0F09, 0));
    handle = -1;
    EXPECT_EQ(OpenFlashAccess(t, handle), ControllerResult(0x0F09));
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(FlashRequests(0x44).size(), 1u);
}

TEST_F(FirmwareDownloadSimTest, FlashAccessSequenceErrors) {
    ASSERT_NO_FATAL_FAILURE(Seed({}, kOlderBuild));
    const ctrlaccess::ResultCode noAccess = ControllerResult(sim::FW_FLASH_BAD_HANDLE);
    const ctrlaccess::ResultCode notLoaded = ControllerResult(sim::FW_FLASH_NOT_LOADED);
    const FirmwareTarget t = C().MakeFirmwareTarget();
    FirmwareFile loader = FileOf(FullImage(FittingKey()).Build());
    const auto load = [&](int32_t handle, std::vector<uint8_t> bytes) {
        loader.flashHandle = handle;
        return SendFirmwareBlock(t, loader, BlockKind::Write, 0x100, bytes, 1);
    };
    int32_t first = -1, second = -1;
    ASSERT_TRUE(C().OpenFlashAccess(first));
    ASSERT_TRUE(C().OpenFlashAccess(second)) << "a second open";
    EXPECT_EQ(second, first) << "the open access, not a second one";
    EXPECT_FALSE(C().ProgramFlash(first, nullptr)) << "nothing loaded yet";
    EXPECT_EQ(C().status, notLoaded) << std::hex << C().status;
    ASSERT_EQ(load(first, {1, 2, 3}), ctrlaccess::RESULT_OK);
    EXPECT_FALSE(C().ProgramFlash(first + 1, nullptr)) << "another handle";
    EXPECT_EQ(C().status, noAccess);
    EXPECT_TRUE(C().ProgramFlash(first, nullptr)) << std::hex << C().status;
    EXPECT_EQ(Store().Read(base_ + 0x100, 3), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(C().CloseFlashAccess(first));

    const FlashRecord record = MakeFlashRecord(C().driverWord, first);
    int32_t third = -1;
    // Each step gives the result its last request answered.
    const auto closeAccess = [&](int32_t h) { return C().CloseFlashAccess(h) ? ctrlaccess::RESULT_OK : C().status; };
    const auto program = [&](int32_t h, const FlashRecord* r) {
        return C().ProgramFlash(h, r) ? ctrlaccess::RESULT_OK : C().status;
    };
    struct Step {
        const char* name;
        std::function<ctrlaccess::ResultCode()> run;
        uint32_t requests;  // flash requests the step sends
        ctrlaccess::ResultCode status;
    };
    const Step steps[] = {
        {"close again", [&] { return closeAccess(first); }, 1, noAccess},
        {"program without open access", [&] { return program(first, nullptr); }, 1, noAccess},
        {"program without open access, with the record", [&] { return program(first, &record); }, 2, noAccess},
        {"load without open access", [&] { return load(first, {4}); }, 1, noAccess},
        {"program of a new access, nothing loaded, with the record",
         [&] {
             if (!C().OpenFlashAccess(third)) return C().status;
             const FlashRecord own = MakeFlashRecord(C().driverWord, third);
             return program(third, &own);
         },
         3, notLoaded},
        {"the handle of the access closed before", [&] { return program(first, nullptr); }, 1, noAccess},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(sim::ClearJournal());
        EXPECT_EQ(s.run(), s.status) << std::hex << s.status;
        EXPECT_EQ(FlashRequests().size(), s.requests);
    }
    EXPECT_NE(third, first) << "a new access gets a new handle";
    EXPECT_EQ(Store().programmed, 1u) << "only the program of a loaded image counted";
    EXPECT_EQ(Store().Read(base_ + 0x100, 4), (std::vector<uint8_t>{1, 2, 3, 0xFF}));
    EXPECT_TRUE(C().CloseFlashAccess(third));

    // A download without an opened file sends nothing.
    ASSERT_TRUE(sim::ClearJournal());
    FirmwareFile unopened = FileOf(FullImage(FittingKey()).Build());
    EXPECT_FALSE(C().DownloadFirmware(unopened));
    EXPECT_EQ(C().status, AbsResult(ABS_INVALID_PARAMETER));
    EXPECT_TRUE(FlashRequests().empty());
}

// The requests of an open and a download in the order the controller gets them: the driver
// word, the kept section's head and data, the flash access, the header read, one area
// opened, the writes in blocks no longer than the block size, and last the completion word.
TEST_F(FirmwareDownloadSimTest, DownloadSendsItsRequestsInOrder) {
    const FirmwareTarget t = C().MakeFirmwareTarget();
    FirmwareFile f = FileOf(FullImage(FittingKey()).Build());
    ASSERT_TRUE(C().OpenFirmwareFile(f)) << std::hex << C().status;
    ASSERT_TRUE(C().DownloadFirmware(f)) << std::hex << C().status;
    const auto req = FlashRequests();
    ASSERT_GE(req.size(), 6u);
    EXPECT_EQ(req[0].subOpcode, 0x2000002Fu);
    EXPECT_EQ(BlockWord(req[0], 0), t.driverWord);
    EXPECT_EQ(req[1].subOpcode, 0x42u);
    EXPECT_EQ(BlockWord(req[1], 16), uint32_t{kKeptId});
    EXPECT_EQ(req[2].subOpcode, 0x42u);
    EXPECT_EQ(BlockWord(req[2], 28), 36u) << "kept data read after its head";
    EXPECT_EQ(req[3].subOpcode, 0x44u);
    EXPECT_EQ(req[4].subOpcode, 0x40u);
    EXPECT_EQ(BlockWord(req[4], 28), base_);
    EXPECT_EQ(req[5].subOpcode, 0x4Cu);
    EXPECT_EQ(FlashRequests(0x4C).size(), 1u) << "no second area";
    EXPECT_EQ(req.back().subOpcode, 0x41u);
    EXPECT_EQ(BlockWord(req.back(), 28), base_ + 12);
    EXPECT_EQ(BlockWord(req.back(), 32), 2u);
    for (const sim::JournalEntry& w : FlashRequests(0x41)) EXPECT_LE(BlockWord(w, 32), FIRMWARE_BLOCK_SIZE);

    ASSERT_TRUE(C().CloseFirmwareFile(f));
    EXPECT_EQ(FlashRequests().back().subOpcode, 0x48u);
}

// A remote controller: the open reads only the kept section, and the download writes the
// parts section as the file has it without opening flash access.
TEST_F(FirmwareDownloadSimTest, RemoteOpenEndsAfterTheKeptSection) {
    FirmwareTarget t = C().MakeFirmwareTarget();
    t.remote = true;
    const FirmwareImageBuilder b = FullImage(FittingKey());
    const auto image = b.Build();
    FirmwareFile f = FileOf(image);
    ASSERT_EQ(OpenFirmwareFile(t, f), ctrlaccess::RESULT_OK);
    ASSERT_TRUE(f.open);
    const auto opened = FlashRequests();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].subOpcode, 0x42u);
    EXPECT_EQ(opened[1].subOpcode, 0x42u);

    ASSERT_EQ(DownloadFirmware(t, f), ctrlaccess::RESULT_OK);
    EXPECT_EQ(FlashRequests(0x4C).size(), 1u);
    const size_t at4 = 52 + 136;
    const size_t extent4 = 36 + b.sections[kS4].data.size();
    EXPECT_EQ(Store().Read(base_ + static_cast<uint32_t>(at4), extent4), Slice(image, b.SectionOffset(kS4), extent4));
    EXPECT_EQ(CloseFirmwareFile(t, f), ctrlaccess::RESULT_OK);
    EXPECT_TRUE(FlashRequests(0x44).empty());
    EXPECT_TRUE(FlashRequests(0x48).empty()) << "no flash access was opened";
}

// A program the controller refuses with a firmware status is sent once more as the caller's
// record; a driver failure or a success is not.
TEST_F(FirmwareDownloadSimTest, ProgramFlashFallsBackToTheRecordOnAFirmwareStatus) {
    const auto refuseProgram = [] { return sim::SetNextFirmwareStatus(0x47, 0x0F0A, 0); };
    // Every try of the library fails.
    const auto failCall = [] {
        return sim::InjectDriverFault({sim::DriverFaultKind::FailCall, ctrlaccess::FIRMWARE_CALL_TRIES});
    };
    struct Case {
        const char* name;
        std::function<bool()> fault;
        bool withRecord;
        bool fallback;
        ctrlaccess::ResultCode expected;
    };
    const Case cases[] = {
        {"firmware status, record", refuseProgram, true, true, 0},
        {"firmware status, no record", refuseProgram, false, false, ControllerResult(0x0F0A)},
        {"driver failure, record", failCall, true, false, ctrlaccess::RC_DRIVER_CALL_FAILED},
        {"success, record", {}, true, false, 0},
    };
    const std::vector<uint8_t> loaded = {1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Seed({}, kOlderBuild));
        const FirmwareTarget t = C().MakeFirmwareTarget();
        int32_t handle = -1;
        ASSERT_EQ(OpenFlashAccess(t, handle), ctrlaccess::RESULT_OK);
        FirmwareFile loader = FileOf(FullImage(FittingKey()).Build());
        loader.flashHandle = handle;
        std::vector<uint8_t> bytes = loaded;
        ASSERT_EQ(SendFirmwareBlock(t, loader, BlockKind::Write, 0x100, bytes, 1), ctrlaccess::RESULT_OK);
        const FlashRecord record = MakeFlashRecord(t.driverWord, handle);
        ASSERT_TRUE(sim::ClearJournal());
        if (c.fault) {
            ASSERT_TRUE(c.fault());
        }

        EXPECT_EQ(ProgramFlash(t, handle, c.withRecord ? &record : nullptr), c.expected);
        // A call the driver failed is journalled as received, not decoded.
        std::vector<sim::JournalEntry> calls;
        for (const sim::JournalEntry& e : sim::ReadJournal().value_or(std::vector<sim::JournalEntry>{}))
            if (e.kind == sim::EntryKind::Control) calls.push_back(e);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(BlockWord(calls[0], 24), static_cast<uint32_t>(handle));
        const auto requests = FlashRequests();
        if (c.expected == ctrlaccess::RC_DRIVER_CALL_FAILED) {
            EXPECT_EQ(calls.size(), static_cast<size_t>(ctrlaccess::FIRMWARE_CALL_TRIES));
            EXPECT_TRUE(requests.empty());
        } else {
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(requests[0].subOpcode, 0x47u);
        }
        EXPECT_EQ(FlashRequests(0x4F).size(), c.fallback ? 1u : 0u);
        if (c.fallback) {
            EXPECT_EQ(Block(requests.back(), record.size()), std::vector<uint8_t>(record.begin(), record.end()));
        }
        const bool programmed = c.expected == 0;
        EXPECT_EQ(Store().programmed, programmed ? 1u : 0u);
        EXPECT_EQ(Store().Read(base_ + 0x100, 3), programmed ? loaded : std::vector<uint8_t>(3, 0xFF));
    }
}

// The transfer block of a write into the second area, word by word, and a block too long for
// the controller refused before it is sent.
TEST_F(FirmwareDownloadSimTest, TransferBlockLayout) {
    const FirmwareTarget t = C().MakeFirmwareTarget();
    const uint32_t secondBase = Store().secondBase;
    FirmwareFile f;
    ASSERT_EQ(SendFirmwareBlock(t, f, BlockKind::OpenArea, 0, {}, 2), ctrlaccess::RESULT_OK);
    ASSERT_TRUE(sim::ClearJournal());
    std::vector<uint8_t> data = {1, 2, 3, 250};
    ASSERT_EQ(SendFirmwareBlock(t, f, BlockKind::Write, 100, data, 2), ctrlaccess::RESULT_OK);
    const auto writes = FlashRequests(0x41);
    ASSERT_EQ(writes.size(), 1u);
    const sim::JournalEntry& r = writes[0];
    EXPECT_EQ(r.dataLength, 48u);
    EXPECT_EQ(r.firmwareStatus, 1);
    EXPECT_EQ(BlockWord(r, 0), 48u);
    EXPECT_EQ(BlockWord(r, 4), 1u);
    EXPECT_EQ(BlockWord(r, 8), t.driverWord);
    EXPECT_EQ(BlockWord(r, 12), 43u);
    EXPECT_EQ(BlockWord(r, 24), 2u);
    EXPECT_EQ(BlockWord(r, 28), secondBase + 100);
    EXPECT_EQ(BlockWord(r, 32), 4u);
    EXPECT_EQ(BlockWord(r, 36), 256u);
    EXPECT_EQ(Block(r, 41).at(40), 1);
    EXPECT_EQ(Slice(Block(r, 47), 43, 4), data);
    EXPECT_EQ(Store().Read(secondBase + 100, 4), data);

    ASSERT_TRUE(sim::ClearJournal());
    std::vector<uint8_t> tooLong(FIRMWARE_BLOCK_SIZE + 1);
    EXPECT_EQ(SendFirmwareBlock(t, f, BlockKind::Write, 0, tooLong, 1), AbsResult(ABS_INVALID_PARAMETER));
    EXPECT_TRUE(FlashRequests().empty());

    const FlashRecord record = MakeFlashRecord(t.driverWord, 9);
    EXPECT_EQ(ReadU32(std::vector<uint8_t>(record.begin(), record.end()), 0), 44u);
    EXPECT_EQ(ReadU32(std::vector<uint8_t>(record.begin(), record.end()), 24), 9u);
}

// Closing the file ends flash access with one request naming the driver word and the
// handle, and answers what that request answered; the image is let go and the handle
// forgotten either way, so a second close sends nothing.
TEST_F(FirmwareDownloadSimTest, CloseReleasesFlashAccessOnceAndAnswersTheRelease) {
    struct Case {
        const char* name;
        std::function<bool()> fault;
        ctrlaccess::ResultCode expected;
    };
    const Case cases[] = {
        {"released", {}, ctrlaccess::RESULT_OK},
        {"the controller refuses the release", [] { return sim::SetNextFirmwareStatus(0x48, 0x0F09, 0); },
         ControllerResult(0x0F09)},
        {"the driver fails every try",
         [] {
             return sim::InjectDriverFault({sim::DriverFaultKind::FailCall, ctrlaccess::FIRMWARE_CALL_TRIES});
         },
         ctrlaccess::RC_DRIVER_CALL_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Seed());
        const uint32_t driverWord = C().MakeFirmwareTarget().driverWord;
        FirmwareFile f = FileOf(FullImage(FittingKey()).Build());
        ASSERT_TRUE(C().OpenFirmwareFile(f)) << std::hex << C().status;
        const std::optional<int32_t> handle = Store().handle;
        ASSERT_TRUE(handle.has_value());
        ASSERT_TRUE(sim::ClearJournal());
        if (c.fault) {
            ASSERT_TRUE(c.fault());
        }
        EXPECT_EQ(C().CloseFirmwareFile(f), c.expected == ctrlaccess::RESULT_OK);
        EXPECT_EQ(C().status, c.expected) << std::hex << C().status;
        if (c.expected != ctrlaccess::RC_DRIVER_CALL_FAILED) {
            const auto closes = FlashRequests(0x48);
            ASSERT_EQ(closes.size(), 1u);
            EXPECT_EQ(closes[0].firmwareStatus, c.expected == ctrlaccess::RESULT_OK ? 1 : 0x0F09);
            EXPECT_EQ(BlockWord(closes[0], 8), driverWord);
            EXPECT_EQ(BlockWord(closes[0], 24), static_cast<uint32_t>(*handle));
        }
        EXPECT_EQ(Store().handle.has_value(), c.expected != ctrlaccess::RESULT_OK) << "released only when it said so";
        EXPECT_EQ(f.flashHandle, NO_FLASH_HANDLE);
        EXPECT_FALSE(f.open);
        EXPECT_TRUE(f.image.empty());
        ASSERT_TRUE(sim::ClearJournal());
        EXPECT_TRUE(C().CloseFirmwareFile(f));
        EXPECT_TRUE(FlashRequests(0x48).empty()) << "a second close sends nothing";
    }
}

// Every refusal of the open comes before anything is written to the flash or flash access
// is opened.
TEST_F(FirmwareDownloadSimTest, OpenRefusals) {
    const auto setU32 = [](std::span<uint8_t> b, size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const auto drop = [](FirmwareImageBuilder& b, uint8_t id) {
        std::erase_if(b.sections, [&](const testing::SectionSpec& s) { return s.id == id; });
    };
    using Setup = std::function<void(FirmwareTarget&, FirmwareImageBuilder&, sim::FlashStore&)>;
    struct Case {
        const char* name;
        Setup setup;
        ctrlaccess::ResultCode expected;
        const char* refusal = nullptr;  // what the file's refusal says, where the image is at fault
    };
    const uint32_t otherKey = FittingKey() ^ 0x00010000;
    const Case cases[] = {
        {"main area too small", [&](auto& t, auto&, auto&) { setU32(t.sel1Record, 4, 2000); },
         AbsResult(ABS_NO_FREE_SPACE)},
        {"required section missing", [&](auto&, auto& b, auto&) { drop(b, 17); }, AbsResult(ABS_COMPONENT_MISSING)},
        {"no fitting part",
         [&](auto&, auto& b, auto&) {
             b.sections[kS4].data = PartsData({{otherKey, PatternData(8, 1)}});
         },
         AbsResult(ABS_COMPONENT_MISSING)},
        {"parts section outside its load range", [](auto&, auto& b, auto&) { b.sections[kS4].loadAddress = 0x1000000; },
         AbsResult(ABS_COMPONENT_MISSING)},
        {"board byte without a row", [](auto& t, auto&, auto&) { t.board[BOARD_RECORD_SIZE - 1] = 13; },
         AbsResult(ABS_NOT_SUPPORTED)},
        {"bad checksum", [](auto&, auto& b, auto&) { b.useCorrection = true, b.variant = 3, b.correctionA = 1; },
         AbsResult(ABS_CHECKSUM), "fw.bin: the image's checksum is not the one its header gives: the file is damaged"},
        {"boot section too short", [](auto&, auto& b, auto&) { b.sections[kS9].data = PatternData(32, 1); },
         AbsResult(ABS_FILE_IO)},
        {"kept section too large",
         [](auto&, auto&, sim::FlashStore& f) {
             std::vector<uint8_t> large = PatternData(36 + 3000, 0xC0);
             WriteU32(large, 0, 36 + 3000);
             large[33] = kKeptId;
             large[34] = 36;
             f.held[kKeptId] = large;
         },
         AbsResult(ABS_NO_FREE_SPACE)},
        {"kept section unknown to the controller", [](auto&, auto&, sim::FlashStore& f) { f.held.clear(); },
         ControllerResult(sim::FW_FLASH_NO_SECTION)},
        {"kept section answered with a wrong sum", [](auto&, auto&, sim::FlashStore& f) { f.badSumReadIn = 1; },
         AbsResult(ABS_CHECKSUM)},
        {"kept section head with a short header length",
         [](auto&, auto&, sim::FlashStore& f) { f.held[kKeptId][34] = 10; }, AbsResult(ABS_PROTOCOL_ERROR)},
        {"a section id twice", [](auto&, auto& b, auto&) { b.sections.insert(b.sections.begin() + 1, b.sections[0]); },
         AbsResult(ABS_FILE_IO), "fw.bin: section 1 comes twice"},
        {"data behind the last section's length", [](auto&, auto& b, auto&) { b.trailing = PatternData(8, 0x33); },
         AbsResult(ABS_FILE_IO), "fw.bin: section 9 claims 128 bytes of data, the file holds 136"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Seed());
        FirmwareTarget t = C().MakeFirmwareTarget();
        FirmwareImageBuilder b = FullImage(FittingKey());
        std::string error;
        ASSERT_TRUE(sim::EditFlashStore(
            0, [&](sim::FlashStore& f) { c.setup(t, b, f); }, &error))
            << error;
        ASSERT_TRUE(sim::ClearJournal());
        const FlashBytes before = Store().bytes;
        FirmwareFile f = FileOf(b.Build());
        EXPECT_EQ(OpenFirmwareFile(t, f), c.expected);
        if (c.refusal) {
            EXPECT_NE(f.refusal.find(c.refusal), std::string::npos) << f.refusal;
        } else {
            EXPECT_EQ(f.refusal, "");
        }
        EXPECT_FALSE(f.open);
        EXPECT_TRUE(FlashRequests(0x41).empty());
        EXPECT_TRUE(FlashRequests(0x46).empty());
        EXPECT_TRUE(FlashRequests(0x44).empty()) << "flash access not opened";
        EXPECT_EQ(Store().bytes, before);
        EXPECT_FALSE(Store().handle.has_value());
        EXPECT_EQ(CloseFirmwareFile(t, f), 0u);
    }

    FirmwareFile missing;
    ASSERT_TRUE(missing.SetPath((root_.Path() / "none.bin").string()));
    EXPECT_EQ(OpenFirmwareFile(C().MakeFirmwareTarget(), missing), AbsResult(ABS_FILE_OPEN));
}

// The whole update on mutated images with their checksum made valid again: the download
// never writes outside the main area, never sends a block the controller finds malformed or
// too long, and leaves the controller's flash access closed.
TEST_F(FirmwareDownloadSimTest, MutatedImagesDownloadInsideTheMainArea) {
    constexpr uint32_t kSmallMain = 0x8000, kSmallBase = 0x100000;
    ASSERT_NO_FATAL_FAILURE(Seed([](sim::FlashStore& f) {
        f.mainSize = kSmallMain;
        f.mainBase = kSmallBase;
    }));
    const FirmwareTarget t = C().MakeFirmwareTarget();
    const uint32_t key = FittingKey();
    std::mt19937 rng(0xF1A5);
    int downloaded = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string error;
        ASSERT_TRUE(sim::EditFlashStore(
            0,
            [&](sim::FlashStore& f) {
                f = sim::FlashStore{};
                f.boardRow = kBoardRow;
                f.mainSize = kSmallMain;
                f.mainBase = kSmallBase;
                f.held[kKeptId] = HeldSection();
            },
            &error))
            << error;
        ASSERT_TRUE(sim::ClearJournal());

        auto image = testing::BaseImage(round % 3, key);
        testing::Mutate(image, testing::HeadOffsets(image), rng);
        if (image.size() >= FIRMWARE_HEADER_SIZE) {
            image.resize(FIRMWARE_HEADER_SIZE + (image.size() - FIRMWARE_HEADER_SIZE) / 4 * 4);
            SealChecksum(image);
        }
        FirmwareFile f = FileOf(image);
        ctrlaccess::ResultCode rc = OpenFirmwareFile(t, f);
        if (rc == 0) {
            // What is opened is the whole image: each section id once, the last one's data
            // reaching the end of the file.
            std::set<uint8_t> ids;
            for (const FirmwareSection& s : f.sections) ASSERT_TRUE(ids.insert(s.id).second) << int(s.id);
            ASSERT_GE(static_cast<uint64_t>(f.sections.back().DataOffset()) + f.sections.back().dataLength + 4,
                      image.size() + 1);
            rc = DownloadFirmware(t, f);
            if (rc == 0) ++downloaded;
        }
        EXPECT_EQ(CloseFirmwareFile(t, f), 0u);
        for (const uint16_t refused : {sim::FW_FLASH_BAD_ADDRESS, sim::FW_FLASH_BAD_BLOCK, sim::FW_FLASH_NOT_OPENED})
            ASSERT_NE(rc, ControllerResult(refused)) << std::hex << rc;
        for (const sim::JournalEntry& e : FlashRequests()) {
            ASSERT_LE(e.dataLength, TRANSFER_BUFFER_SIZE);
            ASSERT_NE(e.firmwareStatus, sim::FW_FLASH_BAD_BLOCK);
        }
        const sim::FlashStore store = Store();
        ASSERT_FALSE(store.handle.has_value()) << "access closed with the file";
        if (!store.bytes.empty()) {
            ASSERT_GE(store.bytes.begin()->first, kSmallBase);
            ASSERT_LT(store.bytes.rbegin()->first, kSmallBase + kSmallMain);
        }
    }
    EXPECT_GT(downloaded, 10) << "some mutated images still download";
}

}  // namespace
}  // namespace model
