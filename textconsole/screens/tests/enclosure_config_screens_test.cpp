// The fault bus, cluster channel, enclosure table and remove screens on the simulated
// machine: what is written after a Yes, and nothing beyond a failed step.

#include <gtest/gtest.h>

#include <set>

#include "platform/console/key_codes.h"
#include "textconsole/screens/controller/controller_config.h"
#include "textconsole/screens/enclosures/enclosure_config.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

// Drives the fault bus, cluster channel and enclosure screens with queued keys and checks what
// reached the simulated firmware. A test either lets the writes succeed or arms one refusal with
// SetNextFirmwareStatus() before the screen runs, then reads the journal to see which requests
// went out and in what order. Since the journal keeps growing, it is cleared wherever an earlier
// step has sent requests of the kind being checked. The enclosure tests also build or compare the
// raw record: a 40 byte head size plus 8 bytes for each entry, with the entries themselves
// starting at byte 32.
constexpr uint32_t kRemoveEnclosureConfig = 0x20025;
// The status handed to the simulator for a refused request; the error box prints it as "0x0f07 (",
// which is how the tests recognise the refusal on screen.
constexpr uint16_t kRefused = 0x0F07;

class EnclosureConfigScreens : public ScreenFixture {
protected:
    // Collects the different firmware requests sent since the journal was last cleared. Being a
    // set, it tells whether a request was sent, not how often or in what order. A journal that
    // cannot be read fails the test through EXPECT_TRUE and gives an empty set; ASSERT_TRUE could
    // not be used here, as it returns without a value.
    std::set<uint32_t> SubOpcodes() {
        std::set<uint32_t> out;
        auto journal = sim::ReadJournal();
        EXPECT_TRUE(journal.has_value());
        for (const auto& e : journal.value_or(std::vector<sim::JournalEntry>{}))
            if (e.kind == sim::EntryKind::Control && e.controlCode == sim::DRV_FIRMWARE_COMMAND)
                out.insert(e.subOpcode);
        return out;
    }
};

TEST(EnclosureTableBytes, EncodeDecodeAndShortBuffers) {
    // An entry is given as enclosure, channel, target id, slot. In the bytes the first entry's
    // enclosure 1 is at 32, and channel 0, id 5 and slot 2 are at 37 to 39.
    EnclosureTable t{0x30001, "VENDOR", "BAY ONE", {{1, 0, 5, 2}, {1, 1, 3, 0}}};
    const std::vector<uint8_t> b = EncodeEnclosureTable(t, t.entries.size());
    // Two entries make 40 + 2 * 8 = 56 bytes, yet they end at byte 48, because they start at 32
    // inside the head size.
    ASSERT_EQ(b.size(), 40u + 16u);
    // The id 0x30001 is stored low byte first: 1 in byte 0 and 3 in byte 2.
    EXPECT_EQ(b[0], 0x01);
    EXPECT_EQ(b[2], 0x03);
    EXPECT_EQ(b[4], 'V');
    EXPECT_EQ(b[16], 'B');
    EXPECT_EQ(b[28], 2);
    EXPECT_EQ(b[32], 1) << "entries from byte 32";
    EXPECT_EQ(b[36], 3);
    EXPECT_EQ(b[37], 0);
    EXPECT_EQ(b[38], 5);
    EXPECT_EQ(b[39], 2);
    const EnclosureTable back = DecodeEnclosureTable(b);
    EXPECT_EQ(back.vendor, "VENDOR");
    EXPECT_EQ(back.name, "BAY ONE");
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[1].channel, 1);
    EXPECT_EQ(back.entries[1].targetId, 3);
    // A count beyond the buffer gives the entries that fit; a short head none.
    std::vector<uint8_t> lying = b;
    lying[28] = 200;
    // From byte 32 to the end at 56 there is room for 24 / 8 = 3 entries, so a count of 200 yields
    // three, the last from the bytes after the real ones.
    EXPECT_EQ(DecodeEnclosureTable(lying).entries.size(), 3u);
    // One byte short of the 40 byte head: the count byte reads 255, but nothing is decoded.
    EXPECT_TRUE(DecodeEnclosureTable(std::vector<uint8_t>(39, 0xFF)).entries.empty());
}

TEST_F(EnclosureConfigScreens, FaultBusNeedsTheControllersSupport) {
    Open("default");
    // A zero in byte 80 is enough to stop the screen at its message; the blank queued next closes
    // that message, and the result is still true.
    controller->info.SetU8(80, 0);
    Keys({' '});
    EXPECT_TRUE(ConfigureFaultBus(*controller));
    EXPECT_TRUE(rec.EverShown("Controller does not support"));
    EXPECT_FALSE(rec.EverShown("Change Settings"));
}

TEST_F(EnclosureConfigScreens, FaultBusValues) {
    Open("default");
    // Byte 12 goes with argument 0 and byte 13 with argument 1, so the first has no hardware and
    // gives 3 whatever the settings say.
    controller->board.SetU8(12, 0);
    controller->board.SetU8(13, 1);
    controller->settings.SetU8(61, 1);
    controller->savedSettings.SetU8(61, 1);
    EXPECT_EQ(FaultBusValue(*controller, 0), 3) << "no fault bus hardware";
    EXPECT_EQ(FaultBusValue(*controller, 1), 1);
    // The current setting stays 1 while the saved one drops to 0; this difference is what turns
    // the value from 1 into 2.
    controller->savedSettings.SetU8(61, 0);
    EXPECT_EQ(FaultBusValue(*controller, 1), 2) << "changed, not yet in effect";
    // Both are 0 again, so the value is a plain 0 and no longer the pending state.
    controller->settings.SetU8(61, 0);
    EXPECT_EQ(FaultBusValue(*controller, 1), 0);
}

TEST_F(EnclosureConfigScreens, FailedClusterWriteChangesNoHostDrive) {
    Open("default");
    ASSERT_FALSE(controller->hostDrives.empty());
    // The requests a write back change sends, learnt from one.
    ASSERT_TRUE(controller->hostDrives.front().SetWriteBack(true, false));
    std::set<uint32_t> writeBack = SubOpcodes();
    // The cluster screen sends this request itself, so it has to leave the set of those that must
    // not appear.
    writeBack.erase(kWriteSettings);
    ASSERT_FALSE(writeBack.empty());
    ASSERT_TRUE(sim::ClearJournal());
    // Armed only after the learning step, so that the refusal is still waiting when the screen
    // does its write.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kWriteSettings, kRefused, 0));
    // Enter, Down, Enter change one value, Esc and 'y' save it, and the blank closes the error
    // box.
    Keys({Enter, Down, Enter, Esc, 'y', ' '});
    EXPECT_TRUE(ClusterChannels(*controller));
    EXPECT_TRUE(rec.EverShown(" Cluster Channels "));
    EXPECT_FALSE(rec.EverShown("The changes will take effect after reboot"));
    EXPECT_TRUE(rec.EverShown("0x0f07 (")) << "the error box of the refusal";
    const std::set<uint32_t> sent = SubOpcodes();
    EXPECT_EQ(sent.count(kWriteSettings), 1u);
    for (uint32_t sub : writeBack) EXPECT_EQ(sent.count(sub), 0u) << std::hex << sub;
    // The changed flag must stay clear after a refusal; the next test finds it set once the write
    // is accepted.
    EXPECT_EQ(controller->flags & model::CONTROLLER_CONFIG_CHANGED, 0u);
}

TEST_F(EnclosureConfigScreens, ClusterWriteThenWriteBackOnEveryHostDrive) {
    Open("default");
    // The same keys as for the refused write, but the last blank now closes the reboot notice.
    Keys({Enter, Down, Enter, Esc, 'y', ' '});
    EXPECT_TRUE(ClusterChannels(*controller));
    EXPECT_TRUE(rec.EverShown("The changes will take effect after reboot"));
    EXPECT_NE(controller->flags & model::CONTROLLER_CONFIG_CHANGED, 0u);
}

TEST_F(EnclosureConfigScreens, RefusedRemoveShowsTheErrorBox) {
    Open("default");
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kRemoveEnclosureConfig, kRefused, 0));
    // Down picks the second type, which is sent as the single data byte 2.
    Keys({Down, Enter, 'y', ' '});
    EXPECT_TRUE(RemoveEnclosureConfig(*controller));
    EXPECT_TRUE(rec.EverShown("WARNING: All Enclosure Configurations of the selected type on the controller"));
    EXPECT_TRUE(rec.EverShown("0x0f07 (")) << "the error box of the refusal";
    // One request only: a refusal is shown and not tried again. The journal keeps refused requests
    // too, so the data can still be checked.
    EXPECT_EQ(Firmware(kRemoveEnclosureConfig).size(), 1u);
    const auto sent = Firmware(kRemoveEnclosureConfig);
    ASSERT_EQ(DataOf(sent.front()).size(), 1u);
    EXPECT_EQ(DataOf(sent.front())[0], 2) << "enclosures without processor";
    // No also sends nothing.
    ASSERT_TRUE(sim::ClearJournal());
    Keys({Enter, 'n'});
    EXPECT_TRUE(RemoveEnclosureConfig(*controller));
    EXPECT_TRUE(Firmware(kRemoveEnclosureConfig).empty());
}

// ---- enclosures without processor ("enclosures": enclosure 0 not configured, enclosure 1
// "RAIDSIM" "SHELF B" with channel 1's disks in slots 0, 1, 2 and 4) ----

constexpr uint32_t kWriteRecord = 0x20020, kWriteOldRecord = 0x20024, kReadRecord = 0x20021;
constexpr uint32_t kReadEnclosureLink = 0x20011;  // sent for each disk by a device scan

TEST_F(EnclosureConfigScreens, TheListShowsBothEnclosuresAndF4NeedsAConfiguredOne) {
    Open("enclosures");
    // The blank closes the message F4 brings up on enclosure 0; after Down the second F4 opens the
    // vendor prompt. One Esc leaves the prompt, the other the list.
    Keys({twin::KEY_F4, ' ', Down, twin::KEY_F4, Esc, Esc});
    EXPECT_FALSE(SelectEnclosure(*controller));
    EXPECT_TRUE(rec.EverShown(" Select Enclosure "));
    // The 31 blanks are the 3 after the number plus two empty columns of 14 for vendor and name,
    // so the status lines up with the configured row below.
    EXPECT_TRUE(rec.EverShown(" 0" + std::string(31, ' ') + "Not Configured")) << Screens();
    EXPECT_TRUE(rec.EverShown(" 1   RAIDSIM       SHELF B       Configured")) << Screens();
    EXPECT_TRUE(rec.EverShown("You must configure the enclosure first!"));
    EXPECT_TRUE(rec.EverShown("Enclosure Vendor: ")) << "F4 on the configured one edits";
    EXPECT_TRUE(Firmware(kWriteRecord).empty()) << "Esc at the vendor prompt writes nothing";
}

TEST_F(EnclosureConfigScreens, VendorAndNameOfTwelveBytesShowTwelveCharacters) {
    Open("enclosures");
    std::vector<uint8_t> record(40 + 8, 0);
    record[0] = 0x01;
    record[2] = 0x03;
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWX";  // vendor and name, no zero byte
    // 24 characters fill both 12 byte fields, bytes 4 to 15 and 16 to 27. With no zero between
    // them, a vendor read up to a terminator would run on into the name.
    std::copy(text.begin(), text.end(), record.begin() + 4);
    record[28] = 1;
    record[32] = 1;
    record[36] = 3;
    record[37] = 1;
    record[39] = 5;
    ASSERT_TRUE(controller->WriteEnclosure(record)) << std::hex << controller->status;
    Keys({Esc});
    EXPECT_FALSE(SelectEnclosure(*controller));
    EXPECT_TRUE(rec.EverShown(" 1   ABCDEFGHIJKL  MNOPQRSTUVWX  Configured ")) << Screens();
}

TEST_F(EnclosureConfigScreens, AHeadCountAboveTheSlotsIsAFailedRead) {
    Open("enclosures");
    controller->enclosureWord = 3;  // enclosure 1 reports 4 entries
    Keys({' '});
    EXPECT_FALSE(SelectEnclosure(*controller));
    EXPECT_TRUE(rec.EverShown("Protocol error")) << Screens();
    EXPECT_FALSE(rec.EverShown(" Select Enclosure "));
    EXPECT_TRUE(Firmware(kReadRecord).empty()) << "no record read sized by the count";
}

TEST_F(EnclosureConfigScreens, SlotsSavedAfterYesAsTheOldRecordThenTheNew) {
    Open("enclosures");
    const int disk = Device(0, 0);
    ASSERT_GE(disk, 0);
    // Enclosure 0, slot 0, the first candidate (0:0), Esc, Yes, Esc.
    Keys({Enter, Enter, Enter, Esc, 'y', Esc});
    EXPECT_TRUE(SelectEnclosure(*controller));
    EXPECT_TRUE(rec.EverShown(" Select Disk "));
    EXPECT_TRUE(rec.EverShown("Do you want to save the current configuration ? (Y/N)"));
    const auto old = Firmware(kWriteOldRecord);
    const auto now = Firmware(kWriteRecord);
    ASSERT_EQ(old.size(), 1u);
    ASSERT_EQ(now.size(), 1u);
    // The old record is a bare head of 40 bytes: id 0x30000, blank texts and a count of 0, as
    // enclosure 0 had no configuration before.
    EXPECT_EQ(DataOf(old[0]), (std::vector<uint8_t>{0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto bytes = DataOf(now[0]);
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes[28], 1);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 32, bytes.end()),
              (std::vector<uint8_t>{0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "entry from byte 32: enclosure 0, 3, channel 0, id 0, slot 0";
    // Separate lists do not show the order, so the journal's sequence numbers must prove that the
    // old record went out before the new one.
    EXPECT_GT(now[0].sequence, old[0].sequence);
    EXPECT_EQ(controller->devices[static_cast<size_t>(disk)].slotWord, 0) << "the scan after the save links it";
    EXPECT_EQ(controller->devices[static_cast<size_t>(disk)].slotByte, 0);
}

TEST_F(EnclosureConfigScreens, AFailedSlotSaveIsFollowedByADeviceScan) {
    Open("enclosures");
    const int disk = Device(0, 0);
    ASSERT_GE(disk, 0);
    // Refusing the old record, the first of the two writes, must also keep the new one from being
    // sent.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kWriteOldRecord, kRefused, 0));
    // One blank more than in the successful save, to close the error box.
    Keys({Enter, Enter, Enter, Esc, 'y', ' ', Esc});
    EXPECT_FALSE(SelectEnclosure(*controller));
    EXPECT_TRUE(rec.EverShown("0x0f07 (")) << "the error box of the refusal";
    EXPECT_TRUE(Firmware(kWriteRecord).empty());
    const auto refused = Firmware(kWriteOldRecord);
    const auto scans = Firmware(kReadEnclosureLink);
    ASSERT_EQ(refused.size(), 1u);
    ASSERT_FALSE(scans.empty()) << "a device scan follows";
    // The last scan request has to be later than the refusal; a scan made before the save would
    // not show that the list was read again.
    EXPECT_GT(scans.back().sequence, refused[0].sequence);
    EXPECT_EQ(controller->devices[static_cast<size_t>(disk)].slotWord, -1) << "the link the controller lacks is gone";
}

}  // namespace
}  // namespace textconsole::screens
