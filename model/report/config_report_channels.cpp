// The report's "IO Processor Information": one block a channel, SCSI or Fibre Channel.

#include <algorithm>
#include <array>

#include "access/byte_order.h"
#include "model/controller/controller.h"
#include "model/report/config_report.h"
#include "model/report/config_report_format.h"
#include "model/report/report_writer.h"

namespace model {

// Both words are padded to eight digits, so high 0x1 and low 0x2A give "000000010000002A (hex.)";
// without the zero fill the border between the two words would be lost.
std::string WorldWideNameText(uint32_t high, uint32_t low) { return report::Fmt("{:08X}{:08X} (hex.)", high, low); }

namespace report {
namespace {

// The byte that stands for "no answer" in a channel record. It is nonzero, so it has to be tested
// before any plain true/false reading of the same byte.
constexpr uint8_t kNotReported = 255;

// 255 is tested first because it would otherwise count as nonzero and print "active".
std::string_view ActiveText(uint8_t b) { return b == kNotReported ? "NA" : b ? "active" : "inactive"; }

// A SCSI channel block: the settings, then the channel information record.
void WriteScsiChannel(const CController& c, size_t i, CReportWriter& w) {
    const ChannelRecord& ch = c.channels[i];
    // One settings byte holds more than the id: the termination bit is masked out of it below, and
    // counts only when the settings mark the channel's termination as valid. Otherwise the line
    // says "Auto".
    const uint8_t ownId = c.settings.channelOwnId(i);
    std::string term(c.settings.channelTerminationValid(i) != 0 ? OnOff(ownId & SETTINGS_TERMINATION_BIT) : "Auto");
    // An unreported bus type adds nothing, so the termination text then stands alone.
    if (ch.busType() != kNotReported) term += ch.busType() != 0 ? ", LVDS" : ", SE";
    std::string chip(IoChipName(ch.chipCode()));
    // Only the low 24 bits of the build are compared, so 0x011B0000 counts as 0x1B0000 and gets no
    // revision, while 0x011C0000 does.
    if ((c.info.firmwareBuild() & 0xFFFFFF) >= 0x1C0000) chip += Fmt(" Rev. {:02X}", ch.chipRevision());
    w.Columns("SCSI Term.:", term, "IOP Type:", chip);
    w.Pair("narrow/wide:", Fmt("{}/{}", ActiveText(ch.narrowTermination()), ActiveText(ch.wideTermination())));
    // The labels are matched to the connectors by position: entry k names what connector(k)
    // answers, so the order must not change.
    static constexpr std::array<std::string_view, ChannelRecord::kConnectorCount> kConnectors = {
        "Internal 68pin:", "Internal 50pin:", "External 68pin:", "External 50pin:"};
    // A connector that reports 255 gets no line at all; 0 is a real answer and prints "not
    // connected".
    for (size_t k = 0; k < kConnectors.size(); ++k)
        if (ch.connector(k) != kNotReported) w.Pair(kConnectors[k], ch.connector(k) ? "connected" : "not connected");
}

std::string_view MediumText(uint16_t m) {
    return m == 1 ? "Shielded Twisted Pair" : m == 100 ? "Multimode Optical Fiber" : "???";
}

std::string_view TopologyText(uint32_t t) { return t == 3 ? "FC-AL" : "???"; }

// The revision is a decimal number whose last digit is the minor part: 123 prints "Rev. 12.3" and
// 7 prints "Rev. 0.7".
std::string NameWithRevision(std::span<const uint8_t> info, size_t nameAt, size_t revAt) {
    std::string text(BoundedText(info, nameAt, nameAt + ChannelRecord::kFcNameLength));
    const uint16_t rev = ctrlaccess::GetU16(info, revAt);
    return text + Fmt(" Rev. {}.{}", rev / 10, rev % 10);
}

// A loop record the refresh could not read is kept as all ones: its lines then say "NA"
// rather than decode the filler as speeds, names and states.
bool WasRead(std::span<const uint8_t> record) {
    // A single byte other than 0xFF makes the record count as read. An empty span counts as
    // unread, since all_of holds over no elements.
    return !std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0xFF; });
}

// Decodes the record at fixed offsets without checking its length, so the span must cover the
// whole layout. The caller has already ruled out the all-ones filler.
void WriteFibreChannelInfo(std::span<const uint8_t> info, CReportWriter& w) {
    using Fc = ChannelRecord;
    std::string speeds;
    for (size_t k = 0; k < Fc::kFcLinkSpeedCount; ++k) {
        const uint16_t s = ctrlaccess::GetU16(info, Fc::kFcLinkSpeedsAt + 2 * k);
        // Zero ends the speed list, so later slots are not looked at. If the first slot is zero,
        // the line is still written, with an empty value.
        if (s == 0) break;
        Join(speeds, Fmt("{}", s));
    }
    w.Pair("Link Speed[MBaud]:", speeds);
    bool first = true;
    for (size_t k = 0; k < Fc::kFcMediaTypeCount; ++k) {
        const uint16_t m = ctrlaccess::GetU16(info, Fc::kFcMediaTypesAt + 2 * k);
        // Unlike the speeds, a zero here is only a gap: later slots are still read.
        if (m == 0) continue;
        // The label goes on the first medium found, and further ones follow under an empty label.
        // With no medium the label does not appear at all.
        w.Pair(first ? "Media Types:" : "", MediumText(m));
        first = false;
    }
    w.Pair("GLM Chip:", NameWithRevision(info, Fc::kFcChipNameAt, Fc::kFcChipRevisionAt));
    w.Pair("IOP Type:", NameWithRevision(info, Fc::kFcProcessorNameAt, Fc::kFcProcessorRevisionAt));
    w.Pair("World Wide Name:", WorldWideNameText(ctrlaccess::GetU32(info, Fc::kFcWorldWideNameHighAt),
                                                 ctrlaccess::GetU32(info, Fc::kFcWorldWideNameLowAt)));
    std::string topologies;
    // The bound is tested before the byte is read, so a full table without a closing zero does not
    // run past its end. The two lists below stop the same way.
    for (size_t k = 0; k < Fc::kFcTopologyCount && info[Fc::kFcTopologiesAt + k] != 0; ++k)
        Join(topologies, TopologyText(info[Fc::kFcTopologiesAt + k]));
    w.Pair("Topologies:", topologies);
    std::string protocols;
    for (size_t k = 0; k < Fc::kFcProtocolCount && info[Fc::kFcProtocolsAt + k] != 0; ++k)
        Join(protocols, info[Fc::kFcProtocolsAt + k] == 8 ? "SCSI-FCP" : "???");
    w.Pair("Upper Level Prot:", protocols);
    std::string classes;
    for (size_t k = 0; k < Fc::kFcServiceClassCount && info[Fc::kFcServiceClassesAt + k] != 0; ++k)
        Join(classes, Fmt("{}", info[Fc::kFcServiceClassesAt + k]));
    w.Pair("Service Classes:", classes);
    // Both version bytes are tenths: 43 prints "4.3".
    const uint8_t lowest = info[Fc::kFcAnsiLowestAt], highest = info[Fc::kFcAnsiHighestAt];
    w.Columns("ANSI Version:", Fmt("{}.{} ... {}.{}", lowest / 10, lowest % 10, highest / 10, highest % 10),
              "Frame size[Byte]:",
              Fmt("{} ... {}", ctrlaccess::GetU16(info, Fc::kFcFrameSizeMinAt),
                  ctrlaccess::GetU16(info, Fc::kFcFrameSizeMaxAt)));
}

// The two records are judged separately, so a channel can show its adapter data with "NA" for the
// link state, or the reverse.
void WriteFibreChannel(const ChannelRecord& ch, CReportWriter& w) {
    const std::span<const uint8_t> info = ch.fcInfo;
    const std::span<const uint8_t> link = ch.fcLink;
    if (WasRead(info)) {
        WriteFibreChannelInfo(info, w);
    } else {
        // These labels repeat those of WriteFibreChannelInfo in the same order; a line added there
        // needs its "NA" counterpart here.
        for (std::string_view label : {"Link Speed[MBaud]:", "Media Types:", "GLM Chip:", "IOP Type:",
                                       "World Wide Name:", "Topologies:", "Upper Level Prot:", "Service Classes:"})
            w.Pair(label, "NA");
        w.Columns("ANSI Version:", "NA", "Frame size[Byte]:", "NA");
    }
    if (!WasRead(link)) {
        w.Columns("Current Topology:", "NA", "FC-AL address:", "NA");
        w.Columns("Curr. Link Speed:", "NA", "Channel Status:", "NA");
        // Leaving here keeps the filler from being printed as an address or speed of -1.
        return;
    }
    w.Columns(
        "Current Topology:", TopologyText(ctrlaccess::GetU32(link, ChannelRecord::kFcLinkTopologyAt)),
        "FC-AL address:", Fmt("{}", static_cast<int32_t>(ctrlaccess::GetU32(link, ChannelRecord::kFcLinkAddressAt))));
    const uint32_t state = ctrlaccess::GetU32(link, ChannelRecord::kFcLinkStatusAt);
    const std::string_view status = state == 0             ? "Ready"
                                    : state == 16          ? "Initializing"
                                    : state == 17          ? "Down"
                                    : state == 0xFFF00000u ? "Failure"
                                                           : "???";
    w.Columns(
        "Curr. Link Speed:", Fmt("{}", static_cast<int32_t>(ctrlaccess::GetU32(link, ChannelRecord::kFcLinkSpeedAt))),
        "Channel Status:", status);
}

// The controller's own id on the channel: its I/O processor entry of the scan, else the
// settings.
int32_t OwnId(const CController& c, size_t channel) {
    // The first I/O processor entry on this channel decides; later ones are not considered.
    for (const CDevice& d : c.devices)
        if (d.IsIoProcessor() && d.channel == static_cast<int32_t>(channel)) return d.targetId;
    return c.settings.ownId(channel);
}

}  // namespace

// Runs after the controller data has been filled in, since it reads the channel records, the
// settings and the device list together.
void WriteChannelSection(const CController& c, CReportWriter& w) {
    w.EmptyLines(1);
    w.Heading("IO Processor Information", 1, false);
    // Clustering is shown only if the board has the feature and the settings version is at least
    // 0x60000; if either fails, every channel says "NA" whatever its bit holds.
    const bool clustering = c.board.clusterFeatures() && c.settings.settingsVersion() > 0x5FFFF;
    // The clamp comes before the cast: a count of -1 gives 0 blocks instead of a huge unsigned
    // number, and the upper limit keeps i inside the channel array.
    const size_t count = static_cast<size_t>(std::clamp<int32_t>(c.channelCount, 0, int32_t{CONTROLLER_CHANNELS}));
    for (size_t i = 0; i < count; ++i) {
        const ChannelRecord& ch = c.channels[i];
        // The channel's description is a record (chip, bus, connectors), not a text: the
        // channel is named by its label.
        w.Columns("Channel:", FixedTextView(ch.label), "Target ID:", Fmt("{}", OwnId(c, i)));
        if (ch.kind == CHANNEL_KIND_FIBRE) {
            WriteFibreChannel(ch, w);
        } else {
            WriteScsiChannel(c, i, w);
        }
        // Bit i belongs to channel i: a mask of 2 marks channel 1 as enabled and channel 0 as
        // disabled.
        w.Pair("Clustering:", clustering ? EnabledText((c.settings.clusterChannels() >> i) & 1) : "NA");
        w.EmptyLines(1);
    }
}

}  // namespace report
}  // namespace model
