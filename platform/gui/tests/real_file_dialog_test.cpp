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

constexpr char kFilter[] = "Event log (*.evt)|*.evt|All Files (*.*)|*.*||";

class RealFileDialogTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ClearQuitRequest();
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
    AnswerNextFileDialog((dir_ / "saved").string(), &shown);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), (dir_ / "saved.evt").string());
    EXPECT_EQ(dialog.GetFileName(), "saved.evt");
    ASSERT_TRUE(shown.answered);
    EXPECT_TRUE(shown.save);
    EXPECT_EQ(shown.title, "Save As");
    EXPECT_EQ(shown.filters, (std::vector<std::string>{"Event log (*.evt) (*.evt)", "All Files (*.*) (*.*)"}));
    EXPECT_EQ(shown.name, "tezevt.evt");
}

TEST_F(RealFileDialogTest, OpenTakesAnExistingFileAndEscCancels) {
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
    shown = {};
    AnswerNextFileDialog("", &shown);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_TRUE(shown.answered);
    EXPECT_EQ(cancelled.GetPathName(), "");
}

}  // namespace
}  // namespace guitest::fixture
