#include "simulator/machine/hot_plug_file.h"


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
    bool Text(const TextEntry& t, std::string& out, size_t most) {
        auto v = ParseQuoted(t.value);
        if (!v || v->size() > most) return Fail(t, "expects a quoted text of up to " + std::to_string(most) + " bytes");
        out = *v;
        return true;
    }
    bool Flag(const TextEntry& t, bool& out) {
        auto v = ParseBool(t.value);
        if (!v) return Fail(t, "expects yes or no");
        out = *v;
        return true;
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
                if (!c.hostDrives.count(d)) return r.Fail(t, "names host drive " + std::to_string(d) + " that is not there");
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

bool ReadPlugged(Reader& r, Controller& c, size_t index) {
    if (index != c.hotPlug.plugged.size()) {
        r.error = LineError(r.s.line, "plugged disks are listed in order: expected " + std::to_string(c.hotPlug.plugged.size()));
        return false;
    }
    if (index >= static_cast<size_t>(MaxPluggedDisks)) {
        r.error = LineError(r.s.line, "at most " + std::to_string(MaxPluggedDisks) + " plugged disks");
        return false;
    }
    PluggedDisk p;
    bool haveChannel = false, haveTarget = false;
    for (const TextEntry& t : r.s.entries) {
        bool ok = true;
        if (t.key == "channel") {
            if (c.channels.empty()) return r.Fail(t, "needs a controller with channels");
            ok = r.Unsigned(t, c.channels.size() - 1, p.channel);
            haveChannel = true;
        } else if (t.key == "target") {
            ok = r.Unsigned(t, 127, p.targetId);
            haveTarget = true;
        } else if (t.key == "lun") ok = r.Unsigned(t, 7, p.lun);
        else if (t.key == "vendor") ok = r.Text(t, p.vendor, 8);
        else if (t.key == "product") ok = r.Text(t, p.product, 16);
        else if (t.key == "revision") ok = r.Text(t, p.revision, 4);
        else if (t.key == "serial") ok = r.Text(t, p.serial, 16);
        else if (t.key == "capacity") ok = r.Unsigned(t, 0xFFFFFFFF, p.capacityBlocks);
        else if (t.key == "block_size") ok = r.Unsigned(t, 0xFFFF, p.blockSize);
        else return r.Unknown(t);
        if (!ok) return false;
    }
    if (!haveChannel || !haveTarget) {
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
    DeviceState& d = c.channels[*ch].devices[*pos].state;
    for (const TextEntry& t : r.s.entries) {
        bool ok = false;
        if (t.key == "present") ok = r.Flag(t, d.present);
        else if (t.key == "locked") ok = r.Flag(t, d.locked);
        else if (t.key == "surface_ran") ok = r.Flag(t, d.surfaceRan);
        else if (t.key == "removable") ok = r.Unsigned(t, 0xFF, d.removable);
        else if (t.key == "write_protected") ok = r.Flag(t, d.writeProtected);
        else if (t.key == "used_elsewhere") ok = r.Flag(t, d.usedElsewhere);
        else if (t.key == "surface_completion") ok = r.Unsigned(t, 0xFF, d.surfaceCompletion);
        else if (t.key == "surface_word") ok = r.Unsigned(t, 0xFFFFFFFF, d.surfaceWord);
        else return r.Unknown(t);
        if (!ok) return false;
    }
    return true;
}

bool ReadSettingsStore(Reader& r, Controller& c) {
    for (const TextEntry& t : r.s.entries) {
        bool ok = false;
        if (t.key == "needs_preparation") ok = r.Flag(t, c.settingsStore.needsPreparation);
        else if (t.key == "prepared") ok = r.Flag(t, c.settingsStore.prepared);
        else return r.Unknown(t);
        if (!ok) return false;
    }
    return true;
}

bool ReadCacheSetSection(Reader& r, Controller& c, const std::string& arg) {
    uint8_t base = c.raidFlags ? 50 : 0;
    auto set = ParseUnsigned(arg, 255);
    if (!set || *set <= base || *set > base + 15u) {
        r.error = LineError(r.s.line, "[cache_set] names a set from " + std::to_string(base + 1) + " to " + std::to_string(base + 15));
        return false;
    }
    bool have = false;
    for (const TextEntry& t : r.s.entries) {
        if (t.key != "record") return r.Unknown(t);
        auto bytes = ParseHexBytes(t.value, 72);
        if (!bytes || bytes->size() != 72) return r.Fail(t, "expects 72 bytes in hexadecimal");
        c.settingsStore.cacheSets[static_cast<uint8_t>(*set)] = *bytes;
        have = true;
    }
    if (!have) {
        r.error = LineError(r.s.line, "[cache_set] needs a record");
        return false;
    }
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
        error = LineError(s.line, "[" + s.name + "] needs " + std::to_string(want) + (want == 1 ? " number" : " numbers"));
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
    if (s.name == "settings_store") return ReadSettingsStore(r, *c);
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
    for (size_t i = 0; i < h.plugged.size(); ++i) {
        const PluggedDisk& p = h.plugged[i];
        t += "\n[plugged " + n + " " + std::to_string(i) + "]\n";
        kv("channel", std::to_string(p.channel));
        kv("target", std::to_string(p.targetId));
        if (p.lun) kv("lun", std::to_string(p.lun));
        kv("vendor", Quote(p.vendor));
        kv("product", Quote(p.product));
        kv("revision", Quote(p.revision));
        if (!p.serial.empty()) kv("serial", Quote(p.serial));
        kv("capacity", std::to_string(p.capacityBlocks));
        if (p.blockSize != 512) kv("block_size", std::to_string(p.blockSize));
    }
    for (size_t ch = 0; ch < c.channels.size(); ++ch) {
        for (size_t pos = 0; pos < c.channels[ch].devices.size(); ++pos) {
            const DeviceState& d = c.channels[ch].devices[pos].state;
            if (d.IsDefault()) continue;
            t += "\n[device_state " + n + " " + std::to_string(ch) + " " + std::to_string(pos) + "]\n";
            if (!d.present) kv("present", "no");
            if (d.locked) kv("locked", "yes");
            if (d.removable) kv("removable", Hex(d.removable, 2));
            if (d.writeProtected) kv("write_protected", "yes");
            if (d.usedElsewhere) kv("used_elsewhere", "yes");
            if (d.surfaceRan) kv("surface_ran", "yes");
            if (d.surfaceCompletion) kv("surface_completion", std::to_string(d.surfaceCompletion));
            if (d.surfaceWord) kv("surface_word", std::to_string(d.surfaceWord));
        }
    }
    const SettingsStore& s = c.settingsStore;
    if (s.needsPreparation || s.prepared) {
        t += "\n[settings_store " + n + "]\n";
        if (s.needsPreparation) kv("needs_preparation", "yes");
        if (s.prepared) kv("prepared", "yes");
    }
    for (const auto& [set, record] : s.cacheSets) {
        t += "\n[cache_set " + n + " " + std::to_string(set) + "]\n";
        kv("record", HexBytes(record));
    }
    return t;
}

}  // namespace sim
