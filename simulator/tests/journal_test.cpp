/*
 * Tests the journal at two levels: the text line that one entry is encoded to and decoded from,
 * and the files that a Journal appends to, reads, clears and rotates. Sample() supplies a filled
 * entry; in the file tests Append puts the next number into its sequence, and the tests check that
 * number. Several Journal objects on one path act as separate processes, so the numbering has to
 * come from the files and not from what one object remembers. The JournalFiles fixture also counts
 * lines on disk, which shows the rotation that Read alone would hide.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>

#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "simulator/journal.h"

namespace {

using namespace sim;

// The expected text in FieldsInTheirOrder is spelled out from these values, so a change here must
// be made there too.
JournalEntry Sample() {
    JournalEntry e;
    e.sequence = 7;
    e.time = 1700000000;
    e.kind = EntryKind::Control;
    e.device = "\\\\.\\Scsi3:";
    e.port = 3;
    e.handle = 300;
    e.ok = true;
    e.ioctlCode = IOCTL_MINIPORT;
    e.inSize = 108;
    e.outSize = 108;
    e.controlCode = DRV_FIRMWARE_COMMAND;
    e.srbLength = 80;
    e.controller = 2;
    e.returnCode = 1;
    e.fwClass = 9;
    e.service = 5;
    e.subOpcode = 0x10000012;
    e.parameter = 0xFFFFFFFF;
    e.addressWord = 0x2FFFF;
    e.dataLength = 4;
    e.dataLength2 = 9;
    e.firmwareStatus = 0xFFFD;
    e.infoWord = 0x12345678;
    e.fault = "execute_then_fail";
    e.input = {0, 1, 2, 0xFE, 0xFF};
    // Kept apart from input.size(): clearing the bytes leaves this 5, and the line then ends in "
    // 5 -".
    e.inputSize = 5;
    return e;
}

// Comparing the encoded lines covers every encoded field at once. The direct comparisons catch a
// decoded value that differs but happens to encode to the same text.
void ExpectSame(const JournalEntry& a, const JournalEntry& b) {
    EXPECT_EQ(EncodeJournalLine(a), EncodeJournalLine(b));
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.fault, b.fault);
    EXPECT_EQ(a.input, b.input);
    EXPECT_EQ(a.controller, b.controller);
    EXPECT_EQ(a.parameter, b.parameter);
}

TEST(JournalLine, RoundTrip) {
    JournalEntry e = Sample();
    std::string line = EncodeJournalLine(e);
    ASSERT_EQ(line.back(), '\n');
    JournalEntry back;
    // The decoder takes a line without its newline, so the last character is cut off.
    ASSERT_TRUE(DecodeJournalLine(std::string_view(line).substr(0, line.size() - 1), back));
    ExpectSame(e, back);

    // Odd device names stay one field; empty strings and inputs survive.
    for (std::string name : {std::string("with space"), std::string("-"), std::string("100%"), std::string(""),
                             std::string("\n\x01\xff")}) {
        SCOPED_TRACE(name);
        JournalEntry o = Sample();
        o.device = name;
        o.fault.clear();
        o.input.clear();
        o.controller = -1;
        std::string l = EncodeJournalLine(o);
        // The first newline must be the one that ends the line. The last name contains a newline
        // itself, so this fails unless it is escaped.
        EXPECT_EQ(l.find('\n'), l.size() - 1);
        JournalEntry b;
        ASSERT_TRUE(DecodeJournalLine(std::string_view(l).substr(0, l.size() - 1), b)) << l;
        ExpectSame(o, b);
    }
}

TEST(JournalLine, FieldsInTheirOrder) {
    // Numbers are in decimal whatever their form in Sample(): 0x10000012 appears as 268435474 and
    // 0xFFFD as 65533. Only the input bytes are in hexadecimal.
    EXPECT_EQ(EncodeJournalLine(Sample()),
              "7 1700000000 control \\\\.\\Scsi3: 3 300 1 " + std::to_string(IOCTL_MINIPORT) + " 108 108 " +
                  std::to_string(DRV_FIRMWARE_COMMAND) +
                  " 80 2 1 9 5 268435474 4294967295 196607 4 9 65533 305419896 execute_then_fail 5 000102feff\n");
    JournalEntry e = Sample();
    e.time = -5;
    e.controller = -1;
    e.input.clear();
    const std::string line = EncodeJournalLine(e);
    EXPECT_NE(line.find(" -5 control "), std::string::npos) << line;
    EXPECT_NE(line.find(" 300 1 "), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 5), " 5 -\n") << "no input bytes: one '-'";
}

TEST(JournalLine, MalformedLinesAreRejected) {
    std::string good = EncodeJournalLine(Sample());
    good.pop_back();
    // Splits the valid line at each space, replaces one field and joins it again, so that a case
    // differs from a valid line in one place. Fields count from 0: 2 is the kind, 3 the device, 14
    // fwClass and 25 the input bytes.
    auto with = [&](size_t field, const std::string& value) {
        std::vector<std::string> f;
        size_t p = 0;
        while (true) {
            size_t q = good.find(' ', p);
            f.push_back(good.substr(p, q == std::string::npos ? std::string::npos : q - p));
            if (q == std::string::npos) break;
            p = q + 1;
        }
        f[field] = value;
        std::string s;
        for (size_t i = 0; i < f.size(); ++i) s += (i ? " " : "") + f[i];
        return s;
    };
    // Covers a field too many and one too few, a '%' in a name without two hexadecimal digits
    // after it, a number beyond 16 bits, an odd count of input digits, and input one byte over the
    // limit (two digits a byte, hence the + 2).
    const std::string cases[] = {
        "",
        "garbage",
        good + " extra",
        good.substr(0, good.rfind(' ')),
        with(0, "-3"),
        with(2, "seek"),
        with(3, "bad%zz"),
        with(3, "cut%4"),
        with(14, "70000"),
        with(25, "abc"),
        with(25, "zz"),
        with(25, std::string(2 * JournalInputLimit + 2, 'a')),
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c.substr(0, 120));
        JournalEntry e;
        // A marker: a rejected line must leave the caller's sequence as it was.
        e.sequence = 99;
        EXPECT_FALSE(DecodeJournalLine(c, e));
        EXPECT_EQ(e.sequence, 99u);
    }
}

TEST(Journal, SequencesContinueAcrossWriters) {
    platform::machine::ScopedMachineRoot root;
    auto path = root.Path() / "j";
    Journal a(path), b(path);  // two processes' views of one file
    for (int i = 0; i < 3; ++i) {
        JournalEntry e = Sample();
        ASSERT_TRUE(a.Append(e, 100));
        // Writer a gets 1, 3, 5 and b gets 2, 4, 6, so each has to notice the lines the other
        // added since its own last append.
        EXPECT_EQ(e.sequence, static_cast<uint64_t>(2 * i + 1));
        JournalEntry f = Sample();
        ASSERT_TRUE(b.Append(f, 100));
        EXPECT_EQ(f.sequence, static_cast<uint64_t>(2 * i + 2));
    }
    auto all = a.Read(100);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 6u);
    EXPECT_EQ(all->back().sequence, 6u);
    ASSERT_TRUE(b.Clear());
    JournalEntry e = Sample();
    ASSERT_TRUE(a.Append(e, 100));
    EXPECT_EQ(e.sequence, 1u) << "a cleared journal starts again";
}

TEST(Journal, LongLinesAndTrimming) {
    platform::machine::ScopedMachineRoot root;
    Journal j(root.Path() / "j");
    for (int i = 0; i < 200; ++i) {
        JournalEntry e = Sample();
        // Each byte takes two digits, so these lines are as long as the input limit lets them be.
        // The fill value i tells the entries apart later.
        e.input.assign(JournalInputLimit, static_cast<uint8_t>(i));
        ASSERT_TRUE(j.Append(e, 10));
    }
    Journal other(root.Path() / "j");  // finds the last sequence number behind a long line
    JournalEntry e = Sample();
    ASSERT_TRUE(other.Append(e, 10));
    EXPECT_EQ(e.sequence, 201u);
    auto all = j.Read(10);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 10u);
    // With 201 entries written, the newest ten are 192 to 201. Index 8 is then sequence 200,
    // written in the round with i = 199.
    EXPECT_EQ(all->front().sequence, 192u);
    EXPECT_EQ((*all)[8].input.size(), JournalInputLimit);
    EXPECT_EQ((*all)[8].input[0], 199);
}

// Journal files as they lie on disk: the current one and the one it rotated to.
class JournalFiles : public ::testing::Test {
protected:
    std::filesystem::path Current() const { return root_.Path() / "j"; }
    std::filesystem::path Previous() const { return Journal::PreviousPath(Current()); }
    // Counts newlines, so a torn last line is not counted, and a file that cannot be read counts
    // as 0. The upper bounds therefore also hold before a previous file exists.
    static long Lines(const std::filesystem::path& p) {
        auto text = platform::machine::ReadWholeFile(p, 1 << 24);
        return text ? static_cast<long>(std::count(text->begin(), text->end(), '\n')) : 0;
    }
    // Expects the entries 1 to `count` to have been written: for count 60 and limit 7, Read must
    // give 54 to 60 without a gap. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    static void ExpectNewest(const Journal& j, uint32_t limit, uint64_t count) {
        auto all = j.Read(limit);
        ASSERT_TRUE(all);
        ASSERT_EQ(all->size(), std::min<uint64_t>(count, limit));
        ASSERT_FALSE(all->empty());
        EXPECT_EQ(all->back().sequence, count);
        for (size_t i = 1; i < all->size(); ++i) EXPECT_EQ((*all)[i].sequence, (*all)[i - 1].sequence + 1);
    }
    static void Append(Journal& j, uint32_t limit, uint64_t expected) {
        JournalEntry e = Sample();
        ASSERT_TRUE(j.Append(e, limit));
        EXPECT_EQ(e.sequence, expected);
    }
    void WriteCurrent(const std::string& text) const {
        ASSERT_TRUE(platform::machine::WriteFileAtomic(Current(), text));
    }
    // GoogleTest builds a new fixture for each test, so no journal files carry over from one test
    // to the next.
    platform::machine::ScopedMachineRoot root_;
};

TEST_F(JournalFiles, RotationKeepsTheNewestEntriesWithinTwiceTheLimit) {
    constexpr uint32_t limit = 7;
    Journal j(Current());
    for (uint64_t n = 1; n <= 60; ++n) {
        SCOPED_TRACE(n);
        Append(j, limit, n);
        ExpectNewest(j, limit, n);
        EXPECT_LE(Lines(Current()), limit);
        EXPECT_LE(Lines(Previous()), limit);
        // Both files together must still hold enough lines to fill a read up to the limit, so a
        // rotation may not drop entries too early.
        EXPECT_GE(Lines(Current()) + Lines(Previous()), std::min<long>(static_cast<long>(n), limit));
    }
}

TEST_F(JournalFiles, WritersTakingTurnsRotateOneSequence) {
    constexpr uint32_t limit = 5;
    Journal a(Current()), b(Current());  // two processes' views of one file
    for (uint64_t n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        // Uneven turns, so that each writer also finds the files rotated by the other.
        Append(n % 3 == 0 ? a : b, limit, n);
    }
    ExpectNewest(a, limit, 40);
    ExpectNewest(b, limit, 40);
    EXPECT_LE(Lines(Current()), limit);
}

TEST_F(JournalFiles, NumbersGoOnWhenTheCurrentFileIsMissingOrEmpty) {
    Journal j(Current());
    for (uint64_t n = 1; n <= 5; ++n) Append(j, 5, n);
    // A rotation that stopped before the new file was made.
    std::filesystem::rename(Current(), Previous());
    Journal other(Current());
    // The current file is gone, so 6 can only follow from the 5 in the previous file.
    Append(other, 5, 6);
    ExpectNewest(other, 5, 6);
    // Another process rotated and left an empty file: this one's open file is the previous now.
    std::filesystem::rename(Current(), Previous());
    WriteCurrent("");
    Append(j, 5, 7);
    auto all = j.Read(5);
    ASSERT_TRUE(all);
    // The second rename replaced the file with 1 to 5, so only 6 in the previous file and 7 in the
    // current one are left.
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ(all->front().sequence, 6u);
    EXPECT_EQ(all->back().sequence, 7u);
}

TEST_F(JournalFiles, TornAndGarbledFilesAreReadAroundAndStayBounded) {
    constexpr uint32_t limit = 4;
    {
        Journal j(Current());
        for (uint64_t n = 1; n <= 3; ++n) Append(j, 10, n);
    }
    // A line cut short by a crash: the next line joins it, and the pair is not an entry.
    std::string text = *platform::machine::ReadWholeFile(Current(), 1 << 20);
    text += "4 1700000000 cont";
    WriteCurrent(text);
    Journal j(Current());
    // The torn line still begins with 4, so that number counts as used and this entry gets 5. Its
    // text runs into the torn line, which is why Read stops at 3.
    Append(j, 10, 5);
    auto all = j.Read(10);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ(all->back().sequence, 3u);

    // A file that is not a journal: numbers start again, and rotation still bounds it.
    WriteCurrent("garbage\n\x01\x02 nonsense\nmore garbage\n");
    Journal g(Current());
    // Three times the limit is enough appends to push the garbage out of both files.
    for (uint64_t n = 1; n <= 3 * limit; ++n) Append(g, limit, n);
    ExpectNewest(g, limit, 3 * limit);
    EXPECT_LE(Lines(Current()), limit);
    EXPECT_LE(Lines(Previous()), limit) << "the garbage rotated away with its file";
}

TEST_F(JournalFiles, ClearEmptiesBothFilesAndALowerLimitTakesHold) {
    Journal j(Current());
    for (uint64_t n = 1; n <= 25; ++n) Append(j, 10, n);
    ASSERT_TRUE(std::filesystem::exists(Previous()));
    // The machine file's limit went down: reading and the next rotations follow it.
    for (uint64_t n = 26; n <= 32; ++n) Append(j, 3, n);
    ExpectNewest(j, 3, 32);
    EXPECT_LE(Lines(Current()), 3);
    EXPECT_LE(Lines(Previous()), 3);

    // Clearing through a second object shows that j notices it: j reads nothing and then numbers
    // from 1 again.
    Journal other(Current());
    ASSERT_TRUE(other.Clear());
    auto all = j.Read(10);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->empty());
    EXPECT_FALSE(std::filesystem::exists(Previous()));
    Append(j, 10, 1);
}

}  // namespace
