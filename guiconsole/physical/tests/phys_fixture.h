#pragma once
// Controllers built in tests for the physical window: channels and devices set field by field.

#include <cstring>
#include <string_view>

#include "guiconsole/shared/device_fields.h"
#include "model/controller/controller.h"

namespace guiconsole::testing {

inline void PutText(model::DeviceParameters& p, size_t at, size_t room, std::string_view text) {
    for (size_t i = 0; i < room; ++i) p.SetU8(at + i, i < text.size() ? uint8_t(text[i]) : 0);
}

// A controller named "TESTCTRL" with `channels` SCSI channels labelled SCSI-A, SCSI-B, ...
// (chip code `chip`, own id 7) and no devices.
inline void MakeController(model::CController& c, int channels, uint8_t chip = 6) {
    c.channelCount = channels;
    model::SetFixedText(c.name, "TESTCTRL");
    for (int ch = 0; ch < channels && ch < int(model::CONTROLLER_CHANNELS); ++ch) {
        model::ChannelRecord& r = c.channels[size_t(ch)];
        r.kind = model::CHANNEL_KIND_SCSI;
        r.channelInfo[model::ChannelRecord::kChipCodeAt] = chip;
        const char label[] = {'S', 'C', 'S', 'I', '-', char('A' + ch), 0};
        model::SetFixedText(r.label, label);
        c.settings.SetU8(16 + size_t(ch), 7);
    }
}

// Appends a device and returns it.
inline model::CDevice& AddDevice(model::CController& c, int channel, int id, uint8_t type = 0,
                                 std::string_view vendor = "RAIDSIM", std::string_view product = "RS-9G2 ULTRA2") {
    model::CDevice& d = c.devices.emplace_back();
    d.channel = channel;
    d.targetId = id;
    d.lun = 0;
    d.controller = &c;
    PutText(d.params, 0, 8, vendor);
    PutText(d.params, 8, 16, product);
    d.params.SetU8(48, type);
    d.params.SetU32(36, devfield::kNoLogicalDrive);
    d.params.SetU32(40, 17783240);
    d.params.SetU16(44, 512);
    return d;
}

// The entry that stands for the controller's own I/O processor on a channel.
inline void AddIoProcessor(model::CController& c, int channel) {
    AddDevice(c, channel, 7, model::DEVICE_TYPE_IO_PROCESSOR, "SCSI I/O", "Processor");
}

}  // namespace guiconsole::testing
