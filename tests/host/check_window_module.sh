#!/usr/bin/env bash
# linetrail-host loads the window displays (and SDL2 and X11 with them) from its
# module only when a window is asked for: such a run does load them, and a program
# whose module is missing says so in one line and exits 1 instead of drawing nothing.
# Usage: check_window_module.sh LINETRAIL_HOST
set -euo pipefail
host=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# A window with no X server to open it on: the module and SDL are loaded, then the
# window cannot be opened.
for asked in "--display window --exit-when-done" "--screensaver --root"; do
  # shellcheck disable=SC2086  # the options: words, split as written
  opened=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XSCREENSAVER_WINDOW LD_DEBUG=files \
    "$host" $asked 2>&1 >/dev/null </dev/null | grep -E 'file=' || true)
  grep -q 'file=[^ ]*linetrail-window\.so' <<<"$opened" ||
    fail "$asked did not load the window module"
  grep -q 'file=[^ ]*libX11\.so' <<<"$opened" || fail "$asked did not load X11"
done

# The program without its module beside it: one line naming the module, status 1.
cp "$host" "$scratch/linetrail-host"
set +e
message=$(env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/linetrail-host" --display window \
  --exit-when-done 2>&1 >/dev/null </dev/null)
code=$?
set -e
[ "$code" = 1 ] || fail "without its module, --display window exited $code"
[ "$(wc -l <<<"$message")" = 1 ] || fail "without its module, it wrote more than one line: $message"
case "$message" in
  "linetrail-host: --display window: cannot open a window: "*linetrail-window.so*) ;;
  *) fail "without its module, it said: $message" ;;
esac
exit $status
