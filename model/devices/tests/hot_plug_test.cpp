// Hot plug procedures against a scripted controller that keeps what a real one would: the
// paused channel, the suspended host drives and channels, the hot plug lock and the
// Fibre Channel ports. Every path, success or failure, must leave none of them behind.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "access/byte_order.h"
#include "access/request_record.h"
#include "model/abs_codes.h"
#include "model/controller/child_array_access.h"
#include "model/controller/config_change.h"
#include "model/controller/controller.h"
#include "model/testing/scripted_fixture.h"

namespace model::testing {
namespace {

using ctrlaccess::REQ_LOCK;
using ctrlaccess::REQ_SUSPEND_CHANNEL;
using ctrlaccess::REQ_SUSPEND_DRIVES;

// A result the scripted controller returns for a refusal. Tests expect to find it unchanged in the
// controller's status.
constexpr ResultCode kRefused = 0x0100FFF1;
// The one free drive number the fixture offers, so create must return it and both change requests
// must carry it.
constexpr int32_t kFreeNumber = 5;

// What the controller and driver hold between the requests.
struct PlugState {
    // Holds the number of the paused channel, or -1 when none is paused.
    int32_t paused = -1;
    // Host drive numbers, such as 10 and 11, not indices into the model's list. Being a set, it
    // forgets a drive at the first resume, however often it was suspended.
    std::set<uint16_t> drives;
    std::set<uint16_t> channels;
    bool locked = false;
    PortBitmap before{};  // ports answering before the plug
    PortBitmap after{};   // and once they are enabled again
    // Selects which bitmap a port read returns. Nothing but a fresh PlugState sets it back to
    // false.
    bool enabled = false;
    std::array<uint8_t, 172> disk{};

    // Looks at the four things that can be left held; the port bitmaps, the enabled flag and the
    // disk record do not count.
    bool Idle() const { return paused < 0 && drives.empty() && channels.empty() && !locked; }
};

PortBitmap Ports(const std::vector<int32_t>& ids) {
    PortBitmap m{};
    for (int32_t id : ids) SetPortBit(m, id);
    return m;
}

// A disk as the hot plug read reports it.
std::array<uint8_t, 172> Disk(bool present, uint32_t blocks, uint16_t blockSize) {
    // Presence is repeated in bytes 4 to 7, the block count sits at 8 and the block size at 12.
    // The remaining bytes stay zero.
    std::array<uint8_t, 172> d{};
    for (size_t i = 4; i < 8; ++i) d[i] = present ? 1 : 0;
    ctrlaccess::PutU32(d, 8, blocks);
    ctrlaccess::PutU16(d, 12, blockSize);
    return d;
}

class HotPlugTest : public ScriptedFixture {
protected:
    // Two channels; disk 0 on channel 0 (logical drive 0, host drive 10) and disk 1 on
    // channel 1 (logical drive 1, host drive 11); one free drive number.
    using Tweak = std::function<void(ScriptedController&, PlugState&)>;
    // Builds the script, installs it, creates the controller and then fills in its model by hand.
    // It sets the disk record but leaves the rest of the state as it was, so a test that needs a
    // clean start assigns a new PlugState first.
    void Use(bool fibreChannel1 = false, const Tweak& tweak = {}) {
        // The answers capture this shared pointer, so they see the same object as the test,
        // including after a test assigns a new PlugState through state_.
        auto state = state_;
        state_->disk = Disk(true, 1'000'000, 512);
        ScriptedController c = BuildController();
        auto ok = Reply({});
        c.answers[Firmware(0x20)] = [state](const ScriptedRequest& r, std::span<uint8_t>, uint32_t&) -> ResultCode {
            // A second pause while one is held is refused, so a pause that was not ended also
            // disturbs the next start.
            if (state->paused >= 0) return kRefused;
            state->paused = static_cast<int32_t>(r.parameter);
            return 0;
        };
        c.answers[Firmware(0x21)] = [state](const ScriptedRequest&, std::span<uint8_t>, uint32_t&) -> ResultCode {
            state->paused = -1;
            return 0;
        };
        c.answers[Direct(REQ_SUSPEND_DRIVES)] = [state](const ScriptedRequest& r, std::span<uint8_t>,
                                                        uint32_t&) -> ResultCode {
            // The data is a list of 16-bit host drive numbers. The bound i + 1 skips an odd
            // trailing byte instead of reading past the end.
            for (size_t i = 0; i + 1 < r.data.size(); i += 2) {
                const uint16_t n = ctrlaccess::GetU16(r.data, i);
                // Request class 1 suspends, and any other class resumes.
                if (r.requestClass == 1) state->drives.insert(n);
                else state->drives.erase(n);
            }
            return 0;
        };
        c.answers[Direct(REQ_SUSPEND_CHANNEL)] = [state](const ScriptedRequest& r, std::span<uint8_t>,
                                                         uint32_t&) -> ResultCode {
            // The channel comes in the request's parameter, unlike the drives, which are listed in
            // its data.
            const auto ch = static_cast<uint16_t>(r.parameter);
            if (r.requestClass == 1) state->channels.insert(ch);
            else state->channels.erase(ch);
            return 0;
        };
        c.answers[Direct(REQ_LOCK)] = [state](const ScriptedRequest& r, std::span<uint8_t>, uint32_t&) -> ResultCode {
            // Class 2 takes the lock and 0x82, the same value with bit 0x80 added, releases it.
            // Other classes leave it unchanged.
            if (r.requestClass == 2) state->locked = true;
            if (r.requestClass == 0x82) state->locked = false;
            return 0;
        };
        c.answers[Firmware(0x23)] = [state](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) -> ResultCode {
            // Copying the smaller of the two sizes keeps a short read buffer from being overrun.
            std::copy_n(state->disk.begin(), std::min(data.size(), state->disk.size()), data.begin());
            return 0;
        };
        c.answers[Firmware(0x20000082)] = [state](const ScriptedRequest&, std::span<uint8_t> data,
                                                  uint32_t&) -> ResultCode {
            // A port request must be 32 bytes long and repeat that length in byte 1; byte 0 holds
            // the mode.
            if (data.size() != 32 || data[1] != 32) return kRefused;
            if (data[0] == FC_PORT_ENABLE) state->enabled = true;
            if (data[0] == FC_PORT_READ_BITMAP) {
                // Reads return the ports seen before the plug until an enable request arrives, and
                // the ports seen after it from then on. This is how one script plays both sides of
                // the plug.
                const PortBitmap& m = state->enabled ? state->after : state->before;
                std::copy(m.begin(), m.end(), data.begin() + FC_PORT_BITMAP_AT);
            }
            return 0;
        };
        for (uint32_t op : {0x10000002u, 0x10000003u, 0x10000004u, 0x24u}) c.answers[Firmware(op)] = ok;
        // Runs after the defaults are in place, so a test's answers and disk record replace them,
        // and before the install, so that the controller sees the result.
        if (tweak) tweak(c, *state_);
        InstallControllers({c});
        controller_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        ASSERT_EQ(controller_->status, 0u);
        ASSERT_GE(controller_->channelCount, 2);
        CController& k = *controller_;
        // The kind of channel 1 decides whether a hot plug there goes through the port requests.
        k.channels[1].kind = fibreChannel1 ? CHANNEL_KIND_FIBRE : CHANNEL_KIND_SCSI;
        // Device, logical drive and host drive i are linked by index, while the host drive numbers
        // are 10 + i. A request that sent an index in place of a number would therefore be
        // noticed.
        for (int32_t i = 0; i < 2; ++i) {
            CDevice& d = k.devices.emplace_back();
            d.channel = i;
            d.targetId = i;
            d.lun = 0;
            CLogicalDrive& l = model::Editable(k.logicalDrives).emplace_back();
            l.number = static_cast<uint16_t>(i);
            l.kind = LOGICAL_KIND_DISK;
            l.members = {i};
            l.hostDriveIndices = {i};
            CHostDrive& h = model::Editable(k.hostDrives).emplace_back();
            h.number = 10 + i;
        }
        // This single entry is where create and replace find their free number; clearing the list
        // makes both fail.
        k.builders.emplace_back(0, kFreeNumber, controller_.get());
        // Without a wait between tries, the test of a loop that never answers runs through its
        // retries at once.
        model::Editable(k.hotPlug).portRetryPause = std::chrono::milliseconds(0);
        // Drops the requests sent while the controller was being built, so that Keys() starts with
        // the hot plug itself.
        ScriptedTransport::ClearLog();
    }

    // Runs the last step in either form. Creating ignores the logical argument and checks the new
    // number on success only, since a failed create promises none.
    bool ReplaceOrCreate(bool replace, int32_t channel, int32_t id, int32_t logical) {
        if (replace) return controller_->HotPlugReplaceDrive(channel, id, logical, false);
        int32_t number = -1;
        const bool ok = controller_->HotPlugCreateDrive(channel, id, number, false, false, 0);
        if (ok) {
            EXPECT_EQ(number, kFreeNumber);
        }
        return ok;
    }

    std::shared_ptr<PlugState> state_ = std::make_shared<PlugState>();
    std::unique_ptr<CController> controller_;
};

TEST_F(HotPlugTest, WithoutTheLockOnlyPauseAddPresenceCheckChangeAndEndPauseAreSent) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        Use();
        // Passing logical drive 0 selects the replace form of the add request, 0x10000003, and -1
        // the create form, 0x10000002.
        const int32_t logical = replace ? 0 : -1;
        ASSERT_TRUE(controller_->HotPlugStart(0, 3, logical, false, false)) << std::hex << controller_->status;
        EXPECT_EQ(state_->paused, 0);
        int32_t id = 3;
        ASSERT_TRUE(controller_->HotPlugDetectDisk(0, id, 0, 0));
        EXPECT_EQ(id, 3);
        ASSERT_TRUE(ReplaceOrCreate(replace, 0, id, logical)) << std::hex << controller_->status;
        const uint32_t add = replace ? 0x10000003 : 0x10000002;
        const uint32_t change = replace ? 0x10000004 : 0x24;
        EXPECT_EQ(Keys(), (std::vector<RequestKey>{Firmware(0x20), Firmware(add), Firmware(0x23), Firmware(change),
                                                   Firmware(0x21)}));
        // Byte 3 counts the suspended host drives, whose numbers would follow before a closing
        // zero. With none the request has 5 bytes; with two it has 7.
        EXPECT_EQ(RequestsOf(Firmware(add))[0].data, (std::vector<uint8_t>{0, 3, 0, 0, 0})) << "no drive suspended";
        // The log keeps the data as it was sent: byte 1 is still the id 3, although the scripted
        // answer writes a zero there.
        const auto presence = RequestsOf(Firmware(0x23))[0].data;
        EXPECT_EQ(presence[0], 0);
        EXPECT_EQ(presence[1], 3);
        if (replace) {
            const auto sent = RequestsOf(Firmware(change))[0];
            EXPECT_EQ(sent.parameter, 0u) << "the replaced drive's number";
            // The free number comes first and the id is at byte 2, while the drive being replaced
            // is named by the parameter instead of the data.
            EXPECT_EQ(sent.data, (std::vector<uint8_t>{kFreeNumber, 0, 3, 1, 0, 0, DISK_FORMAT_NEW, 0, 0, 0, 0, 0}));
        } else {
            const auto sent = RequestsOf(Firmware(change))[0].data;
            // The size is asserted first because the next check slices six bytes out of the data.
            ASSERT_GE(sent.size(), 6u);
            EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 6),
                      (std::vector<uint8_t>{1, 0, 0, 3, kFreeNumber, 0}));
            // For drive number 5 this gives (5 + 3) * 4 = 32 bytes, so the request grows with the
            // number of the new drive.
            EXPECT_EQ(sent.size(), (kFreeNumber + 3u) * 4) << "the length the firmware reads from bytes 4 and 5";
        }
        EXPECT_TRUE(state_->Idle());
        ScriptedTransport::Uninstall();
    }
}

TEST_F(HotPlugTest, TheLockOptionSuspendsEveryDriveAndChannelConcernedAndGivesThemBack) {
    Use();
    // A disk for logical drive 1 (channel 1) plugged on channel 0, where drive 0 has its disk.
    ASSERT_TRUE(controller_->HotPlugStart(0, 3, 1, false, true)) << std::hex << controller_->status;
    // Host drive 10 is suspended because its disk shares the channel being plugged, and 11 because
    // its logical drive is the one to be replaced. Their disks are on channels 0 and 1, so both
    // channels are suspended too.
    EXPECT_EQ(state_->drives, (std::set<uint16_t>{10, 11}));
    EXPECT_EQ(state_->channels, (std::set<uint16_t>{0, 1}));
    EXPECT_TRUE(state_->locked);
    EXPECT_EQ(controller_->hotPlug->channelPrimary[0], 1);
    EXPECT_EQ(controller_->hotPlug->channelPrimary[1], 0);
    // After channel 0 and id 3 come a zero, the count 2, the host drive numbers 10 and 11, one
    // byte each, and a closing zero.
    EXPECT_EQ(RequestsOf(Firmware(0x10000003))[0].data, (std::vector<uint8_t>{0, 3, 0, 2, 10, 11, 0}));
    EXPECT_EQ(RequestsOf(Firmware(0x10000003))[0].parameter, 1u);
    int32_t id = 3;
    ASSERT_TRUE(controller_->HotPlugDetectDisk(0, id, 0, 0));
    ASSERT_TRUE(controller_->HotPlugReplaceDrive(0, id, 1, false));
    // The lock comes first and is released last, and I/O is suspended before the pause and resumed
    // after it ends. Host traffic thus stays stopped for as long as the channel is paused.
    const std::vector<RequestKey> expected = {Direct(REQ_LOCK),
                                              Direct(REQ_SUSPEND_DRIVES),
                                              Direct(REQ_SUSPEND_CHANNEL),
                                              Direct(REQ_SUSPEND_CHANNEL),
                                              Firmware(0x20),
                                              Firmware(0x10000003),
                                              Firmware(0x23),
                                              Firmware(0x10000004),
                                              Firmware(0x21),
                                              Direct(REQ_SUSPEND_DRIVES),
                                              Direct(REQ_SUSPEND_CHANNEL),
                                              Direct(REQ_SUSPEND_CHANNEL),
                                              Direct(REQ_LOCK)};
    EXPECT_EQ(Keys(), expected);
    const auto locks = RequestsOf(Direct(REQ_LOCK));
    EXPECT_EQ(locks[0].requestClass, LOCK_HOT_PLUG);
    EXPECT_EQ(locks[0].parameter, 120u);
    EXPECT_EQ(locks[1].requestClass, LOCK_HOT_PLUG | LOCK_RELEASE);
    EXPECT_TRUE(state_->Idle());
}

// Each failure after the pause ends it, and with the lock option resumes I/O and releases the
// lock; the failing step's result stays in the status.
TEST_F(HotPlugTest, EveryFailureLeavesNothingPausedSuspendedOrLocked) {
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so each case reaches the
        // script and the state through its parameters.
        void (*arrange)(ScriptedController&, PlugState&);
        int step;  // 0 start, 1 detect, 2 create, 3 replace
        ResultCode status;
        int32_t logical = 0;
        uint32_t minimum = 0;
    };
    auto none = [](ScriptedController&, PlugState&) {};
    // The refused pause fails on the retry as well, because its answer never changes. The 520-byte
    // disk is turned down for its block size even with a minimum of 0, and the small one because
    // 1000000 blocks are fewer than 2000000.
    const std::vector<Case> cases = {
        {"pause refused twice", [](ScriptedController& c, PlugState&) { c.answers[Firmware(0x20)] = Fail(kRefused); },
         0, kRefused},
        {"add refused", [](ScriptedController& c, PlugState&) { c.answers[Firmware(0x10000003)] = Fail(kRefused); }, 0,
         kRefused},
        {"no disk", [](ScriptedController&, PlugState& s) { s.disk = Disk(false, 0, 0); }, 1,
         AbsResult(ABS_DISK_NOT_FOUND)},
        {"520-byte blocks", [](ScriptedController&, PlugState& s) { s.disk = Disk(true, 1'000'000, 520); }, 1,
         AbsResult(ABS_CAPACITY_TOO_LOW)},
        {"too small", none, 1, AbsResult(ABS_CAPACITY_TOO_LOW), 0, 2'000'000},
        {"presence read refused", [](ScriptedController& c, PlugState&) { c.answers[Firmware(0x23)] = Fail(kRefused); },
         1, kRefused},
        {"create refused", [](ScriptedController& c, PlugState&) { c.answers[Firmware(0x24)] = Fail(kRefused); }, 2,
         kRefused},
        {"replace refused", [](ScriptedController& c, PlugState&) { c.answers[Firmware(0x10000004)] = Fail(kRefused); },
         3, kRefused},
        {"replace without a drive", none, 3, AbsResult(ABS_INVALID_PARAMETER), -1},
    };
    for (const bool lock : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message() << k.name << (lock ? ", with the lock" : ""));
            *state_ = PlugState{};
            // The state is renewed before this call, not after it, because Use fills in the disk
            // record and the case may then alter it.
            Use(false, k.arrange);
            CController& c = *controller_;
            // Cases that fail in the start name logical drive 0, so that the add request is
            // 0x10000003, the one the script refuses. Later steps start with -1 and send the other
            // form.
            const int32_t startLogical = k.step == 0 ? 0 : -1;
            const bool started = c.HotPlugStart(0, 3, startLogical, false, lock);
            bool ok = started;
            if (k.step > 0) {
                ASSERT_TRUE(started) << std::hex << c.status;
                int32_t id = 3;
                // Earlier steps are asserted, so ok ends up holding the result of the step meant
                // to fail.
                ok = c.HotPlugDetectDisk(0, id, k.minimum, 0);
                if (k.step > 1) {
                    ASSERT_TRUE(ok) << std::hex << c.status;
                    ok = ReplaceOrCreate(k.step == 3, 0, id, k.logical);
                }
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(c.status, k.status) << std::hex << c.status;
            // No resume is called here: the failing call has to clean up before it returns.
            EXPECT_TRUE(state_->Idle()) << "paused " << state_->paused << ", drives " << state_->drives.size()
                                        << ", channels " << state_->channels.size() << ", locked " << state_->locked;
            // The controller's own record must be cleared too, not just what the scripted side
            // holds.
            EXPECT_EQ(c.hotPlug->pausedChannel, -1);
            EXPECT_EQ(c.hotPlug->ioSuspended, 0);
            // A replace without a drive is turned down before a change request is sent, so the
            // firmware never sees it.
            if (k.logical == -1) {
                EXPECT_TRUE(RequestsOf(Firmware(0x10000004)).empty());
            }
            ScriptedTransport::Uninstall();
        }
    }
}

TEST_F(HotPlugTest, PauseRefusedOnceIsEndedAndBegunAgain) {
    Use(false, [](ScriptedController& c, PlugState& s) {
        // The script is copied when it is installed, so the counter is shared between the copies;
        // a plain captured integer would be counted separately in each.
        auto calls = std::make_shared<int>(0);
        auto state = &s;
        c.answers[Firmware(0x20)] = [calls, state](const ScriptedRequest& r, std::span<uint8_t>,
                                                   uint32_t&) -> ResultCode {
            // The counter is read before it is raised, so the first call sees 0 and is refused and
            // later ones succeed.
            if ((*calls)++ == 0) return kRefused;
            state->paused = static_cast<int32_t>(r.parameter);
            return 0;
        };
    });
    ASSERT_TRUE(controller_->HotPlugStart(1, 4, -1, true, false));
    // An end of pause is sent between the two attempts, even though the first pause was refused.
    EXPECT_EQ(Keys(), (std::vector<RequestKey>{Firmware(0x20), Firmware(0x21), Firmware(0x20), Firmware(0x10000002)}));
    EXPECT_EQ(state_->paused, 1);
    // A successful start leaves the channel paused for the user to plug the disk, so the test has
    // to end the pause itself.
    controller_->HotPlugResume();
    EXPECT_TRUE(state_->Idle());
}

// The work area belongs to the hot plug, not to the description: a refresh of the
// description while the user plugs the disk (a monitor's) must leave the pause and the
// lock for the resume to end.
TEST_F(HotPlugTest, ARefreshDuringAHotPlugKeepsItsWorkArea) {
    Use();
    ASSERT_TRUE(controller_->HotPlugStart(1, 4, -1, true, true));
    ASSERT_EQ(state_->paused, 1);
    ASSERT_TRUE(state_->locked);
    // Resume must still know afterwards that channel 1 is paused and the lock is held; if the
    // refresh cleared that record, neither would be given back.
    ASSERT_TRUE(controller_->Refresh());
    controller_->HotPlugResume();
    EXPECT_TRUE(state_->Idle());
}

TEST_F(HotPlugTest, NoFreeDriveNumberFailsCreateAndReplaceAndEndsThePause) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        Use();
        // Start and detection still succeed without a free number. The shortage is found at the
        // create or replace step, while the pause and the lock are held.
        controller_->builders.clear();
        ASSERT_TRUE(controller_->HotPlugStart(0, 3, replace ? 0 : -1, false, true));
        int32_t id = 3;
        ASSERT_TRUE(controller_->HotPlugDetectDisk(0, id, 0, 0));
        EXPECT_FALSE(ReplaceOrCreate(replace, 0, id, 0));
        EXPECT_EQ(controller_->status, AbsResult(ABS_NO_FREE_SPACE));
        EXPECT_TRUE(RequestsOf(Firmware(replace ? 0x10000004 : 0x24)).empty());
        EXPECT_TRUE(state_->Idle());
        ScriptedTransport::Uninstall();
    }
}

// Fibre Channel: the new disk is told by the ports that answer after the plug and did not
// before (the expected id counts whenever it answers).
TEST_F(HotPlugTest, FibreChannelDetectionByThePortBitmaps) {
    struct Case {
        std::vector<int32_t> after;
        bool ok;
        int32_t id;  // found, or -1
        ResultCode status;
    };
    // Port 1 answered before the plug and id 3 is expected. With 4 new, 4 is found; with 3 and 6
    // new, the result is 6; with 5 and 6 new, the choice is ambiguous and the id becomes -1. With
    // nothing new, the id stays 3.
    const std::vector<Case> cases = {
        {{1}, false, 3, AbsResult(ABS_DISK_NOT_FOUND)},
        {{1, 4}, true, 4, 0},
        {{1, 3}, true, 3, 0},
        {{1, 3, 6}, true, 6, 0},
        {{1, 5, 6}, false, -1, AbsResult(ABS_MULTIPLE_DISKS)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        *state_ = PlugState{};
        // The bitmaps are set after the state is renewed and survive Use, which touches only the
        // disk record.
        state_->before = Ports({1});
        state_->after = Ports(k.after);
        Use(true);
        ASSERT_TRUE(controller_->HotPlugStart(1, 3, -1, true, false)) << std::hex << controller_->status;
        EXPECT_TRUE(PortBit(controller_->hotPlug->portState[0], 1)) << "ports saved before the plug";
        int32_t id = 3;
        EXPECT_EQ(controller_->HotPlugDetectDisk(1, id, 0, 0), k.ok);
        EXPECT_EQ(controller_->status, k.status) << std::hex << controller_->status;
        EXPECT_EQ(id, k.id);
        std::vector<uint8_t> modes;
        for (const auto& r : RequestsOf(Firmware(0x20000082))) {
            modes.push_back(r.data[0]);
            // Port requests go to the channel's address with the low 16 bits set, instead of
            // naming a single disk.
            EXPECT_EQ(r.address, ScriptedChannelAddress(1) | 0xFFFF);
        }
        // The bitmap is read twice with the enable request in between, so the second read returns
        // the ports that answer after the plug.
        EXPECT_EQ(modes, (std::vector<uint8_t>{FC_PORT_READ_LOOP, FC_PORT_READ_BITMAP, FC_PORT_BYPASS_AFTER_PLUG,
                                               FC_PORT_ENABLE, FC_PORT_READ_BITMAP}));
        // A failed detection has already ended the pause, so the resume is needed only where a
        // disk was found.
        if (k.ok) {
            EXPECT_EQ(RequestsOf(Firmware(0x23))[0].data[1], k.id) << "the presence check asks for the id found";
            controller_->HotPlugResume();
        }
        EXPECT_TRUE(state_->Idle());
        ScriptedTransport::Uninstall();
    }
}

TEST_F(HotPlugTest, AFibreChannelLoopThatNeverAnswersEndsThePauseBeforeItBegins) {
    Use(true, [](ScriptedController& c, PlugState&) {
        c.answers[Firmware(0x20000082)] = [](const ScriptedRequest& r, std::span<uint8_t>, uint32_t&) -> ResultCode {
            // Only the bitmap read is refused. The loop read before it succeeds, so the start gets
            // as far as its retries.
            return r.data[0] == FC_PORT_READ_BITMAP ? kRefused : 0;
        };
    });
    EXPECT_FALSE(controller_->HotPlugStart(1, 3, -1, true, true));
    EXPECT_EQ(controller_->status, kRefused);
    // One loop read is followed by FC_PORT_TRIES attempts at the bitmap.
    EXPECT_EQ(RequestsOf(Firmware(0x20000082)).size(), 1u + FC_PORT_TRIES);
    // The ports are read before the pause begins, so giving up here leaves no pause to end, only
    // the lock to release.
    EXPECT_TRUE(RequestsOf(Firmware(0x20)).empty());
    EXPECT_TRUE(state_->Idle()) << "the lock is given back";
}

}  // namespace
}  // namespace model::testing
