#pragma once
// The read-only information dialogs of the logical configuration window: a host drive (151),
// a logical drive (147), an array drive (150) and a RAID-1 drive (149) of SelectedController,
// filled once from the object model. An index the controller's array does not hold shows an
// empty dialog.

#include <array>
#include <cstdint>
#include <string>

#include "platform/gui/dialog.h"

namespace model {
class CController;
class CLogicalDrive;
}  // namespace model

namespace guiconsole {

inline constexpr UINT IDD_LOG_DRIVE_INFO = 147;
inline constexpr UINT IDD_RAID1_DRIVE_INFO = 149;
inline constexpr UINT IDD_ARRAY_DRIVE_INFO = 150;
inline constexpr UINT IDD_HOST_DRIVE_INFO = 151;

inline constexpr UINT IDC_HOST_NUMBER = 1112;
inline constexpr UINT IDC_HOST_NAME = 1111;
inline constexpr UINT IDC_HOST_CAPACITY = 1113;
inline constexpr UINT IDC_HOST_PROPERTIES = 1236;
// Per partition row: Type, Start Cyl., End Cyl., Capacity, Space used.
inline constexpr std::array<std::array<UINT, 5>, 4> IDC_PARTITION_ROWS{{{1127, 1131, 1135, 1142, 1150},
                                                                        {1128, 1132, 1137, 1144, 1152},
                                                                        {1129, 1133, 1139, 1146, 1153},
                                                                        {1130, 1134, 1140, 1148, 1155}}};

inline constexpr UINT IDC_LOG_NUMBER = 1221;
inline constexpr UINT IDC_LOG_NAME = 1222;
inline constexpr UINT IDC_LOG_TYPE = 1223;
inline constexpr UINT IDC_LOG_STATUS = 1224;
inline constexpr UINT IDC_LOG_CAPACITY = 1225;
inline constexpr UINT IDC_LOG_ATTRIBUTES = 1226;
inline constexpr UINT IDC_LOG_LAST_STATUS = 1227;
inline constexpr UINT IDC_LOG_RAID1_TYPE = 1136;
inline constexpr UINT IDC_LOG_RAID1_STATUS = 1138;
inline constexpr UINT IDC_LOG_ARRAY_TYPE = 1141;
inline constexpr UINT IDC_LOG_ARRAY_STATUS = 1143;

inline constexpr UINT IDC_ARRAY_NUMBER = 1103;
inline constexpr UINT IDC_ARRAY_NAME = 1104;
inline constexpr UINT IDC_ARRAY_TYPE = 1105;
inline constexpr UINT IDC_ARRAY_STATUS = 1106;
inline constexpr UINT IDC_ARRAY_CAPACITY = 1107;
inline constexpr UINT IDC_ARRAY_ATTRIBUTES = 1108;
inline constexpr UINT IDC_ARRAY_STRIPE = 1102;
inline constexpr UINT IDC_ARRAY_POOL = 1109;

inline constexpr UINT IDC_RAID1_NUMBER = 1231;
inline constexpr UINT IDC_RAID1_NAME = 1232;
inline constexpr UINT IDC_RAID1_TYPE = 1233;
inline constexpr UINT IDC_RAID1_STATUS = 1234;
inline constexpr UINT IDC_RAID1_CAPACITY = 1235;
inline constexpr UINT IDC_RAID1_ATTRIBUTES = 1101;
inline constexpr UINT IDC_RAID1_INVALID_MISSING = 1229;
inline constexpr UINT IDC_RAID1_POOL = 1110;
inline constexpr UINT IDC_RAID1_ARRAY_TYPE = 1145;
inline constexpr UINT IDC_RAID1_ARRAY_STATUS = 1147;

// A host drive's "Properties:" text from its cluster type and owner word.
std::string HostPropertiesText(uint8_t clusterType, int32_t ownerWord);
// An array component's role from its drive table flags (master, parity, hot fix).
std::string ComponentTypeText(const std::array<uint8_t, 3>& tableFlags);
// "%d MB" of a capacity in sectors.
std::string MegabytesText(uint32_t sectors);

class CHostDriveInfoDlg : public CDialog {
public:
    explicit CHostDriveInfoDlg(int32_t index = -1) : CDialog(IDD_HOST_DRIVE_INFO), m_index(index) {}
    BOOL OnInitDialog() override;
    int32_t m_index;
};

class CLogDriveInfoDlg : public CDialog {
public:
    explicit CLogDriveInfoDlg(int32_t index = -1) : CDialog(IDD_LOG_DRIVE_INFO), m_index(index) {}
    BOOL OnInitDialog() override;
    int32_t m_index;

private:
    void FillComponentFields(const model::CController& c, const model::CLogicalDrive& l);
};

class CArrayDriveInfoDlg : public CDialog {
public:
    explicit CArrayDriveInfoDlg(int32_t index = -1) : CDialog(IDD_ARRAY_DRIVE_INFO), m_index(index) {}
    BOOL OnInitDialog() override;
    int32_t m_index;
};

class CRaid1DriveInfoDlg : public CDialog {
public:
    explicit CRaid1DriveInfoDlg(int32_t index = -1) : CDialog(IDD_RAID1_DRIVE_INFO), m_index(index) {}
    BOOL OnInitDialog() override;
    int32_t m_index;
};

}  // namespace guiconsole
