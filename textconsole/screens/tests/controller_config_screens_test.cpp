// The controller configuration screens on the simulated machine: what they write after the
// question, and what they leave alone after a refusal or a failure.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "model/drives/array_record.h"

#include "firmware_image_builder.h"
#include "platform/machine/file_size_limit.h"
#include "textconsole/console_globals.h"
#include "textconsole/screens/controller/controller_config.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

constexpr uint32_t kWriteCache = 0x32;
constexpr uint32_t kArrayVerify = 0x1000001C;
constexpr uint32_t kEnterMaintenanceOld = 0xC, kLeaveMaintenanceOld = 0xD;
constexpr uint32_t kEnterMaintenanceNew = 0x72, kLeaveMaintenanceNew = 0x73;
constexpr std::array<uint32_t, 3> kFlashWrites = {0x41, 0x46, 0x4C};
constexpr uint32_t kReleaseFlashAccess = 0x48;

class ControllerConfigScreens : public ScreenFixture {
protected:
    std::string Dump() {
        std::string error;
        auto text = sim::DumpMachine(&error);
        EXPECT_TRUE(text.has_value()) << error;
        return text.value_or("");
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // Reads whose screen showed `text`.
    size_t ReadsShowing(const std::string& text) const {
        size_t n = 0;
        for (const auto& recorded : rec.screens)
            for (const auto& row : recorded)
                if (row.find(text) != std::string::npos) {
                    ++n;
                    break;
                }
        return n;
    }
};

TEST_F(ControllerConfigScreens, CacheOffIsWrittenAfterTheQuestion) {
    Open("default");
    ASSERT_NE(Dump().find("cache_on = 1"), std::string::npos);
    // Cache: the value menu from On up to Off; Esc; M3001 answered no, then the same with yes.
    Keys({Enter, Up, Enter, Esc, 'n'});
    EXPECT_FALSE(ControllerSettings(*controller));
    EXPECT_TRUE(rec.EverShown("Cache ...................... (Off)"));
    EXPECT_TRUE(rec.EverShown("Do you want to save the changes ? (Y/N)"));
    EXPECT_NE(Dump().find("cache_on = 1"), std::string::npos) << "written although answered no";
    Keys({Enter, Up, Enter, Esc, 'y'});
    EXPECT_TRUE(ControllerSettings(*controller));
    EXPECT_NE(Dump().find("cache_on = 0"), std::string::npos);
    EXPECT_FALSE(Firmware(kWriteSettings).empty()) << "the basic settings go with the cache";
}

TEST_F(ControllerConfigScreens, RemovedBiosAsksFirstTheOtherValuesDoNot) {
    Open("default");
    controller->settings.SetU8(12, 1);  // BIOS enabled
    // BIOS line; the value menu on Enabled: Down to Disabled.
    Keys({Down, Down, Enter, Down, Enter, Esc, 'n'});
    ControllerSettings(*controller);
    EXPECT_FALSE(rec.EverShown("A removed BIOS can no more be loaded at boot time."));
    EXPECT_TRUE(rec.EverShown("BIOS ....................... (Disabled)"));
    // Removed: the question; no keeps the old value and so nothing is asked on leaving.
    rec.screens.clear();
    Keys({Down, Down, Enter, Down, Down, Enter, 'n', Esc});
    EXPECT_FALSE(ControllerSettings(*controller));
    EXPECT_TRUE(rec.EverShown("A removed BIOS can no more be loaded at boot time."));
    EXPECT_FALSE(rec.EverShown("Do you want to save the changes ? (Y/N)"));
    EXPECT_TRUE(Firmware(kWriteSettings).empty());
}

TEST_F(ControllerConfigScreens, ChannelLinesFollowTheFixedLines) {
    Open("default");
    controller->settings.SetU8(17, 0x87);  // channel 1: id 7, termination on
    controller->settings.SetU8(37, 1);
    Keys({Esc});
    ControllerSettings(*controller);
    EXPECT_TRUE(rec.EverShown("Chn. SCSI-A: Termination ... (On)"));
    EXPECT_TRUE(rec.EverShown("Chn. SCSI-B: Termination ... (Auto)"));
    EXPECT_TRUE(rec.EverShown("SCSI-ID ....... ( 7 )"));
}

TEST_F(ControllerConfigScreens, CacheValueThatIsNotANumberOrWrapsIsAskedAgain) {
    Open("default");
    Type("abc");
    Type("4295");
    Type("20");
    EXPECT_EQ(AskCacheValue(13, 5), 20);
    EXPECT_GE(ReadsShowing("New value (1,2,..,20): "), 3u) << "asked once for each text";
    Keys({Esc});
    EXPECT_EQ(AskCacheValue(14, 5), -1) << "Esc keeps the old value";
}

TEST_F(ControllerConfigScreens, CacheSettingsWrittenInMicroseconds) {
    Open("default");
    // MAX_TIME_F_STOPPED is line 13.
    std::vector<int> keys;
    for (int i = 0; i < 13; ++i) keys.push_back(Down);
    for (int k : keys) con.PushKey(k);
    Keys({Enter});
    Type("7");
    Keys({Esc, 'y'});
    EXPECT_TRUE(AdvancedCacheSettings(*controller));
    const auto writes = Firmware(kWriteCache);
    ASSERT_FALSE(writes.empty());
    const std::vector<uint8_t> record = DataOf(writes.back());
    ASSERT_GE(record.size(), 52u);
    const uint32_t word = record[48] | record[49] << 8 | record[50] << 16 | static_cast<uint32_t>(record[51]) << 24;
    EXPECT_EQ(word, 7u * 1000000u);
}

TEST_F(ControllerConfigScreens, ClearLogBufferOnlyAfterYes) {
    Open("default");
    Keys({'n'});
    EXPECT_FALSE(ClearLogBuffer(*controller));
    EXPECT_TRUE(rec.EverShown("Do you really want to clear the log buffer ? (Y/N)"));
    auto journal = sim::ReadJournal();
    ASSERT_TRUE(journal.has_value());
    EXPECT_TRUE(journal->empty());
    Keys({'y'});
    EXPECT_TRUE(ClearLogBuffer(*controller));
}

TEST_F(ControllerConfigScreens, MenuItemsOpenTheirScreens) {
    Open("default");
    // The default machine's settings block predates Advanced Settings, which its menu then
    // disables: a newer version word lets every item open.
    controller->settings.setSettingsVersion(0x60000);
    AdminMode = true;
    HostIsLocal = true;
    // Controller Settings, Firmware Update (empty path), Advanced Settings (after M5030),
    // Periodic Parity Verify, Clear Log Buffer (no), Esc.
    Keys({'c', Esc, 'f', Esc, 'a', ' ', Esc, 'p', Esc, 'e', 'n', Esc});
    EXPECT_TRUE(ConfigureController(*controller));
    EXPECT_TRUE(rec.EverShown(" Configure Controller "));
    EXPECT_TRUE(rec.EverShown(" Controller Settings "));
    EXPECT_TRUE(rec.EverShown("Path: "));
    EXPECT_TRUE(rec.EverShown("WARNING: These settings change the boot behaviour of the controller !"));
    EXPECT_TRUE(rec.EverShown(" Advanced Settings "));
    EXPECT_TRUE(rec.EverShown(" Periodic Parity Verify "));
    EXPECT_TRUE(rec.EverShown("Do you really want to clear the log buffer ? (Y/N)"));
}

// ---- periodic parity verify ----

std::time_t DayEight() { return 8 * 86400 + 3600; }
std::time_t DayNine() { return 9 * 86400 + 3600; }

TEST_F(ControllerConfigScreens, ParityScheduleWrittenAndTheNextDayNoticed) {
    Open("default");
    SetScheduleClock(&DayEight);
    // Interval: Every 3 days; Esc; yes.
    Keys({Enter, Down, Down, Down, Enter, Esc, 'y', ' '});
    EXPECT_TRUE(PeriodicParityVerify(*controller));
    SetScheduleClock(nullptr);
    EXPECT_TRUE(rec.EverShown("The next Periodic Parity Verify starts in 0 day(s)."));
    const auto writes = Firmware(kWriteSettings);
    ASSERT_EQ(writes.size(), 1u);
    const std::vector<uint8_t> block = DataOf(writes.front());
    ASSERT_GE(block.size(), 367u);
    EXPECT_EQ(block[366] & 7, 3);
}

TEST_F(ControllerConfigScreens, ParityVerifiesStartOnlyOnReadyParityArrays) {
    Open("default");
    SetScheduleClock(&DayNine);
    Keys({Enter, Down, Down, Down, Enter, Esc, 'y', 'y'});
    EXPECT_TRUE(PeriodicParityVerify(*controller));
    SetScheduleClock(nullptr);
    EXPECT_TRUE(rec.EverShown("The next Periodic Parity Verify starts in 2 day(s)."));
    // One start request for each ready RAID-4/5 array, on no other.
    std::set<uint32_t> ready;
    for (const model::CArrayDrive& a : controller->arrayDrives)
        if ((a.record.level() == 4 || a.record.level() == 5) && a.record.state() == model::ARRAY_STATE_READY)
            ready.insert(static_cast<uint32_t>(a.number));
    ASSERT_FALSE(ready.empty());
    std::set<uint32_t> started;
    for (const auto& e : Firmware(kArrayVerify)) {
        const std::vector<uint8_t> d = DataOf(e);
        if (d.size() >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0) started.insert(e.parameter);
    }
    EXPECT_EQ(started, ready);
}

// ---- firmware update ----

class FirmwareUpdateScreen : public ControllerConfigScreens {
protected:
    std::filesystem::path Folder() {
        // Short: the path field holds 65 characters.
        const auto dir = std::filesystem::temp_directory_path() / ("csfw-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }
    void TearDown() override {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
        ControllerConfigScreens::TearDown();
    }
    // A newer image downloaded after Yes on the machine with `firmware`: `enter` (with `data`)
    // before the flash writes, `leave` after them, then M5062.
    void Download(const char* firmware, uint32_t enter, uint32_t leave, const std::vector<uint8_t>& data) {
        Open("default", {{"firmware_version = 0x0221", firmware}});
        folder_ = Folder();
        model::testing::WriteImageFile(folder_ / "rs6120.bin", model::testing::DefaultControllerImage(0x00220105));
        Type(folder_.string());
        Keys({Enter, 'y', ' '});
        EXPECT_TRUE(FirmwareUpdate(*controller)) << Screens();
        EXPECT_TRUE(rec.EverShown("Do you really want to update the Firmware ? (Y/N)"));
        EXPECT_TRUE(rec.EverShown("Please reboot the computer to activate the new firmware."));
        const auto entered = Firmware(enter);
        const auto left = Firmware(leave);
        ASSERT_EQ(entered.size(), 1u);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(DataOf(entered[0]), data);
        const auto written = Firmware(kFlashWrites[0]);
        ASSERT_FALSE(written.empty());
        EXPECT_LT(entered[0].sequence, written.front().sequence);
        EXPECT_GT(left[0].sequence, written.back().sequence);
        EXPECT_NE(controller->flags & model::CONTROLLER_RESTART_FOR_FIRMWARE, 0u);
    }
    std::filesystem::path folder_;
};

// A remote controller skips the controller-wide maintenance mode, so the broken image is
// the first step that fails; nothing is left that was never entered.
TEST_F(FirmwareUpdateScreen, BrokenImageGivesTheErrorBoxAndNoDownload) {
    Open("default");
    controller->remote = 1;
    folder_ = Folder();
    model::testing::FirmwareImageBuilder b;
    b.version = 0x00220105;  // major 0: the board names no firmware series
    b.Add(1, model::testing::PatternData(100, 1));
    std::vector<uint8_t> image = b.Build();
    image.back() ^= 0x5A;  // the checksum no longer holds
    model::testing::WriteImageFile(folder_ / "rs6120.bin", image);
    Type(folder_.string());
    Keys({Enter, Esc, Esc});
    EXPECT_FALSE(FirmwareUpdate(*controller));
    EXPECT_TRUE(rec.EverShown(" Select Firmware File "));
    EXPECT_TRUE(rec.EverShown("rs6120.bin"));
    EXPECT_TRUE(rec.EverShown("Checksum error occurred !")) << Screens();
    // The file and the reason, beside the code's text.
    EXPECT_TRUE(rec.EverShown("rs6120.bin: the image's checksum")) << Screens();
    EXPECT_FALSE(rec.EverShown("Do you really want to update the Firmware ? (Y/N)"));
    EXPECT_FALSE(con.KeyWaiting()) << "the boxes took the last keys";
    for (uint32_t sub : kFlashWrites) EXPECT_TRUE(Firmware(sub).empty()) << std::hex << sub;
    EXPECT_TRUE(Firmware(kLeaveMaintenanceOld).empty()) << "left although never entered";
    EXPECT_EQ(controller->flags & model::CONTROLLER_RESTART_FOR_FIRMWARE, 0u);
}

TEST_F(FirmwareUpdateScreen, RefusedMaintenanceModeEndsBeforeTheFile) {
    Open("default");
    folder_ = Folder();
    model::testing::FirmwareImageBuilder b;
    b.version = 0x00220105;
    b.Add(1, model::testing::PatternData(100, 1));
    model::testing::WriteImageFile(folder_ / "rs6120.bin", b.Build());
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kEnterMaintenanceNew, 0x0F07, 0));
    Type(folder_.string());
    Keys({Enter, Esc});
    EXPECT_FALSE(FirmwareUpdate(*controller));
    EXPECT_TRUE(rec.EverShown("Error: Controller returned error code"));
    EXPECT_FALSE(rec.EverShown("Do you really want to update the Firmware ? (Y/N)"));
    EXPECT_TRUE(Firmware(kLeaveMaintenanceNew).empty()) << "left although never entered";
    for (uint32_t sub : kFlashWrites) EXPECT_TRUE(Firmware(sub).empty()) << std::hex << sub;
}

// Firmware from x.23 on holds the whole controller with the newer request (drive all ones);
// older firmware with the controller-wide one. Either way the download runs between enter
// and leave, and M5062 follows.
TEST_F(FirmwareUpdateScreen, NewerBuildIsDownloadedInTheNewerMaintenanceModeFromX23) {
    Download("firmware_version = 0x0221", kEnterMaintenanceNew, kLeaveMaintenanceNew, {0xFF, 0xFF, 0xFF, 0xFF});
}

TEST_F(FirmwareUpdateScreen, NewerBuildIsDownloadedInTheOlderMaintenanceModeBelowX23) {
    Download("firmware_version = 0x0216", kEnterMaintenanceOld, kLeaveMaintenanceOld, {});
}

// The controller refuses to release flash access after the download: its error is shown,
// maintenance mode is left all the same, and the new firmware still asks for the reboot.
TEST_F(FirmwareUpdateScreen, RefusedReleaseOfFlashAccessIsShownAfterTheDownload) {
    Open("default");
    folder_ = Folder();
    model::testing::WriteImageFile(folder_ / "rs6120.bin", model::testing::DefaultControllerImage(0x00220105));
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kReleaseFlashAccess, 0x0F09, 0));
    Type(folder_.string());
    Keys({Enter, 'y', ' ', ' '});
    EXPECT_TRUE(FirmwareUpdate(*controller)) << Screens();
    EXPECT_TRUE(rec.EverShown("Error: Controller returned error code")) << Screens();
    EXPECT_TRUE(rec.EverShown("0x0f09")) << Screens();
    EXPECT_TRUE(rec.EverShown("Please reboot the computer to activate the new firmware."));
    EXPECT_EQ(Firmware(kReleaseFlashAccess).size(), 1u);
    EXPECT_EQ(Firmware(kLeaveMaintenanceNew).size(), 1u) << "left after the refused release";
    EXPECT_FALSE(con.KeyWaiting()) << "the error box took its key";
}

TEST_F(FirmwareUpdateScreen, OlderBuildIsRefusedEmptyPathAndEmptyFolderEnd) {
    Open("default");
    folder_ = Folder();
    Keys({Enter});
    EXPECT_FALSE(FirmwareUpdate(*controller)) << "an empty path ends";
    Type(folder_.string());
    Keys({Esc});
    EXPECT_FALSE(FirmwareUpdate(*controller));
    EXPECT_TRUE(rec.EverShown("No firmware file found !"));
    model::testing::FirmwareImageBuilder b;
    b.version = 0x00200105;
    b.Add(1, model::testing::PatternData(100, 1));
    model::testing::WriteImageFile(folder_ / "rs6120.old", b.Build());
    Type(folder_.string());
    Keys({Enter, Esc});
    EXPECT_FALSE(FirmwareUpdate(*controller));
    EXPECT_TRUE(rec.EverShown("Error: Firmware downgrade not allowed !"));
}

// A folder whose matching files all cannot be used names each of them and why.
TEST_F(FirmwareUpdateScreen, FilesPassedOverAreNamedWithTheirReason) {
    Open("default");
    folder_ = Folder();
    model::testing::WriteImageFile(folder_ / "rs6120.cut", std::vector<uint8_t>(10, 1));
    Type(folder_.string());
    Keys({Esc, Esc});
    EXPECT_FALSE(FirmwareUpdate(*controller));
    EXPECT_TRUE(rec.EverShown("No firmware file found !")) << Screens();
    EXPECT_TRUE(rec.EverShown("rs6120.cut: shorter than a firmware")) << Screens();
}

TEST_F(FirmwareUpdateScreen, OldFirmwareNeedsAFloppy) {
    Open("default", {{"firmware_build = 0x02210105", "firmware_build = 0x02130000"}});
    Keys({Esc});
    EXPECT_FALSE(FirmwareUpdate(*controller));
    EXPECT_TRUE(rec.EverShown("Please restart program from floppy disk !"));
}

// ---- save information ----

// The view of the report keeps its text width of the screen less 4, with its frame and the
// frame's shadow on the screen at every width (the top corners stand in row 8).
TEST_F(ControllerConfigScreens, SaveInformationViewStaysOnTheScreenAtEveryWidth) {
    Open("default");
    for (const int width : {80, 100, 132}) {
        screen.reset();
        rec.fake.SetSize({width, 30});
        screen = std::make_unique<textconsole::testing::ScopedScreen>(rec, rec);
        background = &screen->Background();
        std::string top;
        rec.beforeRead = [&](size_t) {
            if (top.empty() && con.RowText(8).find(" View Information ") != std::string::npos) top = con.RowText(8);
        };
        Keys({Esc, 'n'});
        EXPECT_TRUE(SaveInformation(*controller));
        rec.beforeRead = nullptr;
        ASSERT_FALSE(top.empty()) << width << " columns: no view";
        const size_t left = top.find('\xDA');
        const size_t right = top.rfind('\xBF');
        ASSERT_NE(left, std::string::npos) << width << " columns: no top left corner";
        ASSERT_NE(right, std::string::npos) << width << " columns: the top right corner is off the screen";
        EXPECT_EQ(right - left - 1, static_cast<size_t>(width - 4)) << width << " columns: text width";
        EXPECT_LE(right + 1, static_cast<size_t>(width - 1)) << width << " columns: no room for the shadow";
    }
}

TEST_F(ControllerConfigScreens, SaveInformationShowsTheReportAndWritesIt) {
    Open("default");
    const auto file = std::filesystem::temp_directory_path() / ("cssave-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    Keys({Esc, 'y'});
    Type(file.string());
    EXPECT_TRUE(SaveInformation(*controller));
    EXPECT_TRUE(rec.EverShown(" View Information "));
    EXPECT_TRUE(rec.EverShown("Controller Information"));
    ASSERT_TRUE(std::filesystem::exists(file));
    // Again: the existing file is asked about; no keeps it.
    const auto size = std::filesystem::file_size(file);
    std::filesystem::resize_file(file, 1);
    Keys({Esc, 'y'});
    Type(file.string());
    Keys({'n'});
    EXPECT_TRUE(SaveInformation(*controller));
    EXPECT_TRUE(rec.EverShown("The file already exists."));
    EXPECT_EQ(std::filesystem::file_size(file), 1u);
    EXPECT_GT(size, 1000u);
    std::filesystem::remove(file);
}

// A save that fails part way (a full disk) leaves the old file byte for byte, with its mode,
// and says which file and why.
TEST_F(ControllerConfigScreens, SaveInformationThatCannotBeWrittenWholeKeepsTheOldFile) {
    Open("default");
    const auto file = std::filesystem::temp_directory_path() / ("cskeep-" + std::to_string(::getpid()) + ".txt");
    const std::string old(3000, 'k');
    { std::ofstream(file, std::ios::binary) << old; }
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    Keys({Esc, 'y'});
    Type(file.string());
    Keys({'y', ' '});  // overwrite it: yes; the message: any key
    {
        platform::machine::ScopedFileSizeLimit full(1024);
        ASSERT_TRUE(full.Active());
        EXPECT_TRUE(SaveInformation(*controller));
    }
    EXPECT_TRUE(rec.EverShown("File too large"));
    EXPECT_TRUE(rec.EverShown(file.filename().string()));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Without the limit the report replaces it, keeping its mode.
    Keys({Esc, 'y'});
    Type(file.string());
    Keys({'y'});
    EXPECT_TRUE(SaveInformation(*controller));
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 3000);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace textconsole::screens
