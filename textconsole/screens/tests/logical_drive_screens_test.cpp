// The logical drive screens on the simulated machine: a new drive touches no disk before
// its question is answered, its size prompt, the partition check of Remove Drive and the
// error of a failed unload.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "access/result_code.h"
#include "textconsole/console_globals.h"
#include "textconsole/library_error.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/logical_drives/logical_drive_screens.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

constexpr uint32_t kUnloadHostDrive = 0xA;

class LogicalDriveScreensTest : public ScreenFixture {
protected:
    // Keys that move the list's bar from the first row to the row of logical drive `number`.
    void DownTo(int number) {
        const int row = controller->FindLogicalDrive(static_cast<uint16_t>(number));
        ASSERT_GE(row, 0);
        for (int i = 0; i < row; ++i) con.PushKey(Down);
    }
};

// The free disk at SCSI channel 0, id 5, as a disk nobody has initialised.
const std::pair<std::string, std::string> kUninitialisedFreeDisk{
    "[device 0 0 4]\nentry = 0x0150\ntarget = 5\n", "[device 0 0 4]\nentry = 0x0150\ntarget = 5\ninitialized = no\n"};

TEST_F(LogicalDriveScreensTest, NoDiskIsWrittenBeforeTheQuestionIsAnswered) {
    Open("default", {kUninitialisedFreeDisk});
    size_t writesAtQuestion = SIZE_MAX;
    rec.beforeRead = [&](size_t) {
        for (int y = 0; y < ScreenHeight && writesAtQuestion == SIZE_MAX; ++y)
            if (con.RowText(y).find("Continue ? (Y/N)") != std::string::npos)
                writesAtQuestion = Firmware(kWriteDeviceParameters).size();
    };
    Keys({twin::KEY_END, Enter, ' ', Enter, 'n', Esc, Esc});
    ConfigureLogicalDrives(*controller);
    rec.beforeRead = nullptr;
    EXPECT_TRUE(rec.EverShown("Create a SINGLE Drive from the selected disks."));
    EXPECT_EQ(writesAtQuestion, 0u);
    EXPECT_TRUE(Firmware(kWriteDeviceParameters).empty()) << "No left the disk changed";
}

TEST_F(LogicalDriveScreensTest, SizePromptAsksAgainForTextAndKeepsTheSizeOnEsc) {
    Open("scan_fw19");
    const size_t before = controller->logicalDrives.size();
    Keys({twin::KEY_END, Enter, ' ', Enter, 'y'});
    Type("abc");
    Type("0");
    Keys({Esc, Esc});
    ConfigureLogicalDrives(*controller);
    EXPECT_TRUE(rec.EverShown("Drive Size (1.."));
    // The prompt stood through every key of "abc", of "0" and the Esc: nine reads.
    int prompts = 0;
    for (const auto& recorded : rec.screens)
        for (const std::string& row : recorded)
            if (row.find("Drive Size (1..") != std::string::npos) {
                ++prompts;
                break;
            }
    EXPECT_EQ(prompts, 9);
    EXPECT_EQ(controller->logicalDrives.size(), before + 1);
}

TEST_F(LogicalDriveScreensTest, RemoveDriveStopsWhenItsHostDriveHasPartitions) {
    Open("default");
    // A partition table in HD2's first sector: HD2 lies on logical drive 7.
    std::vector<uint8_t> sector(512, 0);
    sector[446] = 0x80;
    sector[450] = 0x06;
    sector[454] = 63;
    sector[458] = 0x00;
    sector[459] = 0x10;
    sector[510] = 0x55;
    sector[511] = 0xAA;
    std::filesystem::create_directories(root.Path() / "sectors");
    std::ofstream(root.Path() / "sectors" / "c0-d7.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(sector.data()), static_cast<std::streamsize>(sector.size()));
    DownTo(7);
    Keys({Enter, 'r', 'a', Esc});
    ConfigureLogicalDrives(*controller);
    EXPECT_TRUE(rec.EverShown("Partition table is not empty."));
    EXPECT_TRUE(rec.EverShown("Remove Drive not possible."));
    EXPECT_GE(controller->FindLogicalDrive(7), 0) << "the drive was removed";
    EXPECT_GE(controller->FindHostDrive(2), 0);
}

TEST_F(LogicalDriveScreensTest, UnloadReportsTheFirstFailedUnload) {
    AdminMode = true;
    Open("scan_fw19");
    const int ld = controller->FindLogicalDrive(9);
    ASSERT_GE(ld, 0);
    ASSERT_EQ(controller->logicalDrives[static_cast<size_t>(ld)].hostDriveIndices.size(), 2u);
    constexpr uint16_t kDriveNotReady = 6;
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kUnloadHostDrive, kDriveNotReady, 0, 1, 0));
    DownTo(9);
    Keys({Enter, 'u', 'a', Esc});
    ConfigureLogicalDrives(*controller);
    EXPECT_EQ(Firmware(kUnloadHostDrive).size(), 2u);
    const std::string error = LibraryErrorText(ctrlaccess::MakeResult(ctrlaccess::LAYER_CONTROLLER, kDriveNotReady));
    EXPECT_TRUE(rec.EverShown(error.substr(0, error.find('\n')))) << error;
}

}  // namespace
}  // namespace textconsole::screens

namespace textconsole::screens {
namespace {

using namespace testing;

TEST_F(LogicalDriveScreensTest, AddRaid1ComponentFromAFreeDiskMakesARaid1Drive) {
    Open("scan_fw19");
    const int ld = controller->FindLogicalDrive(9);
    ASSERT_GE(ld, 0);
    ASSERT_LT(controller->logicalDrives[static_cast<size_t>(ld)].mirrorIndex, 0);
    // The free disk, the add question, yes.
    Keys({Enter, 'y'});
    EXPECT_TRUE(MirrorLogicalDrive(*controller, ld, false));
    EXPECT_TRUE(rec.EverShown(" Select Drive to be added "));
    EXPECT_TRUE(rec.EverShown("Do you want to add the drive to the array ? (Y/N)"));
    const int again = controller->FindLogicalDrive(9);
    ASSERT_GE(again, 0);
    EXPECT_GE(controller->logicalDrives[static_cast<size_t>(again)].mirrorIndex, 0) << "no RAID-1 drive of LD 9";
}

}  // namespace
}  // namespace textconsole::screens
