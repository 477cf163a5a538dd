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
# Builds one GoogleTest executable and registers each of its tests with CTest. Tests always
# run with RAIDSUITE_ROOT pointing at a fresh directory (the fixtures make their own too).
# A test executable with the label "tsan" also joins the target `tsan_tests`, which the
# ThreadSanitizer build of scripts/test builds and runs on its own.
function(raidsuite_add_gtest target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  if("tsan" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY RAIDSUITE_TSAN_TARGETS ${target})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  raidsuite_folder_label(label)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${label};${ARG_LABELS}" TIMEOUT 120
               ENVIRONMENT "RAIDSUITE_ROOT=${CMAKE_BINARY_DIR}/testroots/${target};RAIDSUITE_BIN=${CMAKE_BINARY_DIR}/bin")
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
