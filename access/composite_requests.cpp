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

constexpr size_t kMaxRequestData = UINT16_MAX;

uint32_t WholeChannel(uint32_t channelAddress) { return channelAddress | ADDRESS_WHOLE_CHANNEL; }

// Device positions of a channel, from its head.
ResultCode ReadChannelHead(uint16_t controller, const ChannelEntry& entry, uint32_t& positions, uint16_t& further) {
    std::array<uint8_t, CHANNEL_HEAD_SIZE> head{};
    PutU32(head, 0, entry.firmwareChannel);
    const ResultCode rc = ReadDeviceOp05(controller, 0, WholeChannel(entry.address), head);
    if (rc != RESULT_OK) return rc;
    positions = GetU32(head, 4);
    further = GetU16(head, 8);
    return RESULT_OK;
}

// The channel's device entries, read with the head the firmware generation expects.
ResultCode ReadDeviceList(uint16_t controller, const ChannelEntry& entry, uint32_t positions, uint32_t version,
                          std::vector<uint32_t>& devices) {
    // The list must fit one request; a larger count is not a real channel.
    if (positions > (kMaxRequestData - 8) / 4) return RC_IOCTL_BAD_PARAMETER;
    std::vector<uint8_t> list;
    try {
        list.resize(size_t{positions} * 4 + 8);
        devices.resize(positions);
    } catch (const std::bad_alloc&) {
        return RC_IOCTL_NO_MEMORY;
    }
    PutU32(list, 0, entry.firmwareChannel);
    size_t first = 4;
    if (version != FIRMWARE_OLDEST_LAYOUT) {
        PutU32(list, 4, positions);
        first = 8;
    }
    const ResultCode rc = ReadDeviceOp06(controller, 0, WholeChannel(entry.address), list);
    if (rc != RESULT_OK) return rc;
    for (uint32_t t = 0; t < positions; ++t) devices[t] = GetU32(list, first + 4 * size_t{t});
    return RESULT_OK;
}

// Sends a request whose data's first byte names a channel at that channel's address; the
// firmware sees its own channel number there, the caller gets its own back.
template <typename Request>
ResultCode AtChannelOf(uint16_t controller, std::span<uint8_t> record, size_t size, Request request) {
    if (record.size() < size) return RC_IOCTL_BAD_PARAMETER;
    const uint8_t channel = record[0];
    const ChannelEntry entry = ReadChannelAddress(controller, channel);
    record[0] = entry.firmwareChannel;
    const ResultCode rc = request(WholeChannel(entry.address), record.first(size));
    record[0] = channel;
    return rc;
}

template <typename Request>
ResultCode AtDevice(const DeviceLocation& location, Request request) {
    ResolvedDevice device;
    const ResultCode rc = ResolveDeviceAddress(location, device);
    if (rc != RESULT_OK) return rc;
    return request(device.Address());
}

bool IsMiddleDeviceLayout(uint32_t version) {
    return version == FIRMWARE_MIDDLE_LAYOUT_A || version == FIRMWARE_MIDDLE_LAYOUT_B;
}

}  // namespace

ResultCode ReadFirmwareVersion(uint16_t controller, uint32_t& version) {
    std::array<uint8_t, CONTROLLER_PARAMETERS_SIZE> record{};
    const ResultCode rc = ReadControllerParameterBlock(controller, 0, ADDRESS_CONTROLLER, record);
    if (rc == RESULT_OK) version = GetU32(record, 0);
    return rc;
}

ChannelEntry ReadChannelAddress(uint16_t controller, uint8_t channel) {
    std::array<uint8_t, CHANNEL_DESCRIPTION_HEAD_SIZE + CHANNEL_ENTRY_SIZE> description{};
    PutU32(description, 0, 0xFFFFFFFF);
    description[4] = 1;
    description[5] = channel;
    description[6] = channel;
    PutU32(description, 8, CHANNEL_DESCRIPTION_HEAD_SIZE);
    if (ReadChannelDescription(controller, description) != RESULT_OK)
        return ChannelEntry{CHANNEL_FALLBACK_ADDRESS, 0, channel, 0};
    std::span<const uint8_t> e = std::span<const uint8_t>(description).subspan(CHANNEL_DESCRIPTION_HEAD_SIZE);
    return ChannelEntry{GetU32(e, 0), e[4], e[5], GetU16(e, 6)};
}

ResultCode ReadChannelCount(uint16_t controller, uint16_t& count) {
    std::array<uint8_t, CHANNEL_DESCRIPTION_HEAD_SIZE> head{};
    PutU32(head, 0, 0xFFFFFFFF);
    PutU32(head, 8, CHANNEL_DESCRIPTION_HEAD_SIZE);
    if (ReadChannelDescription(controller, head) == RESULT_OK) {
        if (head[7] > MAX_CHANNELS) return RC_IOCTL_BAD_PARAMETER;
        count = head[7];
        return RESULT_OK;
    }
    // Without a description, count the channels that answer their head.
    uint16_t n = 0;
    ResultCode first = RESULT_OK;
    for (; n < MAX_CHANNELS; ++n) {
        std::array<uint8_t, CHANNEL_HEAD_SIZE> channelHead{};
        PutU32(channelHead, 0, n);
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

ResultCode ReadChannelInfo(uint16_t controller, std::span<uint8_t> record) {
    return AtChannelOf(controller, record, CHANNEL_INFO_SIZE, [&](uint32_t address, std::span<uint8_t> r) {
        return ReadChannelInfoByAddress(controller, address, r);
    });
}

ResultCode RescanDeviceId(uint16_t controller, std::span<uint8_t> record) {
    return AtChannelOf(controller, record, 4, [&](uint32_t address, std::span<uint8_t> r) {
        return RescanDeviceIdByAddress(controller, 0, address, r);
    });
}

ResultCode ReadDeviceOp25(uint16_t controller, std::span<uint8_t> record) {
    return AtChannelOf(controller, record, 4, [&](uint32_t address, std::span<uint8_t> r) {
        return ReadDeviceOp25ByAddress(controller, 0, address, r);
    });
}

ResultCode ReadDeviceOp54(uint16_t controller, std::span<uint8_t> data) {
    if (data.size() < 25) return RC_IOCTL_BAD_PARAMETER;
    const ChannelEntry entry = ReadChannelAddress(controller, data[24]);
    return RunFirmwareRequest(FirmwareRequestId::ReadDeviceOp54, controller, 0, WholeChannel(entry.address), data);
}

ResultCode ReadChannelDeviceCounts(uint16_t controller, std::span<uint8_t> out) {
    uint16_t channels = 0;
    ResultCode rc = ReadChannelCount(controller, channels);
    if (rc != RESULT_OK) return rc;
    if (size_t{channels} * 4 > out.size()) return RC_IOCTL_BAD_PARAMETER;
    for (uint16_t ch = 0; ch < channels; ++ch) {
        const ChannelEntry entry = ReadChannelAddress(controller, static_cast<uint8_t>(ch));
        uint32_t positions = 0;
        uint16_t further = 0;
        rc = ReadChannelHead(controller, entry, positions, further);
        if (rc != RESULT_OK) return rc;
        PutU16(out, 4 * size_t{ch}, static_cast<uint16_t>(positions));
        PutU16(out, 4 * size_t{ch} + 2, further);
    }
    return RESULT_OK;
}

ResultCode ResolveDeviceAddress(const DeviceLocation& location, ResolvedDevice& resolved) {
    const ChannelEntry entry = ReadChannelAddress(location.controller, location.channel);
    uint32_t positions = 0;
    uint16_t further = 0;
    ResultCode rc = ReadChannelHead(location.controller, entry, positions, further);
    if (rc != RESULT_OK) return rc;
    uint32_t version = 0;
    rc = ReadFirmwareVersion(location.controller, version);
    if (rc != RESULT_OK) return rc;
    if (location.target >= positions) return RC_IOCTL_BAD_PARAMETER;
    std::vector<uint32_t> devices;
    rc = ReadDeviceList(location.controller, entry, positions, version, devices);
    if (rc != RESULT_OK) return rc;
    resolved.deviceEntry = devices[location.target];
    resolved.channelAddress = entry.address;
    return RESULT_OK;
}

ResultCode StopSurfaceCheck(const DeviceLocation& l) {
    return AtDevice(l, [&](uint32_t a) { return StopSurfaceCheckByAddress(l.controller, l.parameter, a); });
}
ResultCode StartSurfaceCheck(const DeviceLocation& l) {
    return AtDevice(l, [&](uint32_t a) { return StartSurfaceCheckByAddress(l.controller, l.parameter, a); });
}
ResultCode RunDeviceOp08(const DeviceLocation& l) {
    return AtDevice(l, [&](uint32_t a) { return RunDeviceOp08ByAddress(l.controller, l.parameter, a); });
}
ResultCode LockDisk(const DeviceLocation& l) {
    return AtDevice(l, [&](uint32_t a) { return LockDiskByAddress(l.controller, 0, a); });
}
ResultCode UnlockDisk(const DeviceLocation& l) {
    return AtDevice(l, [&](uint32_t a) { return UnlockDiskByAddress(l.controller, 0, a); });
}
ResultCode ReadDeviceOp15(const DeviceLocation& l, std::span<uint8_t> data) {
    if (data.size() < 8) return RC_IOCTL_BAD_PARAMETER;
    return AtDevice(l, [&](uint32_t a) { return ReadDeviceOp15ByAddress(l.controller, l.parameter, a, data); });
}
// `record`: the location's 8 bytes, u16 the data length at 8, the data from 10; only the
// data goes to the device.
ResultCode WriteDeviceOp27(const DeviceLocation& l, std::span<uint8_t> record) {
    constexpr size_t kDataAt = 10;
    if (record.size() < kDataAt) return RC_IOCTL_BAD_PARAMETER;
    const size_t length = GetU16(record, 8);
    if (length > record.size() - kDataAt) return RC_IOCTL_BAD_PARAMETER;
    const auto data = record.subspan(kDataAt, length);
    return AtDevice(l, [&](uint32_t a) { return WriteDeviceOp27ByAddress(l.controller, l.parameter, a, data); });
}

void UnpackDeviceParameters(std::span<const uint8_t> src, uint32_t version, std::span<uint8_t> out) {
    if (version == FIRMWARE_OLDEST_LAYOUT) {
        std::copy_n(src.begin(), 51, out.begin());
    } else if (IsMiddleDeviceLayout(version)) {
        std::copy_n(src.begin(), 52, out.begin());
        PutU32(out, 60, GetU32(src, 52));
        PutU32(out, 64, GetU32(src, 56));
        out[72] = src[60];
        out[73] = src[61];
    } else {
        std::copy_n(src.begin(), DEVICE_PARAMETERS_SIZE, out.begin());
        // Older minor versions leave these fields undefined.
        if ((version & 0xFF) < 19) {
            PutU32(out, 76, 0);
            out[80] = 0;
        }
    }
}

void PackDeviceParameters(std::span<const uint8_t> params, uint32_t version, std::span<uint8_t> out) {
    std::fill_n(out.begin(), DEVICE_PARAMETERS_SIZE, uint8_t{0});
    if (version == FIRMWARE_OLDEST_LAYOUT) {
        std::copy_n(params.begin(), 51, out.begin());
    } else if (IsMiddleDeviceLayout(version)) {
        std::copy_n(params.begin(), 52, out.begin());
        PutU32(out, 52, GetU32(params, 60));
        PutU32(out, 56, GetU32(params, 64));
        out[60] = params[72];
        out[61] = params[73];
    } else {
        std::copy_n(params.begin(), DEVICE_PARAMETERS_SIZE, out.begin());
    }
}

ResultCode ReadDeviceParameters(const DeviceLocation& location, std::span<uint8_t> parameters) {
    if (parameters.size() < DEVICE_PARAMETERS_SIZE) return RC_IOCTL_BAD_PARAMETER;
    ResolvedDevice device;
    ResultCode rc = ResolveDeviceAddress(location, device);
    if (rc != RESULT_OK) return rc;
    uint32_t version = 0;
    rc = ReadFirmwareVersion(location.controller, version);
    if (rc != RESULT_OK) return rc;
    std::array<uint8_t, DEVICE_PARAMETERS_SIZE> record{};
    rc = ReadDeviceParametersByAddress(location.controller, location.parameter, device.Address(), record);
    if (rc != RESULT_OK) return rc;
    UnpackDeviceParameters(record, version, parameters);
    return RESULT_OK;
}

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
        if (rc != RESULT_OK) return rc;
        std::vector<uint32_t> devices;
        rc = ReadDeviceList(controller, entry, positions, version, devices);
        if (rc != RESULT_OK) return rc;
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

ResultCode ReadLogicalDriveMemberLocations(uint16_t controller, uint16_t drive, std::span<uint8_t> out) {
    uint32_t version = 0;
    ResultCode rc = ReadFirmwareVersion(controller, version);
    if (rc != RESULT_OK) return rc;
    std::array<uint8_t, LOGICAL_DRIVE_INFO_SIZE> info{};
    rc = ReadLogicalDriveInfo(controller, 0, drive, info);
    if (rc != RESULT_OK) return rc;
    const uint32_t count = GetU32(info, version == FIRMWARE_OLDEST_LAYOUT ? 20 : 32);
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
        rc = ReadMemberLocation(controller, GetU32(members, 8 * size_t{i} + 4), channel, target);
        if (rc != RESULT_OK) return rc;
        PutU16(out, 6 * size_t{i}, 0);
        PutU16(out, 6 * size_t{i} + 2, channel);
        PutU16(out, 6 * size_t{i} + 4, target);
    }
    return RESULT_OK;
}

ResultCode BuildLogicalDrive(uint16_t controller, uint16_t drive, uint16_t value,
                             std::span<const BuildDevice> devices) {
    if (devices.size() * 8 + 12 > kMaxRequestData) return RC_IOCTL_BAD_PARAMETER;
    std::vector<uint8_t> block;
    try {
        block.resize(devices.size() * 8 + 12);
    } catch (const std::bad_alloc&) {
        return RC_IOCTL_NO_MEMORY;
    }
    PutU32(block, 0, drive);
    PutU32(block, 4, static_cast<uint32_t>(devices.size()));
    PutU32(block, 8, uint32_t{value} << 12);
    for (size_t i = 0; i < devices.size(); ++i) {
        ResolvedDevice device;
        const DeviceLocation location{controller, devices[i].parameter, devices[i].channel, devices[i].target};
        const ResultCode rc = ResolveDeviceAddress(location, device);
        if (rc != RESULT_OK) return rc;
        PutU32(block, 12 + 8 * i, devices[i].parameter);
        PutU32(block, 16 + 8 * i, device.Address());
    }
    return BuildLogicalDriveByAddress(controller, 0, ADDRESS_CONTROLLER, block);
}

void UnpackLogicalDriveRecord(std::span<const uint8_t> s, uint32_t version, std::span<uint8_t> o) {
    if (version == FIRMWARE_OLDEST_LAYOUT) {
        PutU32(o, 0, GetU32(s, 0));
        PutU32(o, 4, GetU32(s, 4));
        PutU32(o, 8, GetU32(s, 0));
        PutU32(o, 12, GetU32(s, 8));
        o[21] = s[12];
        o[22] = s[13];
        o[23] = s[40];
        PutU32(o, 24, GetU32(s, 16));
        PutU32(o, 28, 512);
        PutU16(o, 32, static_cast<uint16_t>(GetU32(s, 28) >> 12));
        PutU16(o, 34, GetU16(s, 24));
        PutU16(o, 36, GetU16(s, 20));
        PutU32(o, 38, GetU32(s, 32));
        PutU32(o, 42, GetU32(s, 36));
        return;
    }
    PutU32(o, 0, GetU32(s, 0));
    PutU32(o, 4, GetU32(s, 4));
    PutU32(o, 8, GetU32(s, 8));
    PutU32(o, 12, GetU32(s, 12));
    PutU32(o, 16, GetU32(s, 16));
    o[20] = s[20];
    o[21] = s[21];
    o[22] = s[22];
    o[23] = s[56];
    PutU32(o, 24, GetU32(s, 24));
    PutU32(o, 28, GetU32(s, 28));
    PutU16(o, 32, static_cast<uint16_t>(GetU32(s, 40) >> 12));
    PutU16(o, 34, GetU16(s, 36));
    PutU16(o, 36, GetU16(s, 32));
    PutU32(o, 38, GetU32(s, 48));
    PutU32(o, 42, GetU32(s, 52));
    PutU32(o, 46, GetU32(s, 44));
    o[50] = s[23];
}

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

ResultCode ReadDriveNumbers(uint16_t controller, std::span<uint32_t> numbers, size_t& count) {
    std::array<uint8_t, 4> countBlock{};
    ResultCode rc = ReadDriveCount(controller, 0, ADDRESS_CONTROLLER, countBlock);
    if (rc != RESULT_OK) return rc;
    const uint32_t n = GetU32(countBlock, 0);
    if (n > numbers.size() || uint64_t{n} * 4 > kMaxRequestData) return RC_IOCTL_BAD_PARAMETER;
    std::vector<uint8_t> list;
    try {
        list.resize(size_t{n} * 4);
    } catch (const std::bad_alloc&) {
        return RC_IOCTL_NO_MEMORY;
    }
    rc = ReadDriveNumberList(controller, 0, ADDRESS_CONTROLLER, list);
    if (rc != RESULT_OK) return rc;
    for (uint32_t i = 0; i < n; ++i) numbers[i] = GetU32(list, 4 * size_t{i});
    count = n;
    return RESULT_OK;
}

ResultCode ReadControllerParameters(uint16_t controller, std::span<uint8_t> record) {
    if (record.size() < CONTROLLER_PARAMETERS_SIZE) return RC_IOCTL_BAD_PARAMETER;
    return ReadControllerParameterBlock(controller, 0, ADDRESS_CONTROLLER, record.first(CONTROLLER_PARAMETERS_SIZE));
}

ResultCode SetControllerParameters(uint16_t controller, std::span<const uint8_t> record) {
    if (record.size() < CONTROLLER_PARAMETERS_WRITE_SIZE) return RC_IOCTL_BAD_PARAMETER;
    std::array<uint8_t, CONTROLLER_PARAMETERS_WRITE_SIZE> block{};
    std::copy_n(record.begin(), block.size(), block.begin());
    return WriteControllerParameterBlock(controller, 0, ADDRESS_CONTROLLER, block);
}

}  // namespace ctrlaccess
