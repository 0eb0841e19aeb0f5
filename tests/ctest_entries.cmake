# Read by ctest when it starts (after ctest_programs.cmake, which names the test programs, their shards and files).
# Starting a sanitized test program takes a good part of a second, so each program runs once per shard, not once per
# test: its quick tests in the entries PROGRAM.1 .. PROGRAM.N (GoogleTest's own sharding), without the slow ones,
# which run each in an entry of its own, named as the test and labelled "slow" (`ctest -LE slow` leaves them out).
# run_gtest.py runs each entry and names the tests that fail.
#
# A name in slow_tests.txt that no program declares fails the entry SlowTestList.EveryNameIsATest; a quick test that
# took q_slow_ms or more leaves a note in its entry's output (`ctest -V`, or `scripts/slow-tests`, which reads the
# times of the last run).
cmake_policy(VERSION 3.25)
set(q_slow_ms 2000)
set(q_times_dir "${q_lists_dir}/test_times")

file(STRINGS "${q_slow_list}" q_slow_tests REGEX "^[^#]")
list(TRANSFORM q_slow_tests STRIP)
list(REMOVE_ITEM q_slow_tests "")
set(q_unclaimed ${q_slow_tests})
set(q_all_listed TRUE)

foreach(q_program IN LISTS q_programs)
  string(REPLACE "|" ";" q_fields "${q_program}")
  list(GET q_fields 0 q_name)
  list(GET q_fields 1 q_shards)
  list(GET q_fields 2 q_file)
  set(q_list "${q_lists_dir}/${q_name}.tests")
  if(NOT EXISTS "${q_list}")
    add_test(${q_name}_NOT_BUILT "${q_python}" -c "raise SystemExit('${q_name} is not built')")
    set(q_all_listed FALSE)
    continue()
  endif()
  file(STRINGS "${q_list}" q_declared)
  set(q_here)
  foreach(q_slow IN LISTS q_slow_tests)
    if(q_slow IN_LIST q_declared)
      list(APPEND q_here ${q_slow})
      list(REMOVE_ITEM q_unclaimed ${q_slow})
    endif()
  endforeach()
  set(q_run "${q_python}" "${q_runner}" --times-dir "${q_times_dir}")
  foreach(q_slow IN LISTS q_here)
    add_test(${q_slow} ${q_run} --entry ${q_slow} -- "${q_file}" --gtest_filter=${q_slow})
    set_tests_properties(${q_slow} PROPERTIES LABELS slow TIMEOUT 1800)
  endforeach()
  set(q_filter)
  if(q_here)
    string(JOIN ":" q_filter ${q_here})
    set(q_filter "--gtest_filter=-${q_filter}")
  endif()
  if(q_shards STREQUAL "each")
    # Tests that share a desktop (a virtual X server, its window manager) run each in a process of its own, as a
    # window one of them leaves behind for a moment would stand in the next one's way.
    foreach(q_test IN LISTS q_declared)
      if(NOT q_test IN_LIST q_here)
        add_test(${q_test} ${q_run} --entry ${q_test} --slow-ms ${q_slow_ms} -- "${q_file}" --gtest_filter=${q_test})
        set_tests_properties(${q_test} PROPERTIES TIMEOUT 1800)
      endif()
    endforeach()
    continue()
  endif()
  foreach(q_shard RANGE 1 ${q_shards})
    math(EXPR q_index "${q_shard} - 1")
    add_test(${q_name}.${q_shard} ${q_run} --entry ${q_name}.${q_shard} --slow-ms ${q_slow_ms}
             -- "${q_file}" ${q_filter})
    set_tests_properties(${q_name}.${q_shard} PROPERTIES TIMEOUT 1800
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${q_shards};GTEST_SHARD_INDEX=${q_index}")
  endforeach()
endforeach()

# Only when every program is built is a name that none declares known to be stale.
if(q_all_listed)
  add_test(SlowTestList.EveryNameIsATest "${q_python}" "${q_runner}" --stale "${q_slow_list}" ${q_unclaimed})
endif()
