// The exception fence of the entry points: a fault that throws deep in an entry point's work
// ends that call with the failure its contract gives, a line on the service's log, and the
// agent answers the next call as before.

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent_fixture.h"
#include "simulator/event_api.h"
#include "simulator/event_sources.h"
#include "snmpagent/entry_fence.h"
#include "snmpagent/mib_names.h"

using namespace snmpagent;

extern "C" {
BOOL SnmpExtensionInit(DWORD, HANDLE*, AsnObjectIdentifier*);
BOOL SnmpExtensionQuery(BYTE, SnmpVarBindList*, AsnInteger32*, AsnInteger32*);
BOOL SnmpExtensionTrap(AsnObjectIdentifier*, AsnInteger32*, AsnInteger32*, AsnTimeticks*, SnmpVarBindList*);
void SnmpExtensionClose(void);
}

namespace kestrin_testing {
namespace {

// What the agent says on the service's log (from any of its threads).
std::mutex g_logMutex;
std::vector<std::string> g_log;

void KeepLine(int, const char* text, void*) {
    std::lock_guard lock(g_logMutex);
    g_log.emplace_back(text);
}

std::vector<std::string> LogLines() {
    std::lock_guard lock(g_logMutex);
    return g_log;
}

// The entry point whose work throws, and how: a standard exception or any other object.
// Set and read on the test's thread only, which alone calls the entry points.
std::string g_throwIn;
bool g_throwStandard = true;

void ThrowIn(const char* entry) {
    if (g_throwIn != entry) return;
    if (g_throwStandard) throw std::runtime_error(std::string("a fault in ") + entry);
    throw 42;
}

class EntryFenceTest : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        {
            std::lock_guard lock(g_logMutex);
            g_log.clear();
        }
        SnmpSetLogHandler(&KeepLine, nullptr);
        CSnmpAgent::SetEntryHookForTesting(&ThrowIn);
    }
    void TearDown() override {
        g_throwIn.clear();
        CSnmpAgent::SetEntryHookForTesting(nullptr);
        AgentTest::TearDown();
        SnmpSetLogHandler(nullptr, nullptr);
    }

    // One call of the trap entry point, as the service makes it; the taken trap is freed.
    BOOL TakeTrap() {
        AsnObjectIdentifier enterprise{0, nullptr};
        SnmpVarBindList list{nullptr, 0};
        AsnInteger32 generic = -1, specific = -1;
        AsnTimeticks stamp = 0;
        const BOOL handed = SnmpExtensionTrap(&enterprise, &generic, &specific, &stamp, &list);
        SnmpUtilOidFree(&enterprise);
        SnmpUtilVarBindListFree(&list);
        return handed;
    }
};

// Each entry point in turn, first with its work throwing, then without.
TEST_F(EntryFenceTest, AThrowInsideAnEntryPointAnswersItsFailureAndTheAgentGoesOn) {
    StartOn("default");
    ASSERT_EQ(Set(Name("8.0"), CMibValue(1)).status, SNMP_ERRORSTATUS_NOERROR);  // poll every second
    struct Case {
        const char* entry;
        const char* exported;
        bool standard;
        const char* logged;  // what follows "kestrin: EXPORTED ended in an exception"
    } cases[] = {
        {"Init", "SnmpExtensionInit", true, ": a fault in Init"},
        {"Query", "SnmpExtensionQuery", true, ": a fault in Query"},
        {"Query", "SnmpExtensionQuery", false, " of unknown type"},
        {"Trap", "SnmpExtensionTrap", false, " of unknown type"},
        {"Close", "SnmpExtensionClose", true, ": a fault in Close"},
    };
    for (const Case& c : cases) {
        const std::string entry = c.entry;
        if (entry == "Trap") {
            // A trap waits to be taken when the call throws, and is still there after.
            ASSERT_TRUE(sim::InjectEventWithAges(0, sim::DriverEvent(0, 3)).has_value());
            ASSERT_EQ(SnmpWaitForEvent(trapEvent_, 10000), WAIT_OBJECT_0);
        }
        const size_t before = LogLines().size();
        g_throwIn = entry;
        g_throwStandard = c.standard;
        if (entry == "Init") {
            EXPECT_FALSE(Init());
        } else if (entry == "Query") {
            const Reply r = GetNext(MibViewRoot());
            EXPECT_EQ(r.status, SNMP_ERRORSTATUS_GENERR) << c.logged;
            EXPECT_EQ(r.index, 0) << c.logged;
        } else if (entry == "Trap") {
            EXPECT_FALSE(TakeTrap());
        } else {
            SnmpExtensionClose();
        }
        g_throwIn.clear();
        const std::vector<std::string> log = LogLines();
        ASSERT_EQ(log.size(), before + 1) << entry;
        EXPECT_EQ(log.back(), std::string("kestrin: ") + c.exported + " ended in an exception" + c.logged);

        // The next call is served.
        if (entry == "Init") {
            EXPECT_TRUE(Init());
        } else if (entry == "Query") {
            const Reply r = GetNext(MibViewRoot());
            EXPECT_EQ(r.status, SNMP_ERRORSTATUS_NOERROR);
            ASSERT_EQ(r.bindings.size(), 1u);
            EXPECT_TRUE(MibViewRoot().IsPrefixOf(r.bindings[0].first));
        } else if (entry == "Trap") {
            EXPECT_TRUE(TakeTrap()) << "the pending trap is handed out";
            EXPECT_FALSE(TakeTrap()) << "and taken";
        } else {
            // The throw came before the close: the agent still runs, closes, and starts again.
            EXPECT_FALSE(Init()) << "still running";
            SnmpExtensionClose();
            EXPECT_TRUE(Init());
        }
    }
}

// The fence itself: the body's answer when it returns, the failure's when it throws, and a
// log that fails in turn leaves the entry point none the worse.
TEST(EntryFence, AnswersTheBodyOrTheFailureAndNeverThrows) {
    struct Case {
        const char* what;
        int thrown;  // 0: none, 1: a standard exception, 2: another object
        bool logThrows;
        int answer;
        std::vector<std::string> log;
    } cases[] = {
        {"returns", 0, false, 7, {}},
        {"throws a standard exception", 1, false, -1, {"kestrin: Entry ended in an exception: out of order"}},
        {"throws something else", 2, false, -1, {"kestrin: Entry ended in an exception of unknown type"}},
        {"throws, and so does the log", 1, true, -1, {}},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(g_logMutex);
            g_log.clear();
        }
        if (c.logThrows) {
            SnmpSetLogHandler([](int, const char*, void*) { throw std::runtime_error("the log is gone"); }, nullptr);
        } else {
            SnmpSetLogHandler(&KeepLine, nullptr);
        }
        const int answer = Fenced(
            "Entry",
            [&] {
                if (c.thrown == 1) throw std::logic_error("out of order");
                if (c.thrown == 2) throw c.what;
                return 7;
            },
            [] { return -1; });
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(LogLines(), c.log) << c.what;
    }
    SnmpSetLogHandler(nullptr, nullptr);
}

}  // namespace
}  // namespace kestrin_testing
