#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "textconsole/con_menu.h"
#include "textconsole/con_prompt.h"
#include "textconsole/dialog_run.h"

namespace textconsole {
namespace {

using testing::DialogFixture;
using namespace platform::console;

const DialogItem kRunItems[] = {{"&Alpha", 10}, {"&Bravo", 11}, {"&Charlie", 12}};
const MenuTemplate kRunMenu{3, 5, 0, " Menu ", " Hint ", kRunItems};
const PromptTemplate kRunPrompt{15, 10, 0, "Name: ", 12};
const char* const kUnusableText = "Error: Unable to create menu !";

class DialogRunTest : public DialogFixture {
protected:
    // Fills the nesting up to its limit; the next dialog object is refused (its message is
    // dismissed here).
    void FillNesting() {
        for (int i = 0; i < kMaxDialogDepth; ++i) held.push_back(std::make_unique<CConMenu>(kRunMenu, true));
        con.PushKey(KEY_ENTER);
    }
    // Whether the M4000 box stood on the screen at a key read from `from` on.
    bool SaidUnusable(size_t from) const { return rec.FirstReadShowing(kUnusableText, from) >= 0; }
    std::vector<std::unique_ptr<CConMenu>> held;
};

TEST_F(DialogRunTest, AnOpenedDialogGivesItsRunAndOneThatCannotBeBuiltSaysSo) {
    {
        CConMenu menu(kRunMenu, true);
        con.PushKey('B');
        const std::optional<DialogResult> r = OpenAndRun(menu, {" Title ", " Keys "}, 10);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->value, 11);
        EXPECT_FALSE(r->ByKey());
        EXPECT_FALSE(SaidUnusable(0));
    }
    FillNesting();
    CConMenu refused(kRunMenu, true);
    const size_t reads = rec.screens.size();
    con.PushKeys({KEY_ENTER, 'B'});  // the first dismisses M4000; the second is never read
    EXPECT_FALSE(OpenAndRun(refused, {}, 10).has_value());
    EXPECT_TRUE(SaidUnusable(reads));
    EXPECT_EQ(con.KeysLeft(), 1u);
    con.ReadKey();
    held.clear();
}

// A run that ends neither in a choice nor by Esc (here by its initial result) is given back,
// or said as M4000 and given as nothing when the opening asks for that.
TEST_F(DialogRunTest, AnUnusableRunIsSaidOnlyWhenAsked) {
    struct Case {
        int ending;
        UnusableRun unusable;
        bool given;
        bool said;
    };
    const Case cases[] = {
        {DIALOG_NOT_USABLE, UnusableRun::Said, false, true},
        {DIALOG_NOT_USABLE, UnusableRun::Returned, true, false},
        {DIALOG_ESC, UnusableRun::Said, true, false},
        {DIALOG_ESC, UnusableRun::Returned, true, false},
        {12, UnusableRun::Said, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        CConMenu menu(kRunMenu, true);
        const size_t reads = rec.screens.size();
        if (c.said) con.PushKey(KEY_ENTER);
        const std::optional<DialogResult> r =
            OpenAndRun(menu, {nullptr, nullptr, c.unusable}, 10, std::span<const int>(), c.ending);
        EXPECT_EQ(r.has_value(), c.given);
        if (r) {
            EXPECT_EQ(r->value, c.ending);
        }
        EXPECT_EQ(SaidUnusable(reads), c.said);
        EXPECT_EQ(con.KeysLeft(), 0u);
    }
}

TEST_F(DialogRunTest, APromptReadsTheTextOrSaysItCannotBeBuilt) {
    {
        CConPrompt prompt(kRunPrompt);
        std::string text = "old";
        con.PushText("new");
        con.PushKey(KEY_ESC);
        EXPECT_FALSE(OpenAndRead(prompt, " Title ", text));
        EXPECT_EQ(text, "old");
    }
    {
        CConPrompt prompt(kRunPrompt);
        std::string text;
        con.PushText("disk1");
        con.PushKey(KEY_ENTER);
        EXPECT_TRUE(OpenAndRead(prompt, nullptr, text));
        EXPECT_EQ(text.substr(0, 5), "disk1");
    }
    EXPECT_FALSE(SaidUnusable(0));
    FillNesting();
    CConPrompt refused(kRunPrompt);
    const size_t reads = rec.screens.size();
    con.PushKey(KEY_ENTER);
    std::string text = "kept";
    EXPECT_FALSE(OpenAndRead(refused, nullptr, text));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(SaidUnusable(reads));
    held.clear();
}

}  // namespace
}  // namespace textconsole
