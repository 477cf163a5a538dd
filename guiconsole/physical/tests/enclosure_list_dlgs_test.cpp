// The pieces of the enclosure dialogs that need no controller: the list line of an enclosure
// without processor, the Enclosure Name checks and the disks Select Disk offers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "guiconsole/app/console_resources.h"
#include "guiconsole/physical/enclosure_list_dlgs.h"
#include "guiconsole/physical/tests/phys_fixture.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/latin1_text.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/list_ctrl.h"
#include "platform/gui/message_box.h"

namespace guiconsole {
namespace {

// Builds the raw record a controller would return: vendor text from byte 4, name from byte 16,
// everything else zero. A buffer of 40 + 8 * n bytes gives 56 bytes for n = 2. The vendor is
// copied by an explicit length, not up to a zero byte, so a caller can fill bytes 4 to 15
// completely. The name comes without its terminator and relies on the zeroed buffer to end it.
EnclosureRecord Record(uint32_t n, const char* vendor, size_t vendorBytes, const char* name) {
    EnclosureRecord r;
    r.count = n;
    r.bytes.assign(40 + 8 * n, 0);
    std::memcpy(r.bytes.data() + 4, vendor, vendorBytes);
    std::memcpy(r.bytes.data() + 16, name, std::strlen(name));
    return r;
}

TEST(EnclosureLineTest, TextsStopAtTwelveCharacters) {
    // A vendor filling its 12 bytes runs on into the name's field without a zero byte.
    EnclosureRecord full = Record(2, "ABCDEFGHIJKL", 12, "SHELF");
    // The twelfth vendor byte is at 15 and the name starts at 16, so reading up to a zero byte
    // would give ABCDEFGHIJKLSHELF.
    EXPECT_EQ(full.Vendor(), "ABCDEFGHIJKL");
    // Both texts are right-aligned in twelve columns after one blank, so the five letters of SHELF
    // get seven blanks of padding.
    EXPECT_EQ(EnclosureLine(full), "Vendor: ABCDEFGHIJKL\tName:        SHELF\tStatus: Configured");
    // A count of 0 blanks both columns, although the record still holds OLD and GONE.
    EXPECT_EQ(EnclosureLine(Record(0, "OLD", 3, "GONE")),
              "Vendor:             \tName:             \tStatus: Not Configured");
    // The padding counts characters: these six take seven bytes in UTF-8 but still get six blanks
    // of padding.
    EXPECT_EQ(EnclosureLine(Record(1,
                                   "M\xFC"
                                   "LLER",
                                   6, "")),
              "Vendor:       M\u00FCLLER\tName:             \tStatus: Configured")
        << "controller text is Latin-1";
}

TEST(EnclosureLineTest, EntriesFromByteThirtyTwo) {
    EnclosureRecord r = Record(2, "V", 1, "N");
    // Each entry takes eight bytes: the enclosure number in the first four, low byte first, then
    // channel, target id and slot in bytes 5, 6 and 7. The second entry therefore reads as
    // enclosure 7, channel 0, id 9, slot 5. Byte 4 is not checked here.
    const uint8_t entries[16] = {7, 0, 0, 0, 3, 1, 4, 0, 7, 0, 0, 0, 3, 0, 9, 5};
    std::memcpy(r.bytes.data() + 32, entries, sizeof entries);
    const auto e = r.Entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].enclosure, 7u);
    EXPECT_EQ(e[0].channel, 1);
    EXPECT_EQ(e[0].targetId, 4);
    EXPECT_EQ(e[0].slot, 0);
    EXPECT_EQ(e[1].channel, 0);
    EXPECT_EQ(e[1].targetId, 9);
    EXPECT_EQ(e[1].slot, 5);
    // Only the count grows and the buffer keeps its 56 bytes. The eight bytes after the second
    // entry must not come out as a third.
    r.count = 9;
    EXPECT_EQ(r.Entries().size(), 2u) << "a count beyond the bytes read stops at their end";
}

TEST(Latin1TextTest, BothWays) {
    EXPECT_EQ(Latin1ToUtf8("A\xB0\xFF"), "A\u00B0\u00FF");
    EXPECT_EQ(Utf8ToLatin1("A\u00B0\u00FF"), std::optional<std::string>("A\xB0\xFF"));
    // A character without a Latin-1 code fails the whole conversion; no substitute character is
    // put in its place.
    EXPECT_EQ(Utf8ToLatin1("\u20AC"), std::nullopt) << "outside Latin-1";
    EXPECT_EQ(Utf8ToLatin1("\xC3"), std::nullopt) << "cut sequence";
    // The lead byte 0xC3 needs a continuation byte, and an opening parenthesis (0x28) is not one.
    EXPECT_EQ(Utf8ToLatin1("\xC3("), std::nullopt);
}

class EnclosureNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        RegisterConsoleResources();
    }
    // Types the texts and presses OK: whether the dialog ended, and the members.
    bool Enter(const std::string& name, const std::string& vendor, CEnclosureNameDlg& dialog) {
        bool ended = false;
        // The script is queued before DoModal, which returns only when the dialog has closed. It
        // captures by reference, which holds because it runs inside that call.
        dialogs_.Expect([&](CDialog& d) {
            d.SetDlgItemText(IDC_ENCLOSURE_NAME, name);
            d.SetDlgItemText(IDC_ENCLOSURE_VENDOR, vendor);
            ended = DialogDriver::PressOK(d);
        });
        dialog.DoModal();
        return ended;
    }
    MessageBoxRecorder boxes_;
    DialogDriver dialogs_;
};

TEST_F(EnclosureNameTest, ElevenLatinOneCharactersAtMost) {
    struct Case {
        const char* name;
        const char* vendor;
        bool taken;
    };
    // The limit is eleven characters, not bytes: the third name has eleven characters in twelve
    // UTF-8 bytes and passes, while RAIDSIM-ABCD has twelve and fails. The euro sign is refused
    // for its character although the name is short. Two empty texts are accepted.
    const Case cases[] = {
        {"SHELF", "RAIDSIM-ABC", true},
        {"SHELF", "RAIDSIM-ABCD", false},
        {"M\u00FCLLERS-BAY", "V", true},
        {"EURO\u20AC", "V", false},
        {"", "", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " / " + k.vendor);
        // The recorder lives for the whole test, so without this a refusal in one case would count
        // against the next.
        boxes_.Clear();
        CEnclosureNameDlg dialog;
        EXPECT_EQ(Enter(k.name, k.vendor, dialog), k.taken);
        EXPECT_EQ(boxes_.Boxes().size(), k.taken ? 0u : 1u);
        if (k.taken) {
            EXPECT_EQ(dialog.m_name, k.name);
            EXPECT_EQ(dialog.m_vendor, k.vendor);
        }
    }
}

// ---- Select Disk ----

class SelectDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        RegisterConsoleResources();
        testing::MakeController(controller_, 3);
        controller_.channels[2].kind = model::CHANNEL_KIND_FIBRE;
        SelectedController = &controller_;
    }
    // The global points into the fixture, so it is reset before the controller is destroyed.
    void TearDown() override { SelectedController = nullptr; }
    // Adds a disk that counts as initialised. Callers spoil one property through the returned
    // reference in the same statement, before another device is added.
    model::CDevice& Disk(int channel, int id) {
        model::CDevice& d = testing::AddDevice(controller_, channel, id);
        d.params.SetU8(devfield::kInitializedAt, 1);
        return d;
    }
    // The texts offered, in list order.
    std::vector<std::string> Offered(SelectDiskMode mode, size_t slot, const SlotTable& table, int choose,
                                     int32_t& result) {
        std::vector<std::string> texts;
        dialogs_.Expect([&](CDialog& d) {
            CListCtrl list;
            // A failed ASSERT leaves only this lambda, so the dialog then gets no OK from it.
            ASSERT_TRUE(list.Attach(d, IDC_SELECT_DISK_LIST));
            for (int i = 0; i < list.GetItemCount(); ++i) texts.push_back(list.GetItemText(i, 0));
            if (choose >= 0) list.SetItemState(choose, true);
            EXPECT_TRUE(DialogDriver::PressOK(d));
        });
        CSelectDiskDlg dialog(mode, slot, table);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        result = dialog.m_result;
        return texts;
    }
    model::CController controller_;
    DialogDriver dialogs_;
};

TEST_F(SelectDiskTest, WithoutProcessorNoFibreChannelDiskAndNoneTwice) {
    Disk(0, 1);                                            // 0: in slot 1 already
    Disk(0, 2);                                            // 1: a candidate
    Disk(2, 3);                                            // 2: Fibre Channel
    Disk(1, 4).params.SetU8(devfield::kInitializedAt, 0);  // 3: not initialised
    Disk(1, 5).enclosureIndex = 0;                         // 4: in a SAF-TE enclosure
    Disk(1, 6).slotWord = 1;                               // 5: in another enclosure without processor
    Disk(1, 8);                                            // 6: a candidate
    testing::AddDevice(controller_, 1, 9, 3);              // 7: a processor
    SlotTable table(4);
    // Device 0 occupies slot 1, which rules it out for slot 2 below but not for slot 1 itself.
    table[1].inUse = 1;
    table[1].deviceIndex = 0;
    // Neither call is expected to give -2, so a result that was never written would show.
    int32_t result = -2;
    const auto offered = Offered(SelectDiskMode::NoProcessor, 2, table, 0, result);
    EXPECT_EQ(offered, (std::vector<std::string>{"SCSI-B/8/0\nRAIDSIM RS-9G2 ULTRA2   ",
                                                 "SCSI-A/2/0\nRAIDSIM RS-9G2 ULTRA2   "}))
        << "in reverse device order";
    // List item 0 is device 6, because the list runs backwards; the result is the device index,
    // not the list position.
    EXPECT_EQ(result, 6);
    // The slot's own disk may stay where it is; nothing chosen gives -1.
    const auto again = Offered(SelectDiskMode::NoProcessor, 1, table, -1, result);
    // Devices 6, 1 and 0: the two candidates from before and the disk already in slot 1.
    EXPECT_EQ(again.size(), 3u);
    EXPECT_EQ(result, -1);
}

TEST_F(SelectDiskTest, WithProcessorOnlyTheSlotsTargetId) {
    Disk(0, 1);
    Disk(1, 1).params.SetU8(devfield::kRemovableAt, 1);
    Disk(1, 2);
    SlotTable table(2);
    // Only disks with target id 1 qualify for this slot, on either channel, so the disk at 1:2 is
    // left out.
    table[0].slotId = 1;
    int32_t result = -2;
    dialogs_.Expect([&](CDialog& d) {
        CListCtrl list;
        ASSERT_TRUE(list.Attach(d, IDC_SELECT_DISK_LIST));
        ASSERT_EQ(list.GetItemCount(), 2);
        EXPECT_EQ(list.GetItemText(0, 0), "SCSI-B/1/0\nRAIDSIM RS-9G2 ULTRA2   ");
        EXPECT_EQ(list.GetItemImage(0), 1) << "removable";
        EXPECT_EQ(list.GetItemImage(1), 0);
        list.SetItemState(1, true);
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    CSelectDiskDlg dialog(SelectDiskMode::Processor, 0, table);
    dialog.DoModal();
    result = dialog.m_result;
    // Item 1 of the reversed list is device 0, the disk on the first channel.
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace guiconsole
