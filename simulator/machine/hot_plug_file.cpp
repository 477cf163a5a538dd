/*
 * Reads and writes the hot plug, device and settings-store sections of the machine file. Each
 * section kind has a key table that serves both directions, so what one side writes the other
 * parses with the same limits. `ReadHotPlugSection` checks the number count, finds the controller
 * and hands the section to the reader for its name; `WriteHotPlugState` emits the sections in an
 * order that can be read back. The controller, with its channels, devices and host drives, must
 * already be loaded, because the readers check channel indexes, positions and drive numbers
 * against it.
 */
#include "simulator/machine/hot_plug_file.h"

#include "simulator/machine/key_table.h"

namespace sim {
namespace {

// "a:b" with a below `maxA` and b below `maxB`.
bool Pair(std::string_view w, uint64_t maxA, uint64_t maxB, uint8_t& a, uint8_t& b) {
    // Both limits are inclusive: with 3 channels the callers pass 2 and 127, so "2:127" is
    // accepted and "3:0" is not. `a` and `b` are written only when both halves parse.
    size_t colon = w.find(':');
    if (colon == std::string_view::npos) return false;
    auto x = ParseUnsigned(w.substr(0, colon), maxA), y = ParseUnsigned(w.substr(colon + 1), maxB);
    if (!x || !y) return false;
    a = static_cast<uint8_t>(*x);
    b = static_cast<uint8_t>(*y);
    return true;
}

// Replaces the contents of `out` and stops at the first bad word, so after a failure `out` holds
// the words before it. The size is tested before the push: with `most` 2, the third word fails.
template <typename T>
bool NumberList(std::string_view text, uint64_t max, size_t most, std::vector<T>& out) {
    out.clear();
    for (std::string_view w : Words(text)) {
        auto v = ParseUnsigned(w, max);
        if (!v || out.size() >= most) return false;
        out.push_back(static_cast<T>(*v));
    }
    return true;
}

using D = Digits;
using W = Written;

// Puts one space between words and none at the ends, provided no leading word is empty.
std::string Join(const std::vector<std::string>& words) {
    std::string t;
    for (const std::string& w : words) t += (t.empty() ? "" : " ") + w;
    return t;
}

// An empty list becomes nullopt, which leaves the key out of the file. `std::to_string` widens a
// `uint8_t` to int, so channel 3 is written as "3" and not as a control character.
template <typename T>
std::optional<std::string> Listed(const std::vector<T>& list) {
    std::vector<std::string> words;
    for (T v : list) words.push_back(std::to_string(v));
    if (words.empty()) return std::nullopt;
    return Join(words);
}

bool HasExpected(const HotPlugState& h) { return h.expectedChannel >= 0; }

// The keys of the hot plug state of `c`: channels and host drives are the controller's.
KeyTable<HotPlugState> HotPlugKeys(const Controller& c) {
    const size_t channels = c.channels.size();
    // The table's reader keeps this pointer into the controller, so the table must not outlive
    // `c`. Both users build it for a single call and drop it.
    const std::map<int, HostDrive>* hostDrives = &c.hostDrives;
    // In each form key the first function parses and the second writes. The parser returns nullopt
    // on success, otherwise a phrase for what was expected; the writer returns nullopt when there
    // is nothing to write.
    return {
        FormKey<HotPlugState>(
            "paused",
            [channels](std::string_view v, HotPlugState& h) -> std::optional<std::string> {
                // Without this test `channels - 1` would wrap to the largest `size_t` for a
                // controller with no channels, and nearly any number would pass.
                if (channels == 0) return "a controller with channels";
                auto n = ParseUnsigned(v, channels - 1);
                if (!n) return "a number from 0 to " + std::to_string(channels - 1);
                h.pausedChannel = static_cast<int>(*n);
                return std::nullopt;
            },
            [](const HotPlugState& h) -> std::optional<std::string> {
                if (h.pausedChannel < 0) return std::nullopt;
                return std::to_string(h.pausedChannel);
            }),
        FormKey<HotPlugState>(
            "expected",
            [channels](std::string_view v, HotPlugState& h) -> std::optional<std::string> {
                uint8_t ch = 0, id = 0;
                if (channels == 0 || !Pair(v, channels - 1, 127, ch, id)) return "channel:id";
                // Channel and id are stored together, after both have parsed; `HasExpected` looks
                // at the channel alone, since id 0 is a valid id and cannot mean "none".
                h.expectedChannel = ch;
                h.expectedId = id;
                return std::nullopt;
            },
            [](const HotPlugState& h) -> std::optional<std::string> {
                if (!HasExpected(h)) return std::nullopt;
                return std::to_string(h.expectedChannel) + ":" + std::to_string(h.expectedId);
            }),
        WrittenWhen(HasExpected,
                    NumberKey("expected_drive", &HotPlugState::expectedDrive, 254, D::Decimal, 0, W::Changed)),
        FormKey<HotPlugState>(
            "suspended_drives",
            [hostDrives](std::string_view v, HotPlugState& h) -> std::optional<std::string> {
                if (!NumberList(v, 254, 255, h.suspendedDrives)) return "host drive numbers";
                // The numeric limit alone is not enough: a number may be in range and still name
                // no host drive. The check uses the host drives as they stand when the section is
                // read, so they have to be loaded before it.
                for (uint16_t d : h.suspendedDrives)
                    if (!hostDrives->count(d))
                        return "host drive numbers ('" + std::to_string(d) + "' is no host drive of this controller)";
                return std::nullopt;
            },
            [](const HotPlugState& h) { return Listed(h.suspendedDrives); }),
        // The driver's: any bus number below 6.
        FormKey<HotPlugState>(
            "suspended_channels",
            [](std::string_view v, HotPlugState& h) -> std::optional<std::string> {
                if (!NumberList(v, MaxChannels - 1, MaxChannels, h.suspendedChannels)) return "channel indexes";
                return std::nullopt;
            },
            [](const HotPlugState& h) { return Listed(h.suspendedChannels); }),
        FormKey<HotPlugState>(
            "bypass_new",
            [channels](std::string_view v, HotPlugState& h) -> std::optional<std::string> {
                std::vector<uint8_t> list;
                if (channels == 0 || !NumberList(v, channels - 1, channels, list)) return "channel indexes";
                // The file lists channel indexes, the state keeps one bit for each: "1 3" sets
                // bits 1 and 3, giving 10. A repeated index changes nothing.
                for (uint8_t ch : list) h.bypassNew = static_cast<uint8_t>(h.bypassNew | (1u << ch));
                return std::nullopt;
            },
            [](const HotPlugState& h) -> std::optional<std::string> {
                std::vector<uint8_t> list;
                for (size_t ch = 0; ch < h.bypassed.size(); ++ch)
                    if (h.bypassNew & (1u << ch)) list.push_back(static_cast<uint8_t>(ch));
                return Listed(list);
            }),
        FormKey<HotPlugState>(
            "bypassed",
            [channels](std::string_view v, HotPlugState& h) -> std::optional<std::string> {
                for (std::string_view w : Words(v)) {
                    uint8_t ch = 0, id = 0;
                    if (channels == 0 || !Pair(w, channels - 1, 127, ch, id)) return "channel:id ...";
                    // Ids are added to the bitmaps one by one, so repeats are harmless. "1:10"
                    // sets bit 2 of byte 1 in channel 1's map, and the writer turns that bit back
                    // into "1:10".
                    IdMapSet(h.bypassed[ch], id, true);
                }
                return std::nullopt;
            },
            [](const HotPlugState& h) -> std::optional<std::string> {
                std::vector<std::string> words;
                for (size_t ch = 0; ch < h.bypassed.size(); ++ch)
                    for (unsigned id = 0; id < 128; ++id)
                        if (IdMapHas(h.bypassed[ch], id))
                            words.push_back(std::to_string(ch) + ":" + std::to_string(id));
                if (words.empty()) return std::nullopt;
                return Join(words);
            }),
    };
}

// The keys of a plugged disk on a controller of `channels` channels.
KeyTable<PluggedDisk> PluggedKeys(size_t channels) {
    // The channel's limit depends on the controller, so this table is built for each use. The
    // channel is always written, even when it is 0, because `ReadPlugged` refuses a section
    // without it.
    return {
        FormKey<PluggedDisk>(
            "channel",
            [channels](std::string_view v, PluggedDisk& p) -> std::optional<std::string> {
                if (channels == 0) return "a controller with channels";
                auto n = ParseUnsigned(v, channels - 1);
                if (!n) return "a number from 0 to " + std::to_string(channels - 1);
                p.channel = static_cast<uint8_t>(*n);
                return std::nullopt;
            },
            [](const PluggedDisk& p) -> std::optional<std::string> { return std::to_string(p.channel); }),
        NumberKey("target", &PluggedDisk::targetId, 127, D::Decimal),
        NumberKey("lun", &PluggedDisk::lun, 7, D::Decimal, 0, W::Changed),
        TextKey("vendor", &PluggedDisk::vendor, 8),
        TextKey("product", &PluggedDisk::product, 16),
        TextKey("revision", &PluggedDisk::revision, 4),
        TextKey("serial", &PluggedDisk::serial, 16, W::Changed),
        NumberKey("capacity", &PluggedDisk::capacityBlocks, 0xFFFFFFFF, D::Decimal),
        NumberKey("block_size", &PluggedDisk::blockSize, 0xFFFF, D::Decimal, 0, W::Changed),
    };
}

const KeyTable<DeviceState>& DeviceStateKeys() {
    // Nothing here depends on the controller, so one table is built on first use and shared by
    // later calls.
    static const KeyTable<DeviceState> keys = {
        YesNoKey("present", &DeviceState::present, W::Changed),
        YesNoKey("locked", &DeviceState::locked, W::Changed),
        NumberKey("removable", &DeviceState::removable, 0xFF, D::Hex, 2, W::Changed),
        YesNoKey("write_protected", &DeviceState::writeProtected, W::Changed),
        YesNoKey("used_elsewhere", &DeviceState::usedElsewhere, W::Changed),
        YesNoKey("surface_ran", &DeviceState::surfaceRan, W::Changed),
        NumberKey("surface_completion", &DeviceState::surfaceCompletion, 0xFF, D::Decimal, 0, W::Changed),
        NumberKey("surface_word", &DeviceState::surfaceWord, 0xFFFFFFFF, D::Decimal, 0, W::Changed),
    };
    return keys;
}

const KeyTable<SettingsStore>& SettingsStoreKeys() {
    static const KeyTable<SettingsStore> keys = {
        YesNoKey("needs_preparation", &SettingsStore::needsPreparation, W::Changed),
        YesNoKey("prepared", &SettingsStore::prepared, W::Changed),
    };
    return keys;
}

// A cache parameter set: its record.
struct CacheSet {
    std::vector<uint8_t> record;
};

const KeyTable<CacheSet>& CacheSetKeys() {
    static const KeyTable<CacheSet> keys = {HexBytesKey("record", &CacheSet::record, 72)};
    return keys;
}

bool ReadPlugged(const TextSection& s, Controller& c, size_t index, std::string& error) {
    // The index must equal the number of disks read so far: the first section is 0, the next 1. A
    // gap, a repeat or a swapped pair is refused, so the index in the file is also the position in
    // `plugged`.
    if (index != c.hotPlug.plugged.size()) {
        error = LineError(s.line,
                          "plugged disks are listed in order: expected " + std::to_string(c.hotPlug.plugged.size()));
        return false;
    }
    if (index >= static_cast<size_t>(MaxPluggedDisks)) {
        error = LineError(s.line, "at most " + std::to_string(MaxPluggedDisks) + " plugged disks");
        return false;
    }
    PluggedDisk p;
    if (!ReadKeySection(PluggedKeys(c.channels.size()), s, p, error)) return false;
    // Both fields default to 0, so without this test a section that omits them would quietly put a
    // disk at channel 0, id 0.
    if (!Gives(s, "channel") || !Gives(s, "target")) {
        error = LineError(s.line, "[plugged] needs a channel and a target");
        return false;
    }
    c.hotPlug.plugged.push_back(p);
    return true;
}

bool ReadDeviceState(const TextSection& s, Controller& c, const std::vector<std::string>& args, std::string& error) {
    auto ch = ParseUnsigned(args[1], MaxChannels - 1), pos = ParseUnsigned(args[2], MaxPositions - 1);
    // The order matters: both numbers must have parsed before they are used, and the channel must
    // exist before its device list is measured.
    if (!ch || !pos || *ch >= c.channels.size() || *pos >= c.channels[*ch].devices.size()) {
        error = LineError(s.line, "[device_state] names no device of the controller");
        return false;
    }
    // Fills the device's state in place, so the keys the section leaves out keep the values
    // already there.
    return ReadKeySection(DeviceStateKeys(), s, c.channels[*ch].devices[*pos].state, error);
}

bool ReadCacheSetSection(const TextSection& s, Controller& c, const std::string& arg, std::string& error) {
    // Set numbers run over 15 values above the base: 1 to 15 without `raidFlags`, 51 to 65 with
    // it. The stored map key includes the offset.
    uint8_t base = c.raidFlags ? 50 : 0;
    auto set = ParseUnsigned(arg, 255);
    if (!set || *set <= base || *set > base + 15u) {
        error = LineError(
            s.line, "[cache_set] names a set from " + std::to_string(base + 1) + " to " + std::to_string(base + 15));
        return false;
    }
    CacheSet cs;
    if (!ReadKeySection(CacheSetKeys(), s, cs, error)) return false;
    // A section without the key parses without error and leaves the record empty, so its absence
    // is caught here.
    if (cs.record.empty()) {
        error = LineError(s.line, "[cache_set] needs a record");
        return false;
    }
    c.settingsStore.cacheSets[static_cast<uint8_t>(*set)] = std::move(cs.record);
    return true;
}

}  // namespace

// These names must stay in step with the dispatch in `ReadHotPlugSection`, which treats a name it
// does not test for as [plugged]; callers should ask here first.
bool IsHotPlugSection(std::string_view name) {
    return name == "hot_plug" || name == "plugged" || name == "device_state" || name == "settings_store" ||
           name == "cache_set";
}

bool ReadHotPlugSection(const TextSection& s, Machine& m, std::string& error) {
    // Counts the numbers after the section name: controller, channel and position for a device
    // state, two for a plugged disk or cache set, otherwise the controller alone. Passing this
    // check is what allows `args[1]` and `args[2]` to be used below.
    size_t want = s.name == "device_state" ? 3 : (s.name == "plugged" || s.name == "cache_set") ? 2 : 1;
    if (s.args.size() != want) {
        error =
            LineError(s.line, "[" + s.name + "] needs " + std::to_string(want) + (want == 1 ? " number" : " numbers"));
        return false;
    }
    auto number = ParseUnsigned(s.args[0], MaxControllers - 1);
    Controller* c = number ? m.Find(static_cast<int>(*number)) : nullptr;
    if (!c) {
        error = LineError(s.line, "[" + s.name + "] of controller " + s.args[0] + " before its [controller] section");
        return false;
    }
    if (s.name == "hot_plug") return ReadKeySection(HotPlugKeys(*c), s, c->hotPlug, error);
    if (s.name == "device_state") return ReadDeviceState(s, *c, s.args, error);
    if (s.name == "settings_store") return ReadKeySection(SettingsStoreKeys(), s, c->settingsStore, error);
    if (s.name == "cache_set") return ReadCacheSetSection(s, *c, s.args[1], error);
    // The limit lets index 32 through, one past the last usable one, so that a 33rd disk gets the
    // "at most 32" message from `ReadPlugged`.
    auto index = ParseUnsigned(s.args[1], MaxPluggedDisks);
    if (!index) {
        error = LineError(s.line, "[plugged] expects a disk number");
        return false;
    }
    return ReadPlugged(s, *c, static_cast<size_t>(*index), error);
}

std::string WriteHotPlugState(int controller, const Controller& c) {
    std::string t;
    std::string n = std::to_string(controller);
    const HotPlugState& h = c.hotPlug;
    // Written only where some key is.
    if (const std::string keys = WriteKeys(HotPlugKeys(c), h); !keys.empty()) t += "\n[hot_plug " + n + "]\n" + keys;
    // Numbering by list position gives the unbroken 0, 1, ... that `ReadPlugged` insists on.
    for (size_t i = 0; i < h.plugged.size(); ++i)
        t += WriteKeySection("plugged " + n + " " + std::to_string(i), PluggedKeys(c.channels.size()), h.plugged[i]);
    for (size_t ch = 0; ch < c.channels.size(); ++ch) {
        for (size_t pos = 0; pos < c.channels[ch].devices.size(); ++pos) {
            const DeviceState& d = c.channels[ch].devices[pos].state;
            // A device in its default state gets no section; reading the file back leaves its
            // state at the defaults.
            if (d.IsDefault()) continue;
            t += WriteKeySection("device_state " + n + " " + std::to_string(ch) + " " + std::to_string(pos),
                                 DeviceStateKeys(), d);
        }
    }
    const SettingsStore& s = c.settingsStore;
    // Cache sets do not count here, because each has a section of its own below and needs no
    // [settings_store].
    if (s.needsPreparation || s.prepared) t += WriteKeySection("settings_store " + n, SettingsStoreKeys(), s);
    for (const auto& [set, record] : s.cacheSets)
        t += WriteKeySection("cache_set " + n + " " + std::to_string(set), CacheSetKeys(), CacheSet{record});
    return t;
}

}  // namespace sim
