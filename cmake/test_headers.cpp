// Holds the precompiled GoogleTest headers, and the standard headers most tests include, that
// every test program reuses (RaidSuite.cmake); GoogleTest's own main makes it a program.
