# Helpers shared by every folder of the suite.

# The CTest label of a folder is its path below the source root with '/' turned into '.',
# so tests of platform/driver carry the label "platform.driver" and those of access "access".
function(raidsuite_folder_label out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/tests$" "" rel "${rel}")
  string(REPLACE "/" "." rel "${rel}")
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

# raidsuite_add_gtest(<target> SOURCES <files...> [LIBS <libs...>] [LABELS <extra labels...>])
# Builds one GoogleTest executable and registers each of its tests with CTest. Every test runs
# with RAIDSUITE_ROOT pointing at a fresh directory of its own, below the program's directory
# (platform/machine/per_test_root.cpp); the fixtures make their own too.
function(raidsuite_add_gtest target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  # Test code is mostly GoogleTest macros, slow to optimise and never the hot path: the code
  # under test keeps the build's optimisation, the test sources themselves are not optimised.
  target_compile_options(${target} PRIVATE -O0)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} platform_machine_per_test_root
                        GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  raidsuite_folder_label(label)
  # The label list passes through gtest_discover_tests as one property value: escape its ';'.
  set(labels ${label} ${ARG_LABELS})
  string(REPLACE ";" "\\;" labels "${labels}")
  set(environment "RAIDSUITE_ROOT=${CMAKE_BINARY_DIR}/testroots/${target}" "RAIDSUITE_BIN=${CMAKE_BINARY_DIR}/bin")
  string(REPLACE ";" "\\;" environment "${environment}")
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 120 ENVIRONMENT "${environment}")
endfunction()

# raidsuite_add_script_test(<name> COMMAND <cmd...> [LABELS ...] [TIMEOUT s])
# Registers a script-driven (end-to-end) test with the folder's label.
function(raidsuite_add_script_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  raidsuite_folder_label(label)
  set_tests_properties(${name} PROPERTIES LABELS "${label};${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "RAIDSUITE_BIN=${CMAKE_BINARY_DIR}/bin;RAIDSUITE_LIB=${CMAKE_BINARY_DIR}/lib;RAIDSUITE_SOURCE=${CMAKE_SOURCE_DIR}")
endfunction()

# raidsuite_add_tsan_gtest(<target> SOURCES <files...> [LIBS <libs...>])
# The same tests once more under ThreadSanitizer, in a program of their own: the listed sources
# (the tests and the code under test) are compiled with -fsanitize=thread. TSan cannot share a
# process with ASan, so sanitizer builds leave these out. Tests carry the prefix "tsan." and the
# label "<folder>.tsan" (ctest -L tsan runs them alone).
function(raidsuite_add_tsan_gtest target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(RAIDSUITE_SANITIZE)
    return()
  endif()
  if(NOT DEFINED CACHE{RAIDSUITE_HAVE_TSAN})
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -fsanitize=thread)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=thread)
    check_cxx_source_compiles("int main() { return 0; }" RAIDSUITE_HAVE_TSAN)
  endif()
  if(NOT RAIDSUITE_HAVE_TSAN)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -O1 -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(${target} PRIVATE -fsanitize=thread)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} platform_machine_per_test_root
                        GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  raidsuite_folder_label(label)
  gtest_discover_tests(${target}
    TEST_PREFIX "tsan."
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label}.tsan TIMEOUT 120
               ENVIRONMENT "RAIDSUITE_ROOT=${CMAKE_BINARY_DIR}/testroots/${target};TSAN_OPTIONS=halt_on_error=1")
endfunction()
