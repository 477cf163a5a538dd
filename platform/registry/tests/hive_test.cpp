/*
 * Checks the text form of a hive and the access decision made from a key's entries, all in memory.
 * The text tests go through a parser that yields a flat list of keys and a builder that makes a
 * tree of them, then compare the tree, its formatted text or the error message. The access tests
 * call AccessGranted directly with hand-made identities, so their results do not depend on the
 * user running them.
 */
#include "platform/registry/hive.h"

#include <gtest/gtest.h>

namespace reg = platform::registry;

namespace {

std::string Header() { return std::string(reg::kHiveHeader) + "\n"; }

// Runs both stages and stops at the first that fails, so a refusal can come from the line syntax
// or from the way the keys fit together. Both stages report through the same error string. The
// tree is built for HKEY_LOCAL_MACHINE, which makes a key of another root an error here.
bool ParseHive(const std::string& text, reg::HiveKey& hive, std::string& error) {
    std::vector<reg::ParsedKey> keys;
    return reg::ParseRegistryText(text, reg::ParseOptions{}, keys, error) &&
           reg::BuildHive(reg::RootKey::LocalMachine, keys, hive, error);
}

TEST(HiveText, FormatThenParseKeepsEveryValueTypeAndSecurity) {
    reg::HiveKey root;
    root.security.owner = 7;
    // Brackets inside the name check that a key line is not cut at the first "]". The differing
    // owners, 7 and 8, show whether each key keeps its own.
    auto& svc = root.AddSubKey("SYSTEM", 7).AddSubKey("Ombrix ]odd[", 8);
    svc.security.hasOwnList = true;
    svc.security.entries = {{false, reg::TrusteeKind::User, 8, reg::RIGHT_WRITE},
                            {true, reg::TrusteeKind::Group, 9, reg::RIGHT_READ | reg::RIGHT_DELETE},
                            {true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_READ | reg::RIGHT_CHANGE_ACL},
                            {true, reg::TrusteeKind::Everyone, 0, reg::RIGHT_ALL}};
    // Mixes what the quoting has to carry: quotes, backslashes, a tab, the control bytes 0x01 and
    // 0x7f, and a two-byte UTF-8 character.
    svc.SetValue("Path", reg::RegValue::Sz("\"C:\\a b\\x.exe\" -x\t\"q\"\x01\x7f\xc3\xa9"));
    svc.SetValue("Expand", reg::RegValue::ExpandSz("%SystemRoot%\\y"));
    svc.SetValue("List", reg::RegValue::MultiSz({"one", "two words", "line\nbreak"}));
    // A list of no strings is valid, unlike a list with an empty string between others, which the
    // malformed cases below expect to be refused.
    svc.SetValue("Empty", reg::RegValue::MultiSz({}));
    // The empty name is a legal value name, and 0xFFFFFFFF is the largest number a dword holds.
    svc.SetValue("", reg::RegValue::Dword(0xFFFFFFFFu));
    std::string text = reg::FormatHive(reg::RootKey::LocalMachine, root);

    reg::HiveKey back;
    std::string error;
    ASSERT_TRUE(ParseHive(text, back, error)) << error << "\n" << text;
    // Equal text alone could hide something the formatter drops both times, so the fields are
    // compared with the original tree as well.
    EXPECT_EQ(reg::FormatHive(reg::RootKey::LocalMachine, back), text);
    const reg::HiveKey* k = back.FindSubKey("system")->FindSubKey("OMBRIX ]ODD[");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->security, svc.security);
    ASSERT_EQ(k->values.size(), svc.values.size());
    // Comparing by index also requires the values to come back in the order they were set.
    for (size_t i = 0; i < k->values.size(); ++i) {
        EXPECT_EQ(k->values[i].first, svc.values[i].first);
        EXPECT_TRUE(k->values[i].second == svc.values[i].second) << k->values[i].first;
    }
}

TEST(HiveText, SubkeysAreOrderedWithoutRegardToCase) {
    reg::HiveKey root;
    // A plain byte comparison would put "ALPHA2" before "Alpha", because 'L' sorts below 'l'.
    // Without regard to case the first five letters tie and the shorter name comes first.
    for (const char* n : {"beta", "Alpha", "gamma", "ALPHA2"}) root.AddSubKey(n, 0);
    std::vector<std::string> names;
    for (const auto& k : root.subkeys) names.push_back(k->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma"}));
    EXPECT_NE(root.FindSubKey("GAMMA"), nullptr);
    EXPECT_TRUE(root.RemoveSubKey("BETA"));
    EXPECT_EQ(root.FindSubKey("beta"), nullptr);
}

struct MalformedCase {
    const char* what;
    std::string text;
    const char* expect;  // a part of the error text
};

TEST(HiveText, MalformedTextsAreRefusedWithTheLine) {
    const std::string H = Header();
    const std::string R = "[HKEY_LOCAL_MACHINE]\n";
    // The expected fragments tell apart errors that look alike: "\x4" is a broken escape, while
    // "\x00" is a well-formed escape whose value breaks the limits. 0x100000000 is one more than a
    // dword holds. The case with a raw NUL passes the length 14, since a string built from the
    // bare literal would end at the NUL and lose the closing quote and line end.
    std::vector<MalformedCase> cases = {
        {"no header", R, "header"},
        {"empty file", "", "header"},
        {"value before any key", H + "\"a\" = dword 1\n", "line 2"},
        {"unterminated string", H + R + "\"a\" = sz \"abc\n", "unterminated"},
        {"bad escape", H + R + "\"a\" = sz \"\\q\"\n", "escape"},
        {"short hex escape", H + R + "\"a\" = sz \"\\x4\"\n", "escape"},
        {"NUL through an escape", H + R + "\"a\" = sz \"a\\x00b\"\n", "limits"},
        {"empty string inside a multi-string", H + R + "\"a\" = multi_sz \"x\" \"\" \"y\"\n", "limits"},
        {"raw control character", H + R + "\"a\" = sz \"a\x01\"\n", "control"},
        {"NUL byte in a line", H + R + std::string("\"a\" = sz \"a\0\"\n", 14), "NUL"},
        {"unknown type", H + R + "\"a\" = binary 00\n", "type"},
        {"dword overflow", H + R + "\"a\" = dword 0x100000000\n", "dword"},
        {"dword garbage", H + R + "\"a\" = dword 12ab\n", "dword"},
        {"text after the value", H + R + "\"a\" = dword 1 2\n", "after"},
        {"missing equals", H + R + "\"a\" dword 1\n", "'='"},
        {"duplicate value, other case", H + R + "\"a\" = dword 1\n\"A\" = dword 2\n", "twice"},
        {"unknown root", H + "[HKEY_NOWHERE\\x]\n", "root"},
        {"unclosed key line", H + "[HKEY_LOCAL_MACHINE\\x\n", "']'"},
        {"empty name in path", H + R + "[HKEY_LOCAL_MACHINE\\a\\\\b]\n", "path"},
        {"trailing backslash", H + R + "[HKEY_LOCAL_MACHINE\\]\n", "path"},
        {"name too long", H + R + "[HKEY_LOCAL_MACHINE\\" + std::string(256, 'k') + "]\n", "path"},
        {"orphan key", H + R + "[HKEY_LOCAL_MACHINE\\a\\b]\n", "parent"},
        {"duplicate key", H + R + "[HKEY_LOCAL_MACHINE\\a]\n[HKEY_LOCAL_MACHINE\\A]\n", "twice"},
        {"root not first", H + "[HKEY_LOCAL_MACHINE\\a]\n", "root key must come first"},
        {"no root at all", H, "no root"},
        {"other root in this hive", H + R + "[HKEY_CURRENT_USER]\n", "another root"},
        {"entry before @acl", H + R + "@allow everyone r\n", "before @acl"},
        {"bad rights", H + R + "@acl\n@allow everyone rx\n", "rights"},
        {"bad trustee", H + R + "@acl\n@allow somebody 1 r\n", "trustee"},
        {"administrators without rights", H + R + "@acl\n@allow administrators\n", "rights"},
        {"administrators with a number", H + R + "@acl\n@allow administrators 0 r\n", "rights"},
        {"administrators misspelt", H + R + "@acl\n@allow Administrators r\n", "trustee"},
        {"second owner", H + R + "@owner 1\n@owner 2\n", "second"},
        {"unknown @ line", H + R + "@sacl\n", "unknown"},
    };
    // A fresh error string for each case keeps an earlier message from satisfying a later check.
    for (const auto& c : cases) {
        reg::HiveKey hive;
        std::string error;
        EXPECT_FALSE(ParseHive(c.text, hive, error)) << c.what;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.what << ": " << error;
    }
}

// Neither text has a header line; the false option lets parsing go on to the limits instead of
// stopping there.
TEST(HiveText, BoundsAreChecked) {
    std::vector<reg::ParsedKey> keys;
    std::string error;
    std::string deep = "[HKEY_LOCAL_MACHINE";
    // The "<=" is deliberate: it appends kMaxKeyDepth + 1 names, one level too many.
    for (size_t i = 0; i <= reg::kMaxKeyDepth; ++i) deep += "\\k";
    deep += "]\n";
    EXPECT_FALSE(reg::ParseRegistryText(deep, {false}, keys, error));
    // One byte over the limit. The check for "longer" makes sure this limit, and no other error,
    // refused the text.
    std::string big = "[HKLM]\n\"a\" = sz \"" + std::string(reg::kMaxStringBytes + 1, 'x') + "\"\n";
    EXPECT_FALSE(reg::ParseRegistryText(big, {false}, keys, error));
    EXPECT_NE(error.find("longer"), std::string::npos) << error;
}

TEST(HiveText, CommentsBlankLinesAndCrLfAreAccepted) {
    // Also covers a comment ahead of the header, the short root name HKLM and spaces before a
    // value line.
    std::string text = "# a comment\r\n" + Header() + "\r\n[HKLM]\r\n  \"a\" = dword 5\r\n";
    reg::HiveKey hive;
    std::string error;
    ASSERT_TRUE(ParseHive(text, hive, error)) << error;
    ASSERT_NE(hive.FindValue("A"), nullptr);
    EXPECT_EQ(hive.FindValue("A")->dword, 5u);
}

// Entries are taken in order, and for each wanted right the first one that matches the identity
// and names that right decides. A right that no entry decides is denied, and the request succeeds
// only if every wanted right is granted. With READ allowed to user 100 and WRITE to group 10,
// asking for both succeeds; with the first entry alone it fails.
TEST(KeyAccess, FirstMatchingEntryDecidesEachRight) {
    // User 100 in groups 10 and 20, not an administrator.
    reg::Identity me{100, {10, 20}, false, {}};
    using E = reg::AccessEntry;
    struct Case {
        const char* what;
        std::vector<E> entries;
        // Mostly 1, a different user, so that ownership cannot be what grants the right. Only the
        // owner case uses 100, and there an empty list still allows changing the list.
        uint32_t owner;
        uint8_t wanted;
        bool granted;
    } cases[] = {
        {"empty list denies", {}, 1, reg::RIGHT_READ, false},
        {"empty list still lets the owner change it", {}, 100, reg::RIGHT_CHANGE_ACL, true},
        {"everyone allowed", {{true, reg::TrusteeKind::Everyone, 0, reg::RIGHT_ALL}}, 1, reg::RIGHT_WRITE, true},
        {"deny before allow",
         {{false, reg::TrusteeKind::User, 100, reg::RIGHT_READ}, {true, reg::TrusteeKind::Everyone, 0, reg::RIGHT_ALL}},
         1,
         reg::RIGHT_READ,
         false},
        {"deny of one right leaves the others",
         {{false, reg::TrusteeKind::User, 100, reg::RIGHT_WRITE},
          {true, reg::TrusteeKind::Everyone, 0, reg::RIGHT_ALL}},
         1,
         reg::RIGHT_READ,
         true},
        {"allow before deny",
         {{true, reg::TrusteeKind::Group, 20, reg::RIGHT_READ}, {false, reg::TrusteeKind::Everyone, 0, reg::RIGHT_ALL}},
         1,
         reg::RIGHT_READ,
         true},
        {"entry of another user", {{true, reg::TrusteeKind::User, 101, reg::RIGHT_ALL}}, 1, reg::RIGHT_READ, false},
        {"group not held", {{true, reg::TrusteeKind::Group, 30, reg::RIGHT_ALL}}, 1, reg::RIGHT_READ, false},
        {"two rights from two entries",
         {{true, reg::TrusteeKind::User, 100, reg::RIGHT_READ}, {true, reg::TrusteeKind::Group, 10, reg::RIGHT_WRITE}},
         1,
         reg::RIGHT_READ | reg::RIGHT_WRITE,
         true},
        {"one of two rights missing",
         {{true, reg::TrusteeKind::User, 100, reg::RIGHT_READ}},
         1,
         reg::RIGHT_READ | reg::RIGHT_WRITE,
         false},
        {"asking nothing", {}, 1, 0, true},
    };
    for (const auto& c : cases) EXPECT_EQ(reg::AccessGranted(c.entries, c.owner, me, c.wanted), c.granted) << c.what;
}

TEST(KeyAccess, AdministratorsEntriesNameMembersOnly) {
    using E = reg::AccessEntry;
    const std::vector<E> entries = {
        {true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_READ | reg::RIGHT_CHANGE_ACL}};
    // Membership comes from the third field, not from the ids: user 100 is a member here.
    reg::Identity admin{100, {10}, true, {}};
    reg::Identity other{0, {0}, false, {}};  // uid and gid 0 alone make no administrator here
    EXPECT_TRUE(reg::AccessGranted(entries, 1, admin, reg::RIGHT_READ | reg::RIGHT_CHANGE_ACL));
    EXPECT_FALSE(reg::AccessGranted(entries, 1, admin, reg::RIGHT_DELETE));
    EXPECT_FALSE(reg::AccessGranted(entries, 1, other, reg::RIGHT_READ));
    // The denial stops the administrator before the Everyone entry is reached for WRITE; the other
    // user does not match it and gets the right from Everyone.
    const std::vector<E> denied = {{false, reg::TrusteeKind::Administrators, 0, reg::RIGHT_WRITE},
                                   {true, reg::TrusteeKind::Everyone, 0, reg::RIGHT_ALL}};
    EXPECT_FALSE(reg::AccessGranted(denied, 1, admin, reg::RIGHT_WRITE));
    EXPECT_TRUE(reg::AccessGranted(denied, 1, other, reg::RIGHT_WRITE));
}

}  // namespace
