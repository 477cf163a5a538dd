#include <gtest/gtest.h>

#include "platform/machine/test_root.h"
#include "simulator/journal.h"

namespace {

using namespace sim;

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
    e.inputSize = 5;
    return e;
}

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
        EXPECT_EQ(l.find('\n'), l.size() - 1);
        JournalEntry b;
        ASSERT_TRUE(DecodeJournalLine(std::string_view(l).substr(0, l.size() - 1), b)) << l;
        ExpectSame(o, b);
    }
}

TEST(JournalLine, MalformedLinesAreRejected) {
    std::string good = EncodeJournalLine(Sample());
    good.pop_back();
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
    EXPECT_EQ(all->front().sequence, 192u);
    EXPECT_EQ((*all)[8].input.size(), JournalInputLimit);
    EXPECT_EQ((*all)[8].input[0], 199);
}

}  // namespace
