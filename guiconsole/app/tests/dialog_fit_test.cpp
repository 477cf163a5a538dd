// Every dialog of brimlet+ opens whole on a 1024 x 768 screen, with the room of a title bar
// above it: each is opened from its resource and looked at as laid out, and shot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiconsole/app/console_resources.h"
#include "guiconsole/logical/drive_name_dlg.h"
#include "guiconsole/logical/host_drive_dlgs.h"
#include "guiconsole/logical/hot_fix_dlgs.h"
#include "platform/gui/dialog.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/resources.h"

namespace guiconsole {
namespace {

// What a window manager's frame takes of the screen's height above a dialog.
constexpr int kTitleBar = 32;

TEST(DialogFit, EveryDialogFitsA1024By768ScreenWithAllItsButtons) {
    guitest::EnsureApplication();
    RegisterConsoleResources();
    // Registered when the logical window maps its commands.
    RegisterDriveNameDialog();
    RegisterHostDriveDialogs();
    RegisterHotFixDialogs();
    const std::vector<UINT> ids = resources::DialogIds();
    ASSERT_GT(ids.size(), 40u) << "the dialogs are registered";
    for (const UINT id : ids) {
        const DialogResource* resource = resources::Dialog(id);
        ASSERT_NE(resource, nullptr);
        SCOPED_TRACE(std::to_string(id) + " \"" + resource->caption + "\"");
        DialogDriver driver;
        std::vector<std::string> faults;
        driver.Expect([&](CDialog& d) {
            faults = guitest::DialogLayoutFaults(d, CSize{1024, 768 - kTitleBar});
            guitest::SaveShot(d, "dialog_fit_" + std::to_string(id));
            DialogDriver::PressCancel(d);
        });
        CDialog dialog(id);
        dialog.DoModal();
        EXPECT_EQ(driver.Seen(), std::vector<UINT>{id});
        EXPECT_EQ(faults, std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace guiconsole
