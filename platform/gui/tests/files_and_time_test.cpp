/*
 * Checks file opening, archiving, file dialogs, and time and string formatting. The file tests
 * work on real files under a ScopedMachineRoot and compare what the framework reports with what
 * the standard library or stat sees on disk. The dialog test needs no user: answers are queued
 * first, each DoModal takes the next one, and the recorded requests are inspected afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/gui/file.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/time_text.h"
#include "platform/machine/test_root.h"

namespace {

TEST(FileTest, ShareModesAsLocks) {
    platform::machine::ScopedMachineRoot root;
    const std::string path = (root.Path() / "tezevt.tmp").string();
    std::ofstream(path) << "x";
    struct Case {
        unsigned first;
        unsigned second;
        bool secondOpens;
    };
    // Exclusive sharing depends on the access asked for: after a writer it keeps a reader out, but
    // after a reader a second reader that denies nothing still gets in.
    const Case cases[] = {
        {CFile::modeRead | CFile::shareDenyWrite, CFile::modeRead | CFile::shareDenyWrite, true},
        {CFile::modeRead | CFile::shareDenyWrite, CFile::modeWrite, false},
        {CFile::modeWrite | CFile::shareExclusive, CFile::modeRead | CFile::shareDenyWrite, false},
        {CFile::modeRead | CFile::shareExclusive, CFile::modeRead | CFile::shareDenyNone, true},
        {CFile::modeRead | CFile::shareDenyNone, CFile::modeWrite, true},
    };
    // The second open is tried while the first handle is held. Both handles live inside the loop,
    // so one row's locks are gone before the next row starts.
    for (const Case& c : cases) {
        CFile first;
        CFile second;
        ASSERT_TRUE(first.Open(path, c.first));
        std::string error;
        EXPECT_EQ(second.Open(path, c.second, &error), c.secondOpens) << c.first << " then " << c.second;
        if (!c.secondOpens) {
            EXPECT_EQ(error, "sharing violation");
        }
    }
    // A refused create does not empty the file it could not have.
    CFile holder;
    ASSERT_TRUE(holder.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    CFile creator;
    EXPECT_FALSE(creator.Open(path, CFile::modeCreate | CFile::modeWrite));
    // The file still holds the one byte written at the top; emptying it before the lock check
    // would give 0.
    EXPECT_EQ(holder.GetLength(), 1);
    CFile missing;
    EXPECT_FALSE(missing.Open((root.Path() / "none").string(), CFile::modeRead));
}

// A file a create makes has the usual mode under the umask (the event log the events window
// keeps, for one).
TEST(FileTest, ACreatedFileHasTheUsualModeUnderTheUmask) {
    platform::machine::ScopedMachineRoot root;
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        const std::string path = (root.Path() / ("new" + std::to_string(mask))).string();
        // The umask belongs to the whole process, so it is put back before the first assertion,
        // which could leave the test early.
        const mode_t saved = ::umask(mask);
        CFile file;
        const bool opened = file.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        ::umask(saved);
        ASSERT_TRUE(opened);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // 022 turns 0666 into 0644, and 077 turns it into 0600.
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << path;
    }
}

TEST(FileTest, ArchiveRoundTripIsLittleEndianAndStopsAtTheEnd) {
    platform::machine::ScopedMachineRoot root;
    const std::string path = (root.Path() / "a.evt").string();
    {
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
        // Declared after the file, the archive is destroyed before it; both are gone when the
        // block ends, before the bytes are read back.
        CArchive ar(&file, CArchive::store);
        EXPECT_TRUE(ar.IsStoring());
        ASSERT_TRUE(ar.WriteU32(0x11223344));
        ASSERT_TRUE(ar.WriteU16(0xA1B2));
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("\x44\x33\x22\x11\xB2\xA1", 6));
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    CArchive ar(&file, CArchive::load);
    uint32_t a = 0;
    uint16_t b = 0;
    ASSERT_TRUE(ar.ReadU32(&a));
    ASSERT_TRUE(ar.ReadU16(&b));
    EXPECT_EQ(a, 0x11223344u);
    EXPECT_EQ(b, 0xA1B2);
    // The two reads above used all 4 + 2 = 6 bytes, so nothing is left for a third.
    EXPECT_FALSE(ar.ReadU16(&b)) << "a truncated record is not read";
}

TEST(FileDialogTest, ScriptedAnswersAndTheDefaultExtension) {
    FileDialogScript script;
    script.Answer("/tmp/x/events");
    script.Answer("/tmp/x/old.evt");
    const char* filter = "Event log (*.evt)|*.evt||";
    // The scripted answer has no extension, so the default one is added without doubling its dot:
    // events becomes events.evt.
    CFileDialog save(FALSE, ".evt", "tezevt", OFN_OVERWRITEPROMPT, filter);
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), "/tmp/x/events.evt");
    EXPECT_EQ(save.GetFileName(), "events.evt");
    EXPECT_EQ(save.GetFileExt(), "evt");
    CFileDialog open(TRUE, "evt", nullptr, OFN_FILEMUSTEXIST, filter);
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(open.GetPathName(), "/tmp/x/old.evt");
    // Both answers are used up, so this dialog ends as cancelled, yet its request is still
    // recorded as the third.
    CFileDialog cancelled(TRUE, nullptr, nullptr, 0, filter);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    ASSERT_EQ(script.Requests().size(), 3u);
    EXPECT_FALSE(script.Requests()[0].open);
    EXPECT_EQ(script.Requests()[0].initialName, "tezevt");
    EXPECT_TRUE(script.Requests()[1].open);
    EXPECT_EQ(QtFilterOf(filter), "Event log (*.evt) (*.evt)");
    EXPECT_EQ(QtFilterOf("Raw data (*.dat)|*.dat|All files (*.*)|*.*||"),
              "Raw data (*.dat) (*.dat);;All files (*.*) (*.*)");
    EXPECT_EQ(QtFilterOf("broken|"), "");  // a name without patterns filters nothing
    EXPECT_EQ(QtFilterOf(""), "");
}

TEST(TimeTextTest, InjectableClockAndBoundedFormat) {
    SetClockHook([] { return time_t(1000000000); });
    EXPECT_EQ(CTime::GetCurrentTime().GetTime(), 1000000000);
    // A null hook brings the real clock back; left set, the fixed time would leak into later
    // tests.
    SetClockHook(nullptr);
    EXPECT_GT(CTime::GetCurrentTime().GetTime(), 1000000000);
    const CTime t(2001, 2, 3, 4, 5, 6);
    EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S"), "2001-02-03 04:05:06");
    EXPECT_EQ(t.GetMonth(), 2);

    CString s;
    // %2d pads 2 with a space, hence the double space; %02d makes 4 into 04 and %03X makes 0x12
    // into 012.
    s.Format("Firmware %2d.%02d.%02d-%c%03X", 2, 31, 4, 'B', 0x12);
    EXPECT_EQ(s, "Firmware  2.31.04-B012");
    CString big;
    big.Format("%s", std::string(CString::kMaxFormat + 100, 'a').c_str());
    EXPECT_EQ(big.size(), CString::kMaxFormat);
}

}  // namespace
