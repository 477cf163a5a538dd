/*
 * Turns the dialog's fields into one binary command record, has the selected controller execute
 * it, and copies the answer back into the buffers on display. OnExecute drives this: UpdateData
 * brings the checked field values into the members, ExecuteHostDrive or ExecuteScsi builds and
 * sends the record, and the result is shown last. Both modes, the line editor and the file
 * commands share the 4096-byte m_data buffer, so what one leaves there is what the next one sends
 * or saves. The two execute helpers use SelectedController without a test, so OnExecute must test
 * it first.
 */
#include "guiconsole/physical/exec_cmd_dlg.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "access/byte_order.h"
#include "guiconsole/physical/hex_dump.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/file_error.h"
#include "model/controller/controller_execute.h"
#include "platform/gui/ddx.h"
#include "platform/gui/file.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/file_error.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

constexpr const char kDataFilter[] = "Data Files (*.dat)|*.dat||";
// Sense bytes copied after a failed SCSI command. m_sense holds 32 bytes, so the 14 behind them
// stay at zero.
constexpr size_t kSenseBytes = 18;
constexpr UINT kHostDriveControls[] = {IDC_EXEC_DRIVE_NO, IDC_EXEC_BLOCK_NO, IDC_EXEC_BLOCK_COUNT, IDC_EXEC_READ,
                                       IDC_EXEC_WRITE};
// The twelve command byte fields are not listed here because their state also depends on the
// chosen command length.
constexpr UINT kScsiControls[] = {IDC_EXEC_BUS,         IDC_EXEC_ID,        IDC_EXEC_LUN, IDC_EXEC_LENGTH_6,
                                  IDC_EXEC_LENGTH_10,   IDC_EXEC_LENGTH_12, IDC_EXEC_IN,  IDC_EXEC_OUT,
                                  IDC_EXEC_DATA_LENGTH, IDC_EXEC_SENSE_LIST};

// An index other than 1 or 2 gives 6, and that includes a negative one.
size_t CommandBytes(int lengthIndex) { return lengthIndex == 2 ? 12 : lengthIndex == 1 ? 10 : 6; }

}  // namespace

unsigned ExecStatusShown(ctrlaccess::ResultCode result) {
    if (result == ctrlaccess::RESULT_OK) return 0;
    const unsigned low = ctrlaccess::ResultValue(result);
    return low != 0 ? low : unsigned(result);
}

CExecCmdDlg::CExecCmdDlg() : CDialog(IDD_EXEC_CMD) {
    // Mode and command length together decide which fields are open, so both radio groups lead to
    // the same method.
    MapCommand(IDC_EXEC_HOST_DRIVE, [this] { ApplyMode(); });
    MapCommand(IDC_EXEC_SCSI, [this] { ApplyMode(); });
    MapCommand(IDC_EXEC_LENGTH_6, [this] { ApplyMode(); });
    MapCommand(IDC_EXEC_LENGTH_10, [this] { ApplyMode(); });
    MapCommand(IDC_EXEC_LENGTH_12, [this] { ApplyMode(); });
    MapCommand(IDC_EXEC_EXECUTE, [this] { OnExecute(); });
    MapCommand(IDC_EXEC_READ_FILE, [this] { OnReadFromFile(); });
    MapCommand(IDC_EXEC_WRITE_FILE, [this] { OnWriteToFile(); });
    MapNotify(IDC_EXEC_DATA_LIST, ControlNotify::SelChange, [this] { OnDataLineSelected(); });
    // An edited line is taken over when the edit loses the focus; there is no separate apply step.
    MapNotify(IDC_EXEC_DATA_EDIT, ControlNotify::KillFocus, [this] { OnDataEdited(); });
}

void CExecCmdDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Radio(dx, IDC_EXEC_HOST_DRIVE, m_mode);
    DDX_Text(dx, IDC_EXEC_DRIVE_NO, m_driveNo);
    DDV_MinMaxUInt(dx, m_driveNo, 0, 254);
    DDX_Radio(dx, IDC_EXEC_READ, m_opcode);
    DDX_Text(dx, IDC_EXEC_BLOCK_NO, m_firstBlock);
    DDX_Text(dx, IDC_EXEC_BLOCK_COUNT, m_blockCount);
    // Eight blocks of 512 bytes are 4096 bytes, exactly the size of m_data. A higher limit would
    // make ExecuteHostDrive copy past the end of the buffer.
    DDV_MinMaxUInt(dx, m_blockCount, 1, 8);
    DDX_Radio(dx, IDC_EXEC_IN, m_direction);
    DDX_Text(dx, IDC_EXEC_DATA_LENGTH, m_dataLength);
    DDV_MinMaxUInt(dx, m_dataLength, 0, 4096);
    DDX_Text(dx, IDC_EXEC_BUS, m_bus);
    DDV_MinMaxUInt(dx, m_bus, 0, 6);
    DDX_Text(dx, IDC_EXEC_ID, m_targetId);
    DDV_MinMaxUInt(dx, m_targetId, 0, 126);
    DDX_Text(dx, IDC_EXEC_LUN, m_lun);
    DDV_MinMaxUInt(dx, m_lun, 0, 7);
    DDX_Radio(dx, IDC_EXEC_LENGTH_6, m_commandLength);
    for (size_t i = 0; i < kExecCommandIds.size(); ++i) {
        DDX_Text(dx, kExecCommandIds[i], m_command[i]);
        // Keeps each value within one byte, so the cast to uint8_t in ExecuteScsi loses nothing.
        DDV_MinMaxUInt(dx, m_command[i], 0, 255);
    }
}

BOOL CExecCmdDlg::OnInitDialog() {
    m_data.fill(0);
    m_sense.fill(0);
    m_mode = 0;
    m_opcode = 0;
    m_direction = 0;
    m_commandLength = 0;
    // The radio members are set before the base call so that the controls start from them.
    // ApplyMode has to come later because it reads the controls.
    CDialog::OnInitDialog();
    FillDataList();
    FillSenseList();
    ShowResult();
    ApplyMode();
    return TRUE;
}

void CExecCmdDlg::ApplyMode() {
    // Asks the buttons and not m_mode: a click comes here without an UpdateData, so the member may
    // still hold the previous choice.
    const bool scsi = GetCheckedRadio(IDC_EXEC_HOST_DRIVE) == 1;
    for (UINT id : kHostDriveControls) EnableDlgItem(id, !scsi);
    for (UINT id : kScsiControls) EnableDlgItem(id, scsi);
    // With the 10-byte length chosen, command fields 0 to 9 are open and 10 and 11 are closed. In
    // host drive mode the count is 0, which closes all twelve.
    const size_t enabled = scsi ? CommandBytes(GetCheckedRadio(IDC_EXEC_LENGTH_6)) : 0;
    for (size_t i = 0; i < kExecCommandIds.size(); ++i) EnableDlgItem(kExecCommandIds[i], i < enabled);
}

void CExecCmdDlg::FillDataList() {
    // Resetting the list loses its selection, so it is saved first and put back after the refill.
    // A negative value means that no line was selected.
    const int selected = GetCurSel(IDC_EXEC_DATA_LIST);
    ResetItemContent(IDC_EXEC_DATA_LIST);
    for (const std::string& line : HexDumpLines(m_data)) AddItemString(IDC_EXEC_DATA_LIST, line);
    if (selected >= 0) SetCurSel(IDC_EXEC_DATA_LIST, selected);
}

void CExecCmdDlg::FillSenseList() {
    ResetItemContent(IDC_EXEC_SENSE_LIST);
    for (const std::string& line : HexDumpLines(m_sense)) AddItemString(IDC_EXEC_SENSE_LIST, line);
}

void CExecCmdDlg::OnDataLineSelected() {
    const int line = GetCurSel(IDC_EXEC_DATA_LIST);
    if (line < 0) return;
    SetDlgItemText(IDC_EXEC_DATA_EDIT, HexBytesOfLine(GetItemString(IDC_EXEC_DATA_LIST, line)));
}

void CExecCmdDlg::OnDataEdited() {
    // Without a selected line there is no place to write to.
    const int line = GetCurSel(IDC_EXEC_DATA_LIST);
    if (line < 0) return;
    ApplyHexEdit(m_data, size_t(line) * kHexLineBytes, ParseHexEdit(GetDlgItemText(IDC_EXEC_DATA_EDIT)));
    FillDataList();
}

void CExecCmdDlg::ShowResult() {
    SetDlgItemText(IDC_EXEC_STATUS, std::to_string(m_status));
    SetDlgItemText(IDC_EXEC_INFO, std::to_string(m_info));
}

bool CExecCmdDlg::ExecuteHostDrive() {
    const size_t bytes = size_t(m_blockCount) * 512;
    // Sized to the fixed part plus the data, so two blocks make it 1024 bytes longer than the
    // fixed part.
    std::vector<uint8_t> record(model::RAW_HOST_DRIVE_DATA_AT + bytes, 0);
    record[model::RAW_TYPE_AT] = model::RAW_TYPE_HOST_DRIVE;
    record[model::RAW_DIRECTION_AT] = m_opcode == 1 ? model::RAW_HOST_DRIVE_WRITE : model::RAW_HOST_DRIVE_READ;
    ctrlaccess::PutU16(record, model::RAW_CONTROLLER_AT, uint16_t(SelectedController->number));
    ctrlaccess::PutU16(record, model::RAW_HOST_DRIVE_AT, uint16_t(m_driveNo));
    ctrlaccess::PutU32(record, model::RAW_FIRST_BLOCK_AT, m_firstBlock);
    ctrlaccess::PutU32(record, model::RAW_BLOCK_COUNT_AT, m_blockCount);
    // Done for a read as well. If the call leaves the data area alone, the copy back below then
    // puts the same bytes into m_data instead of zeros.
    std::copy_n(m_data.begin(), bytes, record.begin() + model::RAW_HOST_DRIVE_DATA_AT);
    CWaitCursor wait;
    const bool ok = SelectedController->ExecuteCommand(record);
    // No information value is taken from a host drive record; zero keeps one from an earlier SCSI
    // command off the screen.
    m_info = 0;
    std::copy_n(record.begin() + model::RAW_HOST_DRIVE_DATA_AT, bytes, m_data.begin());
    FillDataList();
    return ok;
}

bool CExecCmdDlg::ExecuteScsi(size_t& length) {
    // Handed back to the caller, which uses it to decide whether the data list needs a refill.
    length = std::min<size_t>(m_dataLength, m_data.size());
    std::vector<uint8_t> record(model::RAW_RECORD_SIZE, 0);
    record[model::RAW_TYPE_AT] = model::RAW_TYPE_SCSI;
    record[model::RAW_DIRECTION_AT] = model::RAW_SCSI_OPERATION;
    ctrlaccess::PutU16(record, model::RAW_CONTROLLER_AT, uint16_t(SelectedController->number));
    ctrlaccess::PutU16(record, model::RAW_SCSI_DIRECTION_AT, uint16_t(m_direction));
    ctrlaccess::PutU32(record, model::RAW_SCSI_LENGTH_AT, uint32_t(length));
    record[model::RAW_SCSI_TARGET_AT] = uint8_t(m_targetId);
    record[model::RAW_SCSI_LUN_AT] = uint8_t(m_lun);
    record[model::RAW_SCSI_BUS_AT] = uint8_t(m_bus);
    record[model::RAW_SCSI_COMMAND_LENGTH_AT] = uint8_t(CommandBytes(m_commandLength));
    // All twelve bytes are stored, even those behind the chosen length; the record carries that
    // length in its own field.
    for (size_t i = 0; i < m_command.size(); ++i) record[model::RAW_SCSI_COMMAND_AT + i] = uint8_t(m_command[i]);
    std::copy_n(m_data.begin(), length, record.begin() + model::RAW_SCSI_DATA_AT);
    // Cleared before the call so that a success shows zeros and not the sense bytes of an earlier
    // failure.
    m_sense.fill(0);
    CWaitCursor wait;
    const bool ok = SelectedController->ExecuteCommand(record);
    m_info = ctrlaccess::GetU32(record, model::RAW_SCSI_INFO_AT);
    std::copy_n(record.begin() + model::RAW_SCSI_DATA_AT, length, m_data.begin());
    // A failure keeps its sense bytes whatever its status reads as.
    if (!ok) std::copy_n(record.begin() + model::RAW_SCSI_SENSE_AT, kSenseBytes, m_sense.begin());
    return ok;
}

void CExecCmdDlg::OnExecute() {
    if (!UpdateData(TRUE) || !SelectedController) return;
    size_t length = 0;
    const bool ok = m_mode == 1 ? ExecuteScsi(length) : ExecuteHostDrive();
    // The controller's status is read only after a failed call; a success is shown as 0 without
    // looking at it.
    m_status = ok ? 0 : ExecStatusShown(SelectedController->status);
    if (m_mode == 1) {
        // ExecuteHostDrive refills the data list itself. A SCSI command with length 0 moved no
        // data, so the list is still right.
        if (length != 0) FillDataList();
        FillSenseList();
    }
    ShowResult();
}

void CExecCmdDlg::OnReadFromFile() {
    CFileDialog dialog(TRUE, "dat", "sector", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kDataFilter, this);
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName();
    CFile file;
    std::string error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) return AfxFileErrorMessage(path, error);
    // Bytes past the end of a shorter file keep their values.
    size_t at = 0;
    // One Read may return fewer bytes than asked for, so reading goes on until the buffer is full
    // or nothing more comes. Of a 5000-byte file, the first 4096 bytes are taken.
    while (at < m_data.size()) {
        const size_t n = file.Read(std::span<uint8_t>(m_data).subspan(at));
        if (n == 0) break;
        at += n;
    }
    FillDataList();
}

void CExecCmdDlg::OnWriteToFile() {
    CFileDialog dialog(FALSE, "dat", "sector", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, kDataFilter, this);
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName();
    // Replaced whole: a write that fails half way leaves the old file as it was.
    std::string error;
    // The explicit size matters because the data may contain zero bytes. The whole 4096-byte
    // buffer is saved, however short the last transfer was.
    const std::string_view bytes(reinterpret_cast<const char*>(m_data.data()), m_data.size());
    if (!SaveUserFile(path, bytes, error)) ShowSaveError(error);
}

}  // namespace guiconsole
