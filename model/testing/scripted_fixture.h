#pragma once
// A fresh machine directory and the scripted transport, current with one system open.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "access/transport_table.h"
#include "model/testing/scripted_controller.h"
#include "platform/machine/test_root.h"

namespace model::testing {

class ScriptedFixture : public ::testing::Test {
protected:
    void TearDown() override { ScriptedTransport::Uninstall(); }

    // Installs the transport with `systems`, opens the first one (when it opens) and clears
    // the log.
    void Install(std::vector<ScriptedSystem> systems, std::string displayName = "Scripted") {
        const bool opens = !systems.empty() && systems.front().openResult == 0;
        const std::string first = opens ? systems.front().name : std::string();
        ScriptedTransport::Install(std::move(displayName), std::move(systems));
        if (opens) {
            ASSERT_EQ(ctrlaccess::ConnectSystem(ScriptedTransport::kIndex, first, "", ""), 0u);
        }
        ScriptedTransport::ClearLog();
    }
    // One system, "alpha", with these controllers.
    void InstallControllers(std::vector<ScriptedController> controllers) {
        ScriptedSystem s;
        s.name = "alpha";
        s.controllers = std::move(controllers);
        Install({std::move(s)});
    }

    static std::vector<RequestKey> Keys() {
        std::vector<RequestKey> keys;
        for (const ScriptedRequest& r : ScriptedTransport::Requests()) keys.push_back(KeyOf(r));
        return keys;
    }
    static std::vector<ScriptedRequest> RequestsOf(RequestKey key) {
        std::vector<ScriptedRequest> out;
        for (const ScriptedRequest& r : ScriptedTransport::Requests())
            if (KeyOf(r) == key) out.push_back(r);
        return out;
    }

    platform::machine::ScopedMachineRoot root_;
};

}  // namespace model::testing
