// The host drive's list edits against the scripted controller (what is read, changed and
// written back, and what is refused unsent), the number change's recovery, and the boot
// code's checksum rule.

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "model/controller/child_array_access.h"
#include "model/drives/host_drive.h"
#include "model/drives/tests/drive_ops_fixture.h"

namespace model::testing {
namespace {

// Runs host drive edits against a controller whose answers are scripted, and judges them by the
// requests they send. A test calls Use with a firmware version and, where needed, a canned host
// drive list, builds the model with HostOnDrive1, calls one operation and decodes the list that
// was written back. Use has to come first, since HostOnDrive1 fills in controller_. Tests that run
// several cases take the transport down between them, because Written() expects exactly one list
// write. The boot checksum test at the end needs no controller and works on a bare 512-byte
// sector.
class HostDriveOpsTest : public DriveOpsFixture {
protected:
    // Host drive 1 on logical drive 1 of `capacity` sectors, as the scan leaves it.
    CHostDrive& HostOnDrive1(uint32_t start, uint32_t size, uint32_t capacity = 0x100000) {
        const int32_t logical = AddLogical(1, AddDisk(0, 0), capacity);
        CHostDrive& h = model::Editable(controller_->hostDrives).emplace_back();
        h.number = 1;
        h.entry.setHostNumber(1);
        h.entry.setBaseNumber(1);
        h.entry.setStart(start);
        h.entry.setSize(size);
        h.controller = controller_.get();
        h.logicalIndex = logical;
        // The link back from the logical drive is the fixed index 0, so it holds only when this is
        // the first host drive added to the controller.
        controller_->logicalDrives[static_cast<size_t>(logical)].hostDriveIndices = {0};
        return h;
    }
    // Decodes the one list write of the operation. A wrong count is a non-fatal failure and the
    // test goes on, so with no write the result is empty and callers reach it through at() or
    // check the size first.
    static std::vector<ListEntry> Written() {
        const auto writes = RequestsOf(Firmware(OP_WRITE_LIST));
        EXPECT_EQ(writes.size(), 1u);
        return writes.empty() ? std::vector<ListEntry>{} : WrittenEntries(writes.back().data);
    }
};

// Version 0x12 lies below x.19. There the setters must still report success although they have
// nothing to send, so an empty request log is checked along with the true results.
TEST_F(HostDriveOpsTest, BelowX19NameClusterAndAttributesSendNothing) {
    Use(0x12);
    CHostDrive& h = HostOnDrive1(0, 0x100000);
    EXPECT_TRUE(h.SetName("DATA", false));
    EXPECT_TRUE(h.SetClusterType(CLUSTER_SHARED, false));
    EXPECT_TRUE(h.SetWriteProtected(true, false));
    EXPECT_TRUE(ScriptedTransport::Requests().empty());
}

TEST_F(HostDriveOpsTest, RefusedLargeReadIsRetriedSmallAndWrittenBackAtThatSize) {
    Use(0x21, [](ScriptedController& c) {
        // The second argument makes the controller answer only reads of 2016 bytes, so the first,
        // larger read is refused. With a 16-byte head and 20 bytes an entry, 5116 bytes hold 255
        // entries and 2016 hold 100.
        c.answers[Firmware(OP_READ_LIST)] = ListAnswer({{1, 0, 0x100000, 0, "OLD"}}, 2016);
    });
    CHostDrive& h = HostOnDrive1(0, 0x100000);
    ASSERT_TRUE(h.SetName("NEWNAME9", false)) << std::hex << h.status;
    const auto reads = RequestsOf(Firmware(OP_READ_LIST));
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].data.size(), 5116u);
    EXPECT_EQ(reads[1].data.size(), 2016u);
    const auto writes = RequestsOf(Firmware(OP_WRITE_LIST));
    ASSERT_EQ(writes.size(), 1u);
    // The write has to use the size that the controller accepted for the read, not the larger one
    // tried first.
    EXPECT_EQ(writes[0].data.size(), 2016u);
    EXPECT_EQ(writes[0].parameter, 1u);
    EXPECT_EQ(ctrlaccess::GetU32(writes[0].data, 4), 16u);
    EXPECT_EQ(Written().at(0).name, "NEWNAME9") << "eight characters fill the field";
}

// Write protection is the bit 0x02 and is set when on. Write back (0x01) and tracking (0x04) work
// the other way round: switching them on clears the bit, as in 0x07 to 0x06 and 0x07 to 0x03. The
// starting values have other bits set, so a setter that overwrites the whole byte fails.
TEST_F(HostDriveOpsTest, AttributeWrappersSetTheirBitsOnly) {
    struct Case {
        const char* what;
        bool (CHostDrive::*set)(bool, bool);
        bool on;
        uint8_t before;
        uint8_t after;
    };
    const std::vector<Case> cases = {
        {"write protected on", &CHostDrive::SetWriteProtected, true, 0x05, 0x07},
        {"write protected off", &CHostDrive::SetWriteProtected, false, 0x07, 0x05},
        {"write back on", &CHostDrive::SetWriteBack, true, 0x07, 0x06},
        {"write back off", &CHostDrive::SetWriteBack, false, 0x06, 0x07},
        {"tracking on", &CHostDrive::SetTransactionTracking, true, 0x07, 0x03},
        {"tracking off", &CHostDrive::SetTransactionTracking, false, 0x03, 0x07},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Use(0x21, [&](ScriptedController& c) {
            c.answers[Firmware(OP_READ_LIST)] = ListAnswer({{1, 0, 0x100000, k.before, "D"}});
        });
        CHostDrive& h = HostOnDrive1(0, 0x100000);
        ASSERT_TRUE((h.*k.set)(k.on, false));
        EXPECT_EQ(Written().at(0).attributes, k.after);
        ScriptedTransport::Uninstall();
    }
}

// Amounts are in MB and the list counts 512-byte sectors, hence the shift by 11: 1 MB is 2048
// sectors. The new entry takes the free number 6 in both modes.
TEST_F(HostDriveOpsTest, GrowSplitsTheDriveOrAddsAfterIt) {
    for (const bool keepSize : {false, true}) {
        SCOPED_TRACE(keepSize);
        Use(0x21, [](ScriptedController& c) {
            c.answers[Firmware(OP_READ_LIST)] = ListAnswer({{1, 0x800, 0x40000, 0, "D"}});
        });
        CHostDrive& h = HostOnDrive1(0x800, 0x40000);
        AddFreeNumbers({6});
        ASSERT_TRUE(h.Grow(keepSize ? 64 : 128, false, false, keepSize)) << std::hex << h.status;
        const auto entries = Written();
        ASSERT_EQ(entries.size(), 2u);
        if (keepSize) {
            // With keepSize the old entry stays as it is and the amount goes to the new one, which
            // starts where the old one ends: 0x800 + 0x40000 = 0x40800, with 64 MB or 0x20000
            // sectors.
            EXPECT_EQ(entries[0].size, 0x40000u);
            EXPECT_EQ(entries[1].start, 0x40800u);
            EXPECT_EQ(entries[1].size, 64u << 11);
        } else {
            // Without keepSize the amount is the size of the first part, here 0x40000 sectors. The
            // second part gets everything up to the end of the logical drive, not of the old host
            // drive: 0x100000 - 0x40800 = 0xBF800 sectors.
            EXPECT_EQ(entries[0].size, 128u << 11);
            EXPECT_EQ(entries[1].start, 0x800u + (128u << 11));
            EXPECT_EQ(entries[1].size, 0x100000u - 0x800u - (128u << 11));
        }
        EXPECT_EQ(entries[1].number, 6u);
        ScriptedTransport::Uninstall();
    }
}

TEST_F(HostDriveOpsTest, GrowRefusesAFullListAnAmountBeyondTheDriveAndNoFreeNumber) {
    struct Case {
        const char* what;
        size_t entries;  // in a list the controller answers only at the small size
        uint32_t amountMb;
        bool keepSize;
        bool freeNumbers;
    };
    // The drive has 0x100000 sectors, which is 512 MB. Without keepSize, 513 MB is too much, and
    // exactly 512 MB is refused too because nothing would remain for the second entry. With
    // keepSize the host drive already reaches the end, so not even 1 MB fits behind it. A list of
    // 100 entries fills the 2016 bytes.
    const std::vector<Case> cases = {
        {"full list", 100, 16, true, true},        {"more than the rest", 1, 513, false, true},
        {"exactly the rest", 1, 512, false, true}, {"beyond the end", 1, 1, true, true},
        {"no drive builders", 1, 16, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<ListEntry> list;
        for (size_t i = 0; i < k.entries; ++i) list.push_back({static_cast<uint8_t>(i + 1), 0, 0x100000, 0, "D"});
        Use(0x21, [&](ScriptedController& c) { c.answers[Firmware(OP_READ_LIST)] = ListAnswer(list, 2016); });
        CHostDrive& h = HostOnDrive1(0, 0x100000);
        // 200 lies outside the numbers 1 to 100 that the longest list uses, so it does not clash
        // with an existing entry.
        if (k.freeNumbers) AddFreeNumbers({200});
        EXPECT_FALSE(h.Grow(k.amountMb, false, false, k.keepSize));
        EXPECT_EQ(h.status, AbsResult(ABS_NO_FREE_SPACE));
        EXPECT_TRUE(RequestsOf(Firmware(OP_WRITE_LIST)).empty());
        ScriptedTransport::Uninstall();
    }
}

// B starts at 0x40000, exactly where A ends, so A takes it over: 0x40000 + 0x20000 = 0x60000
// sectors, and B's entry disappears. Without a following entry the merge is refused before any
// write.
TEST_F(HostDriveOpsTest, MergeAbsorbsTheNeighbourAndNeedsOne) {
    Use(0x21, [](ScriptedController& c) {
        c.answers[Firmware(OP_READ_LIST)] = ListAnswer({{1, 0, 0x40000, 0, "A"}, {2, 0x40000, 0x20000, 0, "B"}});
    });
    CHostDrive& h = HostOnDrive1(0, 0x40000);
    ASSERT_TRUE(h.SplitMerge(false));
    const auto entries = Written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].number, 1u);
    EXPECT_EQ(entries[0].size, 0x60000u);
    ScriptedTransport::Uninstall();

    Use(0x21, [](ScriptedController& c) { c.answers[Firmware(OP_READ_LIST)] = ListAnswer({{1, 0, 0x40000, 0, "A"}}); });
    CHostDrive& alone = HostOnDrive1(0, 0x40000);
    EXPECT_FALSE(alone.SplitMerge(false));
    EXPECT_EQ(alone.status, AbsResult(ABS_NOT_SUPPORTED));
    EXPECT_TRUE(RequestsOf(Firmware(OP_WRITE_LIST)).empty());
}

// The host drive is removed first, then the numbers are swapped, then the list is written. Between
// the first and the last step the controller no longer has the entry, so a failed swap must still
// lead to the write, or the host drive would be lost.
TEST_F(HostDriveOpsTest, ChangeNumberWritesTheListsBackWhenTheSwapFails) {
    for (const bool swapFails : {false, true}) {
        SCOPED_TRACE(swapFails);
        Use(0x21, [&](ScriptedController& c) {
            c.answers[Firmware(OP_READ_LIST)] = ListAnswer({{1, 0, 0x100000, 0, "A"}});
            if (swapFails) c.answers[Firmware(OP_SWAP)] = Fail(kRefused);
        });
        CHostDrive& h = HostOnDrive1(0, 0x100000);
        EXPECT_EQ(h.ChangeNumber(4, false), !swapFails);
        const auto writes = RequestsOf(Firmware(OP_WRITE_LIST));
        ASSERT_EQ(writes.size(), 1u) << "the list taken off is always written back";
        const auto entries = WrittenEntries(writes[0].data);
        ASSERT_EQ(entries.size(), 1u);
        // After a swap the list moves to the new number, else it stays where it was.
        EXPECT_EQ(writes[0].parameter, swapFails ? 1u : 4u);
        EXPECT_EQ(entries[0].number, swapFails ? 1u : 4u);
        // Byte 13 of an entry, behind the 16-byte head, is its base drive number. It has to agree
        // with the drive the list is written to, so it changes along with the request parameter.
        EXPECT_EQ(writes[0].data[16 + 13], swapFails ? 1u : 4u);
        // The write that restores the list succeeds, but the caller must still see the status of
        // the failed swap.
        if (swapFails) {
            EXPECT_EQ(h.status, kRefused);
        }
        const auto changes = Changes();
        ASSERT_GE(changes.size(), 2u);
        EXPECT_EQ(changes[0], OP_REMOVE_HOST);
        EXPECT_EQ(changes[1], OP_SWAP);
        ScriptedTransport::Uninstall();
    }
}

TEST(BootChecksumTest, TheNegatedSumStaysAtOrAbove0x10000000) {
    struct Case {
        const char* what;
        uint32_t word0;      // word 0 of an otherwise zero sector (plus the fill below)
        bool fillSearched;   // words 84 to 108 nonzero
        size_t changedWord;  // 0: none
        uint32_t changedValue;
    };
    // The 128 words are summed modulo 2^32. A sum of 0xF8000000 negates to 0x08000000, which is
    // too small; 0x10000000 in word 108 makes the sum 0x08000000 and its negation 0xF8000000. A
    // zero sum negates to zero and is treated alike. With all search words zero, the highest one
    // is taken; with none zero, word 110 gets the fixed value instead.
    const std::vector<Case> cases = {
        {"negated sum large", 0x80000000u, false, 0, 0},
        {"negated sum small", 0xF8000000u, false, 108, 0x10000000u},
        {"sum zero", 0, false, 108, 0x10000000u},
        {"no zero word", 0xF8000000u, true, 110, 0x1A3E4B57u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::array<uint8_t, 512> sector{};
        ctrlaccess::PutU32(sector, 0, k.word0);
        if (k.fillSearched)
            for (size_t w = 84; w <= 108; ++w) ctrlaccess::PutU32(sector, w * 4, 0);
        if (k.fillSearched) {
            // Nonzero search words that leave the sum where word 0 put it.
            for (size_t w = 84; w <= 108; w += 2) {
                // Each pair of 1 and 0xFFFFFFFF adds up to zero modulo 2^32. Words 84 to 108 are
                // 25 words, so the last 1 has no partner, and the check below keeps word 109
                // untouched.
                ctrlaccess::PutU32(sector, w * 4, 1);
                if (w + 1 <= 108) ctrlaccess::PutU32(sector, (w + 1) * 4, 0xFFFFFFFFu);
            }
            // Makes up for the unpaired 1: 0xF7FFFFFF + 1 gives the 0xF8000000 that the case asks
            // for.
            ctrlaccess::PutU32(sector, 0, k.word0 - 1);  // word 108 adds one
        }
        const std::array<uint8_t, 512> before = sector;
        ApplyBootChecksumRule(sector);
        // Compares the whole sector, so a rule that alters a second word is caught as well.
        for (size_t w = 0; w < 128; ++w) {
            const uint32_t expected =
                w == k.changedWord && k.changedWord != 0 ? k.changedValue : ctrlaccess::GetU32(before, w * 4);
            EXPECT_EQ(ctrlaccess::GetU32(sector, w * 4), expected) << "word " << w;
        }
    }
}

}  // namespace
}  // namespace model::testing
