#pragma once
// Indices into a controller's child arrays and channels, which callers and links may hold as
// -1 or from before a rescan: checked before use.

#include <cstddef>
#include <cstdint>

#include "model/controller/channel_record.h"
#include "model/controller/controller_description.h"

namespace model {

template <class Array>
bool HoldsIndex(const Array& items, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < items.size();
}

// The element at `index`, or null when there is none.
template <class Array>
auto* ChildAt(Array& items, int32_t index) {
    return HoldsIndex(items, index) ? &items[static_cast<size_t>(index)] : nullptr;
}

inline bool ValidChannel(const ControllerDescription& c, int32_t channel) {
    return channel >= 0 && channel < c.channelCount && channel < static_cast<int32_t>(CONTROLLER_CHANNELS);
}

// The record of `channel`, or null when the controller has no such channel.
inline const ChannelRecord* ChannelAt(const ControllerDescription& c, int32_t channel) {
    return ValidChannel(c, channel) ? &c.channels[static_cast<size_t>(channel)] : nullptr;
}

}  // namespace model
