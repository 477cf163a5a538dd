// Configuration changes of an array drive against scripted answers: hot fix drives and their
// refusals, the state patch transitions, expansion and level migration, component
// replacement, removal and the host drive over the array.

#include <gtest/gtest.h>

#include "model/drives/tests/array_fixture.h"

namespace model::testing {
namespace {

using ctrlaccess::GetU32;

// Runs configuration changes on an array of three components and checks the requests that go out,
// byte by byte and in order, or that none go out. Use() sets up a fresh controller, array and
// request log; a test then adds logical drives, whose indices start at 3 after the components,
// selects some and calls one operation. Ops() gives the order of the requests and RequestsOf()
// their data. A refusal shows in the return value and in the array's status, and where the log is
// checked it must be empty.
class ArrayChangesTest : public ArrayFixture {};

// ---- hot fix drives ----

TEST_F(ArrayChangesTest, HotFixRefusalsSendNothing) {
    struct Case {
        const char* what;
        bool pool;
        int32_t drives;  // selected drives of `capacity`
        uint32_t capacity;
        bool badIndex;
        ctrlaccess::ResultCode expected;
    };
    // RAID-5 of 300000 sectors over 2 data components: a component holds 300000 / 1.
    const Case cases[] = {
        {"private drive too small", false, 1, 299999, false, AbsResult(ABS_CAPACITY_TOO_LOW)},
        {"more private drives than the list holds", false, 35, 300000, false, AbsResult(ABS_NO_FREE_SPACE)},
        {"nothing selected", false, 0, 300000, false, AbsResult(ABS_INVALID_PARAMETER)},
        {"a selection that is no drive", true, 1, 300000, true, AbsResult(ABS_INVALID_PARAMETER)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(Record(5, ARRAY_STATE_READY));
        // These drives all carry a host drive, so the empty log below also proves that none is
        // removed for a request that is then refused. 35 drives would fill all 35 eight-byte
        // entries of the 280-byte private list and leave none for an end entry.
        for (int32_t i = 0; i < c.drives; ++i)
            Array().SelectDrive(AddLogical(static_cast<uint16_t>(20 + i), c.capacity, true));
        // The controller has four logical drives here, 0 to 3, so 99 names none. The valid drive
        // selected before it does not save the request.
        if (c.badIndex) Array().SelectDrive(99);
        EXPECT_FALSE(Array().AddHotFix(c.pool, false));
        EXPECT_EQ(Array().status, c.expected);
        EXPECT_TRUE(ScriptedTransport::Requests().empty());
    }
}

// The private list is 35 entries of 8 bytes, 280 in all, even for two drives. The drive number is
// in byte 4 of an entry, so the second drive is found at 8 + 4 = 12. Drive 20 has exactly the
// 300000 sectors required, one more than the size refused above.
TEST_F(ArrayChangesTest, PrivateHotFixListEndsWithEndEntriesAfterTheHostDrivesAreGone) {
    Use(Record(5, ARRAY_STATE_READY));
    Array().SelectDrive(AddLogical(20, 300000, true));
    Array().SelectDrive(AddLogical(21, 400000, false));
    ASSERT_TRUE(Array().AddHotFix(false, false));
    // Only the drive with a host drive loses it, before the list goes out.
    EXPECT_EQ(Ops(), (std::vector<uint32_t>{OP_REMOVE_HOST_DRIVE, OP_ADD_ARRAY_HOT_FIX}));
    const auto list = RequestsOf(Firmware(OP_ADD_ARRAY_HOT_FIX)).at(0);
    ASSERT_EQ(list.data.size(), 280u);
    EXPECT_EQ(list.address, 10u);
    // The first entry starts with the u32 that Record() puts at offset 4 of the array record.
    EXPECT_EQ(GetU32(list.data, 0), 0xA0A1A2A3u);
    EXPECT_EQ(list.data[4], 20);
    EXPECT_EQ(list.data[12], 21);
    // An end entry is a zero u32 with 0xFF in bytes 4 and 5, so the unused entries 2 to 34 must be
    // filled in and not left zeroed.
    for (size_t entry = 2; entry < 35; ++entry) {
        EXPECT_EQ(GetU32(list.data, entry * 8), 0u);
        EXPECT_EQ(list.data[entry * 8 + 4], 0xFF);
        EXPECT_EQ(list.data[entry * 8 + 5], 0xFF);
    }
}

// A pool list grows with the selection: 36 drives and one end entry give 37 * 8 = 296 bytes. The
// drive number is a u32 at offset 4, so the last drive, 20 + 35 = 55, sits at 35 * 8 + 4, and the
// end entry holds 0xFFFF there. The drives have only 1000 sectors and are still taken, so the size
// check on private drives does not apply to the pool.
TEST_F(ArrayChangesTest, ThirtySixPoolDrivesGoOutAsOnePoolListThenAccessIsEnabled) {
    Use(Record(5, ARRAY_STATE_READY));
    for (uint16_t i = 0; i < 36; ++i) Array().SelectDrive(AddLogical(static_cast<uint16_t>(20 + i), 1000, false));
    ASSERT_TRUE(Array().AddHotFix(true, false));
    EXPECT_EQ(Ops(), (std::vector<uint32_t>{OP_ADD_POOL_HOT_FIX, OP_POOL_ACCESS}));
    const auto list = RequestsOf(Firmware(OP_ADD_POOL_HOT_FIX)).at(0).data;
    ASSERT_EQ(list.size(), 37u * 8);
    EXPECT_EQ(GetU32(list, 4), 20u);
    EXPECT_EQ(GetU32(list, 35 * 8 + 4), 55u);
    EXPECT_EQ(GetU32(list, 36 * 8 + 4), 0xFFFFu);
    EXPECT_EQ(GetU32(RequestsOf(Firmware(OP_POOL_ACCESS)).at(0).data, 0), 1u);
}

// The kind of the drive picks the request. With the pool hot fix bit it is a 0x61 list of two
// 8-byte entries, the drive and an end entry; without the bit it is a 280-byte private list with
// the drive in entry 0 and an end entry next.
TEST_F(ArrayChangesTest, RemovingHotFixDrivesByKind) {
    Use(Record(5, ARRAY_STATE_READY), 0x21, [](ScriptedController& c) {
        c.answers[Firmware(0x61)] = Reply({});
        c.answers[Firmware(0xF)] = Reply({});
        c.answers[Firmware(0x3)] = Reply({});
    });
    const int32_t pool = AddLogical(30, 1000, false, LOGICAL_KIND_DISK | LOGICAL_KIND_POOL_HOT_FIX);
    ASSERT_TRUE(Array().RemoveHotFix(pool, false, false));
    auto sent = RequestsOf(Firmware(0x61));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data.size(), 16u);
    EXPECT_EQ(GetU32(sent[0].data, 4), 30u);
    EXPECT_EQ(GetU32(sent[0].data, 12), 0xFFFFu);

    ScriptedTransport::ClearLog();
    const int32_t own = AddLogical(31, 1000, false);
    ASSERT_TRUE(Array().RemoveHotFix(own, false, false));
    sent = RequestsOf(Firmware(OP_REMOVE_ARRAY_HOT_FIX));
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].data.size(), 280u);
    EXPECT_EQ(sent[0].data[4], 31);
    EXPECT_EQ(sent[0].data[8 + 4], 0xFF);
}

// ---- state patch ----

TEST_F(ArrayChangesTest, PatchStateTransitions) {
    struct Case {
        uint8_t level;
        uint8_t from;
        uint8_t to;
        bool missingComponent;  // one component cannot be patched
        bool componentState;    // a component state byte is set
        bool allowed;
    };
    // With a component missing, level 5 may go from patch to fail but not to idle, and level 0 not
    // even to fail. With all components present, level 5 leaves patch for idle and level 0 leaves
    // it for ready. Idle to idle looks like no change, yet it is allowed when a component state
    // byte is set and refused when none is.
    const Case cases[] = {
        {5, ARRAY_STATE_PATCH, ARRAY_STATE_FAIL, true, false, true},
        {5, ARRAY_STATE_PATCH, ARRAY_STATE_IDLE, true, false, false},
        {0, ARRAY_STATE_PATCH, ARRAY_STATE_FAIL, true, false, false},
        {5, ARRAY_STATE_FAIL, ARRAY_STATE_REBUILD, false, false, true},
        {10, ARRAY_STATE_FAIL, ARRAY_STATE_REBUILD, false, false, true},
        {5, ARRAY_STATE_PATCH, ARRAY_STATE_IDLE, false, false, true},
        {5, ARRAY_STATE_IDLE, ARRAY_STATE_IDLE, false, true, true},
        {5, ARRAY_STATE_IDLE, ARRAY_STATE_IDLE, false, false, false},
        {5, ARRAY_STATE_PATCH, ARRAY_STATE_READY, false, false, false},
        {0, ARRAY_STATE_PATCH, ARRAY_STATE_READY, false, false, true},
        {0, ARRAY_STATE_FAIL, ARRAY_STATE_REBUILD, false, false, false},
        {5, ARRAY_STATE_READY, ARRAY_STATE_FAIL, false, false, false},
    };
    for (const Case& c : cases) {
        // Both passes expect the same verdict and differ only in the write. Use() runs inside the
        // loop, so a state written by one pass cannot reach the next.
        for (const bool checkOnly : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "level " << int{c.level} << " " << int{c.from} << " -> " << int{c.to}
                                              << (c.missingComponent ? " missing" : "") << (checkOnly ? " check" : ""));
            ArrayRecord r = Record(c.level, c.from);
            // The state of a component is the byte after its drive number; here it is set for the
            // second component.
            if (c.componentState) r.SetU8(ArrayRecord::ComponentAt(1) + 1, 1);
            Use(r);
            if (c.missingComponent) controller_->logicalDrives[2].kind = LOGICAL_KIND_MISSING;
            // Bit 0x80 on top of request 1 asks for the verdict alone: 0x81 must answer as 1 does
            // but send no array record.
            const PatchRequest request{checkOnly ? 0x81 : 1, c.to};
            EXPECT_EQ(Array().PatchState(request), c.allowed);
            EXPECT_EQ(Array().status, c.allowed ? 0u : AbsResult(ABS_NOT_SUPPORTED));
            const auto written = RequestsOf(Firmware(OP_WRITE_ARRAY));
            ASSERT_EQ(written.size(), c.allowed && !checkOnly ? 1u : 0u);
            if (!written.empty()) {
                EXPECT_EQ(written[0].data[2], c.to);
            }
        }
    }
    Use(Record(5, ARRAY_STATE_FAIL));
    // Level 5 may go from fail to rebuild with request 1, so here it is the request value 2 that
    // is refused, with a different code from a forbidden transition.
    EXPECT_FALSE(Array().PatchState({2, ARRAY_STATE_REBUILD}));
    EXPECT_EQ(Array().status, AbsResult(ABS_INVALID_PARAMETER));
}

// ---- expansion ----

TEST_F(ArrayChangesTest, ExpandCheckOnly) {
    // `reachable` is the capacity the scripted answer reports. Growth counts in whole units: 147 *
    // 2048 = 301056 is one unit more than 300000 holds, while 301055 still gives 146 and is
    // refused. The first two cases pass with 0 and no query, so a level change or a selection is
    // accepted without asking the firmware.
    struct Case {
        const char* what;
        int32_t level;
        bool select;
        uint32_t reachable;
        bool expected;
        size_t queries;
    };
    // Capacity 300000: 146 whole units of 2048 sectors.
    const Case cases[] = {
        {"level change", 4, false, 0, true, 0},
        {"drives selected", 5, true, 0, true, 0},
        {"growth of a whole unit", 5, false, 301056, true, 1},
        {"growth below a unit", 5, false, 301055, false, 1},
        {"no growth", 5, false, 300000, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(Record(5, ARRAY_STATE_READY), 0x21, [&](ScriptedController& s) {
            std::vector<uint8_t> answer(4, 0);
            ctrlaccess::PutU32(answer, 0, c.reachable);
            s.answers[Firmware(OP_REACHABLE)] = Reply(answer);
        });
        if (c.select) Array().SelectDrive(AddLogical(20, 300000, false));
        ProgressRecord p{PROGRESS_START | PROGRESS_CHECK_ONLY, c.level};
        EXPECT_EQ(Array().Expand(p), c.expected);
        EXPECT_EQ(Count(OP_REACHABLE), c.queries);
        EXPECT_EQ(ScriptedTransport::Requests().size(), c.queries);  // nothing changed
    }
}

TEST_F(ArrayChangesTest, CapacityGrowthAddsAHostDriveEntryOverTheGrowth) {
    Use(Record(5, ARRAY_STATE_READY));
    // The builder supplies the number of the host drive added for the growth; 40 comes back in
    // byte 12 of the new entry.
    controller_->builders.emplace_back(0, 40, controller_.get());
    HostDriveSetup setup;
    setup.entry.setName("HOST");
    setup.entry.setSize(300000);
    setup.entry.setHostNumber(10);
    setup.entry.setBaseNumber(10);
    setup.clusterType = CLUSTER_PRIVATE;
    setup.ownerWord = 0x1234;
    CHostDrive& h = model::Editable(controller_->hostDrives).emplace_back();
    h.entry = setup.entry;
    h.clusterType = setup.clusterType;
    h.ownerWord = setup.ownerWord;
    // The array refers to its host drives by index, so the one just added must be the first in the
    // controller's list.
    Array().hostDrives = {0};
    ScriptedTransport::ClearLog();

    // The fourth field is the wanted capacity. Level 5 is the array's own level, so this is a
    // growth and not a migration.
    ProgressRecord p{PROGRESS_START, 5, 0, 500000};
    ASSERT_TRUE(Array().Expand(p));
    // A growth is finished when the call returns, so percent is 100; a started migration returns
    // 0.
    EXPECT_EQ(p.percent, 100);
    const auto capacity = RequestsOf(Firmware(OP_SET_CAPACITY)).at(0).data;
    EXPECT_EQ(GetU32(capacity, 0), 500000u);
    const auto list = RequestsOf(Firmware(OP_WRITE_HOST_LIST)).at(0);
    EXPECT_EQ(list.parameter, 10u);
    // The host list is a 16-byte head and 20 bytes per entry, so two entries start at 16 and 36.
    // An entry has its size at 8, its number at 12 and its start sector at 16. The new one gets
    // 500000 - 300000 = 200000 sectors.
    ASSERT_EQ(list.data.size(), 16u + 2 * 20);
    EXPECT_EQ(GetU32(list.data, 0), 2u);
    EXPECT_EQ(list.data[11], CLUSTER_PRIVATE);
    EXPECT_EQ(GetU32(list.data, 12), 0x1234u);
    EXPECT_EQ(list.data[16 + 12], 10);               // the host drive kept
    EXPECT_EQ(GetU32(list.data, 36 + 8), 200000u);   // the new entry covers the growth
    EXPECT_EQ(list.data[36 + 12], 40);               // under the free number
    EXPECT_EQ(GetU32(list.data, 36 + 16), 300000u);  // after the old capacity

    // Shrinking or keeping the capacity is refused before any request.
    ScriptedTransport::ClearLog();
    // 300000 is neither above the old capacity nor above the 500000 just requested, so it is no
    // growth whichever of them is compared.
    ProgressRecord same{PROGRESS_START, 5, 0, 300000};
    EXPECT_FALSE(Array().Expand(same));
    EXPECT_EQ(Array().status, AbsResult(ABS_INVALID_PARAMETER));
    EXPECT_TRUE(ScriptedTransport::Requests().empty());
}

TEST_F(ArrayChangesTest, LevelZeroMigrationNeedsASelectionAndRemovesItsHostDriveFirst) {
    // At level 0 all three components count as data, hence 3. Level 5 also needs room for parity,
    // so without a selected drive the migration is refused.
    Use(Record(0, ARRAY_STATE_READY, 300000, 3));
    ProgressRecord p{PROGRESS_START, 5};
    EXPECT_FALSE(Array().Expand(p));
    EXPECT_EQ(Array().status, AbsResult(ABS_INVALID_PARAMETER));
    EXPECT_TRUE(ScriptedTransport::Requests().empty());

    Array().SelectDrive(AddLogical(20, 150000, true));
    // The same ProgressRecord is used again, so the refusal must have left its mode and level as
    // they were.
    ASSERT_TRUE(Array().Expand(p));
    EXPECT_EQ(p.percent, 0);
    const std::vector<uint32_t> ops = Ops();
    // Only the first two places are fixed, since more requests may follow. The host drive has to
    // go before its drive is taken into the array.
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0], OP_REMOVE_HOST_DRIVE);
    EXPECT_EQ(ops[1], OP_MIGRATE_FROM_0);
    // The migration from level 0 sends all components: the new drive takes index 3, where the end
    // entry was, and the count at 316 rises from 3 to 4.
    const auto record = RequestsOf(Firmware(OP_MIGRATE_FROM_0)).at(0).data;
    EXPECT_EQ(record[0], 5);
    EXPECT_EQ(record[ArrayRecord::ComponentAt(3)], 20);  // appended after the three
    EXPECT_EQ(ctrlaccess::GetU16(record, 316), 4u);
}

TEST_F(ArrayChangesTest, LevelChangeWithASelectedDriveSendsTheMigrationRecord) {
    Use(Record(4, ARRAY_STATE_READY));
    controller_->builders.emplace_back(0, 41, controller_.get());
    Array().SelectDrive(AddLogical(20, 150000, true));
    ProgressRecord p{PROGRESS_START, 5};
    ASSERT_TRUE(Array().Expand(p));
    const std::vector<uint32_t> ops = Ops();
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0], OP_REMOVE_HOST_DRIVE);
    EXPECT_EQ(ops[1], OP_MIGRATE);
    // Between other levels the record names only the drive being added, with a count of 1 at 316.
    // Byte 0 is the target level, the name stays that of the array, and the u16 at 36 is the
    // builder's number.
    const auto record = RequestsOf(Firmware(OP_MIGRATE)).at(0).data;
    EXPECT_EQ(record[0], 5);
    EXPECT_EQ(std::string(record.begin() + 24, record.begin() + 29), "RAID5");
    EXPECT_EQ(GetU32(record, 40), 0xA0A1A2A3u);
    EXPECT_EQ(record[44], 20);
    EXPECT_EQ(ctrlaccess::GetU16(record, 36), 41u);
    EXPECT_EQ(ctrlaccess::GetU16(record, 316), 1u);

    ProgressRecord bad{PROGRESS_START, 3};
    EXPECT_FALSE(Array().Expand(bad));
    EXPECT_EQ(Array().status, AbsResult(ABS_INVALID_PARAMETER));
}

TEST_F(ArrayChangesTest, ExpandPollByPhase) {
    struct Case {
        uint8_t minor;
        uint8_t flags;
        uint8_t phase;
        ctrlaccess::ResultCode expected;
    };
    // Only the expanding flag in byte 319 together with phase 2 in byte 320 gives a percent.
    // Phases 0 and 4 under the flag count as aborted. Minor 18 is decimal and so below 0x21, which
    // is 33; there even flag and phase 2 are refused.
    const Case cases[] = {
        {0x21, ARRAY_FLAG_EXPANDING, 2, 0},
        {0x21, ARRAY_FLAG_EXPANDING, 4, AbsResult(ABS_EXPANSION_ABORTED)},
        {0x21, ARRAY_FLAG_EXPANDING, 0, AbsResult(ABS_EXPANSION_ABORTED)},
        {0x21, 0, 2, AbsResult(ABS_ALREADY_ACTIVE)},
        {18, ARRAY_FLAG_EXPANDING, 2, AbsResult(ABS_ALREADY_ACTIVE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "minor " << int{c.minor} << " phase " << int{c.phase});
        ArrayRecord r = Record(5, ARRAY_STATE_READY);
        r.SetU8(319, c.flags);
        r.SetU8(320, c.phase);
        // The answer of 63 is scripted for the refused cases too, so their refusal comes from the
        // record or the version and not from a lacking answer.
        Use(r, c.minor, [](ScriptedController& s) { s.answers[Firmware(OP_EXPAND_PROGRESS)] = Reply({63}); });
        ProgressRecord p{PROGRESS_POLL};
        EXPECT_EQ(Array().Expand(p), c.expected == 0);
        EXPECT_EQ(Array().status, c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(p.percent, 63);
        }
    }
}

// ---- replacement, removal, host drive ----

TEST_F(ArrayChangesTest, ReplaceRemovesTheNewDrivesHostDriveBeforeTheReplace) {
    ArrayRecord r = Record(5, ARRAY_STATE_FAIL);
    r.SetU8(ArrayRecord::ComponentAt(1) + 1, 1);
    Use(r, 0x21, [](ScriptedController& c) { c.answers[Firmware(0x10000018)] = Reply({}); });
    const int32_t fresh = AddLogical(20, 150000, true);
    ASSERT_TRUE(Array().ReplaceComponent(1, fresh, false));
    EXPECT_EQ(Ops(), (std::vector<uint32_t>{OP_REMOVE_HOST_DRIVE, 0x10000018}));
    // The request is a pair of 8-byte entries, the old drive and then the new one, each with the
    // array's u32 first and the drive number in byte 4. That puts 11 at 4 and 20 at 8 + 4 = 12.
    const auto request = RequestsOf(Firmware(0x10000018)).at(0).data;
    EXPECT_EQ(GetU32(request, 0), 0xA0A1A2A3u);
    EXPECT_EQ(request[4], 11);
    EXPECT_EQ(request[5], 1);
    EXPECT_EQ(GetU32(request, 8), 0xA0A1A2A3u);
    EXPECT_EQ(request[12], 20);
    // Components count from 0 to 2, so 3 is the first index out of range.
    EXPECT_FALSE(Array().ReplaceComponent(3, fresh, false));
    EXPECT_EQ(Array().status, AbsResult(ABS_INVALID_PARAMETER));
}

TEST_F(ArrayChangesTest, RemoveGivesEachComponentItsHostDriveOrRemovesIt) {
    for (const bool removeComponents : {false, true}) {
        SCOPED_TRACE(removeComponents ? "components removed" : "components kept");
        Use(Record(5, ARRAY_STATE_READY), 0x21, [](ScriptedController& c) {
            c.answers[Firmware(0x10000011)] = Reply({});
            c.answers[Firmware(0xF)] = Reply({});
            c.answers[Firmware(0x3)] = Reply({});
            c.answers[Firmware(0x61)] = Reply({});
        });
        ASSERT_TRUE(Array().Remove(removeComponents, false));
        const std::vector<uint32_t> ops = Ops();
        ASSERT_GE(ops.size(), 2u);
        // The host drive removal comes first and the array's removal second, so the components are
        // handled after both. Kept components get one host list each, three in all; removed ones
        // get one 0xF request each.
        EXPECT_EQ(ops[0], OP_REMOVE_HOST_DRIVE);
        EXPECT_EQ(ops[1], 0x10000011u);
        EXPECT_EQ(Count(OP_WRITE_HOST_LIST), removeComponents ? 0u : 3u);
        EXPECT_EQ(Count(0xF), removeComponents ? 3u : 0u);
        // The only array, no RAID-1 drive: the pool hot fix drives are released.
        EXPECT_EQ(ops.back(), 0x61u);
    }
}

TEST_F(ArrayChangesTest, HostDriveOverTheArrayKeepsTheBoardsReserveByBuild) {
    struct Case {
        uint32_t build;
        bool oldFormatDisk;
        uint32_t reserve;
    };
    const Case cases[] = {
        {0x1E0105, false, 0},  // before the reserve
        {0x1F0000, false, 64},
        {0x210000, false, 64},
        {0x210000, true, 0},  // an old-format disk keeps none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.build << (c.oldFormatDisk ? " old format" : ""));
        Use(Record(5, ARRAY_STATE_READY));
        controller_->info.SetU32(24, c.build);
        // The board states its reserve in bytes: 512 * 64 is 64 sectors of 512.
        controller_->board.SetU32(212, 512 * 64);
        CDevice& disk = controller_->devices.emplace_back();
        disk.params.SetU8(103, c.oldFormatDisk ? 1 : 0);
        // The disk lies under just one of the three components, drive 11, so a single old-format
        // disk is enough to drop the reserve.
        controller_->logicalDrives[1].members = {0};
        ASSERT_TRUE(Array().CreateHostDrive(7));
        const auto list = RequestsOf(Firmware(OP_WRITE_HOST_LIST)).at(0);
        ASSERT_EQ(list.data.size(), 36u);
        EXPECT_EQ(list.parameter, 10u);
        EXPECT_EQ(GetU32(list.data, 0), 1u);
        EXPECT_EQ(std::string(list.data.begin() + 16, list.data.begin() + 21), "RAID5");
        // The reserve is taken from the front: the host drive starts at sector 64 and has 300000 -
        // 64 = 299936 sectors, so it still ends where the array ends.
        EXPECT_EQ(GetU32(list.data, 16 + 8), 300000u - c.reserve);
        EXPECT_EQ(GetU32(list.data, 16 + 16), c.reserve);
        EXPECT_EQ(list.data[16 + 12], 7);
        ASSERT_EQ(Array().hostDrives.size(), 1u);
        // The array stores an index into the controller's host drives, not the number 7 itself.
        EXPECT_EQ(controller_->hostDrives.at(static_cast<size_t>(Array().hostDrives[0])).number, 7);
    }
}

}  // namespace
}  // namespace model::testing
