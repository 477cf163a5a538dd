#pragma once
// CExecCmdDlg (Low-Level IO): sends a host drive block read or write or a raw SCSI command
// through the selected controller and shows data, status and sense bytes as hexadecimal
// dumps. The data can be edited line by line and read from or written to *.dat files.

#include <array>
#include <cstdint>

#include "access/result_code.h"
#include "platform/gui/dialog.h"

namespace guiconsole {

inline constexpr UINT IDD_EXEC_CMD = 180;
inline constexpr UINT IDC_EXEC_HOST_DRIVE = 1250;
inline constexpr UINT IDC_EXEC_SCSI = 1251;
inline constexpr UINT IDC_EXEC_DRIVE_NO = 1254;
inline constexpr UINT IDC_EXEC_READ = 1284;
inline constexpr UINT IDC_EXEC_WRITE = 1285;
inline constexpr UINT IDC_EXEC_BLOCK_NO = 1255;
inline constexpr UINT IDC_EXEC_BLOCK_COUNT = 1256;
inline constexpr UINT IDC_EXEC_IN = 1257;
inline constexpr UINT IDC_EXEC_OUT = 1258;
inline constexpr UINT IDC_EXEC_DATA_LENGTH = 1259;
inline constexpr UINT IDC_EXEC_BUS = 1260;
inline constexpr UINT IDC_EXEC_ID = 1261;
inline constexpr UINT IDC_EXEC_LUN = 1262;
inline constexpr UINT IDC_EXEC_LENGTH_6 = 1276;
inline constexpr UINT IDC_EXEC_LENGTH_10 = 1277;
inline constexpr UINT IDC_EXEC_LENGTH_12 = 1278;
inline constexpr UINT IDC_EXEC_DATA_LIST = 1244;
inline constexpr UINT IDC_EXEC_DATA_EDIT = 1245;
inline constexpr UINT IDC_EXEC_SENSE_LIST = 1238;
inline constexpr UINT IDC_EXEC_STATUS = 1252;
inline constexpr UINT IDC_EXEC_INFO = 1253;
inline constexpr UINT IDC_EXEC_EXECUTE = 1282;
inline constexpr UINT IDC_EXEC_READ_FILE = 1246;
inline constexpr UINT IDC_EXEC_WRITE_FILE = 1247;
// cmd[0] to cmd[11].
inline constexpr std::array<UINT, 12> kExecCommandIds = {1264, 1267, 1270, 1273, 1265, 1268,
                                                         1271, 1274, 1266, 1269, 1272, 1275};

// What Status shows for a result: 0, the low half of a failure, or the whole failure when its
// low half is 0 (so that no failure reads as success).
unsigned ExecStatusShown(ctrlaccess::ResultCode result);

class CExecCmdDlg : public CDialog {
public:
    CExecCmdDlg();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnExecute();
    void OnReadFromFile();
    void OnWriteToFile();

    int m_mode = 0;  // 0 host drive, 1 SCSI device
    unsigned m_driveNo = 0;
    int m_opcode = 0;  // 0 read, 1 write
    unsigned m_firstBlock = 0;
    unsigned m_blockCount = 1;
    int m_direction = 0;  // 0 data in, 1 data out
    unsigned m_dataLength = 0;
    unsigned m_bus = 0;
    unsigned m_targetId = 0;
    unsigned m_lun = 0;
    int m_commandLength = 0;  // 0: 6, 1: 10, 2: 12 bytes
    std::array<unsigned, 12> m_command{};
    std::array<uint8_t, 4096> m_data{};
    std::array<uint8_t, 32> m_sense{};
    unsigned m_status = 0;
    unsigned m_info = 0;

private:
    void ApplyMode();
    void FillDataList();
    void FillSenseList();
    void OnDataLineSelected();
    void OnDataEdited();
    void ShowResult();
    bool ExecuteHostDrive();
    bool ExecuteScsi(size_t& length);
};

}  // namespace guiconsole
