cmake_minimum_required(VERSION 3.25)
# Every test of the tree DIR has a name of its own. ctest keys a test's
# properties on its name, so of two tests that print alike the second loses
# its fixtures and labels: it can run after the clean-up that the first one
# waits for, or drop out of a run by label. Run before ctest, not as one of
# its tests: a ctest inside a ctest of the same tree rewrites its log.
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -N --test-dir ${DIR}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list the tests of ${DIR}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" lines "${listing}")
set(seen "")
set(twice "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^Test +#[0-9]+: ([^ ]+).*" "\\1" name "${line}")
  if(name IN_LIST seen)
    list(APPEND twice "${name}")
  endif()
  list(APPEND seen "${name}")
endforeach()
list(LENGTH seen count)
if(twice)
  list(REMOVE_DUPLICATES twice)
  string(REPLACE ";" "\n  " twice "${twice}")
  message(FATAL_ERROR "test names used more than once:\n  ${twice}")
endif()
message(STATUS "${count} tests, each with a name of its own")
