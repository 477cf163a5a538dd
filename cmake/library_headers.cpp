// Holds the precompiled standard headers that the libraries reuse (RaidSuite.cmake).
