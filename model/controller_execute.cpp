/*
 * Routes a raw record to the request that its first two bytes name and leaves the result in
 * status; only RESULT_OK counts as success.
 */
#include "model/controller_execute.h"

#include "access/direct_requests.h"
#include "access/raw_command.h"
#include "model/abs_codes.h"
#include "model/controller.h"

namespace model {

bool CController::ExecuteCommand(std::span<uint8_t> record) {
    if (record.size() < 2) {
        status = ABS_LAYER_BITS | ABS_NOT_SUPPORTED;
        return false;
    }
    // Handlers get the record without its two selector bytes; a SCSI record is chosen by the first
    // byte alone.
    const auto rest = record.subspan(2);
    if (record[0] == RAW_TYPE_HOST_DRIVE && record[1] == RAW_HOST_DRIVE_READ)
        status = ctrlaccess::ReadHostDriveBlocks(rest);
    else if (record[0] == RAW_TYPE_HOST_DRIVE && record[1] == RAW_HOST_DRIVE_WRITE)
        status = ctrlaccess::WriteHostDriveBlocks(rest);
    else if (record[0] == RAW_TYPE_SCSI)
        status = ctrlaccess::SendRawCommand(rest);
    else
        status = ABS_LAYER_BITS | ABS_NOT_SUPPORTED;
    return status == ctrlaccess::RESULT_OK;
}

}  // namespace model
