// The settings store and the cache parameter sets. A store copies the settings written
// last into the stored block (what the saved-settings read answers); a controller whose
// store needs its flash area prepared answers the store with FW_NEEDS_PREPARATION until a
// preparation record arrives, and the store after it succeeds.
#include <algorithm>

#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts.h"

namespace sim {
namespace {

// u32 0 (anything else is refused with the value).
bool ZeroWord(FirmwareCall& c) {
    if (Get32(c.data, settings_store::ZeroWordAt) == 0) return true;
    c.Fail(FW_COMMON_ERROR, Get32(c.data, settings_store::ZeroWordAt));
    return false;
}

void StoreSettings(FirmwareCall& c) {
    if (!ZeroWord(c)) return;
    SettingsStore& s = c.controller.settingsStore;
    if (s.needsPreparation && !s.prepared) return c.Fail(FW_NEEDS_PREPARATION, 0);
    if (!c.controller.settings.empty()) c.controller.savedSettings = c.controller.settings;
    s.prepared = false;
    c.changed = true;
}

void CommitSettings(FirmwareCall& c) { ZeroWord(c); }

// 44 bytes: u32 44, u32 1, u32 the driver word, u32 the flash handle.
void PrepareStore(FirmwareCall& c) {
    using namespace settings_store;
    if (Get32(c.data, PrepareLengthAt) != PrepareLength) return c.Fail(FW_COMMON_ERROR, Get32(c.data, PrepareLengthAt));
    if (Get32(c.data, PrepareOneAt) != 1) return c.Fail(FW_COMMON_ERROR, Get32(c.data, PrepareOneAt));
    c.controller.settingsStore.prepared = true;
    c.changed = true;
}

// Byte 4 names the set: 0 to 15, or 50 to 65 on a controller with a RAID capability byte.
// The first (0 or 50) is the active set.
bool SetNumber(FirmwareCall& c, uint8_t& set, bool& active) {
    set = Get8(c.data, cache_record::SetAt);
    uint8_t base = c.controller.raidFlags ? cache_record::RaidSetBase : 0;
    if (set < base || set > base + 15) {
        c.Fail(FW_COMMON_ERROR, set);
        return false;
    }
    active = set == base;
    return true;
}

// The controller's own cache parameters, which the active set holds until it is written:
// length, set, the four switches (event hits, read ahead, added flush processes, the XOR
// engine when the board has one), then the u32 tunables at 12 to 68 (times in microseconds),
// each inside the range both consoles offer for it.
std::vector<uint8_t> DefaultCacheSettings(const Controller& k) {
    namespace at = cache_record;
    std::vector<uint8_t> r(at::Size, 0);
    Put32(r, at::LengthAt, static_cast<uint32_t>(at::Size));
    Put8(r, at::SwitchesAt, 1);
    Put8(r, at::SwitchesAt + 1, 1);
    Put8(r, at::SwitchesAt + 2, 1);
    Put8(r, at::UseXorEngineAt, (k.modules & info_record::ModuleXorEngine) ? 1 : 0);
    constexpr uint32_t kTunables[] = {
        16,        // NUM_SETS
        16,        // BLOCK_SIZE (KB)
        4,         // PARITY_FRACTION
        8,         // MAX_RD_AHD_PROCS
        32,        // MIN_RD_AHD_DEPTH
        256,       // MAX_RD_AHD_DEPTH
        4,         // RD_AHD_FTR
        64,        // MAX_NUM_BLOCKS
        10,        // FLUSH_START_RATE
        5000000,   // MAX_TIME_F_STOP: 5 s
        30000000,  // MAX_AGE_DIRTY_BUF: 30 s
        10,        // FSTRAT1_THRESHOLD
        10,        // FSTRAT2_TX_LENGTH
        4,         // FSTRAT2_DCNT
        10,        // MIN_PERCENT_DIRTY
    };
    for (size_t i = 0; i < std::size(kTunables); ++i) Put32(r, at::TunablesAt + 4 * i, kTunables[i]);
    return r;
}

// A set reads as written; one never written reads as the active set with its own number;
// the active set before its first write as the controller's own parameters.
void ReadCacheSet(FirmwareCall& c) {
    uint8_t set = 0;
    bool active = false;
    if (!SetNumber(c, set, active)) return;
    const auto& sets = c.controller.settingsStore.cacheSets;
    auto own = sets.find(set);
    const std::vector<uint8_t> defaults = DefaultCacheSettings(c.controller);
    const std::vector<uint8_t>& written = !active && own != sets.end() ? own->second : c.controller.cacheSettings;
    const std::vector<uint8_t>& record = written.empty() ? defaults : written;
    if (record.size() == c.data.size()) {
        std::copy(record.begin(), record.end(), c.data.begin());
    } else {
        Zero(c.data);
        Put32(c.data, cache_record::LengthAt, static_cast<uint32_t>(c.data.size()));
    }
    Put8(c.data, cache_record::SetAt, set);
}

void WriteCacheSet(FirmwareCall& c) {
    uint8_t set = 0;
    bool active = false;
    if (!SetNumber(c, set, active)) return;
    std::vector<uint8_t> record(c.data.begin(), c.data.end());
    if (active) c.controller.cacheSettings = std::move(record);
    else c.controller.settingsStore.cacheSets[set] = std::move(record);
    c.changed = true;
}

// Back to the controller's defaults: the set forgets what was written to it.
void ResetCacheSet(FirmwareCall& c) {
    uint8_t set = 0;
    bool active = false;
    if (!SetNumber(c, set, active)) return;
    if (active) c.controller.cacheSettings.clear();
    else c.controller.settingsStore.cacheSets.erase(set);
    c.changed = true;
}

constexpr FirmwareHandler kSettingsHandlers[] = {
    {.subOpcode = 0x2C,
     .name = "store settings",
     .minLength = 4,
     .maxLength = 4,
     .address = kCtl,
     .run = StoreSettings},
    {.subOpcode = 0x2D,
     .name = "commit settings",
     .minLength = 4,
     .maxLength = 4,
     .address = kCtl,
     .run = CommitSettings},
    {.subOpcode = 0x2E,
     .name = "prepare settings store",
     .minLength = 44,
     .maxLength = 44,
     .address = kCtl,
     .run = PrepareStore},
    {.subOpcode = 0x31,
     .name = "read cache settings",
     .minLength = 72,
     .maxLength = 72,
     .address = kCtl,
     .run = ReadCacheSet},
    {.subOpcode = 0x32,
     .name = "write cache settings",
     .minLength = 72,
     .maxLength = 72,
     .address = kCtl,
     .run = WriteCacheSet},
    {.subOpcode = 0x33,
     .name = "reset cache settings",
     .minLength = 72,
     .maxLength = 72,
     .address = kCtl,
     .run = ResetCacheSet},
};

}  // namespace

std::span<const FirmwareHandler> SettingsHandlers() { return kSettingsHandlers; }

}  // namespace sim
