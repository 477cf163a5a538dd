/*
 * Fills one controller's description by a fixed sequence of driver and controller requests,
 * starting from a blank record. Version, identity, capabilities, information, board, settings, the
 * first selector record, channel information and cache settings are required: the first failure
 * among them ends the read with its result. Driver flag and text, channel description, second
 * selector record, driver word, Fibre Channel details, enclosures and options may fail, and the
 * read goes on. The order matters, because later steps use earlier fields: the class tests need
 * the identity, the settings requests the firmware build, and the channel reads the bounded
 * channel count.
 */
#include "model/controller/controller_refresh.h"

#include <algorithm>
#include <array>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/direct_requests.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/controller_class.h"
#include "model/controller/controller_settings.h"
#include "model/controller/controller_text.h"
#include "model/controller/firmware_builds.h"

namespace model {

namespace {

using ctrlaccess::GetU16;
using ctrlaccess::GetU32;
using ctrlaccess::PutU16;
using ctrlaccess::PutU32;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

// Firmware 2.x with the info flag reports RAID-0 only and builds every level.
constexpr uint8_t kRaidFlagsPromoted = RAID_FLAGS_ALL;
// Compared for equality, not as a mask: flags of exactly 0x01 become 0x33, while 0x21 already
// names a further level and stays as read.
constexpr uint8_t kRaidFlagsNeedingPromotion = RAID_FLAG_RAID0;

// The second option count asked for in a settings request, sent just to firmware builds that reach
// FIRMWARE_BUILD_SECOND_OPTIONS.
constexpr uint8_t kSecondOptionsWanted = 15;

constexpr uint32_t kSelector1 = 1;
constexpr uint32_t kSelector2 = 2;

constexpr uint8_t kCacheSetPlain = 0;

constexpr uint32_t kEnclosureCountSelector = 0x30000;

// Version 0x021E splits into major 2 and minor 0x1E, which is 30.
uint8_t Minor(uint16_t version) { return static_cast<uint8_t>(version & 0xFF); }
uint8_t Major(uint16_t version) { return static_cast<uint8_t>(version >> 8); }

// Needs driverVersion to be set already, since the fallback text is made from it. In that case
// driverDate keeps its 0.
void ReadDriverText(ControllerDescription& d) {
    std::array<uint8_t, DriverTextRecord::kSize> record{};
    if (ctrlaccess::ReadDriverVersionText(record) == RESULT_OK) {
        const auto* text = reinterpret_cast<const char*>(record.data());
        // The search is bounded because a text that fills all 18 characters has no terminator; n
        // is then 18.
        const size_t n = std::find(text, text + DriverTextRecord::kTextLength, '\0') - text;
        SetFixedText(d.driverText, std::string_view(text, n));
        d.driverDate = GetU32(record, DriverTextRecord::kDateAt);
    } else {
        SetFixedText(d.driverText, DriverVersionText(d.driverVersion));
    }
}

// The record carries the request in and the answer out: the controller number is put in before the
// call, and the fields are copied out only on success.
ResultCode ReadIdentity(uint16_t controller, ControllerDescription& d) {
    std::array<uint8_t, ctrlaccess::IDENTITY_RECORD_SIZE> id{};
    PutU16(id, ctrlaccess::IDENTITY_RECORD_CONTROLLER_AT, controller);
    const ResultCode rc = ctrlaccess::ReadControllerIdentity(id);
    if (rc != RESULT_OK) return rc;
    constexpr size_t kWordsAt = ctrlaccess::IDENTITY_RECORD_WORDS_AT;
    d.typeCode = id[ctrlaccess::IDENTITY_RECORD_TYPE_CODE_AT];
    d.subtype = GetU16(id, ctrlaccess::IDENTITY_RECORD_SUBTYPE_AT);
    d.pciLocation = GetU16(id, ctrlaccess::IDENTITY_RECORD_PCI_LOCATION_AT);
    d.identityWord1 = GetU16(id, kWordsAt);
    d.identityWord2 = GetU16(id, kWordsAt + sizeof(uint16_t));
    d.identityWord3 = GetU16(id, kWordsAt + 2 * sizeof(uint16_t));
    return RESULT_OK;
}

// The raidFlags stored here are the controller's own answer; ReadControllerDescription may still
// widen them once the information record is known.
ResultCode ReadCapabilities(uint16_t controller, ControllerDescription& d) {
    using Caps = ControllerCapabilitiesRecord;
    std::array<uint8_t, Caps::kSize> caps{};
    const ResultCode rc = ctrlaccess::ReadControllerOp15(controller, 0, ctrlaccess::ADDRESS_CONTROLLER, caps);
    if (rc != RESULT_OK) return rc;
    d.chaining = caps[Caps::kChainingAt];
    d.raid0 = caps[Caps::kRaid0At];
    d.raid1 = caps[Caps::kRaid1At];
    d.raidFlags = caps[Caps::kRaidFlagsAt];
    return RESULT_OK;
}

// The channel count of the description head, when the controller has a description.
void ReadDescribedChannelCount(uint16_t controller, ControllerDescription& d) {
    // Room for the head alone, as no channel entries are wanted yet. If the read fails, the count
    // taken from the information record stands.
    std::array<uint8_t, ctrlaccess::CHANNEL_DESCRIPTION_HEAD_SIZE> head{};
    PutU32(head, ctrlaccess::CHANNEL_DESCRIPTION_MARK_AT, ctrlaccess::CHANNEL_DESCRIPTION_MARK);
    if (ctrlaccess::ReadChannelDescription(controller, head) == RESULT_OK)
        d.channelCount = head[ctrlaccess::CHANNEL_DESCRIPTION_COUNT_AT];
}

// Runs after the information record is read and raidFlags has its final value, because the
// firmware text is built from both.
void SetTexts(ControllerDescription& d, int32_t remote) {
    SetFixedText(d.name, d.info.nameText());
    if (ControllerClass(d, remote, CLASS_MODE_BUS) == CLASS_BUS_PCI) {
        SetFixedText(d.pciText, PciText(d.pciLocation));
    } else {
        SetFixedText(d.pciText, "");
    }
    SetFixedText(d.firmwareText, FirmwareText(d.info.firmwareBuild(), d.info.firmwareSuffix(), d.raidFlags));
}

ResultCode ReadBoard(uint16_t controller, ControllerDescription& d) {
    d.board.SetU8(BoardRecord::kBoardByteAt, BoardRecord::kBoardBytePreset);
    const ResultCode rc = ctrlaccess::ReadControllerOp5F(controller, d.board.Span());
    if (rc != RESULT_OK) return rc;
    // Firmware below this minor version gets its board text blanked, though the rest of the board
    // record is kept.
    if (Minor(d.firmwareVersion) < FIRMWARE_MINOR_BOARD_TEXT) {
        // Up to its end, and never into the file stem that follows it.
        for (size_t i = BoardRecord::kTextAt; i < BoardRecord::kStemAt && d.board.bytes[i] != 0; ++i) {
            d.board.bytes[i] = 0;
        }
    }
    return RESULT_OK;
}

// A settings block is both request and answer, so these fields must be set before each read; the
// current and the saved block are prepared separately.
void PrepareSettings(SettingsBlock& block, uint32_t firmwareBuild) {
    block.setSettingsLength(SettingsBlock::kLength);
    block.setSettingsVersion(0xFFFFFFFF);
    // The top byte of the build is masked off before comparing: 0x01000005 counts as 5.
    if ((firmwareBuild & 0xFFFFFF) >= FIRMWARE_BUILD_SECOND_OPTIONS) block.setOption2Count(kSecondOptionsWanted);
}

ResultCode ReadSettings(uint16_t controller, ControllerDescription& d) {
    PrepareSettings(d.settings, d.info.firmwareBuild());
    ResultCode rc = ctrlaccess::ReadControllerSettings(controller, 0, d.settings.Span());
    if (rc != RESULT_OK) return rc;
    PrepareSettings(d.savedSettings, d.info.firmwareBuild());
    return ctrlaccess::ReadControllerOp2A(controller, 0, d.savedSettings.Span());
}

// Only selector 1 decides the result. The outcome for selector 2 is dropped, so a controller that
// refuses it is still described.
ResultCode ReadSelectorRecords(uint16_t controller, ControllerDescription& d) {
    d.sel1Record.SetU32(0, kSelector1);
    const ResultCode rc = ctrlaccess::ReadControllerOp4E(controller, d.sel1Record.Span());
    if (rc != RESULT_OK) return rc;
    d.sel2Record.SetU32(0, kSelector2);
    (void)ctrlaccess::ReadControllerOp4E(controller, d.sel2Record.Span());
    return RESULT_OK;
}

// A refused exchange is no error and leaves driverWord at 0.
void ExchangeDriverWord(uint16_t controller, ControllerDescription& d) {
    std::array<uint8_t, DriverWordRecord::kSize> word{};
    d.driverWord = 0;
    PutU32(word, DriverWordRecord::kWordAt, d.driverWord);
    if (ctrlaccess::WriteDeviceOp2F(controller, word) == RESULT_OK)
        d.driverWord = GetU32(word, DriverWordRecord::kWordAt);
}

// Relies on the caller having clamped channelCount to 0 through CONTROLLER_CHANNELS; count indexes
// d.channels and sizes the request below without another check.
ResultCode ReadChannels(uint16_t controller, int32_t remote, ControllerDescription& d) {
    const auto count = static_cast<size_t>(d.channelCount);
    for (size_t i = 0; i < count; ++i) {
        ChannelRecord& ch = d.channels[i];
        // The first byte tells the read which channel is meant.
        ch.channelInfo[0] = static_cast<uint8_t>(i);
        const ResultCode rc = ctrlaccess::ReadChannelInfo(controller, ch.channelInfo);
        if (rc != RESULT_OK) return rc;
    }

    // Defaults go in first, so that a controller without a channel description still has a kind,
    // port and address for its channels. The kind then follows from the family alone.
    const bool fibreFamily = ControllerClass(d, remote, CLASS_MODE_FAMILY) == CLASS_FAMILY_FIBRE;
    for (size_t i = 0; i < count; ++i) {
        ChannelRecord& ch = d.channels[i];
        ch.address = CHANNEL_DEFAULT_ADDRESS;
        ch.kind = fibreFamily ? CHANNEL_KIND_FIBRE : CHANNEL_KIND_SCSI;
        ch.port = static_cast<uint8_t>(i);
        ch.portWord = CHANNEL_DEFAULT_PORT_WORD;
    }

    // With no channels, count - 1 would wrap and ask for channel 255 as the last one.
    if (count > 0) {
        // The whole description at once: the head, then one entry a channel.
        constexpr size_t kHead = ctrlaccess::CHANNEL_DESCRIPTION_HEAD_SIZE;
        constexpr size_t kEntry = ctrlaccess::CHANNEL_ENTRY_SIZE;
        std::array<uint8_t, kHead + kEntry * CONTROLLER_CHANNELS> description{};
        // The buffer holds the largest case, but the request spans just the entries in use: for 2
        // channels, the head and 2 entries.
        const std::span<uint8_t> request = std::span<uint8_t>(description).first(kHead + kEntry * count);
        using Entry = ctrlaccess::ChannelEntry;
        PutU32(request, ctrlaccess::CHANNEL_DESCRIPTION_MARK_AT, ctrlaccess::CHANNEL_DESCRIPTION_MARK);
        request[ctrlaccess::CHANNEL_DESCRIPTION_WANTED_AT] = static_cast<uint8_t>(count);
        request[ctrlaccess::CHANNEL_DESCRIPTION_FIRST_AT] = 0;
        request[ctrlaccess::CHANNEL_DESCRIPTION_LAST_AT] = static_cast<uint8_t>(count - 1);
        PutU32(request, ctrlaccess::CHANNEL_DESCRIPTION_ENTRIES_AT, static_cast<uint32_t>(kHead));
        if (ctrlaccess::ReadChannelDescription(controller, request) == RESULT_OK) {
            for (size_t i = 0; i < count; ++i) {
                const std::span<const uint8_t> e =
                    std::span<const uint8_t>(request).subspan(kHead + kEntry * i, kEntry);
                // The entry overrides the defaults, so kind may differ from channel to channel and
                // port need not equal the index i.
                ChannelRecord& ch = d.channels[i];
                ch.address = GetU32(e, Entry::kAddressAt);
                ch.kind = e[Entry::kKindAt];
                ch.port = e[Entry::kFirmwareChannelAt];
                ch.portWord = GetU16(e, Entry::kPortWordAt);
            }
        }
    }

    for (size_t i = 0; i < count; ++i) {
        ChannelRecord& ch = d.channels[i];
        const bool fibre = ch.kind == CHANNEL_KIND_FIBRE;
        // Labels wait until here because they depend on the final kind and port, which the
        // description may have changed.
        SetFixedText(ch.label, ChannelLabel(fibre, ch.port));
        if (!fibre) continue;
        const uint32_t at = ch.address | ctrlaccess::ADDRESS_WHOLE_CHANNEL;
        // A failed read is marked by filling the block with 0xFF, which also overwrites anything a
        // broken-off answer left. The two blocks are marked independently.
        if (ctrlaccess::ReadFcChannelInfo(controller, at, ch.fcInfo) != RESULT_OK) ch.fcInfo.fill(0xFF);
        if (ctrlaccess::ReadFcChannelOp81(controller, at, ch.fcLink) != RESULT_OK) ch.fcLink.fill(0xFF);
    }
    return RESULT_OK;
}

// Failure counts as having no enclosures. With enclosureWord at 0, CController::ReadEnclosure
// accepts no table that reports entries.
void ReadEnclosures(uint16_t controller, ControllerDescription& d) {
    std::array<uint8_t, EnclosureCountRecord::kSize> record{};
    PutU32(record, EnclosureCountRecord::kSelectorAt, kEnclosureCountSelector);
    if (ctrlaccess::ReadEnclosureCount(controller, record) == RESULT_OK) {
        d.enclosureCount = static_cast<int32_t>(GetU32(record, EnclosureCountRecord::kCountAt));
        d.enclosureWord = static_cast<int32_t>(GetU32(record, EnclosureCountRecord::kWordAt));
    } else {
        d.enclosureCount = 0;
        d.enclosureWord = 0;
    }
}

void ReadOptions(uint16_t controller, ControllerDescription& d) {
    std::array<uint8_t, OPTION_RECORD_SIZE> record{};
    // The same word names the option on the way in and is read back as optionWord on the way out.
    PutU32(record, OPTION_WORD_AT, OPTION_NON_BUILD_MODE);
    record[OPTION_MODE_AT] = 0;  // read, not set
    if (ctrlaccess::ReadControllerOp6E(controller, record) == RESULT_OK) {
        d.optionWord = GetU32(record, OPTION_WORD_AT);
        d.optionFlags = record[OPTION_VALUE_AT];
    } else {
        d.optionWord = 0;
    }
}

}  // namespace

// Takes the whole 32-bit word, not the 16-bit firmwareVersion: 0x10112 is refused although its low
// half is 0x112. Majors 1 and 2 are accepted with minors 0x12 to 0x21, so 0x122 and 0x211 both
// fail.
bool FirmwareVersionSupported(uint32_t v) { return (v >= 0x112 && v <= 0x121) || (v >= 0x212 && v <= 0x221); }

// On failure d keeps whatever was read up to that point, and d.status is not set here: the result
// is only returned.
ResultCode ReadControllerDescription(uint16_t controller, int32_t remote, ControllerDescription& d, bool& driverFlag) {
    d = ControllerDescription{};

    uint16_t version = 0;
    ResultCode rc = ctrlaccess::ReadDriverVersion(controller, version);
    if (rc != RESULT_OK) return rc;
    // Read as a signed number, so 0 and anything from 0x8000 up are refused.
    if (static_cast<int16_t>(version) <= 0) return AbsResult(ABS_BAD_DRIVER_VERSION);
    d.driverVersion = version;

    uint8_t flag = 0;
    // The flag is only raised, never cleared, so the caller must give driverFlag its starting
    // value.
    if (ctrlaccess::ReadDriverFlag(flag) == RESULT_OK && flag != 0) driverFlag = true;

    ReadDriverText(d);

    std::array<uint8_t, ctrlaccess::CONTROLLER_PARAMETERS_SIZE> parameters{};
    rc = ctrlaccess::ReadControllerParameters(controller, parameters);
    if (rc != RESULT_OK) return rc;
    const uint32_t versionWord = GetU32(parameters, ControllerParametersRecord::kVersionWordAt);
    d.parameterWord = versionWord;
    d.firmwareVersion = static_cast<uint16_t>(versionWord);
    d.cacheOn = GetU32(parameters, ControllerParametersRecord::kCacheOnAt);
    d.delayedWrite = GetU32(parameters, ControllerParametersRecord::kDelayedWriteAt);
    // Checked after the fields are stored, so a refused version can still be seen in d.
    if (!FirmwareVersionSupported(versionWord)) return AbsResult(ABS_BAD_FIRMWARE_VERSION);

    if ((rc = ReadIdentity(controller, d)) != RESULT_OK) return rc;
    if ((rc = ReadCapabilities(controller, d)) != RESULT_OK) return rc;
    // One mode is enough for this test, as an unknown type or subtype gives CLASS_UNKNOWN in all
    // of them.
    if (ControllerClass(d, remote, CLASS_MODE_BUS) == CLASS_UNKNOWN) return AbsResult(ABS_UNKNOWN_CONTROLLER);

    if ((rc = ctrlaccess::ReadControllerInfo(controller, d.info.Span())) != RESULT_OK) return rc;
    d.channelCount = d.info.channelCount();
    if (d.raidFlags == kRaidFlagsNeedingPromotion && Major(d.firmwareVersion) == 2 && d.info.infoFlag() != 0) {
        d.raidFlags = kRaidFlagsPromoted;
    }
    // A count from the description replaces the one from the information record, so the clamp has
    // to follow both.
    ReadDescribedChannelCount(controller, d);
    d.channelCount = std::clamp<int32_t>(d.channelCount, 0, static_cast<int32_t>(CONTROLLER_CHANNELS));

    SetTexts(d, remote);
    if ((rc = ReadBoard(controller, d)) != RESULT_OK) return rc;
    if ((rc = ReadSettings(controller, d)) != RESULT_OK) return rc;
    if ((rc = ReadSelectorRecords(controller, d)) != RESULT_OK) return rc;
    ExchangeDriverWord(controller, d);
    if ((rc = ReadChannels(controller, remote, d)) != RESULT_OK) return rc;

    // The set must be named before the read. Promoted flags count too: any nonzero raidFlags asks
    // for set 50, otherwise set 0.
    d.cacheSettings.SetU8(CacheSettingsRecord::kSetAt, d.raidFlags != 0 ? CACHE_SET_RAID_OFFSET : kCacheSetPlain);
    if ((rc = ctrlaccess::ReadCacheSettings(controller, d.cacheSettings.Span())) != RESULT_OK) return rc;

    ReadEnclosures(controller, d);
    ReadOptions(controller, d);
    return RESULT_OK;
}

}  // namespace model
