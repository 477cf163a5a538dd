// The firmware's handler tables: every request has one row, and the index refuses a second
// row with a key another row has instead of keeping one of them.
#include <gtest/gtest.h>

#include "simulator/firmware/firmware.h"

namespace {

TEST(FirmwareRegistry, EveryRequestHasOneRowOverAllTables) {
    sim::FirmwareHandlerIndex index;
    std::string error;
    size_t rows = 0;
    for (auto table : sim::FirmwareHandlerTables()) {
        EXPECT_TRUE(sim::IndexFirmwareHandlers(table, index, error)) << error;
        rows += table.size();
    }
    EXPECT_EQ(index.size(), rows);
    EXPECT_GT(rows, 100u);
    for (const auto& [key, h] : index)
        EXPECT_EQ(sim::FindFirmwareHandler(h->fwClass, h->service, h->subOpcode), h) << h->name;
}

TEST(FirmwareRegistry, ASecondRowWithTheSameKeyIsRefused) {
    static constexpr sim::FirmwareHandler kRows[] = {
        {.subOpcode = 0x31, .name = "first"},
        {.subOpcode = 0x32, .name = "other"},
        {.subOpcode = 0x31, .name = "again"},
        {.subOpcode = 0x33, .name = "after"},
    };
    sim::FirmwareHandlerIndex index;
    std::string error;
    EXPECT_FALSE(sim::IndexFirmwareHandlers(kRows, index, error));
    EXPECT_NE(error.find("'again' has the key of 'first'"), std::string::npos) << error;
    EXPECT_EQ(index.at(0x0009000500000031u)->name, std::string("first"));
    EXPECT_EQ(index.count(0x0009000500000033u), 0u) << "nothing after the refused row";
    // The same key in another class or service is another request.
    static constexpr sim::FirmwareHandler kOtherService[] = {
        {.service = sim::SVC_READ_BLOCKS, .subOpcode = 0x31, .name = "blocks"},
    };
    EXPECT_TRUE(sim::IndexFirmwareHandlers(kOtherService, index, error)) << error;
}

}  // namespace
