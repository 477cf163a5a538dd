// Holds the precompiled GoogleTest headers that every test program reuses (RaidSuite.cmake);
// GoogleTest's own main makes it a program.
