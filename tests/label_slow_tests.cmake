# Read by ctest after the test programs' own lists: gives each test named in slow_tests.txt the label "slow".
# A name no program declares any more is passed over.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/slow_tests.txt q_slow_tests REGEX "^[^#]")
foreach(q_slow_test IN LISTS q_slow_tests)
  set_tests_properties(${q_slow_test} PROPERTIES LABELS slow)
endforeach()
