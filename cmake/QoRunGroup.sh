#!/usr/bin/env bash
# Runs one group of a GoogleTest program's tests for ctest (see QoTestGroups.cmake) and
# fails it unless every test of the group reported a result:
#
#   QoRunGroup.sh --test-timeout S --group-timeout S <program> <filter> <test>...
#
# The program runs with the group's filter; its output passes through, and its
# "[ RUN      ]" and result lines are read as they come. A test that runs longer than
# the test timeout (QO_TEST_TIMEOUT overrides it) is stopped with its process. When a
# process ends before all its tests reported (a crash, a sanitizer's report, an exit(0),
# a stopped hang; GoogleTest's premature-exit file tells an early end from a whole run),
# the test it ended in is named, and the tests that did not run are run in a fresh
# process, so one run shows every failure. A process that fails at its exit after its
# last test (a leak found at exit) is named with the tests that ran in it. The closing
# summary names every failed test and every test without a result.
set -uo pipefail

test_timeout=300
group_timeout=900
while [ $# -gt 0 ]; do
  case $1 in
    --test-timeout) test_timeout=$2; shift 2 ;;
    --group-timeout) group_timeout=$2; shift 2 ;;
    *) break ;;
  esac
done
test_timeout=${QO_TEST_TIMEOUT:-$test_timeout}
program=$1 filter=$2
shift 2
tests=("$@")

declare -A expected=() outcome=() reason=()
for test in "${tests[@]}"; do expected[$test]=1; done
process_failures=()  # one line per process that failed outside any test
group_deadline=$((EPOCHSECONDS + group_timeout))

work=$(mktemp -d "${TMPDIR:-/tmp}/qo-group.XXXXXX") || exit 1
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL -- "-$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The lines that start and end a test. A test's output without a closing line break puts
# GoogleTest's line after it, so the marker is looked for anywhere in a line.
markers='\[ RUN      \] |\[       OK \] |\[  FAILED  \] |\[  SKIPPED \] |ERROR: LeakSanitizer: '

describe_status() {
  if [ "$1" -gt 128 ]; then
    echo "was ended by signal $(($1 - 128)) (SIG$(kill -l $(($1 - 128)) 2>/dev/null))"
  else
    echo "exited with status $1"
  fi
}

# Runs the program once with the given filter and records what its tests reported.
# Sets started: the tests that started in it, in order.
run_process() {
  local filter=$1 premature=$work/premature events=$work/events
  local line partial="" name current="" stopped="" leaked="" status now wait deadline
  started=()
  rm -f "$premature" "$events"
  mkfifo "$events" || exit 1
  # The output passes through to ctest and its markers come to this shell. Its readers
  # are this shell's children, not the program's: a test may count its process's children.
  exec 4> >(tee >(grep --line-buffered -a -E "$markers" > "$events"))
  # A session of its own: a stopped test's children go with it.
  TEST_PREMATURE_EXIT_FILE=$premature setsid "$program" "--gtest_filter=$filter" \
    --gtest_color=no --gtest_brief=0 >&4 2>&4 4>&- &
  pid=$!
  exec 4>&- 3< "$events"
  deadline=$((EPOCHSECONDS + test_timeout))
  while :; do
    now=$EPOCHSECONDS
    ((deadline > group_deadline)) && deadline=$group_deadline
    wait=$((deadline - now))
    if [ -z "$stopped" ] && ((wait <= 0)); then
      if ((now >= group_deadline)); then
        stopped="stopped as the group's ${group_timeout} s ran out"
      else
        stopped="stopped after ${test_timeout} s"
      fi
      kill -KILL -- "-$pid" 2>/dev/null
    fi
    # Once stopped, what is still in the pipe is read; a child that left the session and
    # holds it open is not waited for long.
    [ -n "$stopped" ] && wait=10
    if IFS= read -r -t "$wait" line <&3; then
      line=$partial$line partial=""
    else
      (($? > 128)) || break  # the end of the output
      partial+=$line
      [ -n "$stopped" ] && break
      continue
    fi
    case $line in
      *'ERROR: LeakSanitizer: '*) leaked=1 ;;
      *'[ RUN      ] '*)
        name=${line##*'[ RUN      ] '} name=${name%% *}
        current=$name
        started+=("$name")
        deadline=$((EPOCHSECONDS + test_timeout)) ;;
      *'[       OK ] '* | *'[  FAILED  ] '* | *'[  SKIPPED ] '*)
        name=${line##*'] '} name=${name%% *} name=${name%,}
        # Not the closing counts ("2 tests, listed below:").
        if [ -n "${expected[$name]:-}" ]; then
          case $line in
            *'[       OK ] '*) outcome[$name]=passed ;;
            *'[  SKIPPED ] '*) outcome[$name]=skipped ;;
            *) outcome[$name]=failed ;;
          esac
        fi
        if [ "$name" = "$current" ]; then
          current=""
          deadline=$((EPOCHSECONDS + test_timeout))
        fi ;;
    esac
  done
  exec 3<&-
  kill -KILL -- "-$pid" 2>/dev/null  # whatever the process left behind in its session
  wait "$pid" 2>/dev/null  # the shell's own note of a signal: the summary says it
  status=$?
  pid=""
  local ended
  if [ -n "$current" ] && [ -z "${outcome[$current]:-}" ]; then
    outcome[$current]=failed
    if [ -n "$stopped" ]; then
      reason[$current]="no result: $stopped"
    else
      reason[$current]="no result: the process $(describe_status $status) during it"
    fi
    printf '[----------] %s: %s\n' "$current" "${reason[$current]}"
    return
  fi
  # GoogleTest exits with 1 when a test failed; any other end is the process's own, as is
  # a leak found at its exit (whose status a failed test's may hide).
  local failed_here=0
  for name in "${started[@]}"; do [ "${outcome[$name]:-}" = failed ] && failed_here=1; done
  if [ -n "$stopped" ] || [ -e "$premature" ] || [ -n "$leaked" ] ||
     { [ "$status" -ne 0 ] && [ "$status$failed_here" != 11 ]; }; then
    if [ -n "$stopped" ]; then
      ended="the process was $stopped outside any test"
    elif [ -n "$leaked" ] && [ ! -e "$premature" ]; then
      ended="a leak found at the exit of the process (status $status)"
    elif [ ! -e "$premature" ]; then
      ended="the process $(describe_status $status) at its exit, after its tests ended"
    else
      ended="the process $(describe_status $status) before GoogleTest's end, outside any test"
    fi
    if [ ${#started[@]} -eq 0 ]; then
      process_failures+=("$ended; no test ran in it")
    else
      process_failures+=("$ended; the ${#started[@]} test(s) that ran in it: ${started[*]}")
    fi
    printf '[----------] %s\n' "${ended^}"
  fi
}

pending=("${tests[@]}")
round=0
while [ ${#pending[@]} -gt 0 ]; do
  if ((round > 0)); then
    printf '\n[----------] %d of the group'\''s tests did not run: running them in a fresh process\n' ${#pending[@]}
    filter=$(IFS=:; echo "${pending[*]}")
  fi
  round=$((round + 1))
  run_process "$filter"
  left=()
  for test in "${pending[@]}"; do [ -n "${outcome[$test]:-}" ] || left+=("$test"); done
  if [ ${#started[@]} -eq 0 ] || ((EPOCHSECONDS >= group_deadline)); then
    for test in "${left[@]}"; do
      outcome[$test]=failed
      if [ ${#started[@]} -eq 0 ]; then
        reason[$test]="not run: the process ran none of its tests"
      else
        reason[$test]="not run: the group's ${group_timeout} s ran out"
      fi
    done
    left=()
  fi
  pending=("${left[@]}")
done

# The summary: every test that failed or reported nothing, and every process that failed
# outside a test. It closes the output, which a long run may have cut in its middle.
passed=0 skipped=0 failed=()
for test in "${tests[@]}"; do
  case ${outcome[$test]} in
    passed) passed=$((passed + 1)) ;;
    skipped) skipped=$((skipped + 1)) ;;
    *) failed+=("$test") ;;
  esac
done
echo
echo "[==========] Group: ${#tests[@]} tests in $round process(es): $passed passed, $skipped skipped," \
  "${#failed[@]} failed or without a result"
for test in "${failed[@]}"; do
  echo "[  FAILED  ] $test${reason[$test]:+ (${reason[$test]})}"
done
for failure in "${process_failures[@]}"; do
  echo "[  FAILED  ] $failure"
done
[ ${#failed[@]} -eq 0 ] && [ ${#process_failures[@]} -eq 0 ]
