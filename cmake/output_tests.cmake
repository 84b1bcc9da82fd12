# add_output_test(<name> STATUS <n> OUTPUT <regex> COMMAND <command> [<arg>...])
#
# A test judged by its output, OUTPUT (PASS_REGULAR_EXPRESSION), that also
# fails when its command exits with another status than STATUS: CTest
# ignores the exit status of a test judged by its output. The command runs
# through expect_status.cmake, whose complaint fails the test whatever else
# the output holds. STATUS is 0 for a command that succeeds, 1 for a tool
# that says "slower" on purpose (or a regular expression, as
# expect_status.cmake takes it). The command runs as given: a target's
# program is named $<TARGET_FILE:target>, a cross build's emulator first.
set(expect_status_script ${CMAKE_CURRENT_LIST_DIR}/expect_status.cmake)

function(add_output_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "STATUS;OUTPUT" "COMMAND")
  if(NOT DEFINED arg_STATUS OR NOT DEFINED arg_OUTPUT OR NOT arg_COMMAND)
    message(FATAL_ERROR "add_output_test(${name}): STATUS, OUTPUT and COMMAND are all needed")
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DSTATUS=${arg_STATUS} -P ${expect_status_script} -- ${arg_COMMAND})
  set_tests_properties(${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "${arg_OUTPUT}"
    FAIL_REGULAR_EXPRESSION "expect_status: ")
endfunction()
