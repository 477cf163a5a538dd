// Names typed in the name dialogs are UTF-8 from the keyboard to the inbox and the mail
// header: nothing converts them a second time. Event texts (code page 1252) are converted once.
#include "notifier/tests/notifier_fixture.h"

#include "notifier/name_list_dlg.h"
#include "platform/os/ansi_code_page.h"

namespace notifier::testing {
namespace {

struct TypedName {
    const char* what;
    std::string name;
};

// In code page 1252's upper half, in its 0x80 to 0x9F block, beyond it, and beyond UTF-16's
// first plane.
const TypedName kNames[] = {
    {"upper half", "M\xC3\xBCller"},
    {"0x80 block", "\xC5\x92laf"},
    {"beyond 1252", "\xC5\x81ukasz"},
    {"CJK", "\xE5\xB1\xB1\xE7\x94\xB0"},
    {"outside the first plane", "ws\xF0\x9F\x98\x80"},
};

class NamesBeyondAsciiTest : public NotifierTest {
protected:
    void SetUp() override {
        NotifierTest::SetUp();
        Write("win.ini", "[Mail]\nMAPI=1\n");
        NotifierSettings s;
        s.log = false;
        WriteSettings(s);
        ASSERT_TRUE(Start());
    }
    // Settings: network output and mail on, the names typed into both name dialogs.
    void TypeNames(const std::vector<std::string>& names) {
        auto type = [names](UINT combo, UINT add) {
            return [names, combo, add](CDialog& d) {
                for (const std::string& n : names) {
                    d.SetDlgItemText(combo, n);
                    d.ClickButton(add);
                }
                DialogDriver::PressOK(d);
            };
        };
        dialogs_.Expect([](CDialog& d) {
            d.CheckDlgButton(IDC_REMOTE_SYSTEM, 1);
            d.CheckDlgButton(IDC_MAIL, 1);
            DialogDriver::PressOK(d);
        });
        dialogs_.Expect(type(IDC_WORKSTATION_NAMES, IDC_WORKSTATION_ADD));
        dialogs_.Expect(type(IDC_RECIPIENT_NAMES, IDC_RECIPIENT_ADD));
        window_->SendCommand(IDM_SETTINGS);
        ASSERT_TRUE(dialogs_.Unexpected().empty());
    }
};

TEST_F(NamesBeyondAsciiTest, MessagesAndMailGoToTheNameAsTyped) {
    std::vector<std::string> names;
    for (const TypedName& n : kNames) names.push_back(n.name);
    TypeNames(names);
    // Stored as typed.
    EXPECT_EQ(ReadNotifierSettings().workstations, names);
    EXPECT_EQ(ReadNotifierSettings().recipients, names);
    const std::string cnf = Read(kSettingsFileName);
    for (const std::string& n : names) EXPECT_EQ(Count(cnf, n + '\0'), 2u) << n;

    Inject(
        "L\xFC"
        "fter 2 steht \x80");  // code page 1252
    Tick();
    const std::string text =
        "Adapter 0, L\xC3\xBC"
        "fter 2 steht \xE2\x82\xAC";
    for (const TypedName& n : kNames) {
        SCOPED_TRACE(n.what);
        const auto inbox = Inbox(n.name);
        ASSERT_EQ(inbox.size(), 1u);
        EXPECT_EQ(inbox[0].text, text);
        // The name converted once more would be another inbox.
        EXPECT_FALSE(fs::exists(platform::messenger::InboxPath(platform::os::AnsiToUtf8(n.name))));
    }
    const auto mails = Outbox();
    ASSERT_EQ(mails.size(), names.size());
    std::string all;
    for (const std::string& m : mails) all += m;
    for (const TypedName& n : kNames) {
        EXPECT_EQ(Count(all, "\r\nTo: " + n.name + "@localhost\r\n"), 1u) << n.what << "\n" << all;
        EXPECT_EQ(Count(all, platform::os::AnsiToUtf8(n.name)), 0u) << n.what;
    }
    EXPECT_EQ(Count(all, "\r\n" + text + "\r\n"), names.size());
    // The box shows the text once converted too.
    Deliver();
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text.substr(25), text);
}

TEST_F(NamesBeyondAsciiTest, ACutNeverSplitsACharacter) {
    // 150 two-byte characters: the 199-byte field keeps 99 of them. A workstation name goes out
    // cut to 127 UTF-16 characters and an event text to 199, never half a surrogate pair.
    std::string longName;
    for (int i = 0; i < 150; ++i) longName += "\xC3\xBC";
    const std::string pairAtTheCut = std::string(126, 'a') + "\xF0\x9F\x98\x80";
    TypeNames({longName, pairAtTheCut});
    const auto& stored = window_->Settings().workstations;
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], longName.substr(0, 198));
    EXPECT_EQ(stored[1], pairAtTheCut);
    std::string euros;
    for (int i = 0; i < 250; ++i) euros += '\x80';
    Inject(euros);
    Tick();
    const auto inbox = Inbox(stored[0]);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].bytes, 2u * 199u);
    EXPECT_EQ(
        inbox[0].text, "Adapter 0, " + [] {
            std::string e;
            for (int i = 0; i < 188; ++i) e += "\xE2\x82\xAC";
            return e;
        }());
    EXPECT_EQ(Inbox(std::string(126, 'a')).size(), 1u) << "the pair the cut would split is left out whole";
    // The popup keeps 199 characters of time stamp and text.
    Deliver();
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    const std::string& box = boxes_.Boxes()[0].text;
    EXPECT_EQ(box.substr(25, 11), "Adapter 0, ");
    EXPECT_EQ(box.size(), 25u + 11u + 3u * (199u - 36u));
}

// Delete ignores letter case for every letter, in both name dialogs: the first name that
// begins with the text in any case goes, and only that one.
TEST_F(NamesBeyondAsciiTest, DeleteIgnoresTheCaseOfEveryLetter) {
    const std::vector<std::string> names = {"M\xC3\xBCller",
                                            "\xC3\x9C"
                                            "BER-1",
                                            "\xC3\x9C"
                                            "ber-2",
                                            "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "other"};
    struct Case {
        const char* typed;
        std::vector<std::string> kept;
    } cases[] = {
        {"\xC3\xBC"
         "ber",
         {names[0], names[2], names[3], names[4]}},                              // über: ÜBER-1 goes
        {"M\xC3\x9CL", {names[1], names[2], names[3], names[4]}},                // MÜL: Müller goes
        {"\xCE\xA3\xCE\x9F\xCE\xA6", {names[0], names[1], names[2], names[4]}},  // ΣΟΦ: σοφία goes
        {"mul", names},                                                          // u is not ü
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        for (bool recipients : {false, true}) {
            const UINT combo = recipients ? IDC_RECIPIENT_NAMES : IDC_WORKSTATION_NAMES;
            std::vector<std::string> list = names;
            dialogs_.Expect([&](CDialog& d) {
                d.SetDlgItemText(combo, c.typed);
                d.ClickButton(recipients ? IDC_RECIPIENT_DELETE : IDC_WORKSTATION_DELETE);
                DialogDriver::PressOK(d);
            });
            if (recipients) RecipientsDlgProc(list, window_.get());
            else WorkstationsDlgProc(list, window_.get());
            ASSERT_TRUE(dialogs_.Unexpected().empty());
            EXPECT_EQ(list, c.kept) << (recipients ? "recipients" : "workstations");
        }
    }
}

}  // namespace
}  // namespace notifier::testing
