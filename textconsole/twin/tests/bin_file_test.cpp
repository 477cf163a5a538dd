/*
 * Takes one CBinFile object through the life of a single file under a scratch root: missing,
 * created, appended to, read back, emptied and at last made unreadable. Every step works on the
 * bytes left on disk by the one before, so the steps cannot be reordered.
 */
#include "textconsole/twin/bin_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/machine/test_root.h"

namespace twin {
namespace {

TEST(BinFile, OpenErrorsAndFlags) {
    platform::machine::ScopedMachineRoot root;
    const std::string path = (root.Path() / "raidevent.log").string();
    CBinFile f;
    EXPECT_FALSE(f.Exists(path));
    EXPECT_EQ(f.error, CBinFile::BF_NOT_FOUND);
    EXPECT_FALSE(f.Open(path, CBinFile::BF_READ_ONLY));
    EXPECT_EQ(f.error, CBinFile::BF_NOT_FOUND);

    ASSERT_TRUE(f.Open(path, CBinFile::BF_CREATE));
    EXPECT_EQ(f.flags, CBinFile::BF_CREATE);
    const std::vector<uint8_t> a = {1, 2, 3};
    EXPECT_TRUE(f.Write(a));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(f.descriptor, -1);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving just the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(f.Open(path, CBinFile::BF_APPEND));
    EXPECT_TRUE(f.Write(a));
    f.Close();
    ASSERT_TRUE(f.Open(path, CBinFile::BF_READ_ONLY));
    std::vector<uint8_t> back(6);
    // Reading six bytes proves that the append kept the first three.
    EXPECT_TRUE(f.Read(back));
    EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
    std::vector<uint8_t> more(1);
    EXPECT_FALSE(f.Read(more));  // at the end: a short read is a failure
    EXPECT_EQ(f.error, CBinFile::BF_ERROR);
    f.Close();

    ASSERT_TRUE(f.Open(path, CBinFile::BF_TRUNCATE));
    // Even a one-byte read fails, so the open has emptied the six-byte file.
    EXPECT_FALSE(f.Read(more));
    f.Close();
    EXPECT_TRUE(f.Exists(path));
    EXPECT_FALSE(f.Close());  // nothing open
    EXPECT_EQ(f.error, CBinFile::BF_ERROR);

    ::chmod(path.c_str(), 0);
    if (::geteuid() != 0) {  // root ignores the mode
        EXPECT_FALSE(f.Open(path, 0));
        EXPECT_EQ(f.error, CBinFile::BF_ACCESS_DENIED);
    }
}

}  // namespace
}  // namespace twin
