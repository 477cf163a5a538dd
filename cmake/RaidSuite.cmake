# Helpers shared by every folder of the suite.

# The CTest label of a folder is its path below the source root with '/' turned into '.',
# so tests of platform/driver carry the label "platform.driver" and those of access "access".
function(raidsuite_folder_label out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/tests$" "" rel "${rel}")
  string(REPLACE "/" "." rel "${rel}")
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

# Test programs register as one CTest entry each: the program runs all its cases in one
# process, one machine directory per case (platform/machine/per_test_root.cpp) and a deadline
# per case (platform/machine/per_test_deadline.cpp), and its output names every case it runs,
# so a failure or a crash shows the case. Starting a program once per case costs more than
# its cases in the sanitizer build. RAIDSUITE_TEST_PER_CASE=ON registers each case instead.
option(RAIDSUITE_TEST_PER_CASE "Register every GoogleTest case as a CTest entry of its own" OFF)
# The deadline of one case, and of a whole program entry (which runs its cases one by one).
set(RAIDSUITE_TEST_CASE_TIMEOUT 120 CACHE STRING "Seconds one GoogleTest case may take")
set(RAIDSUITE_TEST_PROGRAM_TIMEOUT 1200 CACHE STRING "Seconds one test program entry may take")

# raidsuite_gtest_register(<target> PREFIX <p> LABELS <labels> ENVIRONMENT <env> [SHARDS <n>]
#                          [OWN_PROCESS <filters...>])
# Registers the cases of a built GoogleTest program. Each OWN_PROCESS filter (a --gtest_filter
# pattern such as "Suite.*") becomes an entry of its own, left out of the program's entry:
# for cases that need a process no other case has touched.
function(raidsuite_gtest_register target)
  cmake_parse_arguments(ARG "" "PREFIX;SHARDS" "LABELS;ENVIRONMENT;OWN_PROCESS" ${ARGN})
  list(APPEND ARG_ENVIRONMENT "RAIDSUITE_TEST_CASE_TIMEOUT=${RAIDSUITE_TEST_CASE_TIMEOUT}")
  # Under CTest a program prints only its failing cases and its summary: the passing cases'
  # progress lines would bury the failure. A case that ends the program is still named
  # (per_test_output.cpp). Run by hand, a program prints every case as usual.
  list(APPEND ARG_ENVIRONMENT "GTEST_BRIEF=1")
  if(RAIDSUITE_TEST_PER_CASE)
    # gtest_discover_tests passes each list through as one property value: escape its ';'.
    string(REPLACE ";" "\\;" labels "${ARG_LABELS}")
    string(REPLACE ";" "\\;" environment "${ARG_ENVIRONMENT}")
    gtest_discover_tests(${target}
      TEST_PREFIX "${ARG_PREFIX}"
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${labels}" TIMEOUT ${RAIDSUITE_TEST_CASE_TIMEOUT} ENVIRONMENT "${environment}")
    return()
  endif()
  set(others "")
  foreach(filter IN LISTS ARG_OWN_PROCESS)
    string(REGEX REPLACE "[^A-Za-z0-9_.]" "_" suffix "${filter}")
    add_test(NAME ${ARG_PREFIX}${target}.${suffix} COMMAND ${target} --gtest_filter=${filter})
    set_tests_properties(${ARG_PREFIX}${target}.${suffix} PROPERTIES
      LABELS "${ARG_LABELS}" TIMEOUT ${RAIDSUITE_TEST_PROGRAM_TIMEOUT} ENVIRONMENT "${ARG_ENVIRONMENT}")
    string(APPEND others ":${filter}")
  endforeach()
  set(command ${target})
  if(others)
    string(SUBSTRING "${others}" 1 -1 others)
    list(APPEND command "--gtest_filter=-${others}")
  endif()
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${ARG_PREFIX}${target} COMMAND ${command})
    set_tests_properties(${ARG_PREFIX}${target} PROPERTIES
      LABELS "${ARG_LABELS}" TIMEOUT ${RAIDSUITE_TEST_PROGRAM_TIMEOUT} ENVIRONMENT "${ARG_ENVIRONMENT}")
    return()
  endif()
  # A long program runs as SHARDS entries side by side, each taking every SHARDS-th case
  # (GoogleTest's own sharding), so that it does not set the wall time of the whole run alone.
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    set(name ${ARG_PREFIX}${target}.shard${index})
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES
      LABELS "${ARG_LABELS}" TIMEOUT ${RAIDSUITE_TEST_PROGRAM_TIMEOUT}
      ENVIRONMENT "${ARG_ENVIRONMENT};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# GoogleTest's headers take a good part of every test source's compile time: they are
# precompiled once and every test program reuses them. Off by default under a compiler cache,
# which serves the test sources itself and takes no precompiled header without relaxed checks.
if(CMAKE_CXX_COMPILER_LAUNCHER OR DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER})
  set(raidsuite_pch_default OFF)
else()
  set(raidsuite_pch_default ON)
endif()
option(RAIDSUITE_TEST_PCH "Precompile the GoogleTest headers for the test programs" ${raidsuite_pch_default})

# The standard headers most library sources include take over half of their compile time:
# they are precompiled once per build and every library compiled with the common settings
# reuses them (raidsuite_precompile_library_headers, called once every folder is added).
# ThreadSanitizer objects and the Qt library have settings of their own and are left out.
# GCC before 13 drops the diagnostic pragmas of the standard library's headers from a
# precompiled header, so the false array-bounds and string-overread warnings that libstdc++
# silences in its inlined string code come back: with such a compiler only sanitizer builds
# precompile them, and do without those three warnings, AddressSanitizer checking every such
# access as it runs; the normal build keeps the warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(raidsuite_pch_loses_pragmas ON)
else()
  set(raidsuite_pch_loses_pragmas OFF)
endif()
if(raidsuite_pch_default AND (RAIDSUITE_SANITIZE OR NOT raidsuite_pch_loses_pragmas))
  set(raidsuite_lib_pch_default ON)
else()
  set(raidsuite_lib_pch_default OFF)
endif()
option(RAIDSUITE_LIB_PCH "Precompile the common standard headers for the libraries" ${raidsuite_lib_pch_default})

function(raidsuite_library_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    raidsuite_library_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(raidsuite_pch_warnings target)
  if(raidsuite_pch_loses_pragmas)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overread -Wno-stringop-overflow)
  endif()
endfunction()

function(raidsuite_precompile_library_headers)
  if(NOT RAIDSUITE_LIB_PCH)
    return()
  endif()
  add_library(raidsuite_lib_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/library_headers.cpp)
  target_precompile_headers(raidsuite_lib_pch PRIVATE
    <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span> <sstream> <string>
    <string_view> <thread> <vector>)
  raidsuite_library_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC|OBJECT)_LIBRARY$" OR target STREQUAL "raidsuite_lib_pch")
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(own OR "${options}" MATCHES "sanitize=thread" OR "${libs}" MATCHES "Qt6::")
      continue()
    endif()
    target_precompile_headers(${target} REUSE_FROM raidsuite_lib_pch)
    raidsuite_pch_warnings(${target})
  endforeach()
endfunction()

function(raidsuite_use_test_pch target)
  if(NOT RAIDSUITE_TEST_PCH)
    return()
  endif()
  if(NOT TARGET raidsuite_test_pch)
    # A program like the test programs, so that the header is compiled with their settings
    # (-fPIE, -O0), which the compiler checks where it is used.
    add_executable(raidsuite_test_pch ${CMAKE_SOURCE_DIR}/cmake/test_headers.cpp)
    target_compile_options(raidsuite_test_pch PRIVATE -O0)
    target_link_libraries(raidsuite_test_pch PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    set_target_properties(raidsuite_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_precompile_headers(raidsuite_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>
      <algorithm> <array> <chrono> <cstring> <filesystem> <fstream> <optional> <span> <thread>)
  endif()
  target_precompile_headers(${target} REUSE_FROM raidsuite_test_pch)
endfunction()

# raidsuite_shared_library_links_whole(<target>)
# A shared library of the suite resolves every symbol when it is linked. Not under clang's
# sanitizers: their runtime is linked into the program that loads the library, not into it.
function(raidsuite_shared_library_links_whole target)
  if(NOT (RAIDSUITE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# The main a test program starts with. SIMULATED_MACHINE: the program runs on the simulated
# machine, its main registers the simulator as the driver backend first
# (simulator/simulated_machine_gtest_main.cpp); without it no controller driver is present.
function(raidsuite_gtest_main out simulated)
  if(simulated)
    set(${out} simulator_gtest_main PARENT_SCOPE)
  else()
    set(${out} GTest::gtest_main PARENT_SCOPE)
  endif()
endfunction()

# raidsuite_add_gtest(<target> SOURCES <files...> [LIBS <libs...>] [LABELS <extra labels...>]
#                     [SHARDS <n>] [OWN_PROCESS <gtest filters...>] [SIMULATED_MACHINE])
# Builds one GoogleTest executable and registers it with CTest (raidsuite_gtest_register).
# Every test runs with RAIDSUITE_ROOT pointing at a fresh directory of its own, below the
# program's directory (platform/machine/per_test_root.cpp); the fixtures make their own too.
function(raidsuite_add_gtest target)
  cmake_parse_arguments(ARG "SIMULATED_MACHINE" "SHARDS" "SOURCES;LIBS;LABELS;OWN_PROCESS" ${ARGN})
  raidsuite_gtest_main(main "${ARG_SIMULATED_MACHINE}")
  add_executable(${target} ${ARG_SOURCES})
  # Test code is mostly GoogleTest macros, slow to optimise and never the hot path: the code
  # under test keeps the build's optimisation, the test sources themselves are not optimised.
  target_compile_options(${target} PRIVATE -O0)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} platform_machine_per_test_root
                        GTest::gtest GTest::gmock ${main} Threads::Threads)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  raidsuite_use_test_pch(${target})
  raidsuite_folder_label(label)
  raidsuite_gtest_register(${target}
    LABELS ${label} ${ARG_LABELS}
    ENVIRONMENT "RAIDSUITE_ROOT=${CMAKE_BINARY_DIR}/testroots/${target}" "RAIDSUITE_BIN=${CMAKE_BINARY_DIR}/bin"
    SHARDS ${ARG_SHARDS} OWN_PROCESS ${ARG_OWN_PROCESS})
endfunction()

# raidsuite_add_script_test(<name> COMMAND <cmd...> [LABELS ...] [TIMEOUT s] [NORMAL_BUILD_ONLY])
# Registers a script-driven (end-to-end) test with the folder's label. NORMAL_BUILD_ONLY leaves
# the test out of sanitizer builds: for window tests whose code under test is Qt's (not
# instrumented) and the window classes that their unit tests already run under the sanitizers.
function(raidsuite_add_script_test name)
  cmake_parse_arguments(ARG "NORMAL_BUILD_ONLY" "TIMEOUT" "COMMAND;LABELS" ${ARGN})
  if(ARG_NORMAL_BUILD_ONLY AND RAIDSUITE_SANITIZE)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  raidsuite_folder_label(label)
  set_tests_properties(${name} PROPERTIES LABELS "${label};${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "RAIDSUITE_BIN=${CMAKE_BINARY_DIR}/bin;RAIDSUITE_LIB=${CMAKE_BINARY_DIR}/lib;RAIDSUITE_SOURCE=${CMAKE_SOURCE_DIR}")
endfunction()

# raidsuite_add_tsan_gtest(<target> SOURCES <files...> [LIBS <libs...>] [OWN_PROCESS <gtest filters...>]
#                          [SIMULATED_MACHINE])
# The same tests once more under ThreadSanitizer, in a program of their own: the listed sources
# (the tests and the code under test) are compiled with -fsanitize=thread. TSan cannot share a
# process with ASan, so sanitizer builds leave these out. Tests carry the prefix "tsan." and the
# label "<folder>.tsan" (ctest -L tsan runs them alone).
# Whether this build makes the ThreadSanitizer programs: not in sanitizer builds, and only
# where the compiler links -fsanitize=thread.
function(raidsuite_tsan_wanted out)
  set(${out} OFF PARENT_SCOPE)
  if(RAIDSUITE_SANITIZE)
    return()
  endif()
  if(NOT DEFINED CACHE{RAIDSUITE_HAVE_TSAN})
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -fsanitize=thread)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=thread)
    check_cxx_source_compiles("int main() { return 0; }" RAIDSUITE_HAVE_TSAN)
  endif()
  set(${out} ${RAIDSUITE_HAVE_TSAN} PARENT_SCOPE)
endfunction()

# The compile settings of every ThreadSanitizer target.
function(raidsuite_tsan_compile target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -O1 -fsanitize=thread -fno-omit-frame-pointer)
endfunction()

# raidsuite_add_tsan_objects(<target> SOURCES <files...> [LIBS <libs...>])
# Sources compiled once under ThreadSanitizer for several raidsuite_add_tsan_gtest programs,
# which name the target in their LIBS (each links the objects itself: an object library's
# objects do not pass on through another one).
function(raidsuite_add_tsan_objects target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  raidsuite_tsan_wanted(wanted)
  if(NOT wanted)
    return()
  endif()
  add_library(${target} OBJECT ${ARG_SOURCES})
  raidsuite_tsan_compile(${target})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()

function(raidsuite_add_tsan_gtest target)
  cmake_parse_arguments(ARG "SIMULATED_MACHINE" "" "SOURCES;LIBS;OWN_PROCESS" ${ARGN})
  raidsuite_gtest_main(main "${ARG_SIMULATED_MACHINE}")
  raidsuite_tsan_wanted(wanted)
  if(NOT wanted)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  raidsuite_tsan_compile(${target})
  target_link_options(${target} PRIVATE -fsanitize=thread)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} platform_machine_per_test_root
                        GTest::gtest GTest::gmock ${main} Threads::Threads)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  raidsuite_folder_label(label)
  raidsuite_gtest_register(${target}
    PREFIX "tsan."
    LABELS ${label}.tsan
    ENVIRONMENT "RAIDSUITE_ROOT=${CMAKE_BINARY_DIR}/testroots/${target}" "TSAN_OPTIONS=halt_on_error=1"
    OWN_PROCESS ${ARG_OWN_PROCESS})
endfunction()
