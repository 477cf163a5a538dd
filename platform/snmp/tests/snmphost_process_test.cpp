// snmphost as a program, with the test agent, against net-snmp's own tools over loopback,
// and against broken datagrams from a raw socket.

#include "ber_builder.h"
#include "child_process.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "platform/snmp/snmp_message.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>
#include <csignal>
#include <filesystem>
#include <random>
#include <sstream>

namespace platform::snmp {
namespace {

namespace fs = std::filesystem;
using namespace platform::snmp::testing;
using namespace std::chrono_literals;

// Runs snmphost as a child process with the test agent loaded and judges it from outside, by the
// output of net-snmp's tools and snmptrapd, by answers to raw datagrams, and by its exit status
// and log. A test writes its settings first, then calls StartHost, which learns the port from the
// ready file; Target and UdpClient then use that port. Counters in the log are read after StopHost
// has ended the process. Expected values are those the test agent starts with, all below kView, so
// a test that writes changes what later requests to the same host see.
const std::string kView = ".1.3.6.1.4.1.54321.999.1";

// The first executable match wins. An empty result means the tool is not installed, and callers
// check for it before Tool would run an empty path.
std::string FindTool(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin"}) {
        fs::path p = fs::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

// Binds to port 0 so that the kernel picks a free port, then reads the choice back with
// getsockname. The port is released on return, so it may be taken again before the caller uses it.
uint16_t FreeUdpPort() {
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(s);
    return ntohs(sa.sin_port);
}

class SnmphostProcess : public ::testing::Test {
protected:
    // With no MIB loaded, the tools print plain values such as "INTEGER: 42", which is the form
    // the expected strings have.
    void SetUp() override {
        // net-snmp reads no configuration or MIB of the machine's and keeps its state here.
        toolEnv_ = {{"SNMPCONFPATH", root_.Path().string()},
                    {"SNMP_PERSISTENT_DIR", (root_.Path() / "netsnmp").string()},
                    {"MIBS", ""},
                    {"MIBDIRS", (root_.Path() / "nomibs").string()},
                    {"HOME", root_.Path().string()}};
    }

    // Call this before StartHost. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    void WriteSettings(const std::string& text) {
        ASSERT_TRUE(platform::machine::WriteFileAtomic(root_.Path() / "snmphost.conf", text, 0600));
    }

    // Starts snmphost with the test agent on a free port; false when it did not come up.
    bool StartHost(std::map<std::string, std::string> env = {}) {
        fs::path ready = root_.Path() / "snmphost.ready";
        // A file left by an earlier start would otherwise be taken as this host's sign of
        // readiness, with the old port in it.
        fs::remove(ready);
        env["RAIDSUITE_ROOT"] = root_.Path().string();
        host_ = std::make_unique<ChildProcess>(std::vector<std::string>{SNMPHOST_PATH, "--agent", TEST_AGENT_PATH,
                                                                        "--port", "0", "--ready-file", ready.string()},
                                               env, root_.Path() / "snmphost");
        if (!host_->Started()) return false;
        // Also ends when the process exits, so a failed start is reported at once instead of after
        // 20 seconds. host_ is kept in that case, so callers can still print its log.
        bool up = WaitUntil([&] { return fs::exists(ready) || !host_->Running(); }, 20s);
        if (!up || !fs::exists(ready)) return false;
        // The text is parsed as soon as the file exists, so the file has to appear with its
        // content complete; stoi throws on empty text.
        port_ = static_cast<uint16_t>(std::stoi(ReadFileText(ready)));
        return true;
    }

    // Stops snmphost with SIGTERM; its exit status, or -1000 when it did not stop.
    int StopHost() {
        host_->Signal(SIGTERM);
        // -1000 lies outside the 0 to 255 range of exit codes, so a timeout cannot pass for one.
        return host_->Wait(20s).value_or(-1000);
    }

    // The counter gives each run its own output name (tool1, tool2 and so on), so one run's output
    // does not overwrite another's.
    RunResult Tool(const std::string& tool, std::vector<std::string> args) {
        std::string path = FindTool(tool);
        std::vector<std::string> argv{path};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, toolEnv_, root_.Path() / ("tool" + std::to_string(++toolRuns_)));
    }

    // Call this after StartHost, which sets port_. The order is relied on elsewhere: element 6 is
    // the retry count and element 8 the timeout in seconds. The OIDs and values of a request are
    // appended after the address.
    std::vector<std::string> Target(const std::string& version, const std::string& community) {
        return {"-v", version, "-c", community, "-On", "-r", "1", "-t", "3", "127.0.0.1:" + std::to_string(port_)};
    }

    // Declared first and so destroyed last: host_ goes away before the directory it works in.
    platform::machine::ScopedMachineRoot root_;
    std::map<std::string, std::string> toolEnv_;
    std::unique_ptr<ChildProcess> host_;
    uint16_t port_ = 0;
    int toolRuns_ = 0;
};

struct ToolCase {
    const char* what;
    const char* tool;
    const char* version;
    const char* community;
    std::vector<std::string> args;
    // Whether the tool exits with 0, which is not the same as finding a value: a v2c get of a
    // missing instance exits with 0 and reports the exception in the binding.
    bool succeeds;
    std::vector<std::string> expected;  // each must appear in stdout + stderr
};

// The cases run in this order against one host, so the order matters. Those that expect testCount
// to be 42 come before the accepted sets, "a refused set wrote nothing" follows the refused ones,
// and "the sets took" reads back what the accepted ones wrote.
std::vector<ToolCase> ToolCases() {
    const std::string v = kView;
    // Several cases repeat a request under both versions because the answers differ. The table has
    // rows 1 to 3, so .7.1.3.4 names a known column without that row: v1 fails with noSuchName,
    // v2c returns No Such Instance. A v1 getnext from .8.0 also fails, since the only name left is
    // .9.0, a Counter64, which v1 cannot carry. The ticks case checks only the start of the line
    // because the value changes with time.
    return {
        {"get a string", "snmpget", "1", "public", {v + ".1.0"}, true, {v + ".1.0 = STRING: \"snmphost test agent\""}},
        {"get every type",
         "snmpget",
         "2c",
         "public",
         {v + ".2.0", v + ".3.0", v + ".5.0", v + ".6.0", v + ".7.1.2.3", v + ".9.0"},
         true,
         {v + ".2.0 = INTEGER: 42", v + ".3.0 = Gauge32: 4000000000", v + ".5.0 = Counter32: 4294967295",
          v + ".6.0 = OID: .1.3.6.1.4.1.54321.999", v + ".7.1.2.3 = STRING: \"row 3\"",
          v + ".9.0 = Counter64: 1099511627776"}},
        {"get ticks", "snmpget", "2c", "public", {v + ".4.0"}, true, {v + ".4.0 = Timeticks: ("}},
        {"v1 get of a missing instance",
         "snmpget",
         "1",
         "public",
         {v + ".7.1.3.4"},
         false,
         {"noSuchName", "Failed object: " + v + ".7.1.3.4"}},
        {"v2c get of a missing instance",
         "snmpget",
         "2c",
         "public",
         {v + ".7.1.3.4"},
         true,
         {v + ".7.1.3.4 = No Such Instance"}},
        {"v2c get outside the view",
         "snmpget",
         "2c",
         "public",
         {".1.3.6.1.2.1.1.1.0"},
         true,
         {".1.3.6.1.2.1.1.1.0 = No Such Object"}},
        {"v1 getnext", "snmpgetnext", "1", "public", {v + ".2.0"}, true, {v + ".3.0 = Gauge32: 4000000000"}},
        {"v1 getnext steps over Counter64", "snmpgetnext", "1", "public", {v + ".8.0"}, false, {"noSuchName"}},
        {"v2c getnext past the end",
         "snmpgetnext",
         "2c",
         "public",
         {v + ".9.0"},
         true,
         {v + ".9.0 = No more variables left in this MIB View"}},
        {"v1 walk",
         "snmpwalk",
         "1",
         "public",
         {v},
         true,
         {v + ".1.0 = STRING", v + ".7.1.1.1 = INTEGER: 1", v + ".7.1.3.3 = INTEGER: 30", v + ".8.0 = INTEGER: 0"}},
        {"v2c walk",
         "snmpwalk",
         "2c",
         "public",
         {v},
         true,
         {v + ".7.1.2.2 = STRING: \"row 2\"", v + ".9.0 = Counter64"}},
        {"v2c bulk walk",
         "snmpbulkwalk",
         "2c",
         "public",
         {v + ".7.1.3"},
         true,
         {v + ".7.1.3.1 = INTEGER: 10", v + ".7.1.3.2 = INTEGER: 20", v + ".7.1.3.3 = INTEGER: 30"}},
        {"v1 set with the read-only community",
         "snmpset",
         "1",
         "public",
         {v + ".2.0", "i", "5"},
         false,
         {"noSuchName"}},
        {"v2c set with the read-only community",
         "snmpset",
         "2c",
         "public",
         {v + ".2.0", "i", "5"},
         false,
         {"noAccess"}},
        {"v1 set of a wrong type", "snmpset", "1", "private", {v + ".2.0", "s", "five"}, false, {"badValue"}},
        {"v2c set of a wrong type", "snmpset", "2c", "private", {v + ".2.0", "s", "five"}, false, {"wrongValue"}},
        {"v2c set out of range", "snmpset", "2c", "private", {v + ".2.0", "i", "1001"}, false, {"wrongValue"}},
        {"v1 set of a read-only column", "snmpset", "1", "private", {v + ".3.0", "u", "1"}, false, {"readOnly"}},
        {"v2c set of a read-only column",
         "snmpset",
         "2c",
         "private",
         {v + ".7.1.2.1", "s", "x"},
         false,
         {"notWritable"}},
        {"v2c set of a missing instance",
         "snmpset",
         "2c",
         "private",
         {v + ".7.1.3.9", "i", "1"},
         false,
         {"noCreation"}},
        {"a refused set wrote nothing", "snmpget", "2c", "public", {v + ".2.0"}, true, {v + ".2.0 = INTEGER: 42"}},
        {"v2c set",
         "snmpset",
         "2c",
         "private",
         {v + ".2.0", "i", "7", v + ".1.0", "s", "renamed"},
         true,
         {v + ".2.0 = INTEGER: 7", v + ".1.0 = STRING: \"renamed\""}},
        {"v1 set of a table cell",
         "snmpset",
         "1",
         "private",
         {v + ".7.1.3.2", "i", "-20"},
         true,
         {v + ".7.1.3.2 = INTEGER: -20"}},
        {"the sets took",
         "snmpget",
         "1",
         "public",
         {v + ".2.0", v + ".1.0", v + ".7.1.3.2"},
         true,
         {v + ".2.0 = INTEGER: 7", v + ".1.0 = STRING: \"renamed\"", v + ".7.1.3.2 = INTEGER: -20"}},
        {"unknown community gets no answer", "snmpget", "2c", "nobody", {v + ".2.0"}, false, {"Timeout"}},
    };
}

TEST_F(SnmphostProcess, NetSnmpToolsGetTheExpectedValuesAndErrors) {
    if (FindTool("snmpget").empty()) GTEST_SKIP() << "net-snmp's tools (package snmp) are not installed";
    WriteSettings("community public read-only\ncommunity private read-write\n");
    ASSERT_TRUE(StartHost()) << host_->Err();
    for (const ToolCase& c : ToolCases()) {
        std::vector<std::string> args = Target(c.version, c.community);
        // The case is recognised by its label, so renaming it would bring back the retry, and the
        // bad community count checked at the end would no longer be 1.
        if (std::string(c.what).find("no answer") != std::string::npos) {
            args[6] = "0";  // no retries
            args[8] = "1";
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = Tool(c.tool, args);
        // The tools print values on stdout and errors on stderr, and the expected strings may be
        // in either.
        std::string all = r.out + r.err;
        EXPECT_EQ(r.status == 0, c.succeeds) << c.what << ": exit " << r.status << "\n" << all;
        for (const std::string& e : c.expected)
            EXPECT_NE(all.find(e), std::string::npos) << c.what << ": no \"" << e << "\" in\n" << all;
    }
    // A full walk lists every instance once, in order.
    RunResult walk = Tool("snmpbulkwalk", [&] {
        auto a = Target("2c", "public");
        a.push_back(kView);
        return a;
    }());
    std::vector<std::string> names;
    std::istringstream in(walk.out);
    for (std::string l; std::getline(in, l);) {
        size_t eq = l.find(" = ");
        // The end-of-view line has the same shape as a value line, an OID followed by " = ", so it
        // is left out by its text.
        if (!l.empty() && l[0] == '.' && eq != std::string::npos && l.find("No more variables") == std::string::npos)
            names.push_back(l.substr(0, eq));
    }
    std::vector<std::string> expected = {kView + ".1.0", kView + ".2.0", kView + ".3.0",
                                         kView + ".4.0", kView + ".5.0", kView + ".6.0"};
    // The column comes before the row in a name, so order runs down each column: .7.1.1.1,
    // .7.1.1.2, .7.1.1.3, then .7.1.2.1. With 6 scalars before the 9 cells and 2 after them, 17
    // names are expected, and comparing whole vectors catches gaps, repeats and wrong order alike.
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 3; ++r) expected.push_back(kView + ".7.1." + std::to_string(c) + "." + std::to_string(r));
    expected.push_back(kView + ".8.0");
    expected.push_back(kView + ".9.0");
    EXPECT_EQ(names, expected) << walk.out;

    EXPECT_EQ(StopHost(), 0) << host_->Err();
    // The unknown community was tried once without retries, hence exactly one. The comma keeps 10
    // or more from matching.
    EXPECT_NE(host_->Err().find("bad community 1,"), std::string::npos) << host_->Err();
}

// Follows one trap from end to end: writing 5 to testTrap.0 makes the agent queue the number and
// signal its event, and snmphost then sends the trap to both configured sinks.
TEST_F(SnmphostProcess, SnmptrapdReceivesTheTrapAsV1TrapAndV2cNotification) {
    std::string trapd = FindTool("snmptrapd");
    if (trapd.empty() || FindTool("snmpset").empty())
        GTEST_SKIP() << "net-snmp's snmptrapd and tools are not installed";
    // snmptrapd on a free loopback port; another process may take the port between our
    // probe and its bind, so try a few.
    std::unique_ptr<ChildProcess> receiver;
    uint16_t trapPort = 0;
    for (int attempt = 0; attempt < 5 && !receiver; ++attempt) {
        trapPort = FreeUdpPort();
        fs::path conf = root_.Path() / "snmptrapd.conf";
        ASSERT_TRUE(platform::machine::WriteFileAtomic(
            conf, "disableAuthorization yes\nsnmpTrapdAddr udp:127.0.0.1:" + std::to_string(trapPort) + "\n", 0600));
        auto child = std::make_unique<ChildProcess>(
            std::vector<std::string>{trapd, "-f", "-Lo", "-C", "-c", conf.string(), "-n", "-On"}, toolEnv_,
            root_.Path() / "snmptrapd");
        bool listening = WaitUntil(
            [&] { return child->Out().find("NET-SNMP version") != std::string::npos || !child->Running(); }, 20s);
        // A child that has exited, for instance because its port was taken, is dropped here, and
        // the next attempt takes a new port and rewrites the configuration.
        if (listening && child->Running()) receiver = std::move(child);
    }
    ASSERT_TRUE(receiver) << "snmptrapd did not start";

    std::string sink = "127.0.0.1:" + std::to_string(trapPort);
    // Both sinks name the same receiver, once per version, so a single trap produces two
    // datagrams.
    WriteSettings(
        "community public read-only\ncommunity private read-write\n"
        "trap-sink " +
        sink + " v1 public\ntrap-sink " + sink + " v2c public\n");
    ASSERT_TRUE(StartHost()) << host_->Err();
    auto args = Target("2c", "private");
    args.insert(args.end(), {kView + ".8.0", "i", "5"});
    RunResult set = Tool("snmpset", args);
    ASSERT_EQ(set.status, 0) << set.out << set.err;

    const std::string v1 = "TRAP, SNMP v1, community public";
    // A v2c notification has no field for the specific trap number. Its trap OID is the enterprise
    // followed by 0 and the number, so trap 5 becomes kView.0.5.
    const std::string v2 = ".1.3.6.1.6.3.1.1.4.1.0 = OID: " + kView + ".0.5";
    // The two datagrams are printed one after the other, so finding one of them does not mean that
    // the other has arrived.
    bool both = WaitUntil(
        [&] {
            std::string out = receiver->Out();
            return out.find(v1) != std::string::npos && out.find(v2) != std::string::npos;
        },
        20s);
    std::string out = receiver->Out();
    EXPECT_TRUE(both) << out;
    EXPECT_NE(out.find(kView + " Enterprise Specific Trap (5)"), std::string::npos) << out;
    // The two bindings the agent attaches, its name and its count, still at their starting values.
    EXPECT_NE(out.find(kView + ".1.0 = STRING: \"snmphost test agent\""), std::string::npos) << out;
    EXPECT_NE(out.find(kView + ".2.0 = INTEGER: 42"), std::string::npos) << out;
    // The v2c form carries the enterprise as a binding of its own.
    EXPECT_NE(out.find(".1.3.6.1.6.3.1.1.4.3.0 = OID: " + kView), std::string::npos) << out;
    receiver->Signal(SIGTERM);
    receiver->Wait(10s);
    EXPECT_EQ(StopHost(), 0) << host_->Err();
    // One trap to two sinks counts as two.
    EXPECT_NE(host_->Err().find("traps sent 2"), std::string::npos) << host_->Err();
}

// A raw client socket on loopback.
class UdpClient {
public:
    // The socket is not bound here; the kernel gives it a local port on the first send, and
    // answers come back to that port.
    explicit UdpClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~UdpClient() { ::close(fd_); }
    // Empty data still goes out, as a datagram of length zero, which is the first of the broken
    // cases below.
    void Send(const Bytes& data) {
        ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
    }
    // The next answer within the deadline.
    std::optional<Bytes> Receive(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
        // Larger than any UDP payload, so an answer is not cut short.
        Bytes buffer(65536);
        ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0) return std::nullopt;
        buffer.resize(static_cast<size_t>(n));
        return buffer;
    }

private:
    int fd_ = -1;
    sockaddr_in to_{};
};

// A v2c request (version field 1) for testCount.0, which holds 42 as long as nothing has written
// to it.
Bytes GetRequest(int32_t requestId) {
    return T(0x30, {Int(1), Str("public"),
                    T(pdu::Get, {Int(requestId), Int(0), Int(0),
                                 T(0x30, {Binding({1, 3, 6, 1, 4, 1, 54321, 999, 1, 2, 0}, NullValue())})})});
}

TEST_F(SnmphostProcess, SeedsItsSettingsAndSurvivesBrokenDatagrams) {
    // No settings file: snmphost writes the default one (read-only "public") and uses it.
    ASSERT_TRUE(StartHost()) << host_->Err();
    struct stat st {};
    ASSERT_EQ(::stat((root_.Path() / "snmphost.conf").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    UdpClient client(port_);
    // Each entry is broken in its own way: nothing at all, a header without a length, a length of
    // 4294967295 with no content behind it, an OID of no bytes, and so on up to a message of the
    // maximum size. Where a request id is given it is 1, which the good requests below do not use.
    std::vector<Bytes> broken = {
        {},
        Hex("30"),
        Hex("30 84 ff ff ff ff"),
        Hex("30 80 02 01 00 00 00"),
        Hex("30 03 02 01 05"),
        T(0x30, {Int(1), Str("public"),
                 T(pdu::Get, {Int(1), Int(0), Int(0), T(0x30, {T(0x30, {Hex("06 00"), NullValue()})})})}),
        T(0x30, {Int(1), Str("public"),
                 T(pdu::Get, {Int(1), Int(0), Int(0), T(0x30, {T(0x30, {Hex("06 02 2b 86"), NullValue()})})})}),
        T(0x30, {Int(1), Str("public"),
                 T(pdu::Set, {Int(1), Int(0), Int(0), T(0x30, {Binding({1, 3}, Hex("40 02 01 02"))})})}),
        Bytes(MaxMessageSize, 0x30),
    };
    // Truncations and random bytes of a good request too.
    Bytes good = GetRequest(1);
    // Lengths 1, 4, 7 and so on, stopping short of the full size: the complete request would be
    // answered and would upset both the answer checks and the final count.
    for (size_t n = 1; n < good.size(); n += 3) broken.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
    // The fixed seed gives the same datagrams on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int i = 0; i < 200; ++i) {
        Bytes noise(random() % 120);
        for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
        broken.push_back(noise);
    }
    // In batches, each followed by a good request that must be answered: the host keeps
    // answering, and no datagram is lost to a full receive buffer on a slow machine.
    int32_t requestId = 100;
    // Each call uses a new request id, starting at 101. Receive takes the first datagram to
    // arrive, so an answer to a broken one sent earlier would show up here and fail the
    // comparison.
    auto stillAnswers = [&] {
        client.Send(GetRequest(++requestId));
        std::optional<Bytes> answer = client.Receive(10000);
        SnmpMessage r;
        // The answer is the good request's: nothing broken is answered.
        return answer && DecodeMessage(*answer, r) == DecodeStatus::Ok && r.requestId == requestId &&
               r.bindings.size() == 1 && r.bindings[0].value == SnmpValue::Integer(42);
    };
    for (size_t i = 0; i < broken.size(); ++i) {
        client.Send(broken[i]);
        // True at i = 15, 31, 47 and so on, after every 16 datagrams. The check after the loop
        // covers the last, shorter batch.
        if (i % 16 == 15) {
            ASSERT_TRUE(stillAnswers()) << "after datagram " << i;
        }
    }
    ASSERT_TRUE(stillAnswers());

    std::optional<Bytes> answer;
    SnmpMessage r;
    // This one is well formed, but the default settings let "public" only read. It is therefore
    // answered with an error rather than dropped, and counted as a refused write.
    client.Send(T(0x30, {Int(1), Str("public"),
                         T(pdu::Set, {Int(100), Int(0), Int(0),
                                      T(0x30, {Binding({1, 3, 6, 1, 4, 1, 54321, 999, 1, 2, 0}, Int(1))})})}));
    answer = client.Receive(10000);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(DecodeMessage(*answer, r), DecodeStatus::Ok);
    EXPECT_EQ(r.errorStatus, err::NoAccess);

    EXPECT_EQ(StopHost(), 0) << host_->Err();
    std::string err = host_->Err();
    // Reads the number after the first "name " in the log. A missing counter gives 0, which makes
    // the sum below fall short instead of throwing.
    auto counter = [&err](const std::string& name) -> size_t {
        size_t at = err.find(name + " ");
        return at == std::string::npos ? 0 : std::stoul(err.substr(at + name.size() + 1));
    };
    // Every broken datagram is dropped and counted (random bytes that happen to parse count
    // as another version or community).
    EXPECT_EQ(counter("malformed") + counter("bad version") + counter("bad community"), broken.size()) << err;
    EXPECT_NE(err.find("refused writes 1"), std::string::npos) << err;
}

TEST_F(SnmphostProcess, RefusesToRunWithoutAWorkingAgentOrWithBadSettings) {
    // The agent's reason, when it gives one on the log, is on snmphost's refusal line; its
    // other lines stay lines of their own.
    struct Refusal {
        const char* value;
        // What must follow "snmphost: " on the refusal line. The whole log is compared, so an
        // extra or missing line fails as well.
        std::string line;
    } refusals[] = {
        {"1", std::string(TEST_AGENT_PATH) + ": the agent refused to start: test agent: refused as asked (1)\n"},
        {"quietly", std::string(TEST_AGENT_PATH) + ": the agent refused to start\n"},
    };
    for (const auto& r : refusals) {
        // Started directly rather than through StartHost, since these hosts are expected to exit
        // without becoming ready.
        ChildProcess host({SNMPHOST_PATH, "--agent", TEST_AGENT_PATH, "--port", "0"},
                          {{"RAIDSUITE_ROOT", root_.Path().string()}, {"SNMPHOST_TEST_AGENT_REFUSE", r.value}},
                          root_.Path() / (std::string("refused-") + r.value));
        // Status 1 stands for an agent that cannot be loaded or refuses to start, status 2 for bad
        // settings or arguments.
        EXPECT_EQ(host.Wait(20s).value_or(-1000), 1);
        EXPECT_EQ(host.Err(), "test agent: starting\nsnmphost: " + r.line) << r.value;
    }
    {
        ChildProcess host({SNMPHOST_PATH, "--agent", (root_.Path() / "missing.so").string(), "--port", "0"},
                          {{"RAIDSUITE_ROOT", root_.Path().string()}}, root_.Path() / "missing");
        EXPECT_EQ(host.Wait(20s).value_or(-1000), 1);
        EXPECT_NE(host.Err().find("cannot load"), std::string::npos) << host.Err();
    }
    {
        // Written only now because the hosts share one root: the earlier ones must fail on their
        // agent, not on this file.
        WriteSettings("community public read-mostly\n");
        ChildProcess host({SNMPHOST_PATH, "--agent", TEST_AGENT_PATH, "--port", "0"},
                          {{"RAIDSUITE_ROOT", root_.Path().string()}}, root_.Path() / "badsettings");
        EXPECT_EQ(host.Wait(20s).value_or(-1000), 2);
        EXPECT_NE(host.Err().find("line 1"), std::string::npos) << host.Err();
    }
    {
        // --port is given without its value.
        ChildProcess host({SNMPHOST_PATH, "--port"}, {{"RAIDSUITE_ROOT", root_.Path().string()}},
                          root_.Path() / "usage");
        EXPECT_EQ(host.Wait(20s).value_or(-1000), 2);
    }
}

}  // namespace
}  // namespace platform::snmp
