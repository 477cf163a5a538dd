// The flash requests of a firmware update: flash access handle sequence, area opening,
// transfer block checks and the write/read round trip with byte sums; the flash store in the
// machine file, its limits and the malformed sections its reader refuses.
#include "platform/machine/test_root.h"
#include "simulator/flash_api.h"
#include "simulator/machine/flash_file.h"
#include "simulator/machine/flash_store.h"
#include "simulator/machine/machine_file.h"
#include "simulator/sim_api.h"
#include "simulator/tests/driver_calls.h"
#include "simulator/tests/firmware_call_words.h"

namespace {

using namespace drvtest;

class FlashRequests : public DriverFixture {
protected:
    void SetUp() override {
        Seed("default");
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // Sends a request; returns its firmware status, the buffer in `out`.
    uint16_t Send(uint32_t, std::vector<uint8_t>& buf) {
        EXPECT_TRUE(Call(h_, buf));
        return FirmwareStatus(buf);
    }
    uint16_t Record(uint32_t sub, uint32_t handle) {
        auto buf = Firmware(0, sub, 0xFFFF, 44);
        Put32(buf, kData + 0, 44);
        Put32(buf, kData + 4, 1);
        Put32(buf, kData + 24, handle);
        return Send(sub, buf);
    }
    uint32_t OpenAccess() {
        auto buf = Firmware(0, 0x44, 0xFFFF, 4);
        EXPECT_EQ(Send(0x44, buf), 1);
        return Get32(buf, kData);
    }
    // A transfer block; `sum` overrides the byte sum when given.
    std::vector<uint8_t> Block(uint32_t sub, uint32_t selector, uint32_t offset, const std::vector<uint8_t>& data,
                               std::optional<uint32_t> sum = std::nullopt) {
        const auto n = static_cast<uint32_t>(data.size());
        auto buf = Firmware(0, sub, 0xFFFF, n + 44);
        Put32(buf, kData + 0, n + 44);
        Put32(buf, kData + 4, 1);
        Put32(buf, kData + 12, 43);
        Put32(buf, kData + 24, selector);
        Put32(buf, kData + 28, offset);
        Put32(buf, kData + 32, n);
        Put32(buf, kData + 36, sum.value_or(sim::FlashByteSum(data)));
        buf[kData + 40] = 1;
        std::copy(data.begin(), data.end(), buf.begin() + kData + 43);
        return buf;
    }
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

TEST_F(FlashRequests, HandleSequenceErrors) {
    // No access open yet: program and close are refused.
    EXPECT_EQ(Record(0x47, 1), sim::FW_FLASH_BAD_HANDLE);
    EXPECT_EQ(Record(0x48, 1), sim::FW_FLASH_BAD_HANDLE);
    const auto endSecondStore = [&] {
        auto buf = Firmware(0, 0x4D, 0xFFFF, 4);
        return Send(0x4D, buf);
    };
    EXPECT_EQ(endSecondStore(), sim::FW_FLASH_BAD_HANDLE);
    const uint32_t handle = OpenAccess();
    EXPECT_EQ(endSecondStore(), 1);
    EXPECT_EQ(OpenAccess(), handle) << "a second state read keeps the open handle";
    EXPECT_EQ(Record(0x47, handle + 1), sim::FW_FLASH_BAD_HANDLE);
    // The right handle, but this build writes its areas itself: nothing is ever loaded.
    EXPECT_EQ(Record(0x47, handle), sim::FW_FLASH_NOT_LOADED);
    EXPECT_EQ(Record(0x4F, handle), sim::FW_FLASH_NOT_LOADED);
    EXPECT_EQ(sim::ReadFlashStore(0).value().programmed, 0u);
    EXPECT_EQ(Record(0x48, handle), 1);
    EXPECT_EQ(Record(0x48, handle), sim::FW_FLASH_BAD_HANDLE) << "close twice";
    EXPECT_NE(OpenAccess(), handle) << "a new access gets a new handle";
}

TEST_F(FlashRequests, WriteNeedsOpenedAreaAndSoundBlock) {
    const std::vector<uint8_t> data{1, 2, 3, 250, 9};
    auto unopened = Block(0x41, 1, 0x100, data);
    EXPECT_EQ(Send(0x41, unopened), sim::FW_FLASH_NOT_OPENED);
    EXPECT_EQ(Record(0x4C, 1), 1);
    auto badSum = Block(0x41, 1, 0x100, data, 7);
    EXPECT_EQ(Send(0x41, badSum), sim::FW_FLASH_BAD_BLOCK);
    auto badArea = Block(0x41, 3, 0x100, data);
    EXPECT_EQ(Send(0x41, badArea), sim::FW_FLASH_BAD_ADDRESS);
    auto beyond = Block(0x41, 1, 0xFFFFFFF0u, data);
    EXPECT_EQ(Send(0x41, beyond), sim::FW_FLASH_BAD_ADDRESS);
    auto noHandle = Block(0x46, 1, 0, data);
    EXPECT_EQ(Send(0x46, noHandle), sim::FW_FLASH_BAD_HANDLE) << "second store write without access";
    auto wrongLength = Block(0x41, 1, 0x100, data);
    Put32(wrongLength, kData + 32, 4);
    EXPECT_EQ(Send(0x41, wrongLength), sim::FW_FLASH_BAD_BLOCK);

    auto good = Block(0x41, 1, 0x100, data);
    ASSERT_EQ(Send(0x41, good), 1);
    // Read back around the write: erased bytes read 0xFF, the sum covers what is returned.
    auto read = Block(0x40, 1, 0xFF, std::vector<uint8_t>(7, 0), 0);
    ASSERT_EQ(Send(0x40, read), 1);
    const std::vector<uint8_t> got(read.begin() + kData + 43, read.begin() + kData + 50);
    EXPECT_EQ(got, (std::vector<uint8_t>{0xFF, 1, 2, 3, 250, 9, 0xFF}));
    EXPECT_EQ(Get32(read, kData + 36), sim::FlashByteSum(got));
}

// A build that loads the image through the flash handle: the program writes it into the main
// area at its base and nothing else; later handle writes go to the second store; a program
// with nothing loaded, a load outside the main area and an image dropped at close.
TEST_F(FlashRequests, OlderBuildProgramsTheLoadedImageIntoTheMainArea) {
    std::string text = sim::SampleText("default").value();
    const std::string line = "firmware_build = 0x02210105";
    ASSERT_NE(text.find(line), std::string::npos);
    text.replace(text.find(line), line.size(), "firmware_build = 0x02120000");
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
    constexpr uint32_t kBase = 0x20000, kSize = 0x1000;
    const std::vector<uint8_t> before{9, 8, 7, 6};  // flash content the image does not cover
    ASSERT_TRUE(sim::EditFlashStore(
        0,
        [&](sim::FlashStore& f) {
            f.mainBase = kBase;
            f.mainSize = kSize;
            f.Write(kBase + 0x400, before);
            f.Write(kBase, std::vector<uint8_t>(8, 0x55));
        },
        &error))
        << error;
    const auto store = [] { return sim::ReadFlashStore(0).value_or(sim::FlashStore{}); };
    const auto send = [&](uint32_t sub, uint32_t selector, uint32_t offset, const std::vector<uint8_t>& d) {
        auto b = Block(sub, selector, offset, d);
        return Send(sub, b);
    };

    const uint32_t h = OpenAccess();
    EXPECT_EQ(Record(0x47, h), sim::FW_FLASH_NOT_LOADED) << "nothing loaded yet";
    const std::vector<uint8_t> head{1, 2, 3, 4, 5}, top{0xFF, 0x00, 0xA0, 0x0A};
    ASSERT_EQ(send(0x46, h, 0, head), 1);
    ASSERT_EQ(send(0x46, h, kSize - 4, top), 1) << "the last bytes of the main area";
    EXPECT_EQ(send(0x46, h, kSize - 2, {1, 2, 3}), sim::FW_FLASH_BAD_ADDRESS) << "past the main area";
    EXPECT_EQ(send(0x46, h + 1, 8, {1}), sim::FW_FLASH_BAD_HANDLE);
    sim::FlashStore loaded = store();
    EXPECT_EQ(loaded.loaded.size(), head.size() + top.size());
    EXPECT_EQ(loaded.Read(kBase, 8), std::vector<uint8_t>(8, 0x55)) << "the flash waits for the program";
    EXPECT_TRUE(loaded.secondStore.empty());

    ASSERT_EQ(Record(0x47, h), 1);
    const sim::FlashStore programmed = store();
    EXPECT_EQ(programmed.Read(kBase, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0x55, 0x55, 0x55}));
    EXPECT_EQ(programmed.Read(kBase + kSize - 4, 5), (std::vector<uint8_t>{0xFF, 0x00, 0xA0, 0x0A, 0xFF}));
    EXPECT_EQ(programmed.Read(kBase + 0x400, 4), before);
    EXPECT_EQ(programmed.bytes.size(), 8 + 4 + before.size()) << "nothing written outside the image";
    EXPECT_TRUE(programmed.loaded.empty());
    EXPECT_EQ(programmed.programmed, 1u);
    // The controller's own read answers with the programmed bytes and their sum.
    auto read = Block(0x40, 1, kBase + kSize - 4, std::vector<uint8_t>(4, 0), 0);
    ASSERT_EQ(Send(0x40, read), 1);
    EXPECT_EQ(Get32(read, kData + 36), sim::FlashByteSum(top));

    EXPECT_EQ(Record(0x4F, h), sim::FW_FLASH_NOT_LOADED) << "the image is programmed once";
    ASSERT_EQ(send(0x46, h, 0, {0x21, 0x22}), 1);
    EXPECT_EQ(store().secondStore, (std::vector<uint8_t>{0x21, 0x22})) << "after the program: the second store";
    EXPECT_EQ(store().At(kBase), 1);

    // A new access loads again; closing it drops what was not programmed.
    ASSERT_EQ(Record(0x48, h), 1);
    const uint32_t h2 = OpenAccess();
    ASSERT_EQ(send(0x46, h2, 0, {0x77}), 1);
    EXPECT_EQ(store().loaded.size(), 1u);
    ASSERT_EQ(Record(0x48, h2), 1);
    const uint32_t h3 = OpenAccess();
    EXPECT_TRUE(store().loaded.empty());
    EXPECT_EQ(Record(0x4F, h3), sim::FW_FLASH_NOT_LOADED);
    EXPECT_EQ(store().At(kBase), 1) << "the dropped image never reaches the flash";

    // A settings store prepared for it is programmed with nothing loaded.
    ASSERT_EQ(Record(0x2E, h3), 1);
    EXPECT_EQ(Record(0x47, h3), 1);
    EXPECT_EQ(store().programmed, 2u);

    // The loaded image shares the store's room with the written flash.
    ASSERT_TRUE(sim::EditFlashStore(
        0,
        [](sim::FlashStore& f) {
            f.Write(0x100000, std::vector<uint8_t>(sim::FlashStore::kStoredLimit - f.bytes.size() - 2, 0x3C));
        },
        &error))
        << error;
    const uint32_t h4 = OpenAccess();
    ASSERT_EQ(Record(0x48, h4), 1);
    const uint32_t h5 = OpenAccess();
    EXPECT_EQ(send(0x46, h5, 0x10, {1, 2, 3}), sim::FW_FLASH_BAD_ADDRESS);
    EXPECT_EQ(send(0x46, h5, 0x10, {1, 2}), 1);
}

// The read that brings the countdown to 0 answers its data as held, under a byte sum one too
// high; the reads before and after it are sound.
TEST_F(FlashRequests, BadSumReadFault) {
    std::vector<uint8_t> held(76);
    for (size_t i = 0; i < held.size(); ++i) held[i] = static_cast<uint8_t>(i * 7 + 3);
    std::string error;
    ASSERT_TRUE(sim::EditFlashStore(
        0,
        [&](sim::FlashStore& f) {
            f.held[13] = held;
            f.badSumReadIn = 2;
        },
        &error))
        << error;
    const uint32_t sum = sim::FlashByteSum(held);
    for (const uint32_t expected : {sum, sum + 1, sum}) {
        auto buf = Block(0x42, 0, 0, std::vector<uint8_t>(held.size(), 0), 0);
        Put32(buf, kData + 16, 13);
        ASSERT_EQ(Send(0x42, buf), 1);
        EXPECT_EQ(Get32(buf, kData + 36), expected);
        EXPECT_TRUE(std::equal(held.begin(), held.end(), buf.begin() + kData + 43));
    }
    EXPECT_EQ(sim::ReadFlashStore(0).value().badSumReadIn, 0u);
}

TEST_F(FlashRequests, ReadBackOfSectionNotHeld) {
    auto buf = Block(0x42, 0, 0, std::vector<uint8_t>(36, 0), 0);
    Put32(buf, kData + 16, 13);
    EXPECT_EQ(Send(0x42, buf), sim::FW_FLASH_NO_SECTION);
    EXPECT_EQ(FirmwareInfo(buf), 13u);
}

}  // namespace

// ---- the flash store in the machine file ----------------------------------------------

namespace flashfile {

class FlashMachineFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim::SeedSample("default", &error)) << error;
        base_ = sim::SampleText("default").value();
    }
    // The default machine with `extra` at its end: refused, and the machine left as it was.
    void ExpectRefused(const std::string& extra, const std::string& why) {
        const std::string before = sim::DumpMachine().value();
        std::string error;
        EXPECT_FALSE(sim::SeedMachineText(base_ + extra, &error)) << extra;
        EXPECT_NE(error.find(why), std::string::npos) << extra << "\n  said: " << error;
        EXPECT_NE(error.find("line "), std::string::npos) << error;
        EXPECT_EQ(sim::DumpMachine().value(), before);
    }
    platform::machine::ScopedMachineRoot root_;
    std::string base_;
};

// A store with every kind of content: more written lines than one section holds, a byte
// written as 0xFF, runs that are not 64-byte aligned, two held sections, a second store with
// erased gaps, open access and a pending write fault.
sim::FlashStore FullStore() {
    sim::FlashStore f;
    std::vector<uint8_t> run(300 * 64 + 5);
    for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<uint8_t>(i * 13 + 1);
    f.Write(0x2, run);
    f.Write(0x3FFFFF0, std::vector<uint8_t>(16, 0xA5));  // the last bytes of the store
    f.Write(0x1000000, std::vector<uint8_t>{0xFF, 0x00, 0xFF});
    f.held[13] = std::vector<uint8_t>(76, 0x3C);
    f.held[13][5] = 0xFF;
    f.held[2] = std::vector<uint8_t>(sim::MaxHeldSectionBytes, 0x11);
    f.secondStore.assign(20000, 0xFF);
    for (size_t i = 100; i < 17000; i += 3) f.secondStore[i] = static_cast<uint8_t>(i);
    f.areaOpen[1] = true;
    f.handle = 4;
    f.nextHandle = 5;
    f.programmed = 2;
    f.loaded[0] = 0xFF;
    for (uint32_t i = 0x3FF00; i < 0x40000; ++i) f.loaded[i] = static_cast<uint8_t>(i);
    f.accessProgrammed = true;
    f.boardRow = 6;
    f.mainSize = 0x40000;
    f.mainBase = 0x20000;
    f.secondStoreWord = 1;
    f.secondBase = 0x200000;
    f.extensionKb = 64;
    f.failWriteIn = 3;
    f.failStatus = 0x0F06;
    f.badSumReadIn = 2;
    return f;
}

TEST_F(FlashMachineFile, StoreSurvivesAReloadFromTheFile) {
    const sim::FlashStore written = FullStore();
    std::string error;
    ASSERT_TRUE(sim::EditFlashStore(
        0, [&](sim::FlashStore& f) { f = written; }, &error))
        << error;
    const std::string text = sim::DumpMachine(&error).value_or("");
    ASSERT_NE(text.find("[flash_bytes 0]"), std::string::npos);
    for (size_t at = 0, end = 0; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ASSERT_LE(end - at, sim::MaxLineBytes) << "a line the reader takes";
    }

    // What another process finds: the file parsed afresh.
    sim::Machine m;
    ASSERT_TRUE(sim::ParseMachine(text, m, error)) << error;
    ASSERT_NE(m.Find(0), nullptr);
    EXPECT_TRUE(m.Find(0)->flash == written);
    EXPECT_EQ(sim::WriteMachine(m), text) << "written again unchanged";

    // A fresh store writes nothing.
    ASSERT_TRUE(sim::SeedSample("default", &error)) << error;
    EXPECT_EQ(sim::DumpMachine().value().find("[flash"), std::string::npos);
}

TEST_F(FlashMachineFile, MalformedSectionsAreRefused) {
    const std::string hex65(130, 'a');
    struct Case {
        const char* name;
        std::string extra;
        const char* why;
    };
    const Case cases[] = {
        {"no such controller", "[flash 7]\nprogrammed = 1\n", "names no controller"},
        {"no controller number", "[flash]\nprogrammed = 1\n", "takes 1 number"},
        {"handle 0", "[flash 0]\nhandle = 0\nnext_handle = 2\n", "'handle' expects a handle"},
        {"next handle not above the open one", "[flash 0]\nhandle = 5\nnext_handle = 5\n", "must lie above"},
        {"area 3", "[flash 0]\nareas_open = 1 3\n", "expects areas 1 and 2"},
        {"board row out of range", "[flash 0]\nboard_row = 256\n", "'board_row' expects a number"},
        {"unknown key", "[flash 0]\nerased = yes\n", "unknown key 'erased'"},
        {"main area beyond the flash", "[flash 0]\nmain_base = 0x3FF0000\nmain_size = 0x10001\n", "within the flash"},
        {"second area beyond the flash", "[flash 0]\nsecond_base = 0x3FF0000\nextension_kb = 65\n", "within the flash"},
        {"second store too long", "[flash 0]\nsecond_size = 0x40001\n", "'second_size' expects"},
        {"flash state after the bytes", "[flash_bytes 0]\n0x10 = 00\n[flash 0]\nprogrammed = 1\n", "must come once"},
        {"odd hex digits", "[flash_bytes 0]\n0x10 = abc\n", "in hexadecimal"},
        {"no bytes", "[flash_bytes 0]\n0x10 =\n", "in hexadecimal"},
        {"not hex", "[flash_bytes 0]\n0x10 = zz\n", "in hexadecimal"},
        {"more than a line holds", "[flash_bytes 0]\n0x10 = " + hex65 + "\n", "1 to 64 bytes"},
        {"address not a number", "[flash_bytes 0]\naddress = 00\n", "is not an offset"},
        {"address beyond the flash", "[flash_bytes 0]\n0x4000000 = 00\n", "is not an offset"},
        {"run past the flash", "[flash_bytes 0]\n0x3FFFFFF = 0001\n", "runs past"},
        {"byte given twice", "[flash_bytes 0]\n0x10 = 00112233\n[flash_bytes 0]\n0x12 = 44\n", "given twice"},
        {"held section without a size", "[flash_held 0 13]\n0x0 = 00\n", "needs a size"},
        {"held section of size 0", "[flash_held 0 13]\nsize = 0\n", "'size' expects"},
        {"held section too long", "[flash_held 0 13]\nsize = 8193\n", "'size' expects"},
        {"held line past its size", "[flash_held 0 13]\nsize = 4\n0x2 = 001122\n", "runs past"},
        {"held byte given twice", "[flash_held 0 13]\nsize = 8\n0x0 = 0011\n0x1 = 22\n", "given twice"},
        {"held id out of range", "[flash_held 0 256]\nsize = 4\n", "section id"},
        {"held twice", "[flash_held 0 1]\nsize = 4\n[flash_held 0 1]\nsize = 4\n", "held twice"},
        {"held without an id", "[flash_held 0]\nsize = 4\n", "takes 2 numbers"},
        {"second store without a size", "[flash_second 0]\n0x0 = 00\n", "is not an offset below 0x0"},
        {"second store line past its size", "[flash 0]\nsecond_size = 4\n[flash_second 0]\n0x3 = 0011\n", "runs past"},
        {"second store key", "[flash 0]\nsecond_size = 4\n[flash_second 0]\nsize = 4\n", "unknown key 'size'"},
        {"access programmed not 0 or 1", "[flash 0]\naccess_programmed = 2\n", "'access_programmed' expects"},
        {"loaded past the main area", "[flash 0]\nmain_size = 0x100\n[flash_loaded 0]\n0xFF = 0011\n", "runs past"},
        {"loaded beyond the default main area", "[flash_loaded 0]\n0x80000 = 00\n", "is not an offset"},
        {"loaded byte given twice", "[flash_loaded 0]\n0x0 = 0011\n0x1 = 22\n", "given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(c.extra, c.why);
    }
}

}  // namespace flashfile

namespace {

// A store filled to its limit still makes a machine file the reader takes; a write that
// would take it further is refused.
TEST_F(FlashRequests, FullStoreRefusesNewBytesAndStaysLoadable) {
    std::string error;
    ASSERT_TRUE(sim::EditFlashStore(
        0,
        [](sim::FlashStore& f) {
            std::vector<uint8_t> fill(sim::FlashStore::kStoredLimit);
            for (size_t i = 0; i < fill.size(); ++i) fill[i] = static_cast<uint8_t>(i ^ (i >> 8));
            f.Write(0x10000, fill);
        },
        &error))
        << error;
    EXPECT_EQ(Record(0x4C, 1), 1);
    auto more = Block(0x41, 1, 0x8, {1, 2, 3});
    EXPECT_EQ(Send(0x41, more), sim::FW_FLASH_BAD_ADDRESS);
    auto second = Block(0x46, OpenAccess(), static_cast<uint32_t>(sim::FlashStore::kSecondStoreLimit) - 2, {1, 2, 3});
    EXPECT_EQ(Send(0x46, second), sim::FW_FLASH_BAD_ADDRESS);

    const auto text = sim::DumpMachine(&error);
    ASSERT_TRUE(text) << error;
    EXPECT_LT(text->size(), sim::MaxTextBytes);
    sim::Machine m;
    ASSERT_TRUE(sim::ParseMachine(*text, m, error)) << error;
    EXPECT_EQ(m.Find(0)->flash.bytes.size(), sim::FlashStore::kStoredLimit);
}

}  // namespace
