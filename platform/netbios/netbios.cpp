/*
 * Builds the machine's single adapter from its settings and hands it the commands given to
 * Netbios; also converts between text and 16-byte names. On the first call Netbios loads the
 * settings file, ParseAdapterSettings lays its keys over the defaults, and the adapter made from
 * the result takes this and later commands.
 */
#include "platform/netbios/netbios.h"

#include <unistd.h>

#include <memory>
#include <mutex>

#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"
#include "platform/netbios/adapter.h"

namespace platform::netbios {

namespace {

constexpr size_t kMaxSettingsBytes = 4096;
constexpr size_t kMaxComputerName = 15;

std::string HostComputerName() {
    char name[256] = {};
    // The last byte is never offered to gethostname, so even a cut name ends in a zero.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "RAIDSERVER";
    std::string n(name);
    if (auto dot = n.find('.'); dot != std::string::npos) n.resize(dot);
    for (char& c : n) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return n.substr(0, kMaxComputerName);
}

bool ValidComputerName(std::string_view n) {
    if (n.empty() || n.size() > kMaxComputerName) return false;
    for (char c : n)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

}  // namespace

NetbiosName MakeName(std::string_view text, uint8_t suffix) {
    NetbiosName n;
    n.fill(' ');
    // A blank suffix is the same as padding, so text may then fill all 16 bytes; any other suffix
    // keeps the last byte for itself. "AB" with suffix 0 gives AB, 13 blanks and a zero.
    const size_t room = suffix == ' ' ? NCBNAMSZ : NCBNAMSZ - 1;
    for (size_t i = 0; i < text.size() && i < room; ++i) n[i] = static_cast<uint8_t>(text[i]);
    if (suffix != ' ') n[NCBNAMSZ - 1] = suffix;
    return n;
}

// Trims blanks and zeros from the end only, so a suffix of another value stays, with the padding
// before it.
std::string NameText(const NetbiosName& name) {
    std::string t(name.begin(), name.end());
    while (!t.empty() && (t.back() == ' ' || t.back() == 0)) t.pop_back();
    return t;
}

std::optional<AdapterSettings> ParseAdapterSettings(std::string_view text, std::string& error) {
    AdapterSettings s;
    // Defaults go in first and the keys that appear replace them, so empty text yields a complete
    // set.
    s.segment = platform::machine::MachinePath("netbios-segment");
    s.computer = HostComputerName();
    const auto take = [&s](std::string_view key, std::string_view valueText, std::string& why) {
        const std::string value(valueText);
        if (key == "segment") {
            if (value.empty() || value[0] != '/') why = "the segment must be an absolute directory";
            s.segment = value;
        } else if (key == "address") {
            const auto address = platform::machine::LoopbackAddress(value);
            if (!address) why = "the address must be a loopback address (127.x.y.z)";
            s.address = address.value_or(s.address);
        } else if (key == "computer") {
            if (!ValidComputerName(value)) why = "a computer name has 1 to 15 letters, digits, '-' or '_'";
            s.computer = value;
        } else {
            why = "unknown key '" + std::string(key) + "'";
        }
        return why.empty();
    };
    if (!platform::machine::ReadKeyValues(text, take, error)) {
        error = "netbios " + error;
        return std::nullopt;
    }
    return s;
}

std::optional<AdapterSettings> LoadAdapterSettings(std::string& error) {
    const auto path = platform::machine::MachinePath("netbios");
    std::error_code ec;
    // A missing file is no error: parsing empty text gives the defaults.
    if (!std::filesystem::exists(path, ec)) return ParseAdapterSettings({}, error);
    auto text = platform::machine::ReadWholeFile(path, kMaxSettingsBytes, &error);
    if (!text) return std::nullopt;
    return ParseAdapterSettings(*text, error);
}

uint8_t Netbios(NCB& ncb) {
    // The machine's one adapter, made on first use and kept for the process.
    static std::mutex mutex;
    static std::unique_ptr<Adapter> adapter;
    Adapter* a;
    {
        std::lock_guard lock(mutex);
        if (!adapter) {
            std::string error;
            auto settings = LoadAdapterSettings(error);
            // The adapter stays unset on failure, so the next call reads the settings again. The
            // error text ends here; the caller sees just the code.
            if (!settings) return ncb.retcode = NRC_BRIDGE;
            adapter = std::make_unique<Adapter>(*settings);
        }
        a = adapter.get();
    }
    // Submitted outside the lock, so a command that waits does not hold up other threads. The
    // pointer stays good because the adapter is not replaced once set.
    return a->Submit(ncb);
}

}  // namespace platform::netbios
