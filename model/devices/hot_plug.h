#pragma once
// The hot plug work area of a controller and the records of the hot plug requests. The
// procedures themselves (pause, start, detect, replace, create, resume) are members of
// CController (hot_plug.cpp).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/controller/firmware_builds.h"

namespace model {

inline constexpr size_t HOT_PLUG_MAX_DRIVES = 255;
inline constexpr size_t HOT_PLUG_MAX_CHANNELS = 6;
inline constexpr size_t FC_PORT_BITMAP_SIZE = 16;  // one bit a target id, 0 to 127
inline constexpr size_t FC_PORT_REQUEST_SIZE = 32;
inline constexpr size_t FC_PORT_BITMAP_AT = 3;
inline constexpr size_t HOT_PLUG_DISK_RECORD_SIZE = 172;
inline constexpr uint16_t HOT_PLUG_BLOCK_SIZE = 512;
inline constexpr uint8_t DISK_FORMAT_OLD = 1;
inline constexpr uint8_t DISK_FORMAT_NEW = 2;
inline constexpr int FC_PORT_TRIES = 20;

// Modes of SendFcPortRequest.
inline constexpr uint8_t FC_PORT_READ_LOOP = 1;
inline constexpr uint8_t FC_PORT_READ_BITMAP = 2;
inline constexpr uint8_t FC_PORT_BYPASS = 3;
inline constexpr uint8_t FC_PORT_BYPASS_AFTER_PLUG = 4;
inline constexpr uint8_t FC_PORT_ENABLE = 5;

using PortBitmap = std::array<uint8_t, FC_PORT_BITMAP_SIZE>;

inline bool PortBit(const PortBitmap& map, int32_t id) {
    return id >= 0 && id < 128 && (map[static_cast<size_t>(id) / 8] & (1u << (id % 8))) != 0;
}
inline void SetPortBit(PortBitmap& map, int32_t id) {
    if (id >= 0 && id < 128) map[static_cast<size_t>(id) / 8] |= static_cast<uint8_t>(1u << (id % 8));
}

struct HotPlugArea {
    uint16_t driveCount = 0;  // host drives whose I/O is suspended
    std::array<uint16_t, HOT_PLUG_MAX_DRIVES> driveList{};
    uint16_t channelCount = 0;  // the first listed is the hot plug channel
    std::array<uint16_t, HOT_PLUG_MAX_CHANNELS> channelList{};
    std::array<uint8_t, HOT_PLUG_MAX_CHANNELS> channelPrimary{};
    std::array<PortBitmap, HOT_PLUG_MAX_CHANNELS> portState{};  // Fibre Channel ports before the plug
    uint8_t ioSuspended = 0;  // the lock option was used: I/O suspended and the lock held
    // The channel whose pause has not been ended yet, -1 when none: the resume ends exactly
    // the pause that was begun.
    int32_t pausedChannel = -1;
    // Pause between two reads of a port bitmap that failed.
    std::chrono::milliseconds portRetryPause{500};
};

// HotPlugAddDisk: detection, then a new drive of the disk.
struct HotPlugAddRecord {
    int32_t channel = 0;
    int32_t targetId = 0;      // in: the expected id; out: the id found
    int32_t driveNumber = -1;  // out: the new drive's number
    bool maintenance = false;  // take the new drive away again (the disk stays a plain disk)
    bool rescan = false;
    uint32_t value = 0;
};

// The Fibre Channel port request (FC_PORT_REQUEST_SIZE bytes): the mode, the request's size,
// the channel's port, then the port bitmap at FC_PORT_BITMAP_AT, answered in place.
struct FcPortRequestLayout {
    static constexpr size_t kModeAt = 0;
    static constexpr size_t kSizeAt = 1;
    static constexpr size_t kPortAt = 2;
};

// The hot plug disk record (HOT_PLUG_DISK_RECORD_SIZE bytes): the channel and the target id
// in; four flags (the disk answers, has spun up, is ready, is free for a drive), u32 the
// sectors and u16 the block size out.
struct HotPlugDiskLayout {
    static constexpr size_t kChannelAt = 0;
    static constexpr size_t kTargetAt = 1;
    static constexpr size_t kFlagsAt = 4;
    static constexpr size_t kFlagCount = 4;
    static constexpr size_t kSectorsAt = 8;
    static constexpr size_t kBlockSizeAt = 12;
};

// The replace request: {free drive number, channel, target id, 1, 0, 0, disk format}, in a
// record of three words (the u16 word count at byte 4 is 0).
struct HotPlugReplaceLayout {
    static constexpr size_t kSize = 12;
    static constexpr size_t kDriveAt = 0;
    static constexpr size_t kChannelAt = 1;
    static constexpr size_t kTargetAt = 2;
    static constexpr size_t kOneAt = 3;
    static constexpr size_t kFormatAt = 6;
};

// The create request: {1, 0, channel, target id, drive number, value}, one byte each. Its
// drive number and value bytes are also the u16 word count the firmware sizes the record by.
struct HotPlugCreateLayout {
    static constexpr size_t kFieldsSize = 6;
    static constexpr size_t kOneAt = 0;
    static constexpr size_t kChannelAt = 2;
    static constexpr size_t kTargetAt = 3;
    static constexpr size_t kDriveAt = 4;
    static constexpr size_t kValueAt = 5;
};

}  // namespace model
