# Run by ctest before it runs the tests (see qo_test_groups in QoArea.cmake): lists the
# tests of one GoogleTest program and adds ctest tests that each run a group of them in
# one process. A program's start and its leak check at exit cost more than most of its
# tests; a test per process paid them over 2,000 times.
#
# A group is whole suites of at most QO_GROUP_SIZE tests, or a part of a longer suite. Its
# runner, QO_RUNNER (qo_run_group, qolib/tests/rungroup.cpp), fails it unless every test
# reported a result, runs what a crash left unrun in a fresh process, stops a test after
# QO_TEST_TIMEOUT and the group after QO_GROUP_TIMEOUT (that of a few tests: the slowest
# tests took most of one test's limit alone on a loaded machine), and closes its output
# with every failed test and every test without a result ("[  FAILED  ] Suite.Test").
#
# Input variables: QO_EXECUTABLE, QO_TARGET, QO_CTEST_FILE, QO_RUNNER, QO_GROUP_SIZE,
# QO_TEST_TIMEOUT, QO_GROUP_TIMEOUT, QO_LABEL, QO_ENVIRONMENT, QO_DISCOVERY_TIMEOUT.

execute_process(
  COMMAND "${QO_EXECUTABLE}" --gtest_list_tests
  TIMEOUT ${QO_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${QO_EXECUTABLE} failed (${result}):\n${listing}")
endif()

# "Suite." lines (a typed suite's carry "  # TypeParam = ..."), each followed by its
# tests' lines, indented ("  Name" or "  Name/0  # GetParam() = ..."). Test names hold
# no brackets or semicolons; parameters' printed values may, and are dropped first.
string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(script "")
set(suite "")
set(members "")


# Adds the ctest test of one group: filter names its suites ("Suite.*") or tests, and
# tests (a list) every test the group must report on. The runner's own limit comes
# before ctest's, so its summary closes the output of a group that ran out of time.
function(qo_write_group name filter tests)
  list(JOIN tests "]==] [==[" arguments)
  math(EXPR ctest_timeout "${QO_GROUP_TIMEOUT} + 60")
  string(APPEND script
    "add_test([==[${QO_TARGET}:${name}]==] [==[${QO_RUNNER}]==] --test-timeout ${QO_TEST_TIMEOUT}"
    " --group-timeout ${QO_GROUP_TIMEOUT} [==[${QO_EXECUTABLE}]==] [==[${filter}]==] [==[${arguments}]==])\n"
    "set_tests_properties([==[${QO_TARGET}:${name}]==] PROPERTIES LABELS ${QO_LABEL}"
    " ENVIRONMENT [==[${QO_ENVIRONMENT}]==] TIMEOUT ${ctest_timeout})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

# The group being filled: its suites' filters, first and last suite, and tests.
set(group_filters "")
set(group_first "")
set(group_last "")
set(group_tests "")
set(group_count 0)

macro(qo_flush_group)
  if(group_count GREATER 0)
    list(JOIN group_filters ":" filter)
    if(group_first STREQUAL group_last)
      qo_write_group("${group_first}" "${filter}" "${group_tests}")
    else()
      qo_write_group("${group_first}..${group_last}" "${filter}" "${group_tests}")
    endif()
  endif()
  set(group_filters "")
  set(group_first "")
  set(group_tests "")
  set(group_count 0)
endmacro()

# Whole suites share a group while it holds at most QO_GROUP_SIZE tests; a longer suite
# runs in groups of its own, of even size.
macro(qo_end_suite)
  list(LENGTH members count)
  if(count GREATER QO_GROUP_SIZE)
    qo_flush_group()
    math(EXPR parts "(${count} + ${QO_GROUP_SIZE} - 1) / ${QO_GROUP_SIZE}")
    set(part 0)
    set(index 0)
    set(tests "")
    foreach(test IN LISTS members)
      list(APPEND tests "${suite}.${test}")
      math(EXPR index "${index} + 1")
      # The part's last test is at count * (part + 1) / parts.
      math(EXPR part_end "${count} * (${part} + 1) / ${parts}")
      if(index EQUAL part_end)
        math(EXPR part "${part} + 1")
        list(JOIN tests ":" filter)
        qo_write_group("${suite}:${part}of${parts}" "${filter}" "${tests}")
        set(tests "")
      endif()
    endforeach()
  elseif(count GREATER 0)
    math(EXPR total "${group_count} + ${count}")
    if(total GREATER QO_GROUP_SIZE)
      qo_flush_group()
    endif()
    list(APPEND group_filters "${suite}.*")
    list(TRANSFORM members PREPEND "${suite}." OUTPUT_VARIABLE named)
    list(APPEND group_tests ${named})
    if(group_first STREQUAL "")
      set(group_first "${suite}")
    endif()
    set(group_last "${suite}")
    math(EXPR group_count "${group_count} + ${count}")
  endif()
endmacro()

foreach(line IN LISTS lines)
  string(STRIP "${line}" name)
  if(name STREQUAL "" OR line MATCHES "^Running main\\(\\)")
    continue()
  endif()
  if(line MATCHES "^ ")
    # Disabled tests stay out of the groups, as GoogleTest leaves them out of a run.
    if(suite AND NOT name MATCHES "^DISABLED_")
      list(APPEND members "${name}")
    endif()
  else()
    qo_end_suite()
    string(REGEX REPLACE "\\.$" "" suite "${name}")
    set(members "")
    if(suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    endif()
  endif()
endforeach()
qo_end_suite()
qo_flush_group()

file(WRITE "${QO_CTEST_FILE}" "${script}")
