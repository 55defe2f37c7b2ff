# shellcheck shell=bash
# Runs a list of steps, each to its end whatever the others did, and reports them.
# Sourced by scripts/test and .ci/run:
#   step NAME COMMAND...   runs one step: its output as it comes, then its result
#   report_steps TITLE     prints every step with its result and time; returns 1 if
#                          any failed
# A step that fails does not stop the run: the ones after it still run, and the
# summary at the end names it.

step_names=()
step_results=()
step_seconds=()

step() {
  local name=$1
  shift
  local started status=0
  echo "== $name"
  started=$(date +%s)
  # In a subshell, so that a failing command or an `exit` ends only that step; not
  # under `||`, which would turn off `set -e` inside it.
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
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
  local title=$1 failed=0 i
  echo
  echo "== $title: each step, its result and time"
  for i in "${!step_names[@]}"; do
    printf '  %-12s %-20s %5d:%02d\n' "${step_names[$i]}" "${step_results[$i]}" \
      $((step_seconds[i] / 60)) $((step_seconds[i] % 60))
    [ "${step_results[$i]}" = passed ] || failed=1
  done
  return "$failed"
}
