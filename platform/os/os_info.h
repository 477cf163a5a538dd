#pragma once
// Stand-in for the operating-system queries the suite makes: version and platform,
// physical memory, processors. Values come from Linux unless the machine directory's
// "os" file overrides them (samples and tests use that to be deterministic, or to be a
// Windows 9x machine).

#include <cstdint>
#include <string>

namespace platform::os {

enum class Platform : uint8_t { Win32s = 0, Windows9x = 1, WindowsNT = 2 };

struct OsVersion {
    Platform platform = Platform::WindowsNT;
    uint32_t major = 5;
    uint32_t minor = 0;
    uint32_t build = 2195;
};

struct MemoryStatus {
    uint64_t totalPhysicalBytes = 0;
};

struct ProcessorInfo {
    uint16_t architecture = 0;   // 0 x86, 1 MIPS, 2 Alpha, 3 PowerPC (the operating system's numbering)
    uint32_t processorType = 0;  // e.g. 586
    uint16_t level = 0;          // e.g. 6; 0 when the system does not report it
    uint16_t revision = 0;       // model in the high byte, stepping in the low byte
    uint32_t processorCount = 1;
};

// False when the version query fails (the override file can ask for that).
bool GetOsVersion(OsVersion& out);
bool GetMemoryStatus(MemoryStatus& out);
bool GetProcessorInfo(ProcessorInfo& out);

// The computer's name: the override file's computer_name, else the host name; control
// characters removed, at most kMaxComputerNameChars. Empty when neither is known.
inline constexpr size_t kMaxComputerNameChars = 63;
std::string GetComputerName();

// The override file is the machine directory's "os", one `key = value` a line ('#' starts a
// comment): platform (nt, 9x or win32s), major, minor, build, memory_kb, processors,
// architecture, type, level, revision, computer_name, and fail (a comma list of version, memory and
// processor: those queries fail). Keys it leaves out keep the Linux values. A file that
// cannot be read as a whole (unknown key, bad value, too large) is ignored altogether.
// Queries come often (every device open asks for the platform), so the file is read and
// parsed again only when it may have changed: another inode, size or time.

// What is wrong with the override file the last query ignored ("PATH: line N: ..."); empty when sound or missing.
std::string OverrideFileError();

// Whether a program can run on this machine directory: the directory is usable and its
// override file, when there is one, is sound. When not, `error` says which and why, for the
// program to show before it exits.
bool CheckMachineDirectory(std::string& error);

}  // namespace platform::os
