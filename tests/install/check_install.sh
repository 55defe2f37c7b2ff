#!/usr/bin/env bash
# Installs a build under a fresh prefix and checks what lands there: both executables,
# which run, and a section 6 manual page for each, which formats without warnings and
# documents every option linetrail-host --help lists.
# Usage: check_install.sh CMAKE BUILD_DIR BINDIR MANDIR
#   BINDIR, MANDIR: the build's CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_MANDIR, relative
#   to the prefix
set -euo pipefail
cmake=$1
build=$2
bindir=$3
mandir=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for program in linetrail linetrail-host; do
  [ -x "$prefix/$bindir/$program" ] || fail "$bindir/$program is not installed"
  page="$prefix/$mandir/man6/$program.6"
  if [ ! -f "$page" ]; then
    fail "$mandir/man6/$program.6 is not installed"
    continue
  fi
  grep -q '^\.TH' "$page" || fail "$program.6 has no title line"
  grep -q '@PROJECT_VERSION@' "$page" && fail "$program.6 has no version filled in"
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$program.6 formats with warnings: $warnings"
done

version=$("$prefix/$bindir/linetrail-host" --version)
case "$version" in
  "linetrail-host "[0-9]*) ;;
  *) fail "linetrail-host --version printed '$version'" ;;
esac

options=$("$prefix/$bindir/linetrail-host" --help | grep -oE '^ +(-h,)?--[a-z-]+' | sed -e 's/^ *//' -e 's/^-h,//')
[ -n "$options" ] || fail "linetrail-host --help lists no options"
# An option is documented where it heads an entry: the line after a .TP.
headings=$(awk 'after_tp { print } { after_tp = ($0 == ".TP") }' "$prefix/$mandir/man6/linetrail-host.6")
for option in $options; do
  escaped=${option//-/\\\\-}
  grep -qE -- "(^| )$escaped( |\"|$)" <<<"$headings" ||
    fail "linetrail-host.6 has no entry for $option"
done
exit $status
