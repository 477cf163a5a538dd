// CFileDialog without a script: the toolkit's own dialog opens and is answered through its
// widgets, as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gui/file_dialog.h"
#include "platform/gui/tests/framework_fixture.h"

namespace guitest::fixture {
namespace {

namespace fs = std::filesystem;

// Pairs of text and pattern split by '|', with "||" at the end. The tests expect the text halves
// in the dialog's filter list.
constexpr char kFilter[] = "Event log (*.evt)|*.evt|All Files (*.*)|*.*||";

class RealFileDialogTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ClearQuitRequest();
        // The process id keeps test processes running side by side out of each other's directory.
        // TearDown removes it, so the next test in this process starts with an empty one.
        dir_ = fs::temp_directory_path() / ("real-file-dialog-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        FrameworkTest::TearDown();
    }
    fs::path dir_;
};

TEST_F(RealFileDialogTest, SaveAsTakesTheTypedNameWithTheDefaultExtension) {
    CFileDialog dialog(FALSE, "evt", "tezevt.evt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, &Frame());
    dialog.SetTitle("Save As");
    ShownFileDialog shown;
    // Queued first, because DoModal does not return until the dialog is answered. The result in
    // shown is filled in through the pointer, so it has to outlive that call.
    AnswerNextFileDialog((dir_ / "saved").string(), &shown);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The typed path replaces the initial tezevt.evt, and "saved" becomes saved.evt through the
    // default extension.
    EXPECT_EQ(dialog.GetPathName(), (dir_ / "saved.evt").string());
    EXPECT_EQ(dialog.GetFileName(), "saved.evt");
    ASSERT_TRUE(shown.answered);
    EXPECT_TRUE(shown.save);
    EXPECT_EQ(shown.title, "Save As");
    EXPECT_EQ(shown.filters, (std::vector<std::string>{"Event log (*.evt)", "All Files (*.*)"}));
    EXPECT_EQ(shown.name, "tezevt.evt");
}

TEST_F(RealFileDialogTest, OpenTakesAnExistingFileAndEscCancels) {
    // The dialog is opened with OFN_FILEMUSTEXIST, so the file has to be there before the answer
    // names it.
    std::ofstream(dir_ / "events.evt") << "x";
    CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kFilter, &Frame());
    open.SetTitle("Open");
    ShownFileDialog shown;
    AnswerNextFileDialog((dir_ / "events.evt").string(), &shown);
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(open.GetPathName(), (dir_ / "events.evt").string());
    EXPECT_FALSE(shown.save);
    EXPECT_EQ(shown.title, "Open");

    CFileDialog cancelled(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, kFilter, &Frame());
    // Cleared because answered is still true from the first dialog, and the check below would
    // otherwise prove nothing.
    shown = {};
    // An empty answer stands for leaving the dialog with Esc.
    AnswerNextFileDialog("", &shown);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_TRUE(shown.answered);
    EXPECT_EQ(cancelled.GetPathName(), "");
}

// A name typed without its extension names the file with the default extension: the save
// dialogs ask before replacing it, the open dialog finds it.
TEST_F(RealFileDialogTest, ANameWithoutItsExtensionIsTheFileWithTheDefaultExtension) {
    // The field replace is the reply given if the question comes. The field question is the exact
    // text expected, so a question asked where none should be fails the case too.
    struct Case {
        bool open;
        const char* ext;
        const char* filter;
        const char* existing;
        const char* typed;
        bool replace;
        int result;
        const char* question;  // empty: none asked
    };
    const Case cases[] = {
        {false, "dat", "Data Files (*.dat)|*.dat||", "w1a.dat", "w1a", false, IDCANCEL,
         "w1a.dat already exists.\nDo you want to replace it?"},
        {false, "dat", "Data Files (*.dat)|*.dat||", "w1a.dat", "w1a", true, IDOK,
         "w1a.dat already exists.\nDo you want to replace it?"},
        {false, "txt", "Text Files (*.txt)|*.txt||", "info.txt", "info", false, IDCANCEL,
         "info.txt already exists.\nDo you want to replace it?"},
        {false, ".evt", kFilter, "ev.evt", "ev", false, IDCANCEL, "ev.evt already exists.\nDo you want to replace it?"},
        {false, "evt", kFilter, "ev.evt", "new", false, IDOK, ""},
        {true, "dat", "Data Files (*.dat)|*.dat||", "short.dat", "short", false, IDOK, ""},
        {true, "evt", kFilter, "one.evt", "one", false, IDOK, ""},
    };
    // Each case starts with one existing file. Typing w1a beside w1a.dat asks, and the reply
    // decides between IDCANCEL and IDOK; typing new beside ev.evt means new.evt, which is not
    // there, so nothing is asked.
    for (const Case& k : cases) {
        const std::string trace = std::string(k.open ? "open " : "save ") + k.typed + " beside " + k.existing;
        std::ofstream(dir_ / k.existing) << "kept";
        CFileDialog dialog(k.open ? TRUE : FALSE, k.ext, nullptr,
                           OFN_HIDEREADONLY | (k.open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT), k.filter, &Frame());
        ShownFileDialog shown;
        shown.replace = k.replace;
        AnswerNextFileDialog((dir_ / k.typed).string(), &shown);
        EXPECT_EQ(dialog.DoModal(), k.result) << trace;
        EXPECT_EQ(shown.question, k.question) << trace;
        // The default extension may be given with or without its dot: evt and .evt both become
        // .evt here, so the expected path gets a single dot.
        const std::string ext = k.ext[0] == '.' ? k.ext : std::string(".") + k.ext;
        if (k.result == IDOK) {
            EXPECT_EQ(dialog.GetPathName(), (dir_ / (std::string(k.typed) + ext)).string()) << trace;
        }
        // Removed so that the next case finds no file but its own; the first two cases even use
        // the same name.
        fs::remove(dir_ / k.existing);
    }
}

// A save dialog starts from the name as the program gives it, even where its extension is not
// the first filter's in letter case or at all: Enter keeps that file.
TEST_F(RealFileDialogTest, ASaveDialogStartsFromTheNameAsGiven) {
    struct Case {
        const char* ext;
        const char* name;
        const char* filter;
    };
    const Case cases[] = {
        {"LOG", "mavrel.log", "Log Files(*.LOG)|*.LOG||"},
        {"LOG", "events.txt", "Log Files(*.LOG)|*.LOG||"},
        {"evt", "tezevt.evt", kFilter},
        {"txt", "noxsave", "Text Files (*.txt)|*.txt||"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The whole path goes in, but the dialog is expected to show the file name alone. The name
        // noxsave stays as it is: the default extension txt is not added to the starting name.
        CFileDialog dialog(FALSE, k.ext, (dir_ / k.name).string().c_str(), OFN_HIDEREADONLY, k.filter, &Frame());
        ShownFileDialog shown;
        AnswerNextFileDialog("", &shown);
        // Cancelled on purpose: the check is on the name shown at the start, not on a resulting
        // path.
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        ASSERT_TRUE(shown.answered);
        EXPECT_EQ(shown.name, k.name);
    }
}

// Every file dialog of the consoles and the notifier, with the filter its command passes:
// the user reads each file type as the program wrote it, the pattern not added again.
TEST_F(RealFileDialogTest, EachFilterShowsItsTextOnce) {
    struct Case {
        const char* shot;
        bool open;
        const char* title;
        const char* filter;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"file_save_information", false, "", "Text Files (*.txt)|*.txt||", {"Text Files (*.txt)"}},
        {"file_events_open",
         true,
         "",
         "Event log (*.evt)|*.evt|All Files (*.*)|*.*||",
         {"Event log (*.evt)", "All Files (*.*)"}},
        {"file_events_save_as",
         false,
         "Save As",
         "Event log (*.evt)|*.evt|All Files (*.*)|*.*||",
         {"Event log (*.evt)", "All Files (*.*)"}},
        {"file_low_level_io_read", true, "", "Data Files (*.dat)|*.dat||", {"Data Files (*.dat)"}},
        {"file_low_level_io_write", false, "", "Data Files (*.dat)|*.dat||", {"Data Files (*.dat)"}},
        {"file_firmware_image", true, "", "Firmware Files (TEZ_RPFW.*)|TEZ_RPFW.*||", {"Firmware Files (TEZ_RPFW.*)"}},
        {"file_mavrel_log", false, "Log File Name", "Log Files(*.LOG)|*.LOG||", {"Log Files(*.LOG)"}},
    };
    for (const Case& k : cases) {
        CFileDialog dialog(k.open ? TRUE : FALSE, nullptr, nullptr, OFN_HIDEREADONLY, k.filter, &Frame());
        dialog.SetTitle(k.title);
        ShownFileDialog shown;
        shown.shot = k.shot;
        AnswerNextFileDialog("", &shown);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << k.shot;
        // Fatal, since the filters mean nothing if the dialog was never answered. The message
        // carries the case's own name because several cases have the same title.
        ASSERT_TRUE(shown.answered) << k.shot;
        // Compared in order and in number, so a pattern added again, as in "Text Files (*.txt)
        // (*.txt)", fails.
        EXPECT_EQ(shown.filters, k.shown) << k.shot;
    }
}

}  // namespace
}  // namespace guitest::fixture
