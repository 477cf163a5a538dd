/*
 * Tests the operating-system queries against a temporary machine directory whose "os" file each
 * test writes as it needs. The first tests cover values: Linux ones without a file, overridden
 * ones, requested failures and malformed files. The later ones change the file between queries and
 * check that the next query follows it. Expected Linux values are asked of the system during the
 * test, so the tests do not depend on the host.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "platform/os/os_info.h"

namespace {

using namespace platform::os;

// Each test gets its own root_, so no "os" file exists until WriteOs is called.
class OsInfoTest : public ::testing::Test {
protected:
    void WriteOs(const std::string& text) {
        ASSERT_TRUE(platform::machine::WriteFileAtomic(root_.Path() / "os", text));
    }
    platform::machine::ScopedMachineRoot root_;
};

TEST_F(OsInfoTest, MissingFileGivesLinuxValues) {
    OsVersion v;
    ASSERT_TRUE(GetOsVersion(v));
    EXPECT_EQ(v.platform, Platform::WindowsNT);
    MemoryStatus m;
    ASSERT_TRUE(GetMemoryStatus(m));
    // Only a lower bound of 16 MiB, as the real size depends on the host.
    EXPECT_GT(m.totalPhysicalBytes, 16u << 20);
    ProcessorInfo p;
    ASSERT_TRUE(GetProcessorInfo(p));
    EXPECT_EQ(p.processorCount, static_cast<uint32_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(p.architecture, 0);
    EXPECT_EQ(p.processorType, 586u);
    // The default level is 0, so a larger value shows that /proc/cpuinfo was read.
    EXPECT_GT(p.level, 0);
#endif
    EXPECT_EQ(OverrideFileError(), "");
}

// Uses values that differ from the defaults, so a key that was dropped would show. The revision
// also covers hexadecimal input.
TEST_F(OsInfoTest, EveryKeyOverrides) {
    WriteOs(
        "# a Windows 98 machine\nplatform = 9x\nmajor = 4\nminor = 10\nbuild = 2222\nmemory_kb = 131072\n"
        "processors = 3\narchitecture = 2\ntype = 21064\nlevel = 7\nrevision = 0x0A03\n");
    OsVersion v;
    ASSERT_TRUE(GetOsVersion(v));
    EXPECT_EQ(v.platform, Platform::Windows9x);
    EXPECT_EQ(v.major, 4u);
    EXPECT_EQ(v.minor, 10u);
    EXPECT_EQ(v.build, 2222u);
    MemoryStatus m;
    ASSERT_TRUE(GetMemoryStatus(m));
    EXPECT_EQ(m.totalPhysicalBytes, 131072ull * 1024);
    ProcessorInfo p;
    ASSERT_TRUE(GetProcessorInfo(p));
    EXPECT_EQ(p.processorCount, 3u);
    EXPECT_EQ(p.architecture, 2);
    EXPECT_EQ(p.processorType, 21064u);
    EXPECT_EQ(p.level, 7);
    EXPECT_EQ(p.revision, 0x0A03);
    EXPECT_EQ(OverrideFileError(), "");
}

TEST_F(OsInfoTest, KeysLeftOutKeepLinuxValues) {
    WriteOs("platform = win32s\n");
    OsVersion v;
    ASSERT_TRUE(GetOsVersion(v));
    EXPECT_EQ(v.platform, Platform::Win32s);
    ProcessorInfo p;
    ASSERT_TRUE(GetProcessorInfo(p));
    // The file sets only the platform, so the processor count must still come from Linux.
    EXPECT_EQ(p.processorCount, static_cast<uint32_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST_F(OsInfoTest, FailSwitchMakesTheNamedQueriesFail) {
    struct Case {
        const char* fail;
        bool version, memory, processor;
    };
    // The flags are the expected results, so false marks a query named in the list. The second
    // case has a blank after the comma, which must be trimmed.
    for (const Case& c : {Case{"version", false, true, true}, Case{"memory, processor", true, false, false},
                          Case{"version,memory,processor", false, false, false}}) {
        SCOPED_TRACE(c.fail);
        WriteOs(std::string("platform = 9x\nfail = ") + c.fail + "\n");
        OsVersion v;
        MemoryStatus m;
        ProcessorInfo p;
        EXPECT_EQ(GetOsVersion(v), c.version);
        EXPECT_EQ(GetMemoryStatus(m), c.memory);
        EXPECT_EQ(GetProcessorInfo(p), c.processor);
    }
}

TEST_F(OsInfoTest, MalformedFileIsIgnoredWithAReason) {
    // Except for the fourth, each text opens with a valid platform line, so a file applied in part
    // would show as Windows9x. The limits are met closely: 0x10000 is one above the 16 bits
    // allowed for revision, and the long build number does not even fit in 64 bits.
    const char* cases[] = {
        "platform = 9x\nmajor = four\n",
        "platform = 9x\ncolour = blue\n",
        "platform = 9x\nno equals sign here\n",
        "platform = 3.11\n",
        "platform = 9x\nprocessors = 0\n",
        "platform = 9x\nrevision = 0x10000\n",
        "platform = 9x\nmajor = -1\n",
        "platform = 9x\nfail = everything\n",
        "platform = 9x\nbuild = 99999999999999999999999\n",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        WriteOs(text);
        OsVersion v;
        ASSERT_TRUE(GetOsVersion(v));
        EXPECT_EQ(v.platform, Platform::WindowsNT) << "a bad file must not apply its good lines either";
        // The reason names the file and the line; what becomes of the file is the program's to say.
        EXPECT_EQ(OverrideFileError().rfind((root_.Path() / "os").string() + ": line ", 0), 0u) << OverrideFileError();
        EXPECT_EQ(OverrideFileError().find("ignored"), std::string::npos) << OverrideFileError();
    }
    // This line is longer than the 256 characters allowed, and its key is unknown as well.
    WriteOs("platform = 9x\n" + std::string(300, 'x') + " = 1\n");
    OsVersion v;
    ASSERT_TRUE(GetOsVersion(v));
    EXPECT_EQ(v.platform, Platform::WindowsNT);
    // 102400 bytes exceed the 64 KiB limit, so the file is refused before any line is parsed. That
    // is why only the presence of a reason is checked, not a line number.
    WriteOs(std::string(100 * 1024, '#'));
    ASSERT_TRUE(GetOsVersion(v));
    EXPECT_FALSE(OverrideFileError().empty());
}

}  // namespace

namespace {

TEST_F(OsInfoTest, ComputerNameComesFromTheFileElseTheHostName) {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // The host name is cut as GetComputerName cuts it, so the test also holds on a host with a
    // long name.
    EXPECT_EQ(GetComputerName(), std::string(host).substr(0, kMaxComputerNameChars));
    WriteOs("computer_name = SERVER7\n");
    EXPECT_EQ(GetComputerName(), "SERVER7");
    // Control characters are taken out: the name reaches mail headers and protocol lines.
    WriteOs("computer_name = EVIL\tHOST\x01X\n");
    EXPECT_EQ(GetComputerName(), "EVILHOSTX");
    // One character over the limit: the file is refused, and the name is not shortened to fit.
    WriteOs("computer_name = " + std::string(kMaxComputerNameChars + 1, 'n') + "\n");
    EXPECT_EQ(GetComputerName(), std::string(host).substr(0, kMaxComputerNameChars))
        << "an overlong name is a bad file";
    EXPECT_NE(OverrideFileError().find("computer_name"), std::string::npos);
}

}  // namespace

namespace {

// The file is read again whenever it may have changed, however it was changed.
class OsFileChangeTest : public OsInfoTest {
protected:
    // As if written long ago: its reading may be reused.
    void Age() {
        // Sets access and modification time to the same fixed second on every call. The kernel
        // moves the change time to the present as it does so.
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root_.Path() / "os").c_str(), times, 0), 0);
    }
    // Rewrites the file in place (same inode), keeping its size.
    void Overwrite(const std::string& text) {
        // O_TRUNC without O_CREAT keeps the inode and fails if the file does not exist yet.
        int fd = ::open((root_.Path() / "os").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }
    static uint32_t Major() {
        OsVersion v;
        EXPECT_TRUE(GetOsVersion(v));
        return v.major;
    }
};

TEST_F(OsFileChangeTest, EveryKindOfChangeIsSeenAtOnce) {
    const uint32_t linuxMajor = Major();  // no file yet
    WriteOs("major = 91\n");
    Age();
    EXPECT_EQ(Major(), 91u);
    EXPECT_EQ(Major(), 91u);
    WriteOs("major = 92\n");  // replaced: another inode
    EXPECT_EQ(Major(), 92u);
    Age();
    EXPECT_EQ(Major(), 92u);
    Overwrite("major = 93\n");  // in place, same size
    EXPECT_EQ(Major(), 93u);
    // Path, inode and size match the previous file, and the times may match too. Only the rule
    // that a freshly changed file is not kept in the cache guarantees that 94 is seen.
    Overwrite("major = 94\n");  // again within the same tick of the file times
    EXPECT_EQ(Major(), 94u);
    Age();
    EXPECT_EQ(Major(), 94u);
    Overwrite("major = 95\n");
    Age();  // its time set back as it was: the change time still moved
    EXPECT_EQ(Major(), 95u);
    // With the file gone, stat fails before the cache is consulted, so the cached 95 must not come
    // back.
    ASSERT_TRUE(std::filesystem::remove(root_.Path() / "os"));
    EXPECT_EQ(Major(), linuxMajor);
    EXPECT_EQ(OverrideFileError(), "");
}

TEST_F(OsFileChangeTest, ABadFileKeepsItsReasonUntilMended) {
    const uint32_t linuxMajor = Major();
    WriteOs("major = four\n");
    Age();
    // The second pass must give the same reason as the first, whether the answer comes from the
    // cache or from another reading.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Major(), linuxMajor);
        EXPECT_NE(OverrideFileError().find("line 1"), std::string::npos) << OverrideFileError();
    }
    // As long as "major = four", so the size does not give the change away.
    Overwrite("major = 9999\n");
    EXPECT_EQ(Major(), 9999u);
    EXPECT_EQ(OverrideFileError(), "");
}

TEST_F(OsFileChangeTest, EachMachineDirectoryHasItsOwnFile) {
    WriteOs("major = 91\n");
    Age();
    EXPECT_EQ(Major(), 91u);
    {
        // Both files have the same size. The cache has a single slot, and the path in its identity
        // keeps one directory's value from answering for the other.
        platform::machine::ScopedMachineRoot other;
        ASSERT_TRUE(platform::machine::WriteFileAtomic(other.Path() / "os", "major = 92\n"));
        EXPECT_EQ(Major(), 92u);
    }
    EXPECT_EQ(Major(), 91u);
}

}  // namespace
