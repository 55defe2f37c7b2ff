#!/usr/bin/env bash
# A headless run is over in about a millisecond: linetrail, and linetrail-host when no
# window is asked for, must load no window-system or audio library at start, and the
# terminal display's libraries only when it draws on a terminal.
# Usage: check_headless_libraries.sh PROGRAM [ARGUMENT...]   (a headless run of PROGRAM)
set -euo pipefail
program=$1
shift
loaded=$(ldd "$program")
unwanted=$(grep -E -i 'sdl|x11|xcb|wayland|pulse|asound|dbus|chafa|glib|pcre' <<<"$loaded" || true)
if [ -n "$unwanted" ]; then
  echo "FAIL: $(basename "$program") loads libraries it never uses headless:" >&2
  echo "$unwanted" >&2
  exit 1
fi
# Nor may a headless run load them on the way.
opened=$(LD_DEBUG=files "$program" "$@" 2>&1 >/dev/null </dev/null | grep -E -i 'file=[^ ]*(chafa|glib|pcre|sdl|x11|linetrail-window)' || true)
if [ -n "$opened" ]; then
  echo "FAIL: $(basename "$program") loads libraries during a headless run:" >&2
  echo "$opened" >&2
  exit 1
fi
