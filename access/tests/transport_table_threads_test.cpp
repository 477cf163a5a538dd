// The transport table while a loadable transport is registered and unloaded on one thread and
// looked up on others, as a control thread and request threads share it. Under
// ThreadSanitizer any unguarded change of the table beside a lookup fails the run.

#include "access/transport_table.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string_view>
#include <thread>
#include <vector>

namespace ctrlaccess {
namespace {

ResultCode NoSystems(std::span<SystemEntry>, uint32_t& count) {
    count = 0;
    return RESULT_OK;
}
ResultCode NoOpen(std::string_view, uint8_t&, SystemHandle&, std::string_view, std::string_view) {
    return RC_TRANSPORT_NOT_SUPPORTED;
}
ResultCode NoClose(SystemHandle) { return RESULT_OK; }
ResultCode NoControllers(SystemHandle, uint32_t& count) {
    count = 0;
    return RESULT_OK;
}
ResultCode NoRequest(SystemHandle, uint16_t, RequestRecord&) { return RC_TRANSPORT_NOT_SUPPORTED; }

// A loadable transport that knows no systems.
ResultCode Entry(uint32_t code, void* argument) {
    if (code != TRANSPORT_DESCRIBE) return RESULT_OK;
    auto* d = static_cast<TransportDescriptor*>(argument);
    d->displayName = "Threads";
    d->enumerate = &NoSystems;
    d->open = &NoOpen;
    d->close = &NoClose;
    d->controllerCount = &NoControllers;
    d->request = &NoRequest;
    return RESULT_OK;
}

TEST(TransportTableThreads, RegisteringAndUnloadingBesideLookups) {
    constexpr int kRounds = 300;
    constexpr int kReaders = 2;
    ResetTransportTable();
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};  // lookups that found something else in its place
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            // Bounded: the writer's rounds end the loop, and so does a cap of its own.
            for (int i = 0; i < 100000 && !done.load(); ++i) {
                std::array<TransportName, TRANSPORT_TABLE_SIZE> names{};
                uint16_t count = TRANSPORT_TABLE_SIZE;
                if (ListTransportNames(count, names) != RESULT_OK) wrong.fetch_add(1);
                if (count == 2 && FixedNameView(names[1]) != "Threads") wrong.fetch_add(1);
                std::array<SystemListEntry, 1> list{};
                uint16_t systems = 1;
                const ResultCode rc = EnumerateSystems(1, systems, list);
                if (rc == RESULT_OK && systems != 0) wrong.fetch_add(1);
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        RegisterTransport(&Entry);
        (void)UnloadSocketTransport();  // stops it; the entry stays listed until the reset
        if (round % 3 == 2) ResetTransportTable();
    }
    done.store(true);
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    RegisterTransport(&Entry);
    std::array<TransportName, TRANSPORT_TABLE_SIZE> names{};
    uint16_t count = TRANSPORT_TABLE_SIZE;
    ASSERT_EQ(ListTransportNames(count, names), RESULT_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(FixedNameView(names[1]), "Threads");
    ResetTransportTable();
}

}  // namespace
}  // namespace ctrlaccess
