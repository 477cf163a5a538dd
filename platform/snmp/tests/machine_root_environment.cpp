// Every test of this executable runs inside a fresh machine directory.

#include "platform/machine/test_root.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class MachineRootEnvironment : public ::testing::Environment {
public:
    void SetUp() override { root_ = std::make_unique<platform::machine::ScopedMachineRoot>(); }
    void TearDown() override { root_.reset(); }

private:
    std::unique_ptr<platform::machine::ScopedMachineRoot> root_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new MachineRootEnvironment);

}  // namespace
