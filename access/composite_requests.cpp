/*
 * Turns the caller's names for channels, devices and drives into the 32-bit addresses and record
 * layouts the firmware expects, then sends the underlying requests. A device request goes through
 * the channel's entry, the channel's head for its position count, the firmware version and the
 * device list, and only then to the resolved address. The version word also selects which record
 * layout is read or written. No state is kept between calls, so each resolution asks the
 * controller again. Counts reported by the firmware are checked before they size a buffer or bound
 * a write.
 */
#include "access/composite_requests.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"

namespace ctrlaccess {

namespace {

// Upper bound in bytes for the data of one request. Counts of positions, members, drive numbers
// and devices to build are held against it before a buffer is allocated.
constexpr size_t kMaxRequestData = UINT16_MAX;

// Works as a plain OR because a channel's address has its low 16 bits clear, as in the fallback
// 0x20000.
uint32_t WholeChannel(uint32_t channelAddress) { return channelAddress | ADDRESS_WHOLE_CHANNEL; }

// Device positions of a channel, from its head.
ResultCode ReadChannelHead(uint16_t controller, const ChannelEntry& entry, uint32_t& positions, uint16_t& further) {
    std::array<uint8_t, CHANNEL_HEAD_SIZE> head{};
    // The head names the channel by the firmware's own number, while the request itself goes to
    // the channel's address; both come from the same entry.
    PutU32(head, CHANNEL_HEAD_CHANNEL_AT, entry.firmwareChannel);
    const ResultCode rc = ReadDeviceOp05(controller, 0, WholeChannel(entry.address), head);
    if (rc != RESULT_OK) return rc;
    // The outputs are written only after success, so a failed read leaves the caller's values as
    // they were.
    positions = GetU32(head, CHANNEL_HEAD_POSITIONS_AT);
    further = GetU16(head, CHANNEL_HEAD_FURTHER_AT);
    return RESULT_OK;
}

// The channel's device entries, read with the head the firmware generation expects.
ResultCode ReadDeviceList(uint16_t controller, const ChannelEntry& entry, uint32_t positions, uint32_t version,
                          std::vector<uint32_t>& devices) {
    // The list must fit one request; a larger count is not a real channel.
    if (positions > (kMaxRequestData - DEVICE_LIST_HEAD_SIZE) / DEVICE_ENTRY_SIZE) return RC_IOCTL_BAD_PARAMETER;
    // The bound above works out as (65535 - 8) / 4 = 16381 positions. Dividing the limit instead
    // of multiplying the count keeps a huge count from wrapping.
    std::vector<uint8_t> list;
    try {
        // Sized with the 8-byte head for every firmware. On the oldest one the entries start at
        // byte 4, so the last 4 bytes are spare there.
        list.resize(size_t{positions} * DEVICE_ENTRY_SIZE + DEVICE_LIST_HEAD_SIZE);
        devices.resize(positions);
    } catch (const std::bad_alloc&) {
        return RC_IOCTL_NO_MEMORY;
    }
    PutU32(list, DEVICE_LIST_CHANNEL_AT, entry.firmwareChannel);
    // The oldest layout has no count word, so its entries follow the channel number directly;
    // other versions get the count at byte 4 and entries from byte 8.
    size_t first = DEVICE_LIST_OLDEST_ENTRIES_AT;
    if (version != FIRMWARE_OLDEST_LAYOUT) {
        PutU32(list, DEVICE_LIST_COUNT_AT, positions);
        first = DEVICE_LIST_ENTRIES_AT;
    }
    const ResultCode rc = ReadDeviceOp06(controller, 0, WholeChannel(entry.address), list);
    if (rc != RESULT_OK) return rc;
    // Position t of the list becomes devices[t]. With the newer head, position 2 is read from 8 +
    // 4 * 2 = byte 16; with the oldest, from byte 12.
    for (uint32_t t = 0; t < positions; ++t) devices[t] = GetU32(list, first + DEVICE_ENTRY_SIZE * size_t{t});
    return RESULT_OK;
}

// Sends a request whose data's first byte names a channel at that channel's address; the
// firmware sees its own channel number there, the caller gets its own back.
template <typename Request>
ResultCode AtChannelOf(uint16_t controller, std::span<uint8_t> record, size_t size, Request request) {
    // The size check comes before the reference below is taken, so byte 0 exists when it is read.
    if (record.size() < size) return RC_IOCTL_BAD_PARAMETER;
    // A reference into the caller's record, not a copy: the assignments below change the byte that
    // the request sends.
    uint8_t& named = record[CHANNEL_RECORD_CHANNEL_AT];
    const uint8_t channel = named;
    const ChannelEntry entry = ReadChannelAddress(controller, channel);
    named = entry.firmwareChannel;
    const ResultCode rc = request(WholeChannel(entry.address), record.first(size));
    // Put back whether the request succeeded or failed, and after the firmware has had the chance
    // to overwrite the byte, so the caller sees its own channel number in both cases.
    named = channel;
    return rc;
}

// Resolves the location first and calls `request` with the combined address only if that worked; a
// resolution error is returned and the final request is never sent.
template <typename Request>
ResultCode AtDevice(const DeviceLocation& location, Request request) {
    ResolvedDevice device;
    const ResultCode rc = ResolveDeviceAddress(location, device);
    if (rc != RESULT_OK) return rc;
    return request(device.Address());
}

// Exact matches only: 0x107 and 0x200 are the middle generation. Any other version apart from
// 0x106 is treated as the newest layout, so a new firmware version falls there by default.
bool IsMiddleDeviceLayout(uint32_t version) {
    return version == FIRMWARE_MIDDLE_LAYOUT_A || version == FIRMWARE_MIDDLE_LAYOUT_B;
}

}  // namespace

// `version` is left unchanged on failure. The whole 36-byte record is requested although only its
// first word is used.
ResultCode ReadFirmwareVersion(uint16_t controller, uint32_t& version) {
    std::array<uint8_t, CONTROLLER_PARAMETERS_SIZE> record{};
    const ResultCode rc = ReadControllerParameterBlock(controller, 0, ADDRESS_CONTROLLER, record);
    if (rc == RESULT_OK) version = GetU32(record, CONTROLLER_PARAMETERS_VERSION_AT);
    return rc;
}

// Asks for a single entry by giving the same channel as first and last. The buffer is the 12-byte
// head followed by room for that one 8-byte entry, 20 bytes in all.
ChannelEntry ReadChannelAddress(uint16_t controller, uint8_t channel) {
    std::array<uint8_t, CHANNEL_DESCRIPTION_HEAD_SIZE + CHANNEL_ENTRY_SIZE> description{};
    PutU32(description, CHANNEL_DESCRIPTION_MARK_AT, CHANNEL_DESCRIPTION_MARK);
    PutU8(description, CHANNEL_DESCRIPTION_WANTED_AT, 1);
    PutU8(description, CHANNEL_DESCRIPTION_FIRST_AT, channel);
    PutU8(description, CHANNEL_DESCRIPTION_LAST_AT, channel);
    // Tells the firmware where to place the entry: right behind the head, at byte 12, which is
    // where it is read back below.
    PutU32(description, CHANNEL_DESCRIPTION_ENTRIES_AT, CHANNEL_DESCRIPTION_HEAD_SIZE);
    // A failed description is not reported. The fallback entry keeps the caller's channel number
    // as the firmware's number, so later requests still name the right channel, at address
    // 0x20000.
    if (ReadChannelDescription(controller, description) != RESULT_OK)
        return ChannelEntry{CHANNEL_FALLBACK_ADDRESS, 0, channel, 0};
    // From here the offsets are relative to the entry, so the address at entry byte 0 lies at byte
    // 12 of the description.
    std::span<const uint8_t> e = std::span<const uint8_t>(description).subspan(CHANNEL_DESCRIPTION_HEAD_SIZE);
    return ChannelEntry{GetU32(e, ChannelEntry::kAddressAt), GetU8(e, ChannelEntry::kKindAt),
                        GetU8(e, ChannelEntry::kFirmwareChannelAt), GetU16(e, ChannelEntry::kPortWordAt)};
}

// The wanted, first and last bytes stay 0, which asks for the head alone with no channel entries.
ResultCode ReadChannelCount(uint16_t controller, uint16_t& count) {
    std::array<uint8_t, CHANNEL_DESCRIPTION_HEAD_SIZE> head{};
    PutU32(head, CHANNEL_DESCRIPTION_MARK_AT, CHANNEL_DESCRIPTION_MARK);
    PutU32(head, CHANNEL_DESCRIPTION_ENTRIES_AT, CHANNEL_DESCRIPTION_HEAD_SIZE);
    if (ReadChannelDescription(controller, head) == RESULT_OK) {
        const uint8_t channels = head[CHANNEL_DESCRIPTION_COUNT_AT];
        // A count above 6 is refused and does not fall through to the probing below, which is used
        // only when the description request itself fails.
        if (channels > MAX_CHANNELS) return RC_IOCTL_BAD_PARAMETER;
        count = channels;
        return RESULT_OK;
    }
    // Without a description, count the channels that answer their head.
    uint16_t n = 0;
    // Keeps the error of channel 0, the one result that is reported when no channel answers.
    ResultCode first = RESULT_OK;
    // Stops at the first channel that does not answer. If 0 and 1 answer and 2 fails, the count is
    // 2, and channel 3 is not asked.
    for (; n < MAX_CHANNELS; ++n) {
        std::array<uint8_t, CHANNEL_HEAD_SIZE> channelHead{};
        PutU32(channelHead, CHANNEL_HEAD_CHANNEL_AT, n);
        // Probes go to the controller-wide address, since without a description there is no
        // channel address to use; the head's first word selects the channel.
        const ResultCode rc = ReadDeviceOp05(controller, 0, ADDRESS_CONTROLLER_WIDE, channelHead);
        if (rc != RESULT_OK) {
            if (n == 0) first = rc;
            break;
        }
    }
    if (n == 0) return first;
    count = n;
    return RESULT_OK;
}

// AtChannelOf cuts the record to its first 20 bytes, so a longer buffer is accepted but its tail
// is neither sent nor filled.
ResultCode ReadChannelInfo(uint16_t controller, std::span<uint8_t> record) {
    return AtChannelOf(controller, record, CHANNEL_INFO_SIZE, [&](uint32_t address, std::span<uint8_t> r) {
        return ReadChannelInfoByAddress(controller, address, r);
    });
}

// Needs at least 4 bytes and passes on just those; byte 0 holds the caller's channel number again
// on return.
ResultCode RescanDeviceId(uint16_t controller, std::span<uint8_t> record) {
    return AtChannelOf(controller, record, CHANNEL_PROBE_SIZE, [&](uint32_t address, std::span<uint8_t> r) {
        return RescanDeviceIdByAddress(controller, 0, address, r);
    });
}

// Follows the same path as RescanDeviceId, with the same 4-byte record, but ends in a different
// firmware request.
ResultCode ReadDeviceOp25(uint16_t controller, std::span<uint8_t> record) {
    return AtChannelOf(controller, record, CHANNEL_PROBE_SIZE, [&](uint32_t address, std::span<uint8_t> r) {
        return ReadDeviceOp25ByAddress(controller, 0, address, r);
    });
}

// The data must be at least 25 bytes, so that byte 24 exists. Unlike the requests made through
// AtChannelOf, the channel byte is sent as the caller wrote it and the whole span goes out,
// whatever its length.
ResultCode ReadDeviceOp54(uint16_t controller, std::span<uint8_t> data) {
    if (data.size() <= DEVICE_OP54_CHANNEL_AT) return RC_IOCTL_BAD_PARAMETER;
    const ChannelEntry entry = ReadChannelAddress(controller, data[DEVICE_OP54_CHANNEL_AT]);
    return RunFirmwareRequest(FirmwareRequestId::ReadDeviceOp54, controller, 0, WholeChannel(entry.address), data);
}

ResultCode ReadChannelDeviceCounts(uint16_t controller, std::span<uint8_t> out) {
    uint16_t channels = 0;
    ResultCode rc = ReadChannelCount(controller, channels);
    if (rc != RESULT_OK) return rc;
    // Checked for all channels before the first is read, so a buffer that is too small is left
    // untouched. Six channels need 24 bytes.
    if (size_t{channels} * CHANNEL_COUNTS_ENTRY_SIZE > out.size()) return RC_IOCTL_BAD_PARAMETER;
    for (uint16_t ch = 0; ch < channels; ++ch) {
        const ChannelEntry entry = ReadChannelAddress(controller, static_cast<uint8_t>(ch));
        uint32_t positions = 0;
        uint16_t further = 0;
        rc = ReadChannelHead(controller, entry, positions, further);
        // An error on a later channel ends the call with the earlier entries already written to
        // `out`.
        if (rc != RESULT_OK) return rc;
        const size_t at = CHANNEL_COUNTS_ENTRY_SIZE * size_t{ch};
        // The position count is a u32 in the head but a u16 in the result, so its low 16 bits are
        // stored. Channel 2 lands at bytes 8 to 11.
        PutU16(out, at + CHANNEL_COUNTS_POSITIONS_AT, static_cast<uint16_t>(positions));
        PutU16(out, at + CHANNEL_COUNTS_FURTHER_AT, further);
    }
    return RESULT_OK;
}

// Each call makes four firmware requests: the channel description, the channel head, the
// controller parameters for the version, and the device list. `resolved` is written only when all
// needed results are in.
ResultCode ResolveDeviceAddress(const DeviceLocation& location, ResolvedDevice& resolved) {
    const ChannelEntry entry = ReadChannelAddress(location.controller, location.channel);
    uint32_t positions = 0;
    uint16_t further = 0;
    ResultCode rc = ReadChannelHead(location.controller, entry, positions, further);
    if (rc != RESULT_OK) return rc;
    uint32_t version = 0;
    rc = ReadFirmwareVersion(location.controller, version);
    if (rc != RESULT_OK) return rc;
    // Positions count from 0, so with 3 positions the last valid target is 2. This must precede
    // the indexing below, because the device vector has exactly `positions` elements.
    if (location.target >= positions) return RC_IOCTL_BAD_PARAMETER;
    std::vector<uint32_t> devices;
    rc = ReadDeviceList(location.controller, entry, positions, version, devices);
    if (rc != RESULT_OK) return rc;
    // The two halves stay separate until Address() ORs them: list entry 5 on channel address
    // 0x20000 gives 0x20005.
    resolved.deviceEntry = devices[location.target];
    resolved.channelAddress = entry.address;
    return RESULT_OK;
}

// Like the two requests after it, passes the location's parameter word through to the final
// request.
ResultCode StopSurfaceCheck(const DeviceLocation& l) {
    return AtDevice(l, [&](uint32_t a) { return StopSurfaceCheckByAddress(l.controller, l.parameter, a); });
}
ResultCode StartSurfaceCheck(const DeviceLocation& l) {
    return AtDevice(l, [&](uint32_t a) { return StartSurfaceCheckByAddress(l.controller, l.parameter, a); });
}
ResultCode RunDeviceOp08(const DeviceLocation& l) {
    return AtDevice(l, [&](uint32_t a) { return RunDeviceOp08ByAddress(l.controller, l.parameter, a); });
}
// The location's parameter word is not used for locking or unlocking; the request is sent with 0.
ResultCode LockDisk(const DeviceLocation& l) {
    return AtDevice(l, [&](uint32_t a) { return LockDiskByAddress(l.controller, 0, a); });
}
ResultCode UnlockDisk(const DeviceLocation& l) {
    return AtDevice(l, [&](uint32_t a) { return UnlockDiskByAddress(l.controller, 0, a); });
}
// The size is checked before resolving, so a short buffer costs no firmware requests. The full
// span is passed on, even when it is longer than 8 bytes.
ResultCode ReadDeviceOp15(const DeviceLocation& l, std::span<uint8_t> data) {
    if (data.size() < DEVICE_OP15_SIZE) return RC_IOCTL_BAD_PARAMETER;
    return AtDevice(l, [&](uint32_t a) { return ReadDeviceOp15ByAddress(l.controller, l.parameter, a, data); });
}
// `record`: the location's 8 bytes, u16 the data length at 8, the data from 10; only the
// data goes to the device.
ResultCode WriteDeviceOp27(const DeviceLocation& l, std::span<uint8_t> record) {
    // Makes sure the length field can be read and keeps the subtraction two lines below from
    // wrapping.
    if (record.size() < DEVICE_OP27_DATA_AT) return RC_IOCTL_BAD_PARAMETER;
    const size_t length = GetU16(record, DEVICE_OP27_LENGTH_AT);
    // The length comes from the record itself, so it is held against the bytes really present: a
    // 30-byte record allows at most 20. A length of 0 passes and gives an empty span.
    if (length > record.size() - DEVICE_OP27_DATA_AT) return RC_IOCTL_BAD_PARAMETER;
    const auto data = record.subspan(DEVICE_OP27_DATA_AT, length);
    return AtDevice(l, [&](uint32_t a) { return WriteDeviceOp27ByAddress(l.controller, l.parameter, a, data); });
}

// Neither span is checked here; both must hold 112 bytes. In the oldest and middle cases only the
// listed bytes are written, so the rest of `out` keeps what the caller had there.
void UnpackDeviceParameters(std::span<const uint8_t> src, uint32_t version, std::span<uint8_t> out) {
    using Out = DeviceParametersLayout;
    using Middle = DeviceParametersMiddleLayout;
    if (version == FIRMWARE_OLDEST_LAYOUT) {
        std::copy_n(src.begin(), DEVICE_PARAMETERS_OLDEST_SIZE, out.begin());
    } else if (IsMiddleDeviceLayout(version)) {
        // Bytes 0 to 51 lie at the same offsets in both layouts. The four fields after them sit
        // lower in the middle one, so each is moved, for example the last status from byte 52 to
        // 60.
        std::copy_n(src.begin(), DEVICE_PARAMETERS_MIDDLE_PREFIX, out.begin());
        PutU32(out, Out::kLastStatusAt, GetU32(src, Middle::kLastStatusAt));
        PutU32(out, Out::kSurfaceCompletionAt, GetU32(src, Middle::kSurfaceCompletionAt));
        out[Out::kSurfacePercentAt] = src[Middle::kSurfacePercentAt];
        out[Out::kSurfaceRunningAt] = src[Middle::kSurfaceRunningAt];
    } else {
        // The zeroing below tests the low byte of the version: 0x212 has minor 18 and gets both
        // fields cleared, while 0x213 has minor 19 and keeps them.
        std::copy_n(src.begin(), DEVICE_PARAMETERS_SIZE, out.begin());
        // Older minor versions leave these fields undefined.
        if ((version & FIRMWARE_MINOR_MASK) < FIRMWARE_MINOR_TRANSFER_FIELDS) {
            PutU32(out, Out::kTransferFlagsAt, 0);
            out[Out::kTransferModeAt] = 0;
        }
    }
}

// The reverse of UnpackDeviceParameters: takes the newest layout and produces what the given
// firmware expects. `params` and `out` must each hold 112 bytes and must not overlap, since `out`
// is cleared first.
void PackDeviceParameters(std::span<const uint8_t> params, uint32_t version, std::span<uint8_t> out) {
    using In = DeviceParametersLayout;
    using Middle = DeviceParametersMiddleLayout;
    // The record is sent at its full 112 bytes for every version, so the bytes that an older
    // layout does not fill go out as 0.
    std::fill_n(out.begin(), DEVICE_PARAMETERS_SIZE, uint8_t{0});
    if (version == FIRMWARE_OLDEST_LAYOUT) {
        std::copy_n(params.begin(), DEVICE_PARAMETERS_OLDEST_SIZE, out.begin());
    } else if (IsMiddleDeviceLayout(version)) {
        std::copy_n(params.begin(), DEVICE_PARAMETERS_MIDDLE_PREFIX, out.begin());
        // Writes to the middle offsets from the newest ones, so the surface percent goes from byte
        // 72 to byte 60. The caller's other bytes from 52 on are dropped for this generation.
        PutU32(out, Middle::kLastStatusAt, GetU32(params, In::kLastStatusAt));
        PutU32(out, Middle::kSurfaceCompletionAt, GetU32(params, In::kSurfaceCompletionAt));
        out[Middle::kSurfacePercentAt] = params[In::kSurfacePercentAt];
        out[Middle::kSurfaceRunningAt] = params[In::kSurfaceRunningAt];
    } else {
        std::copy_n(params.begin(), DEVICE_PARAMETERS_SIZE, out.begin());
    }
}

// The firmware's answer lands in a local record first, because its layout may differ from the
// caller's. `parameters` is therefore written only when every request has succeeded.
ResultCode ReadDeviceParameters(const DeviceLocation& location, std::span<uint8_t> parameters) {
    if (parameters.size() < DEVICE_PARAMETERS_SIZE) return RC_IOCTL_BAD_PARAMETER;
    ResolvedDevice device;
    ResultCode rc = ResolveDeviceAddress(location, device);
    if (rc != RESULT_OK) return rc;
    uint32_t version = 0;
    rc = ReadFirmwareVersion(location.controller, version);
    if (rc != RESULT_OK) return rc;
    std::array<uint8_t, DEVICE_PARAMETERS_SIZE> record{};
    // Read with the full 112-byte size whatever the version; UnpackDeviceParameters then picks the
    // bytes that the version defines.
    rc = ReadDeviceParametersByAddress(location.controller, location.parameter, device.Address(), record);
    if (rc != RESULT_OK) return rc;
    UnpackDeviceParameters(record, version, parameters);
    return RESULT_OK;
}

// Resolves the device and learns the version before packing, so nothing is written to the device
// if either step fails.
ResultCode WriteDeviceParameters(const DeviceLocation& location, std::span<const uint8_t> parameters) {
    if (parameters.size() < DEVICE_PARAMETERS_SIZE) return RC_IOCTL_BAD_PARAMETER;
    ResolvedDevice device;
    ResultCode rc = ResolveDeviceAddress(location, device);
    if (rc != RESULT_OK) return rc;
    uint32_t version = 0;
    rc = ReadFirmwareVersion(location.controller, version);
    if (rc != RESULT_OK) return rc;
    std::array<uint8_t, DEVICE_PARAMETERS_SIZE> record{};
    PackDeviceParameters(parameters, version, record);
    return WriteDeviceParametersByAddress(location.controller, location.parameter, device.Address(), record);
}

// Walks the channels in order and returns the first position whose entry matches. `channel` and
// `target` are set only on a match.
ResultCode ReadMemberLocation(uint16_t controller, uint32_t memberAddress, uint16_t& channel, uint16_t& target) {
    uint16_t channels = 0;
    ResultCode rc = ReadChannelCount(controller, channels);
    if (rc != RESULT_OK) return rc;
    uint32_t version = 0;
    rc = ReadFirmwareVersion(controller, version);
    if (rc != RESULT_OK) return rc;
    for (uint16_t ch = 0; ch < channels; ++ch) {
        const ChannelEntry entry = ReadChannelAddress(controller, static_cast<uint8_t>(ch));
        uint32_t positions = 0;
        uint16_t further = 0;
        rc = ReadChannelHead(controller, entry, positions, further);
        // Each channel up to the match has its head and list read before its address is compared,
        // so an error on any of them ends the search.
        if (rc != RESULT_OK) return rc;
        std::vector<uint32_t> devices;
        rc = ReadDeviceList(controller, entry, positions, version, devices);
        if (rc != RESULT_OK) return rc;
        // The high half of a member address is the channel's address and the low half the device's
        // list entry. 0x20005 is looked for as entry 5 on the channel at 0x20000.
        if (entry.address != (memberAddress & 0xFFFF0000)) continue;
        for (uint32_t t = 0; t < positions; ++t) {
            if (devices[t] == (memberAddress & 0xFFFF)) {
                channel = ch;
                target = static_cast<uint16_t>(t);
                return RESULT_OK;
            }
        }
    }
    // A member on no channel is not a location the caller can use.
    return RC_IOCTL_BAD_PARAMETER;
}

// Reads the drive's member list, then maps each member address to a channel and position through
// ReadMemberLocation. That search scans the channels anew for each member, so the number of
// requests grows with members times channels.
ResultCode ReadLogicalDriveMemberLocations(uint16_t controller, uint16_t drive, std::span<uint8_t> out) {
    uint32_t version = 0;
    ResultCode rc = ReadFirmwareVersion(controller, version);
    if (rc != RESULT_OK) return rc;
    std::array<uint8_t, LOGICAL_DRIVE_INFO_SIZE> info{};
    rc = ReadLogicalDriveInfo(controller, 0, drive, info);
    if (rc != RESULT_OK) return rc;
    // Only the oldest firmware keeps the disk count elsewhere, at byte 20 instead of 32; the
    // middle generation shares the newest drive layout. A wrong offset here would size the member
    // list from another field.
    const uint32_t count = GetU32(info, version == FIRMWARE_OLDEST_LAYOUT ? LogicalDriveInfoOldestLayout::kDiskCountAt
                                                                          : LogicalDriveInfoLayout::kDiskCountAt);
    // Multiplied in 64 bits so that a huge count cannot wrap: 0x20000001 * 8 would come out as 8
    // in 32 bits. The request limit allows 8191 members, and `out` needs 6 bytes for each.
    if (uint64_t{count} * MEMBER_LOCATION_SIZE > out.size() ||
        uint64_t{count} * LOGICAL_DRIVE_MEMBER_SIZE > kMaxRequestData)
        return RC_IOCTL_BAD_PARAMETER;
    std::vector<uint8_t> members;
    try {
        members.resize(size_t{count} * LOGICAL_DRIVE_MEMBER_SIZE);
    } catch (const std::bad_alloc&) {
        return RC_IOCTL_NO_MEMORY;
    }
    rc = ReadLogicalDriveMembers(controller, 0, drive, members);
    if (rc != RESULT_OK) return rc;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t channel = 0;
        uint16_t target = 0;
        const size_t member = LOGICAL_DRIVE_MEMBER_SIZE * size_t{i};
        rc = ReadMemberLocation(controller, GetU32(members, member + LOGICAL_DRIVE_MEMBER_ADDRESS_AT), channel, target);
        // If a member cannot be located, the call fails with the entries of the members before it
        // already in `out`.
        if (rc != RESULT_OK) return rc;
        const size_t at = MEMBER_LOCATION_SIZE * size_t{i};
        PutU16(out, at + MEMBER_LOCATION_ZERO_AT, 0);
        PutU16(out, at + MEMBER_LOCATION_CHANNEL_AT, channel);
        PutU16(out, at + MEMBER_LOCATION_POSITION_AT, target);
    }
    return RESULT_OK;
}

// Resolves all the devices into one block and sends the build request last, so a device that
// cannot be resolved means nothing is built.
ResultCode BuildLogicalDrive(uint16_t controller, uint16_t drive, uint16_t value,
                             std::span<const BuildDevice> devices) {
    // A 12-byte head plus 8 bytes a device, so the limit admits 8190 devices. An empty device list
    // passes and is sent with a count of 0.
    const size_t size = BUILD_HEAD_SIZE + devices.size() * BUILD_DEVICE_SIZE;
    if (size > kMaxRequestData) return RC_IOCTL_BAD_PARAMETER;
    std::vector<uint8_t> block;
    try {
        block.resize(size);
    } catch (const std::bad_alloc&) {
        return RC_IOCTL_NO_MEMORY;
    }
    PutU32(block, BUILD_DRIVE_AT, drive);
    PutU32(block, BUILD_COUNT_AT, static_cast<uint32_t>(devices.size()));
    // Widened to 32 bits before the shift so that the upper bits survive: 0xFFFF becomes
    // 0x0FFFF000.
    PutU32(block, BUILD_VALUE_AT, uint32_t{value} << BUILD_VALUE_SHIFT);
    for (size_t i = 0; i < devices.size(); ++i) {
        ResolvedDevice device;
        const DeviceLocation location{controller, devices[i].parameter, devices[i].channel, devices[i].target};
        const ResultCode rc = ResolveDeviceAddress(location, device);
        if (rc != RESULT_OK) return rc;
        const size_t at = BUILD_HEAD_SIZE + BUILD_DEVICE_SIZE * i;
        PutU32(block, at + BUILD_DEVICE_PARAMETER_AT, devices[i].parameter);
        // The build block carries full address words, so the firmware needs neither the channel
        // number nor the position the caller gave.
        PutU32(block, at + BUILD_DEVICE_ADDRESS_AT, device.Address());
    }
    return BuildLogicalDriveByAddress(controller, 0, ADDRESS_CONTROLLER, block);
}

// Needs a 57-byte source and a 51-byte output, neither of which is checked here. Fields are moved
// one by one because their order differs between the layouts.
void UnpackLogicalDriveRecord(std::span<const uint8_t> s, uint32_t version, std::span<uint8_t> o) {
    using Out = LogicalDriveRecordLayout;
    const auto copyName = [&](size_t to, size_t from) {
        std::copy_n(s.begin() + static_cast<std::ptrdiff_t>(from), Out::kNameSize,
                    o.begin() + static_cast<std::ptrdiff_t>(to));
    };
    // Undoes the 12-bit shift of the firmware's kind word and keeps 16 bits: 0x5000 gives 5.
    const auto kind = [&](size_t from) { return static_cast<uint16_t>(GetU32(s, from) >> LOGICAL_DRIVE_KIND_SHIFT); };
    if (version == FIRMWARE_OLDEST_LAYOUT) {
        using In = LogicalDriveInfoOldestLayout;
        // This branch leaves the last status, validity, component status and drive flags of the
        // output unwritten, as the oldest record has no source for them. They keep the caller's
        // bytes.
        copyName(Out::kChainNameAt, In::kChainNameAt);
        PutU32(o, Out::kWord8At, GetU32(s, In::kChainNameAt));
        PutU32(o, Out::kMemberCountAt, GetU32(s, In::kMemberCountAt));
        o[Out::kRemovableAt] = s[In::kRemovableAt];
        o[Out::kReadOnlyAt] = s[In::kReadOnlyAt];
        o[Out::kDriveStateAt] = s[In::kDriveStateAt];
        PutU32(o, Out::kCapacityAt, GetU32(s, In::kCapacityAt));
        // This record carries no block size, so the fixed BLOCK_SIZE is filled in to let callers
        // compute with it for every version.
        PutU32(o, Out::kBlockSizeAt, static_cast<uint32_t>(BLOCK_SIZE));
        PutU16(o, Out::kKindWordAt, kind(In::kKindAt));
        // A 16-bit read of a 32-bit little-endian field takes its low half; the disk count below
        // is narrowed in the same way.
        PutU16(o, Out::kNextMemberAt, GetU16(s, In::kNextMemberAt));
        PutU16(o, Out::kDiskCountAt, GetU16(s, In::kDiskCountAt));
        copyName(Out::kNameAt, In::kNameAt);
        return;
    }
    using In = LogicalDriveInfoLayout;
    copyName(Out::kChainNameAt, In::kChainNameAt);
    PutU32(o, Out::kWord8At, GetU32(s, In::kWord8At));
    PutU32(o, Out::kMemberCountAt, GetU32(s, In::kMemberCountAt));
    PutU32(o, Out::kLastStatusAt, GetU32(s, In::kLastStatusAt));
    o[Out::kValidityAt] = s[In::kValidityAt];
    o[Out::kRemovableAt] = s[In::kRemovableAt];
    o[Out::kReadOnlyAt] = s[In::kReadOnlyAt];
    // State and flags trade places between the layouts: the state comes from byte 56 and goes to
    // 23, while the firmware's byte 23 holds the flags, which go to byte 50 at the end.
    o[Out::kDriveStateAt] = s[In::kDriveStateAt];
    PutU32(o, Out::kCapacityAt, GetU32(s, In::kCapacityAt));
    PutU32(o, Out::kBlockSizeAt, GetU32(s, In::kBlockSizeAt));
    PutU16(o, Out::kKindWordAt, kind(In::kKindAt));
    PutU16(o, Out::kNextMemberAt, GetU16(s, In::kNextMemberAt));
    PutU16(o, Out::kDiskCountAt, GetU16(s, In::kDiskCountAt));
    copyName(Out::kNameAt, In::kNameAt);
    PutU32(o, Out::kComponentStatusAt, GetU32(s, In::kComponentStatusAt));
    o[Out::kDriveFlagsAt] = s[In::kDriveFlagsAt];
}

// The version has to be known before unpacking, since the 57 bytes themselves are not checked for
// which layout they have. `record` stays untouched until both requests have succeeded.
ResultCode ReadLogicalDriveRecord(uint16_t controller, uint16_t drive, std::span<uint8_t> record) {
    if (record.size() < LOGICAL_DRIVE_RECORD_SIZE) return RC_IOCTL_BAD_PARAMETER;
    uint32_t version = 0;
    ResultCode rc = ReadFirmwareVersion(controller, version);
    if (rc != RESULT_OK) return rc;
    std::array<uint8_t, LOGICAL_DRIVE_INFO_SIZE> info{};
    rc = ReadLogicalDriveInfo(controller, 0, drive, info);
    if (rc != RESULT_OK) return rc;
    UnpackLogicalDriveRecord(info, version, record);
    return RESULT_OK;
}

// Two requests: the first gives the count, the second a list sized from it. `numbers` and `count`
// change only after both succeed, and elements past the count are left alone.
ResultCode ReadDriveNumbers(uint16_t controller, std::span<uint32_t> numbers, size_t& count) {
    std::array<uint8_t, DRIVE_COUNT_SIZE> countBlock{};
    ResultCode rc = ReadDriveCount(controller, 0, ADDRESS_CONTROLLER, countBlock);
    if (rc != RESULT_OK) return rc;
    const uint32_t n = GetU32(countBlock, DRIVE_COUNT_AT);
    // The caller's capacity guards the copy loop, the request limit guards the list size; the
    // latter allows 16383 numbers.
    if (n > numbers.size() || uint64_t{n} * DRIVE_NUMBER_SIZE > kMaxRequestData) return RC_IOCTL_BAD_PARAMETER;
    std::vector<uint8_t> list;
    try {
        list.resize(size_t{n} * DRIVE_NUMBER_SIZE);
    } catch (const std::bad_alloc&) {
        return RC_IOCTL_NO_MEMORY;
    }
    rc = ReadDriveNumberList(controller, 0, ADDRESS_CONTROLLER, list);
    if (rc != RESULT_OK) return rc;
    for (uint32_t i = 0; i < n; ++i) numbers[i] = GetU32(list, DRIVE_NUMBER_SIZE * size_t{i});
    count = n;
    return RESULT_OK;
}

// A longer buffer is cut to the 36 bytes of the record, so its tail is not touched.
ResultCode ReadControllerParameters(uint16_t controller, std::span<uint8_t> record) {
    if (record.size() < CONTROLLER_PARAMETERS_SIZE) return RC_IOCTL_BAD_PARAMETER;
    return ReadControllerParameterBlock(controller, 0, ADDRESS_CONTROLLER, record.first(CONTROLLER_PARAMETERS_SIZE));
}

// Sends the first 12 bytes only, so a full 36-byte record from ReadControllerParameters can be
// passed in. They are copied to a local block, which leaves the caller's record unchanged.
ResultCode SetControllerParameters(uint16_t controller, std::span<const uint8_t> record) {
    if (record.size() < CONTROLLER_PARAMETERS_WRITE_SIZE) return RC_IOCTL_BAD_PARAMETER;
    std::array<uint8_t, CONTROLLER_PARAMETERS_WRITE_SIZE> block{};
    std::copy_n(record.begin(), block.size(), block.begin());
    return WriteControllerParameterBlock(controller, 0, ADDRESS_CONTROLLER, block);
}

}  // namespace ctrlaccess
