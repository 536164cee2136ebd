# How Wine tests are registered. A Windows program run under Wine that is killed
# from outside can end with code 0, so a test's pass must rest on a sign of the
# program's normal end: a GoogleTest program has GoogleTest's premature-exit file
# (tools/wine_exec.sh reads it); any other program names its end line, which its
# runner hands on to tools/wine_exec.sh. A test that has neither does not register.

# CTest's limit on a test, in seconds. A test that runs Windows programs also gets
# tools/wine_exec.sh's own limit a minute below it: the script then ends the
# program and what it started, and says so, before CTest kills the test. Every
# Wine test is given its limit here, and its programs their own X display: a
# KORVO_WINE_DISPLAY exported for one's own programs would put every test's
# windows on that one display, where keys and clicks go to whatever window has
# the focus and one test's program meets another's.
function(korvo_set_wine_test_limit test seconds)
  math(EXPR own "${seconds} - 60")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "KORVO_WINE_TIME_LIMIT=${own}")
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION "KORVO_WINE_DISPLAY=unset:")
endfunction()

# Window tests must not meet each other's windows or focus, which one Wine prefix
# (one desktop, one server) shares: each takes a desktop of its own for its run,
# CTest's resource "desktop", whose slots tools/wine_prefix.sh --desktops counts
# (one prefix each), and tools/wine_exec.sh runs its programs on that one. Their
# desktops are 1 to N: desktop 0, the plain prefix, is every other program's (the
# tests that open no window run there side by side, and the window tests of their
# own programs opened windows there too: sharing it, a window test's program met
# theirs, and its window's creation failed, or it lost the front and drew nothing).
function(korvo_write_wine_desktops)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/tools/wine_prefix.sh --desktops
                  OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(slots "")
  foreach(id RANGE 1 ${count})
    list(APPEND slots "{\"id\": \"${id}\", \"slots\": 1}")
  endforeach()
  list(JOIN slots ", " slots)
  set(desktops_file ${CMAKE_BINARY_DIR}/wine_desktops.json)
  file(WRITE ${desktops_file} "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"desktop\": [${slots}]}]}\n")
  set(CTEST_RESOURCE_SPEC_FILE ${desktops_file} PARENT_SCOPE)
endfunction()

function(korvo_takes_wine_desktop test)
  set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS desktop:1)
endfunction()

# A test executable run through tools/wine_exec.sh (the cross build's emulator)
# must be a GoogleTest program.
function(korvo_require_googletest_program target)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(NOT "gtest_main" IN_LIST libraries AND NOT "GTest::gtest_main" IN_LIST libraries)
    message(FATAL_ERROR "Wine test ${target} is no GoogleTest program: run it from a runner registered with "
                        "korvo_add_wine_runner_test, which names the line of its normal end")
  endif()
endfunction()

# A test whose runner (COMMAND) starts a Windows program without GoogleTest through
# tools/wine_exec.sh and takes the line of its normal end (END_LINE, a regular
# expression a whole line matches; END_LINE_FILE when the program writes it to a
# file, not to its output) as --end-line and --end-line-file. LIMIT is CTest's
# limit in seconds.
function(korvo_add_wine_runner_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "END_LINE;END_LINE_FILE;LIMIT" "COMMAND")
  if("${arg_END_LINE}" STREQUAL "")
    message(FATAL_ERROR "Wine test ${name} names no END_LINE: a kill from outside ends its program with code 0, "
                        "so without a sign of its normal end a killed program would pass")
  endif()
  if(NOT arg_LIMIT)
    set(arg_LIMIT 900)
  endif()
  set(signs --end-line ${arg_END_LINE})
  if(arg_END_LINE_FILE)
    list(APPEND signs --end-line-file ${arg_END_LINE_FILE})
  endif()
  add_test(NAME ${name} COMMAND ${arg_COMMAND} ${signs})
  korvo_takes_wine_desktop(${name})
  korvo_set_wine_test_limit(${name} ${arg_LIMIT})
endfunction()
