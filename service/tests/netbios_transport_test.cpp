// The NetBIOS client transport and the names both ends agree on; end to end, two dolvane
// servers of two machine directories found by discovery over the NetBIOS stand-in.

#include "service/netbios_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "access/firmware_requests.h"
#include "access/socket_transport.h"
#include "access/transport_table.h"
#include "platform/machine/test_root.h"
#include "platform/netbios/name_table.h"
#include "service/netbios_names.h"

namespace dolvane {
namespace {

namespace ca = ctrlaccess;
namespace nb = platform::netbios;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Covers the calls that need no adapter: stopping without a start, the two that fill in a record,
// an unknown code and closing a handle that was not opened.
TEST(NetBiosTransportEntry, CodesWithoutAStart) {
    EXPECT_EQ(NetBiosTransportEntry(ca::TRANSPORT_STOP, nullptr), ca::RESULT_OK);  // nothing to close
    ca::SessionNameRecord r;
    ASSERT_EQ(NetBiosTransportEntry(ca::TRANSPORT_SESSION_NAME, &r), ca::RESULT_OK);
    EXPECT_EQ(r.size, 8);
    EXPECT_EQ(r.kind, 1);
    EXPECT_STREQ(r.name, "MONxNETB");
    ca::TransportDescriptor d;
    // The caller states the size of its descriptor beforehand; a value that does not fit, such as
    // 12 below, is refused.
    d.size = ca::TRANSPORT_DESCRIPTOR_SIZE;
    ASSERT_EQ(NetBiosTransportEntry(ca::TRANSPORT_DESCRIBE, &d), ca::RESULT_OK);
    EXPECT_STREQ(d.displayName, "IBM NetBIOS");
    EXPECT_EQ(d.open, &NetBiosOpen);
    d.size = 12;
    EXPECT_EQ(NetBiosTransportEntry(ca::TRANSPORT_DESCRIBE, &d), ca::RC_TRANSPORT_BAD_HANDLE);
    EXPECT_EQ(NetBiosTransportEntry(3, nullptr), 0x80000003u);
    EXPECT_EQ(NetBiosClose(1), 0x80000001u);
}

// An adapter status answer with the given name entries {name bytes, flags}.
std::vector<uint8_t> Status(const std::vector<std::pair<std::string, uint8_t>>& names, size_t listed = SIZE_MAX) {
    // The answer is a fixed head followed by one entry for each name; entries are appended at the
    // end, so the head must have its full size first.
    std::vector<uint8_t> s(nb::ADAPTER_STATUS_SIZE, 0);
    // These six bytes return in the expected unique name, right after "ULO.".
    const uint8_t address[6] = {2, 0, 127, 23, 1, 5};
    std::copy(address, address + 6, s.begin());
    // Byte 58 holds the number of names. Passing listed lets a case claim more entries than
    // follow, as with Status({}, 5).
    s[58] = static_cast<uint8_t>(listed == SIZE_MAX ? names.size() : listed);
    for (const auto& [name, flags] : names) {
        // An entry starts as spaces and takes at most 16 name bytes; byte 16 is the name number
        // and byte 17 the flags, where 0x80 marks a group name.
        std::vector<uint8_t> e(nb::NAME_BUFFER_SIZE, ' ');
        std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(name.size(), 16)),
                  e.begin());
        e[16] = 1;
        e[17] = flags;
        s.insert(s.end(), e.begin(), e.end());
    }
    return s;
}

// The names are written out to 16 bytes, so the last byte decides: zero marks a computer name and
// the space after OTHER does not. TEAM is passed over for its group flag, and HOST-2.A is cut at
// the dash to HOST.
TEST(NetBiosNames, ComputerNameIsTheFirstUniqueNameEndingInZero) {
    const std::string zero(1, '\0');
    struct Case {
        const char* what;
        std::vector<uint8_t> status;
        std::string computer;
    } cases[] = {
        {"plain", Status({{"SERVER1        " + zero, 4}}), "SERVER1"},
        {"group and suffixed names skipped",
         Status({{"TEAM           " + zero, 0x84}, {"OTHER          \x20", 4}, {"HOST-2.A       " + zero, 4}}), "HOST"},
        {"sixteen letters: cut at 15", Status({{"ABCDEFGHIJKLMNO" + zero, 4}}), "ABCDEFGHIJKLMNO"},
        {"no terminator in the entry", Status({{"ABCDEFGHIJKLMNOP", 4}}), "unknown"},
        {"a count beyond the answer", Status({}, 5), "unknown"},
        {"none", Status({}), "unknown"},
    };
    for (const auto& c : cases) {
        const NbLocalNames n = NamesFromAdapterStatus(c.status);
        EXPECT_EQ(nb::NameText(n.computer), c.computer) << c.what;
        // The unique name comes from the adapter address and not from the computer name, so it is
        // the same in each case: four letters, six address bytes and six spaces make 16.
        EXPECT_EQ(std::vector<uint8_t>(n.unique.begin(), n.unique.end()),
                  (std::vector<uint8_t>{'U', 'L', 'O', '.', 2, 0, 127, 23, 1, 5, ' ', ' ', ' ', ' ', ' ', ' '}))
            << c.what;
    }
    // Ten bytes end before the name count at byte 58, so the answer has to fall back to "unknown"
    // without reading entries.
    EXPECT_EQ(nb::NameText(NamesFromAdapterStatus(std::vector<uint8_t>(10)).computer), "unknown");
}

// A server program on a machine directory of its own; ends when its input closes.
class ServerProcess {
public:
    ServerProcess(const fs::path& root, const fs::path& segment, int n) {
        fs::create_directories(root);
        std::ofstream(root / "netbios") << "segment = " << segment.string() << "\naddress = 127.23.1." << n
                                        << "\ncomputer = SERVER" << n << "\n";
        int in[2], out[2];
        // Close-on-exec keeps the second server from inheriting the write end of the first one's
        // input. With that end held open elsewhere, closing it here would not give the first
        // server its end of input.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::setenv("RAIDSUITE_ROOT", root.c_str(), 1);
            ::execl(NBSERVER_PATH, NBSERVER_PATH, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps the write end of the child's input, whose closing asks it to stop, and
        // the read end of its output.
        input_ = in[1];
        output_ = out[0];
    }
    // After an earlier Stop the call here returns at once. The kill is for a process still
    // recorded in pid_, and the wait after it reaps the process.
    ~ServerProcess() {
        Stop();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }
    // Waits (bounded) for a line of its output.
    std::string Line(std::chrono::milliseconds most) {
        // Reads byte by byte so that nothing after the newline is taken and the next call starts
        // on the next line. At the deadline or the end of output it returns what it has so far,
        // possibly an empty string.
        std::string line;
        const auto end = std::chrono::steady_clock::now() + most;
        while (std::chrono::steady_clock::now() < end) {
            // Waits in slices of 50 ms so that the deadline is checked even when no output comes.
            pollfd p{output_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char c;
            if (::read(output_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }
    // Closes its input; true when it stopped and ended within `most`.
    bool Stop(std::chrono::milliseconds most = 2s) {
        // Input already closed, or a server that was not started: there is nothing to ask, so the
        // answer is false.
        if (input_ < 0) return false;
        ::close(input_);
        input_ = -1;
        // The "serving" line must have been read before this, or it would be taken here in place
        // of "stopped".
        const bool said = Line(most) == "stopped";
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + most;
        while (::waitpid(pid_, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        const bool ended = ::waitpid(pid_, &status, WNOHANG) != 0 || WIFEXITED(status);
        if (ended) pid_ = -1;
        return said;
    }

private:
    // -1 means no process to signal or wait for; the destructor relies on it.
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
};

// Runs two real server processes and this client on one shared segment directory, which is how
// discovery finds both. The client keeps its own machine directory and address, and each server
// gets a directory below it.
TEST(NetBiosEndToEnd, DiscoveryLoginRequestsAndStop) {
    platform::machine::ScopedMachineRoot client;
    const fs::path segment = client.Path() / "segment";
    std::ofstream(client.Path() / "netbios")
        << "segment = " << segment.string() << "\naddress = 127.23.1.9\ncomputer = CLIENT\n";
    ServerProcess one(client.Path() / "server1", segment, 1);
    ServerProcess two(client.Path() / "server2", segment, 2);
    ASSERT_EQ(one.Line(20s), "serving");
    ASSERT_EQ(two.Line(20s), "serving");
    // Each server's name server is up once its unique name is in the segment.
    nb::NameTable names(segment);
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Each server joins the group name, so two holders mean that both have registered; waits up to
    // ten seconds.
    while (names.Holders(nb::MakeName(NB_SERVER_GROUP)).size() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(names.Holders(nb::MakeName(NB_SERVER_GROUP)).size(), 2u);

    ca::ResetTransportTable();
    ASSERT_EQ(ca::AccessInit(0), 0);
    // Read before the first ConnectSystem, so it describes this process's own machine. The same
    // read through server 2 must later match it byte for byte.
    std::vector<uint8_t> local(84);
    ASSERT_EQ(ca::ReadControllerInfo(0, local), ca::RESULT_OK);  // the same default machine
    ca::RegisterTransport(&NetBiosTransportEntry);
    ASSERT_NE(ca::TransportAt(1), nullptr);
    EXPECT_STREQ(ca::TransportAt(1)->displayName, "IBM NetBIOS");
    // A name server answers once it has posted its first receive, and a server takes calls once
    // it has posted its first listen: both are asked again until they do, within a deadline.
    const auto answered = std::chrono::steady_clock::now() + 10s;
    std::vector<std::string> found;
    // The list and its count are set up anew in each round, because the count is overwritten with
    // the number found. The comma expression in the condition sleeps just before another round,
    // not after the last.
    do {
        std::array<ca::SystemListEntry, 8> list{};
        uint16_t count = static_cast<uint16_t>(list.size());
        ASSERT_EQ(ca::EnumerateSystems(1, count, list), ca::RESULT_OK);
        found.clear();
        for (uint16_t i = 0; i < count; ++i) found.emplace_back(list[i].Name());
        // Answers may arrive in either order, so they are sorted before the comparison.
        std::sort(found.begin(), found.end());
    } while (found.size() < 2 && std::chrono::steady_clock::now() < answered &&
             (std::this_thread::sleep_for(50ms), true));
    EXPECT_EQ(found, (std::vector<std::string>{"SERVER1", "SERVER2"}));
    // Tries again after any failure, which suits logins that should succeed. One meant to fail
    // would use up the whole ten seconds, so the unknown server and the wrong password below call
    // ConnectSystem directly.
    const auto firstCall = [](const char* server, const char* user, const char* password) {
        const auto listening = std::chrono::steady_clock::now() + 10s;
        ca::ResultCode rc = ca::ConnectSystem(1, server, user, password);
        while (rc != ca::RESULT_OK && std::chrono::steady_clock::now() < listening) {
            std::this_thread::sleep_for(50ms);
            rc = ca::ConnectSystem(1, server, user, password);
        }
        return rc;
    };

    // The lower-case name must reach the server registered as SERVER2.
    ASSERT_EQ(firstCall("server2", "admin", "Secret"), ca::RESULT_OK);
    uint16_t controllers = 0;
    EXPECT_EQ(ca::GetControllerCount(controllers), ca::RESULT_OK);
    EXPECT_EQ(controllers, 1);
    std::vector<uint8_t> remote(84);
    EXPECT_EQ(ca::ReadControllerInfo(0, remote), ca::RESULT_OK);
    EXPECT_EQ(remote, local);
    // A read-only session may not lock.
    ASSERT_EQ(firstCall("SERVER1", "viewer", "Look"), ca::RESULT_OK);
    ca::RequestRecord lock;
    lock.command = ca::REQ_LOCK;
    lock.requestClass = 1;
    lock.parameter = 1;
    // A refusal by the server arrives as 0x20000005, the same code as for the wrong password
    // below. A name nobody holds gives 0x80000001 instead, since no server answered.
    EXPECT_EQ(ca::SendRequest(0, lock), 0x20000005u);
    EXPECT_EQ(ca::ConnectSystem(1, "NOSUCH", "admin", "Secret"), 0x80000001u);
    ASSERT_EQ(ca::ConnectSystem(1, "SERVER1", "admin", "wrong"), 0x20000005u);

    // With a session open on server 2 and its asynchronous commands pending, it stops in time.
    ASSERT_EQ(ca::ConnectSystem(1, "SERVER2", "admin", "Secret"), ca::RESULT_OK);
    EXPECT_TRUE(two.Stop(2s));
    EXPECT_TRUE(one.Stop(2s));
    // The client did not close its session with server 2, so this request meets a server that has
    // already ended and must fail.
    EXPECT_NE(ca::GetControllerCount(controllers), ca::RESULT_OK);
    (void)ca::AccessExit();
    ca::ResetTransportTable();
}

}  // namespace
}  // namespace dolvane
