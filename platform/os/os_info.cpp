/*
 * Answers queries for version, memory, processor and computer name from Linux calls, then lays the
 * values of the machine directory's "os" file over them. Each query starts with LoadOverride,
 * which returns a set of optional values; an absent one leaves the Linux value alone. Parsing is
 * all or nothing, so a bad file gives an empty set and a reason in g_error. One cache guarded by a
 * mutex holds the last reading. The queries that return bool build a local result and copy it out
 * last, so a failed one leaves the caller's structure unchanged.
 */
#include "platform/os/os_info.h"

#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <algorithm>
#include <charconv>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"

namespace platform::os {
namespace {

using platform::machine::Trim;

constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxLine = 256;

// An empty optional means the file did not set the key, so 0 remains usable as an override. The
// limits in ParseOverride make the later casts to narrower types lossless.
struct Override {
    std::optional<Platform> platform;
    std::optional<uint64_t> major, minor, build, memoryKb, processors, architecture, type, level, revision;
    std::optional<std::string> computerName;
    bool failVersion = false, failMemory = false, failProcessor = false;
};

// Guards g_error, a single value for the whole process: it tells of the latest LoadOverride in any
// thread.
std::mutex g_errorMutex;
std::string g_error;

void SetError(std::string e) {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    g_error = std::move(e);
}

// The whole text must be a number: from_chars takes no sign for an unsigned type and skips no
// blanks, so "-1" is refused. "0x10" gives 16; a bare "0x" is read as decimal, stops at the x and
// is refused. A value beyond 64 bits shows up in ec.
std::optional<uint64_t> Number(std::string_view s, uint64_t max) {
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v > max) return std::nullopt;
    return v;
}

// Parses the whole file; nullopt (with `error`) when any line is wrong.
std::optional<Override> ParseOverride(std::string_view text, const std::string& file, std::string& error) {
    Override o;
    // A field may be stored before its check is complete, as with processors = 0. No query sees
    // it, because one refused value discards the whole Override.
    const auto take = [&o](std::string_view key, std::string_view value, std::string& why) {
        auto num = [&](std::optional<uint64_t>& field, uint64_t max) -> bool {
            field = Number(value, max);
            return field.has_value();
        };
        bool ok;
        if (key == "platform") {
            ok = true;
            if (value == "nt") o.platform = Platform::WindowsNT;
            else if (value == "9x") o.platform = Platform::Windows9x;
            else if (value == "win32s") o.platform = Platform::Win32s;
            else ok = false;
        } else if (key == "major") ok = num(o.major, 0xFFFFFFFF);
        else if (key == "minor") ok = num(o.minor, 0xFFFFFFFF);
        else if (key == "build") ok = num(o.build, 0xFFFFFFFF);
        else if (key == "memory_kb") ok = num(o.memoryKb, uint64_t{1} << 44);
        else if (key == "processors") ok = num(o.processors, 1024) && *o.processors > 0;
        else if (key == "architecture") ok = num(o.architecture, 0xFFFF);
        else if (key == "type") ok = num(o.type, 0xFFFFFFFF);
        else if (key == "level") ok = num(o.level, 0xFFFF);
        else if (key == "revision") ok = num(o.revision, 0xFFFF);
        else if (key == "computer_name") {
            // An overlong name is refused here, whereas GetComputerName cuts an overlong host
            // name.
            ok = !value.empty() && value.size() <= kMaxComputerNameChars;
            o.computerName = std::string(value);
        } else if (key == "fail") {
            ok = true;
            size_t p = 0;
            // With <= an empty value still gets one pass and counts as an empty list. "memory,
            // processor" yields "memory" and, once trimmed, "processor"; "version," is refused for
            // its empty last item.
            while (ok && p <= value.size()) {
                size_t q = value.find(',', p);
                if (q == std::string_view::npos) q = value.size();
                std::string_view item = Trim(value.substr(p, q - p));
                if (item == "version") o.failVersion = true;
                else if (item == "memory") o.failMemory = true;
                else if (item == "processor") o.failProcessor = true;
                else if (!(item.empty() && value.empty())) ok = false;
                // After the last item q is value.size(), so p passes the end and the loop stops.
                p = q + 1;
            }
        } else {
            why = "unknown key '" + std::string(key) + "'";
            return false;
        }
        if (!ok) why = "bad value '" + std::string(value) + "' for " + std::string(key);
        return ok;
    };
    if (!platform::machine::ReadKeyValues(text, take, error, kMaxLine)) {
        error = file + ": " + error;
        return std::nullopt;
    }
    return o;
}

// What identifies one version of the file: a replaced file has another inode, and a file
// written in place another size or time.
struct FileIdentity {
    // The path is part of the identity because the machine directory can change while the program
    // runs.
    std::string path;
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The file system stamps times from a clock that moves in ticks, so a write soon after a read
// may leave size and time as they were. A read is reused only when the file had not changed
// for this long before it.
constexpr int64_t kSettledNs = 100'000'000;

// The last reading of the file. Every query consults it, and a file changes rarely: it is
// read and parsed again only when its identity differs.
struct OverrideCache {
    std::mutex mutex;
    std::optional<FileIdentity> identity;  // empty when the last reading may not be reused
    Override value;
    std::string error;
};

OverrideCache& Cache() {
    static OverrideCache cache;
    return cache;
}

// Gives an empty Override both when the file cannot be read and when it does not parse; only
// `error` tells these from a file that sets nothing.
Override ReadOverride(const std::filesystem::path& path, std::string& error) {
    auto text = platform::machine::ReadWholeFile(path, kMaxFileBytes, &error);
    if (!text) return {};
    error.clear();
    return ParseOverride(*text, path.string(), error).value_or(Override{});
}

// The identity is taken before the file is read. If the file changes in between, the new text is
// stored under the old identity, and the next query sees a difference and reads again. The cache
// lock is not held while reading, so two threads may both read; the last to finish fills the
// cache.
Override LoadOverride() {
    auto path = platform::machine::MachinePath("os");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        SetError({});
        return {};
    }
    FileIdentity id{
        path.string(),          st.st_dev, st.st_ino, static_cast<uint64_t>(st.st_size), Nanoseconds(st.st_mtim),
        Nanoseconds(st.st_ctim)};
    OverrideCache& cache = Cache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.identity == id) {
            // The reason has to be set again on a cache hit, since a query on another machine
            // directory may have replaced it.
            SetError(cache.error);
            return cache.value;
        }
    }
    // Taken before the read, so that the time spent reading cannot make a fresh file look settled.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::string error;
    Override o = ReadOverride(path, error);
    SetError(error);
    // The later of the two times counts, as a program can set the modification time back but the
    // change time still moves. A file changed 40 ms ago is read again by the next query; one
    // changed 150 ms ago is not. A time in the future gives a negative difference and is never
    // settled.
    const bool settled = Nanoseconds(now) - std::max(id.mtimeNs, id.ctimeNs) > kSettledNs;
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.identity = settled ? std::optional<FileIdentity>(std::move(id)) : std::nullopt;
    cache.value = o;
    cache.error = std::move(error);
    return o;
}

// "6.1.0-13-amd64" -> 6, 1, 0
void KernelVersion(OsVersion& v) {
    struct utsname u {};
    // On failure the defaults of OsVersion stay: 5.0, build 2195.
    if (::uname(&u) != 0) return;
    std::string_view r(u.release);
    uint32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && !r.empty(); ++i) {
        auto [p, ec] = std::from_chars(r.data(), r.data() + r.size(), parts[i]);
        if (ec != std::errc()) break;
        r.remove_prefix(static_cast<size_t>(p - r.data()));
        // A release such as "6.1-rc1" ends here after two parts and leaves the third 0.
        if (r.empty() || r[0] != '.') break;
        r.remove_prefix(1);
    }
    v.major = parts[0];
    v.minor = parts[1];
    v.build = parts[2];
}

// x86 "cpu family", "model" and "stepping" from /proc/cpuinfo.
void ReadCpuInfo(ProcessorInfo& p) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    int family = -1, model = -1, stepping = -1;
    // The first value found for each key is kept, so the first processor stands for all, and the
    // line limit bounds the work on machines with many.
    for (int n = 0; n < 64 && std::getline(in, line); ++n) {
        std::string_view l(line);
        size_t colon = l.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = Trim(l.substr(0, colon));
        auto value = Number(Trim(l.substr(colon + 1)), 0xFFFF);
        if (!value) continue;
        if (key == "cpu family" && family < 0) family = static_cast<int>(*value);
        else if (key == "model" && model < 0) model = static_cast<int>(*value);
        else if (key == "stepping" && stepping < 0) stepping = static_cast<int>(*value);
    }
    if (family >= 0) p.level = static_cast<uint16_t>(family);
    // Model 158 (0x9E) with stepping 10 gives 0x9E0A. Unless both were found, the revision stays
    // 0.
    if (model >= 0 && stepping >= 0) p.revision = static_cast<uint16_t>(((model & 0xFF) << 8) | (stepping & 0xFF));
}

// The processor does not change while the program runs: read once.
void CpuInfo(ProcessorInfo& p) {
    static const ProcessorInfo read = [] {
        ProcessorInfo r;
        ReadCpuInfo(r);
        return r;
    }();
    // Only these two are copied, so the architecture and type the caller has set survive.
    p.level = read.level;
    p.revision = read.revision;
}

}  // namespace

bool CheckMachineDirectory(std::string& error) {
    if (!platform::machine::CheckMachineRoot(error)) return false;
    // Called for the reason it leaves in g_error; the values are not needed.
    LoadOverride();
    error = OverrideFileError();
    return error.empty();
}

std::string OverrideFileError() {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    return g_error;
}

std::string GetComputerName() {
    Override o = LoadOverride();
    std::string name;
    if (o.computerName) {
        name = *o.computerName;
    } else {
        // One byte is held back as a terminator, since gethostname need not end a shortened name
        // with a zero.
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0) name = host;
    }
    // Control characters never reach a header or a protocol line.
    std::string clean;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
    // Cut after the removal, so control characters do not use up the limit.
    if (clean.size() > kMaxComputerNameChars) clean.resize(kMaxComputerNameChars);
    return clean;
}

bool GetOsVersion(OsVersion& out) {
    Override o = LoadOverride();
    if (o.failVersion) return false;
    OsVersion v;
    v.platform = Platform::WindowsNT;
    KernelVersion(v);
    if (o.platform) v.platform = *o.platform;
    if (o.major) v.major = static_cast<uint32_t>(*o.major);
    if (o.minor) v.minor = static_cast<uint32_t>(*o.minor);
    if (o.build) v.build = static_cast<uint32_t>(*o.build);
    out = v;
    return true;
}

bool GetMemoryStatus(MemoryStatus& out) {
    Override o = LoadOverride();
    if (o.failMemory) return false;
    MemoryStatus m;
    if (o.memoryKb) {
        // At most 2^44 was accepted, so the product is at most 2^54 and fits.
        m.totalPhysicalBytes = *o.memoryKb * 1024;
    } else {
        struct sysinfo si {};
        if (::sysinfo(&si) != 0) return false;
        // totalram counts units of mem_unit bytes. Widening it first keeps the product in 64 bits
        // even where unsigned long has 32.
        m.totalPhysicalBytes = static_cast<uint64_t>(si.totalram) * si.mem_unit;
    }
    out = m;
    return true;
}

bool GetProcessorInfo(ProcessorInfo& out) {
    Override o = LoadOverride();
    if (o.failProcessor) return false;
    ProcessorInfo p;
    struct utsname u {};
    std::string_view machine = ::uname(&u) == 0 ? std::string_view(u.machine) : std::string_view();
    // The second form matches i386 through i686.
    bool x86 = machine == "x86_64" || (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86");
    if (x86) {
        p.architecture = 0;
        p.processorType = 586;
        CpuInfo(p);
    } else {
        p.architecture = 0xFFFF;  // the operating system's "unknown"
    }
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    p.processorCount = n > 0 ? static_cast<uint32_t>(n) : 1;
    // Overrides come last, so they also apply on a machine that is not x86.
    if (o.architecture) p.architecture = static_cast<uint16_t>(*o.architecture);
    if (o.type) p.processorType = static_cast<uint32_t>(*o.type);
    if (o.level) p.level = static_cast<uint16_t>(*o.level);
    if (o.revision) p.revision = static_cast<uint16_t>(*o.revision);
    if (o.processors) p.processorCount = static_cast<uint32_t>(*o.processors);
    out = p;
    return true;
}

}  // namespace platform::os
