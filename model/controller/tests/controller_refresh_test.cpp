// The controller description read against the scripted transport.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "access/request_record.h"
#include "model/abs_codes.h"
#include "model/controller/child_array_access.h"
#include "model/controller/controller.h"
#include "model/controller/controller_class.h"
#include "model/fixed_text.h"
#include "model/testing/scripted_fixture.h"

namespace model::testing {
namespace {

using ctrlaccess::REQ_CONTROLLER_IDENTITY;
using ctrlaccess::REQ_DRIVER_FLAG;
using ctrlaccess::REQ_DRIVER_VERSION;
using ctrlaccess::REQ_DRIVER_VERSION_TEXT;

// Installs one scripted controller for a test. The CController constructor then performs the whole
// read, and the test compares status, fields and recorded requests with what the script promised.
// Tests that loop over cases uninstall the transport after each pass, since they look at request
// counts and at the last request, which must belong to the current pass alone.
class ControllerRefreshTest : public ScriptedFixture {
protected:
    // One controller built from `script`, with `change` applied to its answers.
    template <class Change>
    void UseController(const ControllerScript& script, Change change) {
        ScriptedController c = BuildController(script);
        // Changes must be made before the installation: the braces below copy c, so later edits to
        // it would not reach the transport.
        change(c);
        InstallControllers({c});
    }
    void UseController(const ControllerScript& script = {}) {
        UseController(script, [](ScriptedController&) {});
    }
    // The record of SCSI channel `i` as the scripted controller describes it.
    static void ExpectScriptedScsiChannel(const ChannelRecord& ch, uint8_t i) {
        EXPECT_EQ(ch.channelInfo[0], i) << "the caller's channel number";
        const auto base = static_cast<uint8_t>(ScriptedChannelAddress(i) >> 16);
        EXPECT_EQ(ch.chipCode(), uint8_t(base + 1)) << "answer byte 1";
        EXPECT_EQ(ch.chipRevision(), uint8_t(base + 2));
        EXPECT_EQ(ch.busType(), uint8_t(base + 3));
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(ch.connector(k), uint8_t(base + 4 + k)) << k;
        EXPECT_EQ(ch.narrowTermination(), uint8_t(base + 12));
        EXPECT_EQ(ch.wideTermination(), uint8_t(base + 13));
        EXPECT_EQ(ch.channelInfo[19], uint8_t(base + 19)) << "the whole answer is kept";
        EXPECT_EQ(ch.address, ScriptedChannelAddress(i));
        EXPECT_EQ(ch.kind, CHANNEL_KIND_SCSI);
        EXPECT_EQ(ch.port, i);
        EXPECT_EQ(ch.portWord, 0x7000 + i);
        EXPECT_EQ(FixedTextView(ch.label), std::string("SCSI-") + static_cast<char>('A' + i));
        EXPECT_EQ(ch.fcInfo, (std::array<uint8_t, ChannelRecord::kFcInfoSize>{})) << "not read for SCSI";
    }
};

TEST_F(ControllerRefreshTest, WorkingControllerFillsTheDescriptionInRequestOrder) {
    UseController();
    HostInfoBlock info;
    // A value other than the default, so that the comparison with c.hostInfo below can tell a kept
    // block from an empty one.
    info.os.osMajor = 5;
    CController c(0, 0, info);
    ASSERT_EQ(c.status, 0u);
    EXPECT_EQ(c.number, 0);
    EXPECT_EQ(c.hostInfo, info);

    // The high byte is the major number and the low byte the minor, padded to two digits in the
    // text: 0x0203 gives 2 and 3, hence "2.03".
    EXPECT_EQ(c.driverVersion, 0x0203);
    EXPECT_EQ(FixedTextView(c.driverText), "2.03");  // no transport serves the text
    EXPECT_EQ(c.firmwareVersion, 0x0221);
    EXPECT_EQ(c.parameterWord, 0x0221u);
    EXPECT_EQ(c.cacheOn, 1u);
    EXPECT_EQ(c.delayedWrite, 0u);
    EXPECT_EQ(c.typeCode, 0xFE);
    EXPECT_EQ(c.subtype, 0x6120);
    // The text further down is made from this word: the high byte 0x02 is the first number, and
    // the low byte 0x20 shifted right by 3 is the second, 4.
    EXPECT_EQ(c.pciLocation, 0x0220);
    EXPECT_EQ(c.identityWord1, 0x0001);
    EXPECT_EQ(c.identityWord2, 0x0200);
    EXPECT_EQ(c.identityWord3, 0x0008);
    EXPECT_EQ(c.chaining, 1);
    EXPECT_EQ(c.raid0, 1);
    EXPECT_EQ(c.raid1, 1);
    EXPECT_EQ(c.raidFlags, 0x33);
    EXPECT_EQ(c.GetClass(CLASS_MODE_FAMILY), CLASS_FAMILY_NEWER);
    EXPECT_EQ(c.info.serialNumber(), 0x00C0FFEEu);
    EXPECT_EQ(FixedTextView(c.name), "RC-2000");
    EXPECT_EQ(FixedTextView(c.pciText), "[PCI 2/4]");
    EXPECT_EQ(FixedTextView(c.firmwareText), "2.30.05-R01A");
    EXPECT_EQ(c.board.features(), 0x0000A5A5u);
    EXPECT_EQ(c.board.Text(BoardRecord::kTextAt, 32), "BOARD-TEXT");  // firmware x.33 keeps it
    EXPECT_EQ(c.board.firmwareStem(), "FW2000");
    EXPECT_EQ(c.board.boardByte(), 255) << "preset before the read, not filled";
    EXPECT_EQ(c.settings.settingsVersion(), 0x50001u);
    EXPECT_EQ(c.settings.biosMode(), 1);
    EXPECT_EQ(c.savedSettings.biosMode(), 2);
    EXPECT_EQ(c.sel1Record.U8(4), 0x41);
    EXPECT_EQ(c.sel2Record.U8(4), 0x42);
    EXPECT_EQ(c.driverWord, 0x12345678u);
    // 50 is 0x32, so the byte is 0xB2. The request for this record carries the 50 itself, which
    // FirmwareDependentDetails checks for controllers with and without RAID flags.
    EXPECT_EQ(c.cacheSettings.U8(8), 0x80 | 50) << "parameter set 50 for a RAID controller";
    EXPECT_EQ(c.enclosureCount, 2);
    EXPECT_EQ(c.enclosureWord, 9);
    EXPECT_EQ(c.optionWord, 1u);
    EXPECT_EQ(c.optionFlags, 1);
    EXPECT_EQ(c.faultBusPatterns, FAULT_BUS_DEFAULT_PATTERNS);
    EXPECT_EQ(c.flags.load(), 0u);

    ASSERT_EQ(c.channelCount, 2);
    for (uint8_t i = 0; i < 2; ++i) ExpectScriptedScsiChannel(c.channels[i], i);
    // Records past channelCount keep their default state, so code that runs over the whole array
    // meets empty entries there.
    EXPECT_EQ(c.channels[2], ChannelRecord{});

    // The order is part of the contract, because a failing essential request ends the read and
    // decides which fields are filled. The parameter record 0x4 comes before the identity, so a
    // refused firmware version is never followed by an identity request. 0x5D is sent once at
    // first, once before each channel's 0x2000003E and once for all channels together: 1 + 2 + 1 =
    // 4 for two channels. The two 0x4E requests differ only in the selector they carry.
    const std::vector<RequestKey> expected = {Direct(REQ_DRIVER_VERSION),
                                              Direct(REQ_DRIVER_FLAG),
                                              Direct(REQ_DRIVER_VERSION_TEXT),
                                              Firmware(0x4),
                                              Direct(REQ_CONTROLLER_IDENTITY),
                                              Firmware(0x15),
                                              Firmware(0x28),
                                              Firmware(0x5D),
                                              Firmware(0x5F),
                                              Firmware(0x29),
                                              Firmware(0x2A),
                                              Firmware(0x4E),
                                              Firmware(0x4E),
                                              Firmware(0x2000002F),
                                              Firmware(0x5D),
                                              Firmware(0x2000003E),
                                              Firmware(0x5D),
                                              Firmware(0x2000003E),  // channel info
                                              Firmware(0x5D),        // all channels
                                              Firmware(0x31),
                                              Firmware(0x20023),
                                              Firmware(0x6E)};
    EXPECT_EQ(Keys(), expected);

    // What the requests carried.
    const auto settings = RequestsOf(Firmware(0x29));
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(ctrlaccess::GetU32(settings[0].data, 0), 380u);
    EXPECT_EQ(ctrlaccess::GetU32(settings[0].data, 4), 0xFFFFFFFFu);
    EXPECT_EQ(settings[0].data[364], 15) << "build 0x1E0105 takes the second option list";
    const auto descriptions = RequestsOf(Firmware(0x5D));
    ASSERT_EQ(descriptions.size(), 4u);
    EXPECT_EQ(ctrlaccess::GetU32(descriptions[0].data, 0), 0xFFFFFFFFu);
    EXPECT_EQ(descriptions[0].data.size(), 12u);
    const auto& all = descriptions[3].data;
    // The request for all channels is 12 bytes followed by 8 for each channel, here 28. Byte 4
    // carries the channel count and byte 6 the highest channel index, so both must change together
    // with the size.
    ASSERT_EQ(all.size(), 12u + 8 * 2);
    EXPECT_EQ(all[4], 2);
    EXPECT_EQ(all[5], 0);
    EXPECT_EQ(all[6], 1);
    EXPECT_EQ(ctrlaccess::GetU32(all, 8), 12u);
    const auto selectors = RequestsOf(Firmware(0x4E));
    EXPECT_EQ(selectors[0].data[0], 1);
    EXPECT_EQ(selectors[1].data[0], 2);
    EXPECT_EQ(ctrlaccess::GetU32(RequestsOf(Firmware(0x2000002F))[0].data, 0), 0u) << "sent as 0";
    EXPECT_EQ(ctrlaccess::GetU32(RequestsOf(Firmware(0x20023))[0].data, 0), 0x30000u);
    const auto option = RequestsOf(Firmware(0x6E))[0].data;
    EXPECT_EQ(ctrlaccess::GetU32(option, 0), 1u);
    EXPECT_EQ(option[8], 0) << "a read, not a set";
    // Each request must name controller 0, apart from the two driver requests skipped here, whose
    // controller value this test leaves open.
    for (const ScriptedRequest& r : ScriptedTransport::Requests()) {
        if (r.command == REQ_DRIVER_FLAG || r.command == REQ_DRIVER_VERSION_TEXT) continue;
        EXPECT_EQ(r.controller, 0);
    }
}

// The accepted versions are not one range: 0x121 and 0x212 pass, while 0x122 between them is
// refused. A plain minimum check would let 0x122 and 0x320 through, so the limit has to be applied
// for each major number.
TEST_F(ControllerRefreshTest, FirmwareVersionGate) {
    struct Case {
        uint32_t version;
        bool passes;
    };
    for (const Case c : {Case{0x111, false}, Case{0x112, true}, Case{0x121, true}, Case{0x212, true}, Case{0x221, true},
                         Case{0x122, false}, Case{0x320, false}}) {
        ControllerScript script;
        script.firmwareVersion = c.version;
        UseController(script);
        CController controller(0, 0, HostInfoBlock{});
        const std::string what = HexText(c.version);
        if (c.passes) {
            EXPECT_EQ(controller.status, 0u) << what;
            EXPECT_EQ(controller.number, 0) << what;
            EXPECT_EQ(controller.firmwareVersion, c.version) << what;
        } else {
            EXPECT_EQ(controller.status, AbsResult(ABS_BAD_FIRMWARE_VERSION)) << what;
            // A number of -1 marks an object whose constructor did not complete its read; status
            // says why.
            EXPECT_EQ(controller.number, -1) << what;
            EXPECT_EQ(Keys().back(), Firmware(0x4)) << what << ": nothing after the parameter record";
            EXPECT_EQ(controller.firmwareVersion, c.version & 0xFFFF) << what << ": kept as read";
        }
        ScriptedTransport::Uninstall();
    }
}

// The version is judged as a signed 16-bit number: 0x8001 is -32767 and 0xFFFF is -1, so both fall
// below zero although they are large as unsigned values. The largest value that passes is 0x7FFF,
// used in TextsOfExtremeWordsStayInTheirFields.
TEST_F(ControllerRefreshTest, DriverVersionOfZeroOrBelowFails) {
    for (uint16_t version : {uint16_t{0}, uint16_t{0x8001}, uint16_t{0xFFFF}}) {
        ControllerScript script;
        script.driverVersion = version;
        UseController(script);
        CController c(0, 0, HostInfoBlock{});
        EXPECT_EQ(c.status, AbsResult(ABS_BAD_DRIVER_VERSION)) << version;
        EXPECT_EQ(c.number, -1);
        EXPECT_EQ(Keys(), std::vector<RequestKey>{Direct(REQ_DRIVER_VERSION)}) << "nothing more is asked";
        // The comparison above wants exactly one request on record, so those of this pass must be
        // gone before the next begins.
        ScriptedTransport::Uninstall();
    }
    // Here the request itself fails. Its code must reach status unchanged and must not be replaced
    // by ABS_BAD_DRIVER_VERSION, which is for an answer that arrived with an unusable value.
    UseController({}, [](ScriptedController& s) { s.answers[Direct(REQ_DRIVER_VERSION)] = Fail(0x10000005); });
    CController c(0, 0, HostInfoBlock{});
    EXPECT_EQ(c.status, 0x10000005u) << "a failing request keeps its own result";
}

// Six is the limit whichever source the count comes from. With {2, 9} the channel description's 9
// overrides the information record's 2 and is cut to 6; with {255, nullopt} there is no
// description, so the 255 is used and cut. Without the cut, the loop over channels would run past
// the six that are kept.
TEST_F(ControllerRefreshTest, MoreThanSixChannelsAreSix) {
    struct Case {
        uint8_t info;
        std::optional<uint8_t> described;
    };
    for (const Case c : {Case{8, 8}, Case{2, 9}, Case{255, std::nullopt}}) {
        ControllerScript script;
        script.infoChannels = c.info;
        script.describedChannels = c.described;
        UseController(script);
        CController controller(0, 0, HostInfoBlock{});
        ASSERT_EQ(controller.status, 0u);
        EXPECT_EQ(controller.channelCount, 6);
        // One information request for each channel kept, so the surplus channels are not asked
        // about at all.
        EXPECT_EQ(RequestsOf(Firmware(0x2000003E)).size(), 6u);
        const auto descriptions = RequestsOf(Firmware(0x5D));
        const auto& all = descriptions.back().data;
        // 12 + 8 * 6 is 60 bytes: the request is sized by the reduced count, and its highest index
        // is 5.
        ASSERT_EQ(all.size(), 12u + 8 * 6);
        EXPECT_EQ(all[4], 6);
        EXPECT_EQ(all[6], 5);
        for (size_t i = 0; i < 6; ++i) EXPECT_FALSE(FixedTextView(controller.channels[i].label).empty()) << i;
        ScriptedTransport::Uninstall();
    }
}

// Without a channel description the count falls back to the information record, and each channel
// gets a default record. The subtype then decides kind and label: 0x6120 gives SCSI names and
// 0x6230 fibre names, with the letter taken from the index, so channel 2 ends in C.
TEST_F(ControllerRefreshTest, FailingChannelDescriptionGivesTheDefaults) {
    struct Case {
        uint16_t subtype;
        uint8_t kind;
        const char* label;
    };
    for (const Case c : {Case{0x6120, CHANNEL_KIND_SCSI, "SCSI-"}, Case{0x6230, CHANNEL_KIND_FIBRE, "FCAL-"}}) {
        ControllerScript script;
        script.subtype = c.subtype;
        script.infoChannels = 3;
        script.describedChannels = std::nullopt;
        UseController(script);
        CController controller(0, 0, HostInfoBlock{});
        ASSERT_EQ(controller.status, 0u);
        ASSERT_EQ(controller.channelCount, 3) << "the information record's count";
        for (uint8_t i = 0; i < 3; ++i) {
            const ChannelRecord& ch = controller.channels[i];
            // The default address is the same for all channels. The information request uses it
            // with the low 16 bits set, which turns 0x20000 into 0x2FFFF.
            EXPECT_EQ(ch.address, 0x20000u);
            EXPECT_EQ(ch.kind, c.kind);
            EXPECT_EQ(ch.port, i);
            // The port word is one fixed default for all channels, unlike the port above, which
            // follows the index.
            EXPECT_EQ(ch.portWord, 0x806F);
            EXPECT_EQ(FixedTextView(ch.label), std::string(c.label) + static_cast<char>('A' + i));
        }
        // The channel information is still read, at the fallback address.
        for (const ScriptedRequest& r : RequestsOf(Firmware(0x2000003E))) EXPECT_EQ(r.address, 0x2FFFFu);
        ScriptedTransport::Uninstall();
    }
}

TEST_F(ControllerRefreshTest, FibreChannelsReadTheirRecordsAndMarkFailures) {
    ControllerScript script;
    script.subtype = 0x6230;
    script.describedKind = CHANNEL_KIND_FIBRE;
    // Only the link request fails. That is not essential: status stays 0, the other fibre record
    // is still read, and the link bytes are set to 0xFF so that a failed read differs from an
    // answer of zeros.
    UseController(script, [](ScriptedController& s) { s.answers[Firmware(0x20000081)] = Fail(0x01000009); });
    CController c(0, 0, HostInfoBlock{});
    ASSERT_EQ(c.status, 0u);
    EXPECT_EQ(c.GetClass(CLASS_MODE_FAMILY), CLASS_FAMILY_FIBRE);
    ASSERT_EQ(c.channelCount, 2);
    for (uint8_t i = 0; i < 2; ++i) {
        const ChannelRecord& ch = c.channels[i];
        EXPECT_EQ(FixedTextView(ch.label), std::string("FCAL-") + static_cast<char>('A' + i));
        // The scripted answer starts with the channel's address with its low 16 bits set, the same
        // form as in the other channel requests, so each record is shown to belong to its own
        // channel.
        EXPECT_EQ(ctrlaccess::GetU32(ch.fcInfo, 0), ScriptedChannelAddress(i) | 0xFFFF);
        EXPECT_TRUE(std::all_of(ch.fcLink.begin(), ch.fcLink.end(), [](uint8_t b) { return b == 0xFF; }));
    }
    EXPECT_EQ(c.cacheSettings.U8(8), 0x80 | 50);
}

// The decision rests on type, subtype, firmware and the remote flag together. 254/0x6230 with
// firmware 0x0214 is refused locally but accepted when remote is 1, while type 7 is refused even
// then: remote relaxes the firmware condition, not the need for a known type. Type 102 is accepted
// with subtype 0.
TEST_F(ControllerRefreshTest, UnknownControllersAreRefused) {
    struct Case {
        uint8_t type;
        uint16_t subtype;
        uint32_t firmware;
        int32_t remote;
        bool known;
    };
    for (const Case c :
         {Case{254, 0x6320, 0x0221, 0, false}, Case{7, 0x6120, 0x0221, 1, false}, Case{254, 0x6230, 0x0214, 0, false},
          Case{254, 0x6230, 0x0214, 1, true}, Case{102, 0, 0x0118, 0, true}}) {
        ControllerScript script;
        script.typeCode = c.type;
        script.subtype = c.subtype;
        script.firmwareVersion = c.firmware;
        UseController(script);
        CController controller(0, c.remote, HostInfoBlock{});
        const std::string what = std::to_string(c.type) + "/" + HexText(c.subtype);
        EXPECT_EQ(controller.remote, c.remote);
        if (c.known) {
            EXPECT_EQ(controller.status, 0u) << what;
        } else {
            EXPECT_EQ(controller.status, AbsResult(ABS_UNKNOWN_CONTROLLER)) << what;
            // The type is already known from the identity, but the refusal comes only after 0x15,
            // the sixth request. Nothing of the board, settings or channels has been asked for by
            // then.
            EXPECT_EQ(Keys().back(), Firmware(0x15)) << what;
        }
        ScriptedTransport::Uninstall();
    }
}

// Each pass replaces one answer with a failure and leaves the rest of the script working. An
// essential request hands its own code to status, sets the number to -1 and is the last one sent.
// After any of the other four the read goes on and ends with status 0. A new request in the read
// belongs in one of these two groups.
TEST_F(ControllerRefreshTest, EssentialRequestsEndTheReadOthersDoNot) {
    struct Case {
        RequestKey key;
        bool essential;
    };
    const Case cases[] = {
        {Direct(REQ_CONTROLLER_IDENTITY), true},
        {Firmware(0x4), true},
        {Firmware(0x15), true},
        {Firmware(0x28), true},
        {Firmware(0x5F), true},
        {Firmware(0x29), true},
        {Firmware(0x2A), true},
        {Firmware(0x4E), true},
        {Firmware(0x2000003E), true},
        {Firmware(0x31), true},
        {Firmware(0x2000002F), false},
        {Firmware(0x20023), false},
        {Firmware(0x6E), false},
        {Firmware(0x5D), false},
    };
    for (const Case& c : cases) {
        UseController({}, [&](ScriptedController& s) { s.answers[c.key] = Fail(0x0100ABCD); });
        CController controller(0, 0, HostInfoBlock{});
        const std::string what = HexText(c.key.command) + "/" + HexText(c.key.subOpcode);
        if (c.essential) {
            EXPECT_EQ(controller.status, 0x0100ABCDu) << what;
            EXPECT_EQ(controller.number, -1) << what;
            // For keys sent several times, such as 0x4E and 0x2000003E, this means that the first
            // failure ends the read, before other requests follow.
            EXPECT_EQ(Keys().back(), c.key) << what << ": the read stops there";
        } else {
            EXPECT_EQ(controller.status, 0u) << what;
            EXPECT_EQ(controller.number, 0) << what;
        }
        ScriptedTransport::Uninstall();
    }

    // What the optional requests leave when they fail.
    UseController({}, [](ScriptedController& s) {
        s.answers[Firmware(0x20023)] = Fail(0x01000001);
        s.answers[Firmware(0x6E)] = Fail(0x01000001);
        s.answers[Firmware(0x2000002F)] = Fail(0x01000001);
    });
    CController c(0, 0, HostInfoBlock{});
    ASSERT_EQ(c.status, 0u);
    // With a working script these fields are 2, 9, 1 and 0x12345678, so zeros here show that a
    // failed request leaves the cleared value and no partial data.
    EXPECT_EQ(c.enclosureCount, 0);
    EXPECT_EQ(c.enclosureWord, 0);
    EXPECT_EQ(c.optionWord, 0u);
    EXPECT_EQ(c.driverWord, 0u);

    // The second selector's result is not looked at.
    ScriptedTransport::Uninstall();
    UseController({}, [](ScriptedController& s) {
        // The answer depends on the request: selector 2 fails while selector 1 returns 0, so the
        // essential first request succeeds. The table above covers the case where the first one
        // fails.
        s.answers[Firmware(0x4E)] = [](const ScriptedRequest& r, std::span<uint8_t>, uint32_t&) {
            return r.data[0] == 2 ? 0x01000001u : 0u;
        };
    });
    CController second(0, 0, HostInfoBlock{});
    EXPECT_EQ(second.status, 0u);
}

TEST_F(ControllerRefreshTest, DriverAnswersThatNoLocalTransportGives) {
    UseController({}, [](ScriptedController& s) {
        // The reply is 24 bytes long, with text at the front and a 32-bit date at offset 20. Bytes
        // 18 and 19 stay zero and end the text.
        std::vector<uint8_t> text(24, 0);
        const std::string t = "2.03.07 BETA-LONG-TEXT";  // longer than the field
        // These 18 characters run up to and including the second hyphen. The description keeps 17
        // of them, so the expected text below ends in LONG without the hyphen.
        std::copy_n(t.begin(), 18, text.begin());
        ctrlaccess::PutU32(text, 20, 0x19990514);
        s.answers[Direct(REQ_DRIVER_VERSION_TEXT)] = Reply(text);
        // Bit 0x02 of this answer becomes CONTROLLER_DRIVER_FLAG. In the plain script the flags
        // stay 0, so the bit can only come from here.
        s.answers[Direct(REQ_DRIVER_FLAG)] = Reply({0x02});
    });
    CController c(0, 0, HostInfoBlock{});
    ASSERT_EQ(c.status, 0u);
    EXPECT_EQ(FixedTextView(c.driverText), "2.03.07 BETA-LONG");
    EXPECT_EQ(c.driverDate, 0x19990514u);
    EXPECT_EQ(c.flags.load(), CONTROLLER_DRIVER_FLAG);
}

// Three rules depend on the firmware, and the cases stand close to their limits. RAID flags of 1
// become 0x33 only with major 2 and the information flag set. The board text is dropped at a low
// version byte of 0x12 and kept from 0x13. The second option list is sent with a count of 15 for
// build 0x011C0000 and 0 for 0x011BFFFF, its direct neighbour, so an off-by-one in that comparison
// fails here.
TEST_F(ControllerRefreshTest, FirmwareDependentDetails) {
    struct Case {
        uint32_t firmware;
        uint8_t raidFlags;
        uint8_t infoFlag;
        uint32_t build;
        uint8_t expectedRaidFlags;
        bool boardText;
        uint8_t option2Count;
    };
    const Case cases[] = {
        {0x0221, 1, 1, 0x021E0105, 0x33, true, 15},  // RAID flags 1 on major 2 with the flag: 0x33
        {0x0221, 1, 0, 0x021E0105, 1, true, 15},      {0x0121, 1, 1, 0x011C0000, 1, true, 15},  // major 1 keeps them
        {0x0112, 0, 0, 0x011BFFFF, 0, false, 0},       // x.18: no board text, no second options
        {0x0213, 0x30, 0, 0x00130000, 0x30, true, 0},  // x.19 keeps the text
    };
    for (const Case& c : cases) {
        ControllerScript script;
        script.firmwareVersion = c.firmware;
        // Element 3 of the capabilities is the source of raidFlags, before the adjustment for
        // major 2.
        script.capabilities[3] = c.raidFlags;
        script.infoFlag = c.infoFlag;
        script.firmwareBuild = c.build;
        UseController(script);
        CController controller(0, 0, HostInfoBlock{});
        const std::string what = HexText(c.firmware);
        ASSERT_EQ(controller.status, 0u) << what;
        EXPECT_EQ(controller.raidFlags, c.expectedRaidFlags) << what;
        EXPECT_EQ(controller.board.Text(BoardRecord::kTextAt, 32).empty(), !c.boardText) << what;
        EXPECT_EQ(controller.board.firmwareStem(), "FW2000") << what << ": the stem stays";
        EXPECT_EQ(RequestsOf(Firmware(0x29))[0].data[364], c.option2Count) << what;
        // The parameter set follows the RAID flags: 50 when they are not zero and 0 otherwise,
        // which only the 0x0112 case reaches.
        EXPECT_EQ(RequestsOf(Firmware(0x31))[0].data[4], c.expectedRaidFlags != 0 ? 50 : 0) << what;
        ScriptedTransport::Uninstall();
    }
}

TEST_F(ControllerRefreshTest, TextsOfExtremeWordsStayInTheirFields) {
    struct Case {
        uint32_t build, suffix;
        uint16_t driver;
        uint16_t pci;
        const char* firmwareText;
        const char* driverText;
        const char* pciText;
    };
    // 0x64 is 100 in decimal and 0xFF is 255, so the numbers grow to three digits, while zeros are
    // still padded to two after the first dot. For the PCI text the low three bits are dropped:
    // 0xFF and 0xF8 shifted right by 3 are both 31, so 0xFFFF and 0xFFF8 give the same text.
    // 0x7FFF is the highest driver version that is not negative.
    const Case cases[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, 0x7FFF, 0xFFFF, "255.255.255-RFF", "127.255", "[PCI 255/31]"},
        {0x00000000, 0x00000000, 0x0001, 0x0000, "0.00.00-R000", "0.01", "[PCI 0/0]"},
        {0x64646464, 0x80000000, 0x6464, 0xFFF8, "100.100.100-R80", "100.100", "[PCI 255/31]"},
    };
    for (const Case& c : cases) {
        ControllerScript script;
        script.firmwareBuild = c.build;
        script.firmwareSuffix = c.suffix;
        script.driverVersion = c.driver;
        script.pciLocation = c.pci;
        script.name = std::string(60, 'N');  // longer than the name field
        UseController(script);
        CController controller(0, 0, HostInfoBlock{});
        ASSERT_EQ(controller.status, 0u) << c.firmwareText;
        EXPECT_EQ(FixedTextView(controller.firmwareText), c.firmwareText);
        EXPECT_EQ(FixedTextView(controller.driverText), c.driverText);
        EXPECT_EQ(FixedTextView(controller.pciText), c.pciText);
        // Of the 60 characters 15 are kept, which leaves room for the terminating zero.
        EXPECT_EQ(FixedTextView(controller.name), std::string(15, 'N'));
        EXPECT_EQ(controller.firmwareText.back(), '\0');
        ScriptedTransport::Uninstall();
    }
}

// A refresh clears the old description and then fills it in request order. When 0x5F fails,
// whatever was read before it is new, and everything after it stays in the cleared state. A caller
// must therefore look at status before using the fields: old and new values are not mixed, but the
// description may be incomplete.
TEST_F(ControllerRefreshTest, ARefreshThatFailsLeavesTheRestCleared) {
    UseController();
    CController c(0, 0, HostInfoBlock{});
    ASSERT_EQ(c.status, 0u);
    ASSERT_EQ(c.channelCount, 2);
    // The object outlives the transport it was built with; Refresh below sends its requests to the
    // script installed next.
    ScriptedTransport::Uninstall();
    UseController({}, [](ScriptedController& s) { s.answers[Firmware(0x5F)] = Fail(0x01000003); });
    EXPECT_FALSE(c.Refresh());
    EXPECT_EQ(c.status, 0x01000003u);
    EXPECT_EQ(c.typeCode, 0xFE) << "read before the failure";
    EXPECT_EQ(FixedTextView(c.firmwareText), "2.30.05-R01A");
    EXPECT_EQ(c.settings, SettingsBlock{}) << "cleared, not the old value";
    EXPECT_EQ(c.channels[0], ChannelRecord{});
    EXPECT_EQ(c.number, 0) << "only the constructor gives up the number";
}

// A copy owns children of its own, and their back pointers must name the copy. If they were taken
// over as they are, a child would still refer to the source and dangle once the source is
// destroyed. The test covers construction, assignment over an object with children, and
// self-assignment.
TEST_F(ControllerRefreshTest, CopiesTakeTheChildrenAndPointThemAtThemselves) {
    UseController();
    CController source(0, 1, HostInfoBlock{});
    ASSERT_EQ(source.status, 0u);
    model::Editable(source.hostDrives).resize(2);
    source.hostDrives[1].number = 7;
    source.devices.resize(1);
    source.devices[0].targetId = 3;
    Editable(source.indexLists).resize(1);
    source.indexLists[0].items = {4, 5};
    // This child holds a pointer to the source, while the source's host drives hold null. Both
    // starting states must end up pointing at the copy.
    source.builders.emplace_back(0, 9, &source);
    source.flags.store(CONTROLLER_CONFIG_CHANGED);
    source.stats.words[5] = 55;

    // The copy is passed by reference because its address is compared with the back pointers; a
    // parameter by value would have an address of its own. An ASSERT inside leaves only this
    // lambda.
    auto check = [&](const CController& copy) {
        EXPECT_EQ(copy.status, source.status);
        EXPECT_EQ(copy.number, 0);
        EXPECT_EQ(copy.remote, 1);
        EXPECT_EQ(FixedTextView(copy.firmwareText), "2.30.05-R01A");
        EXPECT_EQ(copy.channels, source.channels);
        EXPECT_EQ(copy.flags.load(), CONTROLLER_CONFIG_CHANGED);
        EXPECT_EQ(copy.stats.words[5], 55u);
        ASSERT_EQ(copy.hostDrives.size(), 2u);
        EXPECT_EQ(copy.hostDrives[1].number, 7);
        ASSERT_EQ(copy.devices.size(), 1u);
        EXPECT_EQ(copy.devices[0].targetId, 3);
        ASSERT_EQ(copy.indexLists.size(), 1u);
        EXPECT_EQ(copy.indexLists[0].items, (std::vector<int32_t>{4, 5}));
        ASSERT_EQ(copy.builders.size(), 1u);
        EXPECT_EQ(copy.builders[0].number, 9);
        for (const auto& d : copy.hostDrives) EXPECT_EQ(d.controller, &copy);
        for (const auto& d : copy.devices) EXPECT_EQ(d.controller, &copy);
        for (const auto& b : copy.builders) EXPECT_EQ(b.controller, &copy);
        EXPECT_EQ(copy.SlotCount(), CController::kSlotCount);
    };
    const CController copied(source);
    check(copied);

    CController assigned;
    model::Editable(assigned.logicalDrives).resize(4);  // more children than the source: the surplus goes
    assigned = source;
    check(assigned);
    EXPECT_TRUE(assigned.logicalDrives.empty());

    assigned.hostDrives[0].number = 99;
    // Drive 0 of the source was never given a number and still has 0, so a shared array would show
    // the 99 here.
    EXPECT_EQ(source.hostDrives[0].number, 0) << "deep copies";
    for (const auto& d : source.hostDrives) EXPECT_EQ(d.controller, nullptr) << "the source is left alone";

    const CController* before = &assigned;
    const CController& same = assigned;
    // The operator receives its own object as the source. Clearing the children before copying
    // them would lose the drive numbered 99, so this case must return without touching them.
    assigned = same;  // self-assignment changes nothing
    EXPECT_EQ(before->hostDrives[0].number, 99);
    EXPECT_EQ(assigned.hostDrives[0].controller, &assigned);
}

}  // namespace
}  // namespace model::testing
