// The controller settings: the settings record to and from the settings block, the write,
// store and commit with the flash preparation, cluster channels, the fault bus, and the
// settings kept by the simulated controller.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "access/byte_order.h"
#include "access/request_record.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/controller/controller_settings.h"
#include "model/testing/config_sim_fixture.h"
#include "model/testing/scripted_fixture.h"

namespace model::testing {
namespace {

using ctrlaccess::GetU16;
using ctrlaccess::GetU32;
using ctrlaccess::PutU32;

// A store answered with this code makes StoreSettings run the flash preparation and then send the
// store a second time.
constexpr ctrlaccess::ResultCode kPrepareFlash = 0x0100FFF4;
constexpr uint32_t kDriverWord = 0x12345678;  // what the scripted controller hands out
// Sent as the first byte of the answer to 0x44, with three zero bytes after it. The flash requests
// that follow must carry it back as the word at offset 24.
constexpr uint32_t kHandle = 0x77;

// Own id and termination bytes of four channels: two valid, two the controller marks as
// not valid (one of those with the termination bit still set).
struct ChannelBytes {
    uint8_t ownId;  // with bit 7 = termination on
    uint8_t valid;
};
// 0x87 is id 7 with termination on, 0x06 is id 6 with it off. 0x85 keeps bit 7 set although its
// valid byte is 0, so code that looked at the bit alone would report termination on for channel 2.
constexpr std::array<ChannelBytes, 4> kChannels = {{{0x87, 1}, {0x06, 1}, {0x85, 0}, {0x03, 0}}};

// Serves twice: as the answer the scripted controller gives when its settings are read, and as the
// base from which tests derive the block they expect to be written. A changed byte here therefore
// moves both sides of the round-trip comparison.
SettingsBlock ControllerSettings() {
    SettingsBlock b;
    b.SetU32(4, 0x50001);
    for (size_t ch = 0; ch < kChannels.size(); ++ch) {
        // Ids start at byte 16 and valid bytes at byte 36, one byte per channel, so channel 2 is
        // found at 18 and 38. The tests below use these offsets as plain numbers.
        b.SetU8(16 + ch, kChannels[ch].ownId);
        b.SetU8(36 + ch, kChannels[ch].valid);
    }
    // Bytes 9 to 11 are given non-zero values so that the round trip can show that a write clears
    // them.
    b.SetU8(9, 0xAA);
    b.SetU8(10, 0xAB);
    b.SetU8(11, 0xAC);
    b.SetU8(12, 1);   // BIOS mode
    b.SetU8(14, 1);   // warning level
    b.SetU8(15, 7);   // BIOS drives
    b.SetU8(100, 2);  // memory test
    b.SetU8(101, 2);  // option count
    // The option bytes start right after their count at 101. The second option list has the same
    // layout, with its count at 364 and its first byte at 365.
    b.SetU8(102, 0x90);
    b.SetU8(103, 0x01);
    b.SetU8(300, 0x5A);  // a byte of the firmware's own
    b.SetU8(364, 1);
    b.SetU8(365, 0x01);
    return b;
}

// Runs a CController against a scripted controller. Use sets up the answers, builds the object and
// empties the request log, so a test sees just the requests of the calls it makes itself. Written
// then takes the block from the last 0x2B request, which lets tests check single bytes of what
// would reach the controller.
class ControllerSettingsTest : public ScriptedFixture {
protected:
    // The steps depend on their order: default answers first, then the test's own change so that
    // it can replace them, then the installation, and last the CController, whose construction
    // already talks to the transport. A failed ASSERT in here ends this function but not the
    // calling test.
    template <class Change>
    void Use(uint32_t build, Change change) {
        ControllerScript script;
        script.firmwareBuild = build;
        script.infoChannels = 4;
        script.describedChannels = 4;
        ScriptedController c = BuildController(script);
        const SettingsBlock block = ControllerSettings();
        // The object under test starts from this block. GetSettings later works from the copy read
        // during construction and sends no request of its own.
        c.answers[Firmware(0x29)] = Reply(std::vector<uint8_t>(block.bytes.begin(), block.bytes.end()));
        // Empty successful answers for the write, store, commit and flash requests, so that a test
        // has to script just the step it wants to fail.
        for (uint32_t op : {0x2Bu, 0x2Cu, 0x2Du, 0x2Eu, 0x47u, 0x48u, 0x4Fu, 0x51u})
            c.answers[Firmware(op)] = Reply({});
        c.answers[Firmware(0x44)] = Reply({kHandle, 0, 0, 0});
        change(c);
        InstallControllers({c});
        controller_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        ASSERT_EQ(controller_->status, 0u);
        ASSERT_EQ(controller_->channelCount, 4);
        // Construction sends many requests of its own; without this the exact comparisons of
        // Keys() would include them.
        ScriptedTransport::ClearLog();
    }
    void Use(uint32_t build = 0x021E0105) {
        Use(build, [](ScriptedController&) {});
    }
    // The settings block the last write sent.
    static SettingsBlock Written() {
        const auto writes = RequestsOf(Firmware(0x2B));
        SettingsBlock b;
        // EXPECT is used because ASSERT cannot be used in a function that returns a value. The
        // early return below keeps back() from being called on an empty list.
        EXPECT_FALSE(writes.empty());
        if (writes.empty()) return b;
        EXPECT_EQ(writes.back().data.size(), SettingsBlock::kLength);
        // The copy is bounded by the shorter of the two lengths, so a write of the wrong size
        // fails the check above instead of running past the block.
        std::copy_n(writes.back().data.begin(), std::min(writes.back().data.size(), b.bytes.size()), b.bytes.begin());
        return b;
    }

    std::unique_ptr<CController> controller_;
};

TEST_F(ControllerSettingsTest, RecordShowsEachChannelsIdTerminationAndTheControllersValidByte) {
    Use();
    SettingsRecord r;
    ASSERT_TRUE(controller_->GetSettings(r));
    struct Expected {
        uint8_t id, valid, termination;
    };
    // Ids come without bit 7, so 0x85 reads as 5. For the two channels with valid byte 0 the
    // termination is reported as unknown whatever bit 7 says, which is set for channel 2 and clear
    // for channel 3.
    const std::array<Expected, 4> expected = {
        {{7, 1, TERMINATION_ON}, {6, 1, TERMINATION_OFF}, {5, 0, TERMINATION_UNKNOWN}, {3, 0, TERMINATION_UNKNOWN}}};
    for (size_t ch = 0; ch < expected.size(); ++ch) {
        EXPECT_EQ(r.ownId(ch), expected[ch].id) << ch;
        EXPECT_EQ(r.terminationValid(ch), expected[ch].valid) << ch;
        EXPECT_EQ(r.termination(ch), expected[ch].termination) << ch;
    }
    EXPECT_EQ(r.ownId(4), 0) << "channels beyond the controller's are not read";
    EXPECT_EQ(r.biosMode(), 1);
    EXPECT_EQ(r.biosWarningLevel(), 1);
    EXPECT_EQ(r.biosDrives(), 7);
    EXPECT_EQ(r.memoryTest(), 2);
    EXPECT_EQ(r.optionCount(), 2);
    EXPECT_EQ(r.options(0), 0x90);
    EXPECT_EQ(r.option2Count(), 1);
    EXPECT_EQ(r.options2(0), 0x01);
}

// Reading the settings and writing them back unchanged must not touch any channel's
// termination: not the valid flags, not the termination bits of channels marked unknown.
TEST_F(ControllerSettingsTest, UnchangedRoundTripWritesBackTheSameBlock) {
    Use();
    SettingsRecord r;
    ASSERT_TRUE(controller_->GetSettings(r));
    ASSERT_TRUE(controller_->SetSettings(r));
    SettingsBlock expected = ControllerSettings();
    // The write does not hand back bytes 9 to 11: they held 0xAA to 0xAC when read and go out as
    // 0.
    expected.SetU8(9, 0);
    expected.SetU8(10, 0);
    expected.SetU8(11, 0);
    // The word at 0 is filled in by the write; the block that was read does not set it.
    expected.SetU32(0, 380);
    const SettingsBlock written = Written();
    // Comparing byte by byte with EXPECT names each offset that differs, which a comparison of
    // whole arrays would not.
    for (size_t i = 0; i < SettingsBlock::kLength; ++i) EXPECT_EQ(written.bytes[i], expected.bytes[i]) << "byte " << i;
}

// Each channel shows one rule of merging the record into the block: id and termination share a
// byte, so a change to one must keep or rebuild the other. The expected bytes follow from the
// start values 0x87, 0x06, 0x85 and 0x03.
TEST_F(ControllerSettingsTest, WriteRulesForChannelsAndBiosFields) {
    Use();
    SettingsRecord r;
    ASSERT_TRUE(controller_->GetSettings(r));
    r.setTermination(0, TERMINATION_OFF);  // valid channel switched off
    // Bit 7 of the given id is dropped: 0x8F becomes 0x0F, and channel 1 keeps its termination
    // off. If the bit passed through, setting an id could switch termination on.
    r.setOwnId(1, 0x8F);                   // an id carries no termination bit
    r.setTermination(2, TERMINATION_ON);   // unknown channel now set on, and valid
    r.setTerminationValid(2, 1);
    // The termination of channel 3 is still unknown in the record, so bit 7 is kept from the old
    // byte 0x03, where it is clear. The result is 0x09, with the valid byte still 0.
    r.setOwnId(3, 9);  // unknown channel: id changes, termination stays
    r.setBiosWarningLevel(7);
    ASSERT_TRUE(controller_->SetSettings(r));
    const SettingsBlock w = Written();
    EXPECT_EQ(w.U8(16), 0x07);
    EXPECT_EQ(w.U8(36), 1);
    EXPECT_EQ(w.U8(17), 0x0F);
    EXPECT_EQ(w.U8(18), 0x85);
    EXPECT_EQ(w.U8(38), 1);
    EXPECT_EQ(w.U8(19), 0x09);
    EXPECT_EQ(w.U8(39), 0);
    EXPECT_EQ(w.U8(14), 1) << "the warning level is 0 or 1";
}

TEST_F(ControllerSettingsTest, MemoryTestAboveThreeIsWrittenAsOne) {
    // Values above 3 fall back to 1 and are not cut to the nearest limit: 4 gives 1, not 3.
    for (const auto& [given, written] : {std::pair{0, 0}, {1, 1}, {3, 3}, {4, 1}, {5, 1}, {255, 1}}) {
        SettingsRecord r;
        r.setMemoryTest(static_cast<uint8_t>(given));
        SettingsBlock b = ControllerSettings();
        // RecordToSettings is called directly, without a controller object, so the channel count
        // and the build are passed by hand. The block already holds a memory test of 2, a value no
        // case expects, so a conversion that left it alone would fail.
        RecordToSettings(r, 4, 0x1E0105, b);
        EXPECT_EQ(b.memoryTest(), written) << given;
    }
}

TEST_F(ControllerSettingsTest, SecondOptionsOnlyFromBuild1C0000AndCountsAreBounded) {
    struct Case {
        uint32_t build;
        uint8_t count;
        uint8_t written;
    };
    // The build is compared without its top byte: 0x021BFFFF counts as 0x1BFFFF, which is below
    // 0x1C0000, although the whole number is larger. A count of 20 is cut to 15.
    for (const Case& k : {Case{0x1BFFFF, 4, 0}, Case{0x021BFFFF, 4, 0}, Case{0x1C0000, 4, 4}, Case{0x1C0000, 20, 15}}) {
        SettingsRecord r;
        r.setOption2Count(k.count);
        r.setOption2(0, 0x01);
        r.setOptionCount(k.count);
        // The block starts with a second option count of 1, so the 0 expected for older builds
        // shows that the count is cleared rather than left as it was.
        SettingsBlock b = ControllerSettings();
        RecordToSettings(r, 4, k.build, b);
        EXPECT_EQ(b.option2Count(), k.written) << std::hex << k.build;
        // The first option list has no build condition; its count is only limited to 15. The
        // template argument is spelled out because std::min cannot deduce one type from a uint8_t
        // and an int.
        EXPECT_EQ(b.optionCount(), std::min<uint8_t>(k.count, 15));
    }
}

TEST_F(ControllerSettingsTest, SetSettingsWritesStoresCommitsAndRefreshes) {
    Use();
    SettingsRecord r;
    ASSERT_TRUE(controller_->GetSettings(r));
    ASSERT_TRUE(controller_->SetSettings(r));
    const auto keys = Keys();
    // Guards the iterator range below, which needs four keys, and asks for at least one more
    // because the refresh goes on after the driver version request.
    ASSERT_GT(keys.size(), 4u);
    // Write, store and commit must go out in this order, followed by the refresh, which starts
    // with the driver version. GetSettings adds no key before the write.
    EXPECT_EQ(std::vector<RequestKey>(keys.begin(), keys.begin() + 4),
              (std::vector<RequestKey>{Firmware(0x2B), Firmware(0x2C), Firmware(0x2D),
                                       Direct(ctrlaccess::REQ_DRIVER_VERSION)}));
    EXPECT_EQ(RequestsOf(Firmware(0x2C))[0].data, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(RequestsOf(Firmware(0x2D))[0].data, std::vector<uint8_t>(4, 0));
}

TEST_F(ControllerSettingsTest, RefusedWriteStopsBeforeTheStore) {
    Use(0x021E0105, [](ScriptedController& c) { c.answers[Firmware(0x2B)] = Fail(0x01000007); });
    SettingsRecord r;
    ASSERT_TRUE(controller_->GetSettings(r));
    EXPECT_FALSE(controller_->SetSettings(r));
    EXPECT_EQ(controller_->status, 0x01000007u);
    // The exact list shows that after a refused write there is no store, no commit and no refresh,
    // so the status is still the code the write was refused with.
    EXPECT_EQ(Keys(), (std::vector<RequestKey>{Firmware(0x2B)}));
}

// The first store asks for the flash area; the second (and last) one goes through or not.
Answer StoreAnswering(std::vector<ctrlaccess::ResultCode> results) {
    // The counter is shared because the answer is copied along with its controller when that is
    // installed. With a plain counter, copies would count separately, and a lambda that is not
    // mutable could not change it.
    auto calls = std::make_shared<size_t>(0);
    return [results, calls](const ScriptedRequest&, std::span<uint8_t>, uint32_t&) {
        const size_t i = (*calls)++;
        // Once the list is used up, its last result is repeated. The list must hold at least one
        // entry, since back() on an empty vector is undefined.
        return i < results.size() ? results[i] : results.back();
    };
}

// Both outcomes of the second store must give the same requests: the refused store, 0x44 for the
// handle, the three flash requests with that handle, and the store again. If the second store asks
// for the flash once more, its code becomes the final status and no third attempt follows.
TEST_F(ControllerSettingsTest, StoreThatAsksForFlashPreparesItAndRetriesOnce) {
    for (const bool secondWorks : {true, false}) {
        SCOPED_TRACE(secondWorks);
        Use(0x021E0105, [&](ScriptedController& c) {
            c.answers[Firmware(0x2C)] = StoreAnswering({kPrepareFlash, secondWorks ? 0u : kPrepareFlash});
        });
        EXPECT_EQ(controller_->StoreSettings(), secondWorks);
        EXPECT_EQ(controller_->status, secondWorks ? 0u : kPrepareFlash);
        EXPECT_EQ(Keys(), (std::vector<RequestKey>{Firmware(0x2C), Firmware(0x44), Firmware(0x2E), Firmware(0x47),
                                                   Firmware(0x48), Firmware(0x2C)}));
        for (uint32_t op : {0x2Eu, 0x47u, 0x48u}) {
            const auto sent = RequestsOf(Firmware(op));
            ASSERT_EQ(sent[0].data.size(), 44u) << op;
            // The flash request begins with its own length of 44 bytes. The driver's word and the
            // handle from 0x44 must both arrive in it, which ties the request to the answers
            // received before.
            EXPECT_EQ(GetU32(sent[0].data, 0), 44u);
            EXPECT_EQ(GetU32(sent[0].data, 4), 1u);
            EXPECT_EQ(GetU32(sent[0].data, 8), kDriverWord);
            EXPECT_EQ(GetU32(sent[0].data, 24), kHandle);
        }
        EXPECT_TRUE(RequestsOf(Firmware(0x4F)).empty()) << "no record of its own to program from";
        // Removes this pass's transport before Use installs a new one for the next pass.
        ScriptedTransport::Uninstall();
    }
}

TEST_F(ControllerSettingsTest, FailedFlashPreparationClosesTheFlashAndSkipsTheRetry) {
    // The store asks for the flash every time, so a retry, if there were one, would show up as a
    // second 0x2C at the end of the keys.
    Use(0x021E0105, [](ScriptedController& c) {
        c.answers[Firmware(0x2C)] = Fail(kPrepareFlash);
        c.answers[Firmware(0x47)] = Fail(0x01000009);
    });
    EXPECT_FALSE(controller_->StoreSettings());
    // The code is that of the failed 0x47. The 0x48 sent after it to close the flash succeeds, and
    // that success must not replace the earlier failure.
    EXPECT_EQ(controller_->status, 0x01000009u);
    EXPECT_EQ(Keys(), (std::vector<RequestKey>{Firmware(0x2C), Firmware(0x44), Firmware(0x2E), Firmware(0x47),
                                               Firmware(0x48)}));
}

TEST_F(ControllerSettingsTest, ClusterChannelsWriteTheMaskAndTheChannelRecords) {
    Use();
    ASSERT_TRUE(controller_->SetClusterChannels({false, true, false, true, false, false}));
    const SettingsBlock w = Written();
    // One bit per channel: channels 1 and 3 give 2 + 8 = 0x0A.
    EXPECT_EQ(w.U8(344), 0x0A);
    EXPECT_EQ(w.U8(345), 10);
    EXPECT_EQ(w.U16(346), 0);
    for (size_t at = 348; at <= 360; at += 4) EXPECT_EQ(w.U32(at), 0u);
    const std::array<uint8_t, 9> flagged = {1, 1, 1, 1, 1, 0, 2, 0, 0};
    for (size_t ch = 0; ch < 6; ++ch) {
        // The channel records are 28 bytes each from offset 120, so channel 1 starts at 148 and
        // channel 3 at 204, and the sixth ends at 287. Records are checked for six channels, as
        // many as the list passed in, although the scripted controller has four.
        const size_t at = 120 + 28 * ch;
        for (size_t i = 0; i < 28; ++i) {
            // Flagged channels get these nine bytes and then zeros; the others are zero
            // throughout. The size check also keeps the index inside the nine-entry array.
            const uint8_t want = (ch == 1 || ch == 3) && i < flagged.size() ? flagged[i] : 0;
            EXPECT_EQ(w.U8(at + i), want) << "channel " << ch << " byte " << i;
        }
    }
    EXPECT_EQ(w.U8(300), 0x5A) << "other bytes pass unchanged";
}

TEST_F(ControllerSettingsTest, FaultBusSettingsWriteOptionsPatternsAndChannelFlags) {
    Use();
    FaultBusOptions o;
    o.options = {0x11, 0x22, 0x33};
    o.channels = {true, false, true, false, false, false};
    ASSERT_TRUE(controller_->SetFaultBusSettings(o));
    const SettingsBlock w = Written();
    EXPECT_EQ(w.U8(81), 1);
    // The three option bytes are not stored in the order of the array: entry 0 goes to 78, entry 1
    // to 76 and entry 2 to 77. The distinct values make a swap visible.
    EXPECT_EQ(w.U8(78), 0x11);
    EXPECT_EQ(w.U8(76), 0x22);
    EXPECT_EQ(w.U8(77), 0x33);
    EXPECT_EQ(w.U16(84), 250);
    // Seven 16-bit patterns fill bytes 86 to 99; the caller gives none, so the defaults are
    // written.
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(w.U16(86 + 2 * i), FAULT_BUS_DEFAULT_PATTERNS[i]) << i;
    for (size_t ch = 0; ch < 6; ++ch) {
        EXPECT_EQ(w.U8(60 + ch), o.channels[ch] ? 1 : 0) << ch;
        EXPECT_EQ(w.U8(68 + ch), 0) << ch;
    }
}

TEST_F(ControllerSettingsTest, FaultBusStatesMapThePatterns) {
    Use(0x021E0105, [](ScriptedController& c) {
        // 46 bytes are a 14-byte head and sixteen 16-bit states. The request has the same size and
        // carries the channel in its first byte.
        std::vector<uint8_t> answer(46, 0);
        PutU32(answer, 0, 0x01020304);
        const std::array<uint16_t, 5> words = {0x0FFF, 0x0041, 0x0555, 0, 0x1234};
        for (size_t i = 0; i < 16; ++i) ctrlaccess::PutU16(answer, 14 + 2 * i, words[i % words.size()]);
        c.answers[Firmware(0x50)] = Reply(answer);
    });
    FaultBusStates s;
    s.channel = 1;
    ASSERT_TRUE(controller_->ReadFaultBusStates(s));
    EXPECT_EQ(RequestsOf(Firmware(0x50))[0].data.size(), 46u);
    EXPECT_EQ(RequestsOf(Firmware(0x50))[0].data[0], 1);
    EXPECT_EQ(s.words[0], 0x01020304u);
    // Three known patterns become the states 1, 2 and 3, and 0 stays 0. A word that matches none
    // of them, here 0x1234, is passed on unchanged.
    const std::array<uint16_t, 5> mapped = {1, 2, 3, 0, 0x1234};
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(s.states[i], mapped[i % mapped.size()]) << i;
}

TEST_F(ControllerSettingsTest, FaultBusTestBlinksTheFirstChannelThatHasOne) {
    Use();
    controller_->board.SetU8(12 + 0, 1);  // channel 0 has a fault bus but it is off
    controller_->board.SetU8(12 + 2, 1);  // channel 2 has one and it is on
    // A channel qualifies when its board byte at 12 and its saved settings byte at 60 are both
    // set. Channel 0 lacks the second and channel 1 the first, so channel 2 is chosen, which the
    // request shows in byte 1.
    controller_->savedSettings.SetU8(60 + 2, 1);
    controller_->savedSettings.SetU8(60 + 1, 1);  // on, but no fault bus
    for (const auto& [mode, pattern] : {std::pair{1, 0x0FFFu}, {2, 0x0111u}, {3, 0x0555u}}) {
        ScriptedTransport::ClearLog();
        ASSERT_TRUE(controller_->TestFaultBus(mode));
        const auto sent = RequestsOf(Firmware(0x51));
        ASSERT_EQ(sent.size(), 1u);
        const auto& d = sent[0].data;
        ASSERT_EQ(d.size(), 38u);
        EXPECT_EQ((std::array<uint8_t, 4>{d[0], d[1], d[2], d[3]}), (std::array<uint8_t, 4>{1, 2, 16, 10}));
        EXPECT_EQ(GetU16(d, 4), 250);
        // The 16-bit pattern is repeated through eight 32-bit words, for example 0x0111 as
        // 0x01110111. With the 6 bytes before them this makes the 38 bytes checked above.
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(GetU32(d, 6 + 4 * i), (pattern << 16) | pattern) << mode;
    }
    ScriptedTransport::ClearLog();
    // Mode 0 still sends a request of the full length, but with zeros throughout, the channel
    // included. Mode 4 is outside the known range and fails with the invalid parameter status.
    ASSERT_TRUE(controller_->TestFaultBus(0));
    EXPECT_EQ(RequestsOf(Firmware(0x51))[0].data, std::vector<uint8_t>(38, 0));
    EXPECT_FALSE(controller_->TestFaultBus(4));
    EXPECT_EQ(controller_->status, AbsResult(ABS_INVALID_PARAMETER));
}

TEST_F(ControllerSettingsTest, CacheSetsAreNumberedFrom50OnRaidControllers) {
    Use(0x021E0105, [](ScriptedController& c) {
        std::vector<uint8_t> limits(16, 0);
        PutU32(limits, 0, 64);
        c.answers[Firmware(0x34)] = Reply(limits);
        c.answers[Firmware(0x32)] = Reply({});
        c.answers[Firmware(0x33)] = Reply({});
    });
    CacheSettingsRecord r;
    // The caller's set 1 becomes 50 + 1 = 51 in byte 4 of the request.
    ASSERT_TRUE(controller_->ReadCacheSettings(1, r));
    EXPECT_EQ(RequestsOf(Firmware(0x31))[0].data[4], 51);

    // Asks for 128 where the scripted limit, the first word of the answer to 0x34, is 64.
    r.SetU32(40, 128);
    ASSERT_TRUE(controller_->WriteCacheSettings(1, r));
    const auto written = RequestsOf(Firmware(0x32));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(GetU32(written[0].data, 40), 64u) << "lowered to the controller's limit";
    EXPECT_EQ(written[0].data[4], 51);
    EXPECT_EQ(written[0].data[6], 1) << "cache on";
    EXPECT_EQ(written[0].data[7], 0) << "delayed write off";

    ScriptedTransport::ClearLog();
    ASSERT_TRUE(controller_->ApplyCacheSettings(1));
    const auto applied = RequestsOf(Firmware(0x32));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].data[4], 50) << "written as the active set";
    // Applying set 1 writes it under number 50, the active set, while byte 0 keeps 51, the number
    // of the set it came from.
    EXPECT_EQ(applied[0].data[0], 51);

    ScriptedTransport::ClearLog();
    ASSERT_TRUE(controller_->ResetCacheSettings(1));
    EXPECT_EQ(RequestsOf(Firmware(0x33))[0].data[4], 51);
    // A negative set number is refused; added to 50 it would give 49, below the first set.
    EXPECT_FALSE(controller_->ReadCacheSettings(-1, r));
    EXPECT_EQ(controller_->status, AbsResult(ABS_INVALID_PARAMETER));
}

// The simulated controller keeps what is written: a record written, read back by a new
// controller object, and written again unchanged stays the same.
using SettingsSimTest = ConfigSimFixture;

TEST_F(SettingsSimTest, SettingsRoundTripKeepsEveryTerminationFlag) {
    Open("default");
    ASSERT_GE(controller_->channelCount, 2);
    SettingsRecord r;
    ASSERT_TRUE(controller_->GetSettings(r));
    r.setOwnId(0, 7);
    r.setTerminationValid(0, 1);
    r.setTermination(0, TERMINATION_ON);
    r.setOwnId(1, 6);
    r.setTerminationValid(1, 1);
    r.setTermination(1, TERMINATION_OFF);
    r.setMemoryTest(5);
    ASSERT_TRUE(controller_->SetSettings(r)) << std::hex << controller_->status;

    // The first pass reads what was written above, the second what the first pass wrote back. A
    // flag that is lost by reading and writing would show at the latest in the second pass.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // A new object has to read its settings from the simulated controller, so the checks do
        // not merely see values kept in controller_.
        CController again(0, 0, HostInfoBlock{});
        ASSERT_EQ(again.status, 0u);
        SettingsRecord back;
        ASSERT_TRUE(again.GetSettings(back));
        EXPECT_EQ(back.ownId(0), 7);
        EXPECT_EQ(back.terminationValid(0), 1);
        EXPECT_EQ(back.termination(0), TERMINATION_ON);
        EXPECT_EQ(back.ownId(1), 6);
        EXPECT_EQ(back.terminationValid(1), 1);
        EXPECT_EQ(back.termination(1), TERMINATION_OFF);
        EXPECT_EQ(back.memoryTest(), 1);
        const SettingsBlock before = again.settings;
        ASSERT_TRUE(again.SetSettings(back));
        // The first twelve bytes are left out because the write itself sets the word at 0 and
        // clears bytes 9 to 11.
        for (size_t i = 12; i < SettingsBlock::kLength; ++i)
            EXPECT_EQ(again.settings.bytes[i], before.bytes[i]) << "byte " << i;
    }
}

}  // namespace
}  // namespace model::testing
