// The clean-up of a RAID-1 drive's missing members on the simulated machine: what is asked,
// the requests sent, the failure reported at each step, and the rescan after it.

#include "guiconsole/logical/missing_component_cleanup.h"
#include "guiconsole/logical/tests/log_fixture.h"
#include "guiconsole/logical/tests/raid1_fixture.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"

namespace guiconsole {
namespace {

using testing::CommandTestTools;
using testing::Steps;
using namespace testing;  // the sub-opcodes

// Seen in the journal after the change has ended, this request is taken as the sign that the
// controller was read again.
constexpr uint32_t kReadDriveCount = 0x1;
// Passed to Steps and, where the whole sequence is to run, also the expected result, so the order
// here is the order the requests must be sent in.
const std::vector<uint32_t> kChange{kBeginChange, kEnterMaintenance, kRemoveFailedMembers, kLeaveMaintenance,
                                    kEndChange};

class MissingComponentCleanup : public testing::LogDocTest {
protected:
    // The journal is cleared after the selection, so that requests made while selecting do not
    // count as the clean-up's own.
    void Use(const std::pair<std::string, std::string>& edit) {
        SelectText(CommandTestTools::Edited("default", {edit}));
        ASSERT_TRUE(sim::ClearJournal());
    }
    // Drive 5 is looked up at each call, not kept: a successful clean-up can leave no mirror drive
    // of that number, as the two-way test shows.
    model::CMirrorDrive& Mirror() {
        model::CMirrorDrive* m = MirrorDriveNumbered(*SelectedController, 5);
        EXPECT_NE(m, nullptr);
        return *m;
    }
    CleanupResult Run(int32_t maintenanceDrive = -1) {
        return RemoveMissingComponents(*SelectedController, Mirror(), maintenanceDrive);
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const RecordedMessageBox& b : boxes_.Boxes()) out.push_back(b.text);
        return out;
    }
    // Whether the drives were counted again after the change ended.
    static bool ReadAfterTheChange() {
        bool ended = false, read = false;
        for (const sim::JournalEntry& e : CommandTestTools::Requests()) {
            // Each end of a change drops an earlier sighting, so only a count after the last one
            // matters: end, count gives true, but end, count, end gives false.
            if (e.subOpcode == kEndChange) ended = true, read = false;
            if (ended && e.subOpcode == kReadDriveCount) read = true;
        }
        return read;
    }
    // The expected text comes from the same table lookup for the status, so the tests hold no
    // wording of their own.
    static std::string Error(uint16_t firmwareStatus) {
        return LibraryErrorText(ctrlaccess::ControllerResult(firmwareStatus)).value_or("");
    }
};

TEST_F(MissingComponentCleanup, NothingMissingAsksNothing) {
    Select("default");
    ASSERT_TRUE(sim::ClearJournal());
    EXPECT_EQ(Run(), CleanupResult::NothingMissing);
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_TRUE(Steps(kChange).empty());
}

TEST_F(MissingComponentCleanup, NoChangesNothing) {
    Use(kThreeWayMissing);
    // Makes sure the edit took effect; without a missing member the run would end before asking.
    ASSERT_EQ(Mirror().missingCount, 1);
    boxes_.Answer(IDNO);
    EXPECT_EQ(Run(), CleanupResult::Declined);
    EXPECT_FALSE(Proceeds(CleanupResult::Declined));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3031")});
    EXPECT_EQ(boxes_.Boxes()[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_TRUE(Steps(kChange).empty());
}

TEST_F(MissingComponentCleanup, MembersGoInsideTheChangeAndTheDriveIsReadAgain) {
    Use(kThreeWayMissing);
    boxes_.Answer(IDYES);
    EXPECT_EQ(Run(5), CleanupResult::Cleaned);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3031")});
    EXPECT_EQ(Steps(kChange), kChange);
    const auto maintenance = CommandTestTools::Requests(kEnterMaintenance);
    ASSERT_EQ(maintenance.size(), 1u);
    // The byte read next is at 28 + 76 = 104, so a request of at least 108 bytes keeps the index
    // in range.
    ASSERT_GE(maintenance[0].input.size(), 28u + 76u + 4u);
    EXPECT_EQ(maintenance[0].input[28 + 76], 5) << "maintenance for the given drive";
    // Rescanned: the drive found again has no missing member and both others.
    model::CMirrorDrive* m = MirrorDriveNumbered(*SelectedController, 5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->missingCount, 0);
    EXPECT_EQ(m->readyCount, 2);
}

TEST_F(MissingComponentCleanup, ATwoWayDriveLeavesAPlainLogicalDrive) {
    Use(kTwoWayMissing);
    ASSERT_EQ(Mirror().missingCount, 1);
    boxes_.Answer(IDYES);
    EXPECT_EQ(Run(), CleanupResult::Cleaned);
    EXPECT_TRUE(Proceeds(CleanupResult::Cleaned));
    // With its missing member gone the drive is no longer a mirror: number 5 is now found among
    // the logical drives, with -1 as its mirror index.
    EXPECT_EQ(SelectedController->FindMirrorDrive(5), -1);
    model::CLogicalDrive* l = LogicalDriveNumbered(*SelectedController, 5);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->mirrorIndex, -1);
}

// A failure at each step: reported with the failing object's status; maintenance mode is
// left and the change ended whenever they were entered; the controller is read again once
// the removal was tried.
struct FailureCase {
    const char* what;
    // The sub-opcode whose next request is refused.
    uint32_t failing;
    // The requests expected in the journal, the refused one included.
    std::vector<uint32_t> steps;
    bool rescanned;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

// The leading colons are needed: inside guiconsole, plain testing names the project's own
// namespace.
class CleanupFailure : public MissingComponentCleanup, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CleanupFailure, IsReportedAndTheChangeEnded) {
    const FailureCase& c = GetParam();
    Use(kThreeWayMissing);
    constexpr uint16_t kRefused = 0xFFF2;
    // Set after Use, so that the selection cannot use up the refusal.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(c.failing, kRefused, 0));
    boxes_.Answer(IDYES);
    EXPECT_EQ(Run(), CleanupResult::Failed);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3031"), Error(kRefused)}));
    EXPECT_EQ(boxes_.Boxes()[1].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(Steps(kChange), c.steps);
    EXPECT_EQ(ReadAfterTheChange(), c.rescanned);
}

// A refused entry skips both the removal and the leaving, while a refused removal still gets both
// closing requests. The rows copy kChange during static initialization, so it must stay defined
// above them.
const FailureCase kFailures[] = {
    {"EnterMaintenance", kEnterMaintenance, {kBeginChange, kEnterMaintenance, kEndChange}, false},
    {"RemoveMembers", kRemoveFailedMembers, kChange, true},
    {"LeaveMaintenance", kLeaveMaintenance, kChange, true},
};

// The names become part of the test names, so each must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Steps, CleanupFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.what); });

}  // namespace
}  // namespace guiconsole
