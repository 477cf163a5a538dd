// Transports listing their hosts, and hosts connecting and building their controllers,
// against the scripted transport.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/request_record.h"
#include "access/transport_table.h"
#include "model/abs_codes.h"
#include "model/controller/child_array_access.h"
#include "model/host.h"
#include "model/testing/scripted_fixture.h"
#include "model/transport.h"

namespace model::testing {
namespace {

// Each test installs scripted systems, takes a host from the transport's list and connects it,
// then checks the host and the log of what was sent. A second Install in one test follows an
// Uninstall, which resets the transport table, so the new system is found at the index the host
// already holds.
class HostTest : public ScriptedFixture {
protected:
    // The local flag matters only over a remote transport: a system that is not local then needs a
    // login, so tests that use ConnectNoLogin keep the default.
    static ScriptedSystem System(std::string name, std::vector<ScriptedController> controllers, bool local = true) {
        ScriptedSystem s;
        s.name = std::move(name);
        s.local = local;
        s.controllers = std::move(controllers);
        return s;
    }
    // Only the answer to sub-opcode 0x28 is replaced. The controller is still counted by the
    // system and fails while its description is read, not when the host is opened.
    static ScriptedController Failing(ctrlaccess::ResultCode rc) {
        ScriptedController c = BuildController();
        c.answers[Firmware(0x28)] = Fail(rc);
        return c;
    }
    // A host of the scripted transport as its host list gives it.
    static CHost ListedHost(std::string_view name) {
        // The name given here is only a label. Whether the host counts as local or remote follows
        // from the display name passed to Install, so a host listed here can still belong to
        // "(Local)".
        CTransport t("Scripted", ScriptedTransport::kIndex);
        // EXPECT is used because ASSERT cannot return from a function that yields a value. The
        // empty check below then hands back a default host instead of reading past the end.
        EXPECT_TRUE(t.ListHosts(name));
        EXPECT_EQ(t.hosts.size(), 1u);
        return t.hosts.empty() ? CHost() : t.hosts[0];
    }
};

// A controller that cannot be read is dropped and does not fail the connect, as long as another
// one answers.
TEST_F(HostTest, SecondOfThreeControllersFailingLeavesTheOtherTwo) {
    Install({System("alpha", {BuildController(), Failing(0x01000011), BuildController()})});
    CHost host = ListedHost("alpha");
    ASSERT_TRUE(host.ConnectNoLogin());
    EXPECT_EQ(host.status, 0u);
    ASSERT_EQ(host.controllers.size(), 2u);
    // The number is the controller's place in the system, not its index in the vector: with number
    // 1 dropped, index 1 holds number 2. Requests must therefore use the number.
    EXPECT_EQ(host.controllers[0].number, 0);
    EXPECT_EQ(host.controllers[1].number, 2);
    for (const CController& c : host.controllers) {
        EXPECT_EQ(c.status, 0u);
        EXPECT_EQ(c.hostInfo, host.info);
        EXPECT_EQ(FixedTextView(c.firmwareText), "2.30.05-R01A");
    }
}

// The connect fails only when controllers exist and none of them could be read. The last failure,
// 0x01000013, replaces the two before it.
TEST_F(HostTest, EveryControllerFailingFailsWithTheLastStatus) {
    Install({System("alpha", {Failing(0x01000011), Failing(0x01000012), Failing(0x01000013)})});
    CHost host = ListedHost("alpha");
    EXPECT_FALSE(host.ConnectNoLogin());
    EXPECT_EQ(host.status, 0x01000013u);
    EXPECT_TRUE(host.controllers.empty());
}

// An empty system differs from one whose controllers all fail: nothing went wrong, so the status
// stays 0. The system records come from the system's own answers, which are served even without a
// controller 0.
TEST_F(HostTest, NoControllerIsSuccessWithAnEmptyArray) {
    Install({System("alpha", {})});
    CHost host = ListedHost("alpha");
    EXPECT_TRUE(host.ConnectNoLogin());
    EXPECT_EQ(host.status, 0u);
    EXPECT_TRUE(host.controllers.empty());
    // The system's records were read all the same.
    EXPECT_EQ(host.info.os.osMajor, 5);
    EXPECT_EQ(FixedTextView(host.info.os.osText), "Scripted OS");
    EXPECT_EQ(host.info.system.memoryKB, SCRIPT_MEMORY_KB);
    EXPECT_EQ(host.info.system.processorCount, SCRIPT_PROCESSORS);
    // The script's second processor is {1, 15, 0, 2, 7}; the host record keeps four of the five
    // values and leaves out the third.
    EXPECT_EQ(host.info.system.processors[1], (HostProcessorRecord{1, 15, 2, 7}));
    // Slots past the processors that were answered stay zero.
    EXPECT_EQ(host.info.system.processors[2], HostProcessorRecord{});
    const auto system = RequestsOf(Direct(ctrlaccess::REQ_SYSTEM_INFO));
    ASSERT_EQ(system.size(), 1u);
    // 8 + 7 * 32 = 232 bytes: the request makes room for the full table, though the script
    // describes only two processors.
    EXPECT_EQ(system[0].data.size(), 8u + 7 * 32) << "room for 32 processors";
}

// The second connect must replace the old controllers, not add to them. With number 0 failing this
// time, one controller is left and it is number 1; appending would give three.
TEST_F(HostTest, ReconnectingRebuildsTheControllers) {
    Install({System("alpha", {BuildController(), BuildController()})});
    CHost host = ListedHost("alpha");
    ASSERT_TRUE(host.ConnectNoLogin());
    ASSERT_EQ(host.controllers.size(), 2u);
    ScriptedTransport::Uninstall();
    Install({System("alpha", {Failing(0x01000011), BuildController()})});
    ASSERT_TRUE(host.ConnectNoLogin());
    ASSERT_EQ(host.controllers.size(), 1u);
    EXPECT_EQ(host.controllers[0].number, 1);
}

// Opened anew in place, the host keeps its controller objects (screens still point at them)
// with what was read, and their next requests reach the system opened now; a system that no
// longer counts a kept controller leaves the status of a lost handle.
TEST_F(HostTest, ReopeningKeepsTheControllersOrSaysOneIsStillAway) {
    Install({System("alpha", {BuildController(), BuildController()})});
    CHost host = ListedHost("alpha");
    ASSERT_TRUE(host.ConnectNoLogin());
    ASSERT_EQ(host.controllers.size(), 2u);
    // The addresses are kept to prove that Reopen leaves the vector's elements in place;
    // rebuilding or reallocating the vector would leave these pointers dangling.
    const CController* first = &host.controllers[0];
    const CController* second = &host.controllers[1];

    ScriptedTransport::Uninstall();
    // Install also empties the request log, so the check for sub-opcode 0x28 below sees only what
    // Reopen sent.
    Install({System("alpha", {BuildController(), BuildController()})});
    ASSERT_TRUE(host.Reopen(std::nullopt, std::nullopt)) << host.status;
    EXPECT_EQ(host.status, 0u);
    ASSERT_EQ(host.controllers.size(), 2u);
    EXPECT_EQ(&host.controllers[0], first);
    EXPECT_EQ(&host.controllers[1], second);
    EXPECT_EQ(FixedTextView(host.controllers[1].firmwareText), "2.30.05-R01A");
    // No description was read again: only the open and its count.
    EXPECT_TRUE(RequestsOf(Firmware(0x28)).empty());
    // A refresh that succeeds shows that the kept object reaches the newly opened system. It comes
    // after the log check because its own requests are logged too.
    ASSERT_TRUE(host.controllers[1].Refresh());

    ScriptedTransport::Uninstall();
    // The system now counts one controller while the host still holds numbers 0 and 1. Reopen
    // reports the lost one through the status but removes neither object.
    Install({System("alpha", {BuildController()})});
    EXPECT_FALSE(host.Reopen(std::nullopt, std::nullopt));
    EXPECT_EQ(host.status, ctrlaccess::RC_DRIVER_CALL_FAILED);
    ASSERT_EQ(host.controllers.size(), 2u);
    EXPECT_EQ(&host.controllers[1], second);
}

TEST_F(HostTest, ControllersOfARemoteHostCarryTheRemoteFlag) {
    // Below firmware x.21 this family is known only over the network.
    ControllerScript fibre;
    // The low byte of 0x0214 is 0x14, which is 20 and so just below the limit of 21.
    fibre.subtype = 0x6230;
    fibre.firmwareVersion = 0x0214;
    struct Case {
        const char* transport;
        bool local;
        size_t controllers;
        int32_t remote;
    };
    // The same controller is installed under two transport names. "Remote" sets the remote flag
    // and the controller is accepted; "(Local)" clears it and the only controller is refused. Both
    // systems are local, so neither case needs a login.
    for (const Case c : {Case{"Remote", true, 1, 1}, Case{"(Local)", true, 0, 0}}) {
        Install({System("alpha", {BuildController(fibre)}, c.local)}, c.transport);
        CHost host = ListedHost("alpha");
        EXPECT_EQ(host.info.remoteTransport, c.remote) << c.transport;
        static_cast<void>(host.ConnectNoLogin());  // the controllers it lists are what this case checks
        ASSERT_EQ(host.controllers.size(), c.controllers) << c.transport;
        for (const CController& ctl : host.controllers) EXPECT_EQ(ctl.remote, c.remote);
        // With its only controller refused, the host ends with that controller's status, by the
        // same rule as when every controller fails.
        if (c.controllers == 0) {
            EXPECT_EQ(host.status, AbsResult(ABS_UNKNOWN_CONTROLLER));
        }
        ScriptedTransport::Uninstall();
    }
}

// A login is needed only when the transport is remote and the system is not local. The refusal
// comes before the open, so both logs must stay empty.
TEST_F(HostTest, ConnectNoLoginOnAHostThatNeedsALoginSendsNothing) {
    Install({System("beta", {BuildController()}, /*local=*/false)});
    CHost host = ListedHost("beta");
    ASSERT_TRUE(host.NeedsLogin());
    ScriptedTransport::ClearLog();
    EXPECT_FALSE(host.ConnectNoLogin());
    EXPECT_EQ(host.status, AbsResult(ABS_INVALID_PARAMETER));
    EXPECT_TRUE(ScriptedTransport::Opens().empty());
    EXPECT_TRUE(ScriptedTransport::Requests().empty());

    // A local system of the same transport, or any system of a local transport, connects.
    ScriptedTransport::Uninstall();
    Install({System("beta", {BuildController()}, /*local=*/true)});
    CHost local = ListedHost("beta");
    EXPECT_FALSE(local.NeedsLogin());
    EXPECT_TRUE(local.ConnectNoLogin());
    ScriptedTransport::Uninstall();
    // The system is not local here either; the "(Local)" transport alone removes the need for a
    // login.
    Install({System("beta", {BuildController()}, /*local=*/false)}, "(Local)");
    CHost ofLocalTransport = ListedHost("beta");
    EXPECT_FALSE(ofLocalTransport.NeedsLogin());
    EXPECT_TRUE(ofLocalTransport.ConnectNoLogin());
    EXPECT_EQ(ofLocalTransport.info.answered, 1) << "always 1 for a local transport";
}

// Credentials are cut to 40 characters before they are stored and sent: 50 become 40, and "EXTRA"
// falls off the password.
TEST_F(HostTest, LoginPassesCredentialsOnlyForARemoteTransport) {
    const std::string longUser(50, 'u');
    const std::string longPassword = std::string(40, 'p') + "EXTRA";
    Install({System("beta", {BuildController()}, false)});
    CHost host = ListedHost("beta");
    ScriptedTransport::ClearLog();
    ASSERT_TRUE(host.Login(longUser, longPassword));
    auto opens = ScriptedTransport::Opens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].system, "beta");
    EXPECT_EQ(opens[0].user, std::string(40, 'u')) << "cut to the field";
    EXPECT_EQ(opens[0].password, std::string(40, 'p'));
    EXPECT_EQ(FixedTextView(host.userName), std::string(40, 'u'));
    EXPECT_EQ(host.controllers.size(), 1u);

    ScriptedTransport::Uninstall();
    Install({System("beta", {BuildController()}, false)}, "(Local)");
    CHost local = ListedHost("beta");
    ScriptedTransport::ClearLog();
    // On a local transport the login still succeeds, but the credentials reach neither the open
    // call nor the host's own fields.
    ASSERT_TRUE(local.Login("admin", "secret"));
    opens = ScriptedTransport::Opens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].user, "");
    EXPECT_EQ(opens[0].password, "");
    EXPECT_EQ(FixedTextView(local.userName), "");
    EXPECT_EQ(FixedTextView(local.password), "");
}

// When the open is refused, its status becomes the host's status unchanged, and nothing is
// requested afterwards.
TEST_F(HostTest, FailedRemoteOpenEndsTheConnect) {
    ScriptedSystem s = System("beta", {BuildController()}, false);
    s.openResult = 0x40000005;
    Install({s});
    CHost host = ListedHost("beta");
    ScriptedTransport::ClearLog();
    EXPECT_FALSE(host.Login("admin", "secret"));
    EXPECT_EQ(host.status, 0x40000005u);
    EXPECT_TRUE(ScriptedTransport::Requests().empty());
    EXPECT_TRUE(host.controllers.empty());
    EXPECT_EQ(host.info.os, HostOsRecord{}) << "stays zero until read";
}

TEST_F(HostTest, FailingSystemRecordsEndTheConnect) {
    for (uint16_t command : {ctrlaccess::REQ_OS_INFO, ctrlaccess::REQ_SYSTEM_INFO}) {
        ScriptedSystem s = System("alpha", {BuildController()});
        // The override takes effect because BuildController sets no answer for these two commands;
        // a controller's own answer would be found before the system's.
        s.systemAnswers[Direct(command)] = Fail(0x10000022);
        Install({s});
        CHost host = ListedHost("alpha");
        EXPECT_FALSE(host.ConnectNoLogin()) << command;
        EXPECT_EQ(host.status, 0x10000022u);
        EXPECT_TRUE(RequestsOf(Direct(ctrlaccess::REQ_DRIVER_VERSION)).empty()) << "no controller is read";
        ScriptedTransport::Uninstall();
    }
}

// Listing fills in the hosts without connecting them, so their controller arrays stay empty.
TEST_F(HostTest, ListHostsAllOrOneNamed) {
    Install({System("alpha", {}), System("beta", {}, false), System("gamma", {}, false)});
    CTransport t("Scripted transport name", ScriptedTransport::kIndex);
    EXPECT_EQ(t.Name(), "Scripted transpo") << "16 characters";

    ASSERT_TRUE(t.ListHosts());
    EXPECT_EQ(t.flags & TRANSPORT_NAMED_HOST, 0u);
    ASSERT_EQ(t.hosts.size(), 3u);
    const char* names[] = {"alpha", "beta", "gamma"};
    for (size_t i = 0; i < 3; ++i) {
        const CHost& h = t.hosts[i];
        EXPECT_EQ(h.Name(), names[i]);
        EXPECT_EQ(h.transportIndex, ScriptedTransport::kIndex);
        EXPECT_EQ(h.info.remoteTransport, 1);
        // Only "alpha" is local, so it alone needs no login on this remote transport.
        EXPECT_EQ(h.info.loginRequired, i == 0 ? 0 : 1);
        EXPECT_EQ(h.info.answered, 1);
        EXPECT_TRUE(h.controllers.empty());
    }

    ASSERT_TRUE(t.ListHosts("gamma"));
    EXPECT_EQ(t.flags & TRANSPORT_NAMED_HOST, TRANSPORT_NAMED_HOST);
    ASSERT_EQ(t.hosts.size(), 1u);
    EXPECT_EQ(t.hosts[0].Name(), "gamma");

    // A name that matches nothing is a success with an empty list, and the host found by the call
    // before is gone. Callers must look at the list, not only at the result.
    ASSERT_TRUE(t.ListHosts("delta"));
    EXPECT_TRUE(t.hosts.empty());

    // Nothing is registered at index 3. Unlike an unmatched name, this fails and sets a status.
    CTransport missing("Nothing", 3);
    EXPECT_FALSE(missing.ListHosts());
    EXPECT_NE(missing.status, 0u);
    EXPECT_TRUE(missing.hosts.empty());
}

TEST_F(HostTest, CopiedHostsCopyTheirControllers) {
    Install({System("alpha", {BuildController(), BuildController()})});
    CHost host = ListedHost("alpha");
    ASSERT_TRUE(host.ConnectNoLogin());
    model::Editable(host.controllers[1].hostDrives).resize(1);
    // The back pointer is set by hand to give the copy something to correct.
    host.controllers[1].hostDrives[0].controller = &host.controllers[1];
    const CHost copy(host);
    ASSERT_EQ(copy.controllers.size(), 2u);
    EXPECT_EQ(copy.Name(), "alpha");
    EXPECT_EQ(copy.info, host.info);
    EXPECT_EQ(copy.controllers[1].number, 1);
    ASSERT_EQ(copy.controllers[1].hostDrives.size(), 1u);
    // The copied drive must point to the copy's controller. If it kept the source's address, it
    // would dangle once the source host is destroyed.
    EXPECT_EQ(copy.controllers[1].hostDrives[0].controller, &copy.controllers[1]);
    CHost assigned;
    // Assignment has to correct the back pointers just as the copy constructor does.
    assigned = host;
    ASSERT_EQ(assigned.controllers.size(), 2u);
    EXPECT_EQ(assigned.controllers[1].hostDrives[0].controller, &assigned.controllers[1]);
}

}  // namespace
}  // namespace model::testing
