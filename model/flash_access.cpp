/*
 * Opens, programs and closes a controller's flash through firmware requests. Opening yields a
 * handle that the caller keeps and passes to the other two calls, which pack it with the driver
 * word into a new record. The last request's result is left in the controller's status.
 */
#include "model/flash_access.h"

#include <array>

#include "access/byte_order.h"
#include "access/firmware_requests.h"
#include "model/controller.h"

namespace model {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

FlashRecord MakeFlashRecord(uint32_t driverWord, uint32_t handle) {
    FlashRecord r;
    r.SetU32(0, static_cast<uint32_t>(FlashRecord::kSize));
    r.SetU32(4, 1);
    r.SetU32(8, driverWord);
    r.SetU32(12, handle);
    return r;
}

bool CController::OpenFlashAccess(uint32_t& handle) {
    const auto controller = static_cast<uint16_t>(number);
    std::array<uint8_t, 4> state{};
    ResultCode rc = ctrlaccess::ReadFlashStateOp44(controller, FLASH_OPEN_FIRST, state);
    // Only this status leads to a second attempt; other failures are reported as they are. The
    // buffer is cleared so that nothing from the first answer can pass for a handle.
    if (rc == ctrlaccess::ControllerResult(FLASH_STATUS_RETRY_OPEN)) {
        state.fill(0);
        rc = ctrlaccess::ReadFlashStateOp44(controller, FLASH_OPEN_AGAIN, state);
    }
    status = rc;
    if (rc != RESULT_OK) return false;
    handle = ctrlaccess::GetU32(state, 0);
    return true;
}

bool CController::CloseFlashAccess(uint32_t handle) {
    FlashRecord r = MakeFlashRecord(driverWord, handle);
    status = ctrlaccess::FlashAccessOp48(static_cast<uint16_t>(number), 0, r.Span());
    return status == RESULT_OK;
}

// Programs from the image loaded at open; when the firmware refuses and the caller has a
// record of its own, that record is tried instead.
bool CController::ProgramFlash(uint32_t handle, const FlashRecord* record) {
    const auto controller = static_cast<uint16_t>(number);
    FlashRecord r = MakeFlashRecord(driverWord, handle);
    ResultCode rc = ctrlaccess::FlashAccessOp47(controller, 0, r.Span());
    // A failure from another layer is no refusal by the controller, so it is returned without
    // trying the caller's record.
    if (rc != RESULT_OK && ctrlaccess::ResultLayer(rc) == ctrlaccess::LAYER_CONTROLLER && record != nullptr) {
        // The request takes a writable span, so it works on a copy of the const record.
        FlashRecord own = *record;
        rc = ctrlaccess::FlashAccessOp4F(controller, 0, own.Span());
    }
    status = rc;
    return rc == RESULT_OK;
}

}  // namespace model
