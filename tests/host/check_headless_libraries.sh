#!/usr/bin/env bash
# linetrail only ever shows the terminal or nothing, and a headless run is over in
# about a millisecond: it must load no window-system or audio library, and link the
# terminal display's libraries in rather than load them.
# Usage: check_headless_libraries.sh LINETRAIL
set -euo pipefail
program=$1
loaded=$(ldd "$program")
unwanted=$(grep -E -i 'sdl|x11|xcb|wayland|pulse|asound|dbus|chafa|glib|pcre' <<<"$loaded" || true)
if [ -n "$unwanted" ]; then
  echo "FAIL: $(basename "$program") loads libraries it never uses headless:" >&2
  echo "$unwanted" >&2
  exit 1
fi
