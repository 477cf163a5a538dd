// The sockets transport against dolvane running as a program on a machine directory of its
// own: host lookup through the console machine's hosts file, logins, the transport's edge
// cases, the same answers as the local transport, and a configuration change made through
// the object library that reads back after a rescan.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "access/socket_transport.h"
#include "access/transport_table.h"
#include "access/winsock_errors.h"
#include "model/abs_codes.h"
#include "model/session.h"
#include "platform/machine/test_root.h"
#include "remote_dolvane.h"

namespace sockets_e2e {
namespace {

namespace ca = ctrlaccess;

constexpr uint16_t kSocketsIndex = 1;

class SocketDolvaneTest : public ::testing::Test {
protected:
    void TearDown() override {
        ca::ResetTransportTable();
        server_.Stop();
    }
    // dolvane on a machine directory of its own; this process is the console machine and
    // names it in its hosts file.
    void StartServerElsewhere() {
        std::string error;
        ASSERT_TRUE(server_.Start(console_.Path() / "server", error)) << error;
        WriteHosts(server_.HostsLine("server1 server1.example"));
    }
    // dolvane on this process's own machine directory: both ends see the same controllers.
    void StartServerHere() {
        std::string error;
        ASSERT_TRUE(server_.Start(console_.Path(), error)) << error;
        WriteHosts(server_.HostsLine("server1"));
    }
    void WriteHosts(const std::string& text) { std::ofstream(console_.Path() / "hosts") << text; }

    // Enumerates `name` through the sockets transport: the entries found.
    std::vector<ca::SystemListEntry> Enumerate(const std::string& name) {
        std::vector<ca::SystemListEntry> list(4);
        list[0].SetName(name);
        uint16_t count = 4;
        EXPECT_EQ(ca::EnumerateSystems(kSocketsIndex, count, list), ca::RESULT_OK) << name;
        list.resize(count);
        return list;
    }
    ca::ResultCode Connect(const std::string& name, const std::string& user = kAdmin,
                           const std::string& password = kAdminPassword) {
        return ca::ConnectSystem(kSocketsIndex, name, user, password);
    }

    platform::machine::ScopedMachineRoot console_;
    RemoteDolvane server_;
};

// A firmware request record of the caller's own (class 9, service 5 unless changed).
struct FirmwareRecord {
    ca::FirmwareRequest body;
    std::vector<uint8_t> block;
    ca::RequestRecord record;
    FirmwareRecord(uint32_t subOpcode, uint16_t length, uint16_t service = ca::SVC_FIRMWARE_REQUEST)
        : body(ca::FirmwareRequest::ForFirmware(0, length, subOpcode, 0xFFFF)),
          block(length),
          record(ca::FirmwareRecord(ca::ACCESS_READ, body, block)) {
        body.SetService(service);
    }
};

TEST_F(SocketDolvaneTest, ReachesTheServerByEveryKindOfName) {
    StartServerElsewhere();
    ASSERT_EQ(ca::AccessInit(1), 0);
    // The address of a machine the hosts file does not know: nothing resolves it in
    // reverse, and it is still one answered system of that name.
    const std::string unlisted = UniqueLoopbackAddress();
    struct Case {
        std::string name;
        bool connects;
    };
    const Case cases[] = {
        {"server1", true},
        {"SERVER1.example", true},
        {server_.Address(), true},  // a dotted address the hosts file names, with its port
        {unlisted, false},
    };
    for (const Case& c : cases) {
        const auto list = Enumerate(c.name);
        ASSERT_EQ(list.size(), 1u) << c.name;
        EXPECT_EQ(list[0].Name(), c.name);
        EXPECT_EQ(list[0].remoteFlag, 1);
        EXPECT_EQ(list[0].notLocalFlag, 1);
        EXPECT_EQ(list[0].answeredFlag, 1);
        if (!c.connects) continue;
        ASSERT_EQ(Connect(c.name), ca::RESULT_OK) << c.name;
        EXPECT_EQ(ca::CurrentTransport(), ca::TransportAt(kSocketsIndex));
        uint16_t controllers = 0;
        EXPECT_EQ(ca::GetControllerCount(controllers), ca::RESULT_OK);
        EXPECT_EQ(controllers, 1) << "the default sample's one controller";
    }
    EXPECT_TRUE(Enumerate("no-such-machine.invalid").empty());
    EXPECT_EQ(ca::AccessExit(), ca::RESULT_OK);
    EXPECT_FALSE(ca::SocketConnected()) << "leaving access closes the connection";
}

TEST_F(SocketDolvaneTest, EdgeCasesOfTheTransport) {
    StartServerElsewhere();
    ASSERT_EQ(ca::AccessInit(1), 0);

    // A system never enumerated.
    EXPECT_EQ(Connect("server1"), 0x80000001u);
    EXPECT_EQ(ca::CurrentTransport(), ca::TransportAt(0));
    uint16_t count = 9;
    EXPECT_EQ(ca::GetControllerCount(count), 0x80000001u) << "the local system is not reopened";

    // A refused login: a wrong password, and no connection left open.
    ASSERT_EQ(Enumerate("server1").size(), 1u);
    EXPECT_EQ(Connect("server1", kAdmin, "secret-not"), 0x20000005u);
    EXPECT_FALSE(ca::SocketConnected());
    EXPECT_EQ(ca::CurrentTransport(), ca::TransportAt(0));
    EXPECT_EQ(ca::GetControllerCount(count), 0x80000001u) << "nothing is open after a refused login";

    ASSERT_EQ(Connect("server1"), ca::RESULT_OK);
    // Command 4 and a class 9 service 4 request are not carried.
    std::vector<uint8_t> flagBlock(1);
    ca::RequestRecord driverFlag;
    driverFlag.command = ca::REQ_DRIVER_FLAG;
    driverFlag.dataLength = 1;
    driverFlag.data = flagBlock;
    EXPECT_EQ(ca::SendRequest(0, driverFlag), 0x80000003u);
    FirmwareRecord service4(0, 0, 4);
    EXPECT_EQ(ca::SendRequest(0, service4.record), 0x80000003u);
    EXPECT_TRUE(ca::SocketConnected()) << "refusals send nothing and keep the connection";

    // A firmware status 7 on the server, with its info word.
    ASSERT_EQ(server_.Tool({"ctrlsim", "fault", "firmware-status", "0x28", "7", "--info", "0x1234ABCD"}).exitCode, 0);
    FirmwareRecord info(0x28, 84);
    EXPECT_EQ(ca::SendRequest(0, info.record), 0x10000007u);
    EXPECT_EQ(info.record.parameter, 0x1234ABCDu);
    FirmwareRecord again(0x28, 84);
    EXPECT_EQ(ca::SendRequest(0, again.record), ca::RESULT_OK) << "the fault was for one request";

    // A read-only session is refused a change.
    ASSERT_EQ(Connect("server1", kViewer, kViewerPassword), ca::RESULT_OK);
    std::array<uint8_t, 8> name = {'R', 'O', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ca::WriteLogicalDriveOp0F(0, 1, ca::ADDRESS_CONTROLLER, name), 0x20000005u);
    std::vector<uint8_t> block(84);
    EXPECT_EQ(ca::ReadControllerInfo(0, block), ca::RESULT_OK) << "reads are served";

    // The server goes away in the middle of the session.
    server_.Stop();
    EXPECT_EQ(ca::ReadControllerInfo(0, block), 0x40000000u + ca::WSAECONNRESET);
    EXPECT_FALSE(ca::SocketConnected());
}

// Every read request of the request table and the direct requests, once through the local
// transport and once through dolvane on the same machine: the same results (the server's
// failures arrive in the Device Driver layer), records and data.
TEST_F(SocketDolvaneTest, ReadRequestsGiveTheLocalAnswers) {
    StartServerHere();
    ASSERT_EQ(ca::AccessInit(1), 0);
    ASSERT_EQ(Enumerate("server1").size(), 1u);

    struct Outcome {
        ca::ResultCode result = 0;
        std::vector<uint8_t> bytes;
        bool operator==(const Outcome&) const = default;
    };
    struct Row {
        std::string name;
        std::function<Outcome()> run;
    };
    std::vector<Row> rows;
    struct Direct {
        const char* name;
        uint16_t command;
        uint16_t length;
    };
    for (const Direct d :
         {Direct{"driver version", ca::REQ_DRIVER_VERSION, 0}, Direct{"OS information", ca::REQ_OS_INFO, 69},
          Direct{"OS information, short block", ca::REQ_OS_INFO, 68},
          Direct{"system information", ca::REQ_SYSTEM_INFO, 15 + 7 * 3},
          Direct{"controller identity", ca::REQ_CONTROLLER_IDENTITY, 16},
          Direct{"driver statistics", ca::REQ_DRIVER_STATISTICS, 16}, Direct{"driver flag", ca::REQ_DRIVER_FLAG, 1},
          Direct{"driver version text", ca::REQ_DRIVER_VERSION_TEXT, 24}}) {
        rows.push_back({d.name, [d] {
                            std::vector<uint8_t> data(d.length);
                            ca::RequestRecord r;
                            r.command = d.command;
                            r.access = ca::ACCESS_READ;
                            r.dataLength = d.length;
                            r.data = data;
                            Outcome o;
                            o.result = ca::SendRequest(0, r);
                            o.bytes = data;
                            for (int i = 0; i < 4; ++i) o.bytes.push_back(static_cast<uint8_t>(r.parameter >> (8 * i)));
                            return o;
                        }});
    }
    const auto specs = ca::FirmwareRequestSpecs();
    for (size_t i = 0; i < specs.size(); ++i) {
        const ca::FirmwareRequestSpec& spec = specs[i];
        if (spec.access != ca::ACCESS_READ || std::string_view(spec.name).rfind("Read", 0) != 0) continue;
        const auto id = static_cast<ca::FirmwareRequestId>(i);
        const uint16_t length = spec.size == ca::DataSize::Fixed ? spec.length : 512;
        // The controller, drive 1 of it, channel 0 of the sample as a whole, its first disk.
        struct Arguments {
            uint32_t parameter;
            uint32_t address;
        };
        for (const Arguments a :
             {Arguments{0, 0xFFFF}, Arguments{1, 0xFFFF}, Arguments{1, 0x0011FFFF}, Arguments{0, 0x00110100}}) {
            rows.push_back(
                {std::string(spec.name) + "(" + std::to_string(a.parameter) + ", " + std::to_string(a.address) + ")",
                 [id, length, a] {
                     std::vector<uint8_t> data(length);
                     Outcome o;
                     o.result = ca::RunFirmwareRequest(id, 0, a.parameter, a.address, data);
                     o.bytes = data;
                     return o;
                 }});
        }
    }
    ASSERT_GT(rows.size(), 200u);

    auto runAll = [&] {
        std::vector<Outcome> out;
        for (const Row& row : rows) out.push_back(row.run());
        return out;
    };
    const std::vector<Outcome> local = runAll();
    ASSERT_EQ(Connect("server1"), ca::RESULT_OK);
    const std::vector<Outcome> remote = runAll();
    ASSERT_EQ(ca::ConnectSystem(0, ca::LOCAL_SYSTEM_NAME, "", ""), ca::RESULT_OK);
    const std::vector<Outcome> localAgain = runAll();

    int succeeded = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ca::ResultCode l = local[i].result;
        // Requests refused before any transport (the request layer's own checks) and by
        // the sockets transport itself keep their code; the server's failures arrive in
        // the Device Driver layer.
        const bool beforeTransport =
            ca::ResultLayer(l) == ca::LAYER_IOCTL_LIBRARY || l == ca::RC_TRANSPORT_NOT_SUPPORTED;
        const ca::ResultCode expected =
            l == 0 || beforeTransport ? l : ca::MakeResult(ca::LAYER_DEVICE_DRIVER, ca::ResultValue(l));
        EXPECT_EQ(remote[i].result, expected) << rows[i].name << std::hex << ": local 0x" << l;
        if (local[i] != localAgain[i]) {
            // The answer changes by itself between two local reads (counters, the clock):
            // only its result is compared.
            EXPECT_EQ(local[i].result, localAgain[i].result) << rows[i].name;
            continue;
        }
        EXPECT_EQ(remote[i].bytes, local[i].bytes) << rows[i].name;
        if (l == 0) ++succeeded;
    }
    EXPECT_GT(succeeded, 60) << "many reads succeed on the default sample";
}

// The object library through the sockets transport: a session with the remote flag, the
// host found by name, a login, a change, and the change read back after the rescan.
TEST_F(SocketDolvaneTest, AChangeThroughTheRemotePathReadsBackThroughARescan) {
    StartServerElsewhere();
    {
        model::CSession session;
        ASSERT_TRUE(session.Open(1));
        ASSERT_TRUE(session.ListTransports());
        ASSERT_EQ(session.transports.size(), 2u);
        EXPECT_EQ(session.transports[0].Name(), "(Win. 9x/NT/2k)");
        ASSERT_EQ(session.transports[1].Name(), "Sockets");
        model::CTransport& sockets = session.transports[1];
        ASSERT_TRUE(sockets.ListHosts("server1"));
        ASSERT_EQ(sockets.hosts.size(), 1u);
        model::CHost& host = sockets.hosts[0];
        EXPECT_EQ(host.info.remoteTransport, 1);
        EXPECT_EQ(host.info.loginRequired, 1);
        EXPECT_EQ(host.info.answered, 1);
        EXPECT_FALSE(host.ConnectNoLogin());
        EXPECT_EQ(host.status, model::AbsResult(model::ABS_INVALID_PARAMETER));
        EXPECT_FALSE(host.Login(kAdmin, "wrong"));
        EXPECT_EQ(host.status, 0x20000005u);
        ASSERT_TRUE(host.Login(kAdmin, kAdminPassword)) << std::hex << host.status;
        ASSERT_EQ(host.controllers.size(), 1u);
        model::CController& controller = host.controllers[0];
        ASSERT_TRUE(controller.Rescan()) << std::hex << controller.status;
        ASSERT_FALSE(controller.hostDrives.empty());
        const int32_t number = controller.hostDrives[0].number;
        const std::string before(controller.hostDrives[0].entry.name());
        ASSERT_NE(before, "REMOTE1");
        ASSERT_TRUE(controller.hostDrives[0].SetName("REMOTE1", true)) << std::hex << controller.hostDrives[0].status;
        const int32_t index = controller.FindHostDrive(static_cast<uint16_t>(number));
        ASSERT_GE(index, 0);
        EXPECT_EQ(controller.hostDrives[static_cast<size_t>(index)].entry.name(), "REMOTE1");
        // A fresh connection and scan see it as well.
        ASSERT_TRUE(host.Login(kAdmin, kAdminPassword));
        ASSERT_TRUE(host.controllers[0].Rescan());
        const int32_t again = host.controllers[0].FindHostDrive(static_cast<uint16_t>(number));
        ASSERT_GE(again, 0);
        EXPECT_EQ(host.controllers[0].hostDrives[static_cast<size_t>(again)].entry.name(), "REMOTE1");
    }
    // The server's machine holds the new name; the console's own machine does not.
    EXPECT_NE(server_.Tool({"ctrlsim", "dump"}).out.find("REMOTE1"), std::string::npos);
}

}  // namespace
}  // namespace sockets_e2e
