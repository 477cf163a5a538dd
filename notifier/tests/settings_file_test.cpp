/*
 * Holds the settings file to its byte layout: encoding and decoding against golden files, damaged
 * copies of one of them, and reading and writing on disk. The file is a head of 292 bytes followed
 * by slots of 200 bytes for each name, workstations first and recipients after them. The first
 * tests work on strings in memory. Those on disk depend on the remembered settings directory,
 * which their fixture sets before each test.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "notifier/notifier_settings.h"
#include "platform/machine/machine_root.h"

namespace {

namespace fs = std::filesystem;
using namespace notifier;

// A file that cannot be read marks the test as failed and gives an empty text, so the caller goes
// on without a special case.
std::string Golden(const char* name) {
    auto bytes = platform::machine::ReadWholeFile(fs::path(NOTIFIER_GOLDEN_DIR) / name, 1 << 16);
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or("");
}

// The values the golden file of this name was made from. A change here, or to a default it relies
// on, needs a new golden file.
NotifierSettings TwoWorkstationsOneRecipient() {
    NotifierSettings s;
    s.interval = 120000;
    s.log = false;
    s.remote = true;
    s.mail = true;
    s.logName = "events.LOG";
    s.workstations = {"Server1", "SERVER2"};
    s.recipients = {"admin@example.org"};
    return s;
}

NotifierSettings NetworkOff() {
    NotifierSettings s;
    s.interval = 300000;
    s.popup = false;
    s.mail = true;
    // Remote output stays at its default, off, so this name must not reach the file; that is why
    // the decoding test clears the list before it compares.
    s.workstations = {"kept only in memory"};
    s.recipients = {"admin@example.org"};
    return s;
}

TEST(SettingsFile, EncodesByteForByteAsTheGoldenFiles) {
    EXPECT_EQ(EncodeSettingsFile(NotifierSettings{}), Golden("defaults.cnf"));
    const std::string two = EncodeSettingsFile(TwoWorkstationsOneRecipient());
    // The head and three names: 292 + 3 * 200 = 892.
    EXPECT_EQ(two.size(), 892u);
    EXPECT_EQ(two, Golden("two_workstations_one_recipient.cnf"));
    EXPECT_EQ(EncodeSettingsFile(NetworkOff()), Golden("network_off.cnf"));
}

TEST(SettingsFile, DecodesTheGoldenFiles) {
    // The decoder gives an optional, and an empty one equals no settings, so a refused file fails
    // these comparisons too.
    EXPECT_EQ(DecodeSettingsFile(Golden("defaults.cnf")), NotifierSettings{});
    EXPECT_EQ(DecodeSettingsFile(Golden("two_workstations_one_recipient.cnf")), TwoWorkstationsOneRecipient());
    NotifierSettings off = NetworkOff();
    off.workstations.clear();
    EXPECT_EQ(DecodeSettingsFile(Golden("network_off.cnf")), off);
}

// Offsets of the head, as the file lays them out.
void Put(std::string& b, size_t at, uint32_t v, size_t width) {
    // Low byte first: 33 in two bytes becomes 0x21 0x00. The caller keeps at + width within the
    // text.
    for (size_t i = 0; i < width; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

TEST(SettingsFile, EachDefectGivesNothing) {
    const std::string good = Golden("two_workstations_one_recipient.cnf");
    struct Case {
        const char* what;
        std::string bytes;
    };
    // 291 and 891 are each one byte short, of the head and of the whole file. 600 falls inside the
    // second workstation's slot, which runs from 492 to 691.
    std::vector<Case> cases = {
        {"empty", ""},
        {"head cut short", good.substr(0, 291)},
        {"recipient list cut short", good.substr(0, 891)},
        {"workstation list cut short", good.substr(0, 600)},
    };
    std::string magic = good;
    Put(magic, 0, 0xDEADBEEE, 4);
    cases.push_back({"wrong magic", magic});
    std::string count = good;
    // One above the 32 names a list may have. The recipients' count stands in the next two bytes,
    // at 26.
    Put(count, 24, 33, 2);
    cases.push_back({"33 workstations", count});
    std::string recipients = good;
    Put(recipients, 26, 33, 2);
    cases.push_back({"33 recipients", recipients});
    std::string offset = good;
    // 65535 as the place where the recipients begin, in a file of 892 bytes.
    Put(offset, 290, 0xFFFF, 2);
    cases.push_back({"recipients beyond the end", offset});
    for (const Case& c : cases) EXPECT_FALSE(DecodeSettingsFile(c.bytes)) << c.what;
}

TEST(SettingsFile, FieldsAreForcedToEndAndBadValuesMended) {
    std::string b = Golden("two_workstations_one_recipient.cnf");
    // A log name and a workstation name without their zero, an interval of 0.
    for (size_t i = 28; i < 288; ++i) b[i] = 'L';
    // The slot ends before 492, so the second name stays intact. Its 200 bytes give 199
    // characters, and the 260 bytes of the log name, 28 to 287, give 259, because the last byte of
    // a field counts as its end.
    for (size_t i = 292; i < 492; ++i) b[i] = 'W';
    Put(b, 4, 0, 4);
    auto s = DecodeSettingsFile(b);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->logName, std::string(259, 'L'));
    EXPECT_EQ(s->workstations.at(0), std::string(199, 'W'));
    EXPECT_EQ(s->workstations.at(1), "SERVER2");
    EXPECT_EQ(s->interval, 60000u) << "interval 0 must not fire the timer continuously";

    // A list whose output is off is not read: it counts 0 whatever the head says.
    std::string off = Golden("two_workstations_one_recipient.cnf");
    // These two fields switch the remote and the mail output. The counts behind them are left at 2
    // and 1 on purpose.
    Put(off, 16, 0, 4);
    Put(off, 20, 0, 4);
    s = DecodeSettingsFile(off);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->workstations.empty());
    EXPECT_TRUE(s->recipients.empty());
    EXPECT_EQ(EncodeSettingsFile(*s).size(), 292u);
    // Bytes 24 to 27 are the two counts, written as zero once the lists are empty.
    EXPECT_EQ(EncodeSettingsFile(*s).substr(24, 4), std::string(4, '\0'));
}

TEST(SettingsFile, LongestIntervalRoundTrips) {
    NotifierSettings s;
    s.interval = kMaxIntervalMinutes * 60000u;
    // Above 2147483647, so a signed 32-bit integer could not hold it, yet still below the unsigned
    // limit of 4294967295.
    EXPECT_EQ(s.interval, 4233600000u);
    EXPECT_EQ(DecodeSettingsFile(EncodeSettingsFile(s))->interval, 4233600000u);
}

class SettingsFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        fs::current_path(platform::machine::MachineRoot());
        RememberSettingsDirectory();
        dir_ = SettingsDirectory();
        // Each test starts without a settings file; removing one that is not there is no error.
        fs::remove(dir_ / kSettingsFileName);
    }
    fs::path dir_;
};

TEST_F(SettingsFileOnDisk, MissingOrForeignFileGivesTheDefaults) {
    EXPECT_EQ(ReadNotifierSettings(), NotifierSettings{});
    // Closed at the end of the statement, so the text is on disk when it is read back.
    std::ofstream(dir_ / kSettingsFileName) << "not a settings file at all";
    EXPECT_EQ(ReadNotifierSettings(), NotifierSettings{});
}

TEST_F(SettingsFileOnDisk, WritesInTheDirectoryOfTheStartEvenAfterAChange) {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    // The working directory moves after the settings directory was remembered; the write must go
    // by the remembered one.
    fs::current_path(elsewhere);
    ASSERT_TRUE(WriteNotifierSettings(TwoWorkstationsOneRecipient()));
    fs::current_path(dir_);
    EXPECT_FALSE(fs::exists(elsewhere / kSettingsFileName));
    EXPECT_EQ(ReadNotifierSettings(), TwoWorkstationsOneRecipient());
}

TEST_F(SettingsFileOnDisk, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    ASSERT_TRUE(WriteNotifierSettings(TwoWorkstationsOneRecipient()));
    // A file size limit makes the write fail even for root.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // The result is kept and judged later, so that the limit and the signal handler are put back
    // even when the write went wrong.
    const bool written = WriteNotifierSettings(NotifierSettings{}, &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("mavrel.cnf"), std::string::npos) << error;
    // Had the defaults been written, or the old file been damaged, this would read as defaults.
    EXPECT_EQ(ReadNotifierSettings(), TwoWorkstationsOneRecipient());
}

}  // namespace
