/*
 * Checks the console's modal dialogs for physical drives, channels, rescans, hot plugging and
 * refresh settings by opening them and working their controls from scripts. A test that needs
 * controller data builds it in the fixture's model and writes raw values at fixed offsets into
 * device parameters, settings or channel records. The dialogs for drives and channels are given
 * just an index or coordinates and reach that model through the global SelectedController. A
 * script reads the controls while the dialog is open and has to end it; results kept in the
 * dialog's own members are compared after DoModal returns. Table-driven tests reuse one controller
 * for their rows, so each row sets the values it depends on again.
 */
#include <gtest/gtest.h>

#include <functional>

#include "guiconsole/app/console_resources.h"
#include "guiconsole/physical/channel_dlgs.h"
#include "guiconsole/physical/phys_drive_dlgs.h"
#include "guiconsole/physical/tests/phys_fixture.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/hot_plug_dlgs.h"
#include "guiconsole/shared/refresh_settings_dlg.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/message_box.h"

namespace guiconsole {
namespace {

using testing::AddDevice;
using testing::MakeController;
using namespace devfield;

// The leading :: picks Google Test's namespace even where a testing namespace nested in guiconsole
// would hide it. Google Test creates a new fixture object for each test, so the controller, the
// recorded boxes and the queued scripts do not carry over from one test to the next.
class PhysDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        RegisterConsoleResources();
        // The global points into this fixture object, so it must be set before a dialog is opened
        // and is valid only as long as the fixture lives.
        SelectedController = &controller_;
    }
    // Resets the global before controller_ is destroyed with the fixture; otherwise it would
    // dangle into the next test.
    void TearDown() override { SelectedController = nullptr; }

    // Runs the dialog with the script; the code it ended with.
    int Run(CDialog& dialog, std::function<void(CDialog&)> script) {
        // The script has to be queued before DoModal, which does not return until the dialog has
        // ended. For the same reason a script may capture the caller's locals by reference: they
        // outlive the call. A script that leaves the dialog open would keep Run from returning.
        dialogs_.Expect(std::move(script));
        return dialog.DoModal();
    }

    model::CController controller_;
    // Collects message boxes over the whole test, so loops that count them per row must call Clear
    // first.
    MessageBoxRecorder boxes_;
    DialogDriver dialogs_;
};

// ---- Physical Drive information ----

struct InfoCase {
    // One row: the raw values stored for a drive, from type to firmware, followed by the texts the
    // dialog must show for them.
    const char* name;
    uint8_t type;
    uint32_t blocks;
    uint16_t blockSize;
    uint8_t scsiLevel;
    uint8_t sync;
    uint32_t rate;
    uint8_t tagCapable;
    uint8_t cacheFlags;
    uint16_t firmware;
    const char* typeText;
    const char* mb;
    const char* blocksText;
    const char* rateText;
    const char* protocol;
    const char* tagged;
    const char* cache;
};

TEST_F(PhysDialogsTest, DriveInformationTexts) {
    // The capacity is cut down to whole MB: 1024 blocks of 512 bytes are half a MB and show "0",
    // and 3000000000 such blocks show 1464843, not 1464843.75. The products exceed 32 bits. The
    // 4096-byte row fixes the rounding order: 4294967295 / 1024 gives 4194303, times 4 gives
    // 16777212, whereas rounding only at the end would give 16777215. The protocol depends on the
    // rate as well as on the level: level 1 is SCSI-II at 10000 but SCSI-III at 20000.
    const InfoCase cases[] = {
        {"2 GB disk", 0, 4194304, 512, 1, 0, 0, 1, 0x28, 0x0221, "Disk", "2048", "4194304", "-", "SCSI-II", "Off",
         "On/On"},
        {"3,000,000,000 blocks", 0, 3000000000u, 512, 0x11, 1, 80000, 1, 0x20, 0x0221, "Disk", "1464843", "3000000000",
         "80.0 MB/s", "SCSI-III", "Off", "On/Off"},
        {"large blocks", 0, 0xFFFFFFFFu, 4096, 1, 0, 0, 1, 0x01, 0x0112, "Disk", "16777212", "4294967295", "-",
         "SCSI-II", "Off", "On/On"},
        {"10 MB/s on level 1", 0, 1024, 512, 1, 1, 10000, 0, 0, 0x0221, "Disk", "0", "1024", "10.0 MB/s", "SCSI-II",
         "Off", "-/-"},
        {"20 MB/s", 0, 1024, 512, 1, 1, 20000, 0, 0, 0x0221, "Disk", "0", "1024", "20.0 MB/s", "SCSI-III", "Off",
         "-/-"},
        {"type 13", 13, 0, 0, 0, 0, 0, 0, 0, 0x0221, "Unknown", "0", "0", "-", "SCSI-I", "Off", "-/-"},
        {"type 9", 9, 0, 0, 0, 0, 0, 0, 0, 0x0221, "Comm.", "0", "0", "-", "SCSI-I", "Off", "-/-"},
    };
    for (const InfoCase& k : cases) {
        SCOPED_TRACE(k.name);
        // Without this the device of the previous row could stay at index 0, which is the one the
        // dialog below is opened for.
        controller_.devices.clear();
        MakeController(controller_, 2);
        controller_.firmwareVersion = k.firmware;
        model::CDevice& d = AddDevice(controller_, 1, 4, k.type);
        d.params.SetU32(40, k.blocks);
        d.params.SetU16(44, k.blockSize);
        d.params.SetU8(kScsiLevelAt, k.scsiLevel);
        d.params.SetU8(kSyncTransferAt, k.sync);
        d.params.SetU32(kSyncRateAt, k.rate);
        d.params.SetU8(kTagCapableAt, k.tagCapable);
        // How the flags are read depends on the firmware. At 0x0221, 0x28 shows "On/On" and 0x20
        // shows "On/Off", so 0x20 stands for the first half and 0x08 for the second. At 0x0112 the
        // single value 0x01 turns both on. Rows without tag capability show "-/-".
        d.params.SetU8(kCacheFlagsAt, k.cacheFlags);
        d.params.SetU32(kLastStatusAt, 0x1f);
        CPhysDriveInfoDlg dialog(0);
        // The texts are copied out while the dialog is open, because its controls can be read only
        // from within the script; the comparisons then run on the copies.
        std::map<UINT, std::string> shown;
        Run(dialog, [&](CDialog& dlg) {
            for (UINT id :
                 {IDC_INFO_TYPE, IDC_INFO_CAPACITY_MB, IDC_INFO_CAPACITY_BLOCKS, IDC_INFO_SYNC_RATE, IDC_INFO_PROTOCOL,
                  IDC_INFO_TAGGED, IDC_INFO_CACHE, IDC_INFO_ADDRESS, IDC_INFO_LAST_STATUS, IDC_INFO_VENDOR})
                shown[id] = dlg.GetDlgItemText(id);
            DialogDriver::PressOK(dlg);
        });
        EXPECT_EQ(shown[IDC_INFO_TYPE], k.typeText);
        EXPECT_EQ(shown[IDC_INFO_CAPACITY_MB], k.mb);
        EXPECT_EQ(shown[IDC_INFO_CAPACITY_BLOCKS], k.blocksText);
        EXPECT_EQ(shown[IDC_INFO_SYNC_RATE], k.rateText);
        EXPECT_EQ(shown[IDC_INFO_PROTOCOL], k.protocol);
        EXPECT_EQ(shown[IDC_INFO_TAGGED], k.tagged);
        EXPECT_EQ(shown[IDC_INFO_CACHE], k.cache);
        // Channel index 1 becomes the letter B, followed by the ID 4 given to AddDevice.
        EXPECT_EQ(shown[IDC_INFO_ADDRESS], "SCSI-B/ 4/ 0");
        EXPECT_EQ(shown[IDC_INFO_LAST_STATUS], "0x1f");
        EXPECT_EQ(shown[IDC_INFO_VENDOR], "RAIDSIM");
    }
}

// Index 3 lies past the device list, and the dialog must still open and close normally. The vendor
// text starts as "x" so that the final comparison also proves that the script ran and read an
// empty field.
TEST_F(PhysDialogsTest, DriveInformationOfAMissingDeviceShowsNothing) {
    MakeController(controller_, 1);
    CPhysDriveInfoDlg dialog(3);
    std::string vendor = "x";
    Run(dialog, [&](CDialog& dlg) {
        vendor = dlg.GetDlgItemText(IDC_INFO_VENDOR);
        DialogDriver::PressOK(dlg);
    });
    EXPECT_EQ(vendor, "");
}

// ---- Physical Drive settings ----

struct SettingsCase {
    // One row: the chip, channel kind and drive values that decide which controls are usable, then
    // the expected rate list and the expected enabled state of each control.
    const char* name;
    uint8_t chip;
    uint8_t kind;
    uint8_t tagCapable;
    uint32_t transferFlags;
    // Expected entries from the fastest down, in list order. The length varies: chip 4 offers
    // three rates, the other rows four.
    std::vector<std::string> rates;
    // sync covers three controls, the sync box, the rate list and the disconnect box, which are
    // enabled or disabled together when sync transfer is on. caches is the read cache box;
    // writeCache is separate because bit 2 of the transfer flags disables that box alone.
    bool domainValidation, sync, tagged, caches, writeCache;
};

TEST_F(PhysDialogsTest, DriveSettingsControls) {
    // Tag capability governs the tagged box and both cache boxes, as the row without it shows. On
    // Fibre Channel and on chip 10 the sync controls and the tagged box are disabled although the
    // drive is tag capable, while the caches stay available. Only chip 8 enables domain
    // validation.
    const SettingsCase cases[] = {
        {"Ultra160",
         8,
         model::CHANNEL_KIND_SCSI,
         1,
         0,
         {"160.0 MB/s", "80.0 MB/s", "40.0 MB/s", "20.0 MB/s"},
         true,
         true,
         true,
         true,
         true},
        {"Ultra2 with a fixed write cache",
         7,
         model::CHANNEL_KIND_SCSI,
         1,
         2,
         {"80.0 MB/s", "40.0 MB/s", "20.0 MB/s", "10.0 MB/s"},
         false,
         true,
         true,
         true,
         false},
        {"no tag capability",
         6,
         model::CHANNEL_KIND_SCSI,
         0,
         0,
         {"40.0 MB/s", "20.0 MB/s", "10.0 MB/s", "5.0 MB/s"},
         false,
         true,
         false,
         false,
         false},
        {"53C825",
         4,
         model::CHANNEL_KIND_SCSI,
         1,
         0,
         {"20.0 MB/s", "10.0 MB/s", "5.0 MB/s"},
         false,
         true,
         true,
         true,
         true},
        {"Fibre Channel",
         34,
         model::CHANNEL_KIND_FIBRE,
         1,
         0,
         {"10.0 MB/s", "8.0 MB/s", "5.0 MB/s", "4.0 MB/s"},
         false,
         false,
         false,
         true,
         true},
        {"chip 10",
         10,
         model::CHANNEL_KIND_SCSI,
         1,
         0,
         {"10.0 MB/s", "8.0 MB/s", "5.0 MB/s", "4.0 MB/s"},
         false,
         false,
         false,
         true,
         true},
    };
    for (const SettingsCase& k : cases) {
        SCOPED_TRACE(k.name);
        controller_.devices.clear();
        MakeController(controller_, 1, k.chip);
        controller_.channels[0].kind = k.kind;
        controller_.firmwareVersion = 0x0221;
        model::CDevice& d = AddDevice(controller_, 0, 2);
        d.params.SetU8(kTagCapableAt, k.tagCapable);
        // Sync transfer has to be on here, since the rate list is also disabled while it is off,
        // whatever the chip can do.
        d.params.SetU8(kSyncTransferAt, 1);
        // The row's flags are added to 0x0C, which is set in each case, so a row with 2 stores
        // 0x0E.
        d.params.SetU32(kTransferFlagsAt, k.transferFlags | 0x0C);
        CPhysDriveSettingsDlg dialog(0);
        std::vector<std::string> rates;
        Run(dialog, [&](CDialog& dlg) {
            for (int i = 0; i < dlg.GetItemCount(IDC_DRIVE_RATE); ++i)
                rates.push_back(dlg.GetItemString(IDC_DRIVE_RATE, i));
            EXPECT_EQ(dlg.GetCurSel(IDC_DRIVE_RATE), 0);
            EXPECT_EQ(dlg.IsDlgItemEnabled(IDC_DRIVE_DOMAIN_VALIDATION), k.domainValidation);
            EXPECT_EQ(dlg.IsDlgItemEnabled(IDC_DRIVE_SYNC), k.sync);
            EXPECT_EQ(dlg.IsDlgItemEnabled(IDC_DRIVE_RATE), k.sync);
            EXPECT_EQ(dlg.IsDlgItemEnabled(IDC_DRIVE_DISCONNECT), k.sync);
            EXPECT_EQ(dlg.IsDlgItemEnabled(IDC_DRIVE_TAGGED), k.tagged);
            EXPECT_EQ(dlg.IsDlgItemEnabled(IDC_DRIVE_READ_CACHE), k.caches);
            EXPECT_EQ(dlg.IsDlgItemEnabled(IDC_DRIVE_WRITE_CACHE), k.writeCache);
            DialogDriver::PressOK(dlg);
        });
        EXPECT_EQ(rates, k.rates);
        // The stored setting survives OK even in the rows where its box is disabled: a disabled
        // control must not reset the value.
        EXPECT_EQ(dialog.m_domainValidation, 1);
        EXPECT_EQ(dialog.m_rateIndex, 0);
    }
}

TEST_F(PhysDialogsTest, OneCacheSettingBelowX19) {
    // One firmware on each side of 0x0119. Below it the drive has a single cache setting, so
    // clicking only the read cache must turn the write cache on too; from 0x0119 on the two are
    // independent and the write cache stays off.
    for (uint16_t firmware : {uint16_t(0x0112), uint16_t(0x0221)}) {
        SCOPED_TRACE(firmware);
        controller_.devices.clear();
        MakeController(controller_, 1, 7);
        controller_.firmwareVersion = firmware;
        model::CDevice& d = AddDevice(controller_, 0, 2);
        d.params.SetU8(kTagCapableAt, 1);
        CPhysDriveSettingsDlg dialog(0);
        int result = Run(dialog, [&](CDialog& dlg) {
            EXPECT_FALSE(dlg.IsDlgItemEnabled(IDC_DRIVE_RATE)) << "sync transfer is off";
            // The click must enable the rate list at once, while the dialog is still open, and not
            // only after OK.
            dlg.ClickButton(IDC_DRIVE_SYNC);
            EXPECT_TRUE(dlg.IsDlgItemEnabled(IDC_DRIVE_RATE));
            dlg.ClickButton(IDC_DRIVE_READ_CACHE);
            DialogDriver::PressOK(dlg);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dialog.m_readCache, 1);
        EXPECT_EQ(dialog.m_writeCache, firmware < 0x0119 ? 1 : 0);
        EXPECT_EQ(dialog.m_syncTransfer, 1);
    }
}

// ---- channels ----

struct ChannelInfoCase {
    // One row: the stored bytes of a channel, then the six texts expected for them. A stored 255
    // in a connector or in narrow and wide shows as "-".
    const char* name;
    uint8_t kind, chip, termValid, ownId;
    std::array<uint8_t, 4> connectors;
    uint8_t narrow, wide;
    const char *type, *processor, *id, *narrowWide, *connectorText, *termination;
};

TEST_F(PhysDialogsTest, ChannelInformation) {
    // The own ID byte carries two things: its top bit is the termination state and the low bits
    // are the ID, so 0x87 shows ID 7 with termination "On" and 0x0F shows ID 15 with "Off". The
    // top bit counts only when termValid is 1; with 0 the text is "Auto". A Fibre Channel row
    // shows "-" for termination whatever the bytes say.
    const ChannelInfoCase cases[] = {
        {"Ultra2",
         model::CHANNEL_KIND_SCSI,
         7,
         1,
         0x87,
         {1, 255, 0, 255},
         1,
         0,
         "SCSI",
         "53C895",
         "7",
         "On/Off",
         "1/-/0/-",
         "On"},
        {"auto termination",
         model::CHANNEL_KIND_SCSI,
         6,
         0,
         0x07,
         {0, 0, 1, 1},
         255,
         255,
         "SCSI",
         "53C875",
         "7",
         "-/-",
         "0/0/1/1",
         "Auto"},
        {"termination off",
         model::CHANNEL_KIND_SCSI,
         10,
         1,
         0x0F,
         {1, 1, 1, 1},
         0,
         1,
         "SCSI",
         "AIC7899",
         "15",
         "Off/On",
         "1/1/1/1",
         "Off"},
        {"loop",
         model::CHANNEL_KIND_FIBRE,
         33,
         1,
         0x01,
         {255, 255, 255, 255},
         255,
         255,
         "FC",
         "HPFC5100B",
         "1",
         "-/-",
         "-/-/-/-",
         "-"},
        {"unknown chip",
         model::CHANNEL_KIND_SCSI,
         40,
         1,
         0x07,
         {1, 1, 1, 1},
         1,
         1,
         "SCSI",
         "???",
         "7",
         "On/On",
         "1/1/1/1",
         "Off"},
    };
    for (const ChannelInfoCase& k : cases) {
        SCOPED_TRACE(k.name);
        MakeController(controller_, 2, k.chip);
        // The second channel is used on purpose: the per-channel settings below are byte arrays
        // indexed by channel, so a dialog that ignored its index would read the wrong bytes.
        model::ChannelRecord& r = controller_.channels[1];
        r.kind = k.kind;
        for (size_t i = 0; i < 4; ++i) r.channelInfo[model::ChannelRecord::kConnectorsAt + i] = k.connectors[i];
        r.channelInfo[model::ChannelRecord::kTerminationAt] = k.narrow;
        r.channelInfo[model::ChannelRecord::kTerminationAt + 1] = k.wide;
        // Own IDs start at offset 16 and the termination-valid bytes at 36, one byte per channel;
        // hence 17 and 37 for channel 1.
        controller_.settings.SetU8(16 + 1, k.ownId);
        controller_.settings.SetU8(36 + 1, k.termValid);
        CChannelInfoDlg dialog(1);
        std::map<UINT, std::string> shown;
        Run(dialog, [&](CDialog& dlg) {
            for (UINT id : {IDC_CHANNEL_TYPE, IDC_CHANNEL_PROCESSOR, IDC_CHANNEL_OWN_ID, IDC_CHANNEL_NARROW_WIDE,
                            IDC_CHANNEL_CONNECTORS, IDC_CHANNEL_TERMINATION})
                shown[id] = dlg.GetDlgItemText(id);
            DialogDriver::PressOK(dlg);
        });
        EXPECT_EQ(shown[IDC_CHANNEL_TYPE], k.type);
        EXPECT_EQ(shown[IDC_CHANNEL_PROCESSOR], k.processor);
        EXPECT_EQ(shown[IDC_CHANNEL_OWN_ID], k.id);
        EXPECT_EQ(shown[IDC_CHANNEL_NARROW_WIDE], k.narrowWide);
        EXPECT_EQ(shown[IDC_CHANNEL_CONNECTORS], k.connectorText);
        EXPECT_EQ(shown[IDC_CHANNEL_TERMINATION], k.termination);
    }
    EXPECT_EQ(ChipName(0), "53C700");
    EXPECT_EQ(ChipName(32), "HPFC5000");
    EXPECT_EQ(ChipName(11), "???");
}

TEST_F(PhysDialogsTest, ChannelSettings) {
    // The termination values follow the radio buttons: 0 off, 1 on, 2 automatic, and -1 for no
    // choice where termination does not apply. The ID list holds only 0 to 7, so the stored ID 15
    // selects nothing and gives -1. Type code 253 disables the controls as Fibre Channel does, but
    // the stored ID is still selected.
    struct Case {
        const char* name;
        uint8_t kind, ownId, termValid, typeCode;
        int selected, termination;
        bool enabled;
    } cases[] = {
        {"SCSI, termination on", model::CHANNEL_KIND_SCSI, 0x87, 1, 0xFE, 7, 1, true},
        {"SCSI, auto", model::CHANNEL_KIND_SCSI, 0x06, 0, 0xFE, 6, 2, true},
        {"own id 15", model::CHANNEL_KIND_SCSI, 0x0F, 1, 0xFE, -1, 0, true},
        {"Fibre Channel", model::CHANNEL_KIND_FIBRE, 0x03, 1, 0xFE, 3, -1, false},
        {"type 253", model::CHANNEL_KIND_SCSI, 0x05, 1, 253, 5, -1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MakeController(controller_, 1);
        controller_.typeCode = k.typeCode;
        controller_.channels[0].kind = k.kind;
        controller_.settings.SetU8(16, k.ownId);
        controller_.settings.SetU8(36, k.termValid);
        CChannelSettingsDlg dialog(0);
        const int result = Run(dialog, [&](CDialog& dlg) {
            EXPECT_EQ(dlg.GetItemCount(IDC_CHANNEL_ID), 8);
            EXPECT_EQ(dlg.IsDlgItemEnabled(IDC_CHANNEL_ID), k.enabled);
            EXPECT_EQ(dlg.IsDlgItemEnabled(IDC_TERMINATION_AUTO), k.enabled);
            EXPECT_FALSE(dlg.IsDlgItemEnabled(IDC_CLUSTER_CHANNEL)) << "no cluster features";
            DialogDriver::PressOK(dlg);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dialog.m_idIndex, k.selected);
        EXPECT_EQ(dialog.m_termination, k.termination);
    }
    // With the cluster features the box shows the channel's bit.
    MakeController(controller_, 2);
    // These two values together with the mask below make the cluster box usable; the rows above,
    // which do not set them, expect it disabled.
    controller_.board.SetU32(20, 0x0D);
    controller_.settings.SetU32(4, 0x60000);
    // One bit per channel: 0x2 is 1 << 1, the bit of channel 1, for which the dialog is opened.
    controller_.settings.SetU32(344, 0x2);
    CChannelSettingsDlg dialog(1);
    Run(dialog, [](CDialog& dlg) {
        EXPECT_TRUE(dlg.IsDlgItemEnabled(IDC_CLUSTER_CHANNEL));
        DialogDriver::PressOK(dlg);
    });
    EXPECT_EQ(dialog.m_clusterChannel, 1);
}

TEST_F(PhysDialogsTest, RescanIds) {
    // The highest ID accepted depends on the channel kind: 15 on SCSI, 127 on Fibre Channel. Each
    // limit is tested together with the first value above it. The field is checked even while it
    // is disabled because all IDs are chosen, so 99 is refused there too.
    struct Case {
        const char* name;
        uint8_t kind;
        bool uncheck;
        const char* id;
        bool accepted;
    } cases[] = {
        {"16 on SCSI", model::CHANNEL_KIND_SCSI, true, "16", false},
        {"15 on SCSI", model::CHANNEL_KIND_SCSI, true, "15", true},
        {"127 on a loop", model::CHANNEL_KIND_FIBRE, true, "127", true},
        {"128 on a loop", model::CHANNEL_KIND_FIBRE, true, "128", false},
        {"validated while all IDs is checked", model::CHANNEL_KIND_SCSI, false, "99", false},
        {"not a number", model::CHANNEL_KIND_SCSI, true, "x", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        boxes_.Clear();
        MakeController(controller_, 1);
        controller_.channels[0].kind = k.kind;
        CRescanDlg dialog(0);
        bool ended = false;
        Run(dialog, [&](CDialog& dlg) {
            EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_RESCAN_ALL));
            EXPECT_FALSE(dlg.IsDlgItemEnabled(IDC_RESCAN_ID));
            if (k.uncheck) {
                dlg.ClickButton(IDC_RESCAN_ALL);
                EXPECT_TRUE(dlg.IsDlgItemEnabled(IDC_RESCAN_ID));
            }
            dlg.SetDlgItemText(IDC_RESCAN_ID, k.id);
            ended = DialogDriver::PressOK(dlg);
            // A refused OK leaves the dialog open, and without Cancel DoModal would never return.
            if (!ended) DialogDriver::PressCancel(dlg);
        });
        EXPECT_EQ(ended, k.accepted);
        EXPECT_EQ(boxes_.Boxes().size(), k.accepted ? 0u : 1u);
        // Refused rows are left out because their input need not be a number: std::stoi would
        // throw on "x".
        if (k.accepted) {
            EXPECT_EQ(dialog.m_id, std::stoi(k.id));
            EXPECT_EQ(dialog.m_allIds, k.uncheck ? 0 : 1);
        }
    }
}

// ---- hot plug ----

TEST_F(PhysDialogsTest, HotPlugIdEndsAtOnceWithoutAFreeId) {
    MakeController(controller_, 1);
    // Takes all 16 IDs, 0 to 15, so that no free one is left on the channel.
    for (int id = 0; id < 16; ++id) AddDevice(controller_, 0, id);
    CHotPlugIdDlg dialog(0);
    // DoModal is called directly, without a script, because the dialog must end by itself with -1
    // before there is anything to operate. The ID list then holds nothing but its -1 end mark.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.m_listIndex, -1);
    EXPECT_EQ(dialog.m_freeIds, std::vector<int>{-1});
}

TEST_F(PhysDialogsTest, HotPlugCoordinates) {
    MakeController(controller_, 4);
    for (int ch : {1, 3}) controller_.channels[size_t(ch)].kind = model::CHANNEL_KIND_FIBRE;
    controller_.settings.SetU32(344, 0b1010);           // channels 1 and 3 are cluster channels
    AddDevice(controller_, 0, 4);                       // a free disk
    // A nonzero value at offset 36 marks the disk as belonging to a drive, which keeps it out of
    // the list.
    AddDevice(controller_, 0, 2).params.SetU32(36, 1);  // in a drive
    AddDevice(controller_, 2, 5);                       // the preset
    AddDevice(controller_, 3, 9);                       // a free disk on a loop
    AddDevice(controller_, 1, 1, 1);                    // a tape
    CHotPlugCoordDlg dialog(2, 5, true);
    std::vector<std::string> texts;
    Run(dialog, [&](CDialog& dlg) {
        for (int i = 0; i < dlg.GetItemCount(IDC_HOT_PLUG_LIST); ++i)
            texts.push_back(dlg.GetItemString(IDC_HOT_PLUG_LIST, i));
        dlg.SetCurSel(IDC_HOT_PLUG_LIST, 1);
        DialogDriver::PressOK(dlg);
    });
    // Each entry is channel * 256 + ID, with -1 as the end mark, so there is one entry more than
    // there are texts. The preset 2/5 comes first as 0x205 and is not repeated, followed by the
    // free disks 0x004 and 0x309. Channel 1 holds only a tape and is offered as a whole as 0x100.
    // Entries on Fibre Channel show "*" instead of an ID, even 0x309, which carries one.
    EXPECT_EQ(dialog.m_coordinates, (std::vector<int>{0x205, 0x004, 0x309, 0x100, -1}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Channel: SCSI-C  ID: 5", "Channel: SCSI-A  ID: 4",
                                               "Channel: SCSI-D  ID: *", "Channel: SCSI-B  ID: *"}));
    // The script chose row 1, 0x004, which splits back into channel 0 and ID 4.
    EXPECT_EQ(dialog.m_channel, 0);
    EXPECT_EQ(dialog.m_id, 4);

    controller_.devices.clear();
    // With no channels either, not even a whole-channel entry can be offered, so the list is just
    // the end mark and the dialog ends at once.
    controller_.channelCount = 0;
    CHotPlugCoordDlg none(-1, 0, false);
    EXPECT_EQ(none.DoModal(), -1) << "no free disk and no channel";
    EXPECT_EQ(none.m_coordinates, std::vector<int>{-1});
}

// ---- refresh settings ----

TEST_F(PhysDialogsTest, RefreshSettings) {
    // The accepted range is 5 to 600 seconds, both ends included, tested with the values on either
    // side of each limit. stored is what the caller's variable must hold afterwards: the old 30
    // whenever the input was refused.
    struct Case {
        const char* name;
        const char* time;
        bool ended;
        int stored;
    } cases[] = {
        {"4", "4", false, 30},     {"601", "601", false, 30}, {"5", "5", true, 5},
        {"600", "600", true, 600}, {"text", "ab", false, 30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        boxes_.Clear();
        BOOL on = TRUE, onFocus = FALSE;
        int time = 30;
        CRefreshSettingsDlg dialog;
        // The dialog works on the caller's variables through these pointers, so they must be set
        // before it opens and must outlive it.
        dialog.m_pRefreshOn = &on;
        dialog.m_pRefreshOnFocus = &onFocus;
        dialog.m_pRefreshTime = &time;
        bool ended = false;
        Run(dialog, [&](CDialog& dlg) {
            EXPECT_EQ(dlg.GetDlgItemText(IDC_REFRESH_TIME), "30");
            dlg.ClickButton(IDC_REFRESH_ON_FOCUS);
            dlg.SetDlgItemText(IDC_REFRESH_TIME, k.time);
            ended = DialogDriver::PressOK(dlg);
            // Either the dialog has ended or the focus is back on the refused field, ready for
            // correction.
            EXPECT_EQ(dlg.FocusedControl() == IDC_REFRESH_TIME || ended, true);
            if (!ended) DialogDriver::PressCancel(dlg);
        });
        EXPECT_EQ(ended, k.ended);
        EXPECT_EQ(boxes_.Boxes().size(), k.ended ? 0u : 1u);
        EXPECT_EQ(time, k.stored);
        // The box was clicked in each row, so a value still FALSE after Cancel shows that the
        // dialog writes through its pointers only on OK.
        EXPECT_EQ(onFocus, k.ended ? TRUE : FALSE) << "Cancel keeps the old settings";
    }
    // The field follows "Refresh on".
    BOOL on = FALSE, onFocus = TRUE;
    int time = 60;
    CRefreshSettingsDlg dialog;
    dialog.m_pRefreshOn = &on;
    dialog.m_pRefreshOnFocus = &onFocus;
    dialog.m_pRefreshTime = &time;
    Run(dialog, [](CDialog& dlg) {
        EXPECT_FALSE(dlg.IsDlgItemEnabled(IDC_REFRESH_TIME));
        dlg.ClickButton(IDC_REFRESH_ON);
        EXPECT_TRUE(dlg.IsDlgItemEnabled(IDC_REFRESH_TIME));
        DialogDriver::PressOK(dlg);
    });
    EXPECT_EQ(on, TRUE);
    // Disabling and enabling the field must not lose its number: the 60 goes in, is never edited
    // and comes back.
    EXPECT_EQ(time, 60);
}

// "Refresh Information every [field] seconds." on one line, the texts left and right of the
// field, and the dialog whole.
TEST_F(PhysDialogsTest, RefreshSettingsTextsStandOnTheFieldsLine) {
    BOOL on = TRUE, onFocus = FALSE;
    int time = 30;
    CRefreshSettingsDlg dialog;
    dialog.m_pRefreshOn = &on;
    dialog.m_pRefreshOnFocus = &onFocus;
    dialog.m_pRefreshTime = &time;
    // Filled by the script and tested after the dialog has ended. ASSERT macros return from the
    // function they stand in, so inside the script a failure would skip the Cancel and leave the
    // dialog open.
    CRect before, field, after;
    std::vector<std::string> faults;
    Run(dialog, [&](CDialog& dlg) {
        faults = guitest::DialogLayoutFaults(dlg, CSize{1024, 768});
        before = guitest::TextPlace(dlg, "Refresh Information every");
        field = guitest::ControlPlace(dlg, IDC_REFRESH_TIME);
        after = guitest::TextPlace(dlg, "seconds.");
        guitest::SaveShot(dlg, "refresh_settings");
        DialogDriver::PressCancel(dlg);
    });
    EXPECT_EQ(faults, std::vector<std::string>{});
    ASSERT_FALSE(field.IsRectEmpty());
    for (const CRect& text : {before, after}) {
        ASSERT_FALSE(text.IsRectEmpty());
        // The middle of the text is compared with the field's height, since a text and an edit
        // field may differ in height and their tops need not match. For a field from 40 to 60, a
        // text from 44 to 56 has its middle at 50 and passes.
        const int middle = (text.top + text.bottom) / 2;
        EXPECT_TRUE(middle >= field.top && middle < field.bottom) << "a text off the field's line at " << text.top;
    }
    EXPECT_LE(before.right, field.left);
    EXPECT_GE(after.left, field.right) << "\"seconds.\" does not follow the field";
}

}  // namespace
}  // namespace guiconsole
