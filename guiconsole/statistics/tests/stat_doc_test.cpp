/*
 * Runs the statistics document against the sample's selected controller, from loading its profile
 * keys, through the dialogs and drops that change the chart, to writing the keys back on close. A
 * CStatDoc reads the profile when constructed and writes it when destroyed, so tests store their
 * keys before building one and close it in an inner scope where they inspect the result. Dialog
 * tests queue a callback in dialogs_ before issuing the command, because the callback plays the
 * user while the dialog is open. HintSpy stands in for a view and records what the document
 * announces.
 */
#include <memory>
#include <string>
#include <vector>

#include "guiconsole/statistics/chart_dialogs.h"
#include "guiconsole/statistics/stat_doc.h"
#include "guiconsole/statistics/stat_ids.h"
#include "guiconsole/statistics/tests/stat_fixture.h"
#include "model/controller/controller.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/view.h"

namespace guiconsole {
namespace {

// A view that notes the hints its document sends.
class HintSpy : public CView {
public:
    void OnUpdate(CView*, intptr_t hint, void*) override { hints.push_back(hint); }
    // In order of arrival, repeats included; a test clears it between steps.
    std::vector<intptr_t> hints;
};

// Adds a selected controller to the base fixture, since entries are matched against its drives,
// and helpers that build and read profile keys.
class StatDocTest : public testing::StatFixture {
protected:
    void SetUp() override {
        StatFixture::SetUp();
        SelectController();
    }
    // Builds the eight fields of a device line: kind 0, the device's channel, target id and LUN,
    // then `rest` as style, width, colour and measure.
    std::string DeviceSettings(int32_t deviceIndex, const char* rest = "0,1,255,0") const {
        const model::CDevice& d = SelectedController->devices[static_cast<size_t>(deviceIndex)];
        return "0," + std::to_string(d.channel) + "," + std::to_string(d.targetId) + "," + std::to_string(d.lun) + "," +
               rest;
    }
    // `at` is a position in hostDrives, while the line stores the drive's own number; at() throws
    // if the sample has too few drives. 65280 is the colour 0x00FF00.
    std::string HostSettings(size_t at) const {
        return "2,0,0," + std::to_string(SelectedController->hostDrives.at(at).number) + ",0,1,65280,2";
    }
    void WriteDevices(const std::vector<std::string>& values) {
        ProfileFile p = Profile();
        for (size_t n = 0; n < values.size(); ++n)
            ASSERT_TRUE(p.Write(kStatSection, "Device" + std::to_string(n), values[n]));
    }
    // Opens the profile anew to see what a closed document wrote; a key that does not exist reads
    // as empty text.
    std::string Key(size_t n) const { return Profile().GetString(kStatSection, "Device" + std::to_string(n)); }
};

// ---- profile ----

TEST_F(StatDocTest, LoadingSkipsUnusedKeysAndStopsAtAnEmptyOne) {
    const int32_t disk = FirstDevice(true);
    // FirstDevice gives -1 when nothing matches, and DeviceSettings would use that as an array
    // index.
    ASSERT_GE(disk, 0);
    WriteDevices({"-1", DeviceSettings(disk)});
    {
        // The block closes this document before the keys are rewritten below, because closing
        // writes its own entries to the same keys.
        CStatDoc doc(Profile());
        // Device0 is -1 and is passed over, so the one entry comes from Device1.
        ASSERT_EQ(doc.Entries.size(), 1u);
        EXPECT_EQ(FormatEntrySettings(doc.Entries[0]), DeviceSettings(disk));
        EXPECT_EQ(doc.Scale, 4096);
        EXPECT_EQ(doc.PollInterval, 1000);
    }
    WriteDevices({"", DeviceSettings(disk)});
    CStatDoc doc(Profile());
    EXPECT_TRUE(doc.Entries.empty()) << "an empty Device0 ends the list";
}

TEST_F(StatDocTest, EntriesOfMissingObjectsAndBadValuesAreSkipped) {
    const int32_t disk = FirstDevice(true);
    // In turn: a device address, a logical drive and a host drive that the controller lacks, then
    // pen style 7, pen width 9, measure 3 and text that does not parse. Only Device7 is usable,
    // and finding it shows that a bad key is skipped and does not end the list as an empty one
    // does.
    WriteDevices({"0,1,15,7,0,1,255,0", "1,0,0,99,0,1,255,0", "2,0,0,77,0,1,255,0", DeviceSettings(disk, "7,1,255,0"),
                  DeviceSettings(disk, "0,9,255,0"), DeviceSettings(disk, "0,1,255,3"), "junk", HostSettings(0)});
    CStatDoc doc(Profile());
    ASSERT_EQ(doc.Entries.size(), 1u);
    EXPECT_EQ(FormatEntrySettings(doc.Entries[0]), HostSettings(0));
}

TEST_F(StatDocTest, ClosingWritesTheEntriesAndMarksTheRestUnused) {
    const int32_t disk = FirstDevice(true);
    WriteDevices({DeviceSettings(disk), HostSettings(0), HostSettings(1)});
    {
        CStatDoc doc(Profile());
        ASSERT_EQ(doc.Entries.size(), 3u);
        doc.Entries.erase(doc.Entries.begin());
        // After the first erase the list is host 0, host 1, so this removes host 1 and leaves host
        // 0 alone.
        doc.Entries.erase(doc.Entries.begin() + 1);
        doc.Scale = 8192;
        doc.PollInterval = 250;
    }
    EXPECT_EQ(Key(0), HostSettings(0));
    // Device1 and Device2 held values before, so they are marked -1, which loading skips; Device3
    // never existed and is not created.
    EXPECT_EQ(Key(1), "-1");
    EXPECT_EQ(Key(2), "-1");
    EXPECT_EQ(Key(3), "");
    EXPECT_EQ(Profile().GetString(kStatSection, "Scale"), "8192");
    EXPECT_EQ(Profile().GetString(kStatSection, "PollInterval"), "250");
}

TEST_F(StatDocTest, ScaleAndIntervalAreClampedToTheDialogsRanges) {
    struct Case {
        const char* scale;
        const char* interval;
        int32_t wantScale, wantInterval;
    };
    // The scale is held to 256 to 131072 and the interval to 0 to 60000 ms: -5 becomes 0, 70000
    // becomes 60000, and values inside, such as 512 and 0, pass unchanged.
    for (const Case& c : {Case{"0", "-5", 256, 0}, Case{"999999", "70000", 131072, 60000},
                          Case{"-4096", "2147483647", 256, 60000}, Case{"512", "0", 512, 0}}) {
        ProfileFile p = Profile();
        ASSERT_TRUE(p.Write(kStatSection, "Scale", c.scale));
        ASSERT_TRUE(p.Write(kStatSection, "PollInterval", c.interval));
        // Closing at the end of each pass writes the clamped values back, so both keys are set
        // again before the next document is built.
        CStatDoc doc(Profile());
        EXPECT_EQ(doc.Scale, c.wantScale) << c.scale;
        EXPECT_EQ(doc.PollInterval, c.wantInterval) << c.interval;
    }
}

// ---- Chart Options ----

TEST_F(StatDocTest, OptionsTakeTheIntervalTruncatedAndHintOnlyOnAChange) {
    CStatDoc doc(Profile());
    HintSpy spy;
    doc.AddView(&spy);
    dialogs_.Expect([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_CHART_SCALE), "4096");
        // The dialog shows seconds while the document keeps milliseconds: 1000 appears as 1.
        EXPECT_EQ(d.GetDlgItemText(IDC_CHART_INTERVAL), "1");
        d.SetDlgItemText(IDC_CHART_SCALE, "2048");
        d.SetDlgItemText(IDC_CHART_INTERVAL, "0.7");
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    doc.OnChartOptions();
    EXPECT_EQ(doc.Scale, 2048);
    EXPECT_EQ(doc.PollInterval, 699) << "0.7 x 1000 in double precision, truncated";
    EXPECT_EQ(spy.hints, (std::vector<intptr_t>{STAT_HINT_SAMPLING, STAT_HINT_REPAINT}));

    spy.hints.clear();
    dialogs_.Expect([](CDialog& d) {
        // The interval is left as shown, and 0.699 must read back as 699 ms; a drift of one would
        // count as a change and send the sampling hint.
        EXPECT_EQ(d.GetDlgItemText(IDC_CHART_INTERVAL), "0.699");
        d.SetDlgItemText(IDC_CHART_SCALE, "256");
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    doc.OnChartOptions();
    EXPECT_EQ(doc.Scale, 256);
    EXPECT_EQ(doc.PollInterval, 699);
    EXPECT_EQ(spy.hints, std::vector<intptr_t>{STAT_HINT_REPAINT}) << "an unchanged interval restarts nothing";

    spy.hints.clear();
    dialogs_.Expect([](CDialog& d) {
        d.SetDlgItemText(IDC_CHART_SCALE, "131072");
        DialogDriver::PressCancel(d);
    });
    doc.OnChartOptions();
    EXPECT_EQ(doc.Scale, 256);
    // Cancel leaves the scale alone, yet the repaint hint still arrives once the dialog closes.
    EXPECT_EQ(spy.hints, std::vector<intptr_t>{STAT_HINT_REPAINT});
    // The document keeps a pointer to the spy, which is destroyed first because it was declared
    // later, so it must be taken off here.
    doc.RemoveView(&spy);
}

TEST_F(StatDocTest, OptionsRefuseValuesOutsideTheirRanges) {
    struct Case {
        const char* scale;
        const char* interval;
        const char* message;
    };
    // The scale goes one step outside each end, the interval just above 60 and below 0. The texts
    // 1e and nan are reported as no number at all, not as out of range.
    const Case cases[] = {
        {"255", "1", "Please enter an integer between 256 and 131072."},
        {"131073", "1", "Please enter an integer between 256 and 131072."},
        {"4096", "60.1", "Please enter a number between 0 and 60."},
        {"4096", "-0.5", "Please enter a number between 0 and 60."},
        {"4096", "1e", "Please enter a number."},
        {"4096", "nan", "Please enter a number."},
    };
    CStatDoc doc(Profile());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " " + c.interval);
        boxes_.Clear();
        dialogs_.Expect([&c](CDialog& d) {
            d.SetDlgItemText(IDC_CHART_SCALE, c.scale);
            d.SetDlgItemText(IDC_CHART_INTERVAL, c.interval);
            EXPECT_FALSE(DialogDriver::PressOK(d)) << "the dialog stays open";
            // A refused OK does not close the dialog, so the callback has to cancel for
            // OnChartOptions to return.
            DialogDriver::PressCancel(d);
        });
        doc.OnChartOptions();
        ASSERT_EQ(boxes_.Boxes().size(), 1u);
        EXPECT_EQ(boxes_.Boxes()[0].text, c.message);
        EXPECT_EQ(doc.Scale, 4096);
        EXPECT_EQ(doc.PollInterval, 1000);
    }
    // The ends of the ranges are taken.
    dialogs_.Expect([](CDialog& d) {
        d.SetDlgItemText(IDC_CHART_SCALE, "131072");
        d.SetDlgItemText(IDC_CHART_INTERVAL, "60");
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    doc.OnChartOptions();
    EXPECT_EQ(doc.Scale, 131072);
    EXPECT_EQ(doc.PollInterval, 60000);
}

// ---- Add to Chart, Remove from Chart ----

TEST_F(StatDocTest, AddDialogListsTheDrivesOfTheChosenType) {
    const model::CController& c = *SelectedController;
    size_t disks = 0;
    for (const auto& d : c.devices) disks += d.IsDisk() ? 1 : 0;
    ASSERT_GT(disks, 0u);
    ASSERT_LT(disks, c.devices.size()) << "the sample has a device that is no disk";
    CAddChartDlg dialog(&c);
    dialogs_.Expect([&](CDialog& d) {
        auto& add = dynamic_cast<CAddChartDlg&>(d);
        EXPECT_EQ(d.GetCurSel(IDC_CHART_DRIVE_TYPE), 0);
        EXPECT_EQ(d.GetCurSel(IDC_CHART_COLOR), 0);
        EXPECT_EQ(d.GetCurSel(IDC_CHART_WIDTH), 0);
        EXPECT_EQ(d.GetCurSel(IDC_CHART_STYLE), 0);
        EXPECT_EQ(d.GetCheckedRadio(IDC_CHART_READ), 0);
        EXPECT_EQ(d.GetItemCount(IDC_CHART_DRIVE), static_cast<int>(disks));
        EXPECT_EQ(d.GetCurSel(IDC_CHART_DRIVE), 0);
        const model::CDevice& first = c.devices[static_cast<size_t>(add.objects[0])];
        char expected[64];
        std::snprintf(expected, sizeof expected, "Chn: %s ID: %-3d LUN: %d  ",
                      std::string(model::FixedTextView(c.channels[static_cast<size_t>(first.channel)].label)).c_str(),
                      first.targetId, first.lun);
        std::string vendor(first.params.vendor()), product(first.params.product());
        // Both names are padded with blanks to a fixed width, so the lines form columns.
        vendor.resize(8, ' ');
        product.resize(16, ' ');
        EXPECT_EQ(d.GetItemString(IDC_CHART_DRIVE, 0), expected + vendor + product);

        // Choosing the type refills the drive list, here with logical drives and below with host
        // drives.
        d.ChooseItem(IDC_CHART_DRIVE_TYPE, 1);
        ASSERT_EQ(d.GetItemCount(IDC_CHART_DRIVE), static_cast<int>(c.logicalDrives.size()));
        char logical[32];
        std::snprintf(logical, sizeof logical, "Log. Drive %-2d", c.logicalDrives[0].number);
        EXPECT_EQ(d.GetItemString(IDC_CHART_DRIVE, 0), logical);
        d.ChooseItem(IDC_CHART_DRIVE_TYPE, 2);
        ASSERT_EQ(d.GetItemCount(IDC_CHART_DRIVE), static_cast<int>(c.hostDrives.size()));
        char host[32];
        std::snprintf(host, sizeof host, "Host Drive %-2d", c.hostDrives[0].number);
        EXPECT_EQ(d.GetItemString(IDC_CHART_DRIVE, 0), host);
        DialogDriver::PressCancel(d);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(StatDocTest, AddDialogKeepsWidePensSolid) {
    CAddChartDlg dialog(SelectedController);
    dialogs_.Expect([](CDialog& d) {
        EXPECT_TRUE(d.IsDlgItemEnabled(IDC_CHART_STYLE));
        EXPECT_TRUE(d.IsDlgItemEnabled(IDC_CHART_WIDTH));
        // Position 3 is width 4, as the position is one less than the width. Width and style lock
        // each other, so a wide dotted pen cannot be chosen.
        d.ChooseItem(IDC_CHART_WIDTH, 3);
        EXPECT_FALSE(d.IsDlgItemEnabled(IDC_CHART_STYLE)) << "width 4 is always solid";
        d.ChooseItem(IDC_CHART_WIDTH, 0);
        EXPECT_TRUE(d.IsDlgItemEnabled(IDC_CHART_STYLE));
        d.ChooseItem(IDC_CHART_STYLE, 2);
        EXPECT_FALSE(d.IsDlgItemEnabled(IDC_CHART_WIDTH)) << "a dotted pen is one pixel wide";
        d.ChooseItem(IDC_CHART_STYLE, 0);
        EXPECT_TRUE(d.IsDlgItemEnabled(IDC_CHART_WIDTH));
        DialogDriver::PressCancel(d);
    });
    dialog.DoModal();
}

TEST_F(StatDocTest, AddBuildsTheEntryFromTheDialogsPositions) {
    const model::CController& c = *SelectedController;
    CStatDoc doc(Profile());
    HintSpy spy;
    doc.AddView(&spy);
    // Colour position k gives its value; width position + 1; style and measure as chosen.
    for (int k = 0; k < 8; ++k) {
        dialogs_.Expect([k](CDialog& d) {
            // The type comes first because choosing it refills the drive list; position 1 is then
            // the second drive of that type.
            d.ChooseItem(IDC_CHART_DRIVE_TYPE, k % 3);
            d.ChooseItem(IDC_CHART_DRIVE, 1);
            d.ChooseItem(IDC_CHART_COLOR, k);
            // Only k = 5 picks a wide pen, position 7 for width 8, and it goes with style 0, since
            // a dotted style disables the width.
            d.ChooseItem(IDC_CHART_STYLE, k == 5 ? 0 : k % 5);
            d.ChooseItem(IDC_CHART_WIDTH, k == 5 ? 7 : 0);
            d.SetCheckedRadio(IDC_CHART_READ, k % 3);
            EXPECT_TRUE(DialogDriver::PressOK(d));
        });
        doc.OnAddToChart();
    }
    ASSERT_EQ(doc.Entries.size(), 8u);
    // COLORREF holds red in the low byte, so 0x0000FF is red and 0xFF0000 is blue.
    const COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x004080, 0x000000};
    std::vector<int32_t> disks;
    for (size_t i = 0; i < c.devices.size(); ++i)
        if (c.devices[i].IsDisk()) disks.push_back(static_cast<int32_t>(i));
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const ChartEntry& e = doc.Entries[static_cast<size_t>(k)];
        EXPECT_EQ(e.kind, k % 3);
        EXPECT_EQ(e.colour, colours[k]);
        EXPECT_EQ(e.penWidth, k == 5 ? 8 : 1);
        EXPECT_EQ(e.penStyle, k == 5 ? 0 : k % 5);
        EXPECT_EQ(e.measure, k % 3);
        // The device list holds only disks, so k = 3 must give disks[1]; k = 4 is a logical drive,
        // whose list position is the array index itself, 1.
        EXPECT_EQ(FindEntryObject(c, e), k % 3 == 0 ? disks[1] : 1) << "the second line of the list";
        if (e.kind != CHART_KIND_DEVICE) {
            // Logical and host drives are found by number alone, so the address fields stay 0.
            EXPECT_EQ(e.channel + e.id, 0);
        }
    }
    EXPECT_EQ(spy.hints, std::vector<intptr_t>(8, STAT_HINT_REPAINT));
    // Cancel, or OK with an empty list, adds nothing.
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    doc.OnAddToChart();
    EXPECT_EQ(doc.Entries.size(), 8u);
    doc.RemoveView(&spy);
}

TEST_F(StatDocTest, RemoveDropsTheChosenEntryAndKeepsTheOthersOrder) {
    const int32_t disk = FirstDevice(true);
    WriteDevices({DeviceSettings(disk), HostSettings(0), HostSettings(1)});
    CStatDoc doc(Profile());
    ASSERT_EQ(doc.Entries.size(), 3u);
    // An entry whose object went away meanwhile.
    ChartEntry gone = doc.Entries[1];
    gone.kind = CHART_KIND_DEVICE;
    gone.channel = 1;
    gone.id = 14;
    gone.number = 0;
    doc.Entries.push_back(gone);
    dialogs_.Expect([&](CDialog& d) {
        ASSERT_EQ(d.GetItemCount(IDC_CHART_REMOVE_DRIVE), 4);
        EXPECT_EQ(d.GetItemString(IDC_CHART_REMOVE_DRIVE, 0).rfind("Chn: ", 0), 0u);
        EXPECT_EQ(d.GetItemString(IDC_CHART_REMOVE_DRIVE, 1), HostDriveText(SelectedController->hostDrives[0].number));
        const std::string label(model::FixedTextView(SelectedController->channels[1].label));
        EXPECT_EQ(d.GetItemString(IDC_CHART_REMOVE_DRIVE, 3), "Chn: " + label + " ID: 14  LUN: 0  (not present)");
        const auto& remove = dynamic_cast<CRemoveChartDlg&>(d);
        // The code is kind * 256 + index within that kind: the host drive at index 1 gives 2 * 256
        // + 1 = 513, and a device, being kind 0, gives just its index.
        EXPECT_EQ(remove.Lines()[1].code, 2 * 256 + 0);
        EXPECT_EQ(remove.Lines()[2].code, 2 * 256 + 1);
        EXPECT_EQ(remove.Lines()[0].code, disk);
        d.ChooseItem(IDC_CHART_REMOVE_DRIVE, 1);
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    // Taken before the command, as removal shifts the later positions; entry 1, the one chosen, is
    // left out.
    const std::vector<std::string> kept = {FormatEntrySettings(doc.Entries[0]), FormatEntrySettings(doc.Entries[2]),
                                           FormatEntrySettings(doc.Entries[3])};
    doc.OnRemoveFromChart();
    ASSERT_EQ(doc.Entries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(FormatEntrySettings(doc.Entries[i]), kept[i]);
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    doc.OnRemoveFromChart();
    EXPECT_EQ(doc.Entries.size(), 3u);
    doc.Entries.clear();
}

// ---- drops ----

TEST_F(StatDocTest, DroppedDrivesGetThePaletteInTurn) {
    const model::CController& c = *SelectedController;
    CStatDoc doc(Profile());
    const int32_t disk = FirstDevice(true);
    ASSERT_TRUE(doc.AddDroppedDrive(ITEM_DEVICE, static_cast<uint32_t>(disk)));
    // Twelve more drops make 13 entries, one past the palette's length, so entry 12 starts over
    // with colour 0. Index 0 is dropped six times for each kind, and the repeats are accepted.
    for (int i = 0; i < 12; ++i) {
        const bool logical = i % 2 == 0;
        ASSERT_TRUE(doc.AddDroppedDrive(logical ? ITEM_LOGICAL_DRIVE : ITEM_HOST_DRIVE, 0));
    }
    ASSERT_EQ(doc.Entries.size(), 13u);
    for (size_t i = 0; i < doc.Entries.size(); ++i) {
        const ChartEntry& e = doc.Entries[i];
        EXPECT_EQ(e.colour, ChartPalette[i % 12]) << i;
        EXPECT_EQ(e.penStyle, 0);
        EXPECT_EQ(e.penWidth, 1);
        EXPECT_EQ(e.measure, CHART_MEASURE_ALL);
    }
    EXPECT_EQ(doc.Entries[0].kind, CHART_KIND_DEVICE);
    EXPECT_EQ(FindEntryObject(c, doc.Entries[0]), disk);
    EXPECT_EQ(doc.Entries[1].kind, CHART_KIND_LOGICAL);
    // The dropped index is turned into the drive's own number, which is what the entry keeps.
    EXPECT_EQ(doc.Entries[1].number, c.logicalDrives[0].number);
    EXPECT_EQ(doc.Entries[2].kind, CHART_KIND_HOST);
    EXPECT_EQ(doc.Entries[2].number, c.hostDrives[0].number);
    doc.Entries.clear();
}

TEST_F(StatDocTest, DropsOfOtherKindsOrIndicesPastTheArraysAreRefused) {
    const model::CController& c = *SelectedController;
    const int32_t other = FirstDevice(false);
    ASSERT_GE(other, 0);
    // These are a device that is no disk, the index one past the end of each array, the largest
    // 32-bit index, and four kinds the chart does not take, with an index of 0 so that only the
    // kind can be the reason.
    const DropData refused[] = {
        {ITEM_DEVICE, static_cast<uint32_t>(other)},
        {ITEM_DEVICE, static_cast<uint32_t>(c.devices.size())},
        {ITEM_DEVICE, 0xFFFFFFFFu},
        {ITEM_LOGICAL_DRIVE, static_cast<uint32_t>(c.logicalDrives.size())},
        {ITEM_HOST_DRIVE, static_cast<uint32_t>(c.hostDrives.size())},
        {7, 0},
        {0, 0},
        {6, 0},
        {9, 0},
    };
    CStatDoc doc(Profile());
    for (const DropData& r : refused) {
        // The check and the adding have to agree, or a drop that was accepted would then add
        // nothing.
        EXPECT_FALSE(ChartAcceptsDrop(&c, r)) << r.kind << " " << r.index;
        EXPECT_FALSE(doc.AddDroppedDrive(r.kind, r.index)) << r.kind << " " << r.index;
    }
    EXPECT_TRUE(doc.Entries.empty());
    EXPECT_FALSE(ChartAcceptsDrop(nullptr, DropData{ITEM_HOST_DRIVE, 0})) << "no controller selected";
    EXPECT_TRUE(ChartAcceptsDrop(&c, DropData{ITEM_HOST_DRIVE, static_cast<uint32_t>(c.hostDrives.size() - 1)}));
    EXPECT_FALSE(DecodeDropData(std::vector<uint8_t>(7)).has_value());
    EXPECT_FALSE(DecodeDropData(std::vector<uint8_t>(9)).has_value());
    // Four different index bytes make a swapped or lost byte show up in the round trip.
    const auto back = DecodeDropData(EncodeDropData(DropData{ITEM_HOST_DRIVE, 0x01020304}));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->kind, ITEM_HOST_DRIVE);
    EXPECT_EQ(back->index, 0x01020304u);
}

}  // namespace
}  // namespace guiconsole
