#include "access/direct_requests.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/request_record.h"
#include "access/transport_table.h"

namespace ctrlaccess {

namespace {

RequestRecord Record(uint16_t command, uint8_t access, uint8_t requestClass, uint32_t parameter,
                     std::span<uint8_t> data = {}) {
    RequestRecord r;
    r.command = command;
    r.access = access;
    r.requestClass = requestClass;
    r.parameter = parameter;
    r.dataLength = static_cast<uint16_t>(data.size());
    r.data = data;
    return r;
}

ResultCode HostDriveBlocks(std::span<uint8_t> record, uint16_t service, uint8_t access) {
    if (record.size() < BLOCK_RECORD_HEAD_SIZE) return RC_IOCTL_BAD_PARAMETER;
    const uint16_t controller = GetU16(record, 0);
    const uint32_t count = GetU32(record, 8);
    auto blocks = record.subspan(BLOCK_RECORD_HEAD_SIZE);
    if (uint64_t{count} * BLOCK_SIZE > blocks.size()) return RC_IOCTL_BAD_PARAMETER;
    FirmwareRequest body = FirmwareRequest::ForBlocks(service, GetU16(record, 2), GetU32(record, 4), count);
    RequestRecord r = Record(REQ_FIRMWARE, access, CLASS_FIRMWARE, 0, body.Span());
    r.block1 = blocks.first(size_t{count} * BLOCK_SIZE);
    return SendRequest(controller, r);
}

}  // namespace

ResultCode ReadDriverVersion(uint16_t controller, uint16_t& version) {
    RequestRecord r = Record(REQ_DRIVER_VERSION, ACCESS_READ, 0, 0);
    const ResultCode rc = SendRequest(controller, r);
    version = rc == RESULT_OK ? static_cast<uint16_t>(r.parameter) : 0;
    return rc;
}

ResultCode ReadOsInfo(OsInfo& info) {
    std::array<uint8_t, OS_INFO_SIZE> block{};
    RequestRecord r = Record(REQ_OS_INFO, ACCESS_READ, 0, 0, block);
    const ResultCode rc = SendRequest(0, r);
    if (rc == RESULT_OK) info = DecodeOsInfo(block);
    return rc;
}

ResultCode ReadSystemInfo(SystemInfo& info) {
    const size_t n = std::max<size_t>(info.processorCount & 0xFF, 1);
    std::vector<uint8_t> block;
    try {
        block.resize(SYSTEM_INFO_HEAD_SIZE + SYSTEM_INFO_ENTRY_SIZE * n);
    } catch (const std::bad_alloc&) {
        return RC_IOCTL_NO_MEMORY;
    }
    RequestRecord r = Record(REQ_SYSTEM_INFO, ACCESS_READ, 0, 0, block);
    const ResultCode rc = SendRequest(0, r);
    if (rc == RESULT_OK) {
        info = DecodeSystemInfo(block);
        // The reserved third byte of each entry is not passed on.
        for (ProcessorEntry& p : info.processors) p.reserved = 0;
    }
    return rc;
}

ResultCode ReadDriverFlag(uint8_t& flag) {
    std::array<uint8_t, 1> block{};
    RequestRecord r = Record(REQ_DRIVER_FLAG, ACCESS_READ, 0, 0, block);
    const ResultCode rc = SendRequest(0, r);
    if (rc == RESULT_OK) flag = (block[0] >> 1) & 1;
    return rc;
}

ResultCode ReadDriverVersionText(std::span<uint8_t> text) {
    if (text.size() < 24) return RC_IOCTL_BAD_PARAMETER;
    RequestRecord r = Record(REQ_DRIVER_VERSION_TEXT, ACCESS_READ, 0, 0, text.first(24));
    return SendRequest(0, r);
}

ResultCode ReadControllerIdentity(std::span<uint8_t> record) {
    if (record.size() < IDENTITY_RECORD_SIZE) return RC_IOCTL_BAD_PARAMETER;
    std::array<uint8_t, CONTROLLER_IDENTITY_SIZE> block{};
    RequestRecord r = Record(REQ_CONTROLLER_IDENTITY, ACCESS_READ, 0, 0, block);
    const ResultCode rc = SendRequest(GetU16(record, 0), r);
    if (rc != RESULT_OK) return rc;
    std::copy_n(block.begin() + 0, 2, record.begin() + 5);
    record[2] = block[2];
    std::copy_n(block.begin() + 4, 2, record.begin() + 3);
    std::copy_n(block.begin() + 10, 6, record.begin() + 11);
    return rc;
}

ResultCode SuspendDriverDrives(uint16_t controller, uint8_t suspend, std::span<const uint16_t> drives) {
    if (drives.empty()) return RESULT_OK;
    if (drives.size() * 2 > UINT16_MAX) return RC_IOCTL_BAD_PARAMETER;
    std::vector<uint8_t> list;
    try {
        list.resize(drives.size() * 2);
    } catch (const std::bad_alloc&) {
        return RC_IOCTL_NO_MEMORY;
    }
    for (size_t i = 0; i < drives.size(); ++i) PutU16(list, 2 * i, drives[i]);
    RequestRecord r = Record(REQ_SUSPEND_DRIVES, ACCESS_CHANGE, suspend, 0, list);
    return SendRequest(controller, r);
}

ResultCode SuspendDriverChannel(uint16_t controller, uint8_t suspend, uint16_t channel) {
    RequestRecord r = Record(REQ_SUSPEND_CHANNEL, ACCESS_CHANGE, suspend, channel);
    return SendRequest(controller, r);
}

ResultCode ReadDriverStatistics(uint16_t controller, std::span<uint8_t> record) {
    if (record.size() < DRIVER_STATISTICS_RECORD_SIZE) return RC_IOCTL_BAD_PARAMETER;
    const uint8_t selector = record[0];
    uint32_t parameter = 0;
    if (selector == 1) parameter = GetU16(record, 4);
    if (selector == 2) parameter = (uint32_t{record[1]} << 16) | (uint32_t{record[2]} << 8) | record[3];
    std::array<uint8_t, 16> block{};
    RequestRecord r = Record(REQ_DRIVER_STATISTICS, ACCESS_READ, selector, parameter, block);
    const ResultCode rc = SendRequest(controller, r);
    if (rc == RESULT_OK) std::copy(block.begin(), block.end(), record.begin() + 6);
    return rc;
}

ResultCode NotifyDriverConfigChange(uint16_t controller, uint16_t a, uint8_t b) {
    RequestRecord r = Record(REQ_CONFIG_CHANGED, ACCESS_READ, CLASS_FIRMWARE, (uint32_t{a} << 8) | b);
    return SendRequest(controller, r);
}

ResultCode SetControllerLock(uint16_t controller, uint8_t kind, uint16_t a, uint16_t b) {
    RequestRecord r = Record(REQ_LOCK, ACCESS_CHANGE, kind, (uint32_t{b} << 16) | a);
    return SendRequest(controller, r);
}

ResultCode ReadHostDriveBlocks(std::span<uint8_t> record) {
    return HostDriveBlocks(record, SVC_READ_BLOCKS, ACCESS_READ);
}

ResultCode WriteHostDriveBlocks(std::span<uint8_t> record) {
    return HostDriveBlocks(record, SVC_WRITE_BLOCKS, ACCESS_CHANGE);
}

}  // namespace ctrlaccess
