// The main of the test programs that run on the simulated machine: like GoogleTest's own,
// after it has made the simulator the driver backend, as the suite's programs do at start-up.

#include <gtest/gtest.h>

#include <cstdio>

#include "simulator/driver_backend.h"

int main(int argc, char** argv) {
    if (!sim::RegisterAsDriverBackend()) {
        std::fprintf(stderr, "another driver backend is registered\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
