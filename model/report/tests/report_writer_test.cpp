/*
 * Pins down the exact text layout of the report writer and its handling of files. The layout tests
 * give the writer a line function and compare the collected lines character by character, while
 * the file tests let it write below a temporary root and read the result back. The writer carries
 * state from call to call: the width, the indent level and the underline of the last heading,
 * which EndSection repeats. The tests therefore set width and indent before they write, and clear
 * the collected lines before they check a later step.
 */
#include "model/report/report_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/abs_codes.h"
#include "platform/machine/test_root.h"

namespace model {
namespace {

std::string Blanks(size_t n) { return std::string(n, ' '); }

// A writer whose lines land in a vector.
struct Captured {
    std::vector<std::string> lines;
    // The line function holds the address of this object, so a Captured must stay where it was
    // created and not be copied or moved.
    CReportWriter writer{[this](std::string_view line) { lines.emplace_back(line); }};
};

// A failed assertion leaves only this helper, not the calling test. The level must not exceed 3,
// since a further Indent is refused.
void IndentTo(CReportWriter& w, int level) {
    for (int i = 0; i < level; ++i) {
        ASSERT_TRUE(w.Indent());
    }
}

struct HeadingCase {
    const char* name;
    std::string text;
    int level;
    // Centring splits the spare width in two and puts an odd blank on the right: "Title" in 80
    // leaves 75, so 37 blanks go before it and 38 after. A text longer than the width is neither
    // padded nor cut.
    bool centre;
    int indent;
    int width;
    std::vector<std::string> lines;
    std::string kept;  // underline EndSection repeats, "" for none
};

TEST(ReportWriterLayout, Headings) {
    const std::vector<HeadingCase> cases = {
        {"level 1 underlines with minus", "Disks", 1, false, 0, 80, {"Disks", "-----"}, "-----"},
        {"level 2 underlines with equals", "Host", 2, false, 0, 80, {"Host", "===="}, "===="},
        {"any other level uses equals", "Ab", 7, false, 0, 80, {"Ab", "=="}, "=="},
        {"level 0 has no underline", "Plain", 0, false, 0, 80, {"Plain"}, ""},
        {"centred in the width",
         "Title",
         2,
         true,
         0,
         80,
         {Blanks(37) + "Title" + Blanks(38), Blanks(37) + "=====" + Blanks(38)},
         Blanks(37) + "=====" + Blanks(38)},
        {"centred in a narrow width", "abc", 1, true, 0, 8, {"  abc   ", "  ---   "}, "  ---   "},
        {"longer than the width stays as it is",
         "abcdefghij",
         1,
         true,
         0,
         6,
         {"abcdefghij", "----------"},
         "----------"},
        {"indented",
         "Partition Table",
         1,
         false,
         1,
         80,
         {"    Partition Table", "    ---------------"},
         "---------------"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Captured out;
        out.writer.SetWidth(c.width);
        IndentTo(out.writer, c.indent);
        out.writer.Heading(c.text, c.level, c.centre);
        EXPECT_EQ(out.lines, c.lines);
        // The kept underline includes the blanks from centring but not the indent, which
        // EndSection adds when it writes the line.
        EXPECT_EQ(std::string(out.writer.Underline().View()), c.kept);

        out.lines.clear();
        // The result tells whether there was an underline to repeat; after a heading of level 0
        // nothing is written and the call returns false.
        EXPECT_EQ(out.writer.EndSection(), !c.kept.empty());
        if (c.kept.empty()) {
            EXPECT_TRUE(out.lines.empty());
        } else {
            ASSERT_EQ(out.lines.size(), 1u);
            EXPECT_EQ(out.lines[0], Blanks(4 * static_cast<size_t>(c.indent)) + c.kept);
        }
    }
}

TEST(ReportWriterLayout, EndSectionWithoutHeadingIsRefused) {
    Captured out;
    EXPECT_FALSE(out.writer.EndSection());
    out.writer.Heading("One", 1, false);
    // The heading of level 0 also discards the underline of "One", so EndSection cannot fall back
    // on an earlier heading.
    out.writer.Heading("Two", 0, false);  // the last heading has no underline
    out.lines.clear();
    EXPECT_FALSE(out.writer.EndSection());
    EXPECT_TRUE(out.lines.empty());
}

struct PairCase {
    const char* name;
    int indent;
    // The width includes the indent. At indent 1 and width 24, 4 blanks and the 18 columns of the
    // label leave room for 2 characters of the value, "ab".
    int width;
    std::string label;
    std::string value;
    std::string line;
};

TEST(ReportWriterLayout, Pairs) {
    // A label longer than 18 is not shortened: the value follows it at once, without a blank
    // between them.
    const std::string label20 = "Twenty characters:xx";
    const std::string label18 = "Eighteen chars ok:";
    const std::string longValue(100, 'v');
    const std::vector<PairCase> cases = {
        {"value at column 18", 0, 80, "Name", "x", "Name" + Blanks(14) + "x"},
        {"indent 2 starts at 8, value at 26", 2, 80, "Name", "x", Blanks(8) + "Name" + Blanks(14) + "x"},
        {"indent 3", 3, 80, "Cache:", "On", Blanks(12) + "Cache:" + Blanks(12) + "On"},
        {"label of 20 pushes value to 20", 0, 80, label20, "7", label20 + "7"},
        {"label of exactly 18", 0, 80, label18, "7", label18 + "7"},
        {"no label", 0, 80, "", "Multimode", Blanks(18) + "Multimode"},
        {"empty value", 0, 80, "Clustering:", "", "Clustering:" + Blanks(7)},
        {"cut at the width", 0, 80, "Name", longValue, ("Name" + Blanks(14) + longValue).substr(0, 80)},
        {"cut at a narrow width", 1, 24, "Name", "abcdefgh", (Blanks(4) + "Name" + Blanks(14) + "ab")},
        {"cut inside the gap", 1, 20, "Name", "abcdefgh", (Blanks(4) + "Name" + Blanks(12))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Captured out;
        out.writer.SetWidth(c.width);
        IndentTo(out.writer, c.indent);
        out.writer.Pair(c.label, c.value);
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_EQ(out.lines[0], c.line);
    }
}

struct ColumnsCase {
    const char* name;
    int indent;
    std::string l1, v1, l2, v2;
    std::string line;
};

// The parts start at columns 0, 18, 34 and 52 after the indent, or directly behind the previous
// part if that reaches further. A first value of 20 characters ends at 38, so label 2 starts
// there, yet value 2 is back at 52. An empty second pair still pads the line to 52.
TEST(ReportWriterLayout, Columns) {
    const std::string l1long = "MAX_AGE_DIRTY_BUF:";         // 18
    const std::string l1longer = "A label of 21 chars:x";    // 21
    const std::string v1long(20, 'a');                       // pushes label 2 past 34
    const std::string l2long = "Tot. Cap.(Blk.) and more:";  // 25, pushes value 2 past 52
    const std::vector<ColumnsCase> cases = {
        {"fixed columns", 0, "Type:", "RSX", "Slot/Address:", "0/5",
         "Type:" + Blanks(13) + "RSX" + Blanks(13) + "Slot/Address:" + Blanks(5) + "0/5"},
        {"label 1 of 18", 0, l1long, "3", "B:", "4", l1long + "3" + Blanks(15) + "B:" + Blanks(16) + "4"},
        {"longer label 1 pushes value 1", 0, l1longer, "3", "B:", "4",
         l1longer + "3" + Blanks(12) + "B:" + Blanks(16) + "4"},
        {"longer first pair pushes label 2", 0, "A:", v1long, "B:", "4",
         "A:" + Blanks(16) + v1long + "B:" + Blanks(12) + "4"},
        {"longer label 2 pushes value 2", 0, "A:", "1", l2long, "4",
         "A:" + Blanks(16) + "1" + Blanks(15) + l2long + "4"},
        {"indented by one level", 1, "A:", "1", "B:", "2",
         Blanks(4) + "A:" + Blanks(16) + "1" + Blanks(15) + "B:" + Blanks(16) + "2"},
        {"empty second pair", 0, "A:", "1", "", "", "A:" + Blanks(16) + "1" + Blanks(33)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Captured out;
        IndentTo(out.writer, c.indent);
        out.writer.Columns(c.l1, c.v1, c.l2, c.v2);
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_EQ(out.lines[0], c.line);
    }
}

TEST(ReportWriterLayout, ColumnsAreCutAtTheWidth) {
    // The full line has 112 characters. Width 60 cuts inside the second value and 10 inside the
    // first label, while 0 still hands over one line, an empty one.
    for (int width : {80, 60, 10, 0}) {
        SCOPED_TRACE(width);
        Captured out;
        out.writer.SetWidth(width);
        out.writer.Columns("Serial no.:", "0012AB34", "Firmware version:", std::string(60, 'x'));
        ASSERT_EQ(out.lines.size(), 1u);
        const std::string full =
            "Serial no.:" + Blanks(7) + "0012AB34" + Blanks(8) + "Firmware version:" + Blanks(1) + std::string(60, 'x');
        EXPECT_EQ(out.lines[0], full.substr(0, static_cast<size_t>(width)));
    }
}

TEST(ReportWriterLayout, IndentStaysWithinFourLevels) {
    Captured out;
    EXPECT_FALSE(out.writer.Unindent());
    EXPECT_EQ(out.writer.IndentLevel(), 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(out.writer.Indent());
        EXPECT_EQ(out.writer.IndentLevel(), i);
    }
    // A refused call leaves the level as it was, so the single Unindent below leads to level 2 and
    // 8 blanks.
    EXPECT_FALSE(out.writer.Indent());
    EXPECT_EQ(out.writer.IndentLevel(), 3);
    out.writer.WriteLine("x");
    EXPECT_TRUE(out.writer.Unindent());
    out.writer.WriteLine("y", false);
    EXPECT_EQ(out.lines, (std::vector<std::string>{Blanks(12) + "x", Blanks(8) + "y"}));
}

TEST(ReportWriterLayout, LineFunctionNeedsNoFile) {
    Captured out;
    // With a line function, Open succeeds without touching the path, and FileExists returns false
    // even for a directory that is there.
    EXPECT_EQ(out.writer.Open("/nonexistent/dir/report.txt", false), 0);
    EXPECT_FALSE(out.writer.FileExists("/"));
    out.writer.EmptyLines(2);
    // Unlike Pair and Columns, WriteLine does not cut: 59 characters and 40 more arrive as 99.
    out.writer.WriteLine("text that is longer than the width is handed over as it is " + std::string(40, 'z'));
    ASSERT_EQ(out.lines.size(), 3u);
    EXPECT_EQ(out.lines[0], "");
    EXPECT_EQ(out.lines[1], "");
    EXPECT_EQ(out.lines[2].size(), 99u);
    EXPECT_EQ(out.writer.Close(), 0);
}

class ReportWriterFile : public ::testing::Test {
protected:
    std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path Path(const char* name) { return root_.Path() / name; }

    platform::machine::ScopedMachineRoot root_;
};

TEST_F(ReportWriterFile, WritesLinesWithLineEndsAndNoCut) {
    const auto path = Path("raidsave.txt");
    CReportWriter w;
    EXPECT_FALSE(w.FileExists(path));
    ASSERT_EQ(w.Open(path, false), 0);
    w.Heading("Head", 1, false);
    w.EmptyLines(1);
    ASSERT_TRUE(w.Indent());
    // No width was set on this writer, and the pair of 4 + 18 + 90 = 112 characters must reach the
    // file whole.
    w.Pair("Name", std::string(90, 'n'));
    w.Columns("A:", "1", "B:", "2");
    // Without a line end the next output continues on the same line. EndSection still adds its own
    // indent, which is why the file has "no end", four blanks and then the underline.
    w.WriteLine("no end", false);
    ASSERT_TRUE(w.EndSection());
    EXPECT_EQ(w.Close(), 0);

    const std::string expected = "Head\n----\n\n" + Blanks(4) + "Name" + Blanks(14) + std::string(90, 'n') + "\n" +
                                 Blanks(4) + "A:" + Blanks(16) + "1" + Blanks(15) + "B:" + Blanks(16) + "2\n" +
                                 Blanks(4) + "no end" + Blanks(4) + "----\n";
    EXPECT_EQ(Read(path), expected);
    EXPECT_TRUE(w.FileExists(path));
}

TEST_F(ReportWriterFile, OpenKeepsAnExistingFileUnlessTold) {
    const auto path = Path("saveinfo.txt");
    { std::ofstream(path) << "old\n"; }
    CReportWriter w;
    // An existing file is refused unless the second argument allows replacing it, and its content
    // stays untouched.
    EXPECT_EQ(w.Open(path, false), ABS_FILE_OPEN);
    EXPECT_EQ(Read(path), "old\n");
    w.WriteLine("lost");  // nothing is open: nothing is written
    EXPECT_EQ(w.Close(), 0);

    ASSERT_EQ(w.Open(path, true), 0);
    w.WriteLine("new");
    EXPECT_EQ(w.Close(), 0);
    EXPECT_EQ(Read(path), "new\n");
}

TEST_F(ReportWriterFile, FailuresAreReported) {
    CReportWriter w;
    EXPECT_EQ(w.Open(Path("missing-dir") / "report.txt", true), ABS_FILE_OPEN);
    EXPECT_EQ(w.Open(root_.Path(), true), ABS_FILE_OPEN);  // a directory
    // A failed Open leaves nothing open, so Close has nothing to report and returns 0.
    EXPECT_EQ(w.Close(), 0);
}

// A device without room: the lines cannot be written, and Close says so.
TEST_F(ReportWriterFile, WriteFailureIsReportedByClose) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    CReportWriter w;
    // The device opens normally and fails only when data is written to it, so the error cannot
    // show up here.
    ASSERT_EQ(w.Open("/dev/full", true), 0);
    // Each line takes 24 bytes with its line end, 48000 in all. That is more than a typical stream
    // buffer holds, so a write can fail long before Close, which must still report it.
    for (int i = 0; i < 2000; ++i) {
        w.Pair("Label:", "value");
    }
    EXPECT_EQ(w.Close(), ABS_FILE_IO);
    EXPECT_EQ(w.Close(), 0);  // nothing open any more
}

}  // namespace
}  // namespace model
