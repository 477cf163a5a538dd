/*
 * Checks how a result code becomes the text a user reads, and when that text is put on the screen.
 * A code has its layer in the upper 16 bits and the layer's own number in the lower 16; the layer
 * decides whether a message, a status name, a sentence or just the hex value comes out. The later
 * tests show the texts in boxes, where a queued key closes each box and the number of keys left
 * tells whether one appeared. A noted access loss is state that outlasts a call and keeps further
 * boxes down until it is forgotten.
 */
#include "textconsole/library_error.h"

#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "model/abs_codes.h"
#include "textconsole/access_loss.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"

namespace textconsole {
namespace {

using ctrlaccess::MakeResult;

TEST(LibraryErrorText, AbstractionCodes) {
    const struct {
        uint16_t code;
        const char* key;
    } cases[] = {
        {model::ABS_NO_MEMORY, "M4005"},
        {model::ABS_INIT_FAILED, "M4006"},
        {model::ABS_FILE_OPEN, "M4009"},
        {model::ABS_FILE_OPEN2, "M4009"},  // 18 says what 5 says
        {model::ABS_PARTITION_TABLE_FULL, "M4021"},
        {model::ABS_PROTOCOL_ERROR, "M4027"},
        {model::ABS_EXPANSION_ABORTED, "M4028"},
        {model::ABS_CAPACITY_TOO_LOW, "M5025"},
        {model::ABS_DISK_NOT_FOUND, "M4031"},
        {model::ABS_MULTIPLE_DISKS, "M4033"},
    };
    for (const auto& c : cases) {
        // The expected text is looked up by key, so this checks the mapping from code to message
        // and holds when a message is reworded.
        EXPECT_EQ(LibraryErrorText(model::AbsResult(c.code)), GetMessageText(c.key)) << c.code;
    }
    // Every code 1..24 has a key with a text.
    for (uint16_t code = 1; code <= 24; ++code) {
        // Asserted first, since the next line hands the key on and must not do so with a null
        // pointer.
        ASSERT_NE(AbstractionMessageKey(code), nullptr) << code;
        EXPECT_STRNE(GetMessageText(AbstractionMessageKey(code)), "???") << code;
    }
    // No key for 0 or above 24: the whole value.
    EXPECT_EQ(LibraryErrorText(0x04000000u), "Error: Return code = 0x04000000 !");
    // 0x19 is 25, the first code past the last key.
    EXPECT_EQ(LibraryErrorText(0x04000019u), "Error: Return code = 0x04000019 !");
    EXPECT_EQ(LibraryErrorText(0x0400FFFFu), "Error: Return code = 0x0400FFFF !");
}

// The number is taken as a signed 16-bit value. Negative ones are names of their own down to -15;
// in positive ones the lowest set bit picks the name. 0x0006 is binary 110, so bit 1 decides, and
// 0x0C80 has bits 7, 10 and 11, so bit 7 does. Zero and values with none of the bits 0 to 9 are
// unknown.
TEST(LibraryErrorText, ControllerStatusNames) {
    const struct {
        uint16_t code;
        const char* text;
    } cases[] = {
        {0xFFFF, "Error: Controller returned error code\n0xffff (UNKNOWN NODE) !"},
        {0xFFF1, "Error: Controller returned error code\n0xfff1 (COMMON ERROR) !"},   // -15
        {0xFFF0, "Error: Controller returned error code\n0xfff0 (UNKNOWN ERROR) !"},  // -16
        {0x8000, "Error: Controller returned error code\n0x8000 (UNKNOWN ERROR) !"},  // most negative
        {0x0000, "Error: Controller returned error code\n0x0000 (UNKNOWN ERROR) !"},
        {0x0001, "Error: Controller returned error code\n0x0001 (REASSIGN SUCCESSFUL) !"},
        {0x0006, "Error: Controller returned error code\n0x0006 (REASSIGN FAILURE) !"},  // lowest bit 1
        {0x0200, "Error: Controller returned error code\n0x0200 (DRIVE NOT EXIST) !"},   // bit 9
        {0x0400, "Error: Controller returned error code\n0x0400 (UNKNOWN ERROR) !"},     // no bit 0..9
        {0x0C80, "Error: Controller returned error code\n0x0c80 (GENERAL ERROR) !"},     // lowest bit 7
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LibraryErrorText(MakeResult(ctrlaccess::LAYER_CONTROLLER, c.code)), c.text) << c.code;
    }
    // The ends of the table are the name for -15 and the fallback for numbers without a name;
    // putting an entry in front or behind would break this.
    EXPECT_STREQ(ControllerStatusTexts.front(), "COMMON ERROR");
    EXPECT_STREQ(ControllerStatusTexts.back(), "UNKNOWN ERROR");
    EXPECT_STREQ(ControllerStatusText(-6), "ILLEGAL OPERATION");
}

// Of these codes only number 5 of the remote server has a sentence. The others appear as eight hex
// digits with the layer in front, so MakeResult(0x0300, 5) reads 0x03000005.
TEST(LibraryErrorText, OtherLayersShowTheWholeValue) {
    const struct {
        ctrlaccess::ResultCode rc;
        const char* text;
    } cases[] = {
        {MakeResult(ctrlaccess::LAYER_REMOTE_SERVER, 5), "Remote access in read-only mode. Function not supported."},
        {MakeResult(ctrlaccess::LAYER_REMOTE_SERVER, 3), "Error: Return code = 0x20000003 !"},
        {ctrlaccess::RC_IOCTL_BAD_PARAMETER, "Error: Return code = 0x0200FFFF !"},
        {MakeResult(ctrlaccess::LAYER_DEVICE_DRIVER, 2), "Error: Return code = 0x10000002 !"},
        {ctrlaccess::RC_TRANSPORT_BAD_HANDLE, "Error: Return code = 0x80000001 !"},
        {MakeResult(0x0300, 5), "Error: Return code = 0x03000005 !"},  // no such layer
    };
    for (const auto& c : cases) EXPECT_EQ(LibraryErrorText(c.rc), c.text) << std::hex << c.rc;
}

// A dead driver handle and a broken connection are said in words, never as a return code.
TEST(LibraryErrorText, LostAccessInWords) {
    // Different network numbers lead to the same sentence, and the number itself is not shown.
    const struct {
        ctrlaccess::ResultCode rc;
        const char* text;
    } cases[] = {
        {ctrlaccess::RC_DRIVER_CALL_FAILED, "Error: The controller does not answer !\nIt will be opened again."},
        {MakeResult(ctrlaccess::LAYER_NETWORK, 10061),
         "Error: The connection to the machine was lost !\nIt will be made again."},
        {MakeResult(ctrlaccess::LAYER_NETWORK, 10057),
         "Error: The connection to the machine was lost !\nIt will be made again."},
    };
    for (const auto& c : cases) EXPECT_EQ(LibraryErrorText(c.rc), c.text) << std::hex << c.rc;
}

class ShowLibraryErrorTest : public testing::DialogFixture {};

// The loss is said once: the same loss again and a menu not built of what was not read show
// nothing until it is forgotten (access opened anew); other errors still show.
TEST_F(ShowLibraryErrorTest, LostAccessSaidOnce) {
    con.PushKey(' ');
    ShowLibraryError(ctrlaccess::RC_DRIVER_CALL_FAILED);
    EXPECT_EQ(con.KeysLeft(), 0u);
    // Showing the box is also what notes the loss; the calls below depend on it.
    EXPECT_TRUE(AccessLossNoted());
    // The recorded screens are dropped so that the search for "Error:" sees only what comes after
    // the first box.
    rec.screens.clear();
    // This one key serves three calls: the first two must leave it alone, and the box for the
    // other error then takes it.
    con.PushKey(' ');
    ShowLibraryError(ctrlaccess::RC_DRIVER_CALL_FAILED);
    ShowMessage(GetMessageText("M4000"));
    EXPECT_EQ(con.KeysLeft(), 1u) << "a box after the loss was said";
    EXPECT_FALSE(rec.EverShown("Error:"));
    ShowLibraryError(model::AbsResult(model::ABS_NO_FREE_SPACE));
    EXPECT_EQ(con.KeysLeft(), 0u);
    EXPECT_TRUE(rec.EverShown("Error: No free space available !"));
    // From here a loss counts as new again, and the next one gets its box, although it is of
    // another kind than the first.
    ForgetAccessLoss();
    con.PushKey(' ');
    ShowLibraryError(MakeResult(ctrlaccess::LAYER_NETWORK, 10054));
    EXPECT_EQ(con.KeysLeft(), 0u);
    EXPECT_TRUE(rec.EverShown("Error: The connection to the machine was lost !"));
}

TEST_F(ShowLibraryErrorTest, OneBoxUntilAKey) {
    // The busy notice is up first, so the error box has to take it down before it can show itself,
    // and must not bring it back.
    ShowBusy("busy");
    con.PushKey('q');
    ShowLibraryError(model::AbsResult(model::ABS_NO_FREE_SPACE));
    EXPECT_EQ(con.KeysLeft(), 0u);
    EXPECT_FALSE(twin::CMessagePopup::IsUp());
    EXPECT_FALSE(IsBusyShown());
    // The box stood in the middle of the screen while the key was read.
    EXPECT_TRUE(rec.EverShown("Error: No free space available !", 12));
}

}  // namespace
}  // namespace textconsole
