# Runs a test's command and says so when it exits with another status than
# the one the test expects:
#
#   cmake -DSTATUS=<n> -P expect_status.cmake -- <command> [<arg>...]
#
# STATUS is a number, or a regular expression for a status that is not
# ours to pick ("[1-9][0-9]*": any failure).
#
# A test judged by PASS_REGULAR_EXPRESSION has its exit status ignored by
# CTest, so that a command that printed the expected line and then crashed
# or failed would pass. add_output_test (output_tests.cmake) runs such
# commands through this script and fails on the line it prints here. The
# command's output passes through as it comes, so that whatever it said
# before it failed, its own error line included, is in the test's log.
if(NOT DEFINED STATUS)
  message(FATAL_ERROR "expect_status: -DSTATUS=<expected exit status> is missing")
endif()
set(command "")
set(past_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE ${last})
  if(past_separator)
    list(APPEND command "${CMAKE_ARGV${index}}")
  elseif(CMAKE_ARGV${index} STREQUAL "--")
    set(past_separator TRUE)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "expect_status: no command after --")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status MATCHES "^(${STATUS})$")
  list(GET command 0 program)
  # On standard error, after all the command wrote; a signal shows as its
  # name ("Segmentation fault"), a program that could not start as why.
  message(FATAL_ERROR "expect_status: ${program} exited with status ${status}, "
                      "where the test expects ${STATUS}")
endif()
