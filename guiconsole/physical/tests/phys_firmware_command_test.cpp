// The firmware update of the physical window: the version rules that stop it before the
// controller is touched, the question, and the download between maintenance mode and the
// closing of the file, with failures injected along the way.

#include <cctype>

#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "guiconsole/testing/phys_commands_fixture.h"
#include "model/testing/firmware_image_builder.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/time_text.h"
#include "simulator/flash_api.h"

namespace guiconsole {
namespace {

using testing::PhysCommandsTest;

// A flash large enough for every version the rules below let through.
constexpr uint32_t kMainSize = 0x100000;
// No board row: the version rules of the library go by the version alone.
constexpr uint8_t kNoBoardRow = 255;
// x.34 for the default controller's board.
constexpr uint32_t kNewVersion = 0x00220105;
constexpr uint32_t kReleaseFlashAccess = 0x48;

struct FirmwareCase {
    const char* what;
    uint32_t build;
    uint32_t memory;
    uint32_t processor;
    uint32_t version;  // of the file
    const char* key;   // the box that ends the command
};

const FirmwareCase kCases[] = {
    {"build 0x130000 refused", 0x02130000, 64u << 20, 39, 0x02180105, "M4030"},
    {"x.24 with 8 MB less one byte", 0x021E0105, (8u << 20) - 1, 39, 0x02180105, "M4032"},
    {"x.24 with 8 MB", 0x021E0105, 8u << 20, 39, 0x02180105, "M3017"},
    {"below x.31 on build 0x1F0000", 0x021F0000, 64u << 20, 39, 0x021E0105, "M4055"},
    {"x.31 on processor 36", 0x021E0105, 64u << 20, 36, 0x021F0105, "M4056"},
    {"x.31 on processor 37", 0x021E0105, 64u << 20, 37, 0x021F0105, "M3017"},
};

class FirmwareTest : public PhysCommandsTest {
protected:
    // The default machine with the controller's build, memory and processor, a flash large
    // enough for the versions the rules let through, and a file of `version` to choose.
    void Prepare(const FirmwareCase& c) {
        OpenText(Edited("default", {{"firmware_build = 0x02210105", "firmware_build = " + Hex(c.build)},
                                    {"memory_bytes = 67108864", "memory_bytes = " + std::to_string(c.memory)},
                                    {"processor_code = 39", "processor_code = " + std::to_string(c.processor)}}));
        ASSERT_TRUE(sim::EditFlashStore(0, [](sim::FlashStore& f) {
            f.mainSize = kMainSize;
            f.boardRow = kNoBoardRow;
        }));
        ASSERT_TRUE(SelectedController->Refresh());
        model::testing::FirmwareImageBuilder image;
        image.version = c.version;
        image.Add(1, model::testing::PatternData(100, 1));
        image_ = image.Build();
        path_ = root_.Path() / "TEZ_RPFW.BIN";
        model::testing::WriteImageFile(path_, image_);
        files_.Answer(path_.string());
        Select(ITEM_CONTROLLER);
        ClearJournal();
    }
    static std::string Hex(uint32_t v) {
        CString s;
        s.Format("0x%08X", v);
        return s;
    }
    // A file the library downloads: the whole image of the default controller (board row 0,
    // which keeps no section of its own) one version above its firmware, in the series its
    // board names (major 0).
    void PrepareDownload() {
        ASSERT_NO_FATAL_FAILURE(Prepare({"", 0x02210105, 64u << 20, 39, kNewVersion, ""}));
        ASSERT_TRUE(sim::EditFlashStore(0, [](sim::FlashStore& f) { f.boardRow = 0; }));
        ASSERT_TRUE(SelectedController->Refresh()) << "the board record names the row";
        image_ = model::testing::DefaultControllerImage(kNewVersion);
        model::testing::WriteImageFile(path_, image_);
        boxes_.Answer(IDYES);  // M3017
        ClearJournal();
    }
    // No maintenance mode and no lock left in the machine.
    static void ExpectNothingHeld() {
        const std::string machine = sim::DumpMachine().value_or("");
        EXPECT_EQ(machine.find("maintenance"), std::string::npos);
        EXPECT_EQ(machine.find("[lock"), std::string::npos);
    }

    FileDialogScript files_;
    std::vector<uint8_t> image_;
    std::filesystem::path path_;
};

class FirmwareRules : public FirmwareTest, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareRules, StopBeforeTheControllerIsTouched) {
    const FirmwareCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Prepare(c));
    boxes_.Answer(IDNO);
    Send(ID_PHYS_FLASH_FIRMWARE);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text.substr(0, 20), std::string(GetMessageText(c.key)).substr(0, 20));
    EXPECT_EQ(files_.Requests().size(), std::string(c.key) == "M4030" ? 0u : 1u);
    for (const sim::JournalEntry& e : Requests())
        EXPECT_TRUE(e.subOpcode != 0x0C && e.subOpcode != 0x72 && (e.subOpcode < 0x40 || e.subOpcode > 0x4F))
            << "touched the controller: " << std::hex << e.subOpcode;
}

INSTANTIATE_TEST_SUITE_P(Versions, FirmwareRules, ::testing::ValuesIn(kCases), [](const auto& paramInfo) {
    std::string name;
    for (const char* p = paramInfo.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

TEST_F(FirmwareTest, TheQuestionNamesTheNewFirmware) {
    ASSERT_NO_FATAL_FAILURE(Prepare({"", 0x02130001, 64u << 20, 39, 0x021F0142, ""}));
    image_[7] = 0x34;
    image_[18] = 0x12;
    model::testing::SealChecksum(image_);
    model::testing::WriteImageFile(path_, image_);
    boxes_.Answer(IDNO);
    Send(ID_PHYS_FLASH_FIRMWARE);
    ASSERT_EQ(files_.Requests().size(), 1u) << "build 0x130001 goes on";
    EXPECT_EQ(files_.Requests()[0].filter, "Firmware Files (TEZ_RPFW.*)|TEZ_RPFW.*||");
    EXPECT_EQ(files_.Requests()[0].initialName, "TEZ_RPFW");
    CString question;
    question.Format(GetMessageText("M3017"), "RAID-1", 2, 31, 0x42, 'N', 0x1234);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{question});
    EXPECT_EQ(boxes_.Boxes()[0].type & 0x0F, UINT(MB_YESNO));
    for (const sim::JournalEntry& e : Requests()) EXPECT_NE(e.subOpcode, 0x0Cu) << "No sends nothing";
}

TEST_F(FirmwareTest, APathLongerThanTheRecordIsRefusedBeforeAnythingIsSent) {
    ASSERT_NO_FATAL_FAILURE(Prepare({"", 0x021E0105, 64u << 20, 39, 0x021F0105, ""}));
    FileDialogScript longer;
    longer.Answer(root_.Path().string() + "/" + std::string(90, 'f') + ".bin");
    Send(ID_PHYS_FLASH_FIRMWARE);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_NE(boxes_.Boxes()[0].text.find("cannot be used"), std::string::npos) << boxes_.Boxes()[0].text;
    EXPECT_TRUE(Requests().empty());
}

TEST_F(FirmwareTest, UpdateRuleNeedsAdminAndTheController) {
    ASSERT_NO_FATAL_FAILURE(Prepare({"", 0x021E0105, 64u << 20, 39, 0x021F0105, ""}));
    EXPECT_FALSE(Enabled(ID_PHYS_FLASH_FIRMWARE));
    AdminSwitch = 1;
    EXPECT_TRUE(Enabled(ID_PHYS_FLASH_FIRMWARE));
    Select(ITEM_CHANNEL, 0);
    EXPECT_FALSE(Enabled(ID_PHYS_FLASH_FIRMWARE));
    AdminSwitch = 0;
}

// The controller holds no copy of the section it keeps: the file cannot be opened for it.
TEST_F(FirmwareTest, AFailedOpenLeavesMaintenanceAndReports) {
    ASSERT_NO_FATAL_FAILURE(Prepare({"", 0x021E0105, 64u << 20, 39, 0x021F0105, ""}));
    boxes_.Answer(IDYES);
    Send(ID_PHYS_FLASH_FIRMWARE);
    ASSERT_EQ(boxes_.Boxes().size(), 2u);
    EXPECT_NE(boxes_.Boxes()[1].text, GetMessageText("M5021"));
    EXPECT_NE(boxes_.Boxes()[1].text, GetMessageText("M2007")) << "the flash is not programmed";
    const auto sent = Requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().subOpcode, 0x72u) << "maintenance mode of the whole controller (x.23 on)";
    EXPECT_EQ(sent.back().subOpcode, 0x73u) << "and left again";
    EXPECT_FALSE(SelectedController->flags & model::CONTROLLER_RESTART_FOR_FIRMWARE) << "nothing was downloaded";
    ExpectNothingHeld();
}

// Yes at M3017: the image goes into the flash between entering and leaving maintenance mode.
TEST_F(FirmwareTest, ADownloadPutsTheImageIntoTheFlash) {
    ASSERT_NO_FATAL_FAILURE(PrepareDownload());
    Send(ID_PHYS_FLASH_FIRMWARE);
    ASSERT_FALSE(boxes_.Boxes().empty());
    EXPECT_EQ(boxes_.Boxes().back().text, GetMessageText("M5021")) << boxes_.Boxes().back().text;
    const std::optional<sim::FlashStore> flash = sim::ReadFlashStore(0);
    ASSERT_TRUE(flash.has_value());
    // Section 1 (its 36-byte head and 100 bytes) stands behind the 52-byte header as in the file.
    EXPECT_EQ(flash->Read(flash->mainBase + 52, 136),
              std::vector<uint8_t>(image_.begin() + 52, image_.begin() + 52 + 136));
    EXPECT_EQ(model::testing::ReadU32(flash->Read(flash->mainBase, 52), 28), kNewVersion) << "the new version";
    EXPECT_FALSE(flash->handle.has_value()) << "the file was closed";
    EXPECT_TRUE(SelectedController->flags & model::CONTROLLER_RESTART_FOR_FIRMWARE);
    const auto sent = Requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().subOpcode, 0x72u);
    EXPECT_EQ(sent.back().subOpcode, 0x73u);
    ExpectNothingHeld();
}

// Maintenance mode refused to end after the image went into the flash: the refusal is shown,
// then M5021, as the new firmware wants the restart all the same.
TEST_F(FirmwareTest, ARefusedLeaveAfterTheDownloadIsShownBeforeM5021) {
    constexpr uint32_t kLeaveRequest = 0x73;
    constexpr uint16_t kLeaveRefusal = 0x0F;
    ASSERT_NO_FATAL_FAILURE(PrepareDownload());
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kLeaveRequest, kLeaveRefusal, 0));
    Send(ID_PHYS_FLASH_FIRMWARE);
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{LibraryErrorText(ctrlaccess::ControllerResult(kLeaveRefusal)).value_or(""),
                                        GetMessageText("M5021")}));
    const std::optional<sim::FlashStore> flash = sim::ReadFlashStore(0);
    ASSERT_TRUE(flash.has_value());
    EXPECT_EQ(model::testing::ReadU32(flash->Read(flash->mainBase, 52), 28), kNewVersion) << "the new version";
    EXPECT_TRUE(SelectedController->flags & model::CONTROLLER_RESTART_FOR_FIRMWARE);
}

// A flash write refused half-way: the restart flag, the file closed, maintenance left, the
// controller's error reported in place of M5021.
TEST_F(FirmwareTest, AFailedFlashWriteSetsTheRestartFlagAndReports) {
    ASSERT_NO_FATAL_FAILURE(PrepareDownload());
    ASSERT_TRUE(sim::EditFlashStore(0, [](sim::FlashStore& f) {
        f.failWriteIn = 3;
        f.failStatus = 0x0F07;
    }));
    Send(ID_PHYS_FLASH_FIRMWARE);
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back(), GetMessageText("M5021"));
    EXPECT_NE(std::find(texts.begin(), texts.end(), GetMessageText("M2007")), texts.end()) << "the download began";
    EXPECT_TRUE(SelectedController->flags & model::CONTROLLER_RESTART_FOR_FIRMWARE);
    const std::optional<sim::FlashStore> flash = sim::ReadFlashStore(0);
    ASSERT_TRUE(flash.has_value());
    EXPECT_FALSE(flash->handle.has_value()) << "the file was closed";
    const auto sent = Requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().subOpcode, 0x73u) << "maintenance left";
    ExpectNothingHeld();
}

// The controller refuses to release flash access after the download: its error is reported,
// maintenance mode is left all the same, and M5021 still follows (the flash holds the image).
TEST_F(FirmwareTest, ARefusedReleaseOfFlashAccessIsReported) {
    ASSERT_NO_FATAL_FAILURE(PrepareDownload());
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kReleaseFlashAccess, 0x0F09, 0));
    Send(ID_PHYS_FLASH_FIRMWARE);
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back(), GetMessageText("M5021"));
    EXPECT_EQ(texts[texts.size() - 2], LibraryErrorText(ctrlaccess::ControllerResult(0x0F09)).value_or(""));
    const auto sent = Requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().subOpcode, 0x73u) << "maintenance left";
    ExpectNothingHeld();
}

}  // namespace
}  // namespace guiconsole
