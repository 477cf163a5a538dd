/*
 * Runs the agent inside the test process and talks to it through the exported C entry points, so a
 * request takes the same path as one from the SNMP service. A test first seeds a machine and
 * builds the agent with StartOn or StartOnText, since the entry points find it through
 * CSnmpAgent::Current(). Get, GetNext, Set, Value and WalkAll all end in Query, which owns the
 * binding list for the length of one call. The text helpers edit a machine dump before it is
 * seeded.
 */
#include "agent_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "access/transport_table.h"
#include "simulator/sim_api.h"
#include "snmpagent/mib_names.h"

using namespace snmpagent;

extern "C" {
BOOL SnmpExtensionInit(DWORD, HANDLE*, AsnObjectIdentifier*);
BOOL SnmpExtensionQuery(BYTE, SnmpVarBindList*, AsnInteger32*, AsnInteger32*);
}

namespace kestrin_testing {

// Seeding is a side effect: the sample stays on the machine root until something else is seeded.
std::string SampleMachine(std::string_view sample) {
    std::string error;
    EXPECT_TRUE(sim::SeedSample(sample, &error)) << error;
    return sim::DumpMachine(&error).value_or(std::string());
}

namespace {

// Where the value of `key` in `[section]` begins, and its length; npos when absent.
std::pair<size_t, size_t> FindValue(const std::string& text, const std::string& section, const std::string& key) {
    const size_t at = text.find("[" + section + "]\n");
    if (at == std::string::npos) return {std::string::npos, 0};
    // In the last section the search gives npos, and min turns that into the end of the text.
    const size_t end = std::min(text.find("\n[", at + 1), text.size());
    // The newline before the key keeps "id" from matching inside "grid = ". Starting at the header
    // lets its own newline serve the first key.
    const size_t k = text.find("\n" + key + " = ", at);
    if (k == std::string::npos || k > end) return {std::string::npos, 0};
    // The 4 is the newline plus " = ": with k = 10 and key "id", the value starts at 16.
    const size_t v = k + key.size() + 4;
    // A last line without a newline gives a huge length, which substr and replace cut at the end
    // of the text.
    return {v, text.find('\n', v) - v};
}

}  // namespace

std::string MachineValue(const std::string& text, const std::string& section, const std::string& key) {
    const auto [at, length] = FindValue(text, section, key);
    return at == std::string::npos ? std::string() : text.substr(at, length);
}

void SetMachineValue(std::string& text, const std::string& section, const std::string& key, const std::string& value) {
    const auto [at, length] = FindValue(text, section, key);
    // A missing key leaves the text unchanged and returns from this function only; the calling
    // test runs on.
    ASSERT_NE(at, std::string::npos) << section << " " << key;
    text.replace(at, length, value);
}

CMibOid Name(std::string_view suffix) {
    CMibOid oid = MibObjectBase();
    oid.Append(CMibOid(suffix));
    return oid;
}

void AgentTest::SetUp() {
    setenv("TZ", "UTC", 1);
    tzset();
}

void AgentTest::TearDown() {
    // The agent goes before the table is reset, so this test's agent is not alive while that
    // happens.
    agent_.reset();
    ctrlaccess::ResetTransportTable();
}

void AgentTest::StartOn(std::string_view sample) {
    std::string error;
    ASSERT_TRUE(sim::SeedSample(sample, &error)) << error;
    agent_ = std::make_unique<CSnmpAgent>();
    ASSERT_EQ(CSnmpAgent::Current(), agent_.get());
}

void AgentTest::StartOnText(const std::string& machineText) {
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(machineText, &error)) << error;
    agent_ = std::make_unique<CSnmpAgent>();
    ASSERT_EQ(CSnmpAgent::Current(), agent_.get());
}

bool AgentTest::Init(uint32_t uptimeMs) {
    AsnObjectIdentifier view{0, nullptr};
    // Unsigned arithmetic wraps, so an uptime above the tick count still works: 1000 - 5000 is
    // 4294963296, and 1000 minus that is 5000 again.
    const BOOL ok = SnmpExtensionInit(SnmpGetTickCount() - uptimeMs, &trapEvent_, &view);
    if (ok) {
        CMibOid got;
        got.FromAsnOid(view);
        EXPECT_EQ(got, MibViewRoot());
    }
    SnmpUtilOidFree(&view);
    return ok == TRUE;
}

Reply AgentTest::Query(BYTE pdu, const std::vector<Binding>& bindings) {
    SnmpVarBindList list{nullptr, static_cast<UINT>(bindings.size())};
    // Taken from the SNMP allocator because SnmpUtilVarBindListFree releases it below; the spare
    // element keeps the size above zero for an empty request.
    list.list =
        static_cast<SnmpVarBind*>(SnmpUtilMemAlloc(static_cast<UINT>(sizeof(SnmpVarBind) * (bindings.size() + 1))));
    for (size_t i = 0; i < bindings.size(); ++i) {
        EXPECT_TRUE(bindings[i].first.ToAsnOid(&list.list[i].name));
        list.list[i].value.asnType = ASN_NULL;
        if (bindings[i].second.type != CMibValue::NoValue) {
            EXPECT_TRUE(bindings[i].second.ToAsnAny(&list.list[i].value));
        }
    }
    Reply reply;
    // -1 is no SNMP status, so an output left unwritten shows in the reply.
    AsnInteger32 status = -1, index = -1;
    EXPECT_EQ(SnmpExtensionQuery(pdu, &list, &status, &index), TRUE);
    reply.status = status;
    reply.index = index;
    // The answers are read from the same list, so reply.bindings[i] belongs to bindings[i].
    for (size_t i = 0; i < bindings.size(); ++i) {
        Binding b;
        b.first.FromAsnOid(list.list[i].name);
        b.second.FromAsnAny(list.list[i].value);
        reply.bindings.push_back(b);
    }
    SnmpUtilVarBindListFree(&list);
    return reply;
}

CMibValue AgentTest::Value(const CMibOid& name) {
    const Reply r = Get(name);
    EXPECT_EQ(r.status, SNMP_ERRORSTATUS_NOERROR) << name.Text();
    return r.bindings.empty() ? CMibValue() : r.bindings[0].second;
}

std::vector<Binding> AgentTest::WalkAll() {
    std::vector<Binding> all;
    CMibOid at = MibViewRoot();
    // The bound ends the walk even if the agent keeps answering with a name that does not advance.
    for (int n = 0; n < 100000; ++n) {
        const Reply r = GetNext(at);
        EXPECT_EQ(r.status, SNMP_ERRORSTATUS_NOERROR);
        if (r.status != SNMP_ERRORSTATUS_NOERROR || r.bindings.empty()) break;
        // A name outside the view ends the walk; it must be the end-of-view name, and it is not
        // added to the result.
        if (!MibViewRoot().IsPrefixOf(r.bindings[0].first)) {
            EXPECT_EQ(r.bindings[0].first, MibEndOfView());
            break;
        }
        at = r.bindings[0].first;
        all.push_back(r.bindings[0]);
    }
    return all;
}

}  // namespace kestrin_testing
