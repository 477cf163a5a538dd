#pragma once
// ctrlsim as the simulator tests run it: from RAIDSUITE_BIN when that is set, else the one
// this build made (CTRLSIM_PATH, given by the test's CMake target).

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/machine/run_program.h"

namespace simtest {

inline std::string CtrlsimPath() {
    const char* bin = std::getenv("RAIDSUITE_BIN");
    return bin && *bin ? std::string(bin) + "/ctrlsim" : std::string(CTRLSIM_PATH);
}

inline raidsuite::testing::ProgramResult RunCtrlsim(std::vector<std::string> args) {
    args.insert(args.begin(), CtrlsimPath());
    return raidsuite::testing::RunProgram(args);
}

}  // namespace simtest
