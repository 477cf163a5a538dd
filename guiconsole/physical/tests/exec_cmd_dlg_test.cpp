/*
 * Checks the hex dump and edit helpers on plain buffers, then drives the low-level command dialog
 * against a simulated controller. Each dialog test hands Run a script, which is queued before
 * DoModal, works on the open dialog and is followed by Cancel. Edits go through the data list into
 * the dialog's buffer, Execute sends that buffer or fills it, and the outcome lands in the status,
 * info and sense fields. Where the request itself matters, the simulator's journal is cleared
 * first and read afterwards. The file tests script the file dialogs and compare what is on disk
 * with the buffer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "guiconsole/app/console_resources.h"
#include "guiconsole/app/reconnect.h"
#include "guiconsole/physical/exec_cmd_dlg.h"
#include "guiconsole/physical/hex_dump.h"
#include "guiconsole/shared/app_globals.h"
#include "model/abs_codes.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/message_box.h"
#include "platform/machine/file_size_limit.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace guiconsole {
namespace {

// ---- the dump and the edit parse ----

TEST(HexDumpTest, LinesShowOffsetBytesAndCharacters) {
    std::vector<uint8_t> b(32, 0);
    const char text[] = "RAIDSIM";
    for (size_t i = 0; i < 7; ++i) b[16 + i] = uint8_t(text[i]);
    // These three bytes sit at the edges of what the character column prints: 0x7F appears as
    // itself, while 0x80 and 0x1F become dots.
    b[23] = 0x7F;
    b[24] = 0x80;
    b[25] = 0x1F;
    const auto lines = HexDumpLines(b);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "000 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 '................'");
    EXPECT_EQ(lines[1], "010 52 41 49 44 53 49 4D 7F 80 1F 00 00 00 00 00 00 'RAIDSIM\x7f........'");
    // This drops the offset and the character column and leaves the text that the edit field shows
    // for a chosen line.
    EXPECT_EQ(HexBytesOfLine(lines[1]), "52 41 49 44 53 49 4D 7F 80 1F 00 00 00 00 00 00");
    // A line too short to hold the hex column gives an empty text.
    EXPECT_EQ(HexBytesOfLine("01"), "");
    std::vector<uint8_t> big(4096, 0xAB);
    const auto all = HexDumpLines(big);
    ASSERT_EQ(all.size(), 256u);
    EXPECT_EQ(all[255].substr(0, 7), "FF0 AB ");
}

TEST(HexDumpTest, EditParse) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
        bool pattern;
    };
    // Blanks and letter case do not matter, and a star counts only after at least one byte.
    // Parsing ends at the first pair that is not hex and keeps what came before: "AA 5G 66" gives
    // just AA, and in "AA G5 *" the star is never reached. Eighteen bytes are cut to the sixteen
    // of one line.
    const Case cases[] = {
        {"AA 55 *", {0xAA, 0x55}, true},
        {"aa55*", {0xAA, 0x55}, true},
        {"  01 02 03", {1, 2, 3}, false},
        {"XAA 55", {}, false},
        {"*", {}, false},
        {"A", {}, false},
        {"AA 5G 66", {0xAA}, false},
        {"AA G5 *", {0xAA}, false},
        {"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         false},
        {"", {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const HexEdit e = ParseHexEdit(k.text);
        EXPECT_EQ(e.bytes, k.bytes);
        EXPECT_EQ(e.pattern, k.pattern);
    }
}

TEST(HexDumpTest, EditApplyStaysInTheBuffer) {
    std::vector<uint8_t> b(64, 0);
    ApplyHexEdit(b, 48, ParseHexEdit("AA 55 *"));
    // The pattern repeats from byte 48 to the end of the buffer. As 48 is even, 0xAA falls on even
    // indexes and 0x55 on odd ones.
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(b[i], i < 48 ? 0 : (i % 2 ? 0x55 : 0xAA)) << i;
    std::vector<uint8_t> c(18, 0);
    // Four bytes from offset 16 of an 18-byte buffer: the first two fit and the rest are dropped.
    ApplyHexEdit(c, 16, ParseHexEdit("01 02 03 04"));
    EXPECT_EQ(c[16], 1);
    EXPECT_EQ(c[17], 2);
    std::vector<uint8_t> d(16, 7);
    // An offset equal to the size writes nothing, and neither does the next edit, whose text
    // yields no bytes.
    ApplyHexEdit(d, 16, ParseHexEdit("01"));
    ApplyHexEdit(d, 0, ParseHexEdit("ZZ"));
    EXPECT_EQ(d, std::vector<uint8_t>(16, 7));
}

TEST(ExecStatusTest, AFailureNeverReadsAsSuccess) {
    EXPECT_EQ(ExecStatusShown(0), 0u);
    // The low 16 bits are shown when they are not zero, so 0x04000004 becomes 4. If they are zero
    // the full value is shown, since a bare 0 would look like success.
    EXPECT_EQ(ExecStatusShown(0x04000004), 4u);
    EXPECT_EQ(ExecStatusShown(0x01000009), 9u);
    EXPECT_EQ(ExecStatusShown(0x10000000), 0x10000000u) << "low half 0: the whole result";
}

// ---- the dialog on the default sample ----

class ExecCmdDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        RegisterConsoleResources();
        std::string error;
        // The sample is in place before the session opens, so the machine that Reconnect reaches
        // is the seeded one. A fatal failure anywhere in SetUp skips the test body, which lets the
        // tests use SelectedController without checking it.
        ASSERT_TRUE(sim::SeedSample("default", &error)) << error;
        ASSERT_TRUE(session_.Open(1));
        ASSERT_TRUE(session_.ListTransports());
        Reconnect(session_, ReconnectRequest{"(Win. 9x/NT/2k)", "Local_Sys", "", 0, 0}, nullptr);
        ASSERT_NE(SelectedController, nullptr);
    }
    // This runs before the members are destroyed, so the selection is dropped while the session
    // still exists.
    void TearDown() override { ClearSelection(); }

    // Runs the dialog with the script (ended with Cancel) and returns the dialog's members.
    void Run(std::function<void(CExecCmdDlg&)> script) {
        dialogs_.Expect([script](CDialog& d) {
            // The cast to a reference throws if a dialog of another type opened.
            script(dynamic_cast<CExecCmdDlg&>(d));
            // A failed ASSERT in the script returns only from the script, so Cancel is still
            // pressed and DoModal can return.
            DialogDriver::PressCancel(d);
        });
        CExecCmdDlg dialog;
        dialog.DoModal();
        EXPECT_TRUE(dialogs_.Unexpected().empty());
    }
    // Fills in the form for a SCSI command, switching to SCSI mode first. Command bytes that the
    // caller leaves out are set to 0, so nothing from an earlier call on the same dialog survives.
    // The LUN field is not touched.
    static void Scsi(CExecCmdDlg& d, int bus, int id, std::vector<int> cmd, int length, int lengthButton = 0) {
        d.ClickButton(IDC_EXEC_SCSI);
        d.SetDlgItemText(IDC_EXEC_BUS, std::to_string(bus));
        d.SetDlgItemText(IDC_EXEC_ID, std::to_string(id));
        d.SetDlgItemText(IDC_EXEC_DATA_LENGTH, std::to_string(length));
        // The length buttons have consecutive ids, so lengthButton 0, 1 or 2 picks 6, 10 or 12
        // bytes.
        d.ClickButton(IDC_EXEC_LENGTH_6 + UINT(lengthButton));
        for (size_t i = 0; i < kExecCommandIds.size(); ++i)
            d.SetDlgItemText(kExecCommandIds[i], std::to_string(i < cmd.size() ? cmd[i] : 0));
    }
    // Edits the way a user does: choose a line, type, leave the field. The order matters, because
    // choosing a line overwrites the edit text with that line's bytes, and the text reaches the
    // buffer only when the field loses focus. A negative line leaves the selection as it is.
    static void Edit(CExecCmdDlg& d, int line, const char* text) {
        if (line >= 0) d.ChooseItem(IDC_EXEC_DATA_LIST, line);
        d.SetDlgItemText(IDC_EXEC_DATA_EDIT, text);
        d.OnControlNotify(IDC_EXEC_DATA_EDIT, ControlNotify::KillFocus);
    }

    // Declared first, so the machine root exists before the session is built and goes away after
    // it.
    platform::machine::ScopedMachineRoot root_;
    model::CSession session_;
    MessageBoxRecorder boxes_;
    DialogDriver dialogs_;
};

TEST_F(ExecCmdDlgTest, OpensInHostDriveModeWithCleanBuffers) {
    Run([](CExecCmdDlg& d) {
        // The checked radio is given as an index within its group, so 0 means the first button.
        EXPECT_EQ(d.GetCheckedRadio(IDC_EXEC_HOST_DRIVE), 0);
        EXPECT_EQ(d.GetCheckedRadio(IDC_EXEC_READ), 0);
        EXPECT_EQ(d.GetCheckedRadio(IDC_EXEC_IN), 0);
        EXPECT_EQ(d.GetCheckedRadio(IDC_EXEC_LENGTH_6), 0);
        EXPECT_TRUE(d.IsDlgItemEnabled(IDC_EXEC_DRIVE_NO));
        EXPECT_FALSE(d.IsDlgItemEnabled(IDC_EXEC_BUS));
        EXPECT_FALSE(d.IsDlgItemEnabled(IDC_EXEC_SENSE_LIST));
        for (UINT id : kExecCommandIds) EXPECT_FALSE(d.IsDlgItemEnabled(id));
        // The data list shows 4096 bytes and the sense list 32, at sixteen bytes a line.
        EXPECT_EQ(d.GetItemCount(IDC_EXEC_DATA_LIST), 256);
        EXPECT_EQ(d.GetItemCount(IDC_EXEC_SENSE_LIST), 2);
        EXPECT_EQ(d.GetDlgItemText(IDC_EXEC_BLOCK_COUNT), "1");
        // SCSI mode: the command fields follow the command length.
        d.ClickButton(IDC_EXEC_SCSI);
        EXPECT_FALSE(d.IsDlgItemEnabled(IDC_EXEC_DRIVE_NO));
        EXPECT_TRUE(d.IsDlgItemEnabled(IDC_EXEC_SENSE_LIST));
        const std::pair<UINT, size_t> lengths[] = {
            {IDC_EXEC_LENGTH_6, 6}, {IDC_EXEC_LENGTH_10, 10}, {IDC_EXEC_LENGTH_12, 12}};
        for (auto [button, enabled] : lengths) {
            d.ClickButton(button);
            for (size_t i = 0; i < 12; ++i)
                EXPECT_EQ(d.IsDlgItemEnabled(kExecCommandIds[i]), i < enabled) << enabled << " " << i;
        }
    });
}

TEST_F(ExecCmdDlgTest, DataLinesOfSixteenPrintableBytesShowWhole) {
    // Starts with a fault, so the test also fails if the script ends before the layout is
    // measured.
    std::vector<std::string> faults = {"the dialog did not open"};
    Run([&](CExecCmdDlg& d) {
        Edit(d, 0, "57 *");  // 'W', among the widest characters, in every byte
        // Column 52 is where the characters begin: three offset digits, a blank, and sixteen times
        // three columns of hex.
        ASSERT_EQ(d.GetItemString(IDC_EXEC_DATA_LIST, 0).substr(52), "'WWWWWWWWWWWWWWWW'");
        faults = guitest::DialogLayoutFaults(d, CSize{1280, 1024});
    });
    EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST_F(ExecCmdDlgTest, EditingTheDataBuffer) {
    Run([](CExecCmdDlg& d) {
        Edit(d, 16, "AA 55 *");
        for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(d.m_data[i], i < 0x100 ? 0 : (i % 2 ? 0x55 : 0xAA)) << i;
        EXPECT_EQ(d.GetItemString(IDC_EXEC_DATA_LIST, 16).substr(0, 10), "100 AA 55 ");
        EXPECT_EQ(d.GetItemString(IDC_EXEC_DATA_LIST, 255).substr(0, 10), "FF0 AA 55 ");
        EXPECT_EQ(d.GetCurSel(IDC_EXEC_DATA_LIST), 16) << "the line stays selected";
        // Choosing a line shows its bytes in the edit.
        d.ChooseItem(IDC_EXEC_DATA_LIST, 17);
        EXPECT_EQ(d.GetDlgItemText(IDC_EXEC_DATA_EDIT), "AA 55 AA 55 AA 55 AA 55 AA 55 AA 55 AA 55 AA 55");
    });
    Run([](CExecCmdDlg& d) {
        EXPECT_EQ(d.m_data[0x100], 0) << "a new opening starts clean";
        Edit(d, 16, "AA 55");
        // Without the star only the bytes typed are written, and the other fourteen of the line
        // stay 0.
        for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(d.m_data[i], i == 0x100 ? 0xAA : i == 0x101 ? 0x55 : 0) << i;
        const auto before = d.m_data;
        Edit(d, 3, "-AA 55 *");
        EXPECT_EQ(d.m_data, before) << "text starting with a non-hex character";
        d.SetCurSel(IDC_EXEC_DATA_LIST, -1);
        Edit(d, -1, "11 22 *");
        EXPECT_EQ(d.m_data, before) << "no line selected";
    });
}

TEST_F(ExecCmdDlgTest, InquiryShowsTheDiskAndClearSense) {
    // The journal is emptied so that the entry found below can only come from this dialog.
    ASSERT_TRUE(sim::ClearJournal());
    Run([](CExecCmdDlg& d) {
        // Six-byte INQUIRY to 0:5; the greyed cmd[6] to cmd[11] still travel.
        Scsi(d, 0, 5, {0x12, 0, 0, 0, 36, 0, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB}, 36);
        // A recognisable fill; without it, zeros after the command would not show that Execute
        // clears the sense.
        d.m_sense.fill(0x77);
        d.ClickButton(IDC_EXEC_EXECUTE);
        EXPECT_EQ(d.GetDlgItemText(IDC_EXEC_STATUS), "0");
        EXPECT_EQ(d.GetDlgItemText(IDC_EXEC_INFO), "0");
        // INQUIRY data carries the vendor in bytes 8 to 15 and the product from byte 16, so the
        // vendor ends the first dump line and the product fills the second.
        EXPECT_NE(d.GetItemString(IDC_EXEC_DATA_LIST, 0).find("'........RAIDSIM '"), std::string::npos)
            << d.GetItemString(IDC_EXEC_DATA_LIST, 0);
        EXPECT_NE(d.GetItemString(IDC_EXEC_DATA_LIST, 1).find("'RS-9G2 ULTRA2   '"), std::string::npos);
        EXPECT_EQ(d.m_sense, (std::array<uint8_t, 32>{})) << "a success leaves the sense as cleared";
        EXPECT_EQ(d.GetItemString(IDC_EXEC_SENSE_LIST, 0).substr(0, 7), "000 00 ");
    });
    auto journal = sim::ReadJournal();
    ASSERT_TRUE(journal);
    const sim::JournalEntry* raw = nullptr;
    // Keeps the last matching entry. The pointer refers into the journal read above, which must
    // stay alive while it is used.
    for (const auto& e : *journal)
        if (e.fwClass == 3) raw = &e;
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->service, 2);
    EXPECT_EQ(raw->dataLength, 36u);
    EXPECT_EQ(raw->dataLength2, 18u);
    const size_t body = 28 + 12;
    // Asserted before the indexing below, whose furthest byte is body + 50.
    ASSERT_GE(raw->input.size(), body + 64);
    EXPECT_EQ(raw->input[body + 12 + 3], 0x01) << "data in";
    EXPECT_EQ(raw->input[body + 32], 6) << "command length";
    // All twelve command bytes are in the request although its command length says 6.
    const std::vector<uint8_t> cmd(raw->input.begin() + body + 36, raw->input.begin() + body + 48);
    EXPECT_EQ(cmd, (std::vector<uint8_t>{0x12, 0, 0, 0, 36, 0, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB}));
    EXPECT_EQ(raw->input[body + 48], 5) << "target id";
    EXPECT_EQ(raw->input[body + 50], 0) << "bus";
}

TEST_F(ExecCmdDlgTest, UnknownOperationShowsStatusAndSense) {
    Run([](CExecCmdDlg& d) {
        // 0x28 is READ(10), here for one block, sent with the ten-byte length button.
        Scsi(d, 1, 2, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, 1);
        d.ClickButton(IDC_EXEC_EXECUTE);
        EXPECT_NE(d.GetDlgItemText(IDC_EXEC_STATUS), "0");
        EXPECT_EQ(d.m_status, 2u);
        EXPECT_EQ(d.GetDlgItemText(IDC_EXEC_INFO), "2");
        // Fixed-format sense data, which begins with 0x70, has the sense key in byte 2 and the
        // additional code in byte 12. Key 5 with code 0x20 means an invalid operation code.
        EXPECT_EQ(d.m_sense[2], 5) << "illegal request";
        EXPECT_EQ(d.m_sense[12], 0x20);
        EXPECT_EQ(d.GetItemString(IDC_EXEC_SENSE_LIST, 0).substr(0, 13), "000 70 00 05 ");
        // No device there: -2, no sense.
        Scsi(d, 1, 9, {0, 0, 0, 0, 0, 0}, 0);
        d.ClickButton(IDC_EXEC_EXECUTE);
        // -2 cut to its low 16 bits.
        EXPECT_EQ(d.m_status, 0xFFFEu);
        // A field out of range sends nothing.
        ASSERT_TRUE(sim::ClearJournal());
        d.SetDlgItemText(IDC_EXEC_LUN, "8");
        d.ClickButton(IDC_EXEC_EXECUTE);
        EXPECT_EQ(sim::ReadJournal()->size(), 0u);
    });
    // The two failed commands raised no box, because their outcome goes only into the dialog's
    // fields.
    EXPECT_EQ(boxes_.Boxes().size(), 1u) << "the range message only";
}

TEST_F(ExecCmdDlgTest, HostDriveWriteThenRead) {
    Run([](CExecCmdDlg& d) {
        // Three bytes do not divide the 512-byte block, so the pattern is cut off at its end: byte
        // 511 is 0xFF, since 511 % 3 is 1.
        Edit(d, 0, "C0 FF EE *");
        d.SetDlgItemText(IDC_EXEC_BLOCK_NO, "100");
        d.ClickButton(IDC_EXEC_WRITE);
        d.ClickButton(IDC_EXEC_EXECUTE);
        EXPECT_EQ(d.GetDlgItemText(IDC_EXEC_STATUS), "0");
    });
    // A new dialog starts with an empty buffer and in Read mode, so a match here must have come
    // back from the host drive.
    Run([](CExecCmdDlg& d) {
        d.SetDlgItemText(IDC_EXEC_BLOCK_NO, "100");
        d.ClickButton(IDC_EXEC_EXECUTE);
        EXPECT_EQ(d.GetDlgItemText(IDC_EXEC_STATUS), "0");
        const uint8_t pattern[] = {0xC0, 0xFF, 0xEE};
        for (size_t i = 0; i < 512; ++i) ASSERT_EQ(d.m_data[i], pattern[i % 3]) << i;
        EXPECT_EQ(d.m_data[512], 0) << "one block only";
        // An unknown host drive: the low half of its status.
        d.SetDlgItemText(IDC_EXEC_DRIVE_NO, "200");
        d.ClickButton(IDC_EXEC_EXECUTE);
        EXPECT_EQ(d.GetDlgItemText(IDC_EXEC_STATUS), "9");
        EXPECT_EQ(d.GetDlgItemText(IDC_EXEC_INFO), "0");
    });
}

TEST_F(ExecCmdDlgTest, OtherRecordTypesAreNotSupported) {
    ASSERT_TRUE(sim::ClearJournal());
    std::vector<uint8_t> record(64, 0);
    // The first byte selects the record type. This one is turned down before any request goes out,
    // and the status combines the layer bits with the error code.
    record[0] = 7;
    EXPECT_FALSE(SelectedController->ExecuteCommand(record));
    EXPECT_EQ(SelectedController->status, model::ABS_LAYER_BITS | model::ABS_NOT_SUPPORTED);
    EXPECT_EQ(sim::ReadJournal()->size(), 0u);
}

TEST_F(ExecCmdDlgTest, DataFiles) {
    const std::string dir = root_.Path().string();
    const std::string saved = dir + "/sector.dat", part = dir + "/part.dat";
    FileDialogScript files;
    files.Answer(saved);
    Run([](CExecCmdDlg& d) {
        Edit(d, 0, "5A *");
        d.ClickButton(IDC_EXEC_WRITE_FILE);
    });
    ASSERT_EQ(files.Requests().size(), 1u);
    EXPECT_FALSE(files.Requests()[0].open);
    EXPECT_EQ(files.Requests()[0].filter, "Data Files (*.dat)|*.dat||");
    EXPECT_EQ(files.Requests()[0].defaultExt, "dat");
    EXPECT_EQ(files.Requests()[0].initialName, "sector");
    std::ifstream in(saved, std::ios::binary);
    const std::vector<char> written((std::istreambuf_iterator<char>(in)), {});
    // The file holds the whole 4096-byte buffer, not just the line that was edited.
    EXPECT_EQ(written, std::vector<char>(4096, 0x5A));

    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // dialog reads them.
    std::ofstream(part, std::ios::binary) << "\x01\x02\x03";
    // Answers are used in the order given: this one by the first Read, missing.dat by the second,
    // and full.dat by Write.
    files.Answer(part);
    files.Answer(dir + "/missing.dat");
    // An old file replaced on a disk that takes only 1000 bytes more: it stays as it was.
    const std::string full = dir + "/full.dat";
    std::vector<char> old(4096);
    // Neighbouring bytes differ, so a partly overwritten or shifted file would not compare equal.
    for (size_t i = 0; i < old.size(); ++i) old[i] = char(i * 13);
    std::ofstream(full, std::ios::binary).write(old.data(), std::streamsize(old.size()));
    ASSERT_EQ(::chmod(full.c_str(), 0664), 0);
    files.Answer(full);
    Run([](CExecCmdDlg& d) {
        Edit(d, 0, "EE *");
        d.ClickButton(IDC_EXEC_READ_FILE);
        EXPECT_EQ(d.m_data[0], 1);
        EXPECT_EQ(d.m_data[2], 3);
        EXPECT_EQ(d.m_data[3], 0xEE) << "past a shorter file the bytes keep their values";
        EXPECT_EQ(d.GetItemString(IDC_EXEC_DATA_LIST, 0).substr(0, 16), "000 01 02 03 EE ");
        const auto before = d.m_data;
        d.ClickButton(IDC_EXEC_READ_FILE);
        EXPECT_EQ(d.m_data, before);
        // The limit lives until the script returns, so it affects the Write below but not the two
        // reads before it.
        platform::machine::ScopedFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Active());
        d.ClickButton(IDC_EXEC_WRITE_FILE);
    });
    const auto bytesOf = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(file)), {});
    };
    EXPECT_EQ(bytesOf(full), old) << "the old file byte for byte";
    // One box for the file that could not be read and one for the failed save, in that order.
    ASSERT_EQ(boxes_.Boxes().size(), 2u) << (boxes_.Boxes().empty() ? "" : boxes_.Boxes()[0].text);
    EXPECT_NE(boxes_.Boxes()[0].text.find("missing.dat cannot be used"), std::string::npos) << boxes_.Boxes()[0].text;
    EXPECT_NE(boxes_.Boxes()[1].text.find("Cannot save " + full + " (writing failed): " + std::strerror(EFBIG)),
              std::string::npos)
        << boxes_.Boxes()[1].text;
    // Replaced without the limit, it keeps its mode.
    files.Answer(full);
    Run([](CExecCmdDlg& d) {
        Edit(d, 0, "EE *");
        d.ClickButton(IDC_EXEC_WRITE_FILE);
    });
    EXPECT_EQ(bytesOf(full), std::vector<char>(4096, char(0xEE)));
    struct stat st {};
    ASSERT_EQ(::stat(full.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
}

// Names typed into the toolkit's own dialogs without ".dat" are the .dat files: Write asks
// before it replaces one, Read reads it.
TEST_F(ExecCmdDlgTest, DataFileNamesTypedWithoutTheirExtension) {
    const std::filesystem::path dir = root_.Path();
    std::ofstream(dir / "w1a.dat", std::ios::binary) << "kept";
    std::ofstream(dir / "short.dat", std::ios::binary) << "\x01\x02\x03";
    guitest::ClearQuitRequest();
    guitest::ShownFileDialog kept, replaced, read;
    // The first dialog keeps the default answer, which is No, and only this one agrees to replace
    // the file.
    replaced.replace = true;
    kept.shot = "low_level_io_write_without_extension";
    read.shot = "low_level_io_read_without_extension";
    Run([&](CExecCmdDlg& d) {
        Edit(d, 0, "5A *");
        // Each answer is set just before the click that opens its file dialog. The name is given
        // without its extension.
        guitest::AnswerNextFileDialog((dir / "w1a").string(), &kept);
        d.ClickButton(IDC_EXEC_WRITE_FILE);
        EXPECT_EQ(std::filesystem::file_size(dir / "w1a.dat"), 4u) << "answered No";
        guitest::AnswerNextFileDialog((dir / "w1a").string(), &replaced);
        d.ClickButton(IDC_EXEC_WRITE_FILE);
        guitest::AnswerNextFileDialog((dir / "short").string(), &read);
        d.ClickButton(IDC_EXEC_READ_FILE);
        // The file has three bytes, so the fourth still comes from the edit at the top of the
        // script.
        EXPECT_EQ(d.GetItemString(IDC_EXEC_DATA_LIST, 0).substr(0, 16), "000 01 02 03 5A ");
    });
    EXPECT_EQ(kept.question, "w1a.dat already exists.\nDo you want to replace it?");
    EXPECT_EQ(replaced.question, kept.question);
    EXPECT_EQ(std::filesystem::file_size(dir / "w1a.dat"), 4096u);
    EXPECT_TRUE(read.answered);
    EXPECT_EQ(read.question, "") << "Read found short.dat";
    EXPECT_TRUE(boxes_.Boxes().empty());
}

}  // namespace
}  // namespace guiconsole
