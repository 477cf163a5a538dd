// The transport table: starting and stopping access, registering a loadable transport,
// listing transports and systems, connecting and counting controllers.

#include "access/transport_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "access/direct_requests.h"
#include "access/local_transport.h"
#include "access/socket_transport.h"
#include "recording_transport.h"
#include "sim_fixture.h"

namespace ctrlaccess {
namespace {

using testing::RecordingTransport;

class TransportTableTest : public testing::SimFixture {
protected:
    // The table, the current index and the current handle are process-wide, so what one test
    // leaves open or registered would reach the next. The reset closes an open system, stops a
    // started loadable transport and restores the state before AccessInit.
    void SetUp() override { ResetTransportTable(); }
};

// A loadable transport whose entry function records the codes it was called with and
// can fail at any step.
struct Loadable {
    // A transport entry is a plain function pointer with no context argument, so all that Entry
    // records or consults has to be static and needs a reset between cases.
    static inline std::vector<uint32_t> codes;
    static inline bool startFails = false;
    static inline bool stopFails = false;
    static inline uint16_t describeSize = TRANSPORT_DESCRIPTOR_SIZE;

    static ResultCode Entry(uint32_t code, void* argument) {
        codes.push_back(code);
        if (code == TRANSPORT_START) return startFails ? RC_TRANSPORT_NOT_SUPPORTED : RESULT_OK;
        if (code == TRANSPORT_STOP) return stopFails ? RC_TRANSPORT_NO_RESOURCE : RESULT_OK;
        if (code != TRANSPORT_DESCRIBE) return RESULT_OK;
        auto* d = static_cast<TransportDescriptor*>(argument);
        if (d == nullptr || d->size != TRANSPORT_DESCRIPTOR_SIZE) return RC_TRANSPORT_BAD_HANDLE;
        // Changing the size only after checking it lets Entry answer OK with a filled descriptor,
        // so RegisterTransport's own size comparison is what rejects it.
        d->size = describeSize;
        d->displayName = "TCP/IP";
        const TransportEntry& local = LocalTransportEntry();
        d->enumerate = local.enumerate;
        d->open = local.open;
        d->close = local.close;
        d->controllerCount = local.controllerCount;
        d->request = local.request;
        return RESULT_OK;
    }
    static void Reset() {
        codes.clear();
        startFails = false;
        stopFails = false;
        describeSize = TRANSPORT_DESCRIPTOR_SIZE;
    }
};

std::vector<std::string> Names(uint16_t room) {
    std::array<TransportName, 8> names{};
    uint16_t count = room;
    EXPECT_EQ(ListTransportNames(count, names), RESULT_OK);
    std::vector<std::string> out;
    for (uint16_t i = 0; i < count; ++i) out.emplace_back(FixedNameView(names[i]));
    return out;
}

TEST_F(TransportTableTest, AccessExitBeforeAccessInit) {
    EXPECT_EQ(CurrentTransport(), nullptr);
    EXPECT_EQ(CurrentHandle(), NO_SYSTEM);
    EXPECT_EQ(AccessExit(), 0x0200FFFFu);
    // GetControllerCount zeroes its output before looking for a transport, so the 9 must become 0
    // even though the call fails.
    uint16_t count = 9;
    EXPECT_EQ(GetControllerCount(count), 0x0200FFFFu);
    EXPECT_EQ(count, 0);
    uint16_t version = 1;
    EXPECT_EQ(ReadDriverVersion(0, version), 0x0200FFFFu);
}

TEST_F(TransportTableTest, AccessInitOpensTheLocalSystem) {
    Seed("gaps");
    EXPECT_EQ(AccessInit(0), 0);
    EXPECT_EQ(CurrentTransport(), TransportAt(0));
    EXPECT_EQ(CurrentHandle(), LOCAL_HANDLE_NT);
    uint16_t count = 0;
    EXPECT_EQ(GetControllerCount(count), RESULT_OK);
    EXPECT_EQ(count, 2);

    ClearJournal();
    EXPECT_EQ(AccessExit(), RESULT_OK);
    size_t closes = 0;
    for (const auto& e : Journal())
        if (e.kind == sim::EntryKind::Close && e.ok) ++closes;
    EXPECT_EQ(closes, 2u);
    // The transport and handle stay; the controllers are gone.
    EXPECT_EQ(CurrentTransport(), TransportAt(0));
    EXPECT_EQ(CurrentHandle(), LOCAL_HANDLE_NT);
    // AccessExit leaves the index at 0, so this call still reaches the local transport, which
    // answers OK with no controllers instead of the 0x0200FFFF given before AccessInit.
    EXPECT_EQ(GetControllerCount(count), RESULT_OK);
    EXPECT_EQ(count, 0);
    uint16_t version = 0;
    EXPECT_EQ(ReadDriverVersion(0, version), 0x80000001u);
}

TEST_F(TransportTableTest, AccessInitFailureLeavesRequestsFailing) {
    Seed("default");
    WriteOsFile("platform = win32s\n");
    // AccessInit stores index 0 before it tries the open and keeps it on failure, so later calls
    // fail with the local transport's 0x80000001 and not with 0x0200FFFF, the answer when nothing
    // is current.
    EXPECT_EQ(AccessInit(0), -1);
    EXPECT_EQ(CurrentTransport(), TransportAt(0));
    EXPECT_EQ(CurrentHandle(), NO_SYSTEM);
    uint16_t count = 5;
    EXPECT_EQ(GetControllerCount(count), 0x80000001u);
    EXPECT_EQ(count, 0);
    uint16_t version = 0;
    EXPECT_EQ(ReadDriverVersion(0, version), 0x80000001u);
}

TEST_F(TransportTableTest, SocketTransportIsListedSecondOnlyWithTheRemoteFlag) {
    Seed("default");
    EXPECT_EQ(AccessInit(0), 0);
    EXPECT_EQ(Names(4), (std::vector<std::string>{"(Win. 9x/NT/2k)"}));
    EXPECT_EQ(AccessExit(), RESULT_OK);
    ResetTransportTable();
    EXPECT_EQ(AccessInit(1), 0);
    EXPECT_EQ(Names(4), (std::vector<std::string>{"(Win. 9x/NT/2k)", "Sockets"}));
    EXPECT_EQ(CurrentTransport(), TransportAt(0)) << "the local system stays current";
    std::array<SystemListEntry, 2> list;
    // EnumerateSystems hands the name in list[0] to the transport in its first record, so the
    // caller's list is both the query and the result.
    list[0].SetName("127.0.0.1");
    uint16_t count = 2;
    ASSERT_EQ(EnumerateSystems(1, count, list), RESULT_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].remoteFlag, 1);
    EXPECT_EQ(list[0].notLocalFlag, 1);
    EXPECT_EQ(list[0].answeredFlag, 1);
    EXPECT_EQ(AccessExit(), RESULT_OK);
}

TEST_F(TransportTableTest, RegisteringALoadableTransport) {
    struct Case {
        const char* what;
        bool startFails;
        bool stopFails;
        uint16_t describeSize;
        bool listed;
        std::vector<uint32_t> codes;
        ResultCode unloaded;
    };
    // Codes 0, 256 and 1 are start, describe and stop. RegisterTransport marks the transport
    // started before describing it, so the case with size 28 is unlisted yet still gets its stop.
    // A failed start ends the registration, so the last case never reaches its refusing stop and
    // unloads with OK.
    const Case cases[] = {
        {"registered", false, false, 30, true, {0, 256, 1}, RESULT_OK},
        {"start fails", true, false, 30, false, {0}, RESULT_OK},
        {"descriptor size changed", false, false, 28, false, {0, 256, 1}, RESULT_OK},
        {"stop refused", false, true, 30, true, {0, 256, 1}, RC_TRANSPORT_NO_RESOURCE},
        {"never started, stop would be refused", true, true, 30, false, {0}, RESULT_OK},
    };
    for (const Case& c : cases) {
        // Resetting the table can itself send a stop to a loaded transport, so the recorder is
        // cleared afterwards to keep that code out of this case.
        ResetTransportTable();
        Loadable::Reset();
        Loadable::startFails = c.startFails;
        Loadable::stopFails = c.stopFails;
        Loadable::describeSize = c.describeSize;
        RegisterTransport(&Loadable::Entry);
        const auto names = Names(4);
        EXPECT_EQ(names.size(), c.listed ? 2u : 1u) << c.what;
        if (c.listed) {
            EXPECT_EQ(names[1], "TCP/IP");
            EXPECT_EQ(Names(1), (std::vector<std::string>{"(Win. 9x/NT/2k)"})) << "count 1 gives one name";
            EXPECT_EQ(Names(0).size(), 0u);
        }
        EXPECT_EQ(UnloadSocketTransport(), c.unloaded) << c.what << ": the stop's answer";
        // The started mark is dropped before the stop is sent, so even after a refusal the second
        // unload calls nothing and codes gains no second 1.
        EXPECT_EQ(UnloadSocketTransport(), RESULT_OK) << c.what << ": nothing left to stop";
        EXPECT_EQ(Loadable::codes, c.codes) << c.what;
    }
}

TEST_F(TransportTableTest, SocketTransportEntryCodes) {
    TransportDescriptor d;
    EXPECT_EQ(SocketTransportEntry(TRANSPORT_DESCRIBE, nullptr), 0x80000001u);
    d.size = 29;
    EXPECT_EQ(SocketTransportEntry(TRANSPORT_DESCRIBE, &d), 0x80000001u);
    EXPECT_EQ(d.open, nullptr) << "a wrong size fills nothing";
    EXPECT_EQ(SocketTransportEntry(7, nullptr), 0x80000003u);
    EXPECT_EQ(SocketTransportEntry(TRANSPORT_START, nullptr), RESULT_OK);
    d.size = 30;
    ASSERT_EQ(SocketTransportEntry(TRANSPORT_DESCRIBE, &d), RESULT_OK);
    EXPECT_EQ(d.size, 30);
    EXPECT_STREQ(d.displayName, "Sockets");
    EXPECT_NE(d.enumerate, nullptr);
    EXPECT_NE(d.request, nullptr);
    SessionNameRecord name;
    EXPECT_EQ(SocketTransportEntry(TRANSPORT_SESSION_NAME, &name), RESULT_OK);
    EXPECT_EQ(name.size, 8);
    EXPECT_EQ(name.kind, 1);
    EXPECT_STREQ(name.name, "MONxSOCK");
    // Started by a direct call, the transport has no started mark in the table, so no reset would
    // stop it and the test does so itself.
    EXPECT_EQ(SocketTransportEntry(TRANSPORT_STOP, nullptr), RESULT_OK);
}

TEST_F(TransportTableTest, EnumerateSystemsOfTheLocalTransport) {
    std::array<SystemListEntry, 8> list;
    for (auto& e : list) {
        e.remoteFlag = 9;
        e.SetName("stale");
    }
    // AccessInit is not needed, because enumeration picks its entry by index and not through the
    // current transport. The stale names show that list[0] is replaced while list[1], past the
    // returned count, is left untouched.
    uint16_t count = 8;
    EXPECT_EQ(EnumerateSystems(0, count, list), RESULT_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list[0].Name(), "Local_Sys");
    EXPECT_EQ(list[0].remoteFlag, 0);
    EXPECT_EQ(list[0].notLocalFlag, 0);
    EXPECT_EQ(list[0].answeredFlag, 0);
    EXPECT_EQ(list[1].Name(), "stale");

    // An empty slot and an index beyond the table get the same answer, so a caller cannot tell
    // them apart.
    for (uint16_t index : {uint16_t{1}, uint16_t{3}, uint16_t{4}, uint16_t{0xFFFF}}) {
        count = 8;
        EXPECT_EQ(EnumerateSystems(index, count, list), 0x0200FFFFu) << index;
    }
}

TEST_F(TransportTableTest, EnumerateSystemsNeverWritesPastTheList) {
    Seed("default");
    ASSERT_EQ(AccessInit(0), 0);
    ASSERT_EQ(RecordingTransport::Install(), RESULT_OK);
    RecordingTransport::EnumerateCount() = 50;  // claims more than it was given room for
    std::array<SystemListEntry, 3> list;
    list[0].SetName(std::string(100, 'h'));
    list[2].SetName("beyond");
    uint16_t count = 2;
    // The room is min(2, 2) = 2 and the claimed 50 is cut to min(50, 2) = 2, so list[2], outside
    // the span, keeps its name.
    EXPECT_EQ(EnumerateSystems(1, count, std::span<SystemListEntry>(list).first(2)), RESULT_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list[0].Name(), "host0");
    EXPECT_EQ(list[0].remoteFlag, 1) << "the display name does not begin with '('";
    EXPECT_EQ(list[0].notLocalFlag, 1);
    EXPECT_EQ(list[0].answeredFlag, 1);
    EXPECT_EQ(list[1].Name(), "host1");
    EXPECT_EQ(list[2].Name(), "beyond");
    ASSERT_EQ(RecordingTransport::LookedUpNames().size(), 1u);
    EXPECT_EQ(RecordingTransport::LookedUpNames()[0], std::string(79, 'h')) << "the looked-up name keeps 79 characters";

    // A count larger than the list is bounded by the list.
    count = 500;
    EXPECT_EQ(EnumerateSystems(1, count, list), RESULT_OK);
    EXPECT_EQ(count, 3);
}

TEST_F(TransportTableTest, ConnectSystemToAnUnknownName) {
    Seed("default");
    ASSERT_EQ(AccessInit(0), 0);
    ASSERT_EQ(RecordingTransport::Install(), RESULT_OK);
    EXPECT_EQ(CurrentTransport(), TransportAt(1));

    // ConnectSystem closes the current system before trying the new one, so a failed open cannot
    // return to it: the index falls back to 0 and the handle is whatever the open left, here
    // NO_SYSTEM.
    EXPECT_EQ(ConnectSystem(1, "far-away", "user", "secret"), 0x80000001u);
    EXPECT_EQ(CurrentTransport(), TransportAt(0));
    EXPECT_EQ(CurrentHandle(), NO_SYSTEM);
    uint16_t count = 3;
    EXPECT_EQ(GetControllerCount(count), 0x80000001u);
    EXPECT_EQ(count, 0);

    EXPECT_EQ(ConnectSystem(0, "Local_Sys", "", ""), RESULT_OK);
    EXPECT_EQ(GetControllerCount(count), RESULT_OK);
    EXPECT_EQ(count, 1);

    // The entry is checked for an open function before the current system is closed; the other
    // order would lose the connection on a bad index.
    EXPECT_EQ(ConnectSystem(4, "Local_Sys", "", ""), 0x0200FFFFu);
    EXPECT_EQ(ConnectSystem(2, "Local_Sys", "", ""), 0x0200FFFFu);
    EXPECT_EQ(GetControllerCount(count), RESULT_OK) << "a refused index leaves the open system alone";
    EXPECT_EQ(count, 1);
}

TEST_F(TransportTableTest, TransportNamesAreCutToFitTheirField) {
    Loadable::Reset();
    RegisterTransport(&Loadable::Entry);
    std::array<TransportName, 2> names;
    // "(Win. 9x/NT/2k)" has 15 characters, so its zero lands at index 15. "TCP/IP" has 6, and its
    // index 15 is zero only because the copy clears the whole field, which the 'x' filling makes
    // visible.
    for (auto& n : names) n.fill('x');
    uint16_t count = 2;
    ASSERT_EQ(ListTransportNames(count, names), RESULT_OK);
    EXPECT_EQ(FixedNameView(names[0]), "(Win. 9x/NT/2k)");
    EXPECT_EQ(names[0][15], '\0');
    EXPECT_EQ(FixedNameView(names[1]), "TCP/IP");
    EXPECT_EQ(names[1][15], '\0');
}

}  // namespace
}  // namespace ctrlaccess
