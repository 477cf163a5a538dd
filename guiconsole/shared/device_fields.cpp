/*
 * Turns device and channel records into the texts and values that windows show. Identity texts are
 * first trimmed by TrimmedField, then padded again to fixed widths. The channel queries share
 * ChannelOf and answer with a fallback when it returns null.
 */
#include "guiconsole/shared/device_fields.h"

#include "platform/gui/time_text.h"

namespace guiconsole::devfield {

std::string TrimmedField(std::string_view field) {
    // The cut at the zero comes first, so blanks in front of it are trimmed too: "AB  ", a zero
    // and leftovers give "AB".
    const size_t zero = field.find('\0');
    if (zero != std::string_view::npos) field = field.substr(0, zero);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    return std::string(field);
}

std::string DiskEntryText(const model::CController& c, const model::CDevice& d) {
    CString text;
    const std::string vendor = TrimmedField(d.params.vendor());
    const std::string product = TrimmedField(d.params.product());
    // The precision cuts a long text and the width pads a short one, so the product starts in the
    // same column.
    text.Format("%s/%d/%d\n%-8.8s%-16.16s", ChannelLabel(c, d.channel).c_str(), int(d.targetId), int(d.lun),
                vendor.c_str(), product.c_str());
    return text;
}

std::string FixedWidthIdentity(const model::CDevice& d) {
    std::string text = TrimmedField(d.params.vendor());
    // resize pads or cuts, so the result has 24 characters, with the product at offset 8.
    text.resize(8, ' ');
    std::string product = TrimmedField(d.params.product());
    product.resize(16, ' ');
    return text + product;
}

const model::ChannelRecord* ChannelOf(const model::CController& c, int32_t channel) {
    // The sign is tested before the cast to size_t. The last test holds the index inside the array
    // even if channelCount is larger.
    if (channel < 0 || channel >= c.channelCount || size_t(channel) >= model::CONTROLLER_CHANNELS) return nullptr;
    return &c.channels[size_t(channel)];
}

std::string ChannelLabel(const model::CController& c, int32_t channel) {
    const model::ChannelRecord* r = ChannelOf(c, channel);
    return r ? std::string(model::FixedTextView(r->label)) : std::string("???");
}

uint8_t ChipCode(const model::CController& c, int32_t channel) {
    const model::ChannelRecord* r = ChannelOf(c, channel);
    return r ? r->chipCode() : 255;
}

bool IsFibre(const model::CController& c, int32_t channel) {
    const model::ChannelRecord* r = ChannelOf(c, channel);
    return r && r->kind == model::CHANNEL_KIND_FIBRE;
}

}  // namespace guiconsole::devfield
