# Runs a libFuzzer binary for a bounded number of runs over a fresh corpus
# seeded from the source tree, and prints how far it got.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${FUZZER} -runs=${RUNS} -max_len=102400 -seed=1 -print_final_stats=1 ${WORK} ${SEEDS}
  RESULT_VARIABLE status
  ERROR_VARIABLE log)
string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second" done "${log}")
string(REGEX MATCH "stat::peak_rss_mb:[ ]*([0-9]+)" rss_line "${log}")
set(rss "${CMAKE_MATCH_1}")
if(NOT status EQUAL 0)
  message("${log}")
  message(FATAL_ERROR "figure: mode choice fuzz: crashed or broke the table (status ${status})")
endif()
message("figure: mode choice fuzz: ${done}(s), 0 crashes, mode always by the table, peak ${rss} MB")
