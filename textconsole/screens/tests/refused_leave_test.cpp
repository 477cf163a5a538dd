// A change made under maintenance mode whose leave the firmware refuses: the screen says so
// with the controller's error box, as it shows every other refused request, instead of
// leaving the drive held without a word.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "access/result_code.h"
#include "textconsole/console_globals.h"
#include "textconsole/library_error.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/host_drives/host_drive_screens.h"
#include "textconsole/screens/logical_drives/logical_drive_screens.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

constexpr uint32_t kLeaveMaintenanceOld = 0xD, kLeaveMaintenanceNew = 0x73;
constexpr uint16_t kRefused = 6;
// The key that closes the error box.
constexpr int kBox = twin::KEY_ENTER;

// The keys of a cleared field holding `text`, then Enter.
std::vector<int> Typed(std::string_view text) {
    std::vector<int> keys{twin::KEY_CTRL_Y};
    for (char ch : text) keys.push_back(static_cast<unsigned char>(ch));
    keys.push_back(Enter);
    return keys;
}
std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct RefusedLeaveCase {
    const char* name;
    const char* sample;
    std::vector<std::pair<std::string, std::string>> edits;
    std::vector<int> keys;
    bool (*screen)(model::CController& c);
    bool admin = false;
};

// HD2 without the partition table the default sample gives it, so that it may be removed.
const std::pair<std::string, std::string> kHd2WithoutPartitions{
    "name = \"HD2\"\nsize = 0\nstart = 0\npartition = 0x07\n", "name = \"HD2\"\nsize = 0\nstart = 0\n"};
// HD0 on the array without its partition table.
const std::pair<std::string, std::string> kHd0WithoutPartitions{"partition = 0x07\npartition_active = yes\n", ""};

const RefusedLeaveCase kCases[] = {
    {"Raid1ComponentOfALogicalDrive",
     "scan_fw19",
     {},
     {Enter, 'y', kBox},
     [](model::CController& c) { return MirrorLogicalDrive(c, c.FindLogicalDrive(9), false); }},
    {"PoolHotFixRemovedFromAnArray",
     "default",
     {},
     {Enter, 'y', kBox},
     [](model::CController& c) { return DetachArrayHotFix(c, 0, true); }},
    {"ArrayRemoved",
     "default",
     {kHd0WithoutPartitions},
     {Enter, 'r', 'y', kBox, Esc},
     [](model::CController& c) { return ConfigureArrayDrives(c); }},
    {"ArrayCreatedFromFreeDrives",
     "default",
     {{kArraySection, ""}},
     {Down, Enter, Down, ' ', Down, ' ', Down, ' ', Enter, Enter, Enter, 'y', Enter, kBox, Esc},
     [](model::CController& c) { return ConfigureArrayDrives(c); }},
    {"HostDriveRemoved",
     "default",
     {kHd2WithoutPartitions},
     {Down, Down, Enter, 'r', 'y', kBox, Esc},
     [](model::CController& c) { return ConfigureHostDrives(c); }},
    {"HostDriveNumberSwapped",
     "scan_fw19",
     {},
     Joined({Enter, 's', 'y'}, Joined(Typed("30"), {kBox, Esc})),
     [](model::CController& c) { return ConfigureHostDrives(c); }},
    {"HostDriveCreatedFromAFreeDisk",
     "scan_fw19",
     {},
     {twin::KEY_END, Enter, ' ', Enter, Enter, 'y', kBox, Esc},
     [](model::CController& c) { return ConfigureHostDrives(c); }},
    {"LogicalDriveCreatedFromAFreeDisk",
     "scan_fw19",
     {},
     Joined({twin::KEY_END, Enter, ' ', Enter, 'y'}, {Esc, kBox, Esc}),
     [](model::CController& c) { return ConfigureLogicalDrives(c); }},
};

class RefusedLeave : public ScreenFixture, public ::testing::WithParamInterface<RefusedLeaveCase> {};

TEST_P(RefusedLeave, ShowsTheControllersErrorBox) {
    const RefusedLeaveCase& test = GetParam();
    AdminMode = test.admin;
    Open(test.sample, test.edits);
    // Only one of the two leave requests belongs to the sample's firmware; the other waits unused.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kLeaveMaintenanceOld, kRefused, 0, 1, 0));
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kLeaveMaintenanceNew, kRefused, 0, 1, 0));
    for (int key : test.keys) con.PushKey(key);
    test.screen(*controller);
    ASSERT_FALSE(Firmware(kLeaveMaintenanceOld).empty() && Firmware(kLeaveMaintenanceNew).empty())
        << "no leave was asked for\n"
        << Screens();
    const std::string error = LibraryErrorText(ctrlaccess::MakeResult(ctrlaccess::LAYER_CONTROLLER, kRefused));
    EXPECT_TRUE(rec.EverShown(error.substr(0, error.find('\n')))) << error << "\n" << Screens();
}

// A read the configuration scan sends after the change and nothing before it.
constexpr uint32_t kScanRead = 0x1000000F;

class RescanAfterAChange : public ScreenFixture {};

TEST_F(RescanAfterAChange, FailureShowsTheControllersErrorBox) {
    Open("scan_fw19");
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kScanRead, kRefused, 0, 1, 0));
    Keys({Enter, 'y', kBox});
    EXPECT_TRUE(MirrorLogicalDrive(*controller, controller->FindLogicalDrive(9), false));
    ASSERT_FALSE(Firmware(kScanRead).empty()) << "the change was not read again";
    const std::string error = LibraryErrorText(ctrlaccess::MakeResult(ctrlaccess::LAYER_CONTROLLER, kRefused));
    EXPECT_TRUE(rec.EverShown(error.substr(0, error.find('\n')))) << error << "\n" << Screens();
}

INSTANTIATE_TEST_SUITE_P(Screens, RefusedLeave, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusedLeaveCase>& p) { return p.param.name; });

}  // namespace
}  // namespace textconsole::screens
