#pragma once
// brimlet's screens of the controller as a whole: the " Configure Controller " menu, the
// controller, advanced and cache settings, the periodic parity verify schedule, the firmware
// update, the clear of the log buffer and the saved information report. The rules each
// screen applies are free functions beside it so that they can be checked on their own.

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "model/controller/controller.h"
#include "model/controller/controller_records.h"
#include "model/controller/settings_record.h"
#include "textconsole/screens/common/menu_states.h"

namespace textconsole::screens {

// ---- Configure Controller ----
inline constexpr int kItemControllerSettings = 0;
inline constexpr int kItemFirmwareUpdate = 1;
inline constexpr int kItemFaultBus = 2;
inline constexpr int kItemAdvancedSettings = 3;
inline constexpr int kItemClusterSettings = 4;
inline constexpr int kItemEnclosures = 5;
inline constexpr int kItemClearLogBuffer = 6;
inline constexpr int kItemRemoveEnclosureConfig = 7;
inline constexpr int kItemPeriodicParityVerify = 8;

ItemStates ConfigureControllerStates(const model::CController& c, bool hostIsLocal, bool adminMode);
bool ConfigureController(model::CController& c);

// ---- Controller Settings ----
struct ControllerSettingsValues {
    int cache = 0;
    int delayedWrite = 0;
    int biosMode = 1;  // 0 removed, 1 enabled, other disabled
    int warningLevel = 0;
    int setupFromFlash = 1;  // 1 enabled
    int ctrlG = 1;           // 1 on
    int biosDrives = 0;
    int cdRomBoot = 0;
    int memoryTest = 0;
    int haltOnMessages = 1;                                     // 1 on
    int immediateStart = 0;                                     // 1 on
    std::array<int, model::CONTROLLER_CHANNELS> termination{};  // 0 off, 1 on, 2 auto
    std::array<int, model::CONTROLLER_CHANNELS> ownId{};
};
// The values the screen starts with.
ControllerSettingsValues ReadControllerSettings(const model::CController& c);
// Value texts of the lines.
const char* BiosModeText(int mode);
const char* TerminationText(int termination);
// The basic part of `v` put into `record` (read with GetSettings before).
void PutBasicSettings(const ControllerSettingsValues& v, int channelCount, model::SettingsRecord& record);
// The BIOS option count and bytes put into `record`; `oldFirst` is the first option byte the
// controller holds (its bits 0-3 and 6 stay).
void PutBiosOptions(const ControllerSettingsValues& v, uint8_t oldFirst, uint32_t firmwareBuild,
                    model::SettingsRecord& record);
bool ControllerSettings(model::CController& c);

// ---- Advanced Settings ----
struct AdvancedValues {
    int shrink = 2;  // 0 off, 1 on, 2 auto
    int older = 0;
    int doNotMove = 0;
};
AdvancedValues ReadAdvancedValues(uint8_t firstOption);
uint8_t AdvancedOptionByte(const AdvancedValues& v, uint8_t firstOption);
bool AdvancedSettings(model::CController& c);

// ---- Advanced Cache Settings ----
inline constexpr size_t kCacheValueCount = 19;
using CacheValues = std::array<uint32_t, kCacheValueCount>;
void CacheRecordToValues(const model::CacheSettingsRecord& record, CacheValues& values);
void CacheValuesToRecord(const CacheValues& values, model::CacheSettingsRecord& record);
// The value typed for value `index` (4..18): a decimal number that fits the record, also
// after the seconds of values 13 and 14 are turned into microseconds; nothing otherwise.
std::optional<uint32_t> ParseCacheValue(std::string_view text, size_t index);
// The prompt for value `index`: the new value, or -1 on Esc.
int64_t AskCacheValue(size_t index, uint32_t current);
bool AdvancedCacheSettings(model::CController& c);

// ---- Periodic Parity Verify ----
struct ParitySchedule {
    int interval = 0;  // days, 0 none
    int hour = 0;
    bool repair = false;
};
ParitySchedule ReadParitySchedule(uint8_t option0, uint8_t option1);
uint8_t ScheduleByte(const ParitySchedule& s);
// " 12 am " .. " 11 pm ".
std::string HourText(int hour);
// Days until the next verify: interval - (days since the epoch) modulo interval.
int DaysUntilVerify(int interval, std::time_t now);
bool PeriodicParityVerify(model::CController& c);
// The calendar time the schedule screen reckons with (tests set it).
void SetScheduleClock(std::time_t (*clock)());

// ---- Firmware Update ----
struct FirmwareGuardInput {
    bool remote = false;
    uint32_t memoryBytes = 0;
    uint32_t controllerBuild = 0;  // low 24 bits
    uint32_t processorCode = 0;
    int controllerMinor = 0;
    bool cluster = false;
    int buildNumber = 0;  // the last field of the firmware text
    bool rpUpgrade = false;
    bool adminMode = false;
};
// The message that stops an update to an image of version word `version` (24 bits), or
// empty when it may go on.
std::string FirmwareGuard(const FirmwareGuardInput& in, uint32_t version);
FirmwareGuardInput GuardInputOf(const model::CController& c);
// The typed path made absolute, '\' read as '/', split into its folder and file pattern;
// nothing when it is longer than 260 characters.
struct FirmwarePath {
    std::string folder;
    std::string pattern;
};
std::optional<FirmwarePath> SplitFirmwarePath(std::string_view typed);
bool FirmwareUpdate(model::CController& c);

// ---- Cluster channels, Remove Enclosure Config. ----
bool ClusterChannels(model::CController& c);
bool RemoveEnclosureConfig(model::CController& c);

// ---- Clear Log Buffer, Save Information ----
// The "File: " prompt preset with `preset`: the name typed, nothing for Esc or an empty one.
std::optional<std::string> AskOutputFile(const std::string& preset);
bool ClearLogBuffer(model::CController& c);
inline constexpr size_t kSaveInformationRows = 3000;
bool SaveInformation(model::CController& c);

}  // namespace textconsole::screens
