#!/usr/bin/env bash
# linetrail only ever shows the terminal or nothing, and a headless run is over in
# about a millisecond: it must load no window-system or audio library at start, and
# the terminal display's libraries only when it draws on a terminal.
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
# Nor may a headless run load them on the way.
opened=$(LD_DEBUG=files "$program" 2>&1 >/dev/null | grep -E -i 'file=[^ ]*(chafa|glib|pcre|sdl)' || true)
if [ -n "$opened" ]; then
  echo "FAIL: $(basename "$program") loads libraries during a headless run:" >&2
  echo "$opened" >&2
  exit 1
fi
