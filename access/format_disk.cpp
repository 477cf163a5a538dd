/*
 * Wraps a format command in a firmware request record and sends it to a controller. FormatDisk
 * first turns the location into an address word, then passes it on with parameter 0.
 */
#include "access/format_disk.h"

#include <span>

#include "access/firmware_request.h"
#include "access/request_record.h"
#include "access/transport_table.h"

namespace ctrlaccess {

ResultCode FormatDiskByAddress(uint16_t controller, uint32_t parameter, uint32_t address, uint8_t& data) {
    FirmwareRequest body = FirmwareRequest::ForFirmware(parameter, 1, SUB_FORMAT_DISK, address);
    RequestRecord record;
    record.command = REQ_FIRMWARE;
    record.access = ACCESS_CHANGE;
    record.requestClass = CLASS_FIRMWARE;
    record.dataLength = FIRMWARE_REQUEST_SIZE;
    record.data = body.Span();
    // A one-byte view of the caller's variable, not a copy, so it must outlive the send.
    record.block1 = std::span<uint8_t>(&data, 1);
    return SendRequest(controller, record);
}

ResultCode FormatDisk(const DeviceLocation& location, uint8_t& data) {
    ResolvedDevice device;
    const ResultCode rc = ResolveDeviceAddress(location, device);
    if (rc != RESULT_OK) return rc;
    return FormatDiskByAddress(location.controller, 0, device.Address(), data);
}

}  // namespace ctrlaccess
