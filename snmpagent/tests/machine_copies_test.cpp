// The copy helper behind the agent's larger machines: every copy must load, as a sample's text
// and as a dumped machine file (which closes with an [end] line), and hold the first
// controller's sections once per copy.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "machine_copies.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace kestrin_testing {
namespace {

// Section headers of machine text that begin with `prefix` ("[controller ", "[device 2 ").
int CountHeaders(const std::string& text, std::string_view prefix) {
    int n = 0;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        if (at == 0 || text[at - 1] == '\n') ++n;
    return n;
}

struct CopyCase {
    const char* sample;
    int count;
    bool dumped;  // the text as the simulator writes it back, [end] line included
};

class MachineCopiesTest : public ::testing::TestWithParam<CopyCase> {
protected:
    platform::machine::ScopedMachineRoot root_;
};

TEST_P(MachineCopiesTest, EveryCopyLoadsWithTheFirstControllersSections) {
    const CopyCase& c = GetParam();
    std::optional<std::string> text = sim::SampleText(c.sample);
    ASSERT_TRUE(text);
    if (c.dumped) {
        ASSERT_TRUE(sim::SeedSample(c.sample));
        text = sim::DumpMachine();
        ASSERT_TRUE(text);
        ASSERT_NE(text->find("\n[end]\n"), std::string::npos);
    }
    const int controllers = CountHeaders(*text, "[controller ");
    const int devices = CountHeaders(*text, "[device 0 ");
    ASSERT_EQ(controllers, 1) << "the copies take controller numbers 1 and up";
    ASSERT_GT(devices, 0);

    const std::string copies = RepeatFirstController(*text, c.count);
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(copies, &error)) << error << "\n" << copies;
    const std::optional<std::string> loaded = sim::DumpMachine(&error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(CountHeaders(*loaded, "[controller "), c.count);
    for (int k = 0; k < c.count; ++k)
        EXPECT_EQ(CountHeaders(*loaded, "[device " + std::to_string(k) + " "), devices) << "controller " << k;
    // Nothing follows the [end] line, and there is one.
    EXPECT_EQ(CountHeaders(copies, "[end]"), c.dumped ? 1 : 0);
    if (c.dumped) {
        EXPECT_EQ(copies.substr(copies.rfind("[end]")), "[end]\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, MachineCopiesTest,
                         ::testing::Values(CopyCase{"default", 1, false}, CopyCase{"default", 2, false},
                                           CopyCase{"default", 4, false}, CopyCase{"default", 1, true},
                                           CopyCase{"default", 2, true}, CopyCase{"default", 4, true},
                                           CopyCase{"scanfixture", 2, true}, CopyCase{"scanfixture", 3, false},
                                           CopyCase{"fc", 4, true}, CopyCase{"empty", 2, true}),
                         [](const ::testing::TestParamInfo<CopyCase>& paramInfo) {
                             return std::string(paramInfo.param.sample) + "_x" + std::to_string(paramInfo.param.count) +
                                    (paramInfo.param.dumped ? "_dumped" : "_sample");
                         });

}  // namespace
}  // namespace kestrin_testing
