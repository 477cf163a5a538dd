// CController's firmware update steps: each gathers the controller's fields into a
// FirmwareTarget, runs the update step and keeps its result as the controller's status.

#include <algorithm>

#include "model/controller/controller.h"
#include "model/controller/controller_class.h"
#include "model/firmware/firmware_image.h"

namespace model {

// Builds the target anew for each step by copying fields out of the controller, so a step sees the
// fields as they are at its call and works on a temporary. What comes back is the result code,
// kept in status, and whatever the step writes through its file, handle or count argument.
FirmwareTarget CController::MakeFirmwareTarget() const {
    FirmwareTarget t;
    // Narrowed to 16 bits: higher bits of the number do not reach the target.
    t.number = static_cast<uint16_t>(number);
    t.remote = remote != 0;
    t.typeCode = typeCode;
    t.subtype = subtype;
    t.identityWord3 = identityWord3;
    t.family = GetClass(CLASS_MODE_FAMILY);
    t.firmwareFamily = GetClass(CLASS_MODE_FIRMWARE);
    t.firmwareBuild = info.firmwareBuild();
    t.infoFlag = info.infoFlag();
    t.driverWord = driverWord;
    // std::copy does not check room, so the target's arrays must stay at least as large as the
    // controller's records.
    std::copy(board.bytes.begin(), board.bytes.end(), t.board.begin());
    std::copy(sel1Record.bytes.begin(), sel1Record.bytes.end(), t.sel1Record.begin());
    std::copy(sel2Record.bytes.begin(), sel2Record.bytes.end(), t.sel2Record.begin());
    return t;
}

bool CController::FindFirmwareFiles(std::string_view folder, std::string_view pattern, std::span<FirmwareFile> files,
                                    int32_t& count, std::vector<std::string>* passedOver) {
    // The model:: prefix is needed, since the plain name would find this member instead of the
    // free function. True means that the search ran: count may still be 0.
    status = model::FindFirmwareFiles(MakeFirmwareTarget(), folder, pattern, files, count, passedOver);
    return status == 0;
}

bool CController::CheckFirmwareFile(FirmwareFile& file, uint32_t minimum, uint32_t maximum) {
    status = model::CheckFirmwareFile(MakeFirmwareTarget(), file, minimum, maximum);
    return status == 0;
}

bool CController::OpenFirmwareFile(FirmwareFile& file) {
    status = model::OpenFirmwareFile(MakeFirmwareTarget(), file);
    return status == 0;
}

bool CController::DownloadFirmware(FirmwareFile& file) {
    status = model::DownloadFirmware(MakeFirmwareTarget(), file);
    return status == 0;
}

// The close stores its own result in status, so a caller that wants the code of a failed download
// must read it before closing.
bool CController::CloseFirmwareFile(FirmwareFile& file) {
    status = model::CloseFirmwareFile(MakeFirmwareTarget(), file);
    return status == 0;
}

bool CController::SendFirmwareBlock(FirmwareFile& file, BlockKind kind, uint32_t offset, std::span<uint8_t> data,
                                    uint32_t selector) {
    status = model::SendFirmwareBlock(MakeFirmwareTarget(), file, kind, offset, data, selector);
    return status == 0;
}

bool CController::OpenFlashAccess(int32_t& handle) {
    status = model::OpenFlashAccess(MakeFirmwareTarget(), handle);
    return status == 0;
}

bool CController::CloseFlashAccess(int32_t handle) {
    status = model::CloseFlashAccess(MakeFirmwareTarget(), handle);
    return status == 0;
}

bool CController::ProgramFlash(int32_t handle, const FlashRecord* record) {
    status = model::ProgramFlash(MakeFirmwareTarget(), handle, record);
    return status == 0;
}

// Returns a checksum, not a result code, and leaves status as it was. A kind the free function
// does not know gives 0.
uint32_t CController::Checksum(std::span<const uint8_t> data, int kind) { return model::Checksum(data, kind); }

}  // namespace model
