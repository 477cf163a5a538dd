/*
 * Checks the texts of LibraryErrorText against literal statuses and the box that
 * ReportLibraryError opens. One test walks the layers with known and unknown codes, one compares
 * the abstraction codes with the message catalogue, and the last records message boxes instead of
 * reading the returned text.
 */
#include "guiconsole/shared/library_error.h"

#include <gtest/gtest.h>

#include "guiconsole/shared/message_table.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/message_box.h"

namespace guiconsole {
namespace {

// `status` is spelled as the reporter prints it, without leading zeros: 0x01000007 appears as
// 0x1000007.
std::string FirstLine(const char* status) { return std::string("Error ") + status + " occurred\n"; }

TEST(LibraryErrorTest, EveryRowOfTheTable) {
    struct Case {
        uint32_t status;
        std::string text;
    };
    // The rows include the edges of the mapping. 0x04000000 and 0x04000019 lie just outside the
    // abstraction codes 1 to 24, 0x20000062 lies just past the last remote alias, 97, and
    // 0x40000002 takes the lost access path instead of the network text. Rows without FirstLine
    // are the texts shown alone.
    const Case cases[] = {
        {0x1000001F, FirstLine("0x1000001f") + "Device Driver: Error 0x1f"},
        {0x10000000, FirstLine("0x10000000") + "Device Driver: Error 0"},
        {0x01000007, FirstLine("0x1000007") + "Controller: Error 0x7"},
        {0x0200FFFE, FirstLine("0x200fffe") + "IOCTL Library Out of memory"},
        {0x0200FFFF, FirstLine("0x200ffff") + "IOCTL Library Bad parameter"},
        {0x02000010, FirstLine("0x2000010") + "IOCTL Library Error 0x10"},
        {0x04000001, "Error: Memory allocation failed!"},
        {0x04000005, "Error: Unable to open file!"},
        {0x04000012, "Error: Unable to open file!"},
        {0x04000015, "Sorry: The capacity of the\nselected disk is too low!"},
        {0x04000017, "Error: Drive is write protected!"},
        {0x04000018, "More than one disk have been plugged in!\nYou may plug in only one disk. Plug aborted."},
        {0x04000019, "Abstraction layer: Error 0x19"},
        {0x04000000, "Abstraction layer: Error 0"},
        {0x20000001, FirstLine("0x20000001") + "Remote IOCTL Server: Unknown command"},
        {0x20000060, FirstLine("0x20000060") + "Remote IOCTL Server: Unknown command"},
        {0x20000002, FirstLine("0x20000002") + "Remote IOCTL Server: Busy"},
        {0x20000003, FirstLine("0x20000003") + "Remote IOCTL Server: Bad parameter"},
        {0x2000005F, FirstLine("0x2000005f") + "Remote IOCTL Server: Bad parameter"},
        {0x20000004, FirstLine("0x20000004") + "Remote IOCTL Server: Unknown error"},
        {0x20000005, "Sorry: Access denied"},
        {0x20000061, "Sorry: Access denied"},
        {0x20000006, FirstLine("0x20000006") + "Remote IOCTL Server: Invalid handle"},
        {0x20000007, FirstLine("0x20000007") + "Remote IOCTL Server: Controller locked by other connection"},
        {0x20000062, FirstLine("0x20000062") + "Remote IOCTL Server: Error 0x62"},
        {0x40000002, "The connection to the machine was lost."},
        {0x80000001, FirstLine("0x80000001") + "Transport Layer: Bad parameter"},
        {0x80000002, FirstLine("0x80000002") + "Transport Layer: Resource not available"},
        {0x80000003, "Sorry: Function not supported"},
        {0x80000004, FirstLine("0x80000004") + "Transport Layer: Cannot access"},
        {0x80000009, FirstLine("0x80000009") + "Transport Layer: Error 0x9"},
        {0x0300000A, FirstLine("0x300000a") + "Layer 0x300: Error 0xa"},
        {0x00000005, FirstLine("0x5") + "Layer 0: Error 0x5"},
    };
    // Comparing the optional itself makes a missing text a failed row rather than a dereference of
    // nothing. The status is streamed in hexadecimal to match the table.
    for (const Case& c : cases) EXPECT_EQ(LibraryErrorText(c.status), c.text) << std::hex << c.status;
}

TEST(LibraryErrorTest, EveryAbstractionCodeHasItsCatalogueText) {
    // The reporter's own key array is local to its source file, so the list is repeated here and a
    // changed key must be changed in both. M4009 occurs twice on purpose, for codes 5 and 18.
    const char* keys[] = {"M4005", "M4006", "M4007", "M4008", "M4009", "M4010", "M4011", "M4012",
                          "M4013", "M4014", "M4015", "M4016", "M4017", "M4018", "M4019", "M4020",
                          "M4021", "M4009", "M4027", "M4028", "M5025", "M4031", "M4001", "M4033"};
    for (uint32_t code = 1; code <= 24; ++code) {
        // The code fills the low half under the abstraction layer: 24 gives 0x04000018.
        const auto text = LibraryErrorText(0x04000000u | code);
        ASSERT_TRUE(text) << code;
        EXPECT_EQ(*text, GetMessageText(keys[code - 1])) << code;
        EXPECT_NE(*text, "???") << code;
    }
}

TEST(LibraryErrorTest, OneWarningBoxWithOkAndNothingForSuccess) {
    guitest::EnsureApplication();
    MessageBoxRecorder boxes;
    // Success goes first, while the recorder is still empty, so the single box counted later can
    // only come from the second call.
    ReportLibraryError(0);
    EXPECT_TRUE(boxes.Boxes().empty());
    ReportLibraryError(0x20000061);
    // Stops the test before Boxes()[0] is read from an empty list.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Sorry: Access denied");
    EXPECT_EQ(boxes.Boxes()[0].type, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace
}  // namespace guiconsole
