/*
 * Turns single calls into request records and hands them to `SendRequest` for the controller named
 * in the argument, in the caller's record, or fixed as 0. Input sizes are checked before anything
 * is sent. Answers come back through the record's `data` or `block1` span, or in its `parameter`,
 * and fixed-layout answers are decoded or copied out only after `RESULT_OK`. No state is kept
 * between calls, so they need no particular order.
 */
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

// The record only views `data`, so the buffer must outlive the `SendRequest` call. `dataLength`
// has 16 bits: callers must keep `data` to 65535 bytes, as 65536 would be sent as length 0.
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

// Shared body of the block read and write, which differ only in service and access. The firmware
// body travels in `data` and the blocks in `block1`, a view of the caller's own bytes behind the
// 12-byte head.
ResultCode HostDriveBlocks(std::span<uint8_t> record, uint16_t service, uint8_t access) {
    if (record.size() < BLOCK_RECORD_HEAD_SIZE) return RC_IOCTL_BAD_PARAMETER;
    const uint16_t controller = GetU16(record, BLOCK_RECORD_CONTROLLER_AT);
    const uint32_t count = GetU32(record, BLOCK_RECORD_COUNT_AT);
    auto blocks = record.subspan(BLOCK_RECORD_HEAD_SIZE);
    // The product is formed in 64 bits because a count of 0x800000 times 512 is 2^32, which would
    // wrap to 0 in 32 bits and pass the check.
    if (uint64_t{count} * BLOCK_SIZE > blocks.size()) return RC_IOCTL_BAD_PARAMETER;
    FirmwareRequest body = FirmwareRequest::ForBlocks(service, GetU16(record, BLOCK_RECORD_HOST_DRIVE_AT),
                                                      GetU32(record, BLOCK_RECORD_FIRST_BLOCK_AT), count);
    RequestRecord r = Record(REQ_FIRMWARE, access, CLASS_FIRMWARE, 0, body.Span());
    r.block1 = blocks.first(size_t{count} * BLOCK_SIZE);
    return SendRequest(controller, r);
}

}  // namespace

ResultCode ReadDriverVersion(uint16_t controller, uint16_t& version) {
    RequestRecord r = Record(REQ_DRIVER_VERSION, ACCESS_READ, 0, 0);
    const ResultCode rc = SendRequest(controller, r);
    // The version comes back in `parameter`, not in a data block, so this request carries no data.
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
    // The wanted count is taken before the answer replaces `info`. A count of 0x0104 asks for 4
    // entries, 0x0100 for 1, and 255 is the most.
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
    // An answer byte of 0x06 gives 1, and 0x05 gives 0.
    if (rc == RESULT_OK) flag = (block.front() >> DRIVER_FLAG_SHIFT) & 1;
    return rc;
}

ResultCode ReadDriverVersionText(std::span<uint8_t> text) {
    if (text.size() < DRIVER_VERSION_TEXT_SIZE) return RC_IOCTL_BAD_PARAMETER;
    // The caller's own buffer serves as the data block, cut to 24 bytes even when `text` is
    // longer.
    RequestRecord r = Record(REQ_DRIVER_VERSION_TEXT, ACCESS_READ, 0, 0, text.first(DRIVER_VERSION_TEXT_SIZE));
    return SendRequest(0, r);
}

ResultCode ReadControllerIdentity(std::span<uint8_t> record) {
    if (record.size() < IDENTITY_RECORD_SIZE) return RC_IOCTL_BAD_PARAMETER;
    std::array<uint8_t, CONTROLLER_IDENTITY_SIZE> block{};
    RequestRecord r = Record(REQ_CONTROLLER_IDENTITY, ACCESS_READ, 0, 0, block);
    const ResultCode rc = SendRequest(GetU16(record, IDENTITY_RECORD_CONTROLLER_AT), r);
    if (rc != RESULT_OK) return rc;
    using Id = ControllerIdentity;
    // The identity is rearranged as raw bytes, which keeps its byte order. Record bytes 0-1 and
    // 7-10 keep the caller's values.
    std::copy_n(block.begin() + Id::kWord0At, 2, record.begin() + IDENTITY_RECORD_PCI_LOCATION_AT);
    record[IDENTITY_RECORD_TYPE_CODE_AT] = block[Id::kTypeCodeAt];
    std::copy_n(block.begin() + Id::kValue4At, 2, record.begin() + IDENTITY_RECORD_SUBTYPE_AT);
    std::copy_n(block.begin() + Id::kWord10At, 2 * IDENTITY_RECORD_WORD_COUNT,
                record.begin() + IDENTITY_RECORD_WORDS_AT);
    return rc;
}

ResultCode SuspendDriverDrives(uint16_t controller, uint8_t suspend, std::span<const uint16_t> drives) {
    if (drives.empty()) return RESULT_OK;
    // 32767 drives make 65534 bytes and pass; 32768 make 65536, which `dataLength` cannot hold.
    if (drives.size() * SUSPEND_DRIVE_ENTRY_SIZE > UINT16_MAX) return RC_IOCTL_BAD_PARAMETER;
    std::vector<uint8_t> list;
    try {
        list.resize(drives.size() * SUSPEND_DRIVE_ENTRY_SIZE);
    } catch (const std::bad_alloc&) {
        return RC_IOCTL_NO_MEMORY;
    }
    for (size_t i = 0; i < drives.size(); ++i) PutU16(list, SUSPEND_DRIVE_ENTRY_SIZE * i, drives[i]);
    RequestRecord r = Record(REQ_SUSPEND_DRIVES, ACCESS_CHANGE, suspend, 0, list);
    return SendRequest(controller, r);
}

// As with the drive list, `suspend` travels in the request class; the channel needs no data block
// and goes in `parameter`.
ResultCode SuspendDriverChannel(uint16_t controller, uint8_t suspend, uint16_t channel) {
    RequestRecord r = Record(REQ_SUSPEND_CHANNEL, ACCESS_CHANGE, suspend, channel);
    return SendRequest(controller, r);
}

ResultCode ReadDriverStatistics(uint16_t controller, std::span<uint8_t> record) {
    if (record.size() < DRIVER_STATISTICS_RECORD_SIZE) return RC_IOCTL_BAD_PARAMETER;
    const uint8_t selector = record[DRIVER_STATISTICS_SELECTOR_AT];
    uint32_t parameter = 0;
    // With any other selector `parameter` stays 0, and the selector is still sent as the request
    // class.
    if (selector == DRIVER_STATISTICS_BY_WORD) parameter = GetU16(record, DRIVER_STATISTICS_WORD_AT);
    if (selector == DRIVER_STATISTICS_BY_BYTES) {
        constexpr size_t at = DRIVER_STATISTICS_BYTES_AT;
        // Bytes 0x01, 0x02, 0x03 give 0x010203.
        parameter = (uint32_t{record[at]} << 16) | (uint32_t{record[at + 1]} << 8) | record[at + 2];
    }
    std::array<uint8_t, DRIVER_STATISTICS_ANSWER_SIZE> block{};
    RequestRecord r = Record(REQ_DRIVER_STATISTICS, ACCESS_READ, selector, parameter, block);
    const ResultCode rc = SendRequest(controller, r);
    // The answer replaces bytes 6-21 only, so the selector and its argument survive and the record
    // can be sent again.
    if (rc == RESULT_OK) std::copy(block.begin(), block.end(), record.begin() + DRIVER_STATISTICS_ANSWER_AT);
    return rc;
}

ResultCode NotifyDriverConfigChange(uint16_t controller, uint16_t a, uint8_t b) {
    // `a` takes bits 8-23 and `b` bits 0-7: 0x1234 and 0x56 give 0x123456.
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
