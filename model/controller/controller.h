#pragma once
// CController: the model of one controller of a host. Its description (identity, versions,
// capabilities, texts, information, board, settings, channel and cache records) comes from
// the description read, `Refresh`; the configuration scan fills its child arrays of drives
// and devices, each of which points back at the controller.
//
// Child arrays are deques: growing one never moves the elements already in it, so a pointer
// to a child (and a monitor thread running in one) stays valid until the array is rebuilt.
// The arrays no caller outside the library changes are ChildArrays: callers use their
// elements, only the library changes their length (child_array.h).
//
// Where the members live: construction, copies, classification and the description read in
// controller.cpp; the monitor intervals in refresh_intervals.cpp; each further group below
// names its file.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "access/event_record.h"
#include "access/result_code.h"
#include "model/controller/child_array.h"
#include "model/controller/controller_description.h"
#include "model/controller/index_list.h"
#include "model/controller/settings_record.h"
#include "model/devices/device.h"
#include "model/devices/hot_plug.h"
#include "model/drives/array_drive.h"
#include "model/drives/drive_builder.h"
#include "model/drives/drive_geometry.h"
#include "model/drives/host_drive.h"
#include "model/drives/logical_drive.h"
#include "model/drives/mirror_drive.h"
#include "model/events/statistics_block.h"
#include "model/events/statistics_update.h"
#include "model/firmware/firmware_file.h"
#include "model/firmware/firmware_target.h"
#include "model/firmware/firmware_update.h"
#include "model/host_info_block.h"
#include "model/thread_pool.h"

namespace model {

// Bits of CController::flags.
inline constexpr uint32_t CONTROLLER_CONFIG_CHANGED = 0x01;
inline constexpr uint32_t CONTROLLER_RESTART_FOR_FIRMWARE = 0x04;
inline constexpr uint32_t CONTROLLER_DRIVER_FLAG = 0x08;

inline constexpr std::array<uint16_t, 7> FAULT_BUS_DEFAULT_PATTERNS = {0x0FFF, 0x0FFF, 0x0041, 0x0041,
                                                                       0x0555, 0x0555, 0};

class CController : public CThreadPool, public ControllerDescription {
public:
    // Body 1 refreshes the description, body 2 the statistics.
    static constexpr int32_t kSlotCount = 2;

    // An element of an array before assignment: no slots, no children, number -1.
    CController();
    // Reads the whole description; when that fails, `number` is -1 and `status` keeps the
    // failure.
    CController(int32_t number, int32_t remote, const HostInfoBlock& hostInfo);

    // A copy takes the source's fields and children (each child pointing at the copy) and
    // starts its own threads for the monitors running in the source.
    CController(const CController& source);
    CController& operator=(const CController& source);
    ~CController() override;

    // The classification (CLASS_MODE_* in, CLASS_* out; see controller_class.h).
    int32_t GetClass(int32_t mode) const;

    // The description read: true when every essential request succeeded. On another thread
    // than a running monitor, hold no lock of the controller while calling it.
    [[nodiscard]] bool Refresh() override;

    void ThreadBody1(CThreadSlot& slot) override { MonitorBody1(slot); }
    void MonitorBody1(CThreadSlot& slot) { RunMonitor(slot, refreshInterval); }
    // Monitor intervals (refresh_intervals.cpp): 0 stops the monitor, a first nonzero value
    // starts it. False, the old interval kept, for a negative value or a monitor that cannot start.
    [[nodiscard]] bool SetRefreshInterval1(int32_t seconds);
    [[nodiscard]] bool SetRefreshInterval2(int32_t seconds);

    void ClearStatus() { status = 0; }
    void CopyStatus(ctrlaccess::ResultCode source) { status = source; }

    // Every plain member of the source (not the status, not the children).
    void CopyFields(const CController& source);

    // ---- Configuration scan, linking and lookups (controller_scan.cpp, controller_lookups.cpp,
    // logical_drive_append.cpp) ----
    // Rebuilds every child array but the index lists from the controller's answers, keeping
    // the statistics and progress of the objects that survive; on failure every one of those
    // arrays is empty and `status` holds the failure.
    [[nodiscard]] bool Rescan();
    [[nodiscard]] bool ScanDevices();
    [[nodiscard]] bool ScanConfiguration();
    void SortHostDrives();
    [[nodiscard]] bool LinkLogicalDriveDevices(int32_t logicalIndex, int32_t controllerNumber, uint16_t driveNumber);
    void LinkMirrorComponents(int32_t mirrorIndex, const std::vector<int32_t>& logicalIndices);
    void LinkArrayComponents(int32_t arrayIndex);
    void LinkHostDrive(int32_t hostDriveIndex);
    // Array index of the first match (drive numbers compared as u16), or -1.
    int32_t FindLogicalDrive(uint16_t number) const;
    int32_t FindMirrorDrive(uint16_t number) const;
    int32_t FindArrayDrive(uint16_t number) const;
    int32_t FindHostDrive(uint16_t number) const;
    int32_t FindDevice(int32_t channel, int32_t targetId, int32_t lun) const;
    // Appends the logical drive a drive builder has just created (read from the controller
    // with `refresh`), so that later steps find it before the next scan. Null, nothing
    // appended, when a logical drive of that number is already listed.
    CLogicalDrive* AppendLogicalDrive(uint16_t driveNumber, bool refresh);
    // A free drive number from the drive builders (0xFFFF: none free; see PickFreeNumber).
    uint16_t PickDriveGroup(uint16_t start) const;
    static void ComputeGeometry(uint32_t sectors, DriveGeometry& geometry);
    // ---- end of the scan's declarations ----

    // ---- Firmware update and flash access (controller_firmware.cpp) ----
    // The controller's fields the firmware update reads.
    FirmwareTarget MakeFirmwareTarget() const;
    // Each sets `status` to the step's result and returns whether it was 0.
    [[nodiscard]] bool FindFirmwareFiles(std::string_view folder, std::string_view pattern,
                                         std::span<FirmwareFile> files, int32_t& count,
                                         std::vector<std::string>* passedOver = nullptr);
    [[nodiscard]] bool CheckFirmwareFile(FirmwareFile& file, uint32_t minimum, uint32_t maximum);
    [[nodiscard]] bool OpenFirmwareFile(FirmwareFile& file);
    [[nodiscard]] bool DownloadFirmware(FirmwareFile& file);
    [[nodiscard]] bool CloseFirmwareFile(FirmwareFile& file);
    [[nodiscard]] bool SendFirmwareBlock(FirmwareFile& file, BlockKind kind, uint32_t offset, std::span<uint8_t> data,
                                         uint32_t selector);
    [[nodiscard]] bool OpenFlashAccess(int32_t& handle);
    [[nodiscard]] bool CloseFlashAccess(int32_t handle);
    [[nodiscard]] bool ProgramFlash(int32_t handle, const FlashRecord* record);
    static uint32_t Checksum(std::span<const uint8_t> data, int kind);
    // ---- end of the firmware update ----

    // ---- Configuration report (config_report.cpp) ----
    // Writes the configuration report to `path` (created, or replaced) or, when `lineFunction`
    // is given, line by line to it. The file is replaced whole, so a failed write leaves the old
    // one as it was. False with `status` set (and `fileError` naming the file and the reason)
    // when the file cannot be created or written.
    [[nodiscard]] bool WriteReport(const std::filesystem::path& path, std::string_view title,
                                   const std::function<void(std::string_view)>& lineFunction = {},
                                   std::string* fileError = nullptr);
    // ---- end of the configuration report ----

    // ---- Events and statistics (controller_events.cpp, controller_statistics.cpp) ----
    // Reads the next event with `readMode` into `request`; its read mode word then holds the
    // event's class (EVENT_CLASS_*). False with status 0 when the buffer holds no event.
    [[nodiscard]] bool ReadEvent(uint32_t readMode, ctrlaccess::EventRequest& request);
    // The event's text into `text` (cut to fit, always terminated); false, with an empty
    // text, when the event has no text.
    [[nodiscard]] bool EventText(const ctrlaccess::EventRequest& request, std::span<char> text) const;
    // The same translation where no controller is at hand (an event file opened alone).
    [[nodiscard]] static bool TranslateEventText(const ctrlaccess::EventRequest& request, std::span<char> text);
    [[nodiscard]] bool ClearEvents();
    [[nodiscard]] bool ClearLogBuffer();
    // Reads every statistics request and takes the readings into the statistics of the
    // controller, its devices, logical and host drives; with `reset` each reading becomes
    // current, previous and baseline. On failure nothing changes.
    [[nodiscard]] bool RefreshStatus(bool reset);
    // Takes `block` into the controller's statistics by the update rule.
    void SetStatistics(const StatisticsBlock& block, bool reset);
    // The clock the controller's time stamps count.
    StatisticsClock GetStatisticsClock() const;
    void ThreadBody2(CThreadSlot& slot) override { MonitorBody2(slot); }
    void MonitorBody2(CThreadSlot& slot);
    // Ticks below the elapsed-time unit carried to the next reading, per series.
    StatisticsCarry statisticsCarry;
    // ---- end of events and statistics ----

    // ---- Configuration changes (maintenance_mode.cpp, config_change.cpp) ----
    // Maintenance mode for `drive` (the whole controller below firmware x.23, where the
    // drive number is not used, or -1 for the whole controller from x.23 on).
    [[nodiscard]] bool EnterMaintenanceMode(int32_t drive);
    // Leaves it; the state is cleared whatever the controller answers, the result is its answer.
    [[nodiscard]] bool LeaveMaintenanceMode(int32_t drive);
    [[nodiscard]] bool EnterMaintenanceModeOld();
    [[nodiscard]] bool LeaveMaintenanceModeOld();
    [[nodiscard]] bool EnterMaintenanceModeNew(int32_t drive);
    [[nodiscard]] bool LeaveMaintenanceModeNew(int32_t drive);
    [[nodiscard]] bool PrepareDrivesForMaintenance();
    // The logical drives at the bottom of a drive's tree, in tree order, each get the drive
    // command that readies it for the older maintenance mode. The walk goes on past a
    // failure; false then, `status` the first failure.
    [[nodiscard]] bool PrepareHostDriveForMaintenance(const CHostDrive& hostDrive);
    [[nodiscard]] bool PrepareArrayDriveForMaintenance(const CArrayDrive& arrayDrive);
    [[nodiscard]] bool PrepareMirrorDriveForMaintenance(const CMirrorDrive& mirrorDrive);
    [[nodiscard]] bool PrepareLogicalDriveForMaintenance(const CLogicalDrive& logicalDrive);
    // Tells the driver that `drive` (-1: the whole configuration) changed; `flag` marks a
    // removal.
    [[nodiscard]] bool NotifyConfigChange(int32_t drive, bool flag);
    [[nodiscard]] bool BeginConfigChange();
    [[nodiscard]] bool EndConfigChange();
    [[nodiscard]] bool LoadAllDrives(bool rescan);
    [[nodiscard]] bool ReleasePoolHotFixDrives(bool remove);
    // ---- end of configuration changes ----

    // ---- Settings: the settings block, cluster channels, fault bus, cache parameter sets,
    // cache mode and non-build mode (controller_settings.cpp) ----
    [[nodiscard]] bool SetCacheMode(bool cacheOn, bool delayedWrite);
    [[nodiscard]] bool SetNonBuildMode(bool on);
    [[nodiscard]] bool GetSettings(SettingsRecord& record);
    [[nodiscard]] bool SetSettings(const SettingsRecord& record);
    [[nodiscard]] bool SetAdvancedSettings(const SettingsRecord& record);
    [[nodiscard]] bool StoreSettings();
    [[nodiscard]] bool CommitSettings();
    [[nodiscard]] bool SetClusterChannels(const std::array<bool, CONTROLLER_CHANNELS>& clustered);
    [[nodiscard]] bool SetFaultBusSettings(const FaultBusOptions& options);
    [[nodiscard]] bool ReadFaultBusStates(FaultBusStates& states);
    [[nodiscard]] bool TestFaultBus(int32_t mode);
    [[nodiscard]] bool ReadCacheSettings(int32_t set, CacheSettingsRecord& record);
    [[nodiscard]] bool WriteCacheSettings(int32_t set, CacheSettingsRecord& record);
    [[nodiscard]] bool ApplyCacheSettings(int32_t set);
    [[nodiscard]] bool ResetCacheSettings(int32_t set);
    // ---- end of settings ----

    // ---- Commands that belong to no drive: alarm, channel and id rescans, free ids,
    // enclosure tables and the raw command (controller_commands.cpp) ----
    [[nodiscard]] bool SetAlarm(bool on);
    [[nodiscard]] bool GetAlarm(bool& on);
    [[nodiscard]] bool RescanChannel(int32_t channel, bool rescan);
    [[nodiscard]] bool RescanId(int32_t channel, int32_t id, bool rescan);
    [[nodiscard]] bool GetFreeIds(FreeIdRecord& record);
    [[nodiscard]] bool ReadEnclosure(std::span<uint8_t> head);  // 8 bytes
    [[nodiscard]] bool ReadEnclosureSlots(std::span<uint8_t> table);
    [[nodiscard]] bool WriteEnclosure(std::span<uint8_t> data);
    [[nodiscard]] bool WriteEnclosureSlots(std::span<uint8_t> data);
    [[nodiscard]] bool RemoveEnclosureConfig(uint8_t enclosure);
    // A raw command record (controller_execute.h): type 9 reads or writes host drive blocks,
    // type 3 sends a SCSI command; any other type is not supported.
    [[nodiscard]] bool ExecuteCommand(std::span<uint8_t> record);
    // ---- end of commands ----

    // ---- Hot plug (hot_plug.cpp) ----
    // Every path that began the pause ends it, and with the lock option resumes I/O and
    // releases the lock, also when it fails; `status` keeps the first failure.
    [[nodiscard]] bool HotPlugStart(int32_t channel, int32_t targetId, int32_t logicalIndex, bool noDrive,
                                    bool lockOption);
    // After the plug: the new disk's id into `targetId` (Fibre Channel: from the port
    // bitmaps; -1 when more than one disk is new); `minimumSectors` 0 takes any size.
    [[nodiscard]] bool HotPlugDetectDisk(int32_t channel, int32_t& targetId, uint32_t minimumSectors, uint32_t value);
    [[nodiscard]] bool HotPlugReplaceDrive(int32_t channel, int32_t targetId, int32_t logicalIndex, bool rescan);
    [[nodiscard]] bool HotPlugAddDisk(HotPlugAddRecord& record);
    // Detects the disk plugged for logical drive `logicalIndex` and takes it into the drive;
    // the disk format follows the drive tree it joins.
    [[nodiscard]] bool HotPlugDetectAndReplace(int32_t channel, int32_t& targetId, int32_t logicalIndex,
                                               uint32_t minimumSectors, bool rescan);
    // 1 (old) or 2 (new): the format value HotPlugDetectAndReplace detects with.
    uint32_t HotPlugDiskFormat(int32_t logicalIndex) const;
    [[nodiscard]] bool HotPlugCreateDrive(int32_t channel, int32_t targetId, int32_t& driveNumber, bool maintenance,
                                          bool rescan, uint32_t value);
    [[nodiscard]] bool HotPlugPause(int32_t channel, int32_t logicalIndex, bool noDrive, bool lockOption);
    // Ends the pause and, after the lock option, resumes I/O and releases the lock. Always
    // true; `status` is left as it was.
    bool HotPlugResume();
    [[nodiscard]] bool CollectHotPlugTargets(int32_t channel, int32_t logicalIndex, bool noDrive);
    [[nodiscard]] bool SuspendHotPlugIo(bool on);
    // One Fibre Channel port request on `channel`; `bitmap` is sent and gets the answer's.
    [[nodiscard]] ctrlaccess::ResultCode SendFcPortRequest(int32_t channel, uint8_t mode, PortBitmap& bitmap);
    // ---- end of hot plug ----

    int32_t number = -1;             // controller number on its host; -1 after a failed description read
    int32_t remote = 0;              // reached over the network
    std::atomic<uint32_t> flags{0};  // CONTROLLER_* bits
    int32_t maintenanceBusy = 0;
    int32_t reservedWord = 0;
    std::array<uint16_t, 7> faultBusPatterns = FAULT_BUS_DEFAULT_PATTERNS;
    // The work area of a hot plug in progress: no part of the description, so that a refresh
    // (of any thread) leaves the pause and the lock for the resume to end.
    LibraryField<HotPlugArea> hotPlug;
    HostInfoBlock hostInfo;
    StatisticsBlock stats;
    StatisticsBlock prevStats;
    StatisticsBlock baseStats;
    // Monitor settings: intervals in seconds (0: no monitor), slot indices (-1: none).
    std::atomic<int32_t> refreshInterval{0};
    int32_t refreshSlot = -1;
    std::atomic<int32_t> statusInterval{0};
    int32_t statusSlot = -1;

    // The consoles' tests build these two by hand: they stay open deques.
    std::deque<CDriveBuilder> builders;
    ChildArray<CLogicalDrive> logicalDrives;
    ChildArray<CMirrorDrive> mirrorDrives;
    ChildArray<CArrayDrive> arrayDrives;
    ChildArray<CHostDrive> hostDrives;
    std::deque<CDevice> devices;
    ChildArray<CIndexList> indexLists;

private:
    // The scan's work on this object's own arrays. Only a scratch copy of the controller
    // (ScanScratch) runs them; the public scans publish the scratch's arrays under the
    // write lock, so readers see the old arrays or the new ones, never a half-built one.
    [[nodiscard]] bool RescanInPlace();
    [[nodiscard]] bool ScanDevicesInPlace();
    [[nodiscard]] bool ScanConfigurationInPlace();
    std::unique_ptr<CController> ScanScratch() const;
    void PublishScan(CController& scratch, bool withDevices, bool withDrives);
    // Runs `scan` on a scratch copy and publishes it (its drives too with `withDrives`).
    [[nodiscard]] bool ScanThroughScratch(bool (CController::*scan)(), bool withDrives);

    void AssignChildren(const CController& source);
    void PointChildrenHere();
    void DestroyChildren();
};

// Reads of a controller's description by code on another thread than the controller's own
// monitor (the agent's request thread, a drive's or device's monitor): that monitor may be
// swapping the whole description in, so the read is made under the controller's read lock.
// The caller holds no lock of that controller, read or write: the lock is not recursive.
template <class Read>
auto DescriptionUnderLock(const CController& c, Read read) {
    auto lock = c.ReadLock();
    return read(static_cast<const ControllerDescription&>(c));
}
// The firmware's x.NN (FirmwareMinor) read so; 0 for no controller.
uint8_t FirmwareMinorUnderLock(const CController& c);
uint8_t FirmwareMinorUnderLock(const CController* c);

}  // namespace model
