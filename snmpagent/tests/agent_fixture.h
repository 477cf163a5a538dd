#pragma once
// The agent in process on a simulated machine: requests go through SnmpExtensionQuery with
// binding lists built as the SNMP service builds them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine/test_root.h"
#include "snmpagent/snmp_agent.h"

namespace kestrin_testing {

// Sub-opcodes of the writes that SETs send, as the firmware journal records them.
inline constexpr uint32_t kWriteHostDriveList = 0x10010003;
inline constexpr uint32_t kWriteDeviceParameters = 0x20000002;

using namespace snmpagent;

using Binding = std::pair<CMibOid, CMibValue>;

struct Reply {
    int32_t status = -1;
    int32_t index = -1;
    std::vector<Binding> bindings;
};

// A sample as the full machine file the simulator writes for it.
std::string SampleMachine(std::string_view sample);
// The value of `key` in `[section]` of machine text; empty when there is none.
std::string MachineValue(const std::string& text, const std::string& section, const std::string& key);
// Replaces that value (the key must be there).
void SetMachineValue(std::string& text, const std::string& section, const std::string& key, const std::string& value);

// B, the object base, followed by the dotted suffix: Name("1.1.2.1").
CMibOid Name(std::string_view suffix);

class AgentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Seeds the sample (or machine text) and builds the agent on it.
    void StartOn(std::string_view sample);
    void StartOnText(const std::string& machineText);
    // SnmpExtensionInit with a time zero `uptimeMs` before now.
    bool Init(uint32_t uptimeMs = 0);

    Reply Query(BYTE pdu, const std::vector<Binding>& bindings);
    Reply Get(const CMibOid& name) { return Query(SNMP_PDU_GET, {{name, CMibValue()}}); }
    Reply GetNext(const CMibOid& name) { return Query(SNMP_PDU_GETNEXT, {{name, CMibValue()}}); }
    Reply Set(const CMibOid& name, const CMibValue& value) { return Query(SNMP_PDU_SET, {{name, value}}); }
    // The value a GET gives, failing the test when the GET fails.
    CMibValue Value(const CMibOid& name);
    // Every instance by GETNEXT from the view root, bounded.
    std::vector<Binding> WalkAll();

    platform::machine::ScopedMachineRoot root_;
    std::unique_ptr<CSnmpAgent> agent_;
    HANDLE trapEvent_ = nullptr;
};

}  // namespace kestrin_testing
