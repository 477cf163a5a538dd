/*
 * Checks the text form of a machine and the calls that keep one in the machine directory. The
 * format tests work in memory: ParseMachine fills a Machine, WriteMachine turns it back into text,
 * and that text is parsed again, while refused texts are judged by a part of their message. The
 * field tests call the number and quoting helpers directly. The store tests set up a scoped root
 * first, then seed a machine, since dumps and clock changes act on the machine seeded there.
 */
#include <gtest/gtest.h>

#include "platform/machine/test_root.h"
#include "simulator/machine/machine_file.h"
#include "simulator/sim_api.h"
#include "simulator/text_fields.h"

namespace {

using namespace sim;

// Compares two written texts and not the sample with its rewrite, because a sample may carry
// comments or a layout of its own that the writer does not reproduce.
TEST(MachineFile, EverySampleRoundTrips) {
    for (const std::string& name : SampleNames()) {
        SCOPED_TRACE(name);
        auto text = SampleText(name);
        ASSERT_TRUE(text);
        Machine a;
        std::string error;
        ASSERT_TRUE(ParseMachine(*text, a, error)) << error;
        std::string written = WriteMachine(a);
        Machine b;
        ASSERT_TRUE(ParseMachine(written, b, error)) << error;
        EXPECT_EQ(WriteMachine(b), written);
    }
}

TEST(MachineFile, EveryFieldSurvivesTheRoundTrip) {
    // Port 9 holds controller 4, so a mix-up of the two numbers, or an assumption that they start
    // at 0, would show. The port names its controller before that section appears, which the
    // parser has to accept. The text has no [end] line, as the default parse allows.
    const char* text = R"([machine]
platform = nt
driver_version = 0x0105
journal_limit = 77
clock = virtual
time = 123456
clock_offset = -20

[port 9]
controller = 4

[controller 4]
type = 0x06
subtype = 0x0123
word5 = 0x5555
pci_location = 0x0318
word9 = 0x9999
word11 = 0x1111
word13 = 0x0600
word15 = 0x1515
firmware_version = 0x0112
chaining = 0
raid0 = 1
raid1 = 0
raid_flags = 0x02
alarm_state = 3
responding = no

[driver_fault]
kind = return_code
count = 4
return_code = 0x1234
controller = 4
control_code = 0x4C0E

[firmware_status]
sub_opcode = 0x10000012
status = 0xFFF4
info = 0x99
count = 2
controller = 4
)";
    Machine m;
    std::string error;
    ASSERT_TRUE(ParseMachine(text, m, error)) << error;
    EXPECT_EQ(m.driverVersion, 0x0105);
    EXPECT_EQ(m.journalLimit, 77u);
    EXPECT_TRUE(m.clock.isVirtual);
    EXPECT_EQ(m.clock.time, 123456);
    EXPECT_EQ(m.clock.offset, -20);
    EXPECT_EQ(m.ports.at(9), 4);
    const Controller& c = m.controllers.at(4);
    EXPECT_EQ(c.identity.type, 6);
    EXPECT_EQ(c.identity.word5, 0x5555);
    EXPECT_EQ(c.identity.word9, 0x9999);
    EXPECT_EQ(c.identity.word13, 0x0600);
    EXPECT_EQ(c.firmwareVersion, 0x0112);
    EXPECT_EQ(c.raidFlags, 2);
    EXPECT_EQ(c.alarmState, 3);
    EXPECT_FALSE(c.responding);
    ASSERT_EQ(m.driverFaults.size(), 1u);
    EXPECT_EQ(m.driverFaults[0].kind, DriverFaultKind::ReturnCode);
    EXPECT_EQ(m.driverFaults[0].returnCode, 0x1234u);
    EXPECT_EQ(m.driverFaults[0].controlCode, 0x4C0Eu);
    ASSERT_EQ(m.firmwareFaults.size(), 1u);
    EXPECT_EQ(m.firmwareFaults[0].status, 0xFFF4);
    Machine again;
    ASSERT_TRUE(ParseMachine(WriteMachine(m), again, error)) << error;
    EXPECT_EQ(WriteMachine(again), WriteMachine(m));
}

TEST(MachineFile, ACommentMayFollowAValueButNeverCutsAQuotedText) {
    auto text = SampleText("default");
    ASSERT_TRUE(text);
    std::string edited = *text;
    const std::string from = "raid_flags = 0x33\n";
    const size_t at = edited.find(from);
    ASSERT_NE(at, std::string::npos);
    // In the file the name reads `"A#1 \" #2"  # renamed`. Neither # inside the quotes starts a
    // comment, and the escaped quote must not end the text, or the second # would cut it; the #
    // after the closing quote does start one.
    const std::string to = "raid_flags = 0x21   # RAID-0 and RAID-5 only\nname = \"A#1 \\\" #2\"  # renamed\n";
    // The inserted text ends in a newline, and the search below starts at that newline: it passes
    // the inserted name line but still finds one that follows directly.
    edited.replace(at, from.size(), to);
    // The sample's own name line goes, so that the key stays given once.
    const size_t name = edited.find("\nname = ", at + to.size() - 1);
    ASSERT_NE(name, std::string::npos);
    // Erases from the start of the line up to its newline, which leaves an empty line for the
    // parser to pass over.
    edited.erase(name + 1, edited.find('\n', name + 1) - name);
    Machine m;
    std::string error;
    ASSERT_TRUE(ParseMachine(edited, m, error)) << error;
    const Controller& c = m.controllers.begin()->second;
    EXPECT_EQ(c.raidFlags, 0x21);
    EXPECT_EQ(c.name, "A#1 \" #2");
}

TEST(MachineFile, MalformedFilesAreRefusedWithTheLine) {
    const std::string head = "[machine]\nplatform = nt\n";
    struct Case {
        std::string text;
        const char* says;  // part of the message
    };
    // A repeated key is refused before its value is looked at: `platform = os2` after the head
    // gives "given twice", so the case for the bad value brings its own [machine] section. On nt a
    // controller must sit on one port, neither none nor two; on 9x a port section is itself
    // refused. The explicit length 21 carries the text past the NUL to the 2, where a plain
    // literal would end at the 1.
    const Case cases[] = {
        {"", "no [machine]"},
        {"platform = nt\n", "outside a section"},
        {head + "[machine]\n", "second [machine]"},
        {head + "[machine extra]\n", "line 3"},
        {head + "platform = os2\n", "given twice"},
        {"[machine]\nplatform = os2\n", "nt or 9x"},
        {head + "colour = red\n", "unknown key 'colour'"},
        {head + "journal_limit = 0\n", "journal_limit"},
        {head + "journal_limit = 99999999999\n", "journal_limit"},
        {head + "[port 0]\ncontroller = 0\n", "does not exist"},
        {head + "[port 16]\ncontroller = 0\n[controller 0]\n", "0 to 15"},
        {head + "[port]\ncontroller = 0\n", "needs one number"},
        {head + "[port x]\ncontroller = 0\n", "expects a number"},
        {head + "[port 0]\n[controller 0]\n", "needs 'controller = N'"},
        {head + "[port 0]\ncontroller = 0\n[port 1]\ncontroller = 0\n[controller 0]\n", "on ports 0 and 1"},
        {head + "[port 0]\ncontroller = 0\n[port 0]\ncontroller = 0\n[controller 0]\n", "described twice"},
        {head + "[controller 0]\n", "on no port"},
        {head + "[port 0]\ncontroller = 0\n[controller 0]\n[controller 0]\n", "described twice"},
        {head + "[port 0]\ncontroller = 0\n[controller 0]\ntype = 0x100\n", "'type'"},
        {head + "[port 0]\ncontroller = 0\n[controller 0]\nfirmware_version = -1\n", "'firmware_version'"},
        {head + "[port 0]\ncontroller = 0\n[controller 0]\nresponding = maybe\n", "yes or no"},
        {"[machine]\nplatform = 9x\n[port 0]\ncontroller = 0\n[controller 0]\n", "no SCSI ports"},
        {head + "[port 0]\ncontroller = 0\n[controller 0]\n[channel 0 0]\nconnectors = 1 0 0\n", "expects 4 numbers"},
        {head + "[port 0]\ncontroller = 0\n[controller 0]\n[channel 0 0]\nconnectors = 1 0 0 0 0\n",
         "expects 4 numbers"},
        {head + "[port 0]\ncontroller = 0\n[controller 0]\n[channel 0 0]\ntermination = 1 256\n", "expects 2 numbers"},
        {head + "[port 0]\ncontroller = 0\n[controller 0]\n[channel 0 0]\nchip = x\n", "'chip'"},
        {head + "[end]\n[port 0]\ncontroller = 0\n", "line 4: [port] after the [end] line"},
        {head + "[end]\nkind = x\n", "line 4: the [end] line has no keys"},
        {head + "[end 1]\n", "line 3"},
        {head + "[driver_fault]\ncount = 1\n", "needs a kind"},
        {head + "[driver_fault]\nkind = explode\n", "expects fail"},
        {head + "[driver_fault]\nkind = unresponsive\n", "expects fail"},
        {head + "[driver_fault]\nkind = fail\ncount = 0\n", "count 0"},
        {head + "[firmware_status]\nsub_opcode = 1\ncount = 0\n", "count 0"},
        {head + "[gizmo]\n", "unknown section"},
        {head + "[port 0\n", "without ']'"},
        {head + "[ ]\n", "empty section"},
        {head + "just words\n", "expected 'key = value'"},
        {head + "bad key! = 1\n", "bad key"},
        {head + std::string("driver_version = 1\0 2\n", 21), "control character"},
        {head + "time = 5\x01\n", "control character"},
        {head + "driver_version = " + std::string(5000, '1') + "\n", "longer than"},
    };
    for (const Case& c : cases) {
        // Shortened because one case holds a line of 5000 digits.
        SCOPED_TRACE(c.text.substr(0, 200));
        Machine m;
        // A marker value set before the parse: a parser that filled the caller's machine while
        // still reading would have overwritten it or reset it by the time it met the error.
        m.driverVersion = 0x4242;
        std::string error;
        EXPECT_FALSE(ParseMachine(c.text, m, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(m.driverVersion, 0x4242) << "a refused file leaves the machine untouched";
    }
}

// The file in the machine directory must end with [end]: one cut at a section boundary is
// refused with the line where the end is missing, not read as a smaller machine.
TEST(MachineFile, TheMachineFileEndsWithItsEndLine) {
    Machine m;
    std::string error;
    const std::string whole = WriteMachine(m);
    // Keeps the subtraction below from wrapping round on a text shorter than the 7 bytes of
    // "\n[end]\n".
    ASSERT_GE(whole.size(), 7u);
    EXPECT_EQ(whole.substr(whole.size() - 7), "\n[end]\n");
    ASSERT_TRUE(ParseMachine(whole, m, error, EndLine::Required)) << error;
    const std::string cut = "[machine]\nplatform = nt\n\n[port 0]\ncontroller = 0\n\n[controller 0]\n";
    EXPECT_FALSE(ParseMachine(cut, m, error, EndLine::Required));
    EXPECT_NE(error.find("line 8: the file ends without its [end] line"), std::string::npos) << error;
    EXPECT_FALSE(ParseMachine(cut.substr(0, cut.size() - 1), m, error, EndLine::Required));
    EXPECT_NE(error.find("line 8:"), std::string::npos) << "a last line without its newline: " << error;
    EXPECT_TRUE(ParseMachine(cut, m, error)) << "text to seed from may leave it out: " << error;
    EXPECT_TRUE(ParseMachine(cut + "[end]\n", m, error, EndLine::Required)) << error;
}

TEST(MachineFile, SizeAndCountBounds) {
    std::string many = "[machine]\nplatform = nt\n";
    // The `<=` makes one section more than the limit, besides [machine]. Each is valid by itself,
    // which leaves the count as the reason to refuse.
    for (size_t i = 0; i <= MaxSectionCount; ++i) many += "[driver_fault]\nkind = fail\n";
    Machine m;
    std::string error;
    EXPECT_FALSE(ParseMachine(many, m, error));
    EXPECT_NE(error.find("sections"), std::string::npos) << error;

    std::string keys = "[machine]\n";
    // The names differ, so no key is given twice. They are also unknown to [machine], so the limit
    // has to be checked before the names for this message to come out.
    for (size_t i = 0; i <= MaxKeysPerSection; ++i) keys += "k" + std::to_string(i) + " = 1\n";
    EXPECT_FALSE(ParseMachine(keys, m, error));
    EXPECT_NE(error.find("keys"), std::string::npos) << error;

    // A single comment line one byte over the limit; the size must be checked before the line
    // length, which has a message of its own.
    std::string huge(MaxTextBytes + 1, '#');
    EXPECT_FALSE(ParseMachine(huge, m, error));
    EXPECT_NE(error.find("larger"), std::string::npos) << error;
}

TEST(TextFields, Values) {
    EXPECT_EQ(ParseUnsigned("0x1F", 255), 31u);
    EXPECT_EQ(ParseUnsigned("256", 255), std::nullopt);
    EXPECT_EQ(ParseUnsigned("0x", 255), std::nullopt);
    EXPECT_EQ(ParseUnsigned("+1", 255), std::nullopt);
    EXPECT_EQ(ParseUnsigned("1 2", 255), std::nullopt);
    // The lowest value has no positive counterpart in 64 bits, so it cannot be read as a positive
    // number and then negated. One above the highest value must be refused, not wrapped.
    EXPECT_EQ(ParseSigned("-9223372036854775808", INT64_MIN, 0), INT64_MIN);
    EXPECT_EQ(ParseSigned("--1", -5, 5), std::nullopt);
    EXPECT_EQ(ParseSigned("9223372036854775808", INT64_MIN, INT64_MAX), std::nullopt);
    // Quotes, a backslash, control bytes, a byte above ASCII and a blank at the end must all come
    // back unchanged.
    for (std::string raw :
         {std::string("plain"), std::string("with \"quotes\" and \\"), std::string("\x01\xff\t end ")}) {
        auto back = ParseQuoted(Quote(raw));
        ASSERT_TRUE(back) << Quote(raw);
        EXPECT_EQ(*back, raw);
    }
    // In order: no closing quote, an unknown escape, `\x` with one digit instead of two, a bare
    // quote inside the text, and no quotes at all.
    for (const char* bad : {"\"open", "\"bad \\q\"", "\"cut \\x4\"", "\"inner \" quote\"", "noquote"})
        EXPECT_EQ(ParseQuoted(bad), std::nullopt) << bad;
}

TEST(MachineStore, SeedDumpAndRefuseMalformedText) {
    platform::machine::ScopedMachineRoot root;
    std::string error;
    ASSERT_TRUE(SeedSample("gaps", &error)) << error;
    auto before = DumpMachine(&error);
    ASSERT_TRUE(before) << error;
    // The text must be checked before the stored machine is replaced; the dump taken above would
    // differ otherwise.
    EXPECT_FALSE(SeedMachineText("[machine]\nplatform = vms\n", &error));
    EXPECT_NE(error.find("nt or 9x"), std::string::npos);
    EXPECT_EQ(DumpMachine(), before) << "a refused text leaves the machine as it was";
    EXPECT_FALSE(SeedSample("nosuch", &error));
    EXPECT_EQ(DumpMachine(), before);
}

TEST(MachineStore, ClockMovesAndStays) {
    platform::machine::ScopedMachineRoot root;
    ASSERT_TRUE(SeedSample("default"));
    ASSERT_TRUE(SetVirtualClock(1000));
    EXPECT_EQ(Now(), 1000);
    ASSERT_TRUE(AdvanceClock(25));
    EXPECT_EQ(Now(), 1025);
    // Time does not run backwards: a negative step is refused and the clock stays at 1025.
    EXPECT_FALSE(AdvanceClock(-1));
    EXPECT_EQ(Now(), 1025);
    ASSERT_TRUE(UseRealClock());
    auto real = Now();
    ASSERT_TRUE(real);
    // A floor far above 1025 shows that the virtual time no longer answers.
    EXPECT_GT(*real, 1600000000);
    ASSERT_TRUE(AdvanceClock(1000000));
    auto later = Now();
    ASSERT_TRUE(later);
    // At least, not equal: the real clock may have ticked between the two readings.
    EXPECT_GE(*later, *real + 1000000) << "the real clock keeps the offset it was moved by";
}

}  // namespace
