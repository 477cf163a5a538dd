// The Fibre Channel port data of a device and the information screen of a loop channel.

#include "textconsole/screens/devices/fibre_channel_info.h"

#include "access/byte_order.h"
#include "model/controller/child_index.h"
#include "textconsole/con_menu.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/devices/device_screens.h"

namespace textconsole::screens {
namespace {

// Returns an owned string, so that MediaText can put a message and an empty string into one
// conditional expression.
std::string Catalogue(const char* key) { return GetMessageText(key); }

// Codes 1 and 100 have texts of their own and other nonzero codes share M1099. Zero gives an empty
// text, so an unused second media entry prints as a blank value.
std::string MediaText(uint16_t code) {
    if (code == 1) return Catalogue("M1060");
    if (code == 100) return Catalogue("M1061");
    return code != 0 ? Catalogue("M1099") : std::string();
}

// Major and minor share one decimal number: 23 gives 23 / 10 = 2 and 23 % 10 = 3, shown as "Rev
// 2.3" with the chip's format. Zero counts as no revision and leaves the field blank.
std::string RevisionText(uint16_t revision, const char* format) {
    return revision == 0 ? std::string() : twin::FormatString(format, revision / 10, revision % 10);
}

// Stops at the first zero byte, after `size` bytes or at the end of the record, whichever comes
// first, so a name that fills its field needs no terminator.
std::string NameText(std::span<const uint8_t> record, size_t at, size_t size) {
    std::string s;
    for (size_t i = at; i < at + size && i < record.size() && record[i] != 0; ++i)
        s.push_back(static_cast<char>(record[i]));
    return s;
}

// The first zero byte ends the list, so zero cannot stand for a value in it. The bytes 2, 3, 0
// with `std::to_string` as `text` give "2, 3".
std::string Joined(std::span<const uint8_t> record, size_t at, size_t count,
                   const std::function<std::string(uint8_t)>& text) {
    std::string s;
    for (size_t i = 0; i < count && at + i < record.size() && record[at + i] != 0; ++i) {
        if (!s.empty()) s += ", ";
        s += text(record[at + i]);
    }
    return s;
}

std::string StatusText(uint32_t status) {
    switch (status) {
        case 0: return Catalogue("M1065");
        case 16: return Catalogue("M1067");
        case 17: return Catalogue("M1066");
        case 0xFFF00000: return Catalogue("M1068");
        default: return Catalogue("M1099");
    }
}

}  // namespace

// Both halves are padded to eight digits; without that the low half would lose its leading zeros
// and the name its fixed length. High 0x20000000 and low 1 give 2000000000000001.
std::string WorldWideNameText(uint32_t high, uint32_t low) { return twin::FormatString("%08lX%08lX", high, low); }

// Works only on the record passed in and reads nothing from the controller, so
// ShowFibreChannelInfo refreshes before calling it. The general settings come from `fcInfo`, the
// current ones from `fcLink`.
std::vector<std::string> FibreChannelInfoLines(const model::ChannelRecord& ch) {
    using Fc = model::ChannelRecord;
    const std::span<const uint8_t> info(ch.fcInfo);
    const std::span<const uint8_t> link(ch.fcLink);
    std::string speeds;
    // Each speed takes two bytes and a zero ends the list early: 1000, 2000, 0 gives "1000, 2000".
    for (size_t i = 0; i < Fc::kFcLinkSpeedCount; ++i) {
        const uint16_t s = ctrlaccess::GetU16(info, Fc::kFcLinkSpeedsAt + 2 * i);
        if (s == 0) break;
        if (!speeds.empty()) speeds += ", ";
        speeds += std::to_string(s);
    }
    // A version byte counts in tenths, so 43 is shown as 4.3.
    auto ansi = [&](size_t at) { return twin::FormatString("%d.%d", info[at] / 10, info[at] % 10); };
    // Shared by the supported topologies, which are single bytes, and the current one, a 32-bit
    // value.
    auto topology = [](uint32_t t) { return t == 3 ? Catalogue("M1062") : Catalogue("M1099"); };
    std::vector<std::string> lines;
    lines.push_back("--- General Settings ---");
    lines.push_back(twin::FormatString("Supported link speeds [MBaud] .... %s", speeds));
    lines.push_back(twin::FormatString("Supported media types ............ %s",
                                       MediaText(ctrlaccess::GetU16(info, Fc::kFcMediaTypesAt))));
    // The second media code lies two bytes after the first; its label is blank so that the value
    // lines up below the first one.
    lines.push_back(twin::FormatString("                                   %s",
                                       MediaText(ctrlaccess::GetU16(info, Fc::kFcMediaTypesAt + 2))));
    lines.push_back(twin::FormatString("GLM chip name, revision .......... %s %s",
                                       NameText(info, Fc::kFcChipNameAt, Fc::kFcNameLength),
                                       RevisionText(ctrlaccess::GetU16(info, Fc::kFcChipRevisionAt), "Rev %d.%d")));
    lines.push_back(twin::FormatString(
        "IO processor name, revision ...... %s %s", NameText(info, Fc::kFcProcessorNameAt, Fc::kFcNameLength),
        RevisionText(ctrlaccess::GetU16(info, Fc::kFcProcessorRevisionAt), "Rev. %d.%d")));
    lines.push_back(twin::FormatString("Fibre Channel World Wide Name .... %s",
                                       WorldWideNameText(ctrlaccess::GetU32(info, Fc::kFcWorldWideNameHighAt),
                                                         ctrlaccess::GetU32(info, Fc::kFcWorldWideNameLowAt)) +
                                           " (hex.)"));
    lines.push_back(twin::FormatString("Lowest and highest ANSI version .. %s/%s", ansi(Fc::kFcAnsiLowestAt),
                                       ansi(Fc::kFcAnsiHighestAt)));
    lines.push_back(twin::FormatString(
        "Supported topologies ............. %s",
        Joined(info, Fc::kFcTopologiesAt, Fc::kFcTopologyCount, [&](uint8_t t) { return topology(t); })));
    lines.push_back(twin::FormatString("Supported upper level protocols .. %s",
                                       Joined(info, Fc::kFcProtocolsAt, Fc::kFcProtocolCount, [](uint8_t p) {
                                           return p == 8 ? Catalogue("M1063") : Catalogue("M1099");
                                       })));
    lines.push_back(twin::FormatString("Min. and max. frame size [Bytes] . %d/%d",
                                       ctrlaccess::GetU16(info, Fc::kFcFrameSizeMinAt),
                                       ctrlaccess::GetU16(info, Fc::kFcFrameSizeMaxAt)));
    lines.push_back(twin::FormatString(
        "Supported service classes ........ %s",
        Joined(info, Fc::kFcServiceClassesAt, Fc::kFcServiceClassCount, [](uint8_t s) { return std::to_string(s); })));
    lines.push_back("");
    lines.push_back("--- Current Settings ---");
    lines.push_back(twin::FormatString("Current topology ................. %s",
                                       topology(ctrlaccess::GetU32(link, Fc::kFcLinkTopologyAt))));
    lines.push_back(
        twin::FormatString("FC-AL physical address ........... %ld", ctrlaccess::GetU32(link, Fc::kFcLinkAddressAt)));
    lines.push_back(
        twin::FormatString("Physical link speed [MBaud] ...... %ld", ctrlaccess::GetU32(link, Fc::kFcLinkSpeedAt)));
    lines.push_back(twin::FormatString("Fibre channel status ............. %s",
                                       StatusText(ctrlaccess::GetU32(link, Fc::kFcLinkStatusAt))));
    return lines;
}

// Returns true on each path, also for an index without a device. The text has up to two parts, and
// each is added only if the device marks that data as valid.
bool ShowFcDeviceInfo(model::CController& c, int deviceIndex) {
    model::CDevice* found = model::ChildAt(c.devices, deviceIndex);
    if (!found) return true;
    model::CDevice& d = *found;
    static_cast<void>(d.Refresh());  // the view shows what the read left; a failure stays in `status`
    const model::DeviceParameters& p = d.params;
    std::string text;
    if (p.fcPortValid() != 0) {
        int firstFc = -1;
        for (int ch = 0; ch < c.channelCount && firstFc < 0; ++ch)
            if (c.channels[static_cast<size_t>(ch)].kind == model::CHANNEL_KIND_FIBRE) firstFc = ch;
        const int partner = firstFc + p.fcPartnerPort();
        const std::string partnerLabel = partner < c.channelCount ? ChannelLabel(c, partner) : std::string("???");
        auto state = [](uint8_t s) { return std::string(GetMessageText(s != 0 ? "M1059" : "M1058")); };
        text = Message("M5031", ChannelLabel(c, d.channel), state(p.fcPortA()), partnerLabel, state(p.fcPortB()));
    }
    if (p.fcWwnValid() != 0) {
        if (!text.empty()) text += "\n";
        text += Message("M5032", p.fcRevision(), p.fcFrameSize(), p.fcWwnHigh(), p.fcWwnLow());
    }
    if (text.empty()) text = GetMessageText("M5028");
    ShowMessage(text);
    return true;
}

void ShowFibreChannelInfo(model::CController& c, int channel) {
    if (!model::ChannelAt(c, channel)) return;
    static_cast<void>(Busy([&] { return c.Refresh(); }));  // a failed read shows what the last one left
    // The refresh reads the channel count again.
    const model::ChannelRecord* record = model::ChannelAt(c, channel);
    // The record is looked up again because the channel may be gone after the refresh; the result
    // of the first check no longer counts.
    if (!record) return;
    const std::vector<std::string> lines = FibreChannelInfoLines(*record);
    std::vector<DialogItem> items;
    // The items hold pointers into the strings of `lines`, which must therefore stay alive and
    // unchanged until the menu is done.
    for (size_t i = 0; i < lines.size(); ++i) items.push_back({lines[i].c_str(), static_cast<int>(i)});
    const MenuTemplate tmpl{10, 3, 1, " Fibre Channel Information ", nullptr, items};
    CConMenu menu(tmpl, true);
    if (!OpenOrSay(menu)) return;
    // Choosing a line just runs the menu again; a negative value ends the screen.
    while (menu.Run(0).value >= 0) {}
}

}  // namespace textconsole::screens
