#include "simulator/machine/hot_plug_file.h"

#include "simulator/machine/key_table.h"

namespace sim {
namespace {

// "a:b" with a below `maxA` and b below `maxB`.
bool Pair(std::string_view w, uint64_t maxA, uint64_t maxB, uint8_t& a, uint8_t& b) {
    size_t colon = w.find(':');
    if (colon == std::string_view::npos) return false;
    auto x = ParseUnsigned(w.substr(0, colon), maxA), y = ParseUnsigned(w.substr(colon + 1), maxB);
    if (!x || !y) return false;
    a = static_cast<uint8_t>(*x);
    b = static_cast<uint8_t>(*y);
    return true;
}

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

struct Reader {
    const TextSection& s;
    std::string& error;

    bool Fail(const TextEntry& t, const std::string& what) {
        error = LineError(t.line, "'" + t.key + "' " + what + ", not '" + t.value + "'");
        return false;
    }
    bool Unknown(const TextEntry& t) {
        error = LineError(t.line, "unknown key '" + t.key + "' in [" + s.name + "]");
        return false;
    }
    template <typename T>
    bool Unsigned(const TextEntry& t, uint64_t max, T& out) {
        auto v = ParseUnsigned(t.value, max);
        if (!v) return Fail(t, "expects a number from 0 to " + std::to_string(max));
        out = static_cast<T>(*v);
        return true;
    }
};

bool ReadHotPlug(Reader& r, Controller& c) {
    HotPlugState& h = c.hotPlug;
    size_t channels = c.channels.size();
    for (const TextEntry& t : r.s.entries) {
        if (t.key == "paused") {
            if (channels == 0) return r.Fail(t, "needs a controller with channels");
            if (!r.Unsigned(t, channels - 1, h.pausedChannel)) return false;
        } else if (t.key == "expected") {
            uint8_t ch = 0, id = 0;
            if (!Pair(t.value, channels ? channels - 1 : 0, 127, ch, id) || channels == 0)
                return r.Fail(t, "expects channel:id");
            h.expectedChannel = ch;
            h.expectedId = id;
        } else if (t.key == "expected_drive") {
            if (!r.Unsigned(t, 254, h.expectedDrive)) return false;
        } else if (t.key == "suspended_drives") {
            if (!NumberList(t.value, 254, 255, h.suspendedDrives)) return r.Fail(t, "expects host drive numbers");
            for (uint16_t d : h.suspendedDrives)
                if (!c.hostDrives.count(d))
                    return r.Fail(t, "names host drive " + std::to_string(d) + " that is not there");
        } else if (t.key == "suspended_channels" || t.key == "bypass_new") {
            std::vector<uint8_t> list;
            bool held = t.key == "suspended_channels";  // the driver's: any bus number below 6
            size_t limit = held ? MaxChannels : channels;
            if (limit == 0 || !NumberList(t.value, limit - 1, limit, list)) return r.Fail(t, "expects channel indexes");
            if (held) {
                h.suspendedChannels = list;
            } else {
                for (uint8_t ch : list) h.bypassNew = static_cast<uint8_t>(h.bypassNew | (1u << ch));
            }
        } else if (t.key == "bypassed") {
            for (std::string_view w : Words(t.value)) {
                uint8_t ch = 0, id = 0;
                if (channels == 0 || !Pair(w, channels - 1, 127, ch, id)) return r.Fail(t, "expects channel:id ...");
                IdMapSet(h.bypassed[ch], id, true);
            }
        } else {
            return r.Unknown(t);
        }
    }
    return true;
}

using D = Digits;
using W = Written;

// The keys of a plugged disk on a controller of `channels` channels.
KeyTable<PluggedDisk> PluggedKeys(size_t channels) {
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

bool ReadPlugged(Reader& r, Controller& c, size_t index) {
    if (index != c.hotPlug.plugged.size()) {
        r.error = LineError(r.s.line,
                            "plugged disks are listed in order: expected " + std::to_string(c.hotPlug.plugged.size()));
        return false;
    }
    if (index >= static_cast<size_t>(MaxPluggedDisks)) {
        r.error = LineError(r.s.line, "at most " + std::to_string(MaxPluggedDisks) + " plugged disks");
        return false;
    }
    PluggedDisk p;
    if (!ReadKeySection(PluggedKeys(c.channels.size()), r.s, p, r.error)) return false;
    if (!Gives(r.s, "channel") || !Gives(r.s, "target")) {
        r.error = LineError(r.s.line, "[plugged] needs a channel and a target");
        return false;
    }
    c.hotPlug.plugged.push_back(p);
    return true;
}

bool ReadDeviceState(Reader& r, Controller& c, const std::vector<std::string>& args) {
    auto ch = ParseUnsigned(args[1], MaxChannels - 1), pos = ParseUnsigned(args[2], MaxPositions - 1);
    if (!ch || !pos || *ch >= c.channels.size() || *pos >= c.channels[*ch].devices.size()) {
        r.error = LineError(r.s.line, "[device_state] names no device of the controller");
        return false;
    }
    return ReadKeySection(DeviceStateKeys(), r.s, c.channels[*ch].devices[*pos].state, r.error);
}

bool ReadCacheSetSection(Reader& r, Controller& c, const std::string& arg) {
    uint8_t base = c.raidFlags ? 50 : 0;
    auto set = ParseUnsigned(arg, 255);
    if (!set || *set <= base || *set > base + 15u) {
        r.error = LineError(
            r.s.line, "[cache_set] names a set from " + std::to_string(base + 1) + " to " + std::to_string(base + 15));
        return false;
    }
    CacheSet cs;
    if (!ReadKeySection(CacheSetKeys(), r.s, cs, r.error)) return false;
    if (cs.record.empty()) {
        r.error = LineError(r.s.line, "[cache_set] needs a record");
        return false;
    }
    c.settingsStore.cacheSets[static_cast<uint8_t>(*set)] = std::move(cs.record);
    return true;
}

std::string Join(const std::vector<std::string>& words) {
    std::string t;
    for (const std::string& w : words) t += (t.empty() ? "" : " ") + w;
    return t;
}

}  // namespace

bool IsHotPlugSection(std::string_view name) {
    return name == "hot_plug" || name == "plugged" || name == "device_state" || name == "settings_store" ||
           name == "cache_set";
}

bool ReadHotPlugSection(const TextSection& s, Machine& m, std::string& error) {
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
    Reader r{s, error};
    if (s.name == "hot_plug") return ReadHotPlug(r, *c);
    if (s.name == "device_state") return ReadDeviceState(r, *c, s.args);
    if (s.name == "settings_store") return ReadKeySection(SettingsStoreKeys(), s, c->settingsStore, error);
    if (s.name == "cache_set") return ReadCacheSetSection(r, *c, s.args[1]);
    auto index = ParseUnsigned(s.args[1], MaxPluggedDisks);
    if (!index) {
        error = LineError(s.line, "[plugged] expects a disk number");
        return false;
    }
    return ReadPlugged(r, *c, static_cast<size_t>(*index));
}

std::string WriteHotPlugState(int controller, const Controller& c) {
    std::string t;
    std::string n = std::to_string(controller);
    auto kv = [&](const char* key, const std::string& value) { t += std::string(key) + " = " + value + "\n"; };
    const HotPlugState& h = c.hotPlug;
    std::vector<std::string> bypassNew, bypassed;
    for (size_t ch = 0; ch < h.bypassed.size(); ++ch) {
        if (h.bypassNew & (1u << ch)) bypassNew.push_back(std::to_string(ch));
        for (unsigned id = 0; id < 128; ++id)
            if (IdMapHas(h.bypassed[ch], id)) bypassed.push_back(std::to_string(ch) + ":" + std::to_string(id));
    }
    bool expected = h.expectedChannel >= 0;
    if (!h.Idle() || expected || !bypassNew.empty() || !bypassed.empty()) {
        t += "\n[hot_plug " + n + "]\n";
        if (h.pausedChannel >= 0) kv("paused", std::to_string(h.pausedChannel));
        if (expected) kv("expected", std::to_string(h.expectedChannel) + ":" + std::to_string(h.expectedId));
        if (expected && h.expectedDrive >= 0) kv("expected_drive", std::to_string(h.expectedDrive));
        std::vector<std::string> words;
        for (uint16_t d : h.suspendedDrives) words.push_back(std::to_string(d));
        if (!words.empty()) kv("suspended_drives", Join(words));
        words.clear();
        for (uint8_t ch : h.suspendedChannels) words.push_back(std::to_string(ch));
        if (!words.empty()) kv("suspended_channels", Join(words));
        if (!bypassNew.empty()) kv("bypass_new", Join(bypassNew));
        if (!bypassed.empty()) kv("bypassed", Join(bypassed));
    }
    for (size_t i = 0; i < h.plugged.size(); ++i)
        t += WriteKeySection("plugged " + n + " " + std::to_string(i), PluggedKeys(c.channels.size()), h.plugged[i]);
    for (size_t ch = 0; ch < c.channels.size(); ++ch) {
        for (size_t pos = 0; pos < c.channels[ch].devices.size(); ++pos) {
            const DeviceState& d = c.channels[ch].devices[pos].state;
            if (d.IsDefault()) continue;
            t += WriteKeySection("device_state " + n + " " + std::to_string(ch) + " " + std::to_string(pos),
                                 DeviceStateKeys(), d);
        }
    }
    const SettingsStore& s = c.settingsStore;
    if (s.needsPreparation || s.prepared) t += WriteKeySection("settings_store " + n, SettingsStoreKeys(), s);
    for (const auto& [set, record] : s.cacheSets)
        t += WriteKeySection("cache_set " + n + " " + std::to_string(set), CacheSetKeys(), CacheSet{record});
    return t;
}

}  // namespace sim
