#pragma once
// For the test programs' own listeners (per_test_output.cpp): a case's output is held back
// while it runs and shown only when it does not pass.

namespace raidsuite::testing {

// Ends the running case's capture: the program's standard output and error are its own again
// and what the case printed so far is written to standard output. Safe in a signal handler;
// does nothing when no case is being captured or when called in a forked child.
void ReleaseCaseOutput();

}  // namespace raidsuite::testing
