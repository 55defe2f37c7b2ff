# shellcheck shell=bash
# Runs a list of steps, each to its end whatever the others did, and reports them.
# Sourced by scripts/test and .ci/run:
#   step NAME COMMAND...   runs one step: its output as it comes, then its result
#   report_steps TITLE     prints every step with its result and time, and under each
#                          failed one the tests its output says failed; returns 1 if
#                          any failed
# A step that fails does not stop the run: the ones after it still run, and the
# summary at the end names it and its failed tests, so that the last lines of a long
# log are enough to know what failed.

step_names=()
step_results=()
step_seconds=()
step_failed_tests=()
step_failure_reasons=()

# The failed tests that output on standard input names, once each: the lines of
# ctest's "The following tests FAILED:" lists and node's test runner's "not ok" lines,
# each after the name of the inner step ("== NAME") it came in, if any.
failed_tests_in() {
  awk '
    /^== [^ ]+$/ { inner = $2 ": " }
    /^The following tests FAILED:/ { listing = 1; next }
    listing && /^[[:space:]]+[0-9]+ - / { sub(/^[[:space:]]+/, ""); print inner $0; next }
    { listing = 0 }
    /^[[:space:]]*not ok [0-9]+ / { sub(/^[[:space:]]+/, ""); print inner $0 }
  ' | awk '!seen[$0]++'
}

# Why they failed, as far as the output says: each GoogleTest failure ("FILE:LINE:
# Failure") with the lines that explain it, up to the next blank or bracketed line, and
# at most a few of them, so that the reason is in the last lines of a long log too.
failure_reasons_in() {
  awk '
    / Failure$/ && reasons < 6 { taking = 1; taken = 0; reasons++; sub(/^.*\//, ""); print; next }
    taking && (/^$/ || /^\[/ || taken >= 8) { taking = 0 }
    taking { print "  " $0; taken++ }
  '
}

step() {
  local name=$1
  shift
  local started status=0 log
  echo "== $name"
  started=$(date +%s)
  log=$(mktemp)
  # In a subshell, so that a failing command or an `exit` ends only that step; not
  # under `||`, which would turn off `set -e` inside it. Its output, both streams, is
  # shown as it comes and kept for the failed tests' names.
  set +e
  (
    set -e
    "$@"
  ) 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  step_failed_tests+=("$(failed_tests_in <"$log")")
  step_failure_reasons+=("$(failure_reasons_in <"$log")")
  rm -f "$log"
  step_names+=("$name")
  step_seconds+=($(($(date +%s) - started)))
  if [ "$status" -eq 0 ]; then
    step_results+=(passed)
  else
    step_results+=("FAILED (status $status)")
    echo "== $name: FAILED (status $status)" >&2
  fi
}

report_steps() {
  local title=$1 failed=0 i shown=20 count
  echo
  echo "== $title: each step, its result and time"
  for i in "${!step_names[@]}"; do
    printf '  %-12s %-20s %5d:%02d\n' "${step_names[$i]}" "${step_results[$i]}" \
      $((step_seconds[i] / 60)) $((step_seconds[i] % 60))
    [ "${step_results[$i]}" = passed ] && continue
    failed=1
    if [ -n "${step_failed_tests[$i]}" ]; then
      printf '%s\n' "${step_failed_tests[$i]}" | head -n "$shown" | sed 's/^/      failed: /'
      count=$(printf '%s\n' "${step_failed_tests[$i]}" | wc -l)
      if [ "$count" -gt "$shown" ]; then
        echo "      and $((count - shown)) more failed tests (the step's output lists them)"
      fi
    fi
    if [ -n "${step_failure_reasons[$i]}" ]; then
      printf '%s\n' "${step_failure_reasons[$i]}" | cut -c1-200 | sed 's/^/      why: /'
    fi
  done
  return "$failed"
}
