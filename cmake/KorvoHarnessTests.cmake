# The harness's own tests: small Windows programs that end in every way a test
# program can, run through tools/wine_exec.sh as CTest runs every Wine test, each
# checked for the verdict the script gives, and runs stopped from outside or left
# with a child running checked for what they leave running (tests/harness/).
function(korvo_add_harness_tests)
  set(dir ${PROJECT_SOURCE_DIR}/tests/harness)
  add_executable(harness_verdict_probe ${dir}/programs/verdict_probe.cpp)
  add_executable(harness_googletest_probe ${dir}/programs/verdict_googletest_probe.cpp)
  target_link_libraries(harness_googletest_probe PRIVATE ${KORVO_GTEST_MAIN})
  # As every test program: its exit waits for its threads, it works in a scratch folder of its prefix.
  target_sources(harness_googletest_probe PRIVATE ${KORVO_WINDOWS_TEST_SUPPORT} ${KORVO_TEST_SUPPORT})
  korvo_define_build_path(harness_googletest_probe KORVO_TEST_SCRATCH_DIR
                          ${CMAKE_BINARY_DIR}/testrun/harness_googletest_probe)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/testrun/harness_googletest_probe)
  add_executable(harness_fake_exit_code_relay ${dir}/programs/fake_exit_code_relay.cpp)
  # A program that never starts: the DLL it imports is built into a folder of its own.
  add_library(harness_absent_dll SHARED ${dir}/programs/absent_dll.cpp)
  set_target_properties(harness_absent_dll PROPERTIES PREFIX "" OUTPUT_NAME harness_absent
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/harness_absent_dll)
  add_executable(harness_needs_absent_dll ${dir}/programs/needs_absent_dll.cpp)
  target_link_libraries(harness_needs_absent_dll PRIVATE harness_absent_dll)
  # Loaded by the GoogleTest probe from its own folder.
  add_library(harness_detach_fault_dll SHARED ${dir}/programs/detach_fault_dll.cpp)
  set_target_properties(harness_detach_fault_dll PROPERTIES PREFIX "" OUTPUT_NAME detach_fault)
  add_dependencies(harness_googletest_probe harness_detach_fault_dll)
  foreach(program harness_verdict_probe harness_googletest_probe harness_fake_exit_code_relay harness_detach_fault_dll
                  harness_needs_absent_dll)
    korvo_target_settings(${program})
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KORVO_TEST_OUTPUT_DIR})
  endforeach()
  korvo_target_settings(harness_absent_dll)

  set(test ${KORVO_TEST_PREFIX}harness_verdicts)
  add_test(NAME ${test}
           COMMAND /usr/bin/python3 -B ${dir}/check_verdicts.py --tools ${PROJECT_SOURCE_DIR}/tools
                   --probe $<TARGET_FILE:harness_verdict_probe> --gtest-probe $<TARGET_FILE:harness_googletest_probe>
                   --gtest-scratch ${CMAKE_BINARY_DIR}/testrun/harness_googletest_probe
                   --fake-relay $<TARGET_FILE:harness_fake_exit_code_relay>
                   --relay-never-starts $<TARGET_FILE:harness_needs_absent_dll>
                   --work ${CMAKE_BINARY_DIR}/testrun/harness_verdicts)
  korvo_set_wine_test_limit(${test} 900)
  set(test ${KORVO_TEST_PREFIX}harness_nothing_left)
  add_test(NAME ${test}
           COMMAND /usr/bin/python3 -B ${dir}/check_nothing_left.py --tools ${PROJECT_SOURCE_DIR}/tools
                   --probe $<TARGET_FILE:harness_verdict_probe> --game $<TARGET_FILE:Velmora>
                   --game-data ${PROJECT_SOURCE_DIR}/game/data --work ${CMAKE_BINARY_DIR}/testrun/harness_nothing_left)
  # Its programs open windows, consoles and a second desktop.
  korvo_takes_wine_desktop(${test})
  korvo_set_wine_test_limit(${test} 900)
endfunction()

# The verdict's rules and the registration of Wine tests, without Wine, and the
# test command run with stand-ins of its steps (host build).
function(korvo_add_harness_rule_tests)
  add_test(NAME ${KORVO_TEST_PREFIX}harness_rules
           COMMAND /usr/bin/python3 -B ${PROJECT_SOURCE_DIR}/tests/harness/verdict_rules_test.py)
  add_test(NAME ${KORVO_TEST_PREFIX}harness_test_command
           COMMAND /usr/bin/python3 -B ${PROJECT_SOURCE_DIR}/tests/harness/test_command_test.py)
  set_tests_properties(${KORVO_TEST_PREFIX}harness_test_command PROPERTIES
                       ENVIRONMENT "KORVO_HOST_TREE=${CMAKE_BINARY_DIR}")
endfunction()
