#pragma once
// The Physical Drive dialogs of one device of SelectedController: its transfer settings (127)
// and its information (141). Both read the device at the index they are given; an index the
// controller's array does not hold shows an empty dialog.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/dialog.h"

namespace model {
class CController;
class CDevice;
}  // namespace model

namespace guiconsole {

inline constexpr UINT IDD_PHYS_DRIVE_SETTINGS = 127;
inline constexpr UINT IDD_PHYS_DRIVE_INFO = 141;

inline constexpr UINT IDC_DRIVE_RATE = 1048;
inline constexpr UINT IDC_DRIVE_DISCONNECT = 1057;
inline constexpr UINT IDC_DRIVE_TAGGED = 1061;
inline constexpr UINT IDC_DRIVE_READ_CACHE = 1059;
inline constexpr UINT IDC_DRIVE_SYNC = 1055;
inline constexpr UINT IDC_DRIVE_WRITE_CACHE = 1017;
inline constexpr UINT IDC_DRIVE_DOMAIN_VALIDATION = 1302;

inline constexpr UINT IDC_INFO_VENDOR = 1019;
inline constexpr UINT IDC_INFO_PRODUCT = 1021;
inline constexpr UINT IDC_INFO_REVISION = 1023;
inline constexpr UINT IDC_INFO_TYPE = 1026;
inline constexpr UINT IDC_INFO_ADDRESS = 1034;
inline constexpr UINT IDC_INFO_BLOCK_SIZE = 1028;
inline constexpr UINT IDC_INFO_CAPACITY_MB = 1030;
inline constexpr UINT IDC_INFO_CAPACITY_BLOCKS = 1218;
inline constexpr UINT IDC_INFO_INITIALIZED = 1039;
inline constexpr UINT IDC_INFO_REMOVABLE = 1041;
inline constexpr UINT IDC_INFO_WRITE_PROTECTED = 1043;
inline constexpr UINT IDC_INFO_SYNC = 1094;
inline constexpr UINT IDC_INFO_SYNC_RATE = 1063;
inline constexpr UINT IDC_INFO_DISCONNECT = 1099;
inline constexpr UINT IDC_INFO_PROTOCOL = 1095;
inline constexpr UINT IDC_INFO_CACHE = 1097;
inline constexpr UINT IDC_INFO_TAGGED = 1098;
inline constexpr UINT IDC_INFO_LAST_STATUS = 1045;
inline constexpr UINT IDC_INFO_GROWN = 1065;
inline constexpr UINT IDC_INFO_PRIMARY = 1067;
inline constexpr UINT IDC_INFO_RETRIES = 1216;
inline constexpr UINT IDC_INFO_REASSIGNS = 1217;

// The maximum rates offered for a channel's I/O chip, highest first.
std::vector<std::string> RateListOf(uint8_t chipCode);
// The texts of the information dialog.
std::string DeviceTypeName(uint8_t type);
std::string CapacityMbText(uint32_t blocks, uint16_t blockSize);
std::string ProtocolText(uint8_t scsiLevel, bool syncTransfer, uint32_t syncRate);
std::string SyncRateText(bool syncTransfer, uint32_t syncRate);
std::string CacheText(const model::CController& c, const model::CDevice& d);

class CPhysDriveSettingsDlg : public CDialog {
public:
    explicit CPhysDriveSettingsDlg(int32_t deviceIndex);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnSyncTransfer();
    void OnReadCache();
    void OnWriteCache();

    int32_t m_device;
    int m_rateIndex = -1;
    int m_disconnect = 0;
    int m_taggedQueues = 0;
    int m_readCache = 0;
    int m_syncTransfer = 0;
    int m_writeCache = 0;
    int m_domainValidation = 0;

private:
    bool split_ = true;
};

class CPhysDriveInfoDlg : public CDialog {
public:
    explicit CPhysDriveInfoDlg(int32_t deviceIndex);
    BOOL OnInitDialog() override;

    int32_t m_device;
};

}  // namespace guiconsole
